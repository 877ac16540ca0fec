#include "ks/efx/ParticleColor.h"

#include <cmath>
#include <cstring>

#include "ks/efx/ByteLoad.h"
#include "ks/efx/Curve.h"
#include "ks/efx/Root.h"

namespace ks::efx {

namespace {

const RandomRange& rangeAt(const u8* r, u32 off) {
    return *reinterpret_cast<const RandomRange*>(r + off);
}
const f32* vec(const u8* b, u32 off) {
    return reinterpret_cast<const f32*>(b + off);
}
f32 slotValue(const RandomRange& range, const RandomValue& slot) {
    return range.Evaluate(slot.value, slot.sample);
}

void toHsv(const f32 c[3], f32& h, f32& s, f32& v) {
    const f32 mx = std::fmax(c[0], std::fmax(c[1], c[2]));
    const f32 mn = std::fmin(c[0], std::fmin(c[1], c[2]));
    const f32 d = mx - mn;
    v = mx;
    s = mx > 0.0f ? d / mx : 0.0f;
    h = 0.0f;
    if (d <= 0.0f) return;
    if (mx == c[0])
        h = (c[1] - c[2]) / d;
    else if (mx == c[1])
        h = 2.0f + (c[2] - c[0]) / d;
    else
        h = 4.0f + (c[0] - c[1]) / d;
    h /= 6.0f;
    if (h < 0.0f) h += 1.0f;
}

void fromHsv(f32 h, f32 s, f32 v, f32 c[3]) {
    h = h - std::floor(h);
    const f32 x = h * 6.0f;
    const int i = static_cast<int>(x) % 6;
    const f32 f = x - std::floor(x);
    const f32 p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    const f32 rows[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    std::memcpy(c, rows[i], 12);
}

void setUpOne(const u8* b, u32 modeOff, u32 firstOff, u32 secondOff, u32 curveBase, const CurveBlock* curves,
              u32& state, f32 out[3], f32 second[3], f32 born[3]) {
    const i32 mode = i32At(b, modeOff);
    std::memcpy(out, vec(b, firstOff), 12);
    std::memcpy(second, vec(b, secondOff), 12);
    if (mode == 4) {
        const f32 u = nextUnit(state);
        for (u32 i = 0; i < 3; ++i) {
            const Curve* c = curves != nullptr ? findCurve(curves->table, curveBase + i, 0) : nullptr;
            out[i] = c != nullptr ? evaluate(*c, u) : out[i];
        }
    } else if (mode == 2) {
        const f32 t = nextUnit(state);
        for (int i = 0; i < 3; ++i)
            out[i] = out[i] * (1.0f - t) + second[i] * t;
    }
    std::memcpy(born, out, 12);
}

} // namespace

void shiftHue(f32 rgb[3], f32 degrees) {
    if (std::fabs(degrees) < 0.00001f) return;
    f32 a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a = 360.0f - std::fabs(a);
    if (std::fabs(a - 360.0f) < 0.00001f || std::fabs(a) < 0.00001f) return;
    f32 h, s, v;
    toHsv(rgb, h, s, v);
    fromHsv(h + a / 360.0f, s, v, rgb);
}

u8 alphaByte(f32 a) {
    if (a >= 1.0f) return 255;
    if (!(a > 0.0f)) return 0;
    return static_cast<u8>(std::nearbyint(a * 255.0f));
}

u32 colorWordWithAlpha(u32 color, f32 a) {
    return (color & 0x00FFFFFFu) | (u32{alphaByte(a)} << 24);
}

void setUpColor(ParticleColor& c, const u8* r, u32& state) {
    const u8* b = r + ColorRecord::Block;
    c = ParticleColor{};
    c.alpha1Slot.setup(rangeAt(b, ColorRecord::Alpha1), state);
    c.alphaScaleSlot.setup(rangeAt(b, ColorRecord::AlphaScale), state);
    c.intensitySlot.setup(rangeAt(b, ColorRecord::Intensity2), state);
    c.hueSlot.setup(rangeAt(b, ColorRecord::HueOffset), state);
    const CurveBlock* curves = reinterpret_cast<const CurveBlock*>(load64(r + EmitterCurveOffset));
    setUpOne(b, ColorRecord::Mode1, ColorRecord::Color1, ColorRecord::Color1Second, 770, curves, state, c.color1,
             c.color1Second, c.born1);
    c.color1[3] = slotValue(rangeAt(b, ColorRecord::Alpha1), c.alpha1Slot);
    if (u32At(b, ColorRecord::Color2Enable) != 0)
        setUpOne(b, ColorRecord::Mode2, ColorRecord::Color2, ColorRecord::Color2Second, 776, curves, state, c.color2,
                 c.color2Second, c.born2);
    std::memcpy(c.scale, vec(b, ColorRecord::Scale), 12);
    c.alphaScale = slotValue(rangeAt(b, ColorRecord::AlphaScale), c.alphaScaleSlot);
    std::memcpy(c.output1, c.color1, 16);
}

void advanceColor(ParticleColor& c, const u8* r, const CurveBlock* curves, f32 progress, const ParticleColor* parent) {
    const u8* b = r + ColorRecord::Block;
    const u32 flags = u32At(b, ColorRecord::Flags);
    const bool second = u32At(b, ColorRecord::Color2Enable) != 0;
    std::memcpy(c.scale, vec(b, ColorRecord::Scale), 12);
    c.alphaScale = 1.0f;
    const u32 channels = u32At(b, ColorRecord::HueChannels);
    const bool inherit = (flags & ColorRecord::FlagParentHue) != 0 && parent != nullptr && parent->hueBits != 0;
    auto curve = [&](u32 id) { return curves != nullptr ? findCurve(curves->table, id, 0) : nullptr; };
    // Curve values first, so the hue offsets shift this frame's colours.
    if (const Curve* k = curve(779)) c.hueSlot.value = evaluate(*k, progress);
    if (const Curve* k = curve(768)) c.alpha1Slot.value = evaluate(*k, progress);
    if (const Curve* k = curve(773)) c.alphaScaleSlot.value = evaluate(*k, progress);
    if (const Curve* k = curve(774)) c.intensitySlot.value = evaluate(*k, progress);
    const i32 mode1 = i32At(b, ColorRecord::Mode1), mode2 = i32At(b, ColorRecord::Mode2);
    auto blended = [&](u32 firstOff, u32 secondOff, u32 blendId, u32 rgbBase, i32 mode, const f32 born[3], f32 out[3]) {
        const f32* a = vec(b, firstOff);
        const f32* z = vec(b, secondOff);
        if (mode == 1) {
            const Curve* k = curve(blendId);
            const f32 t = k != nullptr ? evaluate(*k, progress) : 0.0f;
            for (int i = 0; i < 3; ++i)
                out[i] = a[i] * (1.0f - t) + z[i] * t;
        } else if (mode == 3) {
            for (u32 i = 0; i < 3; ++i) {
                const Curve* k = curve(rgbBase + i);
                out[i] = k != nullptr ? evaluate(*k, progress) : a[i];
            }
        } else if (mode == 2 || mode == 4) {
            std::memcpy(out, born, 12);
        } else {
            std::memcpy(out, a, 12);
        }
    };
    blended(ColorRecord::Color1, ColorRecord::Color1Second, 769, 770, mode1, c.born1, c.color1);
    if (second) blended(ColorRecord::Color2, ColorRecord::Color2Second, 775, 776, mode2, c.born2, c.color2);
    if ((channels & 1u) != 0 || inherit) {
        c.hue[0] = c.hue[1] = c.hue[2] = 0.0f;
        c.hueBits = 0;
        if ((channels & 1u) != 0) {
            const f32 v = slotValue(rangeAt(b, ColorRecord::HueOffset), c.hueSlot);
            for (u32 i = 0; i < 3; ++i)
                if ((channels & (1u << i)) != 0) {
                    c.hue[i] += v;
                    c.hueBits |= 1u << i;
                }
        }
        if (inherit) {
            for (int i = 0; i < 3; ++i)
                c.hue[i] += parent->hue[i];
            c.hueBits |= parent->hueBits;
        }
        if (c.hueBits != 0) {
            // Mode 1 shifts both block values before they blend: the blend of shifted ends.
            if ((c.hueBits & 1u) != 0 && std::fabs(c.hue[0]) > 0.00001f) shiftHue(c.color1, c.hue[0]);
            if (second && (c.hueBits & 2u) != 0 && std::fabs(c.hue[1]) > 0.00001f) shiftHue(c.color2, c.hue[1]);
            if ((c.hueBits & 4u) != 0 && std::fabs(c.hue[2]) > 0.00001f) shiftHue(c.scale, c.hue[2]);
        }
    }
    c.color1[3] = slotValue(rangeAt(b, ColorRecord::Alpha1), c.alpha1Slot);
    std::memcpy(c.output1, c.color1, 16);
    c.alphaScale = slotValue(rangeAt(b, ColorRecord::AlphaScale), c.alphaScaleSlot);
    if (parent != nullptr) {
        if ((flags & ColorRecord::FlagParentColor) != 0)
            for (int i = 0; i < 3; ++i)
                c.output1[i] *= parent->output1[i];
        if ((flags & ColorRecord::FlagParentAlpha) != 0) c.output1[3] *= parent->output1[3];
    }
    if (second) {
        std::memcpy(c.output2, c.color2, 12);
        c.output2[3] = slotValue(rangeAt(b, ColorRecord::Intensity2), c.intensitySlot);
    }
}

void applyColorModifier(f32 rgb[3], f32& alpha, const ColorModifier& m, u32 flags) {
    if ((flags & 0x180u) == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (m.rgbMode == 3)
            rgb[i] += m.rgb[i];
        else if (m.rgbMode == 2)
            rgb[i] *= m.rgb[i];
        else if (m.rgbMode == 1)
            rgb[i] = m.rgb[i];
    }
    if (m.alphaMode == 3)
        alpha += m.alpha;
    else if (m.alphaMode == 2)
        alpha *= m.alpha;
    else if (m.alphaMode == 1)
        alpha = m.alpha;
}

void applyColorModifier(ParticleColor& c, const ColorModifier& m, u32 flags) {
    applyColorModifier(c.scale, c.alphaScale, m, flags);
}

void testCameraFade(CameraFade& f, f32 d) {
    f.result = 0;
    f32 nearFactor = 1.0f, farFactor = 1.0f;
    if ((f.flags & 8u) != 0) {
        if (d <= f.nearStart)
            nearFactor = 0.0f;
        else if (!(d >= f.nearEnd || f.nearEnd <= f.nearStart))
            nearFactor = (d - f.nearStart) / (f.nearEnd - f.nearStart);
        if (nearFactor == 0.0f) f.result |= 2;
    }
    if ((f.flags & 4u) != 0) {
        if (d >= f.farEnd)
            farFactor = 0.0f;
        else if (!(d <= f.farStart || f.farEnd <= f.farStart))
            farFactor = (f.farEnd - d) / (f.farEnd - f.farStart);
        if (farFactor == 0.0f) f.result |= 4;
    }
    f.alpha = nearFactor * farFactor;
}

} // namespace ks::efx
