#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sonk/curve/Biquad.h"
#include "sonk/curve/BusLevels.h"
#include "sonk/curve/CurveShape.h"
#include "sonk/curve/FilterTransition.h"
#include "sonk/curve/PointCurve.h"
#include "sonk/curve/Ramp.h"

namespace {

TEST(SonkCurve, ShapesAtTheEndsAndTheMiddle) {
    struct Case {
        int shape;
        float atStart, atMiddle, atEnd;
    } cases[] = {
        {0, 0.0f, 0.5f, 1.0f},
        {1, 0.0f, 0.578125f, 1.0f},
        {2, 0.0f, 0.75f, 1.0f},
        {3, 0.0f, 0.25f, 1.0f},
        {4, 0.0f, std::sqrt(2.0f) - 1.0f, 1.0f},
        {5, 0.0f, 2.0f - std::sqrt(2.0f), 1.0f},
        {6, 0.0f, 0.0f, 0.0f},
        {-1, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_NEAR(sonk::ApplyCurveShape(c.shape, 0.0f), c.atStart, 1e-6f);
        EXPECT_NEAR(sonk::ApplyCurveShape(c.shape, 0.5f), c.atMiddle, 1e-6f);
        EXPECT_NEAR(sonk::ApplyCurveShape(c.shape, 1.0f), c.atEnd, 1e-6f);
    }
}

TEST(SonkCurve, RampRunsItsDelayThenItsShapeAndStopsAtTheTarget) {
    sonk::Ramp ramp(0.25f);
    EXPECT_FLOAT_EQ(ramp.GetValue(), 0.25f);
    ramp.SetTarget(0, 0, 1.25f, 1.0f, 0.5f);
    EXPECT_EQ(ramp.active, 1);
    EXPECT_FLOAT_EQ(ramp.Advance(0.25f), 0.25f); // still in the delay

    // A new target during the delay starts from the value the ramp still shows.
    ramp.SetTarget(3, 0, 2.25f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(ramp.start, 0.25f);
    EXPECT_FLOAT_EQ(ramp.Advance(0.5f), 0.25f); // delay just over
    EXPECT_FLOAT_EQ(ramp.Advance(0.5f), 0.25f + 2.0f * 0.25f);
    EXPECT_FLOAT_EQ(ramp.Advance(5.0f), 2.25f);
    EXPECT_EQ(ramp.active, 0);
    EXPECT_FLOAT_EQ(ramp.elapsed, 1.0f);

    // Mid-way, a new target starts from the current value; immediate starts from the old target.
    sonk::Ramp mid(0.0f);
    mid.SetTarget(0, 0, 1.0f, 1.0f, 0.0f);
    mid.Advance(0.5f);
    mid.SetTarget(0, 0, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(mid.start, 0.5f);
    mid.Advance(0.5f);
    mid.SetTarget(0, 1, 1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(mid.start, 0.0f);

    // Rate-limited: rising 2 per second, 0 to 1 takes 0.5 s however short the request.
    sonk::Ramp limited(0.0f);
    limited.mode = 1;
    limited.rateUp = 2.0f;
    limited.rateDown = -4.0f;
    limited.SetTarget(0, 0, 1.0f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(limited.duration, 0.5f);
    limited.Advance(0.5f);
    limited.SetTarget(0, 0, 0.0f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(limited.duration, 0.25f); // the magnitude of the fall rate
    limited.SetTarget(0, 1, 0.0f, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(limited.duration, 2.0f); // a longer request stands
}

TEST(SonkCurve, BusLevelSlotsRampLinearlyAndRefuseSlotsAboveFour) {
    sonk::BusLevels bus;
    EXPECT_EQ(bus.SetLevel(4, 0.0f, 1.0f), 0);
    bus.levels[4].Advance(0.25f);
    EXPECT_FLOAT_EQ(bus.GetLevel(4), 0.75f);
    EXPECT_EQ(bus.SetLevel(5, 0.5f, 0.0f), -1);
    EXPECT_EQ(bus.SetLevel(-1, 0.5f, 0.0f), -1);
    EXPECT_EQ(bus.GetLevel(5), 0.0f);
    EXPECT_EQ(bus.SetLevel(0, 0.5f, 0.0f), 0);
    EXPECT_FLOAT_EQ(bus.GetLevel(0), 0.5f);
}

// Points in the layout of a configuration curve record: shape byte at 2, x at 4, y at 8.
struct PointBytes {
    std::vector<u8> bytes;
    void Add(float x, float y, i8 shape) {
        u8 p[16] = {};
        p[2] = static_cast<u8>(shape);
        std::memcpy(p + 4, &x, 4);
        std::memcpy(p + 8, &y, 4);
        bytes.insert(bytes.end(), p, p + 16);
    }
    sonk::CurvePointArray View() const {
        sonk::CurvePointArray a;
        a.base = bytes.data();
        a.count = static_cast<i32>(bytes.size() / 16);
        a.xOffset = 4;
        a.yOffset = 8;
        a.shapeOffset = 2;
        return a;
    }
};

TEST(SonkCurve, PointCurvesSearchTheirSegmentsAndClampTheirInput) {
    PointBytes curve;
    curve.Add(0.2f, 1.0f, 0);
    curve.Add(0.4f, 3.0f, 3);
    curve.Add(0.6f, 5.0f, 0);
    curve.Add(0.8f, 2.0f, 0);
    const sonk::CurvePointArray view = curve.View();

    struct Case {
        float x, expected;
    } unitCases[] = {
        {0.2f, 1.0f},   {0.4f, 3.0f}, {0.6f, 5.0f}, {0.8f, 2.0f}, // on the points
        {0.3f, 2.0f},                                             // linear segment
        {0.5f, 3.5f},                                             // shape 3: 3 + 2 * 0.25
        {0.7f, 3.5f},   {0.9f, 2.0f},                             // past the last point: its value
        {5.0f, 2.0f},                                             // input clamped to 1
        {0.1f, 0.0f},                                             // before the first point the first segment goes on
        {-3.0f, -1.0f},                                           // input clamped to 0
    };
    for (const Case& c : unitCases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(sonk::EvaluateUnitCurve(view, false, c.x), c.expected, 1e-5f);
    }

    // The parameter-driven form maps its range onto 0..1 first.
    EXPECT_NEAR(sonk::EvaluateRangeCurve(view, 10.0f, 20.0f, 13.0f), 2.0f, 1e-5f);
    EXPECT_NEAR(sonk::EvaluateRangeCurve(view, 10.0f, 20.0f, 99.0f), 2.0f, 1e-5f);
    EXPECT_EQ(sonk::EvaluateRangeCurve(view, 20.0f, 20.0f, 20.0f), 0.0f);
    EXPECT_EQ(sonk::EvaluateRangeCurve(sonk::CurvePointArray{}, 0.0f, 1.0f, 0.5f), 0.0f);
    EXPECT_EQ(sonk::EvaluateUnitCurve(sonk::CurvePointArray{}, true, 0.5f), 0.0f);

    PointBytes single;
    single.Add(0.5f, 0.7f, 0);
    EXPECT_FLOAT_EQ(sonk::EvaluateUnitCurve(single.View(), false, 0.1f), 0.7f);
}

TEST(SonkCurve, LevelModeTurnsTheValueIntoAGain) {
    PointBytes identity;
    identity.Add(0.0f, 0.0f, 0);
    identity.Add(1.0f, 1.0f, 0);
    const sonk::CurvePointArray view = identity.View();
    EXPECT_NEAR(sonk::EvaluateUnitCurve(view, true, 0.5f), 0.00398107f, 1e-7f); // -48 dB
    EXPECT_EQ(sonk::EvaluateUnitCurve(view, true, 1.0f), 1.0f);
    EXPECT_EQ(sonk::EvaluateUnitCurve(view, true, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(sonk::EvaluateUnitCurve(view, false, 0.5f), 0.5f);
}

void ScalarReference(std::vector<float>& out, const std::vector<float>& in, u32 lanes, u32 frames,
                     const sonk::BiquadState& s0) {
    sonk::BiquadState s = s0;
    out.assign(in.size(), 0.0f);
    for (u32 f = 0; f < frames; ++f) {
        for (u32 l = 0; l < lanes; ++l) {
            const u32 c = l % 8;
            const float x = in[f * lanes + l];
            const float y = s.b0[c] * x + s.b1[c] * s.x1[l] + s.b2[c] * s.x2[l] - s.a1[c] * s.y1[l] - s.a2[c] * s.y2[l];
            s.x2[l] = s.x1[l];
            s.x1[l] = x;
            s.y2[l] = s.y1[l];
            s.y1[l] = y;
            out[f * lanes + l] = y;
        }
    }
}

TEST(SonkCurve, LaneKernelsMatchAScalarBiquad) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (u32 lanes : {2u, 4u, 8u, 16u}) {
        SCOPED_TRACE(lanes);
        sonk::BiquadState state{};
        for (int i = 0; i < 16; ++i) {
            state.b0[i] = 0.2f + 0.01f * i;
            state.b1[i] = 0.3f - 0.01f * i;
            state.b2[i] = 0.1f;
            state.a1[i] = -0.5f + 0.02f * i;
            state.a2[i] = 0.1f;
            state.x1[i] = dist(rng);
            state.x2[i] = dist(rng);
            state.y1[i] = dist(rng);
            state.y2[i] = dist(rng);
        }
        const u32 frames = 37;
        std::vector<float> in(frames * lanes);
        for (float& v : in)
            v = dist(rng);
        std::vector<float> expected;
        ScalarReference(expected, in, lanes, frames, state);

        // Two calls, to check the history carries over between blocks; in place.
        std::vector<float> buffer = in;
        sonk::ProcessBiquad(buffer.data(), buffer.data(), 20, lanes, state);
        sonk::ProcessBiquad(buffer.data() + 20 * lanes, buffer.data() + 20 * lanes, frames - 20, lanes, state);
        for (std::size_t i = 0; i < buffer.size(); ++i)
            ASSERT_NEAR(buffer[i], expected[i], 1e-5f) << i;
    }

    sonk::BiquadState state{};
    float untouched[6] = {1, 2, 3, 4, 5, 6};
    float src[6] = {};
    sonk::ProcessBiquad(untouched, src, 2, 3, state);
    EXPECT_EQ(untouched[5], 6.0f);
}

TEST(SonkCurve, FilterTypeTransitionOpensTheCurrentFilter) {
    const float rate = 48000.0f;
    struct Case {
        int from, to;
        float fade;
        sonk::FilterTypeChange change;
        float keptTime;
        float frequencyTarget, resonanceTarget, gainTarget; // NaN: ramp untouched
    };
    const float n = NAN;
    const Case cases[] = {
        {3, 3, 1.0f, sonk::FilterTypeChange::None, 0.0f, n, n, n},
        {1, 2, 0.0f, sonk::FilterTypeChange::Switched, 0.0f, n, n, n},
        {0, 2, 1.0f, sonk::FilterTypeChange::Started, 1.0f, n, n, n},
        {1, 2, 1.0f, sonk::FilterTypeChange::Started, 0.5f, 24000.0f, 1.414f, n},
        {1, 0, 1.0f, sonk::FilterTypeChange::Started, 1.0f, 24000.0f, 1.414f, n},
        {2, 1, 1.0f, sonk::FilterTypeChange::Started, 0.5f, 1.0f, 1.414f, n},
        {6, 1, 1.0f, sonk::FilterTypeChange::Started, 0.5f, n, n, 1.0f},
        {8, 1, 1.0f, sonk::FilterTypeChange::Started, 1.0f, n, n, n},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to);
        sonk::FilterTypeTransition filter;
        filter.type = c.from;
        sonk::Ramp frequency(1000.0f), resonance(0.7f), gain(0.5f);
        EXPECT_EQ(sonk::RequestFilterType(filter, frequency, resonance, gain, c.to, c.fade, rate), c.change);
        if (c.change == sonk::FilterTypeChange::Switched) {
            EXPECT_EQ(filter.type, c.to);
        }
        if (c.change != sonk::FilterTypeChange::Started) continue;
        EXPECT_TRUE(filter.inTransition);
        EXPECT_EQ(filter.type, c.from);
        EXPECT_EQ(filter.pendingType, c.to);
        EXPECT_FLOAT_EQ(filter.fadeTime, c.keptTime);
        if (c.from != 0) {
            EXPECT_FLOAT_EQ(filter.savedFrequency, 1000.0f);
            EXPECT_FLOAT_EQ(filter.savedGain, 0.5f);
        }
        EXPECT_FLOAT_EQ(frequency.target, std::isnan(c.frequencyTarget) ? 1000.0f : c.frequencyTarget);
        EXPECT_FLOAT_EQ(resonance.target, std::isnan(c.resonanceTarget) ? 0.7f : c.resonanceTarget);
        EXPECT_FLOAT_EQ(gain.target, std::isnan(c.gainTarget) ? 0.5f : c.gainTarget);
        if (c.from == 1) {
            EXPECT_EQ(frequency.shape, 4);
        }
        if (c.from == 2) {
            EXPECT_EQ(frequency.shape, 5);
        }
    }

    // A second request while the first transition runs keeps the first saved values.
    sonk::FilterTypeTransition filter;
    filter.type = 5;
    sonk::Ramp frequency(1000.0f), resonance(0.7f), gain(0.5f);
    sonk::RequestFilterType(filter, frequency, resonance, gain, 1, 1.0f, rate);
    gain.Advance(0.25f);
    sonk::RequestFilterType(filter, frequency, resonance, gain, 2, 1.0f, rate);
    EXPECT_FLOAT_EQ(filter.savedGain, 0.5f);
    EXPECT_EQ(filter.pendingType, 2);
}

} // namespace
