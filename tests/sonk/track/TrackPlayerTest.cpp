#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/track/TrackOutput.h"
#include "sonk/track/TrackPlayerManager.h"
#include "writers/TrackRecordWriter.h"

namespace {

using kivo::tools::TrackEvent;
using kivo::tools::TrackRecordSpec;
using sonk::TrackEventPlayer;

// Writes down what reaches a track's output.
struct RecordingOutput : sonk::TrackOutput {
    explicit RecordingOutput(i32 t) : type(t) {}
    i32 GetType() const override { return type; }
    bool IsOutputAlive() override { return alive; }
    void ApplyVolume(f32 v) override { volumes.push_back(v); }
    void ApplyPitch(f32 p) override { pitches.push_back(p); }
    void ApplyPan(f32 a, f32 d, f32 t, f32 f4, f32 f5) override { pans.push_back({a, d, t, f4, f5}); }
    void ApplyControlSwitch(bool on) override { controlSwitch = on; }
    void ApplyControlLevel(f32 l) override { controlLevel = l; }
    void ApplyMainSendLevel(f32 l) override { mainSend = l; }
    i32 ApplySendBus(i32 i, u8 b) override {
        buses[i] = b;
        return 0;
    }
    void ApplySendLevel(i32 i, f32 l) override { sends[i] = l; }
    i32 PlayOutput(f32 offset) override {
        playedFrom = offset;
        return 0;
    }
    void StopOutput() override { ++stops; }
    void PauseOutput() override { ++pauses; }
    void ResumeOutput() override { ++resumes; }

    i32 type;
    bool alive = true;
    std::vector<f32> volumes, pitches;
    std::vector<std::vector<f32>> pans;
    bool controlSwitch = false;
    f32 controlLevel = -1, mainSend = -1, playedFrom = -1;
    u8 buses[4] = {};
    f32 sends[4] = {};
    int stops = 0, pauses = 0, resumes = 0;
};

struct RecordingOutputs : sonk::TrackOutputFactory {
    sonk::TrackOutput* CreateOutput(i32 type, TrackEventPlayer*) override {
        made.push_back(std::make_unique<RecordingOutput>(type));
        return made.back().get();
    }
    void DestroyOutput(sonk::TrackOutput* o) override {
        for (auto& m : made)
            if (m.get() == o) m->alive = false, ++destroyed;
    }
    std::vector<std::unique_ptr<RecordingOutput>> made;
    int destroyed = 0;
};

TrackEvent Ramp(u8 opcode, float target, u32 ms, u8 version = 2, u8 curve = 0) {
    TrackEvent e;
    e.opcode = opcode;
    e.version = version;
    e.value = target;
    e.fadeMs = ms;
    e.curve = curve;
    return e;
}

TrackEvent Wait(u32 ms) {
    TrackEvent e;
    e.opcode = 2;
    e.value = float(ms);
    return e;
}

TrackEvent End() {
    TrackEvent e;
    e.opcode = 1;
    return e;
}

class TrackPlayerTest : public ::testing::Test {
protected:
    static constexpr i32 kLimit = 6;
    void SetUp() override {
        ASSERT_EQ(sonk::TrackPlayerManager::Create(16, kLimit), 0);
        sonk::GetTrackPlayerManager()->SetOutputFactory(&outputs);
    }
    void TearDown() override { sonk::TrackPlayerManager::Destroy(); }

    // A started track over the events, with its output.
    TrackEventPlayer* Play(const std::vector<TrackEvent>& events, f32 offset = 0.0f, u8 type = 1) {
        TrackRecordSpec spec;
        spec.type = type;
        spec.events = events;
        records.push_back(kivo::tools::trackRecord(spec));
        const kivo::tools::Bytes& r = records.back();
        sonk::Handle h = 0;
        EXPECT_EQ(sonk::GetTrackPlayerManager()->CreateTrackPlayer(&h, 0x30003,
                                                                   sonk::DataRecord(r.data(), u32(r.size())), 0.0f),
                  0);
        TrackEventPlayer* t = sonk::FindTrackPlayer(h);
        EXPECT_NE(t, nullptr);
        if (t != nullptr) {
            EXPECT_EQ(t->Start(offset), 0);
        }
        return t;
    }
    RecordingOutput* Out() { return outputs.made.back().get(); }

