#include <gtest/gtest.h>

#include <vector>
#include "sonk/output/OutputConvert.h"

namespace {

using sonk::ConvertFrames;
using sonk::ConvertFramesWithRate;

constexpr f32 kR = 0.70710677f;
constexpr f32 kH = 0.5f;
constexpr f32 kRH = 0.35355339f;

// One 8-lane frame with a distinct value per lane.
constexpr f32 kLanes[8] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f, 0.08f};

TEST(OutputConvertTest, FoldsEightLanesByTheFixedMatrices) {
    const f32* l = kLanes;
    struct Case {
        i32 channels;
        std::vector<f32> expected;
    };
    const Case cases[] = {
        {1, {kR * (l[0] + l[1] + l[2]) + kRH * (l[4] + l[5]) + kH * (l[6] + l[7])}},
        {2, {l[0] + kR * l[2] + kH * l[4] + kR * l[6], l[1] + kR * l[2] + kH * l[5] + kR * l[7]}},
        {4, {l[0] + kR * l[2] + kH * l[4] + kR * l[6], l[1] + kR * l[2] + kH * l[5] + kR * l[7], 0.0f, 0.0f}},
        {6, {l[0] + kH * l[6], l[1] + kH * l[7], l[2], l[3], kR * l[4] + kH * l[6], kR * l[5] + kH * l[7]}},
        {8, {l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]}},
    };
    for (const Case& c : cases) {
        std::vector<f32> out(std::size_t(c.channels));
        EXPECT_EQ(ConvertFrames(kLanes, 8, 1, out.data(), c.channels, sonk::DeviceSample_Float), c.channels * 4);
        for (i32 ch = 0; ch < c.channels; ++ch)
            EXPECT_NEAR(out[std::size_t(ch)], c.expected[std::size_t(ch)], 1e-6f) << c.channels << " ch" << ch;

        std::vector<i16> pcm(std::size_t(c.channels));
        EXPECT_EQ(ConvertFrames(kLanes, 8, 1, pcm.data(), c.channels, sonk::DeviceSample_Int16), c.channels * 2);
        for (i32 ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ(pcm[std::size_t(ch)], i16(c.expected[std::size_t(ch)] * 32767.0f)) << c.channels << " ch" << ch;
    }
    // A layout without a matrix plays silence.
    f32 three[3] = {1, 1, 1};
    ConvertFrames(kLanes, 8, 1, three, 3, sonk::DeviceSample_Float);
    EXPECT_EQ(three[0], 0.0f);
}

TEST(OutputConvertTest, ClampsToFullScaleSymmetrically) {
    f32 loud[8] = {1.5f, -1.5f, 0, 0, 0, 0, 0, 0};
    i16 pcm[8];
    ConvertFrames(loud, 8, 1, pcm, 8, sonk::DeviceSample_Int16);
    EXPECT_EQ(pcm[0], 32767);
    EXPECT_EQ(pcm[1], -32767);
    i16 stereo[2];
    ConvertFrames(loud, 8, 1, stereo, 2, sonk::DeviceSample_Int16);
    EXPECT_EQ(stereo[0], 32767);
    EXPECT_EQ(stereo[1], -32767);
    f32 f[2];
    ConvertFrames(loud, 8, 1, f, 2, sonk::DeviceSample_Float);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], -1.0f);
    EXPECT_EQ(ConvertFrames(loud, 8, 1, f, 2, sonk::DeviceSample_None), 0);
}

TEST(OutputConvertTest, RateConverterInterpolatesAcrossCalls) {
    // 48000 to 32000: step 1.5, lane 0 a ramp 0, 1, 2, ... (scaled down), lane 2 folded in.
    constexpr i32 kFrames = 16;
    std::vector<f32> src(kFrames * 8, 0.0f);
    for (i32 f = 0; f < kFrames; ++f) {
        src[std::size_t(f * 8)] = 0.001f * f32(f);
        src[std::size_t(f * 8 + 2)] = 0.002f;
    }
    sonk::RateConverterState state;
    std::vector<f32> out(64);
    const i32 bytes =
        ConvertFramesWithRate(src.data(), 8, kFrames, out.data(), 64 * 4, 2, sonk::DeviceSample_Float, 1.5f, &state);
    ASSERT_EQ(bytes % 8, 0);
    const i32 written = bytes / 8;
    EXPECT_EQ(written, 10); // positions 0, 1.5, 3, ... 13.5; 15 needs the next block's first frame
    // Output n sits at source position 1.5 n: lane 0 interpolated, plus 0.7071 x lane 2.
    for (i32 n = 0; n < written; ++n)
        EXPECT_NEAR(out[std::size_t(2 * n)], 0.001f * 1.5f * f32(n) + kR * 0.002f, 1e-6f) << n;

    // The next block continues the same grid.
    for (i32 f = 0; f < kFrames; ++f)
        src[std::size_t(f * 8)] = 0.001f * f32(kFrames + f);
    const i32 more =
        ConvertFramesWithRate(src.data(), 8, kFrames, out.data(), 64 * 4, 2, sonk::DeviceSample_Float, 1.5f, &state);
    ASSERT_GT(more, 0);
    for (i32 n = 0; n < 3; ++n)
        EXPECT_NEAR(out[std::size_t(2 * n)], 0.001f * (15.0f + 1.5f * f32(n)) + kR * 0.002f, 1e-6f) << n;

    // Room for only three frames: the converter stops there.
    sonk::RateConverterState fresh;
    EXPECT_EQ(
        ConvertFramesWithRate(src.data(), 8, kFrames, out.data(), 3 * 2 * 2, 2, sonk::DeviceSample_Int16, 1.5f, &fresh),
        3 * 2 * 2);
}

TEST(OutputConvertTest, RateConverterFallbacksWithoutAMatrix) {
    const f32 mono[3] = {0.2f, 0.4f, 0.6f};
    f32 out[8] = {};
    sonk::RateConverterState s1;
    ConvertFramesWithRate(mono, 1, 3, out, sizeof out, 2, sonk::DeviceSample_Float, 1.0f, &s1);
    EXPECT_NEAR(out[0], kR * 0.2f, 1e-6f);
    EXPECT_NEAR(out[1], kR * 0.2f, 1e-6f);
    EXPECT_NEAR(out[2], kR * 0.4f, 1e-6f);
    sonk::RateConverterState s2;
    ConvertFramesWithRate(mono, 1, 3, out, sizeof out, 1, sonk::DeviceSample_Float, 1.0f, &s2);
    EXPECT_FLOAT_EQ(out[1], 0.4f);
}

} // namespace

namespace {

TEST(OutputConvertTest, VibrationFramesReachTheConverterAsSixteenBit) {
    const f32 floats[4] = {0.5f, -1.0f, 2.0f, -3.0f};
    i16 out[4];
    sonk::ToInt16Samples(floats, sonk::DeviceSample_Float, out, 4);
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32767);
    const i16 pcm[2] = {1234, -4321};
    sonk::ToInt16Samples(pcm, sonk::DeviceSample_Int16, out, 2);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[1], -4321);
    sonk::ToInt16Samples(pcm, sonk::DeviceSample_None, out, 2);
    EXPECT_EQ(out[0], 0);
}

} // namespace
