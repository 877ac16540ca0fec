#include "kivo/application/texture/ColorFilter.h"

namespace Kivo::Application {

u32 LerpColor(u32 from, u32 to, f32 t) {
    u32 out = 0;
    for (int i = 0; i < 4; ++i) {
        // In 0-1 units, as the callers' colours were tuned with.
        const f32 a = static_cast<f32>(ColorChannel(from, i)) / 255.0f;
        const f32 b = static_cast<f32>(ColorChannel(to, i)) / 255.0f;
        f32 v = a + (b - a) * t;
        if (!(v >= 0.0f)) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        out |= static_cast<u32>(v * 255.0f) << (8 * i);
    }
    return out;
}

u32 ApplyColorFilter(u32 rgba) {
    const f32 lum = 0.299f * static_cast<f32>(ColorChannel(rgba, 0)) +
                    0.587f * static_cast<f32>(ColorChannel(rgba, 1)) + 0.114f * static_cast<f32>(ColorChannel(rgba, 2));
    return ClampColorChannel(lum + 20.029127f) | (ClampColorChannel(lum - 2.16699f) << 8) |
           (ClampColorChannel(lum - 40.215366f) << 16) | (rgba & 0xFF000000u);
}

u32 GreyColor(u32 rgba) {
    const u32 g = static_cast<u32>(
        static_cast<f32>(ColorChannel(rgba, 0) + ColorChannel(rgba, 1) + ColorChannel(rgba, 2)) * 0.33333334f);
    const u32 moved = LerpColor(rgba, g | (g << 8) | (g << 16) | (rgba & 0xFF000000u), 0.6f);
    auto lower = [moved](int i, u32 by) {
        const u32 c = ColorChannel(moved, i);
        return (c > by ? c - by : 0) << (8 * i);
    };
    return lower(0, 10) | lower(1, 30) | lower(2, 10) | (rgba & 0xFF000000u);
}

} // namespace Kivo::Application
