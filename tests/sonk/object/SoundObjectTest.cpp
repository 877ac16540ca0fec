#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bank/SoundObjectServices.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/object/SequenceLink.h"
#include "sonk/object/SoundObject.h"
#include "sonk/core/EngineState.h"
#include "sonk/param/ConfigManager.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace {

using kivo::tools::Bytes;
using sonk::PlainSoundObject;

// Sequence players that record what reaches them; a stopped one is gone by the next update.
struct FakeSequence : sonk::SequenceTarget {
    void SetVolume(f32 v) override { volume = v; }
    void SetPitch(f32 p) override { pitch = p; }
    void SetPan(f32 a, f32, f32) override { angle = a; }
    void SetParameterSlot(i32, f32) override {}
    void SetDistance(f32, f32, f32) override {}
    void SetControlSwitch(bool) override {}
    void SetControlLevel(f32) override {}
    void SetMainSend(f32) override {}
    void SetSendBuses(const u8*) override {}
    void SetSendLevels(const f32*) override {}
    void SetRateFactor(f32 r) override { rate = r; }
    i32 Start(f32 o, f32 d) override {
        offset = o;
        delay = d;
        return 0;
    }
    void Stop() override { live = false; }
    void KeyOff() override { ++keyOffs; }
    void Pause() override { ++pauses; }
    void Resume() override { ++resumes; }
    bool live = true;
    f32 volume = -1, pitch = -1, angle = -9, rate = 0, offset = -1, delay = -1;
    int keyOffs = 0, pauses = 0, resumes = 0;
};

struct FakeSequences : sonk::SequenceFactory {
    FakeSequences() { sonk::SetSequenceFactory(this); }
    ~FakeSequences() override { sonk::SetSequenceFactory(nullptr); }
    i32 Create(sonk::Handle, sonk::BankObject*, i32 index, sonk::Handle* out) override {
        indexes.push_back(index);
        *out = static_cast<sonk::Handle>(players.size() + 1) << 16 | 3u;
        players.emplace_back();
        return 0;
    }
    sonk::SequenceTarget* Find(sonk::Handle h) override {
        const u64 i = (h >> 16) - 1;
        return i < players.size() && players[i].live ? &players[i] : nullptr;
    }
    std::vector<FakeSequence> players = std::vector<FakeSequence>(); // reserved in the fixture
    std::vector<i32> indexes;
};

// The objects under test as the categories find them by handle.
struct Objects : sonk::SoundObjectServices {
    Objects() { sonk::SetSoundObjectServices(this); }
    ~Objects() override { sonk::SetSoundObjectServices(nullptr); }
    sonk::SoundObject* FindSound(const sonk::Handle* h) override {
        for (PlainSoundObject* o : live)
            if (o->handle == *h) return o;
        return nullptr;
    }
    sonk::MusicObject* FindMusic(const sonk::Handle*) override { return nullptr; }
    sonk::Kind10Object* FindKind10Object(const sonk::Handle*) override { return nullptr; }
    sonk::ResultCode StartSoundFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle*) override {
        return -1;
    }
    sonk::ResultCode StartMusicFromBank(sonk::BankObject*, i32, sonk::SoundCallback*, u64, i32, u64,
                                        sonk::Handle*) override {
        return -1;
    }
    void StopSoundsOfBank(sonk::BankObject*, f32) override {}
    void StopMusicOfBank(sonk::BankObject*, f32) override {}
    void StopKind10OfBank(sonk::BankObject*, f32) override {}
    sonk::BankObject* CreateStreamingBank(sonk::Handle, void*, u32, sonk::StreamingCallback*, u64) override {
        return nullptr;
    }
    std::vector<PlainSoundObject*> live;
};

struct Listener : sonk::SoundListener {
    void OnStarted(u64 v) override { started.push_back(v); }
    void OnReleased(u64 v) override { released.push_back(v); }
    void OnMarker(const void*) override {}
    std::vector<u64> started, released;
};

class SonkSoundObject : public ::testing::Test {
protected:
    void SetUp() override {
        sequences.players.reserve(64);
        kivo::tools::SoundConfigWriter w;
        w.addCategory(3, 4, 8, 0, "sfx");
        config = w.build();
        ASSERT_EQ(sonk::BusList::Create(sonk::ConfigView(config.data(), static_cast<u32>(config.size()))), 0);
    }
    void TearDown() override { sonk::ClearBusList(); }

    // A plain sound on category 4 with the given sequence references.
    void Init(PlainSoundObject& s, std::vector<u16> refs = {2, 5}, u8 flags25 = 0) {
        kivo::tools::SoundRecordSpec spec;
        spec.version = 12;
        spec.category = 4;
        spec.volume = 0.5f;
        spec.flags25 = flags25;
        spec.sequences = std::move(refs);
        records.push_back(kivo::tools::SoundBankWriter::soundRecord(spec));
        sonk::SoundCreateParams p;
        p.handle = (sonk::Handle{9} << 32) | (static_cast<u32>(objects.live.size()) << 16) | 2u;
        objects.live.push_back(&s);
        p.bank = &bank;
        p.listener = &listener;
        p.userValue = 77;
        p.record = sonk::DataRecord(records.back().data(), static_cast<u32>(records.back().size()));
        ASSERT_EQ(s.Init(p), 0);
    }

