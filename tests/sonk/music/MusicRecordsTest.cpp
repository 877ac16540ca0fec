#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sonk/bank/BankFile.h"
#include "sonk/music/MusicRecords.h"
#include "writers/MusicBankWriter.h"

namespace {

using namespace kivo::tools;

MusicSpec Newest() {
    MusicSpec m;
    m.record.version = 15;
    m.record.id = 31;
    m.record.flags10 = 0x49; // keep pitch, no pan, default stop fade
    m.record.volume = 0.5f;
    m.record.byteD = 2;
    m.record.sampleRate = 44100;
    m.record.defaultStopFade = 1.25f;
    m.record.name = "ExactlySixteen!!";
    SectionSpec s;
    s.version = 14;
    s.index = 0;
    s.name = "A";
    s.entry = 100;
    s.length = 96000;
    s.loopStart = 200;
    s.loopEnd = 90000;
    s.tempoAtLoop = 1;
    s.stinger = 3;
    s.syncType = 7;
    s.next = 0;
    s.bridge = 1;
    s.volume = 0.75f;
    s.fadeInTime = 0.5f;
    s.stingerVolume = 0.25f;
    s.fadeInCurve = 4;
    s.fadeOutCurve = 2;
    s.barMap = {{-1, 3, 5}};
    s.tracks = {{2, 1, 3, 1, 480, 96000, 1}};
    s.tempo = {{}};
    s.markerLists = {{{0, 0x00010002u, 12, 77}}};
    s.automation = {{1, 0.5f, 0.25f, 4800}};
    m.sections = {s, s};
    m.sections[1].index = 1;
    MixStateSpec mix;
    mix.version = 3;
    mix.flags = 2 | 4;
    mix.name = "Calm";
    mix.volume = 0.8f;
    mix.pitch = 12.0f; // semitones
    mix.tempoRate = 1.5f;
    mix.trackLevels = {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}, {1, 1, 1, 1, 1, 1, 1, 0.9f}};
    mix.transitions = {{2, 0.6f, 6, 1, 3, 2.0f, -0.5f, 4}};
    MixStateSpec other = mix;
    other.index = 1;
    m.mixStates = {mix, other};
    m.actions = {{1, 0.75f, 0, 3}, {2, 0, 0, 0, 1}, {3, 1.5f, 0.25f, 0, 0, 2}};
    m.presets = {{3, 1, 1, 0, MusicTimeWord(2, 1, 0), 0.5f}};
    m.bindings = {{4, 4, 5, 0, 1, "tension", {{0, 0, 0}, {1, 1, 0}}}};
    m.rules = {{1, 0, 1, {{16, {1, 0, 0, 0}}}}};
    return m;
}

struct Bank {
    explicit Bank(const MusicSpec& m, u16 bankId = 7) {
        MusicBankWriter w(bankId);
        w.addPcmStream(std::vector<i16>(64), 1);
        w.addPcmStream(std::vector<i16>(64), 1);
        w.addPcmStream(std::vector<i16>(64), 1);
        w.addPcmStream(std::vector<i16>(64), 1);
        w.addMusic(m);
        StingerSpec st;
        st.record.version = 3;
        st.record.volume = 0.5f;
        st.variations = {{1, 0, 0x8000, 1.0f, 48000, 48000}, {2, 1, 0, 0.5f, 96000, 48000}};
        w.addStinger(st);
        bytes = w.build();
        header = sonk::BankHeaderView(bytes.data());
        sonk::FindMusicRecord(header, 0, &music);
    }
    Bytes bytes;
    sonk::BankHeaderView header;
    sonk::MusicView music;
};

