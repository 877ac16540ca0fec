#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "../material/MaterialFixture.h"
#include "MusicSpecs.h"
#include "sonk/effect/Effect.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/engine/CommandDispatcher.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/music/MusicPlayerManager.h"
#include "writers/MusicBankWriter.h"

namespace {

using namespace kivo::tools;
using sonk::MusicPlayer;

constexpr sonk::Handle kMusicHandle = 0x0000000500010008ull;

// Constant-valued streams: sums and cancellations show which tracks sound on which sample.
std::vector<i16> Dc(i16 value, u32 frames) {
    return std::vector<i16>(frames, value);
}

struct Listener : sonk::MusicListener {
    void OnStarted(u64 v) override { started = v; }
    void OnReleased(u64 v) override { released = v; }
    void OnSectionChanged(i32 s, u64) override { sections.push_back(s); }
    u64 started = 0, released = 0;
    std::vector<i32> sections;
};

class MusicPlayerTest : public sonk_test::MaterialFixture {
protected:
    static constexpr i32 kLength = 4800; // samples of each section

    // Streams: 0 +4000, 1 -4000, 2 +2000, 3 +1000 (each kLength frames).
    MusicSpec Piece(u8 flags = 0) {
        MusicSpec m;
        m.record.version = 15;
        m.record.id = 12;
        m.record.byteB = 1; // the "sfx" bus
        m.record.channelCode = 1;
        m.record.flags10 = static_cast<u8>(flags | 0x40); // with its default stop fade
        m.record.defaultStopFade = 0.1f;
        for (i8 s = 0; s < 2; ++s) {
            SectionSpec sec;
            sec.index = s;
            sec.length = kLength;
            sec.next = s == 0 ? 1 : -1;
            sec.tempo = {{}};
            m.sections.push_back(sec);
        }
        m.sections[0].tracks = {{2, 0, 0, 0, 0, kLength}, {2, 0, 1, 0, 0, kLength}};
        m.sections[1].tracks = {{2, 0, 2, 0, 0, kLength}};
        MixStateSpec mix;
        mix.trackLevels = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
        m.mixStates = {mix};
        m.presets = {{2, 1, 0, 0.05f, 0, 0.0f}};
        return m;
    }

    void LoadMusic(const MusicSpec& m) {
        MusicBankWriter w(kBankId);
        for (i16 v : {4000, -4000, 2000, 1000})
            w.addPcmStream(Dc(v, kLength), 1);
        w.addMusic(m);
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    sonk::BankObject* Bank() {
        sonk::SharedRef<sonk::BankManager> m = sonk::GetBankManager();
        return m->FindByHandle(bank);
    }

    std::unique_ptr<MusicPlayer> Create(i32* result = nullptr) {
        auto p = std::make_unique<MusicPlayer>();
        sonk::MusicCreateRecord c;
        c.handle = kMusicHandle;
        c.bankHandle = bank;
        c.bank = Bank();
        sonk::FindMusicRecord(c.bank->Header(), 0, &c.record);
        c.listener = &listener;
        c.userValue = 77;
        const i32 r = p->Init(c);
        if (result != nullptr) *result = r;
        return p;
    }

    // Frames of the master output with the player updated before each.
    std::vector<f32> Run(MusicPlayer& p, int frames) {
        std::vector<f32> out;
        for (int f = 0; f < frames; ++f) {
            p.Update(256.0f / 48000.0f);
            sonk_test::RenderMasterFrame(out);
        }
        return out;
    }

    static i32 FirstNonZero(const std::vector<f32>& v, std::size_t from = 0) {
        for (std::size_t i = from; i < v.size(); ++i)
            if (std::fabs(v[i]) > 1e-6f) return i32(i);
        return -1;
    }

    Listener listener;
};

TEST_F(MusicPlayerTest, SectionTracksStartOnOneSampleAndTheNextSectionFollowsAtTheEnd) {
    LoadMusic(Piece());
    auto p = Create();
    ASSERT_EQ(p->state, 1);
    // Delayed by 1/128 s: 375 samples of silence, then +4000 and -4000 cancel exactly while
    // both sound, then section 1's +2000 from the section's length on.
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0078125f), 0);
    EXPECT_EQ(p->state, 5);
    EXPECT_EQ(listener.started, 77u);
    EXPECT_EQ(p->GetTrackCount(), 2);
    const std::vector<f32> out = Run(*p, 40);
    const i32 change = FirstNonZero(out);
    EXPECT_EQ(change, 375 + kLength);
    ASSERT_GT(change, 0);
    EXPECT_NEAR(out[std::size_t(change) + 10], out[std::size_t(change) + 300], 1e-4f);
    EXPECT_GT(out[std::size_t(change) + 10], 0.01f);
    EXPECT_EQ(p->GetSection(), 1);
    EXPECT_EQ(listener.sections, std::vector<i32>{1});
    // Section 1 ends the music: once its track has played out the player finishes.
    Run(*p, 30);
    EXPECT_EQ(p->state, 7);
}

TEST_F(MusicPlayerTest, OneTrackAloneIsHeardFromTheDelayOn) {
    MusicSpec m = Piece();
    m.sections[0].tracks.resize(1);
    m.sections[0].tracks[0].start = 1000; // starts 1000 samples into the section
    LoadMusic(m);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    const std::vector<f32> out = Run(*p, 10);
    EXPECT_EQ(FirstNonZero(out), 1000);
}

TEST_F(MusicPlayerTest, StopFadesOverTheRecordsStopFade) {
    LoadMusic(Piece());
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 2);
    ASSERT_EQ(p->Stop(-1, 0.0f), 0);
    EXPECT_EQ(p->state, 6);
    p->Update(0.05f);
    EXPECT_NEAR(p->ComputeVolume(), 0.5f, 0.01f);
    p->Update(0.03f);
    EXPECT_EQ(p->state, 6);
    p->Update(0.03f);
    p->Update(0.0f);
    EXPECT_EQ(p->state, 7);
    for (i32 t = 0; t < 2; ++t) {
        sonk::MaterialPlayer* voice = sonk::FindMaterialPlayer(p->GetTrackHandle(t));
        EXPECT_TRUE(voice == nullptr || voice->GetStatus() == 3);
    }
    p->Release();
    EXPECT_EQ(listener.released, 77u);
}

TEST_F(MusicPlayerTest, TwoPausesNeedTwoResumes) {
    MusicSpec m = Piece();
    m.sections[0].tracks.resize(1);
    LoadMusic(m);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 1);
    p->Pause(-1, 0.0f);
    p->Pause(-1, 0.0f);
    EXPECT_EQ(p->pauseState, 2);
    p->Resume(-1, 0.0f);
    EXPECT_EQ(p->pauseState, 2);
    std::vector<f32> out = Run(*p, 2);
    EXPECT_EQ(FirstNonZero(out), -1);
    p->Resume(-1, 0.0f);
    EXPECT_EQ(p->pauseState, 0);
    out = Run(*p, 2);
    EXPECT_GE(FirstNonZero(out), 0);
    EXPECT_LT(FirstNonZero(out), 4);
}

