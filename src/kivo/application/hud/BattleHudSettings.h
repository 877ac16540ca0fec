#pragma once
// The battle HUD's switches for the marks over units.
#include "common/Types.h"

namespace Kivo::Application {

struct BattleHudSettings {
    u8 hideMarks = 0;  // no gauges and no target arrow
    u8 showGauges = 0; // gauges stay up, not only while they animate
    u8 gaugeMode = 0;  // 2: bars coloured by the unit's class attribute
    u8 noBlink = 0;
};

extern BattleHudSettings g_battleHudSettings;

} // namespace Kivo::Application
