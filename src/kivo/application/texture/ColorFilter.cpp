#include "kivo/application/texture/ColorFilter.h"

namespace Kivo::Application {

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
