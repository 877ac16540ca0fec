#pragma once
// A loaded sound bank with the real sound object and sequence player managers, and track
// players that only record what reaches them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/bank/BankManager.h"
#include "sonk/category/Bus.h"
#include "sonk/config/SoundConfig.h"
#include "sonk/object/ObjectServices.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/sequence/TrackLink.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace sonk_test {

struct FakeTrack : sonk::TrackPlayer {
    i32 Start(f32 offset) override {
        startOffset = offset;
        started = true;
        return 0;
    }
    void Stop() override { live = false; }
    i32 Pause() override { return ++pauses, 0; }
    i32 Resume() override { return ++resumes, 0; }
    void SetVolumeScale(f32 v) override { volume = v; }
    void SetPitchScale(f32 p) override { pitch = p; }
    void SetPanOffsets(f32, f32, f32) override {}
    void SetControlSwitch(bool) override {}
    void SetControlLevel(f32 l) override { level = l; }
    void SetMainSendLevel(f32) override {}
    void SetSendBus(i32, u8) override {}
    void SetSendLevel(i32 slot, f32 l) override { sends[slot] = l; }
    void SetEffectParameter(i32 id, i32 sub, f32 v) override {
        effect = {static_cast<f32>(id), static_cast<f32>(sub), v};
    }
    void SetRate(f32 r) override { rate = r; }
    u32 trackIndex = 0;
    sonk::Handle owner = 0;
    bool live = true, started = false;
    f32 startOffset = -1, volume = -1, pitch = -1, level = -1, rate = -1;
    f32 sends[4] = {-1, -1, -1, -1};
    std::vector<f32> effect;
    int pauses = 0, resumes = 0;
};

// Tracks live until stopped, or until `lifetime` updates of the sequence players have passed.
struct FakeTracks : sonk::TrackPlayerFactory {
    FakeTracks() { sonk::SetTrackPlayerFactory(this); }
    ~FakeTracks() override { sonk::SetTrackPlayerFactory(nullptr); }
    i32 Create(sonk::Handle* out, sonk::Handle owner, sonk::BankObject*, u32 index) override {
        if (answer != 0) return answer;
        auto t = std::make_unique<FakeTrack>();
        t->trackIndex = index;
        t->owner = owner;
        tracks.push_back(std::move(t));
        *out = (static_cast<sonk::Handle>(tracks.size()) << 16) | 4u;
        return 0;
    }
    sonk::TrackPlayer* Find(sonk::Handle h) override {
        const u64 i = (h >> 16) - 1;
        return i < tracks.size() && tracks[i]->live ? tracks[i].get() : nullptr;
    }
    FakeTrack* Last() { return tracks.empty() ? nullptr : tracks.back().get(); }
    std::vector<std::unique_ptr<FakeTrack>> tracks;
    i32 answer = 0;
};

struct RecordingListener : sonk::SoundListener {
    void OnStarted(u64 v) override { started.push_back(v); }
    void OnReleased(u64 v) override { released.push_back(v); }
    void OnMarker(const void* m) override {
        const auto* marker = static_cast<const sonk::SoundMarker*>(m);
        markers.emplace_back(static_cast<const char*>(marker->payload));
        numbers.push_back(marker->number);
    }
    std::vector<u64> started, released;
    std::vector<std::string> markers;
    std::vector<u32> numbers;
};

class SequenceFixture : public ::testing::Test {
protected:
    static constexpr u16 kBankId = 7;

    void SetUp() override {
        kivo::tools::SoundConfigWriter w;
        w.addCategory(3, 4, 8, 0, "sfx");
        config = w.build();
        ASSERT_EQ(sonk::BusList::Create(sonk::ConfigView(config.data(), static_cast<u32>(config.size()))), 0);
        ASSERT_EQ(sonk::CreateBankManager(8, 1), 0);
        ASSERT_TRUE(sonk::InstallStandardObjectServices());
        ASSERT_EQ(StartManagers(4), 0);
    }
    void TearDown() override {
        sonk::SequencePlayerManager::Finalize();
        sonk::SoundObjectManager::Finalize();
        sonk::RemoveStandardObjectServices();
        sonk::ReleaseBankManager();
        sonk::ClearBusList();
    }
    i32 StartManagers(i32 sounds) {
        const i32 players = 2 * sounds;
        if (i32 r = sonk::SoundObjectManager::Initialize(&sounds); r != 0) return r;
        return sonk::SequencePlayerManager::Initialize(&players);
    }

    // Sound i plays sequence i; sound ids are 100 + i.
    void Load(const std::vector<kivo::tools::SequenceRecordSpec>& sequences, u8 soundFlags25 = 0) {
        kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            kivo::tools::SoundRecordSpec s;
            s.version = 12;
            s.id = static_cast<u16>(100 + i);
            s.category = 4;
            s.volume = 0.5f;
            s.flags25 = soundFlags25;
            s.value36 = 0x40200000u; // 2.5 s
            s.sequences = {static_cast<u16>(i)};
            w.addSound(s);
            w.addRawRecord("seq ", kivo::tools::sequenceRecord(sequences[i]));
        }
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    sonk::Handle Create(u32 index, i32* result = nullptr) {
        sonk::SoundRequest r;
        r.bank = bank;
        r.index = index;
        r.listener = &listener;
        r.userValue = 50 + index;
        sonk::Handle h = 0;
        const i32 rc = sonk::GetSoundObjectManager()->CreateSound(&h, r);
        if (result != nullptr) *result = rc;
        return h;
    }
    void Update(f32 dt) {
        sonk::GetSoundObjectManager()->UpdateAll(dt);
        sonk::GetSequencePlayerManager()->UpdateAll(dt);
    }
    sonk::PlainSoundObject* Sound(sonk::Handle h) { return sonk::FindSoundObject(h); }
    sonk::SequencePlayer* Player(sonk::Handle sound) {
        sonk::PlainSoundObject* s = Sound(sound);
        return s != nullptr && s->sequenceCount > 0 ? sonk::FindSequencePlayer(s->sequenceHandles[0]) : nullptr;
    }

    ScopedEngineHeap heap;
    FakeTracks tracks;
    RecordingListener listener;
    kivo::tools::Bytes config, image;
    sonk::Handle bank = 0;
};

} // namespace sonk_test
