#pragma once
// Colour helpers and the shared colour constants. A packed colour is a u32 with red in the lowest
// byte, then green, blue, and alpha in the highest byte; a float colour holds the same four
// components in 0..1.
#include <limits>

#include "common/Types.h"

namespace ks::math {

struct ColorF {
    f32 r;
    f32 g;
    f32 b;
    f32 a;
};

namespace packed {
inline constexpr u32 white = 0xFFFFFFFFu;
inline constexpr u32 black = 0xFF000000u;
inline constexpr u32 transparent = 0x00000000u;
inline constexpr u32 grey = 0xFF808080u;
inline constexpr u32 red = 0xFF0000FFu;
inline constexpr u32 green = 0xFF00FF00u;
inline constexpr u32 blue = 0xFFFF0000u;
inline constexpr u32 yellow = 0xFF00FFFFu;
inline constexpr u32 magenta = 0xFFFF00FFu;
inline constexpr u32 cyan = 0xFFFFFF00u;
inline constexpr u32 colorMask = 0x00FFFFFFu; // everything but alpha
} // namespace packed

namespace colorf {
inline constexpr ColorF white{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr ColorF whiteTransparent{1.0f, 1.0f, 1.0f, 0.0f};
inline constexpr ColorF black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr ColorF transparent{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr ColorF grey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr ColorF red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr ColorF green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr ColorF blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr ColorF yellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr ColorF cyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr ColorF magenta{1.0f, 0.0f, 1.0f, 1.0f};
} // namespace colorf

// Float limits shared with the colour code.
inline constexpr f32 kFloatMaxInt32 = static_cast<f32>(std::numeric_limits<i32>::max());
inline constexpr f32 kFloatInfinity = std::numeric_limits<f32>::infinity();
inline constexpr f32 kFloatNegInfinity = -std::numeric_limits<f32>::infinity();

// Entry i is i / 255: an 8-bit intensity as a float.
const f32* getByteToFloatTable();
// Entry [j][i] is (i * j) >> 8: the product of two 8-bit intensities.
const u8 (*getByteProductTable())[256];

inline constexpr u8 channelR(u32 c) {
    return static_cast<u8>(c);
}
inline constexpr u8 channelG(u32 c) {
    return static_cast<u8>(c >> 8);
}
inline constexpr u8 channelB(u32 c) {
    return static_cast<u8>(c >> 16);
}
inline constexpr u8 channelA(u32 c) {
    return static_cast<u8>(c >> 24);
}
inline constexpr u32 makePacked(u8 r, u8 g, u8 b, u8 a) {
    return static_cast<u32>(r) | (static_cast<u32>(g) << 8) | (static_cast<u32>(b) << 16) | (static_cast<u32>(a) << 24);
}

ColorF toColorF(u32 packedColor);
// Components are clamped to 0..1 and rounded to the nearest 8-bit step; NaN becomes 0.
u32 toPacked(const ColorF& color);

// (hue, saturation, value) <-> (red, green, blue), all in 0..1. The hue wraps.
void convertHsvToRgb(f32 out[3], const f32 in[3]);
// Writes only the value when the colour is grey; hue and saturation keep what out held.
void convertRgbToHsv(f32 out[3], const f32 in[3]);

} // namespace ks::math
