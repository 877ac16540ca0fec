#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "../sequence/SequenceFixture.h"
#include "sonk/bank/BankFile.h"
#include "sonk/object/SoundTypes.h"
#include "sonk/stream/StreamReader.h"

namespace {

using kivo::tools::SequenceRecordSpec;
using kivo::tools::SoundRecordSpec;
namespace ev = kivo::tools::seqevent;

SequenceRecordSpec Seq(u8 weight, u8 group, u8 version = 3) {
    SequenceRecordSpec s;
    s.version = version;
    s.weight = weight;
    s.group = group;
    s.events = {ev::note(0), ev::end()}; // lives while its track lives
    return s;
}

SequenceRecordSpec Ranged(float start, float end, u8 version = 3) {
    SequenceRecordSpec s = Seq(0, 0, version);
    s.hasRange = true;
    s.rangeStart = start;
    s.rangeEnd = end;
    return s;
}

// A seed whose first draw of rand() % 101 satisfies the predicate.
template <typename P> unsigned SeedFor(P&& wanted) {
    for (unsigned seed = 1; seed < 100000; ++seed) {
        std::srand(seed);
        if (wanted(std::rand() % 101)) return seed;
    }
    ADD_FAILURE() << "no seed";
    return 1;
}

class SoundTypes : public sonk_test::SequenceFixture {
protected:
    // Sound 0 is `sound`, referring to every sequence in order; a plain sound 1 follows so the
    // first record is bounded by the second.
    void LoadTyped(SoundRecordSpec sound, const std::vector<SequenceRecordSpec>& sequences, bool material = false) {
        kivo::tools::SoundBankWriter w(kivo::tools::SoundBankWriter::Kind::Sound, kBankId);
        sound.id = 100;
        sound.category = 4;
        sound.sequences.clear();
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            sound.sequences.push_back(static_cast<u16>(i));
            w.addRawRecord("seq ", kivo::tools::sequenceRecord(sequences[i]));
        }
        w.addSound(sound);
        SoundRecordSpec plain;
        plain.id = 101;
        plain.category = 4;
        plain.sequences = {0};
        w.addSound(plain);
        if (material) {
            kivo::tools::MaterialSpec m;
            m.data = kivo::tools::pcm16Tone(4000, 1, 440.0f, 48000);
            w.addRawRecord("mtrl", kivo::tools::materialRecord(m));
        }
        image = w.build();
    }
    void Register() { ASSERT_EQ(sonk::LoadBankFromMemory(&bank, image.data(), nullptr, 0), 0); }
    u8* RecordBytes(i32 index) {
        const sonk::SoundBankView view(sonk::BankHeaderView(image.data()));
        return const_cast<u8*>(view.Sound(index).Data());
    }
    // The "seq " indexes the sound's sequence players play, in the order they were started.
    std::vector<i32> Started(sonk::Handle h) {
        std::vector<i32> out;
        sonk::PlainSoundObject* s = Sound(h);
        if (s == nullptr) return out;
        for (i32 i = 0; i < s->sequenceCount; ++i) {
            sonk::SequencePlayer* p = sonk::FindSequencePlayer(s->sequenceHandles[i]);
            if (p == nullptr) continue;
            for (i32 k = 0; k < 16; ++k)
                if (sonk::SequenceRecordOf(s->bank, k).Data() == p->Record().Data()) out.push_back(k);
        }
        return out;
    }
    // A new instance of sound 0, played and then stopped and released.
    std::vector<i32> PlayOnce(unsigned seed = 0) {
        const sonk::Handle h = Create(0);
        EXPECT_NE(h, 0u);
        if (h == 0) return {};
        if (seed != 0) std::srand(seed);
        EXPECT_EQ(Sound(h)->Play(0, 0.0f, 0.0f, 0.0f), 0);
        std::vector<i32> started = Started(h);
        Sound(h)->Stop(0, 0.0f);
        for (int i = 0; i < 3; ++i)
            Update(0.01f);
        EXPECT_EQ(Sound(h), nullptr);
        return started;
    }
    u8 LastGroup() { return RecordBytes(0)[1]; }
};

