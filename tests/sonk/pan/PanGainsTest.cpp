#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include "sonk/pan/PanGains.h"

namespace {

constexpr float kC45 = 0.70710677f;
constexpr float kTol = 1e-6f;

struct Pan {
    int inputs = 1;
    int channel = 0;
    int outputs = 2;
    int flags = 0;
    float angle = 0.0f;
    float depth = 1.0f;
    float height = 0.0f;
    float centre = 0.0f;
    float lfe = 0.0f;
    float narrowing = 0.0f;
};

struct Result {
    int code = 0;
    std::vector<float> gains;
};

Result PanRun(const Pan& p) {
    Result r;
    r.gains.assign(std::size_t(p.outputs), 99.0f); // every call must clear them first
    r.code = sonk::ComputePanGains(p.inputs, p.channel, p.outputs, r.gains.data(), p.flags, p.angle, p.depth,
                                   p.height, p.centre, p.lfe, p.narrowing);
    return r;
}

void ExpectGains(const std::vector<float>& got, const std::vector<float>& want, const std::string& name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t o = 0; o < want.size(); ++o)
        EXPECT_NEAR(got[o], want[o], kTol) << name << ", output " << o;
}

struct Case {
    const char* name;
    Pan pan;
    int code;
    std::vector<float> gains;
};

// Each case checks every output's gain to within 1e-6.
TEST(SonkPan, TableOfCases) {
    sonk::ResetSpeakerAngles();
    const float w09 = (0.36904263f * 0.9f + 0.63095737f) / std::sqrt(0.4f * 2.0f + 1.0f); // depth 0.9: j = 3, t = 0.4
    const float wd0 = 0.22307712f;
    const std::vector<Case> cases = {
        {"mono front on stereo", {1, 0, 2}, 0, {kC45, kC45}},
        {"mono right on stereo", {1, 0, 2, 0, 0.5f}, 0, {0, 1}},
        {"mono left on stereo", {1, 0, 2, 0, -0.5f}, 0, {1, 0}},
        {"mono on the 45 degree speaker of 8: pair 45 -> 90", {1, 0, 8, 0, 0.25f}, 0, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"mono behind on 8", {1, 0, 8, 0, 1.0f}, 0, {0, 0, 0, 0, kC45, kC45, 0, 0}},
        {"depth -1 at angle 0 is behind on 8", {1, 0, 8, 0, 0.0f, -1.0f}, 0, {0, 0, 0, 0, kC45, kC45, 0, 0}},
        {"mono front on 6", {1, 0, 6}, 0, {kC45, kC45, 0, 0, 0, 0}},
        {"centre 1 at the front on 6", {1, 0, 6, 0, 0, 1, 0, 1.0f}, 0, {0, 0, 1, 0, 0, 0}},
        {"centre 0.5 at the front on 6", {1, 0, 6, 0, 0, 1, 0, 0.5f}, 0, {0.5f * kC45, 0.5f * kC45, 0.5f, 0, 0, 0}},
        {"centre 1 at 22.5 degrees on 8", {1, 0, 8, 0, 0.125f, 1, 0, 1.0f}, 0, {0, kC45, kC45, 0, 0, 0, 0, 0}},
        {"centre 1 at 11.25 degrees on 8: phi 22.5 degrees on 0 -> 45", {1, 0, 8, 0, 0.0625f, 1, 0, 1.0f}, 0,
         {0, 0.38268343f, 0.92387953f, 0, 0, 0, 0, 0}},
        {"centre 1 at -11.25 degrees on 8: phi 67.5 degrees on 315 -> 0", {1, 0, 8, 0, -0.0625f, 1, 0, 1.0f}, 0,
         {0.38268343f, 0, 0.92387953f, 0, 0, 0, 0, 0}},
        {"centre leaves a side source alone", {1, 0, 6, 0, 0.5f, 1, 0, 1.0f}, 0,
         {0, kC45, 0, 0, 0, kC45}},
        {"lfe on 6 for a mono source", {1, 0, 6, 0, 0.5f, 1, 0, 0, 0.8f}, 0, {0, kC45, 0, 0.8f, 0, kC45}},
        {"stereo source channel 0 on 2 outputs", {2, 0, 2}, 0, {1, 0}},
        {"stereo source channel 1 on 2 outputs", {2, 1, 2}, 0, {0, 1}},
        {"stereo narrowed fully on 2 outputs", {2, 0, 2, 0, 0, 1, 0, 0, 0, 1.0f}, 0, {kC45, kC45}},
        {"stereo channel 0 on 6 lies on output 0", {2, 0, 6}, 0, {1, 0, 0, 0, 0, 0}},
        {"stereo narrowing on 6 needs flag bit 0", {2, 1, 6, 0, 0, 1, 0, 0, 0, 1.0f}, 0, {0, 1, 0, 0, 0, 0}},
        {"stereo narrowing on 6 with flag bit 0", {2, 1, 6, 1, 0, 1, 0, 0, 0, 1.0f}, 0, {kC45, kC45, 0, 0, 0, 0}},
        {"four-channel channel 2 on 6 lies on output 4", {4, 2, 6}, 0, {0, 0, 0, 0, 1, 0}},
        {"four-channel channel 3 on 8 lies on output 5", {4, 3, 8}, 0, {0, 0, 0, 0, 0, 1, 0, 0}},
        {"depth 0.9 spreads over three virtual sources on 8", {1, 0, 8, 0, 0, 0.9f}, 0,
         {w09 * kC45 + 0.4f * w09, w09 * kC45 + 0.4f * w09, 0, 0, 0, 0, 0, 0}},
        {"depth 0 spreads evenly on 8", {1, 0, 8, 0, 0, 0.0f}, 0,
         {wd0 * (kC45 + 1), wd0 * (kC45 + 1), 0, 0, wd0 * (kC45 + 1), wd0 * (kC45 + 1), wd0, wd0}},
        {"six-channel source on 6 routes channel 4", {6, 4, 6}, 0, {0, 0, 0, 0, 1, 0}},
        {"six-channel channel 2 on 2 outputs", {6, 2, 2}, 0, {kC45, kC45}},
        {"six-channel channel 3 on 2 outputs gives nothing", {6, 3, 2}, 0, {0, 0}},
        {"six-channel channel 5 on 2 outputs", {6, 5, 2}, 0, {0, kC45}},
        {"six-channel source on 4 outputs", {6, 1, 4}, 0, {0, 0, 0, 0}},
        {"eight-channel source on 4 outputs", {8, 1, 4}, 0, {0, 0, 0, 0}},
        {"eight-channel channel 6 on 6 outputs", {8, 6, 6}, 0, {0, 0, 0, 0, 1, 0}},
        {"eight-channel channel 4 on 2 outputs", {8, 4, 2}, 0, {0.49999997f, 0}},
        {"eight-channel channel 7 on 2 outputs", {8, 7, 2}, 0, {0, kC45}},
        {"eight-channel channel 7 on 12 outputs", {8, 7, 12}, 0, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"mono on 4 outputs", {1, 0, 4}, -1, {0, 0, 0, 0}},
        {"mono on 3 outputs", {2, 1, 3}, -1, {0, 0, 0}},
        {"one output channel", {1, 0, 1, 0, 0.5f}, 0, {1}},
        {"one output channel, spread and stereo", {2, 1, 1, 0, 0.3f, 0.2f}, 0, {1}},
    };
    for (const Case& c : cases) {
        const Result r = PanRun(c.pan);
        EXPECT_EQ(r.code, c.code) << c.name;
        ExpectGains(r.gains, c.gains, c.name);
    }
}

