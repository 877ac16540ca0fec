#pragma once
// Stream slot 0 of the game sound manager as the movie manager uses it for a movie's sound cue.
#include "common/Types.h"

namespace Kivo::Framework {

class MovieSoundStream;

// It only pauses, resumes or stops the stream while the stream still plays what it started:
// once other sound (the title music) has been started on stream 0, the movie leaves it alone
// and reads no position.
MovieSoundStream* MovieSoundOnStream0();

} // namespace Kivo::Framework