using V = std::vector<i32>;

TEST_F(SoundTypes, RandomSoundSkipsARepeatWithoutReplacementAndAlwaysPlaysUnweightedGroups) {
    SoundRecordSpec s;
    s.type = 2;
    LoadTyped(s, {Seq(100, 1), Seq(0, 2)});
    Register();
    EXPECT_EQ(LastGroup(), 0xFF) << "nothing chosen yet";
    EXPECT_EQ(PlayOnce(), (V{1, 0})) << "the weight-0 group first, then the draw";
    EXPECT_EQ(LastGroup(), 0);
    EXPECT_EQ(PlayOnce(), (V{1})) << "a repeat with no other weighted group plays nothing drawn";
    EXPECT_EQ(LastGroup(), 0xFF);
    EXPECT_EQ(PlayOnce(), (V{1, 0}));
}

TEST_F(SoundTypes, RandomSoundWithRepeatAllowedPlaysTheSameGroupAgain) {
    SoundRecordSpec s;
    s.type = 2;
    s.flags25 = 0x20;
    LoadTyped(s, {Seq(100, 1)});
    Register();
    EXPECT_EQ(PlayOnce(), (V{0}));
    EXPECT_EQ(PlayOnce(), (V{0}));
}

TEST_F(SoundTypes, RandomSoundDrawsAgainstTheRunningSumOfWeights) {
    SoundRecordSpec s;
    s.type = 2;
    s.flags25 = 0x20;
    // Groups are formed by the first reference's group id: references 0 and 1 are one group.
    LoadTyped(s, {Seq(20, 1), Seq(99, 1), Seq(20, 2)});
    Register();
    struct Case {
        int low, high;
        V started;
        u8 last;
    };
    for (const Case& c : {Case{0, 20, {0, 1}, 0}, Case{21, 40, {2}, 2}, Case{41, 100, {}, 0xFF}}) {
        const unsigned seed = SeedFor([&](int r) { return r >= c.low && r <= c.high; });
        EXPECT_EQ(PlayOnce(seed), c.started) << "draw in " << c.low << "-" << c.high;
        EXPECT_EQ(LastGroup(), c.last);
    }
}

TEST_F(SoundTypes, RandomRepeatIsReplacedByTheHeaviestOtherGroup) {
    SoundRecordSpec s;
    s.type = 2;
    LoadTyped(s, {Seq(30, 1), Seq(30, 2), Seq(40, 3)});
    Register();
    RecordBytes(0)[1] = 0; // group 0 was played last
    EXPECT_EQ(PlayOnce(SeedFor([](int r) { return r <= 30; })), (V{2}));
    EXPECT_EQ(LastGroup(), 2);
}

TEST_F(SoundTypes, SequentialSoundRotatesAcrossInstancesAndPlaysFlaggedGroupsEveryTime) {
    SoundRecordSpec s;
    s.type = 3;
    LoadTyped(s, {Seq(0, 1), Seq(1, 9), Seq(0, 2), Seq(0, 3)});
    Register();
    EXPECT_EQ(PlayOnce(), (V{1, 0}));
    EXPECT_EQ(PlayOnce(), (V{1, 2}));
    EXPECT_EQ(PlayOnce(), (V{1, 3}));
    EXPECT_EQ(PlayOnce(), (V{1, 0}));
}