TEST_F(MusicPlayerTest, AStartPresetStartsAtItsSectionAndOffset) {
    LoadMusic(Piece());
    auto p = Create();
    EXPECT_EQ(p->PlayPreset(1), -1);
    ASSERT_EQ(p->PlayPreset(0), 0);
    EXPECT_EQ(p->GetSection(), 1);
    EXPECT_EQ(p->GetSectionPosition(), 2400);
    EXPECT_EQ(p->GetTrackCount(), 1);
    // The track starts 0.05 s into its data: 2400 samples of it are left.
    const std::vector<f32> out = Run(*p, 20);
    i32 last = -1;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::fabs(out[i]) > 1e-6f) last = i32(i);
    EXPECT_EQ(FirstNonZero(out), 0);
    EXPECT_NEAR(last, kLength - 2400 - 1, 1); // the resampler's last frame
}

TEST_F(MusicPlayerTest, ATempoRateChangeKeepsThePitchOnEveryTrack) {
    LoadMusic(Piece(1));
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    p->SetTempoRate(2.0f, 0.0f);
    p->Update(0.01f);
    for (i32 t = 0; t < 2; ++t) {
        sonk::MaterialPlayer* voice = sonk::FindMaterialPlayer(p->GetTrackHandle(t));
        ASSERT_NE(voice, nullptr);
        ASSERT_EQ(voice->GetEffectCount(), 2);
        sonk::Effect* shift = voice->GetEffect(1);
        EXPECT_EQ(shift->GetTypeId(), sonk::EffectType_PitchShift);
        f32 ratio = 0, window = 0;
        shift->GetParameter(&ratio, 0x600);
        shift->GetParameter(&window, 0x601);
        EXPECT_FLOAT_EQ(ratio, 0.5f) << t;
        EXPECT_FLOAT_EQ(window, 2.0f * 1.5f * 120.0f / 60.0f) << t;
    }
    EXPECT_FLOAT_EQ(p->ComputePitch(), 2.0f);
}

TEST_F(MusicPlayerTest, AVolumeBindingFollowsItsParameterSlot) {
    MusicSpec m = Piece();
    MusicBindingSpec b;
    b.target = 1;
    b.parameter = "zeroone_slot1";
    b.points = {{0, 0, 0}, {1, 1, 0}};
    m.bindings = {b};
    LoadMusic(m);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(p->SetIndexedLevel(1, 0.25f, 0.0f), 0);
    p->Update(0.01f);
    EXPECT_NEAR(p->ComputeVolume(), 0.25f, 1e-5f);
    EXPECT_EQ(p->SetIndexedLevel(1, 1.0f, 0.0f), 0);
    p->Update(0.01f);
    EXPECT_NEAR(p->ComputeVolume(), 1.0f, 1e-5f);
    // Only slots 0 and 1 exist.
    EXPECT_EQ(p->SetIndexedLevel(2, 1.0f, 0.0f), -1);
    EXPECT_EQ(p->SetIndexedLevel(-1, 1.0f, 0.0f), -1);
    EXPECT_EQ(p->SetTrackLevel(8, 1.0f, 0.0f), -1);
}

TEST_F(MusicPlayerTest, ARecordWhoseSectionLiesPastTheBankIsRefused) {
    LoadMusic(Piece());
    sonk::MusicView v;
    sonk::FindMusicRecord(Bank()->Header(), 0, &v);
    const u32 at = v.TableAt();
    const u32 far = 0x7FFFFF00u;
    std::memcpy(const_cast<u8*>(v.Data()) + at, &far, 4);
    testing::internal::CaptureStderr();
    i32 r = 0;
    auto p = Create(&r);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, -1);
    EXPECT_NE(err.find("music bank 9, music record 0: section 0 lies outside the bank"), std::string::npos) << err;
    EXPECT_EQ(p->Play(0.0f, 0.0f, 0.0f), -1);
}

TEST_F(MusicPlayerTest, SectionsOlderThanTheFirstPlayableVersionAreRefused) {
    MusicSpec m = Piece();
    m.sections[0].version = 6;
    LoadMusic(m);
    i32 r = 0;
    Create(&r);
    EXPECT_EQ(r, sonk::kResultRecordTooOld);
}

} // namespace

namespace {

// The manager over the same engine pieces, with capacity 2.
// A four-bar section at 120 BPM, 4 ticks a beat and 16 a bar: a beat is 24000 samples, a bar
// 96000. One track of a constant stream covers it.
class SyncPointTest : public MusicPlayerTest {
protected:
    static constexpr i32 kBeat = 24000, kBar = 4 * kBeat, kSection = 4 * kBar;

