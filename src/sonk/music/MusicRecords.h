#pragma once
// Read-only views of the records of a music bank ("mabf") that the music player reads: the
// music record, its sections with their tracks, tempo entries, marker lists and automation
// points, the mix states with their transitions, actions, start presets, parameter bindings,
// transition rules and the stinger instruments. Every field read is bounded by the image; each
// field reads with its record version's default where older versions lack it.
#include <cstddef>

#include "common/Types.h"
#include "sonk/bank/BankFile.h"
#include "sonk/config/ConfigRecord.h"

namespace sonk {

class MusicTrackView : public DataRecord {
public:
    MusicTrackView() = default;
    explicit MusicTrackView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 17;
    u8 Version() const { return U8(0); }
    // Version 0 tracks always stop looping while a transition is pending.
    bool StopsLoopOnTransition() const { return Version() == 0 || (U8(1) & 1) != 0; }
    u16 StreamIndex() const { return U16(4); }
    i16 Timing() const { return I16(6); }
    u32 StartOffset() const { return U32(8); }
    i32 EndPosition() const { return Load<i32>(12); }
    i8 Option() const { return Version() >= 2 ? I8(16) : 0; }
};

class TempoEntryView : public DataRecord {
public:
    TempoEntryView() = default;
    explicit TempoEntryView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 16;
    u8 Flags() const { return U8(1); }
    bool HasTempo() const { return (Flags() & 1) != 0; }
    bool HasMeter() const { return (Flags() & 2) != 0; }
    u8 Byte4() const { return U8(4); }
    u8 Byte5() const { return U8(5); }
    i16 Bar() const { return I16(6); }
    f32 Tempo() const { return F32(8); }
    i32 SamplePosition() const { return Load<i32>(12); }
};

class MarkerView : public DataRecord {
public:
    MarkerView() = default;
    explicit MarkerView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 16;
    u8 TempoIndex() const { return U8(1); }
    u32 PackedTime() const { return U32(4); }
    i32 SampleOffset() const { return Load<i32>(8); }
    i32 Value() const { return Load<i32>(12); }
};

class MarkerListView : public DataRecord {
public:
    MarkerListView() = default;
    explicit MarkerListView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 8;
    u16 HeaderSize() const { return U16(2); }
    u16 Count() const { return U16(6); }
    MarkerView Marker(i32 i) const;
};

class AutomationPointView : public DataRecord {
public:
    AutomationPointView() = default;
    explicit AutomationPointView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 16;
    u8 Curve() const { return U8(1); }
    f32 Level() const { return F32(4); }
    f32 Time() const { return F32(8); }
    u32 Position() const { return U32(12); }
};

class SectionView : public DataRecord {
public:
    SectionView() = default;
    explicit SectionView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 88;
    u8 Version() const { return U8(0); }
    i8 OwnIndex() const { return I8(1); }
    u16 HeaderSize() const { return U16(2); }
    u8 NameLength() const { return Version() >= 8 ? U8(4) : 0; }
    u8 TrackCount() const { return U8(5); }
    u16 MarkerListCount() const { return U16(6); }
    i32 EntryPosition() const { return Load<i32>(8); }
    i32 Length() const { return Load<i32>(12); }
    i32 LoopStart() const { return Version() >= 7 ? Load<i32>(16) : EntryPosition(); }
    i32 LoopEnd() const { return Version() >= 7 ? Load<i32>(20) : Length(); }
    u16 TempoEntryCount() const { return Version() >= 8 ? U16(24) : U8(4); }
    u16 TempoIndexAtLoop() const;
    i16 StingerIndex() const { return Version() >= 2 ? I16(28) : -1; }
    u16 AutomationCount() const { return Version() >= 10 ? U16(30) : 0; }
    u8 SyncType() const;
    u8 FadeOutCurve() const { return U8(33); }
    i8 NextSection() const { return I8(34); }
    i8 BridgeSection() const { return I8(35); }
    f32 FadeOutTime() const { return F32(36); }
    f32 FadeOutStart() const { return F32(40); }
    u32 PackedEndTime() const { return U32(44); }
    f32 Volume() const;
    u32 PackedLoopStartTime() const;
    f32 FadeInTime() const { return Version() >= 9 ? F32(56) : 0.0f; }
    f32 StartPosition() const { return Version() >= 9 ? F32(60) : 0.0f; }
    f32 StingerVolume() const { return Version() >= 11 ? F32(64) : 1.0f; }
    u8 FadeInCurve() const { return Version() >= 12 ? U8(68) : U8(33); }
    bool EntryAligned() const { return Version() >= 13 && U8(69) != 0; }
    u32 PackedAlignedEntryTime() const { return Version() >= 13 ? U32(72) : 0; }
    f32 AlignedEntryStart() const { return Version() >= 13 ? F32(76) : 0.0f; }
    f32 AlignedEntryFadeIn() const { return Version() >= 13 ? F32(80) : 0.0f; }
    bool HasBarMap() const { return Version() >= 14 && (U8(70) & 1) != 0; }
    // The bar to enter in `target` from `bar` of this section (index `source`); -1 none.
    i32 BarMapEntry(i32 source, i32 target, i32 bar) const;

