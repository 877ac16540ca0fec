#include "sonk/music/MusicRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sonk/curve/BindingCurve.h"

namespace sonk {

namespace {

// Entry `slot` of the offset table at `table`; empty for a missing slot or an offset outside.
DataRecord ViaSlot(const DataRecord& r, u64 table, u64 slot) {
    const u64 at = table + 4u * slot;
    if (at > 0xFFFFFFFFu || !r.Has(static_cast<u32>(at), 4)) return {};
    const u32 offset = r.U32(static_cast<u32>(at));
    if (offset == 0xFFFFFFFFu) return {};
    return r.At(offset);
}

// Stored sync types of old records name the grid types from 2 on three steps lower.
u8 OldSync(u8 stored, bool old, u8 from) {
    return old && stored >= from ? static_cast<u8>(stored + 3) : stored;
}

} // namespace

MarkerView MarkerListView::Marker(i32 i) const {
    if (i < 0 || i >= Count()) return {};
    const u64 at = HeaderSize() + static_cast<u64>(MarkerView::kSize) * static_cast<u32>(i);
    return at <= 0xFFFFFFFFu ? MarkerView(At(static_cast<u32>(at))) : MarkerView();
}

u16 SectionView::TempoIndexAtLoop() const {
    if (Version() >= 8) return U16(26);
    if (Version() >= 6) return U8(72);
    return 0;
}

u8 SectionView::SyncType() const {
    return OldSync(U8(32), Version() < 5, 2);
}

f32 SectionView::Volume() const {
    if (Version() >= 8) return F32(48);
    if (Version() >= 6) return F32(64);
    return 1.0f;
}

u32 SectionView::PackedLoopStartTime() const {
    if (Version() >= 8) return U32(52);
    if (Version() >= 6) return U32(68);
    return 0;
}

i32 SectionView::BarMapEntry(i32 source, i32 target, i32 bar) const {
    if (!HasBarMap() || target == source || bar < 0) return -1;
    const DataRecord map = At(U16(84));
    const i32 columns = map.U16(6), rows = map.U16(8);
    const i32 row = target > source ? target - 1 : target;
    if (row < 0 || row >= rows || bar >= columns) return -1;
    const u64 at = map.U16(2) + 2u * (static_cast<u64>(row) * static_cast<u32>(columns) + static_cast<u32>(bar));
    if (at > 0xFFFFFFFFu || !map.Has(static_cast<u32>(at), 2)) return -1;
    const i16 v = map.I16(static_cast<u32>(at));
    return v < 0 ? -1 : v;
}

DataRecord SectionView::Entry(u32 index) const {
    const u32 table = HeaderSize() + (Version() >= 8 ? NameAreaSize(NameLength()) : 0);
    return ViaSlot(*this, table, index);
}

MusicTrackView SectionView::Track(i32 i) const {
    if (i < 0 || i >= TrackCount()) return {};
    return MusicTrackView(Entry(static_cast<u32>(i)));
}

TempoEntryView SectionView::TempoEntry(i32 i) const {
    if (i < 0 || i >= TempoEntryCount()) return {};
    return TempoEntryView(Entry(TrackCount() + static_cast<u32>(i)));
}

MarkerListView SectionView::MarkerList(i32 i) const {
    if (i < 0 || i >= MarkerListCount()) return {};
    return MarkerListView(Entry(TrackCount() + TempoEntryCount() + static_cast<u32>(i)));
}

AutomationPointView SectionView::AutomationPoint(i32 i) const {
    if (i < 0 || i >= AutomationCount()) return {};
    return AutomationPointView(Entry(TrackCount() + TempoEntryCount() + MarkerListCount() + static_cast<u32>(i)));
}

u8 MixTransitionView::SyncType() const {
    return OldSync(U8(17), Version() == 0, 2);
}

f32 MixStateView::Pitch() const {
    const f32 p = F32(20);
    return PitchInSemitones() ? std::pow(2.0f, p / 12.0f) : p;
}

u32 MixStateView::EntryStride() const {
    return U16(EntriesAt() + 2);
}

f32 MixStateView::TrackLevel(i32 section, i32 track) const {
    if (section < 0 || track < 0 || track > 7) return 1.0f;
    const u32 stride = EntryStride();
    if (stride < 48) return 1.0f;
    const u64 at =
        EntriesAt() + static_cast<u64>(stride) * static_cast<u32>(section) + 16u + 4u * static_cast<u32>(track);
    if (at > 0xFFFFFFFFu || !Has(static_cast<u32>(at), 4)) return 1.0f;
    return F32(static_cast<u32>(at));
}

MixTransitionView MixStateView::Transition(i32 target, i32 count) const {
    if (target < 0 || target >= count || target == OwnIndex()) return {};
    const u32 slot = static_cast<u32>(target > OwnIndex() ? target - 1 : target);
    const u64 at = static_cast<u64>(TransitionOffset()) + MixTransitionView::kSize * slot;
    return at <= 0xFFFFFFFFu ? MixTransitionView(At(static_cast<u32>(at))) : MixTransitionView();
}

u32 BindingView::PointsAt() const {
    return (Version() < 4 ? 32u : static_cast<u32>(HeaderSize())) + NameAreaSize(NameLength());
}

f32 BindingView::Evaluate(f32 input) const {
    return EvaluateBindingPoints(*this, PointsAt(), input);
}

VariationView InstrumentView::Variation(i32 i) const {
    if (i < 0 || i >= VariationCount()) return {};
    return VariationView(At(HeaderSize() + VariationView::kSize * static_cast<u32>(i)));
}

f64 InstrumentView::LongestSeconds() const {
    f64 longest = 0.0;
    for (i32 k = 0; k < VariationCount(); ++k)
        longest = std::max(longest, Variation(k).Seconds());
    return longest;
}

i32 InstrumentView::PickVariation(i32 value) const {
    const i32 count = VariationCount();
    i32 chosen = 0;
    switch (PickMode()) {
    case 4:
    case 5:
        chosen = value;
        break;
    case 1: {
        const i32 draw = std::rand() % 100;
        i32 sum = 0;
        chosen = count;
        for (i32 k = 0; k < count; ++k) {
            sum += Variation(k).Weight();
            if (draw < sum) {
                chosen = k;
                break;
            }
        }
        break;
    }
    case 3: {
        i32 sum = 0;
        chosen = count;
        for (i32 k = 0; k < count; ++k) {
            sum += Variation(k).Weight();
            if (sum >= value) {
                chosen = k;
                break;
            }
        }
        break;
    }
    default:
        break;
    }
    if (chosen < 0 || chosen >= count) return -1;
    const u64 at = u64(HeaderSize()) + u64(VariationView::kSize) * u64(chosen);
    return at <= 0xFFFFFFFFu && Has(u32(at), VariationView::kSize) ? chosen : -1;
}

InstrumentView FindInstrument(const BankHeaderView& bank, i32 index) {
    const MusicBankView view(bank);
    const DataRecord r = view.Instrument(index);
    return InstrumentView(r);
}

f64 InstrumentView::CountedSeconds(i32 i) const {
    const VariationView v = Variation(i);
    if (!v) return 0.0;
    if ((v.LengthSource() & 0x8000u) != 0) {
        f64 longest = 0.0;
        for (i32 k = 0; k < VariationCount(); ++k)
            longest = std::max(longest, Variation(k).Seconds());
        return longest;
    }
    const VariationView source = Variation(v.LengthSource());
    return source ? source.Seconds() : v.Seconds();
}

u32 MusicView::SampleRate() const {
    if (Version() >= 6) return U32(68);
    return SectionView(Entry(kSections, 0)).U32(24);
}

i64 MusicView::Slot(i32 group, i32 i) const {
    static constexpr i32 kGroups = 5;
    const i32 counts[kGroups] = {SectionCount(), MixStateCount(), ActionCount(), StartPresetCount(), BindingCount()};
    if (group == kRules) return i >= 0 && i < RuleCount() ? static_cast<i64>(FirstRuleIndex()) + i : -1;
    if (group < 0 || group >= kGroups || i < 0 || i >= counts[group]) return -1;
    i64 first = 0;
    for (i32 g = 0; g < group; ++g)
        first += counts[g];
    return first + i;
}

DataRecord MusicView::Entry(i32 group, i32 i) const {
    const i64 slot = Slot(group, i);
    return slot < 0 ? DataRecord() : ViaSlot(*this, TableAt(), static_cast<u64>(slot));
}

SectionView MusicView::Section(i32 i) const {
    return SectionView(Entry(kSections, i));
}
MixStateView MusicView::MixState(i32 i) const {
    return MixStateView(Entry(kMixStates, i));
}
ActionView MusicView::Action(i32 i) const {
    return ActionView(Entry(kActions, i));
}
StartPresetView MusicView::StartPreset(i32 i) const {
    return StartPresetView(Entry(kStartPresets, i));
}
BindingView MusicView::Binding(i32 i) const {
    return BindingView(Entry(kBindings, i));
}
RuleView MusicView::Rule(i32 i) const {
    return RuleView(Entry(kRules, i));
}

namespace {

// Walks the tables of one music record; the first fault found is kept.
class MusicChecker {
public:
    // The record and everything it reaches lie before `end`: where the next record begins.
    MusicChecker(const BankHeaderView& bank, i32 index, const u8* end, char* why, std::size_t size)
        : m_bank(bank), m_index(index), m_end(end), m_why(why), m_size(size) {}

