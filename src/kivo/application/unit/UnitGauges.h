#pragma once
// The marks that float over a unit on the battle map: the hit-point gauge with its animation,
// the row of recent-action marks and the target arrow.
#include "common/Types.h"
#include "kivo/application/hud/BattleHudSettings.h"

namespace Kivo::Application {

class UNIT;
struct UNIT_RING;

// The gauge animation and the arrow's frame, kept per unit.
struct UnitGaugeState {
    i32 gaugeLift = 0; // vertical lift while the gauge animates
    i16 gaugeStart = 0;
    i32 gaugeMaximum = 0;
    i32 gaugeFrame = 0;
    i32 gaugePercent = 0;
    u8 gaugeSettled = 1;
    i32 arrowFrame = 0;
    i32 arrowFrameCount = 0;
};

constexpr i32 GaugeHoldFrames = 30;  // the old value stays this long
constexpr i32 GaugeSlideEnd = 40;    // then slides to the new one until here
constexpr i32 GaugeEndFrame = 70;    // and stays up until here

// Starts (or restarts) the animation from `start` of `maximum`.
void StartGaugeAnimation(UnitGaugeState& gauge, i16 start, i32 maximum, i32 lift);
// One frame of the animation towards `hitPoints`; nothing once settled.
void StepGaugeAnimation(UnitGaugeState& gauge, i32 hitPoints);
void StepGaugeAnimation(UNIT& unit);

// The bar's fill in percent: the animated value while animating, else the current share of
// the maximum (0 for a maximum of 0).
i32 GaugeBarPercent(const UnitGaugeState& gauge, i32 hitPoints, i32 maximum);
// Each byte of `low` moved towards `high` by `percent`.
u32 BlendGaugeColour(u32 low, u32 high, i32 percent);

struct GaugeColours {
    u32 low = 0;
    u32 high = 0;
};
// The bar's low and high colours: by class attribute from the menu data in mode 2, else from
// the colour set the unit's graphic variant and side name.
GaugeColours GetGaugeColours(const UNIT& unit, u8 gaugeMode);

// Entries of the recent-actions ring (0 when empty).
int CountBuffMarks(const UNIT_RING& ring);
// Column of mark `index` of `count`, for a spacing of `step`: the row is centred on 0.
f32 BuffMarkColumn(int index, int count, f32 step);

// Whether the gauge and the action marks are drawn over a unit.
bool ShouldDrawGauge(const BattleHudSettings& settings, const UnitGaugeState& gauge);

// The arrow advances one frame and wraps at its frame count.
void AdvanceArrowFrame(UnitGaugeState& gauge);

} // namespace Kivo::Application
