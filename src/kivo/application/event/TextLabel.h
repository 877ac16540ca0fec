#pragma once
// The voice cue of a text label: dialogue, scenario and speech labels name their cue by a part
// of the label, looked up in the sound manager's two voice maps.
#include "common/Types.h"

namespace Kivo::Application {

// Variant 0 looks in the normal map, 1 in the alternate one, 2 and above follows the voice
// setting. 0 when no rule finds a cue (an empty or unknown label).
u16 ParseTextLabel(const char* label, u8 variant);

} // namespace Kivo::Application