    sonk_test::ScopedEngineHeap heap;
    RecordingOutputs outputs;
    std::vector<kivo::tools::Bytes> records;
};

TEST_F(TrackPlayerTest, RampsReachTheirTargetsOverTheirTime) {
    TrackEventPlayer* t = Play({Ramp(3, 0.5f, 1000), Ramp(4, 2.0f, 500), Ramp(6, 0.25f, 1000), Wait(5000), End()});
    RecordingOutput* o = Out();
    ASSERT_EQ(o->volumes.size(), 1u);
    EXPECT_FLOAT_EQ(o->volumes[0], 1.0f);
    EXPECT_EQ(o->playedFrom, 0.0f);
    sonk::UpdateTrackPlayers(0.5f);
    EXPECT_NEAR(o->volumes.back(), 0.75f, 1e-5f);
    EXPECT_NEAR(o->pitches.back(), 2.0f, 1e-5f);
    EXPECT_NEAR(o->pans.back()[1], 0.625f, 1e-5f);
    sonk::UpdateTrackPlayers(0.5f);
    EXPECT_NEAR(o->volumes.back(), 0.5f, 1e-5f);
    EXPECT_NEAR(o->pans.back()[1], 0.25f, 1e-5f);
    // Nothing moved: nothing is applied again.
    const std::size_t applied = o->volumes.size();
    sonk::UpdateTrackPlayers(0.5f);
    EXPECT_EQ(o->volumes.size(), applied);
    // The scales set from outside reach the output with the next update.
    t->SetVolumeScale(0.5f);
    t->SetSendLevel(2, 0.3f);
    t->SetControlSwitch(true);
    sonk::UpdateTrackPlayers(0.01f);
    EXPECT_NEAR(o->volumes.back(), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(o->sends[2], 0.3f);
    EXPECT_TRUE(o->controlSwitch);
    EXPECT_EQ(t->SetSendLevelChecked(4, 1.0f), -1);
    EXPECT_EQ(t->SetRateChecked(0.0f), sonk::kResultBadRate);
    EXPECT_EQ(t->SetRateChecked(2.0f), 0);
}

TEST_F(TrackPlayerTest, TheRandomTargetDependsOnTheEventVersion) {
    auto random = [](u8 opcode, u8 version) {
        TrackEvent e = Ramp(opcode, 0.9f, 0, version);
        e.random = 1;
        e.randomMin = 0.1f;
        e.randomMax = 0.2f;
        return e;
    };
    std::srand(7);
    struct Case {
        u8 opcode, version;
        bool randomTarget;
    };
    for (const Case c : {Case{3, 1, false}, Case{3, 2, true}, Case{15, 0, false}, Case{15, 1, true}}) {
        TrackEventPlayer* t = Play({random(c.opcode, c.version), End()});
        const f32 v = c.opcode == 3 ? t->VolumeRamp().target : t->PanRamp(3).target;
        if (c.randomTarget) {
            EXPECT_GE(v, 0.1f) << int(c.opcode) << " v" << int(c.version);
            EXPECT_LT(v, 0.2f);
        } else {
            EXPECT_FLOAT_EQ(v, 0.9f) << int(c.opcode) << " v" << int(c.version);
        }
    }
}

TEST_F(TrackPlayerTest, OscillatorWaveformsAtTheirQuarterPoints) {
    const f32 expected[10][4] = {
        {0, 0, 0, 0}, {0, 1, 0, -1}, {1, 1, -1, -1}, {0, 1, 0, -1}, {0, 0.5f, -1, -0.5f},
        {0, 0, 0, 0}, {0, -1, 0, 1}, {-1, -1, 1, 1}, {0, -1, 0, 1}, {0, -0.5f, 1, 0.5f},
    };
    for (i32 w = 0; w < 10; ++w)
        for (i32 q = 0; q < 4; ++q) {
            const f32 v = sonk::Lfo::Waveform(w, 0.25f * f32(q));
            if (w == 5) {
                EXPECT_GE(v, 0.0f);
                EXPECT_LT(v, 1.0f);
            } else {
                EXPECT_NEAR(v, expected[w][q], 1e-6f) << "waveform " << w << " quarter " << q;
            }
        }
    // A sine of period 1 s and depth 0.5 on the volume: a quarter period later the volume is 1.5.
    TrackEvent lfo;
    lfo.opcode = 11;
    lfo.value = 1.0f;  // period
    lfo.second = 0.5f; // depth
    lfo.curve = 1;     // waveform
    Play({lfo, Wait(5000), End()});
    sonk::UpdateTrackPlayers(0.25f);
    EXPECT_NEAR(Out()->volumes.back(), 1.5f, 1e-4f);
    sonk::UpdateTrackPlayers(0.5f);
    EXPECT_NEAR(Out()->volumes.back(), 0.5f, 1e-4f);
}

TEST_F(TrackPlayerTest, ThePathPointGivesAngleAndDistance) {
    struct Case {
        f32 x, y;
        u8 mode;
        f32 angle, distance;
    };
    for (const Case c : {Case{0.6f, 0.8f, 0, 0.2048f, 1.0f}, Case{3.0f, 4.0f, 0, 0.2048f, 1.0f},
                         Case{-0.5f, 0.0f, 1, -0.5f, 0.5f}, Case{0.0f, 0.0f, 0, 0.0f, 0.0f}}) {
        TrackEvent path;
        path.opcode = 17;
        for (int i = 0; i < 4; ++i) {
            path.points[2 * i] = c.x;
            path.points[2 * i + 1] = c.y;
        }
        path.pathMs = 0;
        path.pathMode = c.mode;
        TrackEventPlayer* t = Play({path, Wait(1000), End()});
        EXPECT_NEAR(t->PanRamp(0).GetValue(), c.angle, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(t->PanRamp(1).GetValue(), c.distance, 1e-5f);
        EXPECT_NEAR(Out()->pans.back()[0], c.angle, 1e-4f);
    }
    // A line from the left to the right is half way across after half its time.
    TrackEvent line;
    line.opcode = 17;
    const f32 pts[8] = {-1, 0, 0, 0, 0, 0, 1, 0};
    std::copy(pts, pts + 8, line.points);
    line.pathMs = 1000;
    TrackEventPlayer* t = Play({line, Wait(2000), End()});
    EXPECT_NEAR(t->PanRamp(0).GetValue(), -0.5f, 1e-5f);
    sonk::UpdateTrackPlayers(0.5f);
    EXPECT_NEAR(t->PanRamp(1).GetValue(), 0.0f, 1e-5f);
    sonk::UpdateTrackPlayers(0.5f);
    EXPECT_NEAR(t->PanRamp(0).GetValue(), 0.5f, 1e-5f);
}

TEST_F(TrackPlayerTest, ALateStartPassesTheMaterialThePitchCurveSkipped) {
    Play({Ramp(4, 2.0f, 1000), Wait(1000), End()}, 0.5f);
    EXPECT_NEAR(Out()->playedFrom, 0.62475f, 1e-5f);
}

TEST_F(TrackPlayerTest, WaitsOfZeroRunOnAndBrokenLengthsEndTheProgram) {
    TrackEventPlayer* t = Play({Wait(0), Ramp(3, 0.0f, 0), Wait(100), Ramp(3, 0.5f, 0), End()});
    EXPECT_FLOAT_EQ(t->VolumeRamp().target, 0.0f);
    sonk::UpdateTrackPlayers(0.1f);
    EXPECT_FLOAT_EQ(t->VolumeRamp().target, 0.5f);
    EXPECT_TRUE(t->EventsEnded());

    // An event whose lengths are 0, and one that runs past the record.
    for (int broken = 0; broken < 2; ++broken) {
        TrackRecordSpec spec;
        spec.events = {Ramp(3, 0.25f, 0), Ramp(3, 0.75f, 0)};
        kivo::tools::Bytes r = kivo::tools::trackRecord(spec);
        const std::size_t second = r.size() - 24;
        if (broken == 0)
            r[second + 1] = r[second + 3] = 0;
        else
            r[second + 1] = 200;
        records.push_back(r);
        sonk::Handle h = 0;
        ASSERT_EQ(sonk::GetTrackPlayerManager()->CreateTrackPlayer(&h, 0, sonk::DataRecord(r.data(), u32(r.size())), 0),
                  0);
        TrackEventPlayer* b = sonk::FindTrackPlayer(h);
        ASSERT_EQ(b->Start(0.0f), 0);
        EXPECT_TRUE(b->EventsEnded());
        EXPECT_FLOAT_EQ(b->VolumeRamp().target, 0.25f);
    }
}

TEST_F(TrackPlayerTest, TheMaterialTrackLimitGivesFiveAndStopsWaitForTheOutput) {
    TrackEventPlayer* a = Play({Wait(1000), End()});
    for (i32 i = 1; i < kLimit; ++i)
        Play({Wait(1000), End()});
    auto* manager = sonk::GetTrackPlayerManager().Get();
    EXPECT_EQ(manager->GetMaterialTrackCount(), kLimit);
    TrackRecordSpec spec;
    spec.events = {End()};
    const kivo::tools::Bytes r = kivo::tools::trackRecord(spec);
    sonk::Handle h = 1;
    EXPECT_EQ(manager->CreateTrackPlayer(&h, 0, sonk::DataRecord(r.data(), u32(r.size())), 0), 5);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(manager->GetMaterialTrackCount(), kLimit);
    EXPECT_EQ(manager->GetCount(), kLimit);
    // A sound track is not counted.
    Play({End()}, 0.0f, 2);
    EXPECT_EQ(manager->GetMaterialTrackCount(), kLimit);

    // Stopping while the output lives waits for it; once it dies the player is released.
    RecordingOutput* o = outputs.made[0].get();
    const sonk::Handle ha = a->GetHandle();
    a->Stop();
    EXPECT_EQ(a->GetState(), TrackEventPlayer::kStopping);
    EXPECT_EQ(o->stops, 1);
    sonk::UpdateTrackPlayers(0.01f);
    ASSERT_EQ(sonk::FindTrackPlayer(ha), a);
    o->alive = false;
    sonk::UpdateTrackPlayers(0.01f);
    EXPECT_EQ(sonk::FindTrackPlayer(ha), nullptr);
    EXPECT_EQ(manager->GetMaterialTrackCount(), kLimit - 1);
    // Unknown types and missing records give -1.
    EXPECT_EQ(manager->CreateTrackPlayer(&h, 0, sonk::DataRecord(), 0), -1);
    kivo::tools::Bytes odd = r;
    odd[1] = 3;
    EXPECT_EQ(manager->CreateTrackPlayer(&h, 0, sonk::DataRecord(odd.data(), u32(odd.size())), 0), -1);
}

} // namespace