    void LoadSection(bool loops, const std::function<void(MusicSpec&)>& change = {}) {
        MusicSpec m;
        m.record.version = 15;
        m.record.id = 12;
        m.record.byteB = 1;
        m.record.channelCode = 1;
        SectionSpec sec;
        sec.index = 0;
        sec.length = kSection;
        sec.loopStart = 0;
        sec.loopEnd = loops ? kSection : 0;
        sec.next = loops ? 0 : -1;
        sec.endTime = MusicTimeWord(4, 0, 0);
        sec.tempo = {{}};
        sec.tracks = {{2, 0, 0, 0, 0, kSection}};
        sec.markerLists = {{{0, MusicTimeWord(0, 1, 0), 0, 3}, {0, MusicTimeWord(2, 1, 0), 0, 7}}};
        m.sections = {sec};
        MixStateSpec mix;
        mix.trackLevels = {{1, 1, 1, 1, 1, 1, 1, 1}};
        m.mixStates = {mix};
        if (change) change(m);
        MusicBankWriter w(kBankId);
        w.addPcmStream(Dc(1000, u32(kSection)), 1);
        w.addMusic(m);
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    // Playing from `seconds` into the section, a few frames on.
    std::unique_ptr<MusicPlayer> PlayFrom(f32 seconds) {
        auto p = Create();
        EXPECT_EQ(p->Play(0.0f, seconds, 0.0f), 0);
        Run(*p, 3);
        return p;
    }
};

TEST_F(SyncPointTest, GridPointsAreCountedFromTheCurrentPosition) {
    LoadSection(false);
    auto p = PlayFrom(3.0f); // bar 1 beat 2
    i32 now = 0;
    ASSERT_EQ(p->SectionPosition(0, &kMusicHandle, &now), -1); // not a voice of the section
    sonk::Handle track = p->GetTrackHandle(0);
    ASSERT_EQ(p->SectionPosition(0, &track, &now), 0);
    const i32 past = now - (kBar + 2 * kBeat);
    ASSERT_GT(past, 0);
    ASSERT_LT(past, kBeat);
    struct Case {
        i32 type, lookahead;
        sonk::MusicTime time;
        i32 position;
    };
    const Case cases[] = {
        {sonk::kSyncBar, 0, {2, 0, 0}, 2 * kBar},
        {sonk::kSyncBeat, 0, {1, 3, 0}, kBar + 3 * kBeat},
        {sonk::kSyncTwoBeats, 0, {2, 0, 0}, 2 * kBar},
        {sonk::kSyncBar, kBar, {3, 0, 0}, 3 * kBar},
        {sonk::kSyncFourBars, 0, {4, 0, 0}, kSection},
        {sonk::kSyncSectionEnd, 0, {4, 0, 0}, kSection},
        {sonk::kSyncMarkerList0, 0, {2, 1, 0}, 2 * kBar + kBeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sonk::SyncPoint point;
        ASSERT_EQ(p->FindSyncPoint(c.type, c.lookahead, point), 0);
        EXPECT_EQ(point.current, now);
        EXPECT_EQ(point.time, c.time);
        EXPECT_EQ(point.position, c.position);
        EXPECT_EQ(point.delay, c.position - c.lookahead - now);
    }
    sonk::SyncPoint point;
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncMarkerList0, 0, point), 0);
    EXPECT_EQ(point.markerValue, 7);
    // "Now" is the lookahead's own position, with its musical time.
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncImmediate, kBeat, point), 0);
    EXPECT_EQ(point.delay, 0);
    EXPECT_EQ(point.position, now + kBeat);
    EXPECT_EQ(point.time, (sonk::MusicTime{1, 3, 0}));
    // Past the end of a section that does not loop there is no point; nor for types 0 and 20.
    EXPECT_EQ(p->FindSyncPoint(sonk::kSyncSectionEnd, kSection, point), sonk::kResultNoSyncPoint);
    EXPECT_EQ(p->FindSyncPoint(sonk::kSyncBar, 3 * kBar, point), sonk::kResultNoSyncPoint);
    EXPECT_EQ(p->FindSyncPoint(sonk::kSyncMarkerList0 + 1, 0, point), sonk::kResultNoSyncPoint); // no list 1
    EXPECT_EQ(p->FindSyncPoint(0, 0, point), -1);
    EXPECT_EQ(p->FindSyncPoint(20, 0, point), -1);
    // With no track voice playing there is no position to count from.
    if (sonk::MaterialPlayer* voice = sonk::FindMaterialPlayer(track)) voice->Stop();
    sonk::UpdateMaterialPlayers(0.0f);
    EXPECT_EQ(p->FindSyncPoint(sonk::kSyncBar, 0, point), -1);
}

TEST_F(SyncPointTest, ALoopingSectionOffersThePointsOfItsNextPass) {
    LoadSection(true);
    auto p = PlayFrom(7.5f); // bar 3 beat 3
    sonk::Handle track = p->GetTrackHandle(0);
    i32 now = 0;
    ASSERT_EQ(p->SectionPosition(0, &track, &now), 0);
    ASSERT_GT(now, 3 * kBar + 3 * kBeat);
    sonk::SyncPoint point;
    // The end lies nearer than the lookahead: the end one loop later.
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncSectionEnd, 2 * kBeat, point), 0);
    EXPECT_EQ(point.position, 2 * kSection);
    EXPECT_EQ(point.time, (sonk::MusicTime{4, 0, 0}));
    // Two beats on, the next bar line is bar 1 of the next pass.
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncBar, 2 * kBeat, point), 0);
    EXPECT_EQ(point.time, (sonk::MusicTime{1, 0, 0}));
    EXPECT_EQ(point.position, kSection + kBar);
    EXPECT_EQ(point.delay, kSection + kBar - 2 * kBeat - now);
    // The markers come round again: bar 0 beat 1's marker of the next pass.
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncMarkerList0, 0, point), 0);
    EXPECT_EQ(point.markerValue, 3);
    EXPECT_EQ(point.position, kSection + kBeat);
}

struct TimeCalls : sonk::MusicTimeCallback {
    void OnMusicTime(u32 packed, u64 value) override { calls.push_back({sonk::MusicTime::Unpack(packed), value}); }
    std::vector<std::pair<sonk::MusicTime, u64>> calls;
};

struct MarkerCalls : Listener {
    void OnMusicMarker(i32 list, i32 marker, i32 value, u64 user) override {
        markers.push_back({list, marker, value, i32(user)});
    }
    std::vector<std::array<i32, 4>> markers;
};

// Time callbacks on the bar and beat grids and the markers, over two and a half bars.
TEST_F(SyncPointTest, TimeCallbacksFireOnTheirGridAndMarkersReachTheListener) {
    LoadSection(false);
    MarkerCalls markers;
    auto p = Create();
    p->SetUserValues(reinterpret_cast<uintptr_t>(&markers), 5);
    TimeCalls bars, beats, gone;
    EXPECT_EQ(p->MusicOperation44(sonk::kSyncBar, &gone, 1), 0);
    EXPECT_EQ(p->AddTimeCallback(sonk::kSyncBar, &bars, 2), 1);
    EXPECT_EQ(p->AddTimeCallback(sonk::kSyncBeat, &beats, 3), 2);
    EXPECT_EQ(p->MusicOperation45(0), 0);
    EXPECT_EQ(p->RemoveTimeCallback(0), -1);
    EXPECT_EQ(p->RemoveTimeCallback(8), -1);
    // The most recently freed id comes back first, then the ones never used; a ninth is refused.
    TimeCalls spare;
    std::vector<i32> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(p->AddTimeCallback(0, &spare, 0));
    EXPECT_EQ(ids, (std::vector<i32>{0, 3, 4, 5, 6, 7}));
    EXPECT_EQ(p->AddTimeCallback(0, &spare, 0), -1);
    for (i32 id : ids)
        EXPECT_EQ(p->RemoveTimeCallback(id), 0);

    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 1000); // 256 000 samples: bar 2, beat 2
    // The start at bar 0 is no change of time, so the first calls are those of bar 1 and beat 1.
    ASSERT_EQ(bars.calls.size(), 2u);
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(bars.calls[std::size_t(b)].first, (sonk::MusicTime{b + 1, 0, 0}));
        EXPECT_EQ(bars.calls[std::size_t(b)].second, 2u);
    }
    ASSERT_EQ(beats.calls.size(), 10u); // beats 1-3 of bar 0, 0-3 of bar 1, 0-2 of bar 2
    EXPECT_EQ(beats.calls.front().first, (sonk::MusicTime{0, 1, 0}));
    EXPECT_EQ(beats.calls.back().first, (sonk::MusicTime{2, 2, 0}));
    EXPECT_TRUE(gone.calls.empty());
    EXPECT_TRUE(spare.calls.empty()); // grid 0 never fires
    // Each marker once, as its time comes: list, index, byte 1 (its tempo entry), user value.
    EXPECT_EQ(markers.markers, (std::vector<std::array<i32, 4>>{{0, 0, 0, 5}, {0, 1, 0, 5}}));
}