TEST(SonkPan, BackDepthMirrorsToBehind) {
    sonk::ResetSpeakerAngles();
    for (int outputs : {2, 6, 8, 12})
        for (int inputs : {1, 2, 4})
            for (float depth : {1.0f, 0.6f, 0.3f}) {
                Pan back{inputs, inputs - 1, outputs, 0, 0.0f, -depth, 0.4f, 0.2f, 0.5f};
                Pan behind = back;
                behind.angle = 1.0f;
                behind.depth = depth;
                const std::string name = "outputs " + std::to_string(outputs) + " inputs " + std::to_string(inputs) +
                                         " depth " + std::to_string(depth);
                ExpectGains(PanRun(back).gains, PanRun(behind).gains, name);
            }
}

TEST(SonkPan, DepthZeroIsEightEquallyWeightedVirtualSources) {
    sonk::ResetSpeakerAngles();
    for (int outputs : {2, 6, 8, 12})
        for (float angle : {0.0f, 0.1f, -0.6f, 0.9f}) {
            std::vector<float> want(std::size_t(outputs), 0.0f);
            for (int k = 0; k < 8; ++k) {
                const Result v = PanRun({1, 0, outputs, 0, angle + 0.25f * float(k), 1.0f, 0, 0.3f, 0.7f});
                for (int o = 0; o < outputs; ++o)
                    want[std::size_t(o)] += 0.22307712f * v.gains[std::size_t(o)];
            }
            if (outputs >= 6) want[3] = 0.7f;
            ExpectGains(PanRun({1, 0, outputs, 0, angle, 0.0f, 0, 0.3f, 0.7f}).gains, want,
                        "outputs " + std::to_string(outputs) + " angle " + std::to_string(angle));
        }
}