    MusicTrackView Track(i32 i) const;
    TempoEntryView TempoEntry(i32 i) const;
    MarkerListView MarkerList(i32 i) const;
    AutomationPointView AutomationPoint(i32 i) const;

private:
    DataRecord Entry(u32 index) const;
};

class MixTransitionView : public DataRecord {
public:
    MixTransitionView() = default;
    explicit MixTransitionView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 32;
    u8 Version() const { return U8(0); }
    f32 StingerVolume() const { return Version() >= 2 ? F32(12) : 1.0f; }
    u8 SyncType() const;
    u8 MorphCurve() const { return U8(18); }
    u8 TimeUnit() const { return U8(19); }
    f32 MorphTime() const { return F32(20); }
    f32 MorphOffset() const { return F32(24); }
    i16 StingerIndex() const { return I16(28); }
};

class MixStateView : public DataRecord {
public:
    MixStateView() = default;
    explicit MixStateView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 32;
    u8 Version() const { return U8(0); }
    bool FilterOn() const { return (U8(1) & 1) != 0; }
    bool PitchInSemitones() const { return (U8(1) & 2) != 0; }
    bool PitchShiftOn() const { return Version() >= 1 && (U8(1) & 4) != 0; }
    u16 HeaderSize() const { return U16(2); }
    u16 OwnIndex() const { return U16(4); }
    u8 NameLength() const { return Version() >= 3 ? U8(6) : 0; }
    u32 TransitionOffset() const { return U32(8); }
    f32 Volume() const { return F32(16); }
    // The ratio, from semitones when the state gives them.
    f32 Pitch() const;
    f32 FilterAmount() const { return F32(24); }
    f32 TempoRate() const { return Version() >= 1 ? F32(28) : 1.0f; }
    // Level of track `track` (0-7) of section `section`; 1.0 where the state has no entry.
    f32 TrackLevel(i32 section, i32 track) const;
    // The transition toward mix state `target` (not this one), of `count` states.
    MixTransitionView Transition(i32 target, i32 count) const;
    // Bytes of the per-section entries: the stride of the first entry.
    u32 EntryStride() const;
    u32 EntriesAt() const { return static_cast<u32>(HeaderSize()) + (Version() >= 3 ? NameAreaSize(NameLength()) : 0); }
};

class ActionView : public DataRecord {
public:
    ActionView() = default;
    explicit ActionView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 25;
    enum Type : u8 { kStop = 1, kChangeSection = 2, kSendRamp = 3 };
    u8 Type() const { return U8(1); }
    f32 StopFade() const { return F32(16); }
    u8 StopCurve() const { return U8(20); }
    i8 Section() const { return I8(16); }
    f32 RampTime() const { return F32(16); }
    f32 RampStopFade() const { return F32(20); }
    u8 SendIndex() const { return U8(24); }
};

class StartPresetView : public DataRecord {
public:
    StartPresetView() = default;
    explicit StartPresetView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 16;
    u8 Type() const { return U8(1); }
    i8 Section() const { return I8(6); }
    i8 MixState() const { return I8(7); }
    f32 StartOffset() const { return Type() == 2 ? F32(8) : 0.0f; }
    u32 PackedStartTime() const { return Type() == 3 ? U32(8) : 0; }
    f32 FadeIn() const { return Type() == 2 || Type() == 3 ? F32(12) : 0.0f; }
};

// A curve record of the bank's curve format with a target and a game-parameter name.
class BindingView : public DataRecord {
public:
    BindingView() = default;
    explicit BindingView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 20;
    enum Target : u8 { kVolume = 1, kPitch = 2, kTrackLevel = 4, kFilterAmount = 5 };
    u8 NameLength() const { return U8(1); }
    u16 HeaderSize() const { return U16(2); }
    u16 PointCount() const { return U16(4); }
    u8 Target() const { return U8(6); }
    u8 TrackIndex() const { return U8(18); }
    u8 Version() const { return U8(0); }
    // At 32 below version 4, else at the header size; the points follow its name block.
    const char* ParameterName() const { return Version() < 4 ? Text(32) : Text(HeaderSize()); }
    u32 PointsAt() const;
    // The curve's value for a parameter value.
    f32 Evaluate(f32 input) const;
};

class RuleView : public DataRecord {
public:
    RuleView() = default;
    explicit RuleView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 12;
    u16 HeaderSize() const { return U16(2); }
    u8 Kind() const { return U8(4); }
    i8 SourceSection() const { return I8(5); }
    i8 TargetSection() const { return I8(6); }
    u32 AreaSize() const { return U32(8); }
};

class VariationView : public DataRecord {
public:
    VariationView() = default;
    explicit VariationView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 32;
    u8 Weight() const { return U8(1); }
    u16 StreamIndex() const { return U16(4); }
    u16 LengthSource() const { return U16(6); }
    f32 Volume() const { return F32(8); }
    u32 Length() const { return U32(12); }
    u32 SampleRate() const { return U32(16); }
    f64 Seconds() const { return SampleRate() != 0 ? static_cast<f64>(Length()) / SampleRate() : 0.0; }
};

// An instrument of "inst" (a stinger).
class InstrumentView : public DataRecord {
public:
    InstrumentView() = default;
    explicit InstrumentView(const DataRecord& r) : DataRecord(r) {}
    u8 Version() const { return U8(0); }
    u16 HeaderSize() const { return U16(2); }
    u8 PickMode() const { return U8(4); }
    u8 VariationCount() const { return U8(5); }
    f32 Volume() const { return Version() >= 3 ? F32(32) : 1.0f; }
    VariationView Variation(i32 i) const;
    // The length in seconds that counts for variation i (its length source's, bit 15 the
    // longest of the instrument).
    f64 CountedSeconds(i32 i) const;
    f64 LongestSeconds() const;
    // The variation a pick value chooses by the pick mode: modes 4 and 5 take the value as the
    // index, mode 1 draws rand() % 100 against the running weights, mode 3 walks the running
    // weights up to the value, others take variation 0. -1 when the choice is not a whole
    // variation of the record.
    i32 PickVariation(i32 value) const;
};

// A music record of "musc".
class MusicView : public DataRecord {
public:
    MusicView() = default;
    explicit MusicView(const DataRecord& r) : DataRecord(r) {}
    static constexpr u32 kSize = 88;
    enum Flags : u8 { kKeepPitch = 1, kNoPan = 8, kLegacyPause = 0x20, kDefaultStopFade = 0x40 };
    u8 Version() const { return U8(0); }
    u16 HeaderSize() const { return U16(2); }
    u8 SectionCount() const { return U8(4); }
    u8 MixStateCount() const { return U8(5); }
    u16 MusicId() const { return U16(8); }
    u8 Flags() const { return U8(10); }
    bool KeepsPitch() const { return (Flags() & kKeepPitch) != 0; }
    bool IgnoresPan() const { return Version() > 2 && (Flags() & kNoPan) != 0; }
    bool LegacyPause() const { return Version() >= 13 && (Flags() & kLegacyPause) != 0; }
    bool HasDefaultStopFade() const { return Version() >= 15 && (Flags() & kDefaultStopFade) != 0; }
    f32 BaseVolume() const { return Version() >= 3 ? F32(40) : 1.0f; }
    i8 HighestSendIndex() const { return Version() >= 4 ? I8(64) : -1; }
    u8 ActionCount() const { return Version() >= 5 ? U8(65) : 0; }
    u8 StartPresetCount() const { return Version() >= 7 ? U8(66) : 0; }
    u8 BindingCount() const { return Version() >= 8 ? U8(67) : 0; }
    u32 SampleRate() const;
    u8 NameLength() const { return Version() >= 9 ? U8(72) : 0; }
    u8 RuleCount() const { return Version() >= 14 ? U8(74) : 0; }
    u8 FirstRuleIndex() const { return Version() >= 14 ? U8(75) : 0; }
    f32 DefaultStopFade() const { return Version() >= 15 ? F32(84) : 0.0f; }