    sonk_test::ScopedEngineHeap heap;
    FakeSequences sequences;
    Objects objects;
    Listener listener;
    sonk::BankObject bank;
    Bytes config;
    std::vector<Bytes> records = std::vector<Bytes>(); // reserved below so records stay put
};

TEST_F(SonkSoundObject, RunsFromPreparedThroughPlayingAndStoppingToFinished) {
    records.reserve(4);
    PlainSoundObject s;
    EXPECT_EQ(sonk::GetStatus(&s), 0);
    Init(s);
    EXPECT_EQ(sonk::GetStatus(&s), 1);
    EXPECT_EQ(bank.referenceCount.load(), 1);
    ASSERT_EQ(s.Play(0, 0.0f, 2.5f, 0.25f), 0);
    EXPECT_EQ(s.state, PlainSoundObject::kPlaying);
    EXPECT_EQ(sonk::GetStatus(&s), 2);
    EXPECT_EQ(sequences.indexes, (std::vector<i32>{2, 5}));
    EXPECT_FLOAT_EQ(sequences.players[0].offset, 2.5f);
    EXPECT_FLOAT_EQ(sequences.players[0].delay, 0.25f);
    EXPECT_EQ(listener.started, std::vector<u64>{77});
    EXPECT_EQ(s.Play(0, 0.0f, 0.0f, 0.0f), -1) << "only a prepared sound plays";

    s.Update(0.01f);
    EXPECT_FLOAT_EQ(sequences.players[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(sequences.players[1].rate, 1.0f);
    EXPECT_FLOAT_EQ(s.playbackTime, 0.01f);

    // A stop during a fade only shortens it.
    s.Stop(0, 2.0f);
    EXPECT_EQ(s.state, PlainSoundObject::kStopping);
    s.Stop(0, 5.0f);
    EXPECT_FLOAT_EQ(s.playFade.duration, 2.0f);
    s.Stop(0, 0.5f);
    EXPECT_FLOAT_EQ(s.playFade.duration, 0.5f);
    s.Update(0.25f);
    EXPECT_NEAR(sequences.players[0].volume, 0.25f, 1e-5f);
    s.Update(0.25f);
    EXPECT_FALSE(sequences.players[0].live) << "silent: the players stop";
    s.Update(0.01f);
    EXPECT_EQ(sonk::GetStatus(&s), 3);
    s.Release();
    EXPECT_EQ(listener.released, std::vector<u64>{77});
    EXPECT_EQ(bank.referenceCount.load(), 0);
}

TEST_F(SonkSoundObject, WaitsForItsBankAndFinishesWithoutACategory) {
    records.reserve(4);
    struct LoadingBank : sonk::BankObject {
        bool IsReady() const override { return ready; }
        bool ready = false;
    } loading;
    PlainSoundObject s;
    Init(s);
    s.bank->DropReference();
    s.bank = &loading;
    ASSERT_EQ(s.Play(0, 0.0f, 1.0f, 0.0f), 0);
    EXPECT_EQ(s.state, PlainSoundObject::kWaiting);
    s.Update(0.01f);
    EXPECT_TRUE(sequences.players.empty());
    loading.ready = true;
    s.Update(0.01f);
    EXPECT_EQ(s.state, PlainSoundObject::kPlaying);
    EXPECT_FLOAT_EQ(sequences.players[0].offset, 1.0f) << "the offset of the request";
    s.bank = nullptr;

    sonk::ClearBusList();
    PlainSoundObject orphan;
    Init(orphan);
    EXPECT_EQ(orphan.Play(0, 0.0f, 0.0f, 0.0f), static_cast<i32>(0x82000001u));
    EXPECT_EQ(sonk::GetStatus(&orphan), 3);
}

TEST_F(SonkSoundObject, SettersRefuseOutOfRangeValuesAndChangeNothing) {
    records.reserve(4);
    PlainSoundObject s;
    Init(s);
    EXPECT_EQ(s.SetPitch(0.001f, 0.0f), -1);
    EXPECT_EQ(s.SetPitch(2.5f, 0.0f), -1);
    EXPECT_FLOAT_EQ(s.pitchRamp.target, 1.0f);
    EXPECT_EQ(s.SetPitch(2.0f, 0.0f), 0);
    EXPECT_EQ(s.SetVolume(0, 1.5f, 0.0f), -1);
    EXPECT_EQ(s.SetSubLevel(-0.1f, 0.0f), -1);
    EXPECT_EQ(s.SetIndexedLevel(2, 0.5f, 0.0f), -1) << "two parameter slots only";
    EXPECT_EQ(s.SetIndexedLevel(-1, 0.5f, 0.0f), -1);
    EXPECT_EQ(s.SetIndexedLevel(1, 0.5f, 0.0f), 0);
    EXPECT_EQ(s.AssignSend(9, true, 0.5f), -1) << "no free send slot";
    s.sendBusIds[2] = PlainSoundObject::kFreeSend;
    EXPECT_EQ(s.AssignSend(9, true, 0.5f), 0);
    EXPECT_EQ(s.sendBusIds[2], 9);
    EXPECT_EQ(s.SetSendLevel(9, 0.25f, 1.0f), 0);
    EXPECT_EQ(s.SetSendLevel(8, 0.25f, 1.0f), -1);

    PlainSoundObject fixed;
    Init(fixed, {}, 0x08);
    EXPECT_EQ(fixed.SetVolume(0, 0.5f, 0.0f), 0);
    EXPECT_FLOAT_EQ(fixed.volumeFade.target, 1.0f) << "a fixed-volume record ignores it";
    EXPECT_EQ(fixed.SetPan(0.5f, 0.5f, 0.5f, 0.0f), 0);
    EXPECT_FLOAT_EQ(fixed.panAngleRamp.target, 0.0f);
}

TEST_F(SonkSoundObject, PanTurnsTheShortWayThroughTheBack) {
    records.reserve(4);
    PlainSoundObject s;
    Init(s);
    s.SetPan(0.9f, 1.0f, 0.0f, 0.0f);
    s.SetPan(-0.9f, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(s.panAngleRamp.target, 1.1f);
    s.panAngleRamp.Advance(0.5f);
    f32 a = 0, d = 0, t = 0;
    s.ComputePan(&a, &d, &t);
    EXPECT_NEAR(std::fabs(a), 1.0f, 1e-5f);
    s.panAngleRamp.Advance(0.5f);
    s.ComputePan(&a, &d, &t);
    EXPECT_NEAR(a, -0.9f, 1e-5f);
}

TEST_F(SonkSoundObject, PauseNestsAndAtMost32SequencePlayersRun) {
    records.reserve(4);
    PlainSoundObject s;
    Init(s, std::vector<u16>(33, 1));
    ASSERT_EQ(s.Play(0, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(s.GetSequenceCount(), 32);
    EXPECT_EQ(s.AddSequence(1), -1);

    s.Pause(0, 0.0f);
    s.Pause(0, 0.0f);
    s.Update(0.01f);
    EXPECT_EQ(sonk::GetStatus(&s), 4);
    EXPECT_EQ(sequences.players[0].pauses, 1);
    s.Resume(0, 0.0f);
    EXPECT_EQ(s.pauseCount, 1);
    EXPECT_EQ(sonk::GetStatus(&s), 4) << "paused twice, resumed once";
    s.Resume(0, 0.0f);
    s.Resume(0, 0.0f);
    EXPECT_EQ(s.pauseCount, 0);
    EXPECT_EQ(sonk::GetStatus(&s), 2);
    EXPECT_GE(sequences.players[0].resumes, 1);
    s.bank = nullptr;
}

} // namespace

namespace {

TEST_F(SonkSoundObject, FadesTakeConfigurationCurvesByIndexAndTheMinimumFadeTime) {
    records.reserve(4);
    // Curve 0 rises as t squared; the configuration asks for fades of at least 0.5 s.
    kivo::tools::SoundConfigWriter w;
    w.addCategory(3, 4, 8, 0, "sfx");
    w.addCurve(false, {{0.0f, 0.0f, 3}, {1.0f, 1.0f, 0}});
    const Bytes file = w.build();
    sonk::SetInitialized(true);
    ASSERT_EQ(sonk::CreateConfigManager(file.data(), file.size(), 0.5f), 0);
    struct Case {
        i32 curve;
        f32 halfway; // the play fade's value half way through a 1 s fade-in
    };
    for (const Case& c : {Case{-1, 0.5f}, Case{7, 0.5f}, Case{0, 0.25f}}) {
        PlainSoundObject s;
        Init(s);
        ASSERT_EQ(s.Play(c.curve, 1.0f, 0.0f, 0.0f), 0);
        s.playFade.Advance(0.5f);
        EXPECT_NEAR(s.playFade.GetValue(), c.halfway, 1e-5f) << "curve " << c.curve;
        s.playFade.Advance(0.5f);
        s.Stop(-1, 0.1f);
        EXPECT_FLOAT_EQ(s.playFade.duration, 0.5f) << "no shorter than the minimum";
        s.playFade.Advance(0.25f);
        EXPECT_NEAR(s.playFade.GetValue(), 0.5f, 1e-5f) << "a plain fade-out is linear";
        s.bank = nullptr;
    }
    sonk::ReleaseConfigManager();
    sonk::SetInitialized(false);
}

} // namespace
