#include <gtest/gtest.h>

#include <cmath>

#include "ks/math/Color.h"

namespace ks::math {
namespace {

void expectRgb(const f32 got[3], f32 r, f32 g, f32 b) {
    EXPECT_NEAR(got[0], r, 1e-6);
    EXPECT_NEAR(got[1], g, 1e-6);
    EXPECT_NEAR(got[2], b, 1e-6);
}

TEST(HsvToRgb, SectorsAndHueWrap) {
    struct Case {
        f32 h, s, v;
        f32 r, g, b;
    };
    const Case cases[] = {
        {1.25f, 1, 1, 0.5f, 1, 0},
        {0.25f, 1, 1, 0.5f, 1, 0},
        {-0.25f, 1, 1, 0.5f, 0, 1},
        {0.0f, 1, 1, 1, 0, 0},
        {1.0f / 3, 1, 1, 0, 1, 0},
        {2.0f / 3, 1, 1, 0, 0, 1},
        {0.5f, 0.5f, 0.8f, 0.4f, 0.8f, 0.8f},
        {0.9f, 1, 1, 1, 0, 0.6f},
        {0.1f, 0, 0.3f, 0.3f, 0.3f, 0.3f},
        {3.0f, 1, 0.5f, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << "," << c.s << "," << c.v);
        const f32 in[3] = {c.h, c.s, c.v};
        f32 out[3] = {};
        convertHsvToRgb(out, in);
        EXPECT_NEAR(out[0], c.r, 1e-5);
        EXPECT_NEAR(out[1], c.g, 1e-5);
        EXPECT_NEAR(out[2], c.b, 1e-5);
    }
}

TEST(HsvToRgb, HueJustBelowAWholeTurnTakesTheLastSector) {
    // -1e-9 wraps to a hue that rounds to 1.0; x = 6 is past sector 5 and takes its row.
    const f32 in[3] = {-1e-9f, 1, 1};
    f32 out[3];
    convertHsvToRgb(out, in);
    for (f32 c : out)
        EXPECT_TRUE(std::isfinite(c));
    expectRgb(out, 1, 0, 1);
}

TEST(RgbToHsv, HueFromTheLargestComponent) {
    struct Case {
        f32 r, g, b;
        f32 h, s, v;
    };
    const Case cases[] = {
        {1, 1, 0, 1.0f / 6, 1, 1}, // red wins the tie with green
        {0, 0, 1, 2.0f / 3, 1, 1}, {1, 0, 0.5f, 11.0f / 12, 1, 1}, {0.2f, 0.8f, 0.4f, 7.0f / 18, 0.75f, 0.8f},
        {0, 1, 1, 0.5f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
        const f32 in[3] = {c.r, c.g, c.b};
        f32 out[3] = {};
        convertRgbToHsv(out, in);
        EXPECT_NEAR(out[0], c.h, 1e-6);
        EXPECT_NEAR(out[1], c.s, 1e-6);
        EXPECT_NEAR(out[2], c.v, 1e-6);
    }
}

TEST(RgbToHsv, GreyWritesOnlyTheValue) {
    const f32 in[3] = {0.4f, 0.4f, 0.4f};
    f32 out[3] = {7.0f, 8.0f, 9.0f};
    convertRgbToHsv(out, in);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[1], 8.0f);
    EXPECT_EQ(out[2], 0.4f);
}

TEST(HsvRgb, RoundTripOverAGrid) {
    for (int ri = 0; ri <= 4; ++ri)
        for (int gi = 0; gi <= 4; ++gi)
            for (int bi = 0; bi <= 4; ++bi) {
                const f32 rgb[3] = {ri / 4.0f, gi / 4.0f, bi / 4.0f};
                f32 hsv[3] = {0, 0, 0};
                convertRgbToHsv(hsv, rgb);
                f32 back[3];
                convertHsvToRgb(back, hsv);
                SCOPED_TRACE(::testing::Message() << ri << gi << bi);
                expectRgb(back, rgb[0], rgb[1], rgb[2]);
            }
}

TEST(PackedColor, ConstantsAgreeWithTheirFloatForms) {
    struct Case {
        u32 packed;
        ColorF f;
    };
    const Case cases[] = {
        {packed::white, colorf::white},   {packed::black, colorf::black}, {packed::transparent, colorf::transparent},
        {packed::red, colorf::red},       {packed::green, colorf::green}, {packed::blue, colorf::blue},
        {packed::yellow, colorf::yellow}, {packed::cyan, colorf::cyan},   {packed::magenta, colorf::magenta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        const ColorF got = toColorF(c.packed);
        EXPECT_EQ(got.r, c.f.r);
        EXPECT_EQ(got.g, c.f.g);
        EXPECT_EQ(got.b, c.f.b);
        EXPECT_EQ(got.a, c.f.a);
        EXPECT_EQ(toPacked(c.f), c.packed);
    }
    // Red sits in the lowest byte, alpha in the highest.
    EXPECT_EQ(channelR(packed::red), 0xFF);
    EXPECT_EQ(channelB(packed::red), 0x00);
    EXPECT_EQ(channelA(packed::black), 0xFF);
    EXPECT_EQ(makePacked(0x11, 0x22, 0x33, 0x44), 0x44332211u);
    EXPECT_EQ(packed::white & packed::colorMask, 0x00FFFFFFu);
    EXPECT_EQ(toPacked(colorf::grey), 0xFF808080u);
    EXPECT_EQ(toPacked(colorf::whiteTransparent), packed::white & packed::colorMask);
}

TEST(PackedColor, EveryIntensitySurvivesARoundTrip) {
    for (u32 i = 0; i < 256; ++i) {
        const u32 c =
            makePacked(static_cast<u8>(i), static_cast<u8>(255 - i), static_cast<u8>(i * 7), static_cast<u8>(i ^ 0x5A));
        ASSERT_EQ(toPacked(toColorF(c)), c) << i;
    }
    // Out-of-range components clamp; NaN reads as 0.
    EXPECT_EQ(toPacked({-1.0f, 2.0f, NAN, 0.5f}), makePacked(0, 255, 0, 128));
}

TEST(ColorTables, IntensityTables) {
    const f32* toFloat = getByteToFloatTable();
    EXPECT_EQ(toFloat[0], 0.0f);
    EXPECT_EQ(toFloat[255], 1.0f);
    EXPECT_FLOAT_EQ(toFloat[51], 0.2f);
    const u8(*product)[256] = getByteProductTable();
    struct Case {
        int j, i;
        u8 expected;
    };
    const Case cases[] = {{255, 255, 254}, {128, 2, 1}, {0, 200, 0}, {255, 1, 0}, {16, 16, 1}, {200, 100, 78}};
    for (const Case& c : cases)
        EXPECT_EQ(product[c.j][c.i], c.expected) << c.j << "x" << c.i;
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(product[j][i], product[i][j]);
}

TEST(ColorTables, FloatLimits) {
    EXPECT_EQ(kFloatMaxInt32, 2147483648.0f);
    EXPECT_TRUE(std::isinf(kFloatInfinity) && kFloatInfinity > 0);
    EXPECT_TRUE(std::isinf(kFloatNegInfinity) && kFloatNegInfinity < 0);
}

} // namespace
} // namespace ks::math
