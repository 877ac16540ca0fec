// Music bank images of any content: the record check, then a walk from the bank head through
// every music record, section and table with the musical-time conversions of each section's
// tempo entries, and the stinger instruments. A player given each record (not started: there is
// no engine here) runs every transition rule with and without a sync point, a section change to
// every section (which runs the kind-0 rules) and the sync-point search of every type.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sonk/bank/BankFile.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/music/MusicRecords.h"
#include "sonk/music/MusicTime.h"

namespace {

// Walks stop after this many entries of a table, so one input stays quick to run.
constexpr i32 kMaxWalk = 32;

i32 Cap(i32 n) {
    return n < kMaxWalk ? n : kMaxWalk;
}

volatile float g_sink;

float Section(const sonk::SectionView& s, i32 index, i32 sections, bool checked) {
    float v = s.Volume() + s.FadeInTime() + s.StartPosition() + s.StingerVolume() + s.FadeOutTime() + s.FadeOutStart() +
              s.AlignedEntryStart() + s.AlignedEntryFadeIn();
    v += static_cast<float>(s.LoopStart() % 7 + s.LoopEnd() % 7 + s.TempoIndexAtLoop() + s.SyncType() +
                            s.FadeInCurve() + s.NextSection() + s.BridgeSection() + s.PackedLoopStartTime() % 5 +
                            s.PackedAlignedEntryTime() % 5 + s.EntryAligned());
    for (i32 target = -1; target <= sections; ++target)
        v += static_cast<float>(s.BarMapEntry(index, target, 1));
    for (i32 t = 0; t < Cap(s.TrackCount()); ++t) {
        const sonk::MusicTrackView k = s.Track(t);
        v += static_cast<float>(k.StreamIndex() + k.Timing() + k.StartOffset() % 3 + k.Option() +
                                k.StopsLoopOnTransition());
    }
    for (i32 t = 0; t < Cap(s.MarkerListCount()); ++t) {
        const sonk::MarkerListView list = s.MarkerList(t);
        for (i32 m = 0; m < Cap(list.Count()); ++m)
            v += static_cast<float>(list.Marker(m).Value() % 3 + list.Marker(m).TempoIndex());
    }
    for (i32 t = 0; t < Cap(s.AutomationCount()); ++t)
        v += s.AutomationPoint(t).Level() + s.AutomationPoint(t).Time();
    // Tempo searches walk every entry, as the player does: an unchecked record with a huge
    // entry count only makes the run slow, which the player never sees (it refuses such a
    // record), so those walks are left to checked records and short tables.
    const bool walk = checked || s.TempoEntryCount() <= kMaxWalk;
    for (i32 e = -1; walk && e < Cap(s.TempoEntryCount()) + 1; ++e) {
        sonk::TempoSegment seg;
        if (seg.Load(s, e, 48000) != 0) continue;
        const i64 probe = static_cast<i64>(seg.startSample) + 12345;
        sonk::MusicTime t = seg.TimeAt(probe > 0x7FFFFFFF ? seg.startSample : static_cast<i32>(probe));
        t.NextTick(seg);
        t.Advance(sonk::kSyncBar, seg);
        t.PrevTick(seg);
        t.QuantizeDown(sonk::kSyncTwoBeats);
        v += static_cast<float>(seg.SampleAt(t) % 11 + seg.SampleAtMarker(0x00010001u, 5) % 11);
        v += static_cast<float>(seg.GridTime(t, sonk::kSyncFourBars).bar);
        for (i32 from = 0; from < 5; ++from)
            v += seg.Convert(from, (from + 2) % 5, 1.5f);
        sonk::TempoSegment out;
        v += static_cast<float>(sonk::SampleAtTime(s, 48000, t, out) % 13);
    }
    return v;
}

float Music(const sonk::MusicView& m, bool checked) {
    float v = m.BaseVolume() + m.DefaultStopFade();
    v += static_cast<float>(m.MusicId() + m.KeepsPitch() + m.IgnoresPan() + m.LegacyPause() + m.HighestSendIndex() +
                            m.SampleRate() % 7);
    for (i32 s = 0; s < Cap(m.SectionCount()); ++s)
        v += Section(m.Section(s), s, m.SectionCount(), checked);
    for (i32 i = 0; i < Cap(m.MixStateCount()); ++i) {
        const sonk::MixStateView x = m.MixState(i);
        v += x.Volume() + x.Pitch() + x.FilterAmount() + x.TempoRate();
        for (i32 s = 0; s < Cap(m.SectionCount()); ++s)
            v += x.TrackLevel(s, s % 8);
        for (i32 t = 0; t < Cap(m.MixStateCount()); ++t) {
            const sonk::MixTransitionView tr = x.Transition(t, m.MixStateCount());
            v += tr.StingerVolume() + tr.MorphTime() + static_cast<float>(tr.SyncType() + tr.StingerIndex());
        }
    }
    for (i32 i = 0; i < Cap(m.ActionCount()); ++i)
        v += m.Action(i).StopFade() + static_cast<float>(m.Action(i).Type() + m.Action(i).SendIndex());
    for (i32 i = 0; i < Cap(m.StartPresetCount()); ++i)
        v +=
            m.StartPreset(i).StartOffset() + m.StartPreset(i).FadeIn() + static_cast<float>(m.StartPreset(i).Section());
    for (i32 i = 0; i < Cap(m.BindingCount()); ++i) {
        const sonk::BindingView b = m.Binding(i);
        if (const char* n = b.ParameterName()) v += static_cast<float>(std::strlen(n));
        v += b.Evaluate(0.5f) + static_cast<float>(b.Target() + b.TrackIndex());
    }
    for (i32 i = 0; i < Cap(m.RuleCount()); ++i)
        v += static_cast<float>(m.Rule(i).Kind() + m.Rule(i).AreaSize() % 3 + m.Rule(i).TargetSection());
    return v;
}

float Rules(const sonk::MusicView& m) {
    sonk::MusicPlayer player;
    sonk::MusicCreateRecord c;
    c.record = m;
    player.Init(c);
    if (!player.HasRecord()) return 0;
    float v = 0;
    for (i32 i = 0; i < Cap(m.RuleCount()); ++i) {
        const sonk::RuleView rule = m.Rule(i);
        if (!rule) continue;
        sonk::TransitionRequest r = player.FromSection(0, sonk::kSyncBar);
        v += static_cast<float>(sonk::RunTransitionRule(player, rule, r, nullptr));
        sonk::SyncPoint point;
        v += static_cast<float>(sonk::RunTransitionRule(player, rule, r, &point) + point.delay % 3);
    }
    for (i32 s = -1; s <= Cap(m.SectionCount()); ++s)
        v += static_cast<float>(player.ChangeSection(s) + player.GetSection());
    sonk::SyncPoint point;
    for (i32 type = 0; type <= 20; ++type)
        v += static_cast<float>(player.FindSyncPoint(type, 1000, point));
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16 || size > (1u << 20)) return 0;
    // The engine reads banks in place from 8-aligned memory, sized as the header says.
    std::vector<u64> block((size + 7) / 8 + 1, 0);
    std::memcpy(block.data(), data, size);
    u32 total = static_cast<u32>(size);
    std::memcpy(reinterpret_cast<u8*>(block.data()) + 12, &total, 4);
    if (!sonk::CheckBankImage(block.data(), size)) return 0;
    const sonk::BankHeaderView header(block.data());
    const sonk::MusicBankView bank(header);
    float v = 0;
    for (i32 i = 0; i < Cap(bank.music.Count()); ++i) {
        char why[160];
        const bool ok = sonk::CheckMusicRecord(header, i, why, sizeof why);
        v += static_cast<float>(ok);
        // Every view stays inside the image whether the check passed or not.
        v += Music(sonk::MusicView(bank.music.Record(static_cast<u32>(i))), ok);
        if (ok) v += Rules(sonk::MusicView(bank.music.Record(static_cast<u32>(i))));
    }
    sonk::MusicView found;
    v += static_cast<float>(sonk::FindMusicRecord(header, 0x40000001u, &found));
    for (i32 k = 0; k < Cap(bank.instruments.Count()); ++k) {
        const sonk::InstrumentView inst(bank.instruments.Record(static_cast<u32>(k)));
        v += inst.Volume() + static_cast<float>(inst.PickMode());
        for (i32 x = 0; x < Cap(inst.VariationCount()); ++x)
            v += static_cast<float>(inst.CountedSeconds(x) + inst.Variation(x).Volume());
        // The pick never names a variation outside the record.
        v += static_cast<float>(inst.LongestSeconds());
        for (i32 value : {-1, 0, 1, 50, 100, 255, 1 << 20}) {
            const i32 pick = inst.PickVariation(value);
            if (pick >= 0) v += inst.Variation(pick).Volume() + static_cast<float>(inst.Variation(pick).Length() % 7);
        }
    }
    g_sink = v;
    return 0;
}
