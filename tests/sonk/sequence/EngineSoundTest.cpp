// The engine's own object managers behind a running engine: a posted play command makes the
// sound object, its sequence player and a (test double) track player in one update, and a stop
// releases them an update apart.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../SonkTestSupport.h"
#include "sonk/bank/BankCalls.h"
#include "sonk/core/HandleCalls.h"
#include "sonk/engine/Engine.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/sequence/TrackLink.h"
#include "sonk/stream/StreamReader.h"
#include "writers/SequenceRecordWriter.h"
#include "writers/SoundBankWriter.h"
#include "writers/SoundConfigWriter.h"

namespace {

using namespace std::chrono_literals;
using kivo::tools::Bytes;

// Track players that play until stopped; made and looked up on the update thread only.
struct Tracks : sonk::TrackPlayerFactory {
    struct Track : sonk::TrackPlayer {
        i32 Start(f32) override { return 0; }
        void Stop() override { live = false; }
        i32 Pause() override { return 0; }
        i32 Resume() override { return 0; }
        void SetVolumeScale(f32) override {}
        void SetPitchScale(f32) override {}
        void SetPanOffsets(f32, f32, f32) override {}
        void SetControlSwitch(bool) override {}
        void SetControlLevel(f32) override {}
        void SetMainSendLevel(f32) override {}
        void SetSendBus(i32, u8) override {}
        void SetSendLevel(i32, f32) override {}
        void SetEffectParameter(i32, i32, f32) override {}
        void SetRate(f32) override {}
        bool live = true;
    };
    i32 Create(sonk::Handle* out, sonk::Handle, sonk::BankObject*, u32) override {
        tracks.emplace_back();
        *out = (static_cast<sonk::Handle>(tracks.size()) << 16) | 4u;
        return 0;
    }
    sonk::TrackPlayer* Find(sonk::Handle h) override {
        const u64 i = (h >> 16) - 1;
        return i < tracks.size() && tracks[i].live ? &tracks[i] : nullptr;
    }
    i32 Live() const {
        i32 n = 0;
        for (const Track& t : tracks)
            n += t.live ? 1 : 0;
        return n;
    }
    std::vector<Track> tracks = std::vector<Track>(); // reserved below so lookups stay valid
};

// What each update left: sound objects, sequence players, live track players.
struct Counts : sonk::UpdateListener {
    void OnUpdateBegin() override {}
    void OnUpdateEnd() override {
        sonk::SharedRef<sonk::SoundObjectManager> s = sonk::GetSoundObjectManager();
        sonk::SharedRef<sonk::SequencePlayerManager> q = sonk::GetSequencePlayerManager();
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back({s ? s->GetCount() : -1, q ? q->GetCount() : -1, tracks->Live()});
    }
    std::vector<std::array<i32, 3>> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return steps;
    }
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex);
        return steps.size();
    }
    Tracks* tracks = nullptr;
    std::mutex mutex;
    std::vector<std::array<i32, 3>> steps;
};

bool WaitSteps(Counts& c, size_t n) {
    const size_t target = c.Size() + n;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (c.Size() < target) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Index of the first step whose counts are `to` right after a step with `from`, or -1.
int Transition(const std::vector<std::array<i32, 3>>& steps, std::array<i32, 3> from, std::array<i32, 3> to) {
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i - 1] == from && steps[i] == to) return static_cast<int>(i);
    return -1;
}

