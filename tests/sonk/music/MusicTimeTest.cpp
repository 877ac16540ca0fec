#include <gtest/gtest.h>

#include "sonk/music/MusicRecords.h"
#include "sonk/music/MusicTime.h"
#include "writers/MusicBankWriter.h"

namespace {

using sonk::MusicTime;
using sonk::TempoSegment;

TempoSegment Meter(u8 perBeat, u8 perBar) {
    TempoSegment s;
    s.hasTempo = 1;
    s.hasMeter = 1;
    s.tempo = 120.0f;
    s.ticksPerBeat = perBeat;
    s.ticksPerBar = perBar;
    return s;
}

// A section of the given tempo entries, read back through the bank's views.
struct SectionFixture {
    explicit SectionFixture(std::vector<kivo::tools::TempoEntrySpec> tempo, i32 length = 480000) {
        kivo::tools::SectionSpec s;
        s.length = length;
        s.endTime = MusicTime(10, 0, 0).Pack();
        s.tempo = std::move(tempo);
        bytes = kivo::tools::MusicBankWriter::sectionRecord(s);
        section = sonk::SectionView(sonk::DataRecord(bytes.data(), u32(bytes.size())));
    }
    kivo::tools::Bytes bytes;
    sonk::SectionView section;
};

TEST(MusicTimeTest, PacksAndNormalizesAcrossBarLines) {
    const MusicTime t = MusicTime::Unpack(MusicTime(-3, 2, -1).Pack());
    EXPECT_EQ(t, MusicTime(-3, 2, -1));
    EXPECT_EQ(MusicTime(7, 1, 2).Pack(), 7u | (1u << 16) | (2u << 24));

    const TempoSegment s = Meter(4, 16);
    MusicTime a(1, 3, 3);
    a.NextTick(s);
    EXPECT_EQ(a, MusicTime(2, 0, 0));
    a.PrevTick(s);
    EXPECT_EQ(a, MusicTime(1, 3, 3));

    MusicTime b(0, 3, 2);
    b.Advance(sonk::kSyncBeat, s);
    EXPECT_EQ(b, MusicTime(1, 0, 0));
    MusicTime c(0, 0, 3);
    c.Advance(sonk::kSyncTick, s);
    EXPECT_EQ(c, MusicTime(0, 1, 0));

    MusicTime q(7, 2, 1);
    q.QuantizeDown(sonk::kSyncFourBars);
    EXPECT_EQ(q, MusicTime(4, 0, 0));
    TempoSegment grid = s;
    grid.meterBar = 2;
    EXPECT_EQ(grid.GridTime(MusicTime(7, 1, 0), sonk::kSyncFourBars), MusicTime(6, 0, 0));

    // Without ticks per beat the whole amount stays in the tick.
    MusicTime z(0, 0, 9);
    z.Normalize(TempoSegment());
    EXPECT_EQ(z, MusicTime(0, 0, 9));
}

TEST(MusicTimeTest, LoadsTempoEntriesAndConvertsBothWaysOnSegmentBoundaries) {
    kivo::tools::TempoEntrySpec first; // 120 BPM, 4 ticks a beat, 16 a bar
    kivo::tools::TempoEntrySpec second;
    second.meter = false; // tempo only: bar 2, beat 0, tick 0, meter from the first
    second.bpm = 90.0f;
    second.bar = 2;
    second.byte4 = 0;
    second.byte5 = 0;
    second.sample = 192000;
    SectionFixture f({first, second});

    TempoSegment s;
    ASSERT_EQ(s.Load(f.section, 0, 48000), 0);
    EXPECT_EQ(s.samplesPerBeat, 24000);
    EXPECT_EQ(s.samplesPerTick, 6000);
    EXPECT_EQ(s.samplesPerBar, 96000);
    EXPECT_EQ(s.endSample, 192000);
    EXPECT_EQ(s.endTime, MusicTime(2, 0, 0));

    TempoSegment t;
    ASSERT_EQ(t.Load(f.section, 1, 48000), 0);
    EXPECT_EQ(t.ticksPerBeat, 4);
    EXPECT_EQ(t.meterBar, 0);
    EXPECT_EQ(t.samplesPerBeat, 32000);
    EXPECT_EQ(t.endSample, 480000);
    EXPECT_EQ(t.endTime, MusicTime(10, 0, 0));

    // Samples -> musical time -> samples on and beside the boundaries of both segments.
    for (i32 pos : {0, 96000, 186000, 191999}) {
        EXPECT_EQ(s.SampleAt(s.TimeAt(pos)), pos - pos % 6000) << pos;
    }
    EXPECT_EQ(s.SampleAt(s.TimeAt(192000)), 192000);
    EXPECT_EQ(t.SampleAt(t.TimeAt(192000)), 192000);
    EXPECT_EQ(t.SampleAt(t.TimeAt(192000 + 128000)), 192000 + 128000);
    // Past the end and before the start.
    EXPECT_EQ(s.SampleAt(MusicTime(5, 0, 0)), 192000);
    EXPECT_EQ(t.TimeAt(100), MusicTime(2, 0, 0));

    // NextTick then PrevTick comes back across the tempo change.
    MusicTime m = s.TimeAt(191999);
    EXPECT_EQ(m, MusicTime(1, 3, 3));
    m.NextTick(s);
    EXPECT_EQ(t.SampleAt(m), 192000);
    m.PrevTick(t);
    EXPECT_EQ(s.SampleAt(m), 186000);

    // The section-level look-up takes the later entry on an equal time.
    TempoSegment out;
    EXPECT_EQ(sonk::SampleAtTime(f.section, 48000, MusicTime(2, 0, 0), out), 192000);
    EXPECT_EQ(out.entryIndex, 1);
    EXPECT_EQ(sonk::SampleAtTime(f.section, 48000, MusicTime(2, 1, 0), out), 224000);
    EXPECT_EQ(sonk::SampleAtTime(f.section, 48000, MusicTime(0, -1, 0), out), 0);
}

TEST(MusicTimeTest, AZeroTempoOrMissingMeterConvertsAsNoTempo) {
    kivo::tools::TempoEntrySpec zero;
    zero.bpm = 0.0f;
    kivo::tools::TempoEntrySpec noTicks;
    noTicks.byte4 = 0;
    noTicks.sample = 1000;
    SectionFixture f({zero, noTicks});
    for (i32 entry : {0, 1}) {
        TempoSegment s;
        ASSERT_EQ(s.Load(f.section, entry, 48000), 0);
        EXPECT_FALSE(s.Timed());
        EXPECT_EQ(s.samplesPerBeat, 0);
        EXPECT_EQ(s.TimeAt(5000), s.startTime);
        EXPECT_EQ(s.SampleAt(MusicTime(3, 0, 0)), s.startSample);
        EXPECT_FLOAT_EQ(s.Convert(sonk::kUnitBeats, sonk::kUnitSeconds, 1.0f), 0.5f);
        EXPECT_FLOAT_EQ(s.Convert(sonk::kUnitSeconds, sonk::kUnitBars, 4.0f), 2.0f);
    }

    kivo::tools::TempoEntrySpec tempoOnly;
    tempoOnly.meter = false;
    SectionFixture g({tempoOnly});
    TempoSegment s;
    EXPECT_EQ(s.Load(g.section, 0, 48000), -1);
    EXPECT_EQ(s.tempo, 0.0f);
    EXPECT_EQ(s.Load(g.section, 3, 48000), -1);
}

TEST(MusicTimeTest, ConvertsBetweenUnits) {
    TempoSegment s = Meter(4, 16);
    s.sampleRate = 48000;
    s.samplesPerBeat = 24000;
    s.samplesPerTick = 6000;
    s.samplesPerBar = 96000;
    struct Case {
        i32 from, to;
        f32 x, expected;
    } cases[] = {
        {sonk::kUnitBeats, sonk::kUnitSeconds, 1.0f, 0.5f},
        {sonk::kUnitBars, sonk::kUnitBeats, 1.0f, 4.0f},
        {sonk::kUnitSeconds, sonk::kUnitTicks, 1.0f, 8.0f},
        {sonk::kUnitSamples, sonk::kUnitBeats, 12000.0f, 0.5f},
        {sonk::kUnitTicks, sonk::kUnitSamples, 3.0f, 18000.0f},
        {sonk::kUnitBeats, sonk::kUnitSeconds, 0.0f, 0.0f},
        {sonk::kUnitBeats, 7, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(s.Convert(c.from, c.to, c.x), c.expected) << c.from << "->" << c.to;
}

} // namespace