TEST(MusicRecordsTest, TheNewestVersionsGiveTheWrittenValues) {
    Bank b(Newest());
    const sonk::MusicView& m = b.music;
    ASSERT_TRUE(m);
    char why[200] = {};
    EXPECT_TRUE(sonk::CheckMusicRecord(b.header, 0, why, sizeof why)) << why;
    EXPECT_EQ(m.MusicId(), 31);
    EXPECT_TRUE(m.KeepsPitch());
    EXPECT_TRUE(m.IgnoresPan());
    EXPECT_TRUE(m.HasDefaultStopFade());
    EXPECT_FLOAT_EQ(m.DefaultStopFade(), 1.25f);
    EXPECT_FLOAT_EQ(m.BaseVolume(), 0.5f);
    EXPECT_EQ(m.SampleRate(), 44100u);
    EXPECT_EQ(m.HighestSendIndex(), 2);
    // A 16-character name takes a 32-byte block before the table.
    EXPECT_EQ(m.TableAt(), 96u + 32u);
    EXPECT_EQ(m.SectionCount(), 2);
    EXPECT_EQ(m.RuleCount(), 1);
    EXPECT_EQ(m.FirstRuleIndex(), 2 + 2 + 3 + 1 + 1);

    const sonk::SectionView s = m.Section(0);
    EXPECT_EQ(s.Version(), 14);
    EXPECT_EQ(s.Length(), 96000);
    EXPECT_EQ(s.LoopStart(), 200);
    EXPECT_EQ(s.LoopEnd(), 90000);
    EXPECT_EQ(s.TempoEntryCount(), 1);
    EXPECT_EQ(s.TempoIndexAtLoop(), 1);
    EXPECT_EQ(s.StingerIndex(), 3);
    EXPECT_EQ(s.SyncType(), 7);
    EXPECT_EQ(s.NextSection(), 0); // its own index: it loops
    EXPECT_EQ(s.BridgeSection(), 1);
    EXPECT_FLOAT_EQ(s.Volume(), 0.75f);
    EXPECT_FLOAT_EQ(s.StingerVolume(), 0.25f);
    EXPECT_EQ(s.FadeInCurve(), 4);
    EXPECT_EQ(s.BarMapEntry(0, 1, 1), 3);
    EXPECT_EQ(s.BarMapEntry(0, 1, 0), -1);
    const sonk::MusicTrackView t = s.Track(0);
    EXPECT_EQ(t.StreamIndex(), 3);
    EXPECT_EQ(t.Timing(), 1);
    EXPECT_EQ(t.StartOffset(), 480u);
    EXPECT_EQ(t.Option(), 1);
    EXPECT_TRUE(t.StopsLoopOnTransition());
    EXPECT_FLOAT_EQ(s.TempoEntry(0).Tempo(), 120.0f);
    const sonk::MarkerView mk = s.MarkerList(0).Marker(0);
    EXPECT_EQ(mk.PackedTime(), 0x00010002u);
    EXPECT_EQ(mk.Value(), 77);
    EXPECT_EQ(s.AutomationPoint(0).Position(), 4800u);
    EXPECT_FALSE(s.Track(1));

    const sonk::MixStateView mix = m.MixState(0);
    EXPECT_FLOAT_EQ(mix.Pitch(), 2.0f);
    EXPECT_TRUE(mix.PitchShiftOn());
    EXPECT_FLOAT_EQ(mix.TempoRate(), 1.5f);
    EXPECT_FLOAT_EQ(mix.TrackLevel(0, 2), 0.3f);
    EXPECT_FLOAT_EQ(mix.TrackLevel(1, 7), 0.9f);
    const sonk::MixTransitionView tr = mix.Transition(1, 2);
    EXPECT_EQ(tr.SyncType(), 6);
    EXPECT_FLOAT_EQ(tr.StingerVolume(), 0.6f);
    EXPECT_FLOAT_EQ(tr.MorphOffset(), -0.5f);
    EXPECT_EQ(tr.StingerIndex(), 4);
    EXPECT_FALSE(mix.Transition(0, 2));

    EXPECT_FLOAT_EQ(m.Action(0).StopFade(), 0.75f);
    EXPECT_EQ(m.Action(1).Section(), 1);
    EXPECT_EQ(m.Action(2).SendIndex(), 2);
    EXPECT_EQ(m.StartPreset(0).Section(), 1);
    EXPECT_EQ(m.StartPreset(0).PackedStartTime(), MusicTimeWord(2, 1, 0));
    EXPECT_STREQ(m.Binding(0).ParameterName(), "tension");
    EXPECT_EQ(m.Binding(0).Target(), 4);
    EXPECT_EQ(m.Binding(0).TrackIndex(), 5);
    EXPECT_EQ(m.Rule(0).TargetSection(), 1);
    EXPECT_EQ(m.Rule(0).AreaSize(), 12u); // one instruction of 8 + 4 bytes

    const sonk::InstrumentView inst(sonk::MusicBankView(b.header).instruments.Record(0));
    EXPECT_FLOAT_EQ(inst.Volume(), 0.5f);
    EXPECT_DOUBLE_EQ(inst.CountedSeconds(0), 2.0); // the longest
    EXPECT_DOUBLE_EQ(inst.CountedSeconds(1), 1.0); // variation 0's
}

