#pragma once

namespace sonk {

// Whether the engine has started; set by the engine's start-up and shut-down.
bool IsInitialized();
void SetInitialized(bool initialized);

} // namespace sonk
