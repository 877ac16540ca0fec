#include "sonk/curve/PointCurve.h"

#include <cmath>
#include <cstring>

#include "sonk/curve/CurveShape.h"

namespace sonk {

namespace {

f32 Clamp01(f32 v) {
    if (!(v > 0.0f)) return 0.0f; // NaN lands at the start too
    return v > 1.0f ? 1.0f : v;
}

} // namespace

CurvePoint CurvePointArray::At(i32 index) const {
    const u8* p = base + static_cast<std::size_t>(index) * stride;
    CurvePoint point{};
    std::memcpy(&point.x, p + xOffset, 4);
    std::memcpy(&point.y, p + yOffset, 4);
    point.shape = static_cast<i8>(p[shapeOffset]);
    return point;
}

f32 EvaluatePointCurve(const CurvePointArray& points, f32 t, f32* span) {
    if (span != nullptr) *span = 0.0f;
    const i32 count = points.count;
    if (count <= 0 || points.base == nullptr) return 0.0f;
    i32 lo = 0;
    i32 hi = count - 1;
    i32 mid = 0;
    f32 midX = 0.0f;
    while (hi >= lo) {
        mid = (lo + hi) / 2;
        midX = points.At(mid).x;
        if (midX == t) break;
        if (midX < t)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    i32 segment = (midX > t && mid > 0) ? mid - 1 : mid;
    if (segment > count - 1) segment = count - 1;
    const CurvePoint a = points.At(segment);
    if (segment == count - 1) return a.y;
    const CurvePoint b = points.At(segment + 1);
    if (span != nullptr) *span = b.y - a.y;
    const f32 width = b.x - a.x;
    if (!(width > 0.0f)) return a.y; // repeated x: no slope to follow
    const f32 u = (t - a.x) / width;
    return a.y + (b.y - a.y) * ApplyCurveShape(a.shape, u);
}

f32 EvaluateRangeCurve(const CurvePointArray& points, f32 minimum, f32 maximum, f32 x) {
    if (points.count <= 0 || !(maximum - minimum > 0.0f)) return 0.0f;
    return EvaluatePointCurve(points, Clamp01((x - minimum) / (maximum - minimum)));
}

f32 EvaluateUnitCurve(const CurvePointArray& points, bool levelMode, f32 x) {
    if (points.count <= 0) return 0.0f;
    const f32 v = EvaluatePointCurve(points, Clamp01(x));
    if (!levelMode) return v;
    if (!(v > 0.0f)) return 0.0f;
    return std::pow(10.0f, (1.0f - v) * -96.0f / 20.0f);
}

} // namespace sonk
