// Stingers: the instrument a section change or a mix change plays into its sync point, and the
// stinger players of handle kinds 10 and 11.
#include <cmath>
#include <functional>
#include <vector>

#include "../material/MaterialFixture.h"
#include "MusicSpecs.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/ResultCode.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/music/MusicPlayerManager.h"
#include "sonk/music/StingerPlayer.h"
#include "writers/MusicBankWriter.h"

namespace {

using namespace kivo::tools;
using sonk::MusicPlayer;
using sonk::StingerPlayer;

constexpr i32 kBeat = 6000, kBar = 4 * kBeat; // 480 BPM at 48 kHz

struct Calls : sonk::SoundListener {
    void OnStarted(u64) override { ++started; }
    void OnReleased(u64) override { ++released; }
    void OnMarker(const void*) override {}
    void OnVariationEnded() override { ++ended; }
    int started = 0, released = 0, ended = 0;
};

class StingerTest : public sonk_test::MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        ASSERT_EQ(sonk::CreateMusicManager(32, 2), 0);
        ASSERT_EQ(sonk::StingerPlayerManager::Create(4), 0);
    }
    void TearDown() override {
        sonk::DestroyStingerPlayerManager();
        sonk::ReleaseMusicManager();
        MaterialFixture::TearDown();
    }

    // Section 0 loops over `bars` bars of +1000, section 1 over two of +2000. The stinger
    // (instrument 0, pick mode 4) has variation 0 of +8000 and variation 1 of +16000, both
    // `stingerFrames` long; section 1 names it, so a change into it plays it.
    void Load(i32 bars, u32 stingerFrames) {
        MusicSpec m;
        m.record.version = 15;
        m.record.id = 12;
        m.record.byteB = 1;
        m.record.channelCode = 1;
        m.sections = {sonk_test::BarSection(0, bars, 0, kBar), sonk_test::BarSection(1, 2, 1, kBar)};
        m.sections[1].stinger = 0;
        // Mix state 1 halves section 0's track; a change either way plays the stinger into the
        // bar line it is tied to.
        for (u16 i = 0; i < 2; ++i) {
            MixStateSpec mix;
            mix.index = i;
            const f32 l = i == 0 ? 1.0f : 0.5f;
            mix.trackLevels = {{l, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
            MixTransitionSpec t;
            t.syncType = sonk::kSyncBar;
            t.timeUnit = sonk::kUnitBeats;
            t.stinger = 0;
            mix.transitions = {t};
            m.mixStates.push_back(mix);
        }
        MusicBankWriter w(kBankId);
        w.addPcmStream(std::vector<i16>(std::size_t(bars * kBar), 1000), 1);
        w.addPcmStream(std::vector<i16>(std::size_t(2 * kBar), 2000), 1);
        w.addPcmStream(std::vector<i16>(stingerFrames, 8000), 1);
        w.addPcmStream(std::vector<i16>(stingerFrames, 16000), 1);
        StingerSpec st;
        st.pickMode = 4;
        st.variations = {{1, 2, 0, 1.0f, stingerFrames, 48000}, {1, 3, 1, 1.0f, stingerFrames, 48000}};
        w.addStinger(st);
        // Instrument 1: one variation of a stream that loops over its whole length.
        w.addPcmStream(std::vector<i16>(stingerFrames, 8000), 1, 48000, 0, stingerFrames - 1);
        StingerSpec looping;
        looping.variations = {{1, 4, 0, 1.0f, stingerFrames, 48000}};
        w.addStinger(looping);
        w.addMusic(m);
        image = w.build();
        ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0);
    }

    MusicPlayer* Piece() {
        sonk::Handle h = 0;
        if (sonk::CreateMusic(bank, &h, 0, nullptr, 0, 1, -1) != 0) return nullptr;
        music = h;
        return sonk::FindMusic(h);
    }

    // Master frames with the music and the stinger players updated before each.
    std::vector<f32> Run(int frames, const std::function<bool()>& until = nullptr) {
        std::vector<f32> out;
        for (int f = 0; f < frames && !(until && until()); ++f) {
            sonk::UpdateMusicPlayers(256.0f / 48000.0f);
            sonk::UpdateStingerPlayers(256.0f / 48000.0f);
            sonk_test::RenderMasterFrame(out);
        }
        return out;
    }

    // The first and the last sample from `from` on at which the output lies above `level`.
    static std::pair<i32, i32> Above(const std::vector<f32>& v, f32 level, std::size_t from = 0) {
        i32 first = -1, last = -1;
        for (std::size_t i = from; i < v.size(); ++i)
            if (v[i] > level) {
                if (first < 0) first = i32(i);
                last = i32(i);
            }
        return {first, last};
    }

    sonk::Handle music = 0;
    Calls calls;
};