    bool Run(const MusicView& m) {
        if (!Fits(m, 0, MusicView::kSize)) return Fail("the record is cut short");
        const DataChunk materials = m_bank.FindChunk(MakeTag("mtrl"));
        u64 slots = 0;
        for (i32 g = 0; g < 5; ++g) {
            static constexpr u8 kCountAt[5] = {4, 5, 65, 66, 67};
            static constexpr u8 kFrom[5] = {0, 0, 5, 7, 8};
            if (m.Version() >= kFrom[g]) slots += m.U8(kCountAt[g]);
        }
        if (m.RuleCount() != 0) slots = std::max<u64>(slots, u64(m.FirstRuleIndex()) + m.RuleCount());
        if (!Table(m, m.TableAt(), slots, "music record")) return false;
        for (i32 s = 0; s < m.SectionCount(); ++s) {
            const SectionView section = m.Section(s);
            if (!Sub(section, SectionView::kSize, "section", s)) return false;
            if (!Section(section, s, materials)) return false;
        }
        for (i32 i = 0; i < m.MixStateCount(); ++i) {
            const MixStateView mix = m.MixState(i);
            if (!Sub(mix, MixStateView::kSize, "mix state", i)) return false;
            if (m.SectionCount() != 0) {
                const u32 stride = mix.EntryStride();
                if (stride < 48 || !Fits(mix, mix.EntriesAt(), u64(stride) * m.SectionCount()))
                    return Fail("mix state %d: its section entries lie outside the bank", i);
            }
            if (m.MixStateCount() > 1 &&
                !Fits(mix, mix.TransitionOffset(), u64(MixTransitionView::kSize) * (m.MixStateCount() - 1u)))
                return Fail("mix state %d: its transitions lie outside the bank", i);
        }
        for (i32 i = 0; i < m.ActionCount(); ++i)
            if (!Sub(m.Action(i), ActionView::kSize, "action", i)) return false;
        for (i32 i = 0; i < m.StartPresetCount(); ++i) {
            const StartPresetView p = m.StartPreset(i);
            if (!Sub(p, StartPresetView::kSize, "start preset", i)) return false;
            if (p.Section() >= m.SectionCount()) return Fail("start preset %d names section %d", i, p.Section());
        }
        for (i32 i = 0; i < m.BindingCount(); ++i) {
            const BindingView b = m.Binding(i);
            if (!Sub(b, BindingView::kSize, "parameter binding", i)) return false;
            if (b.PointCount() != 0 && !Fits(b, b.PointsAt(), 16u * u64(b.PointCount())))
                return Fail("parameter binding %d: its points lie outside the bank", i);
        }
        for (i32 i = 0; i < m.RuleCount(); ++i) {
            const RuleView r = m.Rule(i);
            if (!Sub(r, RuleView::kSize, "transition rule", i)) return false;
            if (!Fits(r, r.HeaderSize(), r.AreaSize()))
                return Fail("transition rule %d: its instructions lie outside the bank", i);
        }
        return true;
    }

private:
    bool Section(const SectionView& s, i32 index, const DataChunk& materials) {
        const u32 table = s.HeaderSize() + (s.Version() >= 8 ? NameAreaSize(s.NameLength()) : 0);
        const u64 slots = u64(s.TrackCount()) + s.TempoEntryCount() + s.MarkerListCount() + s.AutomationCount();
        if (!Fits(s, table, 4u * slots)) return Fail("section %d: its offset table lies outside the bank", index);
        for (i32 t = 0; t < s.TrackCount(); ++t) {
            const MusicTrackView track = s.Track(t);
            if (!Fits(track, 0, MusicTrackView::kSize))
                return Fail("section %d: track %d lies outside the bank", index, t);
            if (materials && track.StreamIndex() >= materials.Count())
                return Fail("section %d: track %d names stream %u, past the bank's materials", index, t,
                            track.StreamIndex());
        }
        for (i32 t = 0; t < s.TempoEntryCount(); ++t)
            if (!Fits(s.TempoEntry(t), 0, TempoEntryView::kSize))
                return Fail("section %d: tempo entry %d lies outside the bank", index, t);
        for (i32 t = 0; t < s.MarkerListCount(); ++t) {
            const MarkerListView list = s.MarkerList(t);
            if (!Fits(list, 0, MarkerListView::kSize) ||
                !Fits(list, list.HeaderSize(), u64(MarkerView::kSize) * list.Count()))
                return Fail("section %d: marker list %d lies outside the bank", index, t);
        }
        for (i32 t = 0; t < s.AutomationCount(); ++t)
            if (!Fits(s.AutomationPoint(t), 0, AutomationPointView::kSize))
                return Fail("section %d: automation point %d lies outside the bank", index, t);
        if (s.HasBarMap()) {
            const DataRecord map = s.At(s.U16(84));
            if (!Fits(map, 0, 10) || !Fits(map, map.U16(2), 2u * u64(map.U16(6)) * map.U16(8)))
                return Fail("section %d: its bar map lies outside the bank", index);
        }
        return true;
    }