TEST(MusicRecordsTest, TheOldestVersionsGiveTheDefaults) {
    MusicSpec m = Newest();
    m.record.version = 0;
    m.record.sampleRate = 32000;
    for (SectionSpec& s : m.sections) {
        s.version = 0;
        s.syncType = 5; // stored as 2
    }
    for (MixStateSpec& x : m.mixStates) {
        x.version = 0;
        x.flags = 4;
        for (MixTransitionSpec& t : x.transitions) {
            t.version = 0;
            t.syncType = 1;
        }
    }
    Bank b(m);
    const sonk::MusicView& v = b.music;
    ASSERT_TRUE(v);
    char why[200] = {};
    EXPECT_TRUE(sonk::CheckMusicRecord(b.header, 0, why, sizeof why)) << why;
    EXPECT_FLOAT_EQ(v.BaseVolume(), 1.0f);
    EXPECT_EQ(v.SampleRate(), 32000u); // from section 0
    EXPECT_FALSE(v.IgnoresPan());
    EXPECT_FALSE(v.HasDefaultStopFade());
    EXPECT_EQ(v.ActionCount(), 0);
    EXPECT_EQ(v.StartPresetCount(), 0);
    EXPECT_EQ(v.BindingCount(), 0);
    EXPECT_EQ(v.RuleCount(), 0);
    EXPECT_FALSE(v.StartPreset(0));
    const sonk::SectionView s = v.Section(1);
    EXPECT_EQ(s.OwnIndex(), 1);
    EXPECT_EQ(s.TempoEntryCount(), 1);
    EXPECT_EQ(s.LoopStart(), 100);
    EXPECT_EQ(s.LoopEnd(), 96000);
    EXPECT_EQ(s.StingerIndex(), -1);
    EXPECT_EQ(s.AutomationCount(), 0);
    EXPECT_EQ(s.U8(32), 2);
    EXPECT_EQ(s.SyncType(), 5);
    EXPECT_FLOAT_EQ(s.Volume(), 1.0f);
    EXPECT_FLOAT_EQ(s.StingerVolume(), 1.0f);
    EXPECT_FLOAT_EQ(s.FadeInTime(), 0.0f);
    EXPECT_EQ(s.FadeInCurve(), 2);     // the fade-out curve's byte
    EXPECT_EQ(s.Track(0).Option(), 1); // the track's own version
    EXPECT_EQ(s.BarMapEntry(1, 0, 1), -1);
    const sonk::MixStateView mix = v.MixState(0);
    EXPECT_FALSE(mix.PitchShiftOn());
    EXPECT_FLOAT_EQ(mix.TempoRate(), 1.0f);
    EXPECT_FLOAT_EQ(mix.TrackLevel(0, 1), 0.2f);
    EXPECT_FLOAT_EQ(mix.Transition(1, 2).StingerVolume(), 1.0f);
    EXPECT_EQ(mix.Transition(1, 2).SyncType(), 1);
}

// Where the record's tables point outside the bank, the check names the bank, the record and
// the table entry.
TEST(MusicRecordsTest, OffsetsAndCountsOutsideTheBankAreNamed) {
    Bank b(Newest(), 9);
    const u32 musicAt = u32(b.music.Data() - b.bytes.data());
    struct Case {
        const char* what;
        u32 at; // offset in the bank
        u32 value;
        u32 bytes;
        const char* expected;
    } cases[] = {
        {"section offset", musicAt + b.music.TableAt(), 0x7FFFFFF0u, 4, "section 0 lies outside"},
        {"header size", musicAt + 2, 0xFFF0, 2, "offset table lies outside"},
        {"track stream", u32(b.music.Section(1).Track(0).Data() - b.bytes.data()) + 4, 9, 2, "stream 9"},
        {"marker count", u32(b.music.Section(0).MarkerList(0).Data() - b.bytes.data()) + 6, 4000, 2, "marker list 0"},
        {"binding points", u32(b.music.Binding(0).Data() - b.bytes.data()) + 4, 900, 2, "binding 0"},
        {"preset section", u32(b.music.StartPreset(0).Data() - b.bytes.data()) + 6, 5, 1, "start preset 0"},
    };
    for (const Case& c : cases) {
        Bytes copy = b.bytes;
        std::memcpy(copy.data() + c.at, &c.value, c.bytes);
        char why[200] = {};
        EXPECT_FALSE(sonk::CheckMusicRecord(sonk::BankHeaderView(copy.data()), 0, why, sizeof why)) << c.what;
        EXPECT_NE(std::string(why).find("music bank 9, music record 0: "), std::string::npos) << why;
        EXPECT_NE(std::string(why).find(c.expected), std::string::npos) << c.what << ": " << why;
    }
    char why[200] = {};
    EXPECT_FALSE(sonk::CheckMusicRecord(b.header, 1, why, sizeof why));
    EXPECT_NE(std::string(why).find("no such record"), std::string::npos);
}

TEST(MusicRecordsTest, MusicIsFoundByIndexOrById) {
    MusicSpec m = Newest();
    MusicBankWriter w(3);
    w.addPcmStream(std::vector<i16>(64), 1);
    for (u16 id : {40, 41, 41}) {
        m.record.id = id;
        m.sections[0].tracks[0].stream = 0;
        m.sections[1].tracks[0].stream = 0;
        w.addMusic(m);
    }
    const Bytes bytes = w.build();
    const sonk::BankHeaderView h(bytes.data());
    sonk::MusicView v;
    EXPECT_EQ(sonk::FindMusicRecord(h, 0x40000000u | 41u, &v), 1);
    EXPECT_EQ(sonk::FindMusicRecord(h, 2, &v), 2);
    EXPECT_EQ(sonk::FindMusicRecord(h, 3, &v), -1);
    EXPECT_EQ(sonk::FindMusicRecord(h, 0x40000000u | 42u, &v), -1);
}

} // namespace