TEST_F(StingerTest, ALongStingerMovesTheChangeToAPointItCanFillAndEndsOnIt) {
    // Two seconds of stinger, the next bar line under half a second ahead: the change goes to
    // the first bar line at least two seconds away, and the stinger's last sample is the one
    // before it.
    Load(8, 96000);
    MusicPlayer* p = Piece();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(10);
    const i32 now = p->GetSectionPosition();
    ASSERT_EQ(p->ChangeSection(1), 0);
    EXPECT_EQ(p->GetSyncPosition(), 5 * kBar);
    EXPECT_EQ(p->GetTransitionStinger().variation, 0); // a grid point has no marker value
    const std::vector<f32> more = Run(600, [&] { return p->GetSection() == 1 && p->GetPhase() == 2; });
    out.insert(out.end(), more.begin(), more.end());
    const std::vector<f32> tail = Run(20);
    out.insert(out.end(), tail.begin(), tail.end());
    ASSERT_GT(out.size(), std::size_t(5 * kBar + 2000));
    const f32 a = out[100];
    ASSERT_GT(a, 0.001f);
    const auto [first, last] = Above(out, 5.0f * a);
    EXPECT_EQ(first, 5 * kBar - 96000);
    EXPECT_NEAR(last, 5 * kBar - 1, 1); // the resampler's last frame
    EXPECT_GT(first, now);
    EXPECT_NEAR(out[std::size_t(5 * kBar) + 1000], 2.0f * a, 1e-4f); // section 1 alone
    EXPECT_EQ(p->GetTransitionStinger().variation, -1);              // emptied once done
}

TEST_F(StingerTest, ACancelledChangeStopsItsStingerBeforeItSounds) {
    Load(8, 96000);
    MusicPlayer* p = Piece();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    Run(10);
    ASSERT_EQ(p->ChangeSection(1), 0);
    ASSERT_NE(p->GetTransitionStinger().voice, 0u);
    ASSERT_EQ(p->ChangeSection(0), 0);
    EXPECT_EQ(p->GetTransitionStinger().variation, -1);
    const std::vector<f32> out = Run(400);
    EXPECT_EQ(Above(out, 0.1f).first, -1);
}

TEST_F(StingerTest, PlayersResolveByKindTenOrElevenAndGoWithTheirManager) {
    Load(4, 4800);
    sonk::SharedRef<sonk::StingerPlayerManager> m = sonk::GetStingerPlayerManager();
    ASSERT_TRUE(m);
    sonk::Handle a = 0, b = 0;
    ASSERT_EQ(sonk::CreateStingerPlayer(bank, 0, &calls, 5, &a), 0);
    ASSERT_EQ(m->CreatePlayer(&b, sonk::GetBankManager()->FindByHandle(bank), 0, nullptr, 0, sonk::kHandleKindSecondKind10), 0);
    EXPECT_EQ(a & 0xFF, 10u);
    EXPECT_EQ(b & 0xFF, 11u);
    for (sonk::Handle h : {a, b}) {
        sonk::Kind10Object* o = sonk::FindKind10Object(&h);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(static_cast<StingerPlayer*>(o)->handle, h);
        EXPECT_EQ(static_cast<StingerPlayer*>(o)->state, 1);
    }
    const sonk::Handle asMusic = (a & ~u64{0xFF}) | sonk::kHandleKindMusic;
    EXPECT_EQ(sonk::FindKind10Object(&asMusic), nullptr);
    EXPECT_EQ(sonk::CreateStingerPlayer(bank, 7, nullptr, 0, &b), -1); // no such instrument
    EXPECT_EQ(b, 0u);
    // A stop before the start ends it; the manager releases it on its next update.
    static_cast<StingerPlayer*>(sonk::FindKind10Object(&a))->Stop(-1, 0.0f);
    Run(1);
    EXPECT_EQ(sonk::FindKind10Object(&a), nullptr);
    EXPECT_EQ(calls.released, 1);

    sonk::DestroyStingerPlayerManager();
    EXPECT_EQ(sonk::FindStingerPlayer(a), nullptr);
    EXPECT_EQ(&sonk::GetStingerPlayerLock(), &sonk::GetStingerPlayerLock());
}