TEST(EngineSound, APlayCommandMakesTheSoundItsSequenceAndItsTrackInOneUpdate) {
    kivo::tools::SoundConfigWriter c;
    c.addCategory(3, 1, 10, 0);
    c.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
    const Bytes config = c.build();
    Tracks tracks;
    tracks.tracks.reserve(16);
    sonk::SetTrackPlayerFactory(&tracks);
    Counts counts;
    counts.tracks = &tracks;
    sonk::InitParams params;
    params.allocate = &sonk_test::TrackingHeap::Allocate;
    params.release = &sonk_test::TrackingHeap::Release;
    params.configuration = config.data();
    params.configurationSize = config.size();
    params.updateListener = &counts;
    ASSERT_EQ(sonk::Initialize(params), 0);

    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 1);
    kivo::tools::SoundRecordSpec s;
    s.id = 1;
    s.category = 1;
    s.sequences = {0};
    w.addSound(s);
    kivo::tools::SequenceRecordSpec seq;
    seq.events = {kivo::tools::seqevent::note(0), kivo::tools::seqevent::wait(60000), kivo::tools::seqevent::end()};
    w.addRawRecord("seq ", kivo::tools::sequenceRecord(seq));
    const Bytes image = w.build();
    sonk::Handle bank = 0, sound = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    ASSERT_EQ(sonk::PrepareBankSound(&bank, &sound, 0, nullptr, 0, 1, ~u64{0}), 0);
    ASSERT_NE(sound, 0u);
    ASSERT_TRUE(WaitSteps(counts, 2));
    ASSERT_EQ(sonk::Play(&sound, 0, 0.0f, 0.0f, 0.0f), 0);
    ASSERT_TRUE(WaitSteps(counts, 3));
    ASSERT_EQ(sonk::Stop(&sound, 0.0f, 0), 0);
    ASSERT_TRUE(WaitSteps(counts, 3));
    const std::vector<std::array<i32, 3>> steps = counts.Take();
    const int made = Transition(steps, {1, 0, 0}, {1, 1, 1});
    EXPECT_GE(made, 0) << "the prepared sound, then all three in the update of the play";
    const int stopped = Transition(steps, {1, 1, 1}, {1, 0, 0});
    EXPECT_GT(stopped, made) << "the stop ends the track and the sequence player at once";
    EXPECT_EQ(Transition(steps, {1, 0, 0}, {0, 0, 0}), stopped + 1) << "and the sound in the next update";
    sonk::Finalize();
    sonk::SetTrackPlayerFactory(nullptr);
}

} // namespace

namespace {

// Serves a bank file from memory and notes the threads it is called on.
struct ThreadReader : sonk::StreamReader {
    i32 Read(const sonk::StreamReadRequest& r) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        if (r.fileOffset < 0 || static_cast<size_t>(r.fileOffset) >= file.size()) return 0;
        const i32 n = std::min<i32>(r.count, static_cast<i32>(file.size()) - r.fileOffset);
        std::memcpy(r.destination, file.data() + r.fileOffset, static_cast<size_t>(n));
        return n;
    }
    Bytes file;
    std::mutex mutex;
    std::vector<std::thread::id> threads;
};

TEST(EngineSound, AStreamedBankIsReadOnTheDelegateThreadAndUnloads) {
    kivo::tools::SoundConfigWriter c;
    c.addCategory(3, 1, 10, 0);
    c.addBus(2, 0, -1, 1.0f, {}, {0}, "master");
    const Bytes config = c.build();
    sonk::InitParams params;
    params.allocate = &sonk_test::TrackingHeap::Allocate;
    params.release = &sonk_test::TrackingHeap::Release;
    params.configuration = config.data();
    params.configurationSize = config.size();
    ASSERT_EQ(sonk::Initialize(params), 0);
    kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, 5);
    kivo::tools::SoundRecordSpec s;
    s.id = 1;
    w.addSound(s);
    kivo::tools::MaterialSpec m;
    m.data = kivo::tools::pcm16Tone(8000, 1, 440.0f, 48000);
    w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
    ThreadReader reader;
    reader.file = w.build();
    std::vector<u8> window(8192);
    sonk::Handle bank = 0;
    ASSERT_EQ(sonk::LoadStreamingBank(&bank, window.data(), static_cast<u32>(window.size()), &reader, 0), 0);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!sonk::IsBankReady(&bank) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(sonk::IsBankReady(&bank));
    EXPECT_EQ(sonk::UnloadBank(&bank, false), 0);
    EXPECT_FALSE(sonk::IsBankReady(&bank));
    {
        std::lock_guard<std::mutex> lock(reader.mutex);
        ASSERT_FALSE(reader.threads.empty());
        for (const std::thread::id& t : reader.threads)
            EXPECT_EQ(t, reader.threads.front()) << "one thread reads";
        EXPECT_NE(reader.threads.front(), std::this_thread::get_id());
    }
    sonk::Finalize();
}

} // namespace
