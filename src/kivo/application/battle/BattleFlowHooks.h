#pragma once
// The battle flow's services from the rest of the game, installed when a stage battle is set up:
// the weather chances of the game data, the camera's up axis for flights, the computer side's
// move points, the control handlers a player's intervention runs and a buff card's signal (its
// action's effect over the unit, then its pop-up).
#include "common/Types.h"

namespace Kivo::Application {

// Header word of the weather-chance table: two bytes a row, the chances of a step down and of
// staying.
constexpr u32 WeatherChanceTableWord = 73;

// The era row's chances from the game data; false when the table has no such row.
bool ReadWeatherChances(u32 row, u8 out[2]);

void InstallBattleFlowHooks();

} // namespace Kivo::Application