// The record's actions: a stop with its own fade, and a send ramp that ends the music at the
// section's next bar line.
TEST_F(SyncPointTest, ActionsStopTheMusicOrRampASendToItsEnd) {
    LoadSection(false, [](MusicSpec& m) {
        m.record.byteD = 2; // the highest send index
        m.sections[0].syncType = sonk::kSyncBar;
        MusicActionSpec send0, send1, stop, change, unknown;
        send0.type = send1.type = 3;
        send0.sendIndex = 0;
        send1.sendIndex = 1;
        send1.a = 1.0f;  // reaches 1 over a second
        send1.b = 0.25f; // then the music stops over a quarter
        stop.type = 1;
        stop.a = 0.5f;
        change.type = 2;
        unknown.type = 9;
        m.actions = {send0, send1, stop, change, unknown};
    });
    auto p = PlayFrom(0.0f);
    EXPECT_EQ(p->RunAction(5), -1);
    EXPECT_EQ(p->MusicOperation42(0), -1); // send index 0
    EXPECT_EQ(p->RunAction(3), 0);         // a change to the section playing changes nothing
    EXPECT_EQ(p->state, MusicPlayer::kPlaying);
    ASSERT_EQ(p->RunAction(1), 0);
    EXPECT_EQ(p->RunAction(1), -1); // one ramp at a time
    // The first bar line a second ahead is bar 1: the ramp ends there and the music stops.
    int frames = 0;
    while (p->state == MusicPlayer::kPlaying && frames < 1000) {
        Run(*p, 1);
        ++frames;
    }
    ASSERT_EQ(p->state, MusicPlayer::kStopping);
    EXPECT_NEAR(p->GetSectionPosition(), kBar, 2 * 256);
    Run(*p, 60); // past the quarter-second fade
    EXPECT_EQ(p->state, MusicPlayer::kFinished);

    auto q = PlayFrom(0.0f);
    ASSERT_EQ(q->RunAction(2), 0);
    EXPECT_EQ(q->state, MusicPlayer::kStopping);
    Run(*q, 80); // 0.43 s of the half-second fade
    EXPECT_EQ(q->state, MusicPlayer::kStopping);
    Run(*q, 20);
    EXPECT_EQ(q->state, MusicPlayer::kFinished);
    auto r = PlayFrom(0.0f);
    EXPECT_EQ(r->RunAction(4), -1); // an unknown type stops the music at once
    EXPECT_EQ(r->state, MusicPlayer::kFinished);
}

class MusicManagerTest : public MusicPlayerTest {
protected:
    void SetUp() override {
        MusicPlayerTest::SetUp();
        ASSERT_EQ(sonk::CreateMusicManager(32, 2), 0);
    }
    void TearDown() override {
        sonk::ReleaseMusicManager();
        MusicPlayerTest::TearDown();
    }
    sonk::Handle Make(i32* result = nullptr, sonk::Handle inBank = 0) {
        sonk::Handle h = 0;
        const i32 r = sonk::CreateMusic(inBank != 0 ? inBank : bank, &h, 0, &listener, 77, 1, -1);
        if (result != nullptr) *result = r;
        return h;
    }
};

TEST_F(MusicManagerTest, CapacityHandlesAndTheirReuse) {
    LoadMusic(Piece());
    EXPECT_EQ(sonk::CreateMusicManager(32, 9), 0); // a second start-up keeps the first manager
    const sonk::Handle a = Make(), b = Make();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(a & 0xFF, 8u);
    i32 r = 0;
    EXPECT_EQ(Make(&r), 0u);
    EXPECT_EQ(r, static_cast<i32>(0x82000002u));
    // A finished player holds its block until the next update releases it.
    sonk::MusicPlayer* first = sonk::FindMusic(a);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Stop(-1, 0.0f), 0);
    Make(&r);
    EXPECT_EQ(r, static_cast<i32>(0x82000002u));
    sonk::UpdateMusicPlayers(0.01f);
    const sonk::Handle c = Make(&r);
    ASSERT_EQ(r, 0);
    // The released slot is taken first again, with a new serial: the old handle finds nothing.
    EXPECT_EQ(sonk::GetHandleSlot(c), sonk::GetHandleSlot(a));
    EXPECT_EQ(sonk::FindMusic(a), nullptr);
    EXPECT_NE(sonk::FindMusic(c), nullptr);
    EXPECT_EQ(sonk::FindMusic(b)->handle, b);
    // Low byte 8 and a slot at the capacity, or another kind, or 0.
    EXPECT_EQ(sonk::FindMusic((b & ~0xFFFF0000ull) | (2ull << 16)), nullptr);
    EXPECT_EQ(sonk::FindMusic((b & ~0xFFull) | 2u), nullptr);
    EXPECT_EQ(sonk::FindMusic(sonk::kNullHandle), nullptr);
    // The engine's own look-up reaches the same player.
    EXPECT_EQ(sonk::FindMusic(&c), sonk::FindMusic(c));
}

