#pragma once
// The turn-order forecast: who takes the next turns, read from a battle record without
// changing it.
#include <string>

#include "common/Types.h"

namespace Kivo::Application {

class Battle;
struct UNIT_PARAM;

constexpr int TurnForecastLength = 60;

// A wait scaled by the wait statuses read straight from the status set (no suppression):
// status 0 by constant 38, 23 by 36, 24 by 37, in that order, each a percentage truncated.
int ApplyWaitModifiers(const UNIT_PARAM& param, int wait);
// The forecast's slots as one line ("3 1 0 ..."), `count` entries.
std::string FormatTurnForecast(Battle& battle, int count, int extraWait);

} // namespace Kivo::Application
