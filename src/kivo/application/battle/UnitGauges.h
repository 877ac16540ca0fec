#pragma once
// The hit-point gauge over a unit: its animation after a hit (the old value held, a slide to the
// new one, the gauge kept up a while), the bar's fill and edge colour, the row of action marks
// and the target arrow's frame.
#include "common/Types.h"

namespace Kivo::Application {

struct UNIT_RING;
class Battle;
class UNIT;

inline constexpr f32 GaugePixel = 0.044194173f; // world units per texture pixel
inline constexpr i32 GaugeHoldFrames = 30, GaugeSlideEnd = 40, GaugeEndFrame = 70;

struct UnitGaugeState {
    i32 lift = 0;    // vertical lift while the gauge animates
    i16 start = 0;   // the value shown at the start
    i32 maximum = 0;
    i32 frame = 0;
    i32 percent = 0; // shown while animating
    u8 settled = 1;
    i32 arrowFrame = 0;
    i32 arrowFrameCount = 0;
};

// One frame of the gauge animation towards `current` hit points; nothing once settled.
void StepGaugeAnimation(UnitGaugeState& gauge, i32 current);
// The bar's fill in percent: the animation's while it runs, else current of maximum (0 for a
// maximum of 0).
i32 GaugeBarPercent(const UnitGaugeState& gauge, i32 current, i32 maximum);
// Each byte of `low` moved `percent` of the way towards `high` (the bar's right edge).
u32 GaugeEdgeColour(u32 low, u32 high, i32 percent);
// High-resolution textures (kinds 1 and 2) are drawn at a quarter.
f32 GaugeImageScale(int textureKind);
// Entries of the recent-actions ring.
int BuffMarkCount(const UNIT_RING& ring);
// The centre of mark `index` of `count` from the anchor column, for a mark of `halfWidth`
// world units: neighbours overlap by about half a mark and the row is centred.
f32 BuffMarkOffset(int index, int count, f32 halfWidth);
// The arrow's frame after it was drawn, wrapped to 0 at its frame count.
void AdvanceArrowFrame(UnitGaugeState& gauge);

// Whether the unit draw shows the unit's status mark: not while it runs the dead performance,
// and, once the battle's end checks are armed, not when the battle is won or lost.
bool ShouldShowStatusMark(const UNIT& unit, const Battle& battle);

} // namespace Kivo::Application
