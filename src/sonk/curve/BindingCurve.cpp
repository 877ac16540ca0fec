#include "sonk/curve/BindingCurve.h"

#include <cstring>

#include "sonk/curve/PointCurve.h"

namespace sonk {

const char* BindingCurveName(const DataRecord& b) {
    const u8 version = b.U8(0);
    if (version >= 4) return b.Text(b.U16(2));
    if (version >= 2) return b.Text(32);
    return nullptr;
}

// The points follow the fixed fields, or for the versions that keep their name at byte 32 the
// name area.
f32 EvaluateBindingCurve(const DataRecord& b, f32 input) {
    u32 at = 32;
    const u8 version = b.U8(0);
    if (version == 2 || version == 3) {
        const char* name = b.Text(32);
        if (name == nullptr) return 0.0f;
        at += NameAreaSize(static_cast<u8>(std::strlen(name) > 255 ? 255 : std::strlen(name)));
    }
    return EvaluateBindingPoints(b, at, input);
}

f32 EvaluateBindingPoints(const DataRecord& b, u32 at, f32 input) {
    const u32 count = b.U16(4);
    const u8 version = b.U8(0);
    if (count == 0 || !b.Has(at, 16u * count)) return 0.0f;
    CurvePointArray points;
    points.base = b.Data() + at;
    points.count = static_cast<i32>(count);
    points.stride = 16;
    points.shapeOffset = 2;
    points.xOffset = 4;
    points.yOffset = 8;
    f32 t = input;
    if (version != 0) {
        const f32 lo = b.F32(8), hi = b.F32(12);
        t = hi - lo > 0.0f ? (input - lo) / (hi - lo) : 0.0f;
    }
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return EvaluatePointCurve(points, t);
}

} // namespace sonk
