#include "kivo/graphics/LerpColor.h"

namespace Kivo::Graphics {

u32 LerpColor(u32 from, u32 to, f32 t) {
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // In 0-1 units: each byte / 255, blended, clamped, then x 255 and truncated.
        const f32 a = static_cast<f32>((from >> shift) & 0xFF) / 255.0f;
        const f32 b = static_cast<f32>((to >> shift) & 0xFF) / 255.0f;
        f32 v = a + (b - a) * t;
        if (!(v >= 0.0f)) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        out |= static_cast<u32>(v * 255.0f) << shift;
    }
    return out;
}

} // namespace Kivo::Graphics
