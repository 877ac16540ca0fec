#pragma once
// A unit's per-frame look: the sprite's tint (blinking status colours, fade) and the small curve
// evaluator the timed values share.
#include "common/Types.h"

namespace Kivo::Application {

class UNIT;

// A point of a timed curve: the value reached at `frame`, eased towards it by `easing`.
struct CurvePoint {
    i16 value = 0;
    u16 unused = 0;
    u16 frame = 0;
    u8 spare = 0;
    u8 easing = 0; // 1 sine in, 2 sine out, 3 halving steps, else linear
};
static_assert(sizeof(CurvePoint) == 8);

// The curve's value at frame `t`: before the second point the first segment holds, past the
// last point the last one. Nothing is written for fewer than two points.
void EvaluateCurve(i32* out, const CurvePoint* points, u32 count, i32 t);

// Moves each colour's red, green and blue towards the target's by (target alpha / 255) x
// `weight` of the difference; alpha stays.
void BlendTowards(u32* colours, u32 target, u32 count, f32 weight);

constexpr u32 TintGreen = 0xFF2E9F08u;   // red 8, green 159, blue 46
constexpr u32 TintDarkRed = 0xFF000080u; // red 128
constexpr u32 TintGrey = 0xFF808080u;

// The display record's two colours: the base from the map under the unit (opaque black without
// one), the grey second colour, both blinking green under statuses 15 and 86 and dark red under
// status 3, with the unit's two alpha bytes.
void UpdateUnitTint(UNIT& unit);

} // namespace Kivo::Application
