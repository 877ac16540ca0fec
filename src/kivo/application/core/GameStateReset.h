#pragma once
// Puts the per-game state into its start form before a new or loaded game.
#include "common/Types.h"

namespace Kivo::Application {

// Ends with the switch to chapter 1 and answers its result.
int ResetGameState();

// The 256-colour palette slots the reset reserves for owner 2 (-1 where none was free). A
// later reset gives the previous ones back first, so resets never run the table dry.
inline constexpr int GameStateClutSlotCount = 32;
extern i16 g_gameStateClutSlots[GameStateClutSlotCount];


} // namespace Kivo::Application