TEST_F(SoundTypes, IntervalSoundDrawsOnlyWhileFewerThanTheMaximumPlayAndLivesUntilStopped) {
    SoundRecordSpec s;
    s.type = 4;
    s.intervalMinMs = 100;
    s.intervalMaxMs = 100;
    s.maxGroups = 1;
    LoadTyped(s, {Seq(50, 1), Seq(50, 2)});
    Register();
    const sonk::Handle h = Create(0);
    auto* sound = static_cast<sonk::IntervalSound*>(Sound(h));
    EXPECT_FLOAT_EQ(sound->intervalTimer, 0.1f);
    ASSERT_EQ(sound->Play(0, 0.0f, 0.0f, 0.0f), 0);
    ASSERT_EQ(Started(h).size(), 1u) << "one drawn group at the start";
    for (int i = 0; i < 30; ++i)
        Update(0.01f);
    EXPECT_EQ(Started(h).size(), 1u) << "no new group while the maximum plays";
    EXPECT_FLOAT_EQ(sound->intervalTimer, 0.1f) << "the timer waits too";

    for (auto& t : tracks.tracks)
        t->live = false; // the note ends; its sequence player finishes
    Update(0.01f);
    Update(0.01f);
    EXPECT_TRUE(Started(h).empty());
    EXPECT_EQ(sound->state, sonk::ObjectBase::kPlaying) << "alive with no sequence player";
    const f32 before = sound->intervalTimer;
    Update(0.01f);
    EXPECT_LT(sound->intervalTimer, before);
    for (int i = 0; i < 12 && Started(h).empty(); ++i)
        Update(0.01f);
    EXPECT_EQ(Started(h).size(), 1u) << "a new group after the interval";

    sound->Stop(0, 0.0f);
    for (int i = 0; i < 3; ++i)
        Update(0.01f);
    EXPECT_EQ(Sound(h), nullptr);
}

TEST_F(SoundTypes, IntervalRangeWrittenBackwardsTakesItsMinimum) {
    SoundRecordSpec s;
    s.type = 4;
    s.intervalMinMs = 500;
    s.intervalMaxMs = 100;
    s.maxGroups = 1;
    LoadTyped(s, {Seq(50, 1)});
    Register();
    for (int i = 0; i < 3; ++i) {
        const sonk::Handle h = Create(0);
        EXPECT_FLOAT_EQ(static_cast<sonk::IntervalSound*>(Sound(h))->intervalTimer, 0.5f);
        Sound(h)->Stop(0, 0.0f);
        Update(0.01f);
    }
}