TEST_F(StingerTest, TheSemitonesOfTheStartSetThePitchRatio) {
    Load(4, 4800);
    struct Case {
        i32 semitones;
        f64 ratio;
        i32 heard; // output samples of the 4800-frame variation
    };
    for (const Case c : {Case{12, 2.0, 2400}, Case{-12, 0.5, 9600}, Case{0, 1.0, 4800}}) {
        SCOPED_TRACE(c.semitones);
        sonk::Handle h = 0;
        ASSERT_EQ(sonk::CreateStingerPlayer(bank, 0, &calls, 0, &h), 0);
        auto* s = static_cast<StingerPlayer*>(sonk::FindKind10Object(&h));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Start(nullptr, sonk::kSyncImmediate, c.semitones, 0.0f), 0);
        EXPECT_EQ(s->Start(nullptr, sonk::kSyncImmediate, 0, 0.0f), -1); // only once
        EXPECT_DOUBLE_EQ(s->GetPitchRatio(), c.ratio);
        EXPECT_EQ(s->state, 5);
        EXPECT_EQ(s->GetSubState(), StingerPlayer::kEnded); // no music to follow
        const std::vector<f32> out = Run(60);
        const auto [first, last] = Above(out, 0.05f);
        EXPECT_LE(first, 1);
        EXPECT_NEAR(last - first + 1, c.heard, 2);
        EXPECT_EQ(sonk::FindKind10Object(&h), nullptr); // finished and released
    }
}

TEST_F(StingerTest, AStingerTimedToAPieceEndsOnItsSyncPointWithTheVariationOfThatPoint) {
    Load(4, 4800);
    MusicPlayer* p = Piece();
    ASSERT_NE(p, nullptr);
    sonk::Handle h = 0;
    ASSERT_EQ(sonk::CreateStingerPlayer(bank, 0, &calls, 0, &h), 0);
    auto* s = static_cast<StingerPlayer*>(sonk::FindKind10Object(&h));
    // The piece does not play yet: the stinger waits.
    ASSERT_EQ(s->Start(p, sonk::kSyncBar, 0, 0.0f), 0);
    EXPECT_EQ(s->state, 2);
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(4);
    // Bar 1 is the first bar line at least the variation's length ahead; it starts on a bar.
    EXPECT_EQ(s->state, 5);
    EXPECT_EQ(s->GetVariation(), 0);
    EXPECT_EQ(s->GetSubState(), StingerPlayer::kVoiceStarted);
    const std::vector<f32> more = Run(200, [&] { return sonk::FindKind10Object(&h) == nullptr; });
    out.insert(out.end(), more.begin(), more.end());
    const f32 a = out[300];
    const auto [first, last] = Above(out, 5.0f * a);
    EXPECT_EQ(first, kBar - 4800);
    EXPECT_NEAR(last, kBar - 1, 1);
    EXPECT_EQ(calls.started, 1);
    EXPECT_EQ(calls.ended, 1);

    // On the beat grid the next point off a bar start picks the second variation (+16000).
    ASSERT_EQ(sonk::CreateStingerPlayer(bank, 0, &calls, 0, &h), 0);
    s = static_cast<StingerPlayer*>(sonk::FindKind10Object(&h));
    Run(4);
    ASSERT_EQ(s->Start(p, sonk::kSyncBeat, 0, 0.0f), 0);
    EXPECT_EQ(s->GetVariation(), 1);
    const std::vector<f32> beat = Run(100, [&] { return sonk::FindKind10Object(&h) == nullptr; });
    EXPECT_GT(Above(beat, 10.0f * a).first, 0);
}