    bool Table(const DataRecord& r, u64 at, u64 slots, const char* what) {
        if (!Fits(r, at, 4u * slots)) return Fail("the %s's offset table lies outside the bank", what);
        return true;
    }

    bool Sub(const DataRecord& r, u32 size, const char* what, i32 i) {
        if (!Fits(r, 0, size)) return Fail("%s %d lies outside the bank", what, i);
        return true;
    }

    bool Fits(const DataRecord& r, u64 at, u64 bytes) const {
        if (at > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu) return false;
        if (!r.Has(static_cast<u32>(at), static_cast<u32>(bytes))) return false;
        return static_cast<u64>(m_end - r.Data()) >= at + bytes;
    }

    template <typename... A> bool Fail(const char* format, A... args) {
        if (m_why != nullptr && m_size != 0) {
            const int n = std::snprintf(m_why, m_size, "music bank %u, music record %d: ", m_bank.BankId(), m_index);
            if (n > 0 && static_cast<std::size_t>(n) < m_size) {
                if constexpr (sizeof...(A) == 0)
                    std::snprintf(m_why + n, m_size - static_cast<std::size_t>(n), "%s", format);
                else
                    std::snprintf(m_why + n, m_size - static_cast<std::size_t>(n), format, args...);
            }
        }
        return false;
    }

