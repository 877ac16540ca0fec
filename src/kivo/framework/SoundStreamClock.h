#pragma once
// The playback clock of a sound stream (0 music, 1 spoken lines): where the sound the stream
// plays has got to and how long it is, in milliseconds, found through the bank controllers.
#include "common/Types.h"

namespace Kivo::Framework {

// -1 when the stream plays nothing or the engine cannot answer.
f32 GetStreamPlaybackMs(int stream);
f32 GetStreamLengthMs(int stream);

} // namespace Kivo::Framework
