#pragma once
// The menus' one movie player: the title's opening movie, the gallery's movies and the caption
// movies all play through the game's movie playback controller.
#include "common/Types.h"

namespace Kivo::Application::Title {

// UpdateMovie answers.
enum MovieStatus : int { MovieNone = 0, MoviePlaying = 1, MovieAtEnd = 2, MovieStopping = 3, MovieStoppedDone = 4 };

// Opens entry `index` of game file `file` (the movie file) on the playback controller. `space`
// is the memory area the caller names; the host decoder keeps its own memory. A movie that
// cannot be read ends at once (logged with its file and index).
void PrepareMovie(u32 space, u16 file, u16 index);
// Marks the prepared movie playing and clears its frame count.
void StartMovie();
int UpdateMovie();
bool IsMovieStopped();
bool IsMovieBusy();
// The position of the movie in milliseconds.
u32 GetMoviePosition();
// A non-zero `fadeMs` fades only the movie's sound; 0 starts the stop sequence.
void StopMovie(u32 fadeMs);

} // namespace Kivo::Application::Title
