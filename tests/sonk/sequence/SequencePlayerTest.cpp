#include <cstring>

#include "SequenceFixture.h"
#include "sonk/sequence/SequencePlayer.h"

namespace {

using kivo::tools::BindingSpec;
using kivo::tools::Bytes;
using kivo::tools::SequenceRecordSpec;
namespace ev = kivo::tools::seqevent;

class SequencePlayerTest : public sonk_test::SequenceFixture {
protected:
    // A started player over a record of its own, without a parent sound.
    sonk::SequencePlayer* Play(const SequenceRecordSpec& spec, f32 offset = 0.0f) {
        records.push_back(kivo::tools::sequenceRecord(spec));
        const Bytes& r = records.back();
        sonk::Handle h = 0;
        EXPECT_EQ(
            sonk::GetSequencePlayerManager()->Create(&h, 0, sonk::DataRecord(r.data(), static_cast<u32>(r.size()))), 0);
        sonk::SequencePlayer* p = sonk::FindSequencePlayer(h);
        EXPECT_EQ(p->Start(offset, 0.0f), 0);
        return p;
    }
    void Run(sonk::SequencePlayer* p, int steps, f32 dt) {
        for (int i = 0; i < steps && p->GetState() != sonk::SequencePlayer::kFinished; ++i)
            p->Update(dt);
    }
    std::vector<u32> TrackIndexes() const {
        std::vector<u32> v;
        for (const auto& t : tracks.tracks)
            v.push_back(t->trackIndex);
        return v;
    }
    std::vector<Bytes> records = std::vector<Bytes>(); // reserved in each test so records stay put
};

TEST_F(SequencePlayerTest, LoopsRepeatTheirDrawnCountAndAKeyOffBreaksThem) {
    records.reserve(8);
    SequenceRecordSpec twice;
    twice.events = {ev::loopStart(2, 2), ev::note(1), ev::wait(100), ev::loopEnd(), ev::note(9), ev::end()};
    sonk::SequencePlayer* p = Play(twice);
    Run(p, 20, 0.1f);
    EXPECT_EQ(TrackIndexes(), (std::vector<u32>{1, 1, 1, 9})) << "a count of 2 repeats the body twice";

    tracks.tracks.clear();
    SequenceRecordSpec reversed; // a maximum below the minimum takes the minimum
    reversed.events = {ev::loopStart(1, 3), ev::note(1), ev::wait(100), ev::loopEnd(), ev::end()};
    Run(Play(reversed), 20, 0.1f);
    EXPECT_EQ(tracks.tracks.size(), 4u);

    tracks.tracks.clear();
    SequenceRecordSpec forever;
    forever.events = {ev::loopStart(0, 0), ev::note(1), ev::wait(100), ev::loopEnd(), ev::note(9), ev::end()};
    p = Play(forever);
    Run(p, 10, 0.1f);
    EXPECT_EQ(tracks.tracks.size(), 10u) << "counts 0 and 0 loop for ever";
    p->KeyOff();
    Run(p, 10, 0.1f);
    EXPECT_EQ(TrackIndexes().back(), 9u) << "the next loop end falls through";
    EXPECT_EQ(tracks.tracks.size(), 11u);
}

TEST_F(SequencePlayerTest, AStartOffsetFastForwardsTheProgram) {
    records.reserve(2);
    SequenceRecordSpec s;
    s.events = {ev::wait(1000), ev::note(1), ev::wait(3000), ev::note(2), ev::wait(1000), ev::end()};
    sonk::SequencePlayer* p = Play(s, 2.5f);
    p->Update(0.01f);
    ASSERT_EQ(tracks.tracks.size(), 1u);
    EXPECT_NEAR(tracks.Last()->startOffset, 1.5f, 1e-5f) << "1.5 s into the first note";
    Run(p, 14, 0.1f);
    EXPECT_EQ(tracks.tracks.size(), 1u);
    p->Update(0.1f);
    p->Update(0.1f);
    EXPECT_EQ(TrackIndexes(), (std::vector<u32>{1, 2}));
    EXPECT_FLOAT_EQ(tracks.Last()->startOffset, 0.0f);
    EXPECT_FALSE(tracks.tracks[0]->live) << "one note at a time";
}

TEST_F(SequencePlayerTest, AParameterWaitPassesOnlyOnCrossingItsThreshold) {
    records.reserve(2);
    SequenceRecordSpec s;
    // The first step after the start skips parameter waits; a short wait comes first.
    s.events = {ev::wait(10), ev::waitParameter("zeroone_slot1", 1, 0.5f), ev::note(1), ev::wait(1000), ev::end()};
    sonk::SequencePlayer* p = Play(s);
    const u32 event = p->Record().U16(6) + 8;
    p->Update(0.0f);
    p->SetParameterSlot(1, 0.7f);
    p->Update(0.1f);
    EXPECT_TRUE(tracks.tracks.empty()) << "the first check only arms it";
    EXPECT_EQ(p->Record().U8(event + 9), 1u) << "armed in the bank bytes";
    p->SetParameterSlot(1, 0.2f);
    p->Update(0.1f);
    p->SetParameterSlot(1, 0.4f);
    p->Update(0.1f);
    EXPECT_TRUE(tracks.tracks.empty()) << "falling, then rising below the threshold";
    p->SetParameterSlot(1, 0.5f);
    p->Update(0.1f);
    EXPECT_EQ(tracks.tracks.size(), 1u);
    EXPECT_EQ(p->Record().U8(event + 9), 0u);
}

TEST_F(SequencePlayerTest, BindingsFollowAMovingParameter) {
    records.reserve(2);
    SequenceRecordSpec s;
    s.events = {ev::note(1), ev::wait(10000), ev::end()};
    BindingSpec volume;
    volume.name = "zeroone_slot0";
    volume.target = 1;
    volume.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    BindingSpec pitch = volume;
    pitch.target = 2;
    pitch.points = {{0.0f, 0.5f}, {1.0f, 2.0f}};
    BindingSpec send = volume;
    send.target = 6;
    send.targetIndex = 1; // slots 0 and 1 both address send 0
    send.points = {{0.0f, -20.0f}, {1.0f, -20.0f}};
    BindingSpec off = volume;
    off.target = 2;
    off.points.clear(); // no points: not evaluated
    s.bindings = {volume, pitch, send, off};
    sonk::SequencePlayer* p = Play(s);
    p->SetVolume(0.8f);
    p->SetParameterSlot(0, 0.25f);
    p->Update(0.01f);
    ASSERT_NE(tracks.Last(), nullptr);
    sonk_test::FakeTrack* t = tracks.Last();
    EXPECT_NEAR(t->volume, 0.8f * 0.25f, 1e-5f);
    EXPECT_NEAR(t->pitch, 0.875f, 1e-5f);
    EXPECT_NEAR(t->sends[0], 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(t->sends[1], 1.0f);
    p->SetParameterSlot(0, 0.75f);
    p->Update(0.01f);
    EXPECT_NEAR(t->volume, 0.8f * 0.75f, 1e-5f);
    EXPECT_NEAR(t->pitch, 1.625f, 1e-5f);
}

TEST_F(SequencePlayerTest, ASilencingVolumeBindingStopsTheNoteAndStartsItAgain) {
    records.reserve(2);
    SequenceRecordSpec s;
    s.events = {ev::note(4), ev::wait(10000), ev::end()};
    BindingSpec volume;
    volume.name = "zeroone_slot0";
    volume.silence = true;
    volume.points = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    s.bindings = {volume};
    sonk::SequencePlayer* p = Play(s);
    p->SetParameterSlot(0, 1.0f);
    p->Update(0.01f);
    ASSERT_EQ(tracks.tracks.size(), 1u);
    p->SetParameterSlot(0, 0.0f);
    p->Update(0.01f);
    EXPECT_FALSE(tracks.tracks[0]->live);
    p->Update(0.01f);
    EXPECT_EQ(tracks.tracks.size(), 1u);
    p->SetParameterSlot(0, 0.5f);
    p->Update(0.01f);
    EXPECT_EQ(TrackIndexes(), (std::vector<u32>{4, 4})) << "the same note again";
}

TEST_F(SequencePlayerTest, MalformedLengthsEndTheProgramAndWaitsOfEqualBoundsAreExact) {
    records.reserve(6);
    struct Case {
        const char* what;
        Bytes bad;
    };
    const Case cases[] = {
        {"zero length", ev::raw(3, 0, 0, 8)},
        {"past the record", ev::raw(3, 250, 0, 8)},
        {"second part past the record", ev::raw(3, 4, 250, 8)},
    };
    for (const Case& c : cases) {
        tracks.tracks.clear();
        SequenceRecordSpec s;
        s.events = {ev::note(1), c.bad, ev::note(2), ev::end()};
        sonk::SequencePlayer* p = Play(s);
        Run(p, 5, 0.1f);
        EXPECT_EQ(TrackIndexes(), std::vector<u32>{1}) << c.what;
        tracks.tracks[0]->live = false;
        p->Update(0.1f);
        EXPECT_EQ(p->GetState(), sonk::SequencePlayer::kFinished) << c.what;
    }

    tracks.tracks.clear();
    SequenceRecordSpec s; // a random range of 99..100 ms is 100 ms
    s.events = {ev::wait(10), ev::note(1), ev::randomWait(99, 100), ev::note(2), ev::wait(1000), ev::end()};
    sonk::SequencePlayer* p = Play(s);
    p->Update(0.0f);
    p->Update(0.01f);
    p->Update(0.05f);
    EXPECT_EQ(tracks.tracks.size(), 1u);
    p->Update(0.06f);
    EXPECT_EQ(TrackIndexes(), (std::vector<u32>{1, 2}));
}

TEST_F(SequencePlayerTest, MarkersReachTheSoundsListenerAndTheSoundEndsWithItsPlayers) {
    SequenceRecordSpec s;
    s.events = {ev::marker(3, "intro"), ev::note(1), ev::wait(200), ev::marker(4, "outro"), ev::end()};
    Load({s});
    const sonk::Handle h = Create(0);
    ASSERT_EQ(Sound(h)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    Update(0.01f);
    EXPECT_EQ(listener.markers, std::vector<std::string>{"intro"});
    ASSERT_NE(Player(h), nullptr);
    EXPECT_FLOAT_EQ(tracks.Last()->volume, 0.5f) << "the sound's volume";
    Update(0.25f);
    EXPECT_EQ(listener.markers, (std::vector<std::string>{"intro", "outro"}));
    EXPECT_EQ(listener.numbers, (std::vector<u32>{3, 4}));
    tracks.Last()->live = false; // the note has played out
    Update(0.01f);
    EXPECT_EQ(Player(h), nullptr);
    Update(0.01f);
    EXPECT_EQ(Sound(h), nullptr);
    EXPECT_EQ(listener.released, std::vector<u64>{50});
}

} // namespace