    SectionView Section(i32 i) const;
    MixStateView MixState(i32 i) const;
    ActionView Action(i32 i) const;
    StartPresetView StartPreset(i32 i) const;
    BindingView Binding(i32 i) const;
    RuleView Rule(i32 i) const;

    u32 TableAt() const { return static_cast<u32>(HeaderSize()) + (Version() >= 9 ? NameAreaSize(NameLength()) : 0); }
    // The offset-table slot of entry i of a group, or -1 outside its count.
    i64 Slot(i32 group, i32 i) const;
    enum Group : i32 { kSections = 0, kMixStates, kActions, kStartPresets, kBindings, kRules };

private:
    DataRecord Entry(i32 group, i32 i) const;
};

// Instrument `index` of the bank's "inst" chunk; empty when there is none.
InstrumentView FindInstrument(const BankHeaderView& bank, i32 index);

// Checks every table offset and count of music record `index` of the bank image against the
// record and the image. False with a message naming the bank and the record when one does not
// hold.
bool CheckMusicRecord(const BankHeaderView& bank, i32 index, char* why, std::size_t whySize);

// The music record a music index selects: by music id when bit 30 is set, else by position.
// -1 when none; the position is stored in *position.
i32 FindMusicRecord(const BankHeaderView& bank, u32 musicIndex, MusicView* out);

} // namespace sonk
