#pragma once
// The movie's sound on stream 0: the host decodes a movie's own sound track, which is made a
// streamed sound bank of one sound here, and the playback controller plays it through the
// stream-0 hand-off below.
#include <vector>

#include "common/Types.h"

namespace Kivo::Framework {

struct MovieSoundTrack;
class MovieSoundStream;

// The bank id of a movie's sound bank; its one track plays the bank's own material.
constexpr u16 MovieSoundBankId = 2000;
// The mix row the movie's sound plays on (the music row).
constexpr u8 MovieSoundBus = 1;

// A streamed sound bank ("sabf") of one sound that plays the track's samples once, as PCM16
// at the track's rate. Empty for a track without samples.
std::vector<u8> BuildMovieSoundBank(const MovieSoundTrack& track);

// Stream 0 of the game sound manager as the playback controller uses it. It keeps its own
// copy of each bank it starts until the stream no longer reads it, and it only holds, resumes
// or stops the stream while the stream still plays what it started: once other sound (the
// title music) has been started on stream 0, the movie leaves it alone and reads no position.
MovieSoundStream* MovieSoundOnStream0();

} // namespace Kivo::Framework
