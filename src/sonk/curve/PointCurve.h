#pragma once
#include "common/Types.h"

namespace sonk {

struct CurvePoint {
    f32 x;
    f32 y;
    i32 shape;
};

// Points stored in a file record: count entries of stride bytes with x, y and a signed shape
// byte at their own offsets. The reader that builds the view has checked that they lie inside
// the record.
struct CurvePointArray {
    const u8* base = nullptr;
    i32 count = 0;
    u32 stride = 16;
    u32 xOffset = 0;
    u32 yOffset = 4;
    u32 shapeOffset = 8;

    CurvePoint At(i32 index) const;
};

// Value at progress t (0..1) along the points; t is not clamped here. span, when given,
// receives y(i+1) - y(i) of the segment used (0 at the last point).
f32 EvaluatePointCurve(const CurvePointArray& points, f32 t, f32* span = nullptr);

// Parameter-driven curve: x is first mapped from [minimum, maximum] onto 0..1.
f32 EvaluateRangeCurve(const CurvePointArray& points, f32 minimum, f32 maximum, f32 x);

// Unit-interval curve; in level mode the value is turned into a gain between -96 dB and 0 dB.
f32 EvaluateUnitCurve(const CurvePointArray& points, bool levelMode, f32 x);

} // namespace sonk
