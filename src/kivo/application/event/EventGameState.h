#pragma once
// The event system's hooks of the game-state step.

namespace Kivo::Application {

// Makes the event system the game-state step's event side.
void InstallEventGameState();

} // namespace Kivo::Application
