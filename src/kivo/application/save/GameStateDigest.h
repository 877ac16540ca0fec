#pragma once
// One hash over the game state a save would hold now, so that two runs of one script can be
// compared by a line: the save header's summary and the game image (with its battle blocks
// while a battle runs). Block guards are left out: they count every image ever written. The
// state is taken as a load leaves it (no second army name, the story's step handed on, the play
// time from 0), so the state a save took and the state loaded from it give one hash.
#include <string>

#include "common/Types.h"

namespace Kivo::Application {

// The MD5 of the state as 32 lower-case hexadecimal digits; empty when the image cannot be
// written (no room in its memory area).
std::string GameStateDigest(bool withBattle);

// Whether the run's end prints the digest (the launch record's switch).
void SetGameStateDigestAsked(bool asked);

// At the end of a run asked for with --digest: prints "kivo: game state digest HEX" on
// standard output. Nothing else is written.
void PrintGameStateDigestIfAsked();

// In a run asked for with --digest, as a save into `slot` takes the game's state: the same line
// with " (saved into slot N)", so a load of that slot can be compared with what it saved.
void PrintSavedGameStateDigestIfAsked(int slot, bool withBattle);

} // namespace Kivo::Application