TEST_F(MusicManagerTest, StopAllOfBankStopsOnlyThatBanksPlayers) {
    LoadMusic(Piece());
    const sonk::Handle first = bank;
    MusicBankWriter w(kBankId + 1);
    for (i16 v : {4000, -4000, 2000, 1000})
        w.addPcmStream(Dc(v, kLength), 1);
    w.addMusic(Piece());
    const Bytes other = w.build();
    sonk::Handle second = 0;
    ASSERT_EQ(sonk::LoadBankFromMemory(&second, other.data(), nullptr, 0), 0);
    const sonk::Handle a = Make(nullptr, first), b = Make(nullptr, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    sonk::GetMusicPlayerManager()->StopAllOfBank(nullptr, 0.0f);
    sonk::SharedRef<sonk::BankManager> banks = sonk::GetBankManager();
    sonk::GetMusicPlayerManager()->StopAllOfBank(banks->FindByHandle(first), 0.0f);
    EXPECT_EQ(sonk::FindMusic(a)->state, 6); // fading over the record's stop fade
    EXPECT_EQ(sonk::FindMusic(b)->state, 1);
}

// Told when released, after the player has given up its use of the bank.
struct ReleaseCheck : sonk::MusicListener {
    void OnStarted(u64) override {}
    void OnReleased(u64 v) override {
        value = v;
        usesAtRelease = bank->referenceCount.load();
    }
    sonk::BankObject* bank = nullptr;
    u64 value = 0;
    i32 usesAtRelease = -1;
};

TEST_F(MusicManagerTest, ReleaseDropsTheBankThenTellsTheListener) {
    LoadMusic(Piece());
    ReleaseCheck check;
    check.bank = Bank();
    const i32 before = check.bank->referenceCount.load();
    sonk::Handle h = 0;
    ASSERT_EQ(sonk::CreateMusic(bank, &h, 0, &check, 99, 1, -1), 0);
    EXPECT_EQ(check.bank->referenceCount.load(), before + 1);
    sonk::FindMusic(h)->Stop(-1, 0.0f);
    sonk::UpdateMusicPlayers(0.01f);
    EXPECT_EQ(check.value, 99u);
    EXPECT_EQ(check.usesAtRelease, before);
    EXPECT_EQ(sonk::GetMusicPlayerManager()->GetCount(), 0);
}

TEST_F(MusicManagerTest, AFailedCreateGivesBackItsSlotAndBlock) {
    MusicSpec m = Piece();
    m.sections[0].version = 6;
    LoadMusic(m);
    i32 r = 0;
    const sonk::Handle h = Make(&r);
    EXPECT_EQ(r, sonk::kResultRecordTooOld);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(sonk::FindMusic(h), nullptr);
    EXPECT_EQ(sonk::GetMusicPlayerManager()->GetCount(), 0);
    sonk::Handle none = 0;
    EXPECT_EQ(sonk::CreateMusic(0x1234, &none, 0, nullptr, 0, 1, -1), -1);
    EXPECT_EQ(none, 0u);
}

TEST_F(MusicManagerTest, APresetPostedByHandleStartsThePlayer) {
    LoadMusic(Piece());
    // The engine's command queue, as a running engine has it.
    sonk::SetInitialized(true);
    ASSERT_EQ(sonk::CreateCommandQueue(8), 0);
    EXPECT_EQ(sonk::PlayMusicPreset(0, 0), static_cast<i32>(0x82000000u));
    const sonk::Handle h = Make();
    ASSERT_EQ(sonk::PlayMusicPreset(h, 0), 0);
    sonk::DispatchCommand();
    sonk::MusicPlayer* p = sonk::FindMusic(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->state, 5);
    EXPECT_EQ(p->GetSection(), 1);
    sonk::ReleaseCommandQueue();
    sonk::SetInitialized(false);
}

// Look-ups from another thread while the update thread creates and releases players.
TEST_F(MusicManagerTest, FindMusicFromAnotherThreadWhilePlayersComeAndGo) {
    LoadMusic(Piece());
    std::atomic<bool> done{false};
    std::atomic<u64> latest{0};
    std::atomic<int> found{0};
    std::thread reader([&] {
        while (!done.load()) {
            nn::os::LockMutex(&sonk::MusicPlayerManager::Mutex());
            if (sonk::MusicPlayer* p = sonk::FindMusic(latest.load())) found += p->handle == latest.load() ? 1 : 0;
            nn::os::UnlockMutex(&sonk::MusicPlayerManager::Mutex());
        }
    });
    for (int i = 0; i < 300; ++i) {
        const sonk::Handle h = Make();
        latest.store(h);
        if (sonk::MusicPlayer* p = sonk::FindMusic(h)) p->Stop(-1, 0.0f);
        sonk::UpdateMusicPlayers(0.01f);
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(sonk::GetMusicPlayerManager()->GetCount(), 0);
}

} // namespace

// Section changes and mix states at 480 BPM: beats of 6000 samples, bars of 24000.
class TransitionTest : public MusicPlayerTest {
protected:
    static constexpr i32 kBeat = 6000, kBar = 4 * kBeat;
    static constexpr i32 kPickUp = 3000; // section 1 enters this far into itself

    // Section 0 loops over four bars (+1000), section 1 over two (+2000, its track from its
    // entry on), section 2 is a one-bar bridge (+4000). Mix state 1 halves track 0 of 0 and 1.
    static MusicSpec Piece3() {
        MusicSpec m;
        m.record.version = 15;
        m.record.id = 12;
        m.record.byteB = 1;
        m.record.channelCode = 1;
        m.sections = {sonk_test::BarSection(0, 4, 0, kBar), sonk_test::BarSection(1, 2, 1, kBar),
                      sonk_test::BarSection(2, 1, -1, kBar)};
        m.sections[1].entry = kPickUp;
        m.sections[1].tracks[0].start = kPickUp;
        for (u16 i = 0; i < 2; ++i) {
            MixStateSpec mix;
            mix.index = i;
            const f32 l = i == 0 ? 1.0f : 0.5f;
            mix.trackLevels = {{l, 1, 1, 1, 1, 1, 1, 1}, {l, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
            MixTransitionSpec t;
            t.syncType = sonk::kSyncBar;
            t.timeUnit = sonk::kUnitBeats;
            t.offset = 1.0f;
            mix.transitions = {t};
            m.mixStates.push_back(mix);
        }
        return m;
    }

    void Load3(const MusicSpec& m) {
        MusicBankWriter w(kBankId);
        for (i16 v : {1000, 2000, 4000})
            w.addPcmStream(Dc(v, u32(4 * kBar)), 1);
        w.addPcmStream(Dc(500, u32(2 * kBar)), 1); // two bars

        w.addMusic(m);
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    // Output frames until `until` holds after an update, at most `limit` frames.
    std::vector<f32> RunUntil(MusicPlayer& p, const std::function<bool()>& until, int limit = 2000) {
        std::vector<f32> out;
        for (int f = 0; f < limit && !until(); ++f) {
            const std::vector<f32> frame = Run(p, 1);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

    static RuleInstructionSpec Instruction(u16 opcode, Bytes operands) { return {opcode, std::move(operands)}; }
};

TEST_F(TransitionTest, AChangeEntersOnTheNextBarLineAndACallForTheCurrentSectionCancelsIt) {
    Load3(Piece3());
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(*p, 10);
    ASSERT_EQ(p->ChangeSection(1), 0);
    EXPECT_EQ(p->GetPhase(), 5);
    EXPECT_EQ(p->GetSyncPosition(), kBar);
    EXPECT_EQ(p->GetIncomingSection(), 1);
    // While it waits, a call for the section playing cancels it: back through phase 3 to 2.
    ASSERT_EQ(p->ChangeSection(0), 0);
    EXPECT_EQ(p->GetIncomingSection(), -1);
    EXPECT_EQ(p->GetSyncPosition(), -1);
    EXPECT_EQ(p->GetPhase(), 3);
    std::vector<f32> more = Run(*p, 2);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(p->GetPhase(), 2);
    // Asked again: its pick-up plays from kPickUp samples before the bar line (phase 6), where
    // asking once more changes nothing.
    ASSERT_EQ(p->ChangeSection(1), 0);
    const i32 sync = p->GetSyncPosition();
    ASSERT_GE(sync, kBar);
    more = RunUntil(*p, [&] { return p->GetPhase() == 6; });
    ASSERT_EQ(p->GetPhase(), 6);
    EXPECT_EQ(p->ChangeSection(1), 0);
    EXPECT_EQ(p->GetPhase(), 6);
    EXPECT_EQ(p->GetSyncPosition(), sync);
    out.insert(out.end(), more.begin(), more.end());
    more = Run(*p, 40);
    out.insert(out.end(), more.begin(), more.end());
    // +1000 alone up to the bar line; the +2000 of section 1 from that sample on.
    ASSERT_GT(out.size(), std::size_t(sync + 2000));
    const f32 a = out[std::size_t(sync) - 1];
    EXPECT_GT(a, 0.001f);
    EXPECT_NEAR(out[std::size_t(sync) - kPickUp + 10], a, 1e-5f);
    EXPECT_GT(out[std::size_t(sync)], a * 1.5f);
    EXPECT_NEAR(out[std::size_t(sync) + 2000], 2.0f * a, 1e-4f);
    EXPECT_EQ(p->GetSection(), 1);
    EXPECT_EQ(listener.sections, std::vector<i32>{1});
    EXPECT_EQ(p->GetPhase(), 2);
}

TEST_F(TransitionTest, ARuleSendsTheChangeThroughTheBridgeAndTheTargetFollowsAtItsEnd) {
    MusicSpec m = Piece3();
    RuleSpec bridge;
    bridge.source = 0;
    bridge.target = 1;
    bridge.instructions = {Instruction(261, {2, 1, 0, 0})};
    m.rules = {bridge};
    Load3(m);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(*p, 4);
    ASSERT_EQ(p->ChangeSection(1), 0);
    EXPECT_EQ(p->GetIncomingSection(), 2);
    EXPECT_EQ(p->GetSyncPosition(), kBar);
    const std::vector<f32> more = RunUntil(*p, [&] { return p->GetSection() == 1 && p->GetPhase() == 2; });
    out.insert(out.end(), more.begin(), more.end());
    const std::vector<f32> tail = Run(*p, 20);
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_EQ(listener.sections, (std::vector<i32>{2, 1}));
    ASSERT_GT(out.size(), std::size_t(2 * kBar + 2000));
    const f32 a = out[kBar - 1];
    EXPECT_NEAR(out[kBar + 1000], 4.0f * a, 1e-4f);     // the bridge
    EXPECT_NEAR(out[2 * kBar - 1], 4.0f * a, 1e-4f);    // to its end
    EXPECT_NEAR(out[2 * kBar + 1000], 2.0f * a, 1e-4f); // then section 1
}

TEST_F(TransitionTest, RuleInstructionsEditCancelOrEndTheRequest) {
    Load3(Piece3());
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 2);
    auto word = [](u32 v) { return Bytes{u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; };
    auto f32word = [&](f32 v) {
        u32 u = 0;
        std::memcpy(&u, &v, 4);
        return word(u);
    };
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& x : parts)
            b.insert(b.end(), x.begin(), x.end());
        return b;
    };
    // An instruction: u16 size at +2, u16 opcode at +4, operands from +8.
    auto in = [](u16 op, Bytes operands, i32 size = -1) {
        Bytes b(8, 0);
        b.insert(b.end(), operands.begin(), operands.end());
        const u16 n = size >= 0 ? u16(size) : u16(b.size());
        b[2] = u8(n), b[3] = u8(n >> 8), b[4] = u8(op), b[5] = u8(op >> 8);
        return b;
    };
    const Bytes cancel = in(261, {0xFF, 0, 0, 0});
    // Game parameter "Missing" (no such parameter) == 1: its name follows in a 16-byte block.
    Bytes missing = in(19, cat({{0, 0, 7, 0}, word(0), f32word(1.0f)}));
    const char name[16] = "Missing";
    missing.insert(missing.end(), name, name + 16);
    struct Case {
        const char* what;
        Bytes instructions;
        i32 result;
    };
    const Case cases[] = {
        {"261 with -1 cancels", cancel, sonk::kResultRuleCancelled},
        {"a missing parameter passes", cat({missing, cancel}), sonk::kResultRuleCancelled},
        {"mix state 1 fails: the rule does not apply", cat({in(18, cat({{0, 0, 0, 0}, word(1)})), cancel}), 0},
        {"now at or after bar 0 passes", cat({in(16, cat({{3, 0, 0, 0}, word(0)})), cancel}),
         sonk::kResultRuleCancelled},
        {"an operator above 5 fails", cat({in(18, cat({{6, 0, 0, 0}, word(0)})), cancel}), 0},
        {"no sync point for a marker value", in(17, cat({{0, 0, 0, 0}, word(0)})), -1},
        {"a crossfade", in(259, f32word(0.5f)), sonk::kResultRuleCrossfade},
        {"end keeps the result so far", cat({in(259, f32word(0.5f)), in(1, {}), cancel}), sonk::kResultRuleCrossfade},
        {"size 0 ends the run", cat({in(256, {5, 0, 0, 0}, 0), cancel}), -1},
        {"past the area ends the run", in(256, {5, 0, 0, 0}, 40), -1},
        {"other opcodes do nothing", in(300, {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes rule(16, 0);
        rule[2] = 16;
        rule.insert(rule.end(), c.instructions.begin(), c.instructions.end());
        const u32 area = u32(rule.size() - 16);
        std::memcpy(rule.data() + 8, &area, 4);
        sonk::TransitionRequest r = p->FromSection(1, sonk::kSyncBar);
        const sonk::RuleView view(sonk::DataRecord(rule.data(), u32(rule.size())));
        EXPECT_EQ(sonk::RunTransitionRule(*p, view, r, nullptr), c.result);
    }
    // The edits land in the request.
    Bytes edit = cat({in(256, {5, 0, 0, 0}), in(259, f32word(0.5f))});
    Bytes rule(16, 0);
    rule[2] = 16;
    rule.insert(rule.end(), edit.begin(), edit.end());
    const u32 area = u32(rule.size() - 16);
    std::memcpy(rule.data() + 8, &area, 4);
    sonk::TransitionRequest r = p->FromSection(1, sonk::kSyncBar);
    sonk::RunTransitionRule(*p, sonk::RuleView(sonk::DataRecord(rule.data(), u32(rule.size()))), r, nullptr);
    EXPECT_EQ(r.syncType, sonk::kSyncBeat);
    EXPECT_EQ(r.fadeIn, 0.5f);
    EXPECT_EQ(r.fadeOutStart, -0.5f);
}

TEST_F(TransitionTest, ACancellingRuleRefusesTheChange) {
    MusicSpec m = Piece3();
    RuleSpec veto;
    veto.target = 1;
    veto.instructions = {Instruction(261, {0xFF, 0, 0, 0})};
    m.rules = {veto};
    Load3(m);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 2);
    EXPECT_EQ(p->ChangeSection(1), sonk::kResultRuleCancelled);
    EXPECT_EQ(p->GetIncomingSection(), -1);
    EXPECT_EQ(p->ChangeSection(2), 0); // the rule names section 1 only
    EXPECT_EQ(p->GetIncomingSection(), 2);
    EXPECT_EQ(p->ChangeSection(7), -1);
}

TEST_F(TransitionTest, MixStatesChangeABeatAfterTheirBarLineAndMorphPartWay) {
    Load3(Piece3());
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(*p, 10); // 2560 samples into bar 0
    EXPECT_EQ(p->ChangeMixState(0), 0);
    EXPECT_EQ(p->GetMixPhase(), 1);
    EXPECT_EQ(p->ChangeMixState(2), -1);
    ASSERT_EQ(p->ChangeMixState(1), 0);
    EXPECT_EQ(p->GetMixPhase(), 2);
    EXPECT_EQ(p->GetMixStartPosition(), kBeat); // one beat after bar 0's line, not yet passed
    std::vector<f32> more = RunUntil(*p, [&] { return p->GetMixPhase() == 1; });
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(p->GetMixState(), 1);
    EXPECT_FLOAT_EQ(p->GetMixTrackLevel(0), 0.5f);
    more = Run(*p, 4);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_NEAR(out.back(), 0.5f * out[100], 1e-5f);
    // Half a beat after bar 1's line the change back starts half a beat later.
    RunUntil(*p, [&] { return p->GetSectionPosition() >= kBar + kBeat / 2; });
    const i32 at = p->GetSectionPosition();
    ASSERT_LT(at, kBar + kBeat);
    ASSERT_EQ(p->ChangeMixState(0), 0);
    EXPECT_EQ(p->GetMixStartPosition(), kBar + kBeat);
    // Cancelled by asking for the state in force.
    EXPECT_EQ(p->ChangeMixState(1), 0);
    EXPECT_EQ(p->GetMixPhase(), 1);
    // A free morph from state 1 half way to state 0.
    ASSERT_EQ(p->MorphMixState(0, 0.5f, 0.0f), 0);
    Run(*p, 1);
    EXPECT_FLOAT_EQ(p->GetMixTrackLevel(0), 0.75f);
    EXPECT_EQ(p->MorphMixState(5, 0.5f, 0.0f), -1);
}

TEST_F(TransitionTest, ALoopMovesAScheduledMixChangeBackByOnePass) {
    Load3(Piece3());
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 3.5f * kBar / 48000.0f, 0.0f), 0); // half way through the last bar
    Run(*p, 2);
    ASSERT_EQ(p->ChangeMixState(1), 0);
    EXPECT_EQ(p->GetMixStartPosition(), 4 * kBar + kBeat); // beat 1 of the next pass
    RunUntil(*p, [&] { return p->GetSectionPosition() < kBar; });
    EXPECT_EQ(p->GetMixStartPosition(), kBeat);
    EXPECT_EQ(p->GetMixPhase(), 2);
    RunUntil(*p, [&] { return p->GetMixPhase() == 1; });
    EXPECT_GE(p->GetSectionPosition(), kBeat);
    EXPECT_LT(p->GetSectionPosition(), kBeat + 2 * 256);
    EXPECT_EQ(p->GetMixState(), 1);
    // The next pass takes the new state's level from its first sample.
    RunUntil(*p, [&] { return p->GetSectionPosition() > 3 * kBar + kBar / 2; });
    const std::vector<f32> out =
        RunUntil(*p, [&] { return p->GetSectionPosition() > 1000 && p->GetSectionPosition() < kBar; });
    const f32 half = out[0];
    ASSERT_GT(half, 0.001f);
    for (std::size_t i = 0; i < out.size(); i += 97)
        EXPECT_NEAR(out[i], half, 1e-6f) << i;
}

TEST_F(TransitionTest, ATrackShorterThanTheLoopEntersAgainWithEveryPass) {
    MusicSpec m = Piece3();
    m.sections[0].tracks.push_back({2, 0, 3, 0, u32(kBeat), kBeat + 2 * kBar}); // from beat 1, two bars
    Load3(m);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    const std::vector<f32> out = Run(*p, 2 * 4 * kBar / 256 + 20);
    const f32 a = out[100];
    ASSERT_GT(a, 0.001f);
    for (i32 pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const std::size_t at = std::size_t(pass * 4 * kBar + kBeat);
        EXPECT_NEAR(out[at - 1], a, 1e-5f);
        EXPECT_NEAR(out[at], 1.5f * a, 1e-5f);
        EXPECT_NEAR(out[at + 2 * kBar - 8], 1.5f * a, 1e-5f); // the material's own last samples aside
        EXPECT_NEAR(out[at + 2 * kBar], a, 1e-5f);
    }
}

TEST_F(TransitionTest, JumpsChangesAtATimeAndCrossfadesFindTheirEntries) {
    Load3(Piece3());
    auto p = Create();
    EXPECT_EQ(p->JumpToSectionAt(1, MusicTimeWord(0, 2, 0)), -1); // not playing yet
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 2);
    // A crossfade enters the target on the same bar it leaves: bar 1, its tracks a fade earlier.
    ASSERT_EQ(p->CrossfadeToSection(1, 0.1f), 0);
    EXPECT_EQ(p->GetSyncPosition(), kBar);
    EXPECT_EQ(p->GetIncomingSection(), 1);
    ASSERT_EQ(p->ChangeSection(0), 0); // cancelled
    Run(*p, 2);
    // A time past the target's end, or the end of a target that does not loop, is refused.
    EXPECT_EQ(p->ChangeSectionAt(1, MusicTimeWord(3, 0, 0), false, 0.0f, 0.0f), -1);
    EXPECT_EQ(p->ChangeSectionAt(2, MusicTimeWord(1, 0, 0), false, 0.0f, 0.0f), -1);
    EXPECT_EQ(p->ChangeSectionAt(9, 0, false, 0.0f, 0.0f), -1);
    // A jump goes now, into the target at its time.
    ASSERT_EQ(p->JumpToSectionAt(2, MusicTimeWord(0, 2, 0)), 0);
    RunUntil(
        *p, [&] { return p->GetSection() == 2; }, 10);
    ASSERT_EQ(p->GetSection(), 2);
    EXPECT_GE(p->GetSectionPosition(), 2 * kBeat);
    EXPECT_LT(p->GetSectionPosition(), 2 * kBeat + 3 * 256);
    EXPECT_EQ(listener.sections, std::vector<i32>{2});
}

TEST_F(TransitionTest, AHandoverStartsTheOtherPlayerOnThisOnesNextBarLine) {
    Load3(Piece3());
    auto p = Create();
    auto q = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(*p, 4);
    EXPECT_EQ(p->HandOver(nullptr, 1, 0), -1);
    EXPECT_EQ(q->HandOver(p.get(), 1, 0), -1); // q does not play
    ASSERT_EQ(p->HandOver(q.get(), 1, 0), 0);
    EXPECT_EQ(p->GetPhase(), 9);
    EXPECT_EQ(p->GetSyncPosition(), kBar);
    EXPECT_EQ(q->state, MusicPlayer::kPlaying);
    // Both updated each frame: q's section 1 enters (its pick-up silent) on p's bar line, and p,
    // with no fade-out in section 1, goes silent there and ends.
    for (int f = 0; f < 120 && p->state != MusicPlayer::kFinished; ++f) {
        q->Update(256.0f / 48000.0f);
        const std::vector<f32> frame = Run(*p, 1);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(p->state, MusicPlayer::kFinished);
    for (int f = 0; f < 4; ++f) {
        q->Update(256.0f / 48000.0f);
        sonk::UpdateMaterialPlayers(0.005f);
        sonk::Mixer::RenderFrame();
    }
    const f32 a = out[100];
    ASSERT_GT(a, 0.001f);
    EXPECT_NEAR(out[kBar - 1], a, 1e-5f);
    EXPECT_GT(out[kBar], 2.5f * a); // q's +2000 beside p's last frame at most
    EXPECT_EQ(q->GetSection(), 1);
}

namespace {

TEST_F(TransitionTest, AGridSearchPastAScheduledChangeGoesOnInTheSectionItEnters) {
    Load3(Piece3());
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 10);
    ASSERT_EQ(p->ChangeSection(1), 0);
    ASSERT_EQ(p->GetSyncPosition(), kBar);
    // A bar line more than a bar ahead lies past the change: section 1 is entered at kPickUp, so
    // its bar 1 comes kBar - kPickUp after the change.
    sonk::SyncPoint point;
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncBar, kBar + 100, point), 0);
    EXPECT_EQ(point.position, 2 * kBar - kPickUp);
    EXPECT_EQ(point.time.bar, 1);
    EXPECT_EQ(point.time.beat, 0);
    // Nearer points stay in the current section.
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncBeat, 0, point), 0);
    EXPECT_EQ(point.position, kBeat);
}

