#pragma once
// Musical time (bar, beat, tick) and the tempo segments that convert it to and from sample
// positions of a section, with the unit conversions and the grid that transitions use.
#include "common/Types.h"

namespace sonk {

class SectionView;
struct TempoSegment;

enum TimeUnit : i32 { kUnitSeconds = 0, kUnitSamples = 1, kUnitTicks = 2, kUnitBeats = 3, kUnitBars = 4 };

// 0-1 no grid, 2-4 next 1-3 ticks, 5-6 next 1-2 beats, 7-10 next 1, 2, 4, 8 bars, 11 end of
// section, 12-19 the markers of marker list 0-7.
enum SyncType : i32 {
    kSyncNone = 0,
    kSyncImmediate = 1,
    kSyncTick = 2,
    kSyncTwoTicks = 3,
    kSyncThreeTicks = 4,
    kSyncBeat = 5,
    kSyncTwoBeats = 6,
    kSyncBar = 7,
    kSyncTwoBars = 8,
    kSyncFourBars = 9,
    kSyncEightBars = 10,
    kSyncSectionEnd = 11,
    kSyncMarkerList0 = 12,
};

struct MusicTime {
    i16 bar = 0;
    i8 beat = 0;
    i8 tick = 0;

    MusicTime() = default;
    MusicTime(i32 b, i32 be, i32 t) : bar(static_cast<i16>(b)), beat(static_cast<i8>(be)), tick(static_cast<i8>(t)) {}
    // bar | beat << 16 | tick << 24
    static MusicTime Unpack(u32 packed);
    u32 Pack() const;

    void Normalize(const TempoSegment& segment);
    void NextTick(const TempoSegment& segment);
    void PrevTick(const TempoSegment& segment);
    void RoundUpToBar();
    void Subtract(const MusicTime& other, const TempoSegment& segment);
    void QuantizeDown(i32 syncType);
    void Advance(i32 syncType, const TempoSegment& segment);
    bool IsNegative() const { return bar < 0 || (bar == 0 && (beat < 0 || (beat == 0 && tick < 0))); }

    friend bool operator==(const MusicTime& a, const MusicTime& b) {
        return a.bar == b.bar && a.beat == b.beat && a.tick == b.tick;
    }
    friend bool operator<(const MusicTime& a, const MusicTime& b) {
        if (a.bar != b.bar) return a.bar < b.bar;
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.tick < b.tick;
    }
};

struct TempoSegment {
    i32 startSample = 0;
    i32 endSample = 0; // -1 when the music ends here
    MusicTime startTime, endTime;
    i32 meterBar = 0;
    i32 entryIndex = 0;
    u8 hasTempo = 0;
    u8 hasMeter = 0;
    f32 tempo = 0.0f;
    u8 ticksPerBar = 0;
    u8 ticksPerBeat = 0;
    i32 samplesPerTick = 0;
    i32 samplesPerBeat = 0;
    i32 samplesPerBar = 0;
    i32 sampleRate = 0;

    void Reset() { *this = TempoSegment(); }
    void Clear();
    // A tempo of 0 or no ticks per beat converts as a segment without tempo.
    bool Timed() const { return hasTempo != 0 && tempo > 0.0f && ticksPerBeat != 0; }
    // 0, or -1 (cleared) for an entry outside the section or a tempo with no meter before it.
    i32 Load(const SectionView& section, i32 entryIndex, i32 sampleRate);
    void SetPlain(i32 start, i32 end, i32 rate);
    MusicTime TimeAt(i32 samplePos) const;
    i32 SampleAt(MusicTime t) const;
    i32 SampleAtMarker(u32 packedTime, i32 sampleOffset) const;
    MusicTime GridTime(MusicTime now, i32 syncType) const;
    f32 Convert(i32 from, i32 to, f32 x) const;
};

// The time of a tempo entry as Load reads it: (bar, beat, tick) for a tempo-only entry, else
// (bar, 0, 0).
MusicTime TempoEntryTime(const SectionView& section, i32 entry);
// The section-relative sample of a musical time; 0 for a negative time. `out` receives the
// segment of the entry in force (cleared when the section is missing).
i32 SampleAtTime(const SectionView& section, i32 sampleRate, MusicTime t, TempoSegment& out);

} // namespace sonk