TEST_F(SoundTypes, SwitchSoundStartsTheSequencesWhoseRangeHoldsItsParameter) {
    struct Case {
        const char* name;
        bool byOffset;
        u8 seqVersion;
        f32 value; // written to the default and to the distance
        V started;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    for (const Case& c : {Case{"default", false, 3, 0.5f, {1}}, Case{"default", true, 3, 0.25f, {0}},
                          Case{"distance", false, 3, 0.75f, {1}}, Case{"distance", false, 2, 0.25f, {0}},
                          Case{"NotAParameter", false, 3, 0.75f, {0}}, Case{"default", false, 1, 0.5f, {}},
                          Case{"default", false, 3, nan, {}}}) {
        SoundRecordSpec s;
        s.type = 5;
        s.version = 12;
        s.name = "amb";
        s.switchParameter = c.name;
        s.switchNameByOffset = c.byOffset;
        LoadTyped(s, {Ranged(0.0f, 0.5f, c.seqVersion), Ranged(0.5f, 1.0f, c.seqVersion)});
        Register();
        const sonk::Handle h = Create(0);
        ASSERT_NE(h, 0u) << c.name;
        EXPECT_STREQ(sonk::SoundRecordView(Sound(h)->record).SwitchParameterName(), c.name);
        Sound(h)->gameParameterDefault = c.value;
        Sound(h)->distance = c.value;
        ASSERT_EQ(Sound(h)->Play(0, 0.0f, 0.0f, 0.0f), 0);
        EXPECT_EQ(Started(h), c.started) << c.name << " at " << c.value << ", sequence version " << int(c.seqVersion);
        sonk::GetSoundObjectManager()->StopAll(0.0f);
        for (int i = 0; i < 3; ++i)
            Update(0.01f);
        sonk::UnloadBank(&bank, true);
        sonk::GetBankManager()->Tick(0.01f);
    }
}

TEST_F(SoundTypes, RecordsNamingBytesOutsideThemselvesAreRefused) {
    struct Case {
        const char* what;
        void (*patch)(u8* record);
    };
    for (const Case& c : {Case{"extra block past the record", [](u8* r) { r[2] = 0xF0, r[3] = 0x7F; }},
                          Case{"name offset past the record", [](u8* r) { r[96 + 16 + 2] = 0xF0, r[96 + 16 + 3] = 0x7F; }},
                          Case{"references past the record", [](u8* r) { r[5] = 200; }}}) {
        SoundRecordSpec s;
        s.type = 5;
        s.version = 12;
        s.name = "amb";
        s.switchParameter = "default";
        s.switchNameByOffset = true;
        LoadTyped(s, {Ranged(0.0f, 1.0f)});
        c.patch(RecordBytes(0));
        Register();
        i32 rc = 0;
        EXPECT_EQ(Create(0, &rc), 0u) << c.what;
        EXPECT_EQ(rc, -1) << c.what;
        EXPECT_NE(Create(1, &rc), 0u) << "the bank's other sounds still play";
        sonk::GetSoundObjectManager()->StopAll(0.0f);
        Update(0.01f);
        sonk::UnloadBank(&bank, true);
        sonk::GetBankManager()->Tick(0.01f);
    }
}

TEST_F(SoundTypes, ASwitchNameRunningPastTheRecordSwitchesOnTheDefault) {
    SoundRecordSpec s;
    s.type = 5;
    s.version = 12;
    s.name = "amb";
    s.switchParameter = "distance";
    LoadTyped(s, {Ranged(0.0f, 0.5f), Ranged(0.5f, 1.0f)});
    u8* r = RecordBytes(0);
    // Point the name at the record's last byte, which is not a terminator.
    const u8* next = RecordBytes(1);
    const u32 size = static_cast<u32>(next - r);
    r[size - 1] = 'x';
    r[96 + 16 + 0] = 1;
    const u32 at = size - 1 - (96 + 16);
    r[96 + 16 + 2] = static_cast<u8>(at), r[96 + 16 + 3] = static_cast<u8>(at >> 8);
    Register();
    const sonk::Handle h = Create(0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(sonk::SoundRecordView(Sound(h)->record).SwitchParameterName(), nullptr);
    Sound(h)->gameParameterDefault = 0.75f;
    Sound(h)->distance = 0.25f;
    ASSERT_EQ(Sound(h)->Play(0, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(Started(h), (V{1}));
}

// Answers nothing until opened, so a streamed bank stays loading its head.
struct GatedReader : sonk::StreamReader {
    i32 Read(const sonk::StreamReadRequest& r) override {
        if (!open || r.fileOffset < 0 || static_cast<std::size_t>(r.fileOffset) >= file.size()) return 0;
        const i32 n = std::min<i32>(r.count, static_cast<i32>(file.size()) - r.fileOffset);
        std::memcpy(r.destination, file.data() + r.fileOffset, static_cast<std::size_t>(n));
        return n;
    }
    kivo::tools::Bytes file;
    bool open = false;
};

class Placeholders : public SoundTypes {
protected:
    void LoadStreamed() {
        SoundRecordSpec s;
        s.version = 22;
        LoadTyped(s, {Seq(1, 0)}, true);
        reader.file = image;
        window.assign(8192, 0);
        ASSERT_EQ(sonk::LoadStreamingBank(&bank, window.data(), 8192, &reader, 0), 0);
        for (int i = 0; i < 4; ++i)
            sonk::GetBankManager()->Tick(0.01f);
    }
    void OpenBank() {
        reader.open = true;
        for (int i = 0; i < 8; ++i)
            sonk::GetBankManager()->Tick(0.01f);
    }
    GatedReader reader;
    std::vector<u8> window;
};

TEST_F(Placeholders, StandInWhileTheBankLoadsAndHandOverWhatWasSet) {
    LoadStreamed();
    const sonk::Handle h = Create(0x40000000u | 100u);
    ASSERT_NE(h, 0u);
    sonk::PlainSoundObject* p = Sound(h);
    ASSERT_TRUE(p->IsPlaceholder());
    EXPECT_EQ(p->GetSoundId(), static_cast<i32>(0x40000000u | 100u));
    EXPECT_EQ(p->lookupId, 0xFFFFFFFFu);
    EXPECT_EQ(sonk::GetSoundObjectManager()->FirstInBucket(p->lookupId), nullptr) << "never in the table";
    EXPECT_EQ(p->SetVolume(0, 0.25f, 0.0f), 0);
    EXPECT_EQ(p->Pause(0, 0.0f), 0);
    EXPECT_EQ(p->Play(0, 0.0f, 0.2f, 0.5f), 0);
    for (int i = 0; i < 3; ++i)
        Update(0.01f);
    EXPECT_TRUE(Sound(h)->IsPlaceholder()) << "waits while the bank loads";

    OpenBank();
    Update(0.01f);
    sonk::PlainSoundObject* real = Sound(h);
    ASSERT_NE(real, nullptr) << "the same handle";
    EXPECT_FALSE(real->IsPlaceholder());
    EXPECT_EQ(real->GetSoundId(), 100);
    EXPECT_FLOAT_EQ(real->volumeFade.target, 0.25f);
    EXPECT_EQ(real->pauseCount, 1);
    EXPECT_EQ(real->state, sonk::ObjectBase::kWaiting) << "the play request";
    EXPECT_FLOAT_EQ(real->startOffset, 0.2f);
    EXPECT_FLOAT_EQ(real->startDelay, 0.0f);
    EXPECT_FLOAT_EQ(real->randomVolume, 1.0f);
    EXPECT_EQ(real->lookupId, (u32{kBankId} << 16) | 100u);
    EXPECT_EQ(sonk::GetSoundObjectManager()->FirstInBucket(real->lookupId), real);
    EXPECT_TRUE(listener.released.empty()) << "the placeholder's release is not the sound's";
    real->Resume(0, 0.0f);
    Update(0.01f);
    EXPECT_EQ(real->state, sonk::ObjectBase::kPlaying);
}

TEST_F(Placeholders, WaitForAFreeBlockAndStopWhenTheSoundCannotBeMade) {
    LoadStreamed();
    // The update walks the newest first: c, b, missing, then a.
    const sonk::Handle a = Create(0), missing = Create(9), b = Create(0), c = Create(0);
    ASSERT_NE(c, 0u);
    i32 rc = 0;
    EXPECT_EQ(Create(0, &rc), 0u);
    EXPECT_EQ(rc, static_cast<i32>(0x82000002u)) << "four placeholders fill the pool";
    OpenBank();
    Sound(a)->Stop(0, 0.0f);
    Update(0.01f);
    EXPECT_EQ(Sound(a), nullptr);
    for (sonk::Handle h : {missing, b, c})
        EXPECT_TRUE(Sound(h)->IsPlaceholder()) << "no free block in that pass";
    Update(0.01f);
    for (sonk::Handle h : {b, c}) {
        ASSERT_NE(Sound(h), nullptr);
        EXPECT_FALSE(Sound(h)->IsPlaceholder());
    }
    ASSERT_NE(Sound(missing), nullptr);
    EXPECT_EQ(Sound(missing)->state, sonk::ObjectBase::kStopping) << "its construction failed";
    Update(0.01f);
    EXPECT_EQ(Sound(missing), nullptr);
    EXPECT_TRUE(listener.released.empty()) << "placeholders release silently";
}

} // namespace