TEST_F(TransitionTest, ASectionThatEndsTheMusicOffersTheScheduledHandoverAsItsLastPoint) {
    Load3(Piece3());
    auto p = Create();
    auto q = Create();
    ASSERT_EQ(p->PlaySection(2, 0, 0.0f, 0.0f, 0.0f), 0);
    Run(*p, 4);
    sonk::SyncPoint point;
    // The bridge is one bar and ends the music: no two-bar line lies ahead.
    EXPECT_EQ(p->FindSyncPoint(sonk::kSyncTwoBars, 0, point), sonk::kResultNoSyncPoint);
    ASSERT_EQ(p->HandOver(q.get(), 1, 0), 0);
    ASSERT_EQ(p->GetSyncPosition(), kBar);
    ASSERT_EQ(p->FindSyncPoint(sonk::kSyncTwoBars, 0, point), 0);
    EXPECT_EQ(point.position, kBar);
    EXPECT_EQ(p->FindSyncPoint(sonk::kSyncTwoBars, kBar, point), sonk::kResultNoSyncPoint); // behind it
}

} // namespace

namespace {

// The same piece from a streamed bank of two slots: a change waits until the target's stream
// is full before it is planned.
TEST_F(TransitionTest, AChangeToAStreamNotYetBufferedWaitsInPhase4AndGoesOnOnceItIs) {
    MusicSpec m = Piece3();
    m.sections[1].entry = 0;
    m.sections[1].tracks[0].start = 0;
    Load3(m);
    sonk_test::MemoryReader reader(image);
    std::vector<u8> buffer(512 * 1024, 0);
    sonk::StreamBank streamed;
    sonk::StreamBank::LoadRequest r;
    r.handle = 0x5500000001ull;
    r.reader = &reader;
    r.kind = 2;
    r.buffer = buffer.data();
    r.size = u32(buffer.size());
    r.slotCount = 2;
    ASSERT_EQ(streamed.Init(r), 0);
    for (int i = 0; i < 50 && !streamed.IsReady(); ++i)
        streamed.Update();
    ASSERT_TRUE(streamed.IsMusicBankReady());

    MusicPlayer p;
    sonk::MusicCreateRecord c;
    c.handle = kMusicHandle;
    c.bankHandle = r.handle;
    c.bank = &streamed;
    ASSERT_EQ(p.Init(c), 0);
    ASSERT_EQ(p.Prepare(), 0);
    // Section 0's stream fills its slot; then the piece starts.
    for (int i = 0; i < 200 && !p.IsReadyToStart(); ++i) {
        streamed.Update();
        p.Prepare();
    }
    ASSERT_TRUE(p.IsReadyToStart());
    ASSERT_EQ(p.Play(0.0f, 0.0f, 0.0f), 0);
    p.Update(0.0f);
    ASSERT_EQ(p.state, MusicPlayer::kPlaying);
    Run(p, 2);
    ASSERT_EQ(p.ChangeSection(1), 0);
    EXPECT_EQ(p.GetPhase(), 4);
    EXPECT_EQ(p.GetSyncPosition(), -1);
    // Without the bank's steps the stream stays empty and the change waits.
    Run(p, 5);
    EXPECT_EQ(p.GetPhase(), 4);
    for (int i = 0; i < 200 && p.GetPhase() == 4; ++i) {
        streamed.Update();
        if (p.GetPhase() == 4) Run(p, 1);
    }
    // Planned on the first update after: scheduled for the next bar line.
    EXPECT_EQ(p.GetPhase(), 5);
    EXPECT_EQ(p.GetIncomingSection(), 1);
    EXPECT_EQ(p.GetSyncPosition() % kBar, 0);
    p.Stop(-1, -1.0f);
    p.Update(0.0f);
    sonk::UpdateMaterialPlayers(0.0f);
}

} // namespace