TEST_F(StingerTest, AMixChangePlaysItsStingerIntoItsBarLineAndACancelSilencesIt) {
    Load(4, 4800);
    MusicPlayer* p = Piece();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Play(0.0f, 0.0f, 0.0f), 0);
    std::vector<f32> out = Run(4);
    ASSERT_EQ(p->ChangeMixState(1), 0);
    EXPECT_EQ(p->GetMixPhase(), 2);
    EXPECT_EQ(p->GetMixStartPosition(), kBar); // the first bar line the stinger can fill
    EXPECT_NE(p->GetMixStinger().voice, 0u);
    const std::vector<f32> more = Run(200, [&] { return p->GetMixPhase() == 1 && p->GetSectionPosition() > kBar; });
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(p->GetMixState(), 1);
    const std::vector<f32> settled = Run(12);
    out.insert(out.end(), settled.begin(), settled.end());
    ASSERT_GT(out.size(), std::size_t(kBar + 2000));
    const f32 a = out[300];
    const auto [first, last] = Above(out, 5.0f * a);
    EXPECT_EQ(first, kBar - 4800);
    EXPECT_NEAR(last, kBar - 1, 1);
    EXPECT_NEAR(out[std::size_t(kBar) + 2000], 0.5f * a, 1e-4f); // the morph, at once on the bar line

    // Back to state 0 on the next bar line, then called off before its stinger sounds: the
    // stinger goes with the change.
    ASSERT_EQ(p->ChangeMixState(0), 0);
    EXPECT_EQ(p->GetMixStartPosition(), 2 * kBar);
    ASSERT_NE(p->GetMixStinger().voice, 0u);
    ASSERT_EQ(p->ChangeMixState(1), 0);
    EXPECT_EQ(p->GetMixPhase(), 1);
    EXPECT_EQ(p->GetMixStinger().voice, 0u);
    const std::vector<f32> after = Run(100);
    EXPECT_EQ(Above(after, 5.0f * a).first, -1);
}

TEST_F(StingerTest, ReleasingTheLoopLetsALoopingStingerPlayOut) {
    Load(4, 4800);
    sonk::Handle once = 0, looping = 0;
    ASSERT_EQ(sonk::CreateStingerPlayer(bank, 0, &calls, 0, &once), 0);
    ASSERT_EQ(sonk::CreateStingerPlayer(bank, 1, &calls, 0, &looping), 0);
    auto* a = static_cast<StingerPlayer*>(sonk::FindKind10Object(&once));
    auto* b = static_cast<StingerPlayer*>(sonk::FindKind10Object(&looping));
    EXPECT_EQ(a->ReleaseLoop(), -1); // no voice yet
    ASSERT_EQ(a->Start(nullptr, sonk::kSyncImmediate, 0, 0.0f), 0);
    ASSERT_EQ(b->Start(nullptr, sonk::kSyncImmediate, 0, 0.0f), 0);
    EXPECT_EQ(a->ReleaseLoop(), -1); // its material does not loop
    Run(60);
    ASSERT_EQ(sonk::FindKind10Object(&looping), b); // still going round
    ASSERT_EQ(b->ReleaseLoop(), 0);
    // What the voice has queued ahead still plays, then it ends.
    Run(100, [&] { return sonk::FindKind10Object(&looping) == nullptr; });
    EXPECT_EQ(sonk::FindKind10Object(&looping), nullptr);
}

} // namespace
