#include "sonk/music/MusicTime.h"

#include <cmath>
#include <limits>

#include "sonk/music/MusicRecords.h"

namespace sonk {

namespace {

i32 Div(i32 a, i32 b) {
    return b == 0 ? 0 : a / b;
}

// Truncates into the int32 range, so that an extreme tempo cannot overflow the conversion.
i32 ToSamples(f32 v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<i32>::max();
    if (v <= -2147483520.0f) return std::numeric_limits<i32>::min();
    return static_cast<i32>(v);
}

} // namespace

MusicTime MusicTime::Unpack(u32 packed) {
    MusicTime t;
    t.bar = static_cast<i16>(packed & 0xFFFF);
    t.beat = static_cast<i8>((packed >> 16) & 0xFF);
    t.tick = static_cast<i8>((packed >> 24) & 0xFF);
    return t;
}

u32 MusicTime::Pack() const {
    return static_cast<u32>(static_cast<u16>(bar)) | (static_cast<u32>(static_cast<u8>(beat)) << 16) |
           (static_cast<u32>(static_cast<u8>(tick)) << 24);
}

void MusicTime::Normalize(const TempoSegment& s) {
    const i32 perBar = s.ticksPerBar, perBeat = s.ticksPerBeat;
    const i32 total = static_cast<i32>(bar) * perBar + static_cast<i32>(beat) * perBeat + tick;
    const i32 b = Div(total, perBar);
    const i32 rest = total - b * perBar;
    const i32 be = Div(rest, perBeat);
    bar = static_cast<i16>(b);
    beat = static_cast<i8>(be);
    tick = static_cast<i8>(rest - be * perBeat);
}

void MusicTime::NextTick(const TempoSegment& s) {
    tick = static_cast<i8>(tick + 1);
    Normalize(s);
}

void MusicTime::PrevTick(const TempoSegment& s) {
    tick = static_cast<i8>(tick - 1);
    Normalize(s);
}

void MusicTime::RoundUpToBar() {
    if (beat > 0 || tick > 0) {
        bar = static_cast<i16>(bar + 1);
        beat = 0;
        tick = 0;
    }
}

void MusicTime::Subtract(const MusicTime& o, const TempoSegment& s) {
    bar = static_cast<i16>(bar - o.bar);
    beat = static_cast<i8>(beat - o.beat);
    tick = static_cast<i8>(tick - o.tick);
    Normalize(s);
}

void MusicTime::QuantizeDown(i32 type) {
    auto down = [](i32 v, i32 m) { return (v / m) * m; };
    switch (type) {
    case kSyncTwoTicks:
        tick = static_cast<i8>(down(tick, 2));
        break;
    case kSyncThreeTicks:
        tick = static_cast<i8>(down(tick, 3));
        break;
    case kSyncBeat:
        tick = 0;
        break;
    case kSyncTwoBeats:
        beat = static_cast<i8>(down(beat, 2));
        tick = 0;
        break;
    case kSyncBar:
        beat = 0;
        tick = 0;
        break;
    case kSyncTwoBars:
    case kSyncFourBars:
    case kSyncEightBars:
        bar = static_cast<i16>(down(bar, type == kSyncTwoBars ? 2 : type == kSyncFourBars ? 4 : 8));
        beat = 0;
        tick = 0;
        break;
    default:
        break;
    }
}

void MusicTime::Advance(i32 type, const TempoSegment& s) {
    i32 b = bar, be = beat, t = tick;
    switch (type) {
    case kSyncTick:
        t += 1;
        break;
    case kSyncTwoTicks:
        t += 2;
        break;
    case kSyncThreeTicks:
        t += 3;
        break;
    case kSyncBeat:
        be += 1;
        break;
    case kSyncTwoBeats:
        be += 2;
        break;
    case kSyncBar:
        b += 1;
        break;
    case kSyncTwoBars:
        b += 2;
        break;
    case kSyncFourBars:
        b += 4;
        break;
    case kSyncEightBars:
        b += 8;
        break;
    default:
        break;
    }
    if (t >= s.ticksPerBeat) {
        be += 1;
        t = 0;
    }
    if (be * s.ticksPerBeat + t >= s.ticksPerBar) {
        b += 1;
        be = 0;
        t = 0;
    }
    *this = MusicTime(b, be, t);
}

void TempoSegment::Clear() {
    meterBar = 0;
    hasTempo = 0;
    hasMeter = 0;
    tempo = 0.0f;
    ticksPerBar = 0;
    ticksPerBeat = 0;
    samplesPerTick = 0;
    samplesPerBeat = 0;
    samplesPerBar = 0;
}

MusicTime TempoEntryTime(const SectionView& section, i32 entry) {
    const TempoEntryView e = section.TempoEntry(entry);
    if ((e.Flags() & 3) == 1) return MusicTime(e.Bar(), static_cast<i8>(e.Byte4()), static_cast<i8>(e.Byte5()));
    return MusicTime(e.Bar(), 0, 0);
}

i32 TempoSegment::Load(const SectionView& section, i32 n, i32 rate) {
    if (n < 0 || n >= section.TempoEntryCount()) {
        Clear();
        return -1;
    }
    const TempoEntryView e = section.TempoEntry(n);
    hasTempo = e.HasTempo() ? 1 : 0;
    hasMeter = e.HasMeter() ? 1 : 0;
    startSample = e.SamplePosition();
    startTime = TempoEntryTime(section, n);
    entryIndex = n;
    if (n + 1 < section.TempoEntryCount()) {
        endSample = section.TempoEntry(n + 1).SamplePosition();
        endTime = TempoEntryTime(section, n + 1);
    } else {
        endSample = section.Length();
        endTime = MusicTime::Unpack(section.PackedEndTime());
    }
    sampleRate = rate;
    if (hasTempo == 0) {
        const u8 meter = hasMeter;
        Clear();
        hasMeter = meter;
        return 0;
    }
    tempo = e.Tempo();
    i32 meterEntry = -1;
    for (i32 i = n; i >= 0; --i) {
        if (section.TempoEntry(i).HasMeter()) {
            meterEntry = i;
            break;
        }
    }
    if (meterEntry < 0) {
        Clear();
        return -1;
    }
    const TempoEntryView m = section.TempoEntry(meterEntry);
    const bool both = (m.Flags() & 3) == 3;
    ticksPerBar = both ? m.Byte5() : 0;
    ticksPerBeat = both ? m.Byte4() : 0;
    meterBar = m.Bar();
    // A tempo of 0 or a meter without ticks would make the sizes infinite: no tempo then.
    if (!Timed()) {
        samplesPerTick = samplesPerBeat = samplesPerBar = 0;
        return 0;
    }
    const f32 s = 60.0f / tempo;
    samplesPerBeat = ToSamples(s * static_cast<f32>(rate));
    samplesPerTick = ToSamples(s / static_cast<f32>(ticksPerBeat) * static_cast<f32>(rate));
    samplesPerBar =
        ToSamples(s * static_cast<f32>(ticksPerBar) / static_cast<f32>(ticksPerBeat) * static_cast<f32>(rate));
    return 0;
}

void TempoSegment::SetPlain(i32 start, i32 end, i32 rate) {
    startSample = start;
    endSample = end;
    sampleRate = rate;
}

MusicTime TempoSegment::TimeAt(i32 pos) const {
    if (!Timed() || pos < startSample) return startTime;
    if (pos > endSample) return endTime;
    i32 c = pos - startSample;
    const i32 bars = Div(c, samplesPerBar);
    c -= samplesPerBar * bars;
    const i32 beats = Div(c, samplesPerBeat);
    c -= samplesPerBeat * beats;
    const i32 ticks = Div(c, samplesPerTick);
    MusicTime t(startTime.bar + bars, startTime.beat + beats, startTime.tick + ticks);
    t.Normalize(*this);
    return t;
}

i32 TempoSegment::SampleAt(MusicTime t) const {
    if (!Timed()) return startSample;
    if (t < startTime) t = startTime;
    if (endTime < t) t = endTime;
    if (t == endTime) return endSample;
    MusicTime d = t;
    d.Subtract(startTime, *this);
    const i64 v = static_cast<i64>(startSample) + static_cast<i64>(d.bar) * samplesPerBar +
                  static_cast<i64>(d.beat) * samplesPerBeat + static_cast<i64>(d.tick) * samplesPerTick;
    return v > std::numeric_limits<i32>::max()   ? std::numeric_limits<i32>::max()
           : v < std::numeric_limits<i32>::min() ? std::numeric_limits<i32>::min()
                                                 : static_cast<i32>(v);
}

i32 TempoSegment::SampleAtMarker(u32 packedTime, i32 sampleOffset) const {
    if (!Timed()) return startSample + sampleOffset;
    return SampleAt(MusicTime::Unpack(packedTime));
}

MusicTime TempoSegment::GridTime(MusicTime now, i32 type) const {
    if (!Timed()) return startTime;
    MusicTime t = startTime < now ? now : startTime;
    t.bar = static_cast<i16>(t.bar - meterBar);
    t.QuantizeDown(type);
    t.bar = static_cast<i16>(t.bar + meterBar);
    return t;
}

f32 TempoSegment::Convert(i32 from, i32 to, f32 x) const {
    if (x == 0.0f || sampleRate <= 0) return 0.0f;
    if (from < kUnitSeconds || from > kUnitBars || to < kUnitSeconds || to > kUnitBars) return 0.0f;
    const bool timed = Timed();
    const f32 rate = static_cast<f32>(sampleRate);
    f32 n = 0.0f;
    switch (from) {
    case kUnitSeconds:
        n = rate * x;
        break;
    case kUnitSamples:
        n = x;
        break;
    case kUnitTicks:
        n = timed ? static_cast<f32>(samplesPerTick) * x : rate * x * 0.125f;
        break;
    case kUnitBeats:
        n = timed ? static_cast<f32>(samplesPerBeat) * x : rate * x * 0.5f;
        break;
    default:
        n = timed ? static_cast<f32>(samplesPerBar) * x : rate * x * 2.0f;
        break;
    }
    const f32 samples = static_cast<f32>(ToSamples(n));
    f32 unit = 1.0f;
    switch (to) {
    case kUnitSeconds:
        unit = rate;
        break;
    case kUnitSamples:
        unit = 1.0f;
        break;
    case kUnitTicks:
        unit = static_cast<f32>(timed ? samplesPerTick : sampleRate / 8);
        break;
    case kUnitBeats:
        unit = static_cast<f32>(timed ? samplesPerBeat : sampleRate / 2);
        break;
    default:
        unit = timed ? static_cast<f32>(samplesPerBar) : rate * 2.0f;
        break;
    }
    return unit != 0.0f ? samples / unit : 0.0f;
}

i32 SampleAtTime(const SectionView& section, i32 rate, MusicTime t, TempoSegment& out) {
    if (t.IsNegative()) return 0;
    if (!section) {
        out.Clear();
        return out.SampleAt(t);
    }
    const i32 count = section.TempoEntryCount();
    i32 chosen = 0;
    for (i32 i = 0; i < count; ++i) {
        chosen = i;
        if (i + 1 >= count || t < TempoEntryTime(section, i + 1)) break;
    }
    out.Load(section, chosen, rate);
    return out.SampleAt(t);
}

} // namespace sonk