    const BankHeaderView& m_bank;
    i32 m_index;
    const u8* m_end;
    char* m_why;
    std::size_t m_size;
};

} // namespace

bool CheckMusicRecord(const BankHeaderView& bank, i32 index, char* why, std::size_t whySize) {
    const MusicBankView view(bank);
    const MusicView m(view.music.Record(static_cast<u32>(index < 0 ? 0 : index)));
    const DataRecord bounded = view.music.BoundedRecord(index);
    MusicChecker checker(bank, index, bounded.Data() + bounded.Size(), why, whySize);
    if (index < 0 || index >= view.music.Count() || !m || !bounded) {
        if (why != nullptr && whySize != 0)
            std::snprintf(why, whySize, "music bank %u, music record %d: no such record", bank.BankId(), index);
        return false;
    }
    return checker.Run(m);
}

i32 FindMusicRecord(const BankHeaderView& bank, u32 musicIndex, MusicView* out) {
    const MusicBankView view(bank);
    if (!view.music) return -1;
    if ((musicIndex & 0x40000000u) != 0) {
        const u32 id = musicIndex & 0xBFFFFFFFu;
        for (i32 i = 0; i < view.music.Count(); ++i) {
            const MusicView m(view.music.Record(static_cast<u32>(i)));
            if (m && m.MusicId() == id) {
                *out = m;
                return i;
            }
        }
        return -1;
    }
    if (musicIndex >= view.music.Count()) return -1;
    *out = MusicView(view.music.Record(musicIndex));
    return *out ? static_cast<i32>(musicIndex) : -1;
}

} // namespace sonk