namespace {

// A free-running track that loops its own beat: while a change is scheduled its last pass
// before the change plays out, and a change called off lets it loop again.
TEST_F(TransitionTest, AFreeRunningLoopPlaysOutItsLastPassBeforeAScheduledChange) {
    MusicSpec m = Piece3();
    m.sections[0].tracks.push_back({2, 1, 4, 2, 0, m.sections[0].length, 1}); // flag 1: released by changes
    MusicBankWriter w(kBankId);
    for (i16 v : {1000, 2000, 4000})
        w.addPcmStream(Dc(v, u32(4 * kBar)), 1);
    w.addPcmStream(Dc(500, u32(2 * kBar)), 1);
    w.addPcmStream(Dc(300, u32(kBeat)), 1, 48000, 0, u32(kBeat) - 1); // the loop end is its last frame
    w.addMusic(m);
    image = w.build();
    ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    auto p = Create();
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(*p, 10);
    sonk::MaterialPlayer* loop = sonk::FindMaterialPlayer(p->GetTrackHandle(1));
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(loop->IsLooping());
    ASSERT_EQ(p->ChangeSection(1), 0);
    ASSERT_EQ(p->GetSyncPosition(), kBar);
    EXPECT_TRUE(loop->IsLooping()); // three more passes to go
    RunUntil(*p, [&] { return p->GetSectionPosition() >= 2 * kBeat; });
    EXPECT_TRUE(loop->IsLooping());
    RunUntil(*p, [&] { return p->GetSectionPosition() >= 3 * kBeat + 256; });
    EXPECT_FALSE(loop->IsLooping()); // the pass that ends on the bar line is its last
    ASSERT_EQ(p->ChangeSection(0), 0);
    EXPECT_EQ(p->GetSyncPosition(), -1);
    EXPECT_TRUE(loop->IsLooping());
}

} // namespace
