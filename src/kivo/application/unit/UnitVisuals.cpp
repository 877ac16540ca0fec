#include "kivo/application/unit/UnitVisuals.h"

#include <cmath>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/BattleHudSettings.h"

namespace Kivo::Application {

namespace {

constexpr f32 QuarterTurn = 1.5707964f;

i32 CurveWeight(u8 easing, i32 b, i32 d) {
    switch (easing) {
    case 1:
        return d != 0 ? static_cast<i32>(std::sin(static_cast<f32>(b) * QuarterTurn / static_cast<f32>(d)) * 256.0f)
                      : 256;
    case 2:
        return d != 0 ? 256 - static_cast<i32>(std::sin(static_cast<f32>(d - b) * QuarterTurn / static_cast<f32>(d)) *
                                                256.0f)
                      : 256;
    case 3: {
        // 128 + 64 + 32 + ... over b terms.
        i32 g = 0;
        for (i32 k = 0, step = 128; k < b && step > 0; ++k, step >>= 1)
            g += step;
        return g > 256 ? 256 : g;
    }
    default:
        return d != 0 ? b * 256 / d : 0;
    }
}

// Rounded, so a full blend lands on the target's byte itself.
u8 Channel(f32 f) {
    const f32 v = f * 255.0f;
    return static_cast<u8>(v < 0.0f ? 0 : v > 255.0f ? 255 : std::lround(v));
}

} // namespace

void EvaluateCurve(i32* out, const CurvePoint* points, u32 count, i32 t) {
    if (out == nullptr || points == nullptr || count < 2) return;
    u32 i = 0;
    if (t >= static_cast<i32>(points[1].frame)) {
        i = count - 2;
        for (u32 k = 0; k + 1 < count; ++k)
            if (static_cast<i32>(points[k].frame) <= t && t < static_cast<i32>(points[k + 1].frame)) {
                i = k;
                break;
            }
    }
    const i32 b = t - static_cast<i32>(points[i].frame);
    const i32 d = static_cast<i32>(points[i + 1].frame) - static_cast<i32>(points[i].frame);
    const i32 g = CurveWeight(points[i + 1].easing, b, d);
    *out = points[i].value + (points[i + 1].value - points[i].value) * g / 256;
}

void BlendTowards(u32* colours, u32 target, u32 count, f32 weight) {
    const f32 share = static_cast<f32>(target >> 24) / 255.0f * weight;
    for (u32 i = 0; i < count; ++i) {
        u32 c = colours[i] & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            f32 f = static_cast<f32>((colours[i] >> shift) & 0xFF) / 255.0f;
            f += share * (static_cast<f32>((target >> shift) & 0xFF) / 255.0f - f);
            c |= static_cast<u32>(Channel(f)) << shift;
        }
        colours[i] = c;
    }
}

void UpdateUnitTint(UNIT& unit) {
    u32 colours[2] = {0xFF000000u, TintGrey};
    if (g_battleHudSettings.noBlink == 0) {
        const f32 w = (std::sin(static_cast<f32>(unit.frameCounter) / 100.0f * 2.0f * 3.1415927f) + 1.0f) * 0.5f;
        if (unit.HasStatus(15) || unit.HasStatus(86)) BlendTowards(colours, TintGreen, 2, w);
        if (unit.HasStatus(3)) BlendTowards(colours, TintDarkRed, 2, w);
    }
    const u32 alpha = static_cast<u32>(unit.alphaA) * unit.alphaB / 255;
    for (u32& c : colours)
        c = (c & 0x00FFFFFFu) | (alpha << 24);
    unit.display.colors[0] = colours[0];
    unit.display.colors[1] = colours[1];
    // A silent unit's sprite plays no sounds.
    if ((unit.actionFlags & 0x10) != 0)
        unit.display.flags |= UnitSpriteAnim::FlagMuted;
    else
        unit.display.flags &= static_cast<u16>(~UnitSpriteAnim::FlagMuted);
}

} // namespace Kivo::Application