TEST(SonkPan, LowFrequencyOutputCarriesLfeOverInputChannels) {
    sonk::ResetSpeakerAngles();
    for (int inputs : {1, 2, 3, 4, 5})
        for (float depth : {1.0f, 0.75f, 0.4f, 0.0f, -0.5f})
            for (int channel = 0; channel < inputs; ++channel) {
                const Result r = PanRun({inputs, channel, 6, 1, 0.3f, depth, 0, 0.4f, 0.9f, 0.5f});
                EXPECT_EQ(r.code, 0);
                EXPECT_FLOAT_EQ(r.gains[3], 0.9f / float(inputs)) << inputs << " " << depth << " " << channel;
            }
}

TEST(SonkPan, HeightOnTwelveOutputs) {
    sonk::ResetSpeakerAngles();
    for (float angle : {-0.5f, 0.5f, 0.0f, 1.0f})
        for (float depth : {1.0f, 0.5f}) {
            const Result flat = PanRun({1, 0, 12, 0, angle, depth, 0.0f});
            const Result up = PanRun({1, 0, 12, 0, angle, depth, 0.5f});
            const std::vector<float>& g = flat.gains;
            const float s = kC45; // sin 45 degrees
            std::vector<float> want = g;
            for (int o : {0, 1, 4, 5, 6, 7})
                want[std::size_t(o)] = kC45 * g[std::size_t(o)];
            want[8] = s * g[0] + s * kC45 * g[6];
            want[9] = s * g[1] + s * kC45 * g[7];
            want[10] = s * g[4] + s * kC45 * g[6];
            want[11] = s * g[5] + s * kC45 * g[7];
            ExpectGains(up.gains, want, "angle " + std::to_string(angle) + " depth " + std::to_string(depth));
        }
    // Height below zero, or on fewer than 12 outputs, does nothing.
    ExpectGains(PanRun({1, 0, 12, 0, 0.5f, 1, -0.5f}).gains, PanRun({1, 0, 12, 0, 0.5f}).gains, "negative height");
    ExpectGains(PanRun({1, 0, 8, 0, 0.5f, 1, 0.5f}).gains, PanRun({1, 0, 8, 0, 0.5f}).gains, "height on 8");
}

TEST(SonkPan, SpeakerAngleSets) {
    sonk::ResetSpeakerAngles();
    const float degrees[8] = {300, 60, 0, 0, 200, 160, 250, 110};
    const Result before = PanRun({1, 0, 8, 0, 0.3f, 0.6f});
    EXPECT_EQ(sonk::SetSpeakerAngles(4, degrees), 0);
    EXPECT_EQ(sonk::SetSpeakerAngles(0, degrees), 0);
    ExpectGains(PanRun({1, 0, 8, 0, 0.3f, 0.6f}).gains, before.gains, "set 4 changes nothing");
    ExpectGains(PanRun({1, 0, 2, 0, 0.5f}).gains, {0, 1}, "stereo default");

    EXPECT_EQ(sonk::SetSpeakerAngles(1, degrees), 0);
    ExpectGains(PanRun({1, 0, 2, 0, 60.0f / 180.0f}).gains, {0, 1}, "stereo set 1: output 1 at 60 degrees");
    ExpectGains(PanRun({1, 0, 2, 0, -60.0f / 180.0f}).gains, {1, 0}, "stereo set 1: output 0 at 300 degrees");
    ExpectGains(PanRun({2, 0, 2}).gains, {1, 0}, "a stereo source's preset angle follows the stereo circle");

    EXPECT_EQ(sonk::SetSpeakerAngles(2, degrees), 0);
    ExpectGains(PanRun({1, 0, 6, 0, 160.0f / 180.0f}).gains, {0, 0, 0, 0, 0, 1}, "four speakers: output 5 at 160");
    EXPECT_EQ(sonk::SetSpeakerAngles(3, degrees), 0);
    ExpectGains(PanRun({1, 0, 8, 0, 110.0f / 180.0f}).gains, {0, 0, 0, 0, 0, 0, 0, 1}, "six speakers: output 7 at 110");
    ExpectGains(PanRun({1, 0, 12, 0, -110.0f / 180.0f}).gains, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
                "12 outputs share the six-speaker circle");
    sonk::ResetSpeakerAngles();
    ExpectGains(PanRun({1, 0, 8, 0, 0.3f, 0.6f}).gains, before.gains, "reset restores the defaults");
}

TEST(SonkPan, AscendingCheckOfConfiguredAngles) {
    const float stereo[2] = {270, 90};
    const float four[6] = {315, 45, 0, 0, 225, 135};
    const float six[8] = {315, 45, 0, 0, 225, 135, 270, 90};
    EXPECT_TRUE(sonk::SpeakerAnglesAscending(stereo, four, six));
    const float swapped[2] = {90, 270}; // output 0 must lie after output 1 on the circle
    EXPECT_FALSE(sonk::SpeakerAnglesAscending(swapped, four, six));
    const float badSix[8] = {315, 45, 0, 0, 225, 135, 270, 200}; // output 7 behind output 5
    EXPECT_FALSE(sonk::SpeakerAnglesAscending(stereo, four, badSix));
}

} // namespace
