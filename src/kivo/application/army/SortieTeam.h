#pragma once
// The sortie team as the story's flag scripts see it: the five formation sets of the progress
// record (twelve cells each) and the current set the next battle takes.
#include "common/Types.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/save/OrderLists.h"

namespace Kivo::Application {

// The current formation set, 0-4.
int GetFormationSet(const GAME_PROGRESS_WORK& work);
// Sets outside 0-4 are refused (the current set stays); whether it was taken.
bool SetFormationSet(GAME_PROGRESS_WORK& work, int set);
// The units the current set places: its cells that hold a roster slot 0-104 (a saved slot byte
// of 105 or more is an empty cell).
u32 CountSortieTeamUnits(const GAME_PROGRESS_WORK& work);

// Script bit 31 set, bits 32-80 clear, and the current sortie team holds exactly one unit.
bool IsSoloTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work);
// Script bits 31-33 set, bits 34-80 clear, and the current sortie team holds exactly three.
bool IsTrioTeam(const FlagStore& store, const GAME_PROGRESS_WORK& work);
// The same over the game's flag store and progress record.
bool IsSoloTeam();
bool IsTrioTeam();

} // namespace Kivo::Application
