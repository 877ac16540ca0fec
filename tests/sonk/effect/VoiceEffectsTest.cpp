#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/effect/VoiceEffects.h"
#include "writers/TrackRecordWriter.h"

namespace {

using sonk::Effect;
using sonk::RenderBlock;

struct EffectDeleter {
    void operator()(Effect* e) const { delete e; }
};
using EffectPtr = std::unique_ptr<Effect, EffectDeleter>;

EffectPtr Make(i32 type) {
    return EffectPtr(sonk::CreateEffect(type));
}

// Interleaved stereo noise-like test signal.
std::vector<f32> Signal(i32 frames, i32 channels = 2) {
    std::vector<f32> s(std::size_t(frames * channels));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(0.37f * f32(i)) * 0.5f + 0.1f * f32(i % 7);
    return s;
}

void Process(Effect* e, std::vector<f32>& s, i32 channels, i32 outFrames = -1) {
    if (e->NeedsBlockUpdate()) e->BlockUpdate();
    const i32 frames = i32(s.size()) / channels;
    RenderBlock b{s.data(), outFrames < 0 ? frames : outFrames, frames, channels};
    e->Render(&b);
}

// The frame at which the first non-zero sample of lane 0 comes out, block by block.
i32 ImpulseDelay(Effect* e, i32 channels, i32 blocks, i32 blockFrames = 256) {
    for (i32 b = 0; b < blocks; ++b) {
        std::vector<f32> s(std::size_t(blockFrames * channels), 0.0f);
        if (b == 0) s[0] = 1.0f;
        Process(e, s, channels);
        for (i32 f = 0; f < blockFrames; ++f)
            if (s[std::size_t(f * channels)] != 0.0f) return b * blockFrames + f;
    }
    return -1;
}

class VoiceEffectsTest : public ::testing::Test {
protected:
    sonk_test::ScopedEngineHeap heap;
};

TEST_F(VoiceEffectsTest, NewInstancesComeFromTheFactoryAndPassAudioThrough) {
    for (i32 type : {3, 5, 6, 7}) {
        EffectPtr e = Make(type);
        ASSERT_NE(e, nullptr) << type;
        EXPECT_EQ(e->GetTypeId(), type);
        const sonk::EffectTypeInfo* t = sonk::GetEffectTypeInfo(type);
        EXPECT_EQ(e->GetFirstParameterId(), t->firstParameterId);
        EXPECT_EQ(e->GetParameterIdEnd(), t->parameterIdEnd);
        for (i32 channels : {2, 8}) {
            const std::vector<f32> in = Signal(512, channels);
            std::vector<f32> out = in;
            Process(e.get(), out, channels);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_FLOAT_EQ(out[i], in[i]) << "type " << type << " sample " << i;
        }
    }
    EffectPtr stretch = Make(18);
    ASSERT_NE(stretch, nullptr);
    EXPECT_TRUE(stretch->ChangesRate());
    EXPECT_FLOAT_EQ(stretch->GetRateFactor(), 1.0f);
}

TEST_F(VoiceEffectsTest, ABufferThatCannotBeHadDropsTheTimeStretch) {
    const std::size_t live = sonk_test::TrackingHeap::Get().LiveCount();
    sonk_test::TrackingHeap::Get().failAfter = 3; // the object, the line table, one line
    EXPECT_EQ(sonk::CreateEffect(18), nullptr);
    sonk_test::TrackingHeap::Get().failAfter = -1;
    EXPECT_EQ(sonk_test::TrackingHeap::Get().LiveCount(), live);
}

TEST_F(VoiceEffectsTest, ParametersAreClampedByType) {
    struct Case {
        i32 type, id;
        f32 value, stored;
    };
    const Case cases[] = {
        {5, 0x400, 30000.0f, 24000.0f}, {5, 0x400, 1.0f, 10.0f}, {5, 0x401, 1.7f, 1.0f},
        {6, 0x500, 30.0f, 30.0f},       {6, 0x504, 2.5f, 2.5f},  {7, 0x600, 0.5f, 0.5f},
        {3, 0x201, 0.0f, 1.0f},         {3, 0x203, 2.9f, 2.0f},  {18, 0xF01, 10000.0f, 8192.0f},
        {18, 0xF01, -3.0f, 1.0f},       {18, 0xF02, 0.0f, 1.0f}, {18, 0xF02, 5000.0f, 4096.0f},
    };
    for (const Case& c : cases) {
        EffectPtr e = Make(c.type);
        e->SetParameter(c.id, c.value, 0.0f);
        f32 got = -1.0f;
        EXPECT_EQ(e->GetParameter(&got, c.id), 0);
        EXPECT_NEAR(got, c.stored, 1e-3f) << "type " << c.type << " id " << std::hex << c.id;
        EXPECT_EQ(e->GetParameter(&got, c.id + 0x40), -1);
    }
}

// What is no number is refused, and a whole-number setting (filter mode and type, grain and
// crossfade) stays inside its range however far past it a value lies: the conversion to an
// integer never sees a value outside the integers (a damaged configuration once gave a NaN type).
TEST_F(VoiceEffectsTest, ParametersThatAreNoNumberAreRefusedAndSettingsStayInRange) {
    const f32 noNumbers[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                             -std::numeric_limits<f32>::infinity()};
    for (i32 type : {3, 5, 6, 7, 18}) {
        EffectPtr e = Make(type);
        for (i32 id = e->GetFirstParameterId(); id < e->GetParameterIdEnd(); ++id) {
            f32 before = 0.0f;
            ASSERT_EQ(e->GetParameter(&before, id), 0);
            for (f32 v : noNumbers) {
                e->SetParameter(id, v, 0.0f);
                f32 after = 0.0f;
                e->GetParameter(&after, id);
                EXPECT_EQ(after, before) << "type " << type << " id " << std::hex << id << " value " << v;
            }
        }
    }
    struct Case {
        i32 type, id;
        f32 value, lowest, highest;
    };
    const Case cases[] = {{5, 0x401, 3e38f, 0, 1024},   {5, 0x401, -3e38f, -1024, 0}, {3, 0x203, 3e38f, 0, 1024},
                          {3, 0x203, -3e38f, -1024, 0}, {18, 0xF01, -3e38f, 1, 1},    {18, 0xF02, 3e38f, 1, 8192}};
    for (const Case& c : cases) {
        EffectPtr e = Make(c.type);
        e->SetParameter(c.id, c.value, 0.0f);
        f32 got = 0.0f;
        EXPECT_EQ(e->GetParameter(&got, c.id), 0);
        EXPECT_GE(got, c.lowest) << "type " << c.type << " id " << std::hex << c.id;
        EXPECT_LE(got, c.highest) << "type " << c.type << " id " << std::hex << c.id;
    }
}

TEST_F(VoiceEffectsTest, OnePoleCoefficientsWaitForTheBlockUpdate) {
    sonk::OnePoleFilterEffect f;
    f.BlockUpdate();
    f.SetParameter(0x401, 1.0f, 0.0f);
    f.SetParameter(0x400, 1000.0f, 0.0f);
    std::vector<f32> s(64, 1.0f);
    RenderBlock b{s.data(), 32, 32, 2};
    f.Process(&b); // still the pass-through pair
    EXPECT_FLOAT_EQ(s[63], 1.0f);
    sonk::OnePoleFilterEffect g;
    g.SetParameter(0x401, 1.0f, 0.0f);
    g.SetParameter(0x400, 1000.0f, 0.0f);
    g.BlockUpdate();
    std::vector<f32> step(64, 1.0f);
    RenderBlock c{step.data(), 32, 32, 2};
    g.Process(&c);
    const f32 a = std::exp(-6.2831855f * 1000.0f / 48000.0f);
    EXPECT_NEAR(step[0], 1.0f - a, 1e-6f);
    EXPECT_NEAR(step[2], 1.0f - a * a, 1e-6f);
    EXPECT_LT(step[62], 1.0f);
    // Six channels are not filtered.
    std::vector<f32> six(60, 1.0f);
    RenderBlock d{six.data(), 10, 10, 6};
    f.Process(&d);
    EXPECT_FLOAT_EQ(six[59], 1.0f);
    EXPECT_NEAR(sonk::OnePoleFilterEffect::NormalizedToHertz(1.0f), 24000.0f, 0.5f);
    EXPECT_NEAR(sonk::OnePoleFilterEffect::NormalizedToHertz(0.0f), 10.0f, 0.01f);
}

TEST_F(VoiceEffectsTest, ChorusDelaysByItsBaseDelayLimitedTo1023Frames) {
    struct Case {
        f32 ms;
        i32 frames;
    };
    for (const Case c : {Case{10.0f, 480}, Case{30.0f, 1023}, Case{0.0f, 0}, Case{-5.0f, 1023}}) {
        EffectPtr e = Make(6);
        const auto preset = kivo::tools::chorusPreset(c.ms, 0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_EQ(e->ApplyPreset(preset.data(), 0, 0.0f), 0);
        EXPECT_EQ(ImpulseDelay(e.get(), 2, 8), c.frames) << c.ms;
    }
    // A depth past one ring length is held to it: the read stays inside the ring.
    EffectPtr wide = Make(6);
    const auto preset = kivo::tools::chorusPreset(20.0f, 50.0f, 3.0f, 0.5f, 0.5f);
    wide->ApplyPreset(preset.data(), 0, 0.0f);
    std::vector<f32> s = Signal(48000);
    Process(wide.get(), s, 2);
    for (f32 v : s)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(VoiceEffectsTest, BiquadTypeChangeWithAOneSecondFadeRunsAsTwoHalves) {
    EffectPtr e = Make(3);
    auto* q = static_cast<sonk::BiquadFilterEffect*>(e.get());
    const auto preset = kivo::tools::biquadPreset(1, 1000.0f, 0.7072f, 1.0f);
    ASSERT_EQ(q->ApplyPreset(preset.data(), 0, 0.0f), 0);
    EXPECT_EQ(q->GetFilterType(), 1u);
    q->SetParameter(0x203, 2.0f, 1.0f);
    EXPECT_TRUE(q->IsTypeChanging());
    EXPECT_FLOAT_EQ(q->GetTypeFade(), 0.5f);
    // First half: the low-pass opens toward half the sample rate.
    q->Update(0.25f);
    EXPECT_GT(q->CutoffRamp().GetValue(), 1000.0f);
    EXPECT_EQ(q->GetFilterType(), 1u);
    q->Update(0.25f);
    EXPECT_FLOAT_EQ(q->CutoffRamp().GetValue(), 24000.0f);
    // The update that finds no ramp moving switches to the high-pass from 1 Hz.
    q->Update(0.0f);
    EXPECT_EQ(q->GetFilterType(), 2u);
    EXPECT_FALSE(q->IsTypeChanging());
    EXPECT_FLOAT_EQ(q->CutoffRamp().GetValue(), 1.0f);
    q->Update(0.5f);
    EXPECT_FLOAT_EQ(q->CutoffRamp().GetValue(), 1000.0f);
    // A high-pass at 1 kHz takes out a constant.
    std::vector<f32> dc(4800 * 2, 1.0f);
    Process(q, dc, 2);
    EXPECT_LT(std::fabs(dc.back()), 0.01f);
    // A fade of 0 switches at once.
    q->SetParameter(0x203, 7.0f, 0.0f);
    EXPECT_EQ(q->GetFilterType(), 7u);
}

TEST_F(VoiceEffectsTest, PitchShiftAtRatioTwoJumpsItsTapTo4799) {
    EffectPtr e = Make(7);
    auto* p = static_cast<sonk::PitchShiftEffect*>(e.get());
    const auto preset = kivo::tools::pitchShiftPreset(2.0f, 10.0f);
    ASSERT_EQ(p->ApplyPreset(preset.data(), 0, 0.0f), 0);
    std::vector<f32> frame(2, 0.25f);
    std::vector<f32> delays;
    for (int i = 0; i < 2000 && delays.size() < 3; ++i) {
        RenderBlock b{frame.data(), 1, 1, 2};
        p->Render(&b);
        if (p->GetDelayA() != 0.0f) delays.push_back(p->GetDelayA());
    }
    ASSERT_EQ(delays.size(), 3u);
    EXPECT_FLOAT_EQ(delays[0], 4799.0f);
    EXPECT_FLOAT_EQ(delays[1], 4798.0f);
    EXPECT_FLOAT_EQ(delays[2], 4797.0f);
    // A ratio whose delay passes the ring still reads inside it.
    p->SetParameter(0x600, 500.0f, 0.0f);
    std::vector<f32> s = Signal(9600);
    Process(p, s, 2);
    for (f32 v : s)
        ASSERT_TRUE(std::isfinite(v));
    // So does a damaged preset whose delay passes every whole number of frames.
    const auto wild = kivo::tools::pitchShiftPreset(-3e35f, 1e-30f);
    ASSERT_EQ(p->ApplyPreset(wild.data(), 0, 0.0f), 0);
    s = Signal(4800);
    Process(p, s, 2);
    for (f32 v : s)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(VoiceEffectsTest, TimeStretchAtRateOneDelaysByTheGrainLessTheFrames) {
    EffectPtr e = Make(18);
    EXPECT_EQ(ImpulseDelay(e.get(), 2, 40), 4096 - 256);
    // The impulse comes out once.
    EffectPtr f = Make(18);
    i32 seen = 0;
    for (i32 b = 0; b < 80; ++b) {
        std::vector<f32> s(512, 0.0f);
        if (b == 0) s[0] = 1.0f;
        Process(f.get(), s, 2);
        for (i32 i = 0; i < 256; ++i)
            seen += s[std::size_t(2 * i)] != 0.0f;
    }
    EXPECT_EQ(seen, 1);
    // The rate reaches the stage through the rate factor.
    const auto preset = kivo::tools::timeStretchPreset(1.5f, 2048.0f, 128.0f);
    ASSERT_EQ(f->ApplyPreset(preset.data(), 0, 0.0f), 0);
    EXPECT_FLOAT_EQ(f->GetRateFactor(), 1.5f);
    std::vector<f32> s(384 * 2, 0.5f);
    Process(f.get(), s, 2, 256); // 384 frames in, 256 out
    EXPECT_FLOAT_EQ(f->GetRateFactor(), 1.5f);
}

} // namespace
