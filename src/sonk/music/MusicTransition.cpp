// The music player's section changes (requests, rules, sync points, the incoming track set and
// its phases) and its mix states (changes on a grid, free morphs).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nn/diag/Log.h"
#include "sonk/bank/BankObject.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/stream/StreamBank.h"

namespace sonk {

namespace {

bool Loops(const SectionView& s) {
    return s.NextSection() == s.OwnIndex() && s.LoopEnd() > s.LoopStart();
}

f32 Mix1(f32 a, f32 b, f32 t) {
    return a + (b - a) * t;
}

u8 BlendFlag(bool a, bool b, f32 t) {
    return b ? (t > 0.0f || a) : (t != 1.0f && a);
}

i32 Truncate(f64 v) {
    return static_cast<i32>(std::clamp(v, -2147483647.0, 2147483647.0));
}

bool Compare(f32 left, f32 right, u8 op, bool* ok) {
    *ok = true;
    switch (op) {
    case 0:
        return left == right;
    case 1:
        return left != right;
    case 2:
        return left > right;
    case 3:
        return left >= right;
    case 4:
        return left < right;
    case 5:
        return left <= right;
    default:
        *ok = false;
        return false;
    }
}

// Musical times compare as (bar, beat, tick).
f32 TimeKey(const MusicTime& t) {
    return static_cast<f32>(t.bar) * 65536.0f + static_cast<f32>(t.beat) * 256.0f + static_cast<f32>(t.tick);
}

} // namespace

void MusicMix::Load(const MixStateView& m, i32 section) {
    for (i32 t = 0; t < 8; ++t)
        trackLevel[t] = m.TrackLevel(section, t);
    volume = m.Volume();
    pitch = m.Pitch();
    filterAmount = m.FilterAmount();
    tempoRate = m.TempoRate();
    filterFlag = m.FilterOn();
    pitchShiftFlag = m.PitchShiftOn();
}

void MusicMix::Blend(const MixStateView& a, const MixStateView& b, i32 section, f32 t) {
    MusicMix x, y;
    x.Load(a, section);
    y.Load(b, section);
    Lerp(x, y, t);
}

void MusicMix::Lerp(const MusicMix& a, const MusicMix& b, f32 t) {
    for (i32 k = 0; k < 8; ++k)
        trackLevel[k] = Mix1(a.trackLevel[k], b.trackLevel[k], t);
    volume = Mix1(a.volume, b.volume, t);
    pitch = Mix1(a.pitch, b.pitch, t);
    filterAmount = Mix1(a.filterAmount, b.filterAmount, t);
    tempoRate = Mix1(a.tempoRate, b.tempoRate, t);
    filterFlag = BlendFlag(a.filterFlag != 0, b.filterFlag != 0, t);
    pitchShiftFlag = BlendFlag(a.pitchShiftFlag != 0, b.pitchShiftFlag != 0, t);
}

i32 RunTransitionRule(MusicPlayer& player, const RuleView& rule, TransitionRequest& r, SyncPoint* point) {
    const bool kind1 = rule.Kind() == 1;
    const u32 begin = rule.HeaderSize();
    if (begin > rule.Size()) return -1;
    // The area ends where the rule says, or at the record's end when it claims more.
    const u64 end = std::min<u64>(static_cast<u64>(begin) + rule.AreaSize(), rule.Size());
    const f32 rate = static_cast<f32>(player.sampleRate);
    i32 result = 0;
    u64 at = begin;
    while (at < end) {
        if (end - at < 8) return -1;
        const u32 size = rule.U16(static_cast<u32>(at) + 2);
        if (size < 8 || size > end - at) return -1;
        const DataRecord in(rule.Data() + at, size);
        const u16 op = in.U16(4);
        u64 next = at + size;
        auto has = [&](u32 offset, u32 bytes) { return in.Has(offset, bytes); };
        if (op >= 16 && op <= 19) {
            if (!has(8, 1)) return -1;
            const u8 c = in.U8(8);
            f32 left = 0.0f, right = 0.0f;
            bool skip = false;
            if (op == 16) {
                if (!has(12, 4)) return -1;
                const u8 selector = in.U8(9);
                if (selector == 0)
                    left = TimeKey(player.musicTime);
                else if (selector == 1)
                    left = TimeKey(player.roundedTime);
                else if (selector == 2) {
                    if (point == nullptr) return -1;
                    left = TimeKey(point->time);
                } else {
                    skip = true;
                }
                right = TimeKey(MusicTime::Unpack(in.U32(12)));
            } else if (op == 17) {
                if (point == nullptr) return -1;
                if (!has(12, 4)) return -1;
                left = static_cast<f32>(point->markerValue);
                right = static_cast<f32>(in.Load<i32>(12));
            } else if (op == 18) {
                if (!has(12, 4)) return -1;
                left = static_cast<f32>(player.mixState);
                right = static_cast<f32>(in.Load<i32>(12));
            } else {
                if (!has(16, 4)) return -1;
                const u32 block = NameAreaSize(in.U16(10));
                if (block > end - next) return -1;
                char name[256] = {};
                const u32 length = std::min<u32>(in.U16(10), sizeof name - 1);
                std::memcpy(name, rule.Data() + next, std::min<u32>(length, block));
                next += block;
                right = in.F32(16);
                // A parameter that cannot be read passes.
                skip = player.ReadParameter(name, &left) != 0;
            }
            if (!skip) {
                bool ok = false;
                if (!Compare(left, right, c, &ok) || !ok) return 0;
            }
        } else if (op == 1) {
            return result;
        } else if (op == 256) {
            if (!has(8, 1)) return -1;
            if (!kind1) r.syncType = in.U8(8);
        } else if (op == 257) {
            if (!has(12, 4)) return -1;
            r.stinger = in.I16(8);
            r.stingerVolume = in.F32(12);
            if (kind1) result = kResultRuleChanged;
        } else if (op == 258) {
            if (!has(16, 4)) return -1;
            if (in.U8(8) != 0) {
                r.fadeIn = in.F32(12);
                r.fadeInCurve = in.U8(9);
                const i32 start = Truncate(static_cast<f64>(in.F32(16)) * rate);
                if (kind1 && point != nullptr && start != r.start) {
                    point->delay += start - r.start;
                    if (point->delay < 0) result = kResultTooLate;
                }
                r.start = start;
            } else {
                r.fadeOut = in.F32(12);
                r.fadeOutStart = in.F32(16);
                r.fadeOutCurve = in.U8(9);
            }
        } else if (op == 259) {
            if (!has(8, 4)) return -1;
            const f32 x = in.F32(8);
            r.fadeOut = x;
            r.fadeOutStart = -x;
            r.fadeIn = x;
            result = kind1 ? kResultTooLate : kResultRuleCrossfade;
        } else if (op == 260) {
            if (!has(16, 4)) return -1;
            r.entryTime = in.U32(8);
            r.fadeIn = in.F32(12);
            r.start = Truncate(static_cast<f64>(in.F32(16)) * rate);
            TempoSegment seg;
            r.entry =
                SampleAtTime(player.record.Section(r.target), player.sampleRate, MusicTime::Unpack(r.entryTime), seg);
            if (kind1) result = kResultRuleChanged;
        } else if (op == 261) {
            if (!has(9, 1)) return -1;
            const i32 s = in.I8(8);
            if (in.U8(9) != 0) {
                if (s < 0) return kResultRuleCancelled;
                if (s != player.section) {
                    r.bridge = s;
                    if (kind1) result = kResultRuleChanged;
                }
            } else {
                if (s < 0 || s == player.section) return kResultRuleCancelled;
                if (s < player.record.SectionCount()) {
                    r = player.FromSection(s, r.syncType);
                    if (kind1) result = kResultRuleChanged;
                }
            }
        }
        at = next;
    }
    return result;
}

i32 MusicPlayer::DefaultSyncType(i32 index) const {
    return record.Section(index).SyncType();
}

TransitionRequest MusicPlayer::FromSection(i32 target, i32 syncType) const {
    TransitionRequest r;
    const SectionView s = record.Section(target);
    const f64 rate = sampleRate;
    r.target = target;
    r.syncType = syncType;
    r.start = Truncate(static_cast<f64>(s.StartPosition()) * rate);
    r.entry = s.EntryPosition();
    r.fadeIn = s.FadeInTime();
    r.fadeOut = s.FadeOutTime();
    r.fadeOutStart = s.FadeOutStart();
    r.fadeOutCurve = s.FadeOutCurve();
    r.fadeInCurve = s.FadeInCurve();
    r.playStinger = 1;
    r.stinger = s.StingerIndex();
    r.stingerVolume = s.StingerVolume();
    r.valid = 1;
    r.bridge = s.BridgeSection();
    return r;
}

i32 MusicPlayer::ChangeSection(i32 target) {
    if (!record) {
        pendingTarget = target;
        return 0;
    }
    if (target < 0 || target >= record.SectionCount()) return -1;
    return RequestTransition(FromSection(target, DefaultSyncType(section)));
}

i32 MusicPlayer::JumpToSectionAt(i32 target, u32 packedTime) {
    if (state == kConstructed || state == kPrepared || state == kWaiting || state == kHeld || state == kFinished)
        return -1;
    if (!record || target < 0 || target >= record.SectionCount()) return -1;
    TransitionRequest r;
    TempoSegment seg;
    r.target = target;
    r.syncType = kSyncImmediate;
    r.entry = SampleAtTime(record.Section(target), sampleRate, MusicTime::Unpack(packedTime), seg);
    r.start = r.entry;
    r.entryTime = packedTime;
    r.valid = 1;
    return CarryOut(r);
}

i32 MusicPlayer::ChangeSectionAt(i32 target, u32 packedTime, bool playStinger, f32 offset, f32 fadeIn) {
    if (!record || target < 0 || target >= record.SectionCount()) return -1;
    const SectionView s = record.Section(target);
    const MusicTime t = MusicTime::Unpack(packedTime), end = MusicTime::Unpack(s.PackedEndTime());
    if (end < t || (t == end && !Loops(s))) return -1;
    TransitionRequest r;
    TempoSegment seg;
    r.target = target;
    r.entry = SampleAtTime(s, sampleRate, t, seg);
    r.entryTime = packedTime;
    r.start = r.entry + Truncate(static_cast<f64>(sampleRate) * offset);
    r.fadeIn = fadeIn;
    if (r.start < 0) {
        r.fadeIn = std::max(0.0f, fadeIn + static_cast<f32>(r.start) / static_cast<f32>(sampleRate));
        r.start = 0;
    }
    r.syncType = DefaultSyncType(section);
    r.fadeOut = fadeIn;
    r.fadeOutStart = offset;
    r.playStinger = playStinger ? 1 : 0;
    r.stinger = s.StingerIndex();
    r.stingerVolume = s.StingerVolume();
    r.valid = 1;
    return CarryOut(r);
}

i32 MusicPlayer::CrossfadeToSection(i32 target, f32 fade) {
    if (!record || target < 0 || target >= record.SectionCount()) return -1;
    TransitionRequest r;
    r.target = target;
    r.syncType = DefaultSyncType(section);
    r.fadeIn = fade;
    r.fadeOut = fade;
    r.fadeOutStart = -fade;
    r.valid = 1;
    r.aligned = 1;
    return AlignedTransition(r);
}

i32 MusicPlayer::RequestTransition(TransitionRequest r) {
    if (record.Version() < 14) return CarryOut(r);
    i32 result = 0;
    for (i32 i = 0; i < record.RuleCount(); ++i) {
        const RuleView rule = record.Rule(i);
        if (!rule || rule.Kind() != 0) continue;
        if (rule.SourceSection() != -1 && rule.SourceSection() != section) continue;
        if (rule.TargetSection() != -1 && rule.TargetSection() != r.target) continue;
        const i32 v = RunTransitionRule(*this, rule, r, nullptr);
        if (v < 0) break;
        if (v > 0) result = v;
    }
    if (result == kResultRuleCancelled) return result;
    if (result == kResultRuleCrossfade) {
        r.aligned = 1;
        const i32 a = AlignedTransition(r);
        return a == 0 ? kResultRuleCrossfade : a;
    }
    return CarryOut(r);
}

i32 MusicPlayer::AlignedTransition(TransitionRequest r) {
    if (!record || r.target < 0 || r.target >= record.SectionCount()) return -1;
    SyncPoint p;
    const i32 lookahead = Truncate((static_cast<f64>(r.fadeIn) + 0.2) * sampleRate);
    if (FindSyncPoint(DefaultSyncType(section), lookahead, p) != 0) return -1;
    const SectionView current = record.Section(section), target = record.Section(r.target);
    MusicTime t = p.time;
    if (current.HasBarMap()) {
        if (t.bar < 0 || r.target == section) return -1;
        const i32 bar = current.BarMapEntry(section, r.target, t.bar);
        if (bar < 0) return -1;
        t.bar = static_cast<i16>(bar);
    } else {
        const MusicTime end = MusicTime::Unpack(target.PackedEndTime());
        const i32 back = end.bar - MusicTime::Unpack(target.PackedLoopStartTime()).bar;
        while (Loops(target) && end < t && back > 0)
            t.bar = static_cast<i16>(t.bar - back);
    }
    const MusicTime end = MusicTime::Unpack(target.PackedEndTime());
    if (end < t || (t == end && !Loops(target))) return -1;
    TempoSegment seg;
    r.entry = SampleAtTime(target, sampleRate, t, seg);
    r.start = r.entry - Truncate(static_cast<f64>(r.fadeIn) * sampleRate);
    if (r.start < 0) {
        r.fadeIn = std::max(0.0f, r.fadeIn + static_cast<f32>(r.start) / static_cast<f32>(sampleRate));
        r.start = 0;
    }
    r.valid = 1;
    r.aligned = 1;
    r.entryTime = p.time.Pack();
    r.bridge = -1;
    return CarryOut(r);
}

i32 MusicPlayer::ComputeSyncPoint(const TransitionRequest& r, SyncPoint& p) {
    const f64 preRoll = static_cast<f64>(r.entry - r.start);
    // A wanted stinger plays whole before the point.
    const f64 stinger = r.playStinger != 0 && r.stinger >= 0 ? StingerLength(r.stinger) : 0;
    const i32 lookahead = Truncate(std::max({0.0, preRoll, stinger}));
    if (r.aligned != 0 && r.entryTime != 0) {
        const SectionView s = record.Section(section);
        TempoSegment seg;
        i64 at = SampleAtTime(s, sampleRate, MusicTime::Unpack(r.entryTime), seg);
        i32 now = 0;
        if (SectionPosition(section, tracks, &now) != 0) return -1;
        if (Loops(s) && at < now) at += static_cast<i64>(s.LoopEnd()) - s.LoopStart();
        const i64 delay = at - now - lookahead;
        if (delay >= 0) {
            p = SyncPoint{};
            p.current = now;
            p.delay = static_cast<i32>(delay);
            p.position = static_cast<i32>(at);
            p.time = MusicTime::Unpack(r.entryTime);
            return 0;
        }
    }
    return FindSyncPoint(r.syncType, lookahead, p);
}

bool MusicPlayer::StreamsBuffered(i32 index) const {
    StreamBank* streamed = Streamed();
    if (streamed == nullptr) return true;
    const SectionView s = record.Section(index);
    for (i32 t = 0; t < std::min<i32>(s.TrackCount(), kMaxTracks); ++t) {
        StreamSlot* slot = streamed->FindFreeSlotForMaterial(s.Track(t).StreamIndex());
        if (slot == nullptr || slot->GetFillRatio() < 1.0f) return false;
    }
    return true;
}

i32 MusicPlayer::PrefetchSection(i32 index, f64 from) {
    StreamBank* streamed = Streamed();
    if (streamed == nullptr) return 0;
    const SectionView s = record.Section(index);
    for (i32 t = 0; t < std::min<i32>(s.TrackCount(), kMaxTracks); ++t) {
        const MusicTrackView track = s.Track(t);
        if (streamed->FindFreeSlotForMaterial(track.StreamIndex()) != nullptr) continue;
        StreamSlot* slot = streamed->FindIdleSlot();
        if (slot == nullptr) return -1;
        const f64 at = std::max(0.0, from - static_cast<f64>(track.StartOffset()) / sampleRate);
        if (slot->RequestStart(track.StreamIndex(), at) != 0) return -1;
    }
    prefetched = index;
    return 0;
}

void MusicPlayer::ReleaseLoops() {
    if (syncPosition < 0) return;
    const SectionView s = record.Section(section);
    for (i32 t = 0; t < std::min<i32>(trackCount, kMaxTracks); ++t) {
        const MusicTrackView track = s.Track(t);
        if (!track.StopsLoopOnTransition() || track.Timing() == 0) continue;
        MaterialPlayer* m = FindMaterialPlayer(tracks[t]);
        if (m == nullptr || !m->IsLooping()) continue;
        const MaterialInfo& info = m->Material();
        f64 at = m->GetPlaybackPosition();
        if (at < 0.0) continue;
        // The loop end is the loop's last frame.
        const f64 start = info.loopStart, end = f64(info.loopEnd) + 1.0;
        if (at >= end && end > start) at = start + std::fmod(at - start, end - start);
        const bool release = track.Timing() == 1 ? !(syncTime < musicTime)
                                                 : (end - at) + 128.0 >= f64(syncPosition) - sectionPosition;
        if (release) m->SetLoopEnabled(false);
    }
}

void MusicPlayer::LoopFreeTracksAgain() {
    const SectionView s = record.Section(section);
    for (i32 t = 0; t < std::min<i32>(trackCount, kMaxTracks); ++t)
        if (MaterialPlayer* m = FindMaterialPlayer(tracks[t]); m != nullptr && s.Track(t).Timing() != 0)
            m->SetLoopEnabled(s.Track(t).Option() != 0);
}

void MusicPlayer::StopIncoming() {
    for (i32 t = 0; t < kMaxTracks; ++t) {
        if (MaterialPlayer* p = FindMaterialPlayer(incoming[t])) p->Stop();
        incoming[t] = kNullHandle;
    }
    incomingCount = 0;
    incomingSection = -1;
    outgoing = false;
}

i32 MusicPlayer::CarryOut(TransitionRequest r) {
    if (!record || r.target < 0 || r.target >= record.SectionCount()) return -1;
    if (state == kConstructed || state == kFinished) return -1;
    if (state == kPrepared) {
        section = r.target;
        return 0;
    }
    if (state == kWaiting || state == kHeld || state == 3) {
        pending = r;
        return 0;
    }
    if (state != kPlaying) return -1;
    if (nextSection < 0 && segment.endSample < 0) return -1;
    const bool scheduled = syncPosition >= 0;
    if (r.target == section && r.entryTime == 0) {
        if (phase == 6) {
            pending = r;
            return 0;
        }
        pending = TransitionRequest{};
        if (phase == 5) {
            StopIncoming();
            StopStinger(transitionStinger);
            LoopFreeTracksAgain();
            syncPosition = -1;
            nextSection = record.Section(section).NextSection();
            active = TransitionRequest{};
            fadeIn = Ramp(1.0f);
            SetPhase(3);
        }
        return 0;
    }
    if (scheduled && r.target == incomingSection && r.entryTime == 0 && phase >= 6) return 0;
    if (r.syncType >= kSyncMarkerList0) {
        const SectionView s = record.Section(section);
        const i32 list = r.syncType - kSyncMarkerList0;
        if (list >= s.MarkerListCount() || s.MarkerList(list).Count() == 0) {
            pending = r;
            return 0;
        }
    }
    switch (phase) {
    case 0:
    case 8:
    case 9:
        return -1;
    case 1:
        if (r.syncType != kSyncImmediate) {
            pending = r;
            return 0;
        }
        break;
    case 3:
    case 6:
    case 7:
        pending = r;
        return 0;
    case 5:
        // A change already on its way is planned again from phase 3, unless its stinger sounds.
        pending = r;
        if (StingerStarted(transitionStinger)) return 0;
        StopIncoming();
        StopStinger(transitionStinger);
        LoopFreeTracksAgain();
        syncPosition = -1;
        nextSection = record.Section(section).NextSection();
        active = TransitionRequest{};
        fadeIn = Ramp(1.0f);
        SetPhase(3);
        return 0;
    default:
        break;
    }
    // A bridge is played first; the real target follows at the bridge's end.
    const TransitionRequest asked = r;
    i32 bridged = -1;
    if (r.bridge >= 0 && r.bridge < record.SectionCount() && r.bridge != r.target && r.bridge != section &&
        r.entryTime == 0 && r.aligned == 0) {
        bridged = r.target;
        r = FromSection(r.bridge, r.syncType);
        r.bridge = -1;
    }
    SyncPoint p;
    if (const i32 rc = ComputeSyncPoint(r, p); rc != 0) {
        if (rc == kResultNoSyncPoint && phase == 2) {
            if (prefetched >= 0) {
                if (StreamBank* streamed = Streamed()) streamed->StopAllSlots();
                prefetched = -1;
            }
            pending = TransitionRequest{};
            SetPhase(3);
            return rc;
        }
        pending = TransitionRequest{};
        return rc;
    }
    // Kind-1 rules see the sync point.
    if (record.Version() >= 14) {
        for (i32 i = 0; i < record.RuleCount(); ++i) {
            const RuleView rule = record.Rule(i);
            if (!rule || rule.Kind() != 1) continue;
            if (rule.SourceSection() != -1 && rule.SourceSection() != section) continue;
            if (rule.TargetSection() != -1 && rule.TargetSection() != r.target) continue;
            const i32 v = RunTransitionRule(*this, rule, r, &p);
            if (v < 0 || v == kResultRuleCancelled || v == kResultTooLate) return v;
            if (v == kResultRuleCrossfade) return kResultTooLate;
            if (v == kResultRuleChanged) {
                const i64 delay = static_cast<i64>(p.position) + r.start - p.current - r.entry;
                if (delay < 0) return kResultTooLate;
            }
        }
    }
    if (r.playStinger != 0 && r.stinger >= 0 && transitionStinger.variation < 0)
        PrepareStinger(transitionStinger, r.stinger, p.markerValue, r.stingerVolume);
    if (phase == 4) {
        if (prefetched >= 0 && prefetched != r.target)
            if (StreamBank* streamed = Streamed()) streamed->StopAllSlots();
        pending = r;
        return PrefetchSection(r.target, static_cast<f64>(r.start) / sampleRate);
    }
    if (phase != 1 && phase != 2) return -1;
    // The tracks of this pass end at the loop's end: a point in a later pass waits for it.
    const SectionView s = record.Section(section);
    if (Loops(s) && p.position > s.LoopEnd()) {
        pending = asked;
        retryAfterLoop = true;
        return 0;
    }
    if (!StreamsBuffered(r.target) || !StingerStreamReady(transitionStinger)) {
        if (PrefetchSection(r.target, static_cast<f64>(r.start) / sampleRate) != 0) return -1;
        pending = asked;
        SetPhase(4);
        return 0;
    }
    return StartTransition(r, p, bridged);
}

i32 MusicPlayer::StartTransition(const TransitionRequest& r, SyncPoint& p, i32 bridged) {
    // A loop pass or follow-on already started in the incoming set gives way to the change.
    if (incomingSection >= 0 || outgoing) StopIncoming();
    const SectionView target = record.Section(r.target);
    const f64 from = static_cast<f64>(std::max(0, r.start)) / sampleRate;
    i32 count = 0;
    if (StartTracks(r.target, from, incoming, &count) != 0) return -1;
    fadeIn = Ramp(r.fadeIn > 0.0f ? 0.0f : 1.0f);
    fadeOut = Ramp(1.0f);
    StartAutomationOf(target, from, incomingAutomation, incomingAutomationIndex);
    incomingMixCurrent.Load(record.MixState(mixState), r.target);
    incomingMixTarget.Load(record.MixState(mixTargetState), r.target);
    prefetched = -1;
    syncPosition = p.position;
    syncTime = p.time;
    nextSection = r.target;
    incomingSection = r.target;
    incomingCount = count;
    active = r;
    // The target's start plays (entry - start) samples before the sync point.
    incomingStart = p.position - (r.entry - r.start);
    const i64 delay = static_cast<i64>(incomingStart) - p.current;
    ApplyMix();
    SetPhase(delay <= 0 ? 6 : 5);
    PushLevels();
    PushPitch();
    PushPan();
    if (PlayTracks(target, incoming, incomingCount, from, std::max<i64>(0, delay), p.current) != 0) {
        StopIncoming();
        syncPosition = -1;
        active = TransitionRequest{};
        SetPhase(3);
        return -1;
    }
    if (transitionStinger.variation >= 0 && StartStinger(transitionStinger, p.position) != 0)
        StopStinger(transitionStinger);
    PushSendRamp();
    ReleaseLoops();
    incomingPosition = r.start;
    if (bridged >= 0)
        pending = FromSection(bridged, kSyncSectionEnd);
    else
        pending = TransitionRequest{};
    if (pauseState == 2)
        for (i32 t = 0; t < kMaxTracks; ++t)
            if (MaterialPlayer* m = FindMaterialPlayer(incoming[t])) m->Pause();
    nn::diag::LogVerbose(1, "sonk: music %u: section %d changes to %d at position %d (bar %d beat %d)%s",
                         record.MusicId(), section, r.target, p.position, p.time.bar, p.time.beat,
                         bridged >= 0 ? ", a bridge" : "");
    return 0;
}

i32 MusicPlayer::HandOver(MusicPlayer* other, i32 target, i32 mix) {
    if (other == nullptr || other == this || !other->record) return -1;
    if (state != 3 && state != kPlaying && state != kStopping) return -1;
    if (phase == 0 || phase == 8 || phase == 9) return -1;
    if (target < 0 || target >= other->record.SectionCount()) return -1;
    pending = TransitionRequest{};
    other->playFade = Ramp(1.0f);
    other->section = target;
    other->startMode = 0;
    other->startOffset = 0.0;
    other->mixState = other->mixTargetState = mix;
    handover = other;
    return HandOverStart(other);
}

i32 MusicPlayer::HandOverStart(MusicPlayer* other) {
    if (phase == 1 || phase == 3 || phase == 6 || phase == 7) return 0;
    if (phase == 5) {
        // A stinger already sounding is let finish its change first.
        if (StingerStarted(transitionStinger)) return 0;
        StopIncoming();
        StopStinger(transitionStinger);
        syncPosition = -1;
        nextSection = record.Section(section).NextSection();
    }
    if (!other->IsReadyToStart()) {
        SetPhase(8);
        return 0;
    }
    const SectionView target = other->record.Section(other->section);
    const i32 lookahead =
        Truncate(static_cast<f64>(target.EntryPosition()) / std::max(1, other->sampleRate) * sampleRate);
    SyncPoint p;
    const bool found = FindSyncPoint(DefaultSyncType(section), lookahead, p) == 0;
    // Half a sample over, so that the start's conversion back to frames lands on the point.
    const f32 delay = found ? static_cast<f32>((p.delay + 0.5) / sampleRate) : 0.0f;
    other->state = kPrepared;
    if (other->Play(0.0f, 0.0f, delay) != 0) {
        handover = nullptr;
        SetPhase(2);
        return -1;
    }
    active = other->FromSection(other->section, DefaultSyncType(section));
    active.playStinger = 0;
    active.stinger = -1;
    syncPosition = found ? p.position : sectionPosition;
    syncTime = p.time;
    ReleaseLoops();
    SetPhase(9);
    nn::diag::LogVerbose(1, "sonk: music %u: handed over to music %u at position %d", record.MusicId(),
                         other->record.MusicId(), syncPosition);
    return 0;
}

void MusicPlayer::SetPhase(i32 p) {
    if (p == phase) return;
    phase = p;
    if (p == 2 && handover != nullptr) {
        HandOverStart(handover);
    } else if (p == 2) {
        if (pending.valid != 0) {
            const TransitionRequest r = pending;
            pending = TransitionRequest{};
            const i32 rc = r.aligned != 0 ? AlignedTransition(r) : RequestTransition(r);
            if (rc != 0 && rc != kResultNoSyncPoint && phase == 2 && syncPosition < 0 && pending.valid == 0)
                SetPhase(3);
        } else if (pendingTarget >= 0) {
            const i32 t = pendingTarget;
            pendingTarget = -1;
            ChangeSection(t);
        }
    } else if (p == 6) {
        fadeOut = Ramp(1.0f);
        if (active.fadeIn > 0.0f) fadeIn.SetTarget(active.fadeInCurve, 0, 1.0f, active.fadeIn, 0.0f);
    } else if (p == 9) {
        fadeOut = Ramp(1.0f);
    }
}

void MusicPlayer::StartFadeOutAt(i32 position) {
    if (fadeOut.active != 0 || fadeOut.GetValue() <= 0.0f) return;
    const i32 at = active.entry + Truncate(static_cast<f64>(active.fadeOutStart) * sampleRate);
    if (position < at) return;
    if (active.fadeOut > 0.0f)
        fadeOut.SetTarget(active.fadeOutCurve, 0, 0.0f, active.fadeOut, 0.0f);
    else
        fadeOut = Ramp(0.0f);
    volumeDirty = true;
}

void MusicPlayer::StepPhase() {
    if ((phase == 5 || phase == 6) && incomingSection >= 0) {
        i32 pos = 0;
        if (SectionPosition(incomingSection, incoming, &pos) != 0) {
            // Still in their start delay: counted from the active start.
            pos = active.start + (sectionPosition - incomingStart);
        }
        incomingPosition = pos;
        StepAutomationOf(record.Section(incomingSection), pos, incomingAutomation, incomingAutomationIndex);
    }
    switch (phase) {
    case 1:
        if (segment.entryIndex >= 0 || record.Section(section).TempoEntryCount() == 0) SetPhase(2);
        break;
    case 3:
        // Leftover outgoing voices go first; a loop pass waiting in the incoming set stays.
        if (outgoing)
            StopIncoming();
        else
            SetPhase(2);
        break;
    case 4:
        if ((prefetched < 0 || StreamsBuffered(prefetched)) && StingerStreamReady(transitionStinger)) SetPhase(2);
        break;
    case 5:
        ReleaseLoops();
        if (incomingPosition >= active.start && sectionPosition >= incomingStart) SetPhase(6);
        break;
    case 6:
        ReleaseLoops();
        StartFadeOutAt(incomingPosition);
        break;
    case 7: {
        StartFadeOutAt(sectionPosition);
        const bool faded = fadeOut.GetValue() <= 0.0f || !outgoing || !AnyTrackPlaying(incoming, kMaxTracks);
        if (faded && fadeIn.GetValue() >= 1.0f && StingerDone(transitionStinger)) {
            if (outgoing) StopIncoming();
            StopStinger(transitionStinger);
            fadeOut = Ramp(1.0f);
            active = TransitionRequest{};
            volumeDirty = true;
            SetPhase(3);
        }
        break;
    }
    case 8:
        if (handover != nullptr && handover->IsReadyToStart()) {
            HandOverStart(handover);
        } else if (handover == nullptr || handover->Prepare() != 0) {
            handover = nullptr;
            SetPhase(2);
        }
        break;
    case 9: {
        ReleaseLoops();
        // The fade-out counts on the other player's position in its section.
        if (handover != nullptr && handover->state == kPlaying) {
            i32 at = 0;
            if (handover->SectionPosition(handover->section, handover->tracks, &at) == 0) {
                active.fadeOutCurve = 0;
                StartFadeOutAt(at);
            }
        }
        if (fadeOut.GetValue() <= 0.0f) {
            handover = nullptr;
            StopAllVoices();
            state = kFinished;
        }
        break;
    }
    default:
        break;
    }
}

// Stingers.

i32 MusicPlayer::StingerLength(i32 index) const {
    if (bank == nullptr) return 0;
    const InstrumentView inst = FindInstrument(bank->Header(), index);
    return inst ? Truncate(inst.LongestSeconds() * sampleRate) : 0;
}

bool MusicPlayer::PrepareStinger(StingerSlot& slot, i32 index, i32 value, f32 volume) {
    if (bank == nullptr || !bank->IsReady()) return false;
    const InstrumentView inst = FindInstrument(bank->Header(), index);
    const i32 v = inst ? inst.PickVariation(value) : -1;
    if (v < 0) return false;
    slot.instrument = index;
    slot.variation = v;
    slot.volume = inst.Volume() * inst.Variation(v).Volume() * volume;
    slot.seconds = inst.CountedSeconds(v);
    slot.voice = kNullHandle;
    return true;
}

bool MusicPlayer::StingerStreamReady(const StingerSlot& slot) const {
    StreamBank* streamed = Streamed();
    if (streamed == nullptr || slot.variation < 0) return true;
    const u16 stream = FindInstrument(bank->Header(), slot.instrument).Variation(slot.variation).StreamIndex();
    if (StreamSlot* s = streamed->FindFreeSlotForMaterial(stream)) return s->GetFillRatio() >= 1.0f;
    if (StreamSlot* idle = streamed->FindIdleSlot()) idle->RequestStart(stream, 0.0);
    return false;
}

i32 MusicPlayer::StartStinger(StingerSlot& slot, i32 point) {
    const InstrumentView inst = FindInstrument(bank->Header(), slot.instrument);
    const VariationView v = inst.Variation(slot.variation);
    if (!v) return -1;
    MaterialStartRequest r;
    r.owner = handle;
    r.bank = bankHandle;
    r.bankObject = bank;
    r.music = this;
    if (StreamBank* streamed = Streamed()) {
        StreamSlot* s = streamed->FindFreeSlotForMaterial(v.StreamIndex());
        if (s == nullptr) return -1;
        r.material = s->GetMaterialView();
    } else {
        r.material = bank->Header().FindChunk(MakeTag("mtrl")).Record(v.StreamIndex());
    }
    if (CreateMaterialPlayer(&slot.voice, r) != 0) {
        StopStinger(slot);
        return -1;
    }
    MaterialPlayer* m = FindMaterialPlayer(slot.voice);
    if (m == nullptr) return -1;
    f32 a = 0.0f, b = 0.0f, c = 0.0f;
    ComputePan(&a, &b, &c);
    m->SetVolume(ComputeVolume() * slot.volume);
    m->SetPitch(ComputePitch());
    m->SetFilterEnabled(filterSwitch || mixFilterFlag);
    m->SetFilterAmount(filterRamp.GetValue() * mixFilter * boundFilter);
    m->SetPan(a, b, c, 0.0f, 0.0f);
    Mixer::LockVoiceParams();
    // Counted from where the section is now, with the voice's parameters held.
    i32 now = sectionPosition;
    if (CurrentPosition(&now) != 0) now = sectionPosition;
    const i64 toPoint = static_cast<i64>(point) - now;
    const f64 seconds = static_cast<f64>(toPoint) / sampleRate;
    const i64 delay = static_cast<i64>(std::trunc(v.SampleRate() * seconds)) - v.Length();
    if (delay < 0 || m->SetStartDelay(static_cast<i32>(std::min<i64>(delay, 0x7FFFFFFF))) != 0 ||
        m->Play(true) != 0) {
        Mixer::UnlockVoiceParams();
        StopStinger(slot);
        return -1;
    }
    Mixer::UnlockVoiceParams();
    if (pauseState == 2) m->Pause();
    nn::diag::LogVerbose(1, "sonk: music %u: stinger %d variation %d ends %lld samples ahead", record.MusicId(),
                         slot.instrument, slot.variation, static_cast<long long>(toPoint));
    return 0;
}

bool MusicPlayer::StingerStarted(const StingerSlot& slot) const {
    const MaterialPlayer* m = FindMaterialPlayer(slot.voice);
    return m != nullptr && m->GetStatus() != 3 && m->GetPlaybackPosition() >= 0.0;
}

bool MusicPlayer::StingerDone(const StingerSlot& slot) const {
    const MaterialPlayer* m = FindMaterialPlayer(slot.voice);
    return m == nullptr || m->GetStatus() == 3;
}

void MusicPlayer::StopStinger(StingerSlot& slot) {
    if (MaterialPlayer* m = FindMaterialPlayer(slot.voice)) m->Stop();
    slot = StingerSlot{};
}

// Mix states.

void MusicPlayer::LoadMixes() {
    mixCurrent.Load(record.MixState(mixState), section);
    mixTarget = mixCurrent;
    incomingMixCurrent = mixCurrent;
    incomingMixTarget = mixCurrent;
    mixTargetState = mixState;
    morphRamp = Ramp(0.0f);
    mixStart = mixSync = -1;
    mixPhase = 1;
}

void MusicPlayer::ApplyMix() {
    const f32 d = morphRamp.GetValue();
    MusicMix now, in;
    now.Lerp(mixCurrent, mixTarget, d);
    in.Lerp(incomingMixCurrent, incomingMixTarget, d);
    mixVolume = now.volume;
    mixPitch = now.pitch;
    mixFilter = now.filterAmount;
    mixTempoRate = now.tempoRate;
    mixFilterFlag = now.filterFlag != 0;
    mixPitchShiftFlag = now.pitchShiftFlag != 0;
    for (i32 t = 0; t < kMaxTracks; ++t) {
        mixTrackLevels[t] = now.trackLevel[t];
        incomingMixLevels[t] = in.trackLevel[t];
    }
    volumeDirty = pitchDirty = filterDirty = filterSwitchDirty = pitchShiftDirty = true;
}

i32 MusicPlayer::ChangeMixState(i32 s) {
    if (state == kPrepared || state == kWaiting || state == kHeld) {
        if (!record || s < 0 || s >= record.MixStateCount()) return -1;
        mixState = mixTargetState = s;
        return 0;
    }
    if (state == kConstructed || state == kFinished) return -1;
    if (!record || s < 0 || s >= record.MixStateCount() || mixPhase == 0) return -1;
    if (s == mixTargetState && mixPhase != 4 && mixPhase != 5 && mixPhase != 6) return 0;
    // A stinger of an earlier change that has not begun to sound gives way.
    if (mixStinger.variation >= 0 && !StingerStarted(mixStinger) && !(mixPhase == 6 && s == mixTargetState))
        StopStinger(mixStinger);
    if (s == mixState) {
        if (mixPhase == 2 || mixPhase == 5 || mixPhase == 6) {
            mixStart = mixSync = -1;
            mixTargetState = s;
            mixPhase = 1;
            return 0;
        }
        if (mixPhase == 1) return 0;
        if (mixPhase != 3 && mixPhase != 4) return -1;
    }
    const i32 from = (s == mixState && (mixPhase == 3 || mixPhase == 4)) ? mixTargetState : mixState;
    const MixTransitionView tr = record.MixState(from).Transition(s, record.MixStateCount());
    i32 sync = kSyncImmediate;
    i32 unit = kUnitSeconds;
    f32 offset = 0.0f, morphTime = 0.0f;
    i32 curve = 0;
    i32 stinger = -1;
    f32 stingerVolume = 1.0f;
    if (tr) {
        stinger = tr.StingerIndex();
        stingerVolume = tr.StingerVolume();
        sync = tr.SyncType();
        unit = tr.TimeUnit();
        offset = tr.MorphOffset();
        morphTime = tr.MorphTime();
        curve = tr.MorphCurve();
    }
    if (sync >= kSyncMarkerList0) {
        const SectionView sec = record.Section(section);
        const i32 list = sync - kSyncMarkerList0;
        if (list >= sec.MarkerListCount() || sec.MarkerList(list).Count() == 0) return -1;
    }
    const i32 t = Truncate(segment.Convert(unit, kUnitSamples, offset));
    // A stinger plays whole before the grid point.
    const i32 lookahead = stinger >= 0 ? std::max(-t, StingerLength(stinger)) : -t;
    SyncPoint p;
    if (const i32 rc = FindSyncPoint(sync == kSyncNone ? kSyncImmediate : sync, lookahead, p); rc != 0) return rc;
    if (stinger >= 0) {
        if (bank == nullptr || !bank->IsReady()) return -1;
        if (mixStinger.variation >= 0 && !StingerDone(mixStinger)) {
            // The slot is busy: the change waits for it.
            mixTargetState = s;
            mixPhase = 6;
            return 0;
        }
        mixStinger = StingerSlot{};
        const InstrumentView inst = FindInstrument(bank->Header(), stinger);
        if (!PrepareStinger(mixStinger, stinger, inst.PickMode() == 5 ? p.markerValue : 0, stingerVolume)) return -1;
        if (!StingerStreamReady(mixStinger)) {
            mixTargetState = s;
            mixPhase = 5;
            return 0;
        }
    }
    mixTargetState = s;
    mixStart = p.position + t;
    mixSync = p.position;
    mixMorphTime = segment.Convert(unit, kUnitSeconds, morphTime);
    mixMorphCurve = curve;
    mixPhase = 2;
    if (stinger >= 0 && StartStinger(mixStinger, p.position) != 0) StopStinger(mixStinger);
    return 0;
}

i32 MusicPlayer::MorphMixState(i32 s, f32 amount, f32 time) {
    if (state == kConstructed || state == kPrepared || state == kWaiting || state == kHeld || state == kFinished)
        return -1;
    if (!record || s < 0 || s >= record.MixStateCount() || mixPhase == 0) return -1;
    mixTargetState = s;
    mixStart = mixSync = -1;
    morphAmount = std::clamp(amount, 0.0f, 1.0f);
    const f32 d = morphRamp.GetValue();
    MusicMix now, in;
    now.Lerp(mixCurrent, mixTarget, d);
    in.Lerp(incomingMixCurrent, incomingMixTarget, d);
    mixCurrent = now;
    incomingMixCurrent = in;
    mixTarget.Blend(record.MixState(mixState), record.MixState(s), section, morphAmount);
    if (incomingSection >= 0)
        incomingMixTarget.Blend(record.MixState(mixState), record.MixState(s), incomingSection, morphAmount);
    morphRamp = Ramp(0.0f);
    morphRamp.SetTarget(0, 0, 1.0f, std::max(0.0f, time), 0.0f);
    mixPhase = 4;
    ApplyMix();
    return 0;
}

void MusicPlayer::StepMix(f32 dt) {
    if (mixStinger.voice != kNullHandle && StingerDone(mixStinger)) mixStinger = StingerSlot{};
    if (mixPhase == 5 || mixPhase == 6) {
        // Waiting for the stinger's stream, or for the slot: the change is asked again.
        const bool ready = mixPhase == 5 ? StingerStreamReady(mixStinger) : mixStinger.variation < 0;
        if (ready) {
            if (mixPhase == 6) mixStinger = StingerSlot{};
            ChangeMixState(mixTargetState);
        }
    }
    if (mixPhase == 2 && sectionPosition >= mixStart) {
        const f32 d = morphRamp.GetValue();
        MusicMix now, in;
        now.Lerp(mixCurrent, mixTarget, d);
        in.Lerp(incomingMixCurrent, incomingMixTarget, d);
        mixCurrent = now;
        incomingMixCurrent = in;
        mixTarget.Blend(record.MixState(mixState), record.MixState(mixTargetState), section, 1.0f);
        if (incomingSection >= 0)
            incomingMixTarget.Blend(record.MixState(mixState), record.MixState(mixTargetState), incomingSection, 1.0f);
        morphRamp = Ramp(0.0f);
        morphRamp.SetTarget(mixMorphCurve, 0, 1.0f, std::max(0.0f, mixMorphTime), 0.0f);
        mixPhase = 3;
        nn::diag::LogVerbose(1, "sonk: music %u: mix state %d morphs to %d at position %d", record.MusicId(), mixState,
                             mixTargetState, sectionPosition);
    } else if (mixPhase == 3 && morphRamp.active == 0) {
        mixCurrent = mixTarget;
        incomingMixCurrent = incomingMixTarget;
        morphRamp = Ramp(0.0f);
        mixState = mixTargetState;
        mixStart = mixSync = -1;
        mixPhase = 1;
        ApplyMix();
    }
    if (morphRamp.active != 0) {
        morphRamp.Advance(dt * std::max(0.1f, ComputePitch()));
        ApplyMix();
    }
}

} // namespace sonk
