#include "ks/math/Color.h"

#include <array>
#include <cmath>

namespace ks::math {

namespace {

// Built at compile time, so the tables are ready before any static constructor runs.
constexpr std::array<f32, 256> makeByteToFloat() {
    std::array<f32, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<f32>(i) / 255.0f;
    return t;
}

struct ByteProductTable {
    u8 v[256][256];
};

constexpr ByteProductTable makeByteProduct() {
    ByteProductTable t{};
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i)
            t.v[j][i] = static_cast<u8>((i * j) >> 8);
    return t;
}

constexpr std::array<f32, 256> kByteToFloat = makeByteToFloat();
constexpr ByteProductTable kByteProduct = makeByteProduct();

u8 toByte(f32 c) {
    if (!(c > 0.0f)) return 0; // also NaN
    if (c >= 1.0f) return 255;
    return static_cast<u8>(c * 255.0f + 0.5f);
}

} // namespace

const f32* getByteToFloatTable() {
    return kByteToFloat.data();
}

const u8 (*getByteProductTable())[256] {
    return kByteProduct.v;
}

ColorF toColorF(u32 c) {
    return {kByteToFloat[channelR(c)], kByteToFloat[channelG(c)], kByteToFloat[channelB(c)], kByteToFloat[channelA(c)]};
}

u32 toPacked(const ColorF& c) {
    return makePacked(toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a));
}

void convertHsvToRgb(f32 out[3], const f32 in[3]) {
    const f32 h = in[0] - std::floor(in[0]);
    const f32 s = in[1];
    const f32 v = in[2];
    const f32 x = h * 6.0f;
    // A hue that rounds up to 1 (or NaN) lands past sector 5 and takes its row.
    const int sector = (x >= 0.0f && x < 6.0f) ? static_cast<int>(x) : 6;
    const f32 f = x - static_cast<f32>(sector);
    const f32 p = v * (1.0f - s);
    const f32 q = v * (1.0f - s * f);
    const f32 t = v * (1.0f - s * (1.0f - f));

    f32 r, g, b;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

void convertRgbToHsv(f32 out[3], const f32 in[3]) {
    const f32 r = in[0];
    const f32 g = in[1];
    const f32 b = in[2];
    const f32 max = std::fmax(r, std::fmax(g, b));
    const f32 min = std::fmin(r, std::fmin(g, b));
    out[2] = max;
    const f32 d = max - min;
    if (d == 0.0f) return;

    out[1] = d / max;
    f32 h;
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = 2.0f + (b - r) / d;
    else
        h = 4.0f + (r - g) / d;
    h /= 6.0f;
    if (h < 0.0f) h += 1.0f;
    out[0] = h;
}

} // namespace ks::math
