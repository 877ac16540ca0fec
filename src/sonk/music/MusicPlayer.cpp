#include "sonk/music/MusicPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonk/bank/BankObject.h"
#include "nn/diag/Log.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/param/ConfigManager.h"
#include "sonk/stream/StreamBank.h"

namespace sonk {

namespace {

// Holds the voices' parameters back from the renderer while a set of tracks is started, so
// that they take their first frame together.
struct VoiceParamsHeld {
    VoiceParamsHeld() { Mixer::LockVoiceParams(); }
    ~VoiceParamsHeld() { Mixer::UnlockVoiceParams(); }
};

} // namespace

MusicPlayer::~MusicPlayer() = default;

StreamBank* MusicPlayer::Streamed() const {
    return bank != nullptr && bank->RegistrationKind() == 2 ? static_cast<StreamBank*>(bank) : nullptr;
}

i32 MusicPlayer::CheckRecord() {
    if (!record || bank == nullptr) return 0;
    const BankHeaderView header = bank->Header();
    const MusicBankView view(header);
    i32 index = -1;
    for (i32 i = 0; i < view.music.Count(); ++i)
        if (view.music.Record(static_cast<u32>(i)).Data() == record.Data()) index = i;
    char why[160];
    if (!CheckMusicRecord(header, index, why, sizeof why)) {
        nn::diag::LogVerbose(0, "sonk: music refused: %s", why);
        record = MusicView();
        return -1;
    }
    sampleRate = static_cast<i32>(record.SampleRate());
    if (sampleRate <= 0) sampleRate = 48000;
    return 0;
}

i32 MusicPlayer::CheckVersions() const {
    if (record.Section(section).Version() < 7 || record.MixState(mixState).Version() < 2) return kResultRecordTooOld;
    return 0;
}

i32 MusicPlayer::Init(const MusicCreateRecord& c) {
    handle = c.handle;
    bankHandle = c.bankHandle;
    bank = c.bank;
    record = c.record;
    musicIndex = c.musicIndex;
    listener = c.listener;
    userValue = c.userValue;
    creatorInt = c.createValue;
    creatorTag = c.createValue2;
    if (record) {
        if (CheckRecord() != 0) return -1;
        if (const i32 r = CheckVersions(); r != 0) return r;
    }
    if (bank != nullptr) bank->AddReference();
    state = kPrepared;
    return 0;
}

void MusicPlayer::ClampSelection() {
    if (section < 0 || section >= record.SectionCount()) section = 0;
    if (mixState < 0 || mixState >= record.MixStateCount()) mixState = 0;
}

f64 MusicPlayer::StartSeconds() const {
    if (startMode == 0) return startOffset;
    TempoSegment s;
    const i32 sample = SampleAtTime(record.Section(section), sampleRate, MusicTime::Unpack(startTime), s);
    return sampleRate > 0 ? static_cast<f64>(sample) / sampleRate : 0.0;
}

i32 MusicPlayer::Prepare() {
    StreamBank* streamed = Streamed();
    if (streamed == nullptr) return record ? 0 : -1;
    if (!streamed->IsReady() || streamed->HeldByOther(this)) return 0;
    if (!record) {
        if (!IsMusicBankImage(streamed->Data())) return -1;
        MusicView found;
        if (FindMusicRecord(streamed->Header(), musicIndex, &found) < 0) return -1;
        record = found;
        if (CheckRecord() != 0) return -1;
        ClampSelection();
        if (const i32 r = CheckVersions(); r != 0) return r;
        slotsCleared = false;
    }
    if (pendingPreset >= 0) return 0;
    const f64 offset = StartSeconds();
    const SectionView s = record.Section(section);
    if (!slotsCleared) {
        streamed->StopAllSlots();
        slotsCleared = true;
    }
    for (i32 t = 0; t < std::min<i32>(s.TrackCount(), kMaxTracks); ++t) {
        const MusicTrackView track = s.Track(t);
        if (streamed->FindFreeSlotForMaterial(track.StreamIndex()) != nullptr) continue;
        StreamSlot* slot = streamed->FindIdleSlot();
        if (slot == nullptr) return -1;
        const f64 from = std::max(0.0, offset - static_cast<f64>(track.StartOffset()) / sampleRate);
        if (slot->RequestStart(track.StreamIndex(), from) != 0) return -1;
    }
    return 0;
}

bool MusicPlayer::IsReadyToStart() const {
    if (!record || bank == nullptr || !bank->IsReady()) return false;
    StreamBank* streamed = Streamed();
    if (streamed == nullptr) return true;
    if (!streamed->IsMusicBankReady() || streamed->HeldByOther(this)) return false;
    const SectionView s = record.Section(section);
    for (i32 t = 0; t < std::min<i32>(s.TrackCount(), kMaxTracks); ++t) {
        StreamSlot* slot = streamed->FindFreeSlotForMaterial(s.Track(t).StreamIndex());
        if (slot == nullptr || slot->GetFillRatio() < 1.0f) return false;
    }
    return true;
}

void MusicPlayer::PlayFadeTo(f32 target, f32 time) {
    playFade.SetTarget(0, 0, target, time > 0.0f ? time : 0.0f, 0.0f);
}

i32 MusicPlayer::Play(f32 fade, f32 offset, f32 delay) {
    if (state != kPrepared) return -1;
    PlayFadeTo(1.0f, fade);
    startMode = 0;
    startOffset = offset;
    pendingDelay = delay;
    if (IsReadyToStart()) return StartPlayback(delay);
    state = kWaiting;
    return 0;
}

i32 MusicPlayer::PlaySection(i32 s, i32 mix, f32 fade, f32 offset, f32 delay) {
    if (state != kPrepared) return -1;
    section = s;
    mixState = mix;
    return Play(fade, offset, delay);
}

i32 MusicPlayer::PlaySectionAt(u32 packedTime, i32 s, i32 mix, f32 fade) {
    if (state != kPrepared) return -1;
    section = s;
    mixState = mix;
    PlayFadeTo(1.0f, fade);
    startMode = 1;
    startTime = packedTime;
    pendingDelay = 0.0f;
    if (IsReadyToStart()) return StartPlayback(0.0f);
    state = kWaiting;
    return 0;
}

i32 MusicPlayer::PlayPreset(i32 index) {
    if (state != kPrepared && state != kWaiting) return -1;
    if (!record) {
        if (index < 0) return -1;
        pendingPreset = index;
        return 0;
    }
    if (record.Version() < 7 || index < 0 || index >= record.StartPresetCount()) return -1;
    pendingPreset = -1;
    const StartPresetView p = record.StartPreset(index);
    section = p.Section();
    mixState = p.MixState();
    state = kPrepared;
    if (p.Type() == 3) return PlaySectionAt(p.PackedStartTime(), section, mixState, p.FadeIn());
    return Play(p.FadeIn(), p.StartOffset(), 0.0f);
}

void MusicPlayer::StartAutomation(const SectionView& s, f64 d) {
    StartAutomationOf(s, d, automation, automationIndex);
}

// The automation point in force at `d` seconds, its ramp advanced by the time already past it.
void MusicPlayer::StartAutomationOf(const SectionView& s, f64 d, Ramp& ramp, i32& index) {
    index = -1;
    ramp = Ramp(1.0f);
    if (s.Version() < 10 || s.AutomationCount() == 0) return;
    const f64 at = d * sampleRate;
    i32 chosen = -1;
    for (i32 i = 0; i < s.AutomationCount(); ++i)
        if (static_cast<f64>(s.AutomationPoint(i).Position()) < at) chosen = i;
    if (chosen < 0) return;
    const AutomationPointView p = s.AutomationPoint(chosen);
    const f32 from = chosen > 0 ? s.AutomationPoint(chosen - 1).Level() : 1.0f;
    ramp = Ramp(from);
    ramp.SetTarget(p.Curve(), 0, p.Level(), p.Time(), 0.0f);
    ramp.Advance(static_cast<f32>((at - p.Position()) / sampleRate));
    index = chosen;
}

void MusicPlayer::StepAutomation() {
    StepAutomationOf(record.Section(section), sectionPosition, automation, automationIndex);
}

// Later points begin their ramps once the position passes them.
void MusicPlayer::StepAutomationOf(const SectionView& s, i32 position, Ramp& ramp, i32& index) {
    if (s.Version() < 10) return;
    while (index + 1 < s.AutomationCount() && static_cast<i64>(s.AutomationPoint(index + 1).Position()) <= position) {
        ++index;
        const AutomationPointView p = s.AutomationPoint(index);
        ramp.SetTarget(p.Curve(), 0, p.Level(), p.Time(), 0.0f);
    }
}

// A voice request of this player for one of its bank's streams; false when a streamed bank
// holds no free slot of it.
bool MusicPlayer::MaterialRequest(i32 stream, MaterialStartRequest* r) {
    r->owner = handle;
    r->bank = bankHandle;
    r->bankObject = bank;
    r->music = this;
    if (StreamBank* streamed = Streamed()) {
        StreamSlot* slot = streamed->FindFreeSlotForMaterial(stream);
        if (slot == nullptr) return false;
        r->material = slot->GetMaterialView();
    } else {
        r->material = bank->Header().FindChunk(MakeTag("mtrl")).Record(stream);
    }
    return true;
}

// One track's voice from `d` seconds into its section: 0, 0x86000000 when a streamed bank holds
// no free slot of its stream, or the material player's code.
i32 MusicPlayer::CreateTrackVoice(const MusicTrackView& track, f64 d, bool loop, Handle* out) {
    MaterialStartRequest r;
    if (!MaterialRequest(track.StreamIndex(), &r)) return kResultStreamNotLoaded;
    r.loop = loop;
    r.reserved = track.Timing() != 0 ? 1 : 0;
    r.startTime = static_cast<f32>(std::max(0.0, d - static_cast<f64>(track.StartOffset()) / sampleRate));
    *out = kNullHandle;
    const i32 rc = CreateMaterialPlayer(out, r);
    if (rc != 0 && rc != kResultStartPastEnd) {
        if (MaterialPlayer* p = FindMaterialPlayer(*out)) p->Stop();
        *out = kNullHandle;
        return rc;
    }
    return 0;
}

i32 MusicPlayer::StartTracks(i32 index, f64 d, Handle* out, i32* count) {
    const SectionView s = record.Section(index);
    const i32 n = std::min<i32>(s.TrackCount(), kMaxTracks);
    *count = 0;
    for (i32 t = 0; t < n; ++t) {
        const MusicTrackView track = s.Track(t);
        // The option byte switches the material's own loop: a track that follows a section's
        // loop loops with it.
        Handle h = kNullHandle;
        if (const i32 rc = CreateTrackVoice(track, d, track.Option() != 0, &h); rc != 0) {
            for (i32 k = 0; k < *count; ++k)
                if (MaterialPlayer* p = FindMaterialPlayer(out[k])) p->Stop();
            *count = 0;
            return rc;
        }
        out[(*count)++] = h;
    }
    for (i32 t = *count; t < kMaxTracks; ++t)
        out[t] = kNullHandle;
    return 0;
}

// Start delays count in source frames: every track of a set shares rate and pitch, so equal
// counts begin on the same output sample.
i32 MusicPlayer::PlayTracks(const SectionView& s, Handle* set, i32 count, f64 d, i64 delayFrames, i64 playedFrom) {
    f32 a = 0.0f, b = 0.0f, c = 0.0f;
    ComputePan(&a, &b, &c);
    const f64 rate = sampleRate;
    VoiceParamsHeld held;
    i64 delays[kMaxTracks] = {};
    for (i32 t = 0; t < count; ++t) {
        MaterialPlayer* p = FindMaterialPlayer(set[t]);
        if (p == nullptr || p->GetStatus() == 3) continue;
        const i64 trackStart = s.Track(t).StartOffset();
        i64 frames = 0;
        if (d > 0.0)
            frames = std::max<i64>(0, trackStart - static_cast<i64>(rate * d)) + delayFrames;
        else
            frames = trackStart + delayFrames - static_cast<i64>(rate * d);
        p->SetPan(a, b, c, 0.0f, 0.0f);
        if (frames > 0) p->SetStartDelay(static_cast<i32>(std::min<i64>(frames, 0x7FFFFFFF)));
        if (t < kMaxTracks) delays[t] = frames;
        if (const i32 r = p->Play(true); r != 0) {
            for (i32 k = 0; k < count; ++k)
                if (MaterialPlayer* q = FindMaterialPlayer(set[k])) q->Stop();
            return r;
        }
    }
    // The gates open only once the parameters are let go, but the current section plays on
    // meanwhile: what it played since its position was read (a slow update, the renderer
    // between) comes off the delays, so the next section still begins where this one ends.
    if (playedFrom >= 0) {
        const i64 played = static_cast<i64>(TrackPosition()) - playedFrom;
        for (i32 t = 0; played > 0 && t < count && t < kMaxTracks; ++t)
            if (MaterialPlayer* p = FindMaterialPlayer(set[t]); p != nullptr && p->GetStatus() != 3)
                p->SetStartDelay(static_cast<i32>(std::min<i64>(std::max<i64>(0, delays[t] - played), 0x7FFFFFFF)));
    }
    return 0;
}

void MusicPlayer::LoadTempo(const SectionView& s, i32 pos) {
    segment.Reset();
    const i32 count = s.TempoEntryCount();
    if (pos >= s.Length()) {
        segment.SetPlain(s.Length(), -1, sampleRate);
        segment.entryIndex = -1;
    } else if (count == 0 || pos < s.TempoEntry(0).SamplePosition()) {
        segment.SetPlain(0, count == 0 ? s.Length() : s.TempoEntry(0).SamplePosition(), sampleRate);
        segment.entryIndex = -1;
    } else {
        i32 chosen = 0;
        for (i32 i = 0; i < count; ++i)
            if (s.TempoEntry(i).SamplePosition() <= pos) chosen = i;
        segment.Load(s, chosen, sampleRate);
    }
    musicTime = segment.TimeAt(pos);
}

f32 MusicPlayer::SectionVolume(i32 index) const {
    const SectionView s = record.Section(index);
    return s.Version() >= 6 ? s.Volume() : 1.0f;
}

i32 MusicPlayer::StartPlayback(f32 delay) {
    ClampSelection();
    if (RunSoundMacro(this, kMacroStart) == kMacroRefused) {
        state = kFinished;
        return kMacroRefused;
    }
    const f64 d = StartSeconds();
    const SectionView s = record.Section(section);
    StartAutomation(s, d);
    i32 count = 0;
    if (const i32 r = StartTracks(section, d, tracks, &count); r != 0) return r;
    trackCount = count;
    LoadMixes();
    ApplyMix();
    syncPosition = -1;
    active = TransitionRequest{};
    fadeIn = Ramp(1.0f);
    fadeOut = Ramp(1.0f);
    const i32 pos = static_cast<i32>(std::min<f64>(d * sampleRate, 2147483647.0));
    LoadTempo(s, pos);
    previousMusicTime = musicTime;
    roundedTime = musicTime;
    sectionPosition = previousPosition = pos;
    nextSection = s.NextSection();
    previousSection = section;
    incomingSection = -1;
    loopCount = 0;
    phase = 1;
    volumeDirty = pitchDirty = filterDirty = filterSwitchDirty = pitchShiftDirty = true;
    PushLevels();
    PushPitch();
    const i64 delayFrames = static_cast<i64>(static_cast<f64>(sampleRate) * (delay + delayBias));
    if (const i32 r = PlayTracks(s, tracks, trackCount, d, delayFrames); r != 0) {
        trackCount = 0;
        return r;
    }
    PushSendRamp();
    state = kPlaying;
    if (listener != nullptr) listener->OnStarted(userValue);
    return 0;
}

// Tracks that follow the section give its position; when none does, the furthest free one.
// Negative while the start delay runs.
i32 MusicPlayer::TrackPosition() const {
    const SectionView s = record.Section(section);
    bool following = false, free = false;
    i64 best = 0, furthest = 0;
    for (i32 t = 0; t < trackCount; ++t) {
        MaterialPlayer* p = FindMaterialPlayer(tracks[t]);
        if (p == nullptr || p->GetStatus() == 3) continue;
        const MusicTrackView track = s.Track(t);
        i64 pos = static_cast<i64>(track.StartOffset()) + static_cast<i64>(std::floor(p->GetPlaybackPosition()));
        // A track with an offset that loops over one pass runs past the loop end before its
        // material wraps: its position is the folded one.
        const i64 loopStart = s.LoopStart(), loopLength = i64(s.LoopEnd()) - loopStart;
        if (track.Timing() == 0 && s.NextSection() == s.OwnIndex() && loopLength > 0 && pos >= s.LoopEnd() &&
            track.EndPosition() >= s.Length())
            pos = loopStart + (pos - loopStart) % loopLength;
        if (track.Timing() == 0 || track.Timing() == 1) {
            if (!following || pos > best) best = pos;
            following = true;
        } else {
            if (!free || pos > furthest) furthest = pos;
            free = true;
        }
    }
    if (!following && !free) return sectionPosition;
    const i64 pos = following ? best : furthest;
    return static_cast<i32>(std::clamp<i64>(pos, -0x7FFFFFFF, 0x7FFFFFFF));
}

namespace {

// A section loops when it names itself as the next one and its loop has a length.
bool LoopsToItself(const SectionView& s) {
    return s.NextSection() == s.OwnIndex() && s.LoopEnd() > s.LoopStart();
}

i32 FoldIntoLoop(const SectionView& s, i64 p) {
    const i64 start = s.LoopStart(), length = i64(s.LoopEnd()) - start;
    if (p < s.LoopEnd() || length <= 0) return i32(p);
    return i32(start + (p - start) % length);
}

MusicTime EndTimeToBar(const SectionView& s) {
    MusicTime t = MusicTime::Unpack(s.PackedEndTime());
    t.RoundUpToBar();
    return t;
}

MusicTime EndTimeOf(const SectionView& s) {
    return EndTimeToBar(s);
}

} // namespace

i32 MusicPlayer::SectionPosition(i32 sectionIndex, const Handle* voices, i32* out) const {
    const SectionView s = record.Section(sectionIndex);
    const bool loops = LoopsToItself(s);
    bool any = false;
    i64 furthest = 0;
    for (i32 t = 0; t < s.TrackCount() && t < kMaxTracks; ++t) {
        MaterialPlayer* p = FindMaterialPlayer(voices[t]);
        if (p == nullptr || p->GetStatus() != 2) continue;
        const MusicTrackView track = s.Track(t);
        const i64 pos = i64(track.StartOffset()) + i64(std::floor(p->GetPlaybackPosition()));
        const i32 clamped = i32(std::clamp<i64>(pos, -0x7FFFFFFF, 0x7FFFFFFF));
        const bool reachesEnd = track.EndPosition() >= s.Length();
        if (track.Timing() == 0 && (!loops || reachesEnd)) {
            *out = loops ? FoldIntoLoop(s, clamped) : clamped;
            return 0;
        }
        if (track.Timing() == 1) {
            *out = clamped;
            return 0;
        }
        if (!any || pos > furthest) furthest = pos;
        any = true;
    }
    if (!any) return -1;
    *out = i32(std::clamp<i64>(furthest, -0x7FFFFFFF, 0x7FFFFFFF));
    return 0;
}

i32 MusicPlayer::FindSyncPoint(i32 type, i32 lookahead, SyncPoint& out) const {
    if (state != kPlaying || type <= kSyncNone || type > kSyncMarkerList0 + 7) return -1;
    const SectionView s = record.Section(section);
    i32 position = 0;
    if (SectionPosition(section, tracks, &position) != 0) return -1;
    out = SyncPoint{};
    out.current = position;
    const i64 p = position, l = lookahead;
    const bool loops = LoopsToItself(s);
    const i64 loopLength = i64(s.LoopEnd()) - s.LoopStart();
    const i32 entries = s.TempoEntryCount();
    i64 delay = 0;
    if (type == kSyncSectionEnd) {
        delay = i64(s.Length()) - l - p;
        while (delay < 0) {
            if (!loops) return kResultNoSyncPoint;
            delay += loopLength;
        }
        out.time = EndTimeToBar(s);
    } else if (type == kSyncImmediate) {
        i64 q = p + l;
        if (entries == 0 || q <= s.TempoEntry(0).SamplePosition()) {
            out.time = MusicTime();
        } else if (q > s.Length() && !loops) {
            out.time = EndTimeToBar(s);
        } else {
            if (q > s.Length()) q = FoldIntoLoop(s, q);
            i32 holding = 0;
            for (i32 i = 0; i < entries; ++i)
                if (s.TempoEntry(i).SamplePosition() <= q) holding = i;
            TempoSegment seg;
            seg.Load(s, holding, sampleRate);
            out.time = seg.TimeAt(i32(q));
        }
    } else if (type < kSyncSectionEnd) {
        TempoSegment seg = segment;
        i32 entry = segment.entryIndex;
        MusicTime t = seg.GridTime(musicTime, type);
        i64 offset = 0;
        bool found = false;
        // Each grid step moves on; the bound only guards against a segment that never ends.
        for (i32 steps = 0; steps < 1 << 20 && !found; ++steps) {
            bool next = false;
            if (!seg.Timed()) {
                const i64 target = p + l;
                const i64 point = i64(seg.startSample) + offset < target ? i64(seg.endSample) : i64(seg.startSample);
                delay = point + offset - target;
                if (seg.endSample >= 0 && delay >= 0) {
                    out.time = point == seg.endSample ? seg.endTime : seg.startTime;
                    found = true;
                } else {
                    next = true;
                }
            } else if (!(seg.endTime < t)) {
                delay = i64(seg.SampleAt(t)) + offset - l - p;
                // Past a scheduled change the grid goes on in the section that comes.
                if (delay >= 0 && syncPosition >= 0 && incomingSection >= 0 && p + l + delay > syncPosition)
                    return FindSyncPointAfterChange(type, position, lookahead, out);
                if (delay >= 0) {
                    out.time = t;
                    found = true;
                } else {
                    t.Advance(type, seg);
                }
            } else {
                next = true;
            }
            if (!next) continue;
            if (entry + 1 < entries) {
                ++entry;
                seg.Load(s, entry, sampleRate);
                t = seg.GridTime(musicTime, type);
            } else if (loops) {
                entry = s.TempoIndexAtLoop();
                if (seg.Load(s, entry, sampleRate) != 0) return kResultNoSyncPoint;
                t = seg.GridTime(MusicTime::Unpack(s.PackedLoopStartTime()), type);
                offset += loopLength;
            } else if (syncPosition >= 0 && incomingSection >= 0) {
                return FindSyncPointAfterChange(type, position, lookahead, out);
            } else {
                // The music ends with this section: the change already scheduled is the last point.
                return ScheduledSyncPoint(position, lookahead, out);
            }
        }
        if (!found) return kResultNoSyncPoint;
    } else {
        const i32 list = type - kSyncMarkerList0;
        if (list >= s.MarkerListCount()) return kResultNoSyncPoint;
        const MarkerListView markers = s.MarkerList(list);
        if (markers.Count() == 0) return kResultNoSyncPoint;
        TempoSegment seg;
        i32 loaded = -1;
        i64 offset = 0;
        bool found = false;
        // A looping section offers its markers again one loop later; two passes cover any lookahead
        // within a loop, more passes any longer one.
        for (i32 pass = 0; !found; ++pass) {
            for (i32 m = 0; m < markers.Count() && !found; ++m) {
                const MarkerView marker = markers.Marker(m);
                if (marker.TempoIndex() != loaded) {
                    loaded = marker.TempoIndex();
                    seg.Load(s, loaded, sampleRate);
                }
                delay = i64(seg.SampleAtMarker(marker.PackedTime(), marker.SampleOffset())) + offset - l - p;
                if (delay >= 0) {
                    out.time = MusicTime::Unpack(marker.PackedTime());
                    out.markerValue = marker.Value();
                    found = true;
                }
            }
            if (found) break;
            if (!loops) return ScheduledSyncPoint(position, lookahead, out);
            if (pass > 1 + lookahead / std::max<i64>(loopLength, 1)) return kResultNoSyncPoint;
            offset += loopLength;
        }
    }
    out.delay = i32(std::min<i64>(delay, 0x7FFFFFFF));
    out.position = i32(std::clamp<i64>(p + l + delay, -0x7FFFFFFF, 0x7FFFFFFF));
    return 0;
}

i32 MusicPlayer::ScheduledSyncPoint(i32 position, i32 lookahead, SyncPoint& out) const {
    const i64 delay = i64(syncPosition) - lookahead - position;
    if (syncPosition < 0 || delay < 0) return kResultNoSyncPoint;
    out = SyncPoint{};
    out.current = position;
    out.time = syncTime;
    out.delay = i32(delay);
    out.position = syncPosition;
    return 0;
}

// A grid point of the section the scheduled change enters, in this section's positions: the
// change's entry lines up with the sync position.
i32 MusicPlayer::FindSyncPointAfterChange(i32 type, i32 position, i32 lookahead, SyncPoint& out) const {
    const SectionView next = record.Section(incomingSection);
    const i32 entries = next.TempoEntryCount();
    const i64 base = i64(syncPosition) - active.entry, from = i64(position) + lookahead;
    i32 entry = 0;
    for (i32 i = 0; i < entries; ++i)
        if (next.TempoEntry(i).SamplePosition() <= active.entry) entry = i;
    TempoSegment seg;
    for (; entry < entries; ++entry) {
        if (seg.Load(next, entry, sampleRate) != 0 || !seg.Timed()) continue;
        MusicTime t = seg.GridTime(seg.TimeAt(std::max<i32>(active.entry, seg.startSample)), type);
        for (i32 steps = 0; steps < 1 << 20 && !(seg.endTime < t); ++steps) {
            const i64 at = i64(seg.SampleAt(t));
            if (at >= active.entry && base + at >= from) {
                out = SyncPoint{};
                out.current = position;
                out.time = t;
                out.delay = i32(std::min<i64>(base + at - from, 0x7FFFFFFF));
                out.position = i32(std::clamp<i64>(base + at, -0x7FFFFFFF, 0x7FFFFFFF));
                return 0;
            }
            t.Advance(type, seg);
        }
    }
    return kResultNoSyncPoint;
}

i32 MusicPlayer::AddTimeCallback(i32 grid, MusicTimeCallback* object, u64 value) {
    if (freeCallbacks < 0) return -1;
    const i8 id = freeCallbacks;
    CallbackNode& n = callbacks[id];
    freeCallbacks = n.next;
    n.grid = grid;
    n.object = object;
    n.value = value;
    n.next = -1;
    // Appended: callbacks fire in registration order.
    i8* link = &activeCallbacks;
    while (*link >= 0)
        link = &callbacks[*link].next;
    *link = id;
    return id;
}

i32 MusicPlayer::RemoveTimeCallback(i32 id) {
    if (id < 0 || id >= kMaxCallbacks) return -1;
    for (i8* link = &activeCallbacks; *link >= 0; link = &callbacks[*link].next) {
        if (*link != id) continue;
        *link = callbacks[id].next;
        callbacks[id] = CallbackNode{};
        callbacks[id].next = freeCallbacks;
        freeCallbacks = static_cast<i8>(id);
        return 0;
    }
    return -1;
}

i32 MusicPlayer::RunAction(i32 index) {
    if (!record || index < 0 || index >= record.ActionCount()) return -1;
    const ActionView a = record.Action(index);
    if (!a) return -1;
    switch (a.Type()) {
    case ActionView::kStop: {
        // The action's own fade and curve: the record's default stop fade is not put in.
        if (state == kConstructed || state == kStopping || state == kFinished) return 0;
        RunSoundMacro(this, kMacroStop);
        const f32 fade = MinimumFade(a.StopFade());
        playFade.SetTarget(a.StopCurve(), 0, 0.0f, fade > 0.0f ? fade : 0.0f, 0.0f);
        state = kStopping;
        if (fade <= 0.0f || pauseState == 2) {
            StopAllVoices();
            state = kFinished;
        }
        return 0;
    }
    case ActionView::kSendRamp:
        return ScheduleSendRamp(a.SendIndex(), a.RampTime(), a.RampStopFade());
    case ActionView::kChangeSection:
        return ChangeSection(a.Section());
    default:
        Stop(-1, 0.0f);
        return -1;
    }
}

i32 MusicPlayer::ScheduleSendRamp(i32 send, f32 seconds, f32 stopFade) {
    if (send < 1 || send > record.HighestSendIndex() || sendRampPending) return -1;
    const SectionView s = record.Section(section);
    const f64 ahead = f64(seconds) * sampleRate;
    const i32 lookahead = ahead > 0.0 ? i32(std::min(ahead, 2147483647.0)) : 0;
    SyncPoint point;
    if (FindSyncPoint(s.SyncType(), lookahead, point) != 0) return -1;
    sendIndex = send;
    sendRampStart = point.position - lookahead;
    sendRampTime = seconds;
    sendStopFade = stopFade;
    sendRampPending = true;
    pending = TransitionRequest{};
    return 0;
}

void MusicPlayer::StepSendRamp(f32 dt) {
    if (sendRamp.active == 0 && sendRamp.GetValue() <= 0.0f) {
        if (sectionPosition < sendRampStart) return;
        sendRamp.SetTarget(0, 0, 1.0f, sendRampTime > 0.0f ? sendRampTime : 0.0f, 0.0f);
    } else {
        StepIfActive(sendRamp, dt);
    }
    PushSendRamp();
    if (sendRamp.GetValue() >= 1.0f) {
        sendRampPending = false;
        Stop(-1, sendStopFade);
    }
}

void MusicPlayer::PushSendRamp() {
    const f32 level = sendRamp.GetValue();
    for (i32 t = 0; t < kMaxTracks; ++t)
        for (Handle h : {tracks[t], incoming[t]}) {
            MaterialPlayer* p = FindMaterialPlayer(h);
            if (p == nullptr) continue;
            if (sendIndex >= 1) {
                p->SetSendLevel(sendIndex, level, true);
            } else {
                for (i32 i = 0; i < record.ActionCount(); ++i)
                    if (record.Action(i).Type() == ActionView::kSendRamp)
                        p->SetSendLevel(record.Action(i).SendIndex(), 0.0f, true);
            }
        }
}

bool MusicPlayer::OnMarkerOf(i32 list) const {
    const SectionView s = record.Section(section);
    if (list < 0 || list >= s.MarkerListCount()) return false;
    const MarkerListView markers = s.MarkerList(list);
    for (i32 m = 0; m < markers.Count(); ++m)
        if (MusicTime::Unpack(markers.Marker(m).PackedTime()) == musicTime) return true;
    return false;
}

void MusicPlayer::FireTimeCallbacks() {
    // After a section change the new section's time counts as changed, whatever the old one was.
    const bool restarted = sectionChanged;
    sectionChanged = false;
    if (musicTime == previousMusicTime && !restarted) return;
    for (i8 id = activeCallbacks; id >= 0; id = callbacks[id].next) {
        const CallbackNode& n = callbacks[id];
        bool fire = false;
        if (n.grid >= kSyncImmediate && n.grid <= kSyncSectionEnd) {
            MusicTime q = musicTime;
            q.QuantizeDown(n.grid);
            fire = n.grid <= kSyncTick || n.grid == kSyncSectionEnd || q == musicTime;
        } else if (n.grid >= kSyncMarkerList0 && n.grid < kSyncMarkerList0 + 8) {
            fire = OnMarkerOf(n.grid - kSyncMarkerList0);
        }
        if (fire && n.object != nullptr) n.object->OnMusicTime(musicTime.Pack(), n.value);
    }
}

void MusicPlayer::FireMarkers() {
    if (listener == nullptr || musicTime == previousMusicTime) return;
    const SectionView s = record.Section(section);
    for (i32 list = 0; list < s.MarkerListCount(); ++list) {
        const MarkerListView markers = s.MarkerList(list);
        for (i32 m = 0; m < markers.Count(); ++m) {
            const MarkerView marker = markers.Marker(m);
            const MusicTime t = MusicTime::Unpack(marker.PackedTime());
            if (musicTime < t) break;
            if (t == musicTime) {
                // The value reported is the marker's byte 1.
                listener->OnMusicMarker(list, m, marker.U8(1), userValue);
                break;
            }
        }
    }
}

bool MusicPlayer::AnyTrackPlaying(const Handle* set, i32 count) const {
    for (i32 t = 0; t < count; ++t) {
        MaterialPlayer* p = FindMaterialPlayer(set[t]);
        if (p != nullptr && p->GetStatus() != 3) return true;
    }
    return false;
}

// The next section's tracks are started ahead, delayed to the current section's end (a section
// that loops to itself: its loop end, entering again at its loop start).
void MusicPlayer::StartIncoming(i32 next, i32 remaining) {
    const SectionView s = record.Section(next);
    if (s.Version() < 7) {
        nextSection = -1;
        return;
    }
    const f64 from = 0.0;
    i32 count = 0;
    if (StartTracks(next, from, incoming, &count) != 0) {
        nextSection = -1;
        return;
    }
    incomingSection = next;
    incomingCount = count;
    incomingStart = sectionPosition + remaining;
    incomingEntry = 0;
    incomingMixCurrent.Load(record.MixState(mixState), next);
    if (mixPhase == 3 || mixPhase == 4)
        incomingMixTarget.Blend(record.MixState(mixState), record.MixState(mixTargetState), next,
                                mixPhase == 4 ? morphAmount : 1.0f);
    else
        incomingMixTarget = incomingMixCurrent;
    ApplyMix();
    // The incoming tracks' own start offsets come on top of the time left.
    PlayTracks(s, incoming, incomingCount, from, remaining, sectionPosition);
    PushLevels();
    PushPitch();
}

// The section looped: scheduled positions move back by one loop, the automation takes the
// point of the new position and the tempo restarts at the loop start's entry.
void MusicPlayer::LoopWrap() {
    const SectionView s = record.Section(section);
    const i32 loopStart = s.Version() >= 7 ? s.LoopStart() : 0, loopEnd = s.Version() >= 7 ? s.LoopEnd() : 0;
    const i64 length = static_cast<i64>(loopEnd) - loopStart;
    auto wrap = [&](i32& v) {
        if (v < 0 || length <= 0) return;
        const i64 d = v < loopEnd ? static_cast<i64>(v) - loopEnd : static_cast<i64>(v) - loopStart;
        const i64 w = loopStart + d - (d / length) * length;
        v = static_cast<i32>(std::max<i64>(0, w));
    };
    wrap(mixStart);
    wrap(mixSync);
    wrap(sendRampStart);
    wrap(syncPosition);
    // The change's own start is counted in the same positions.
    if (incomingSection >= 0 && !outgoing) wrap(incomingStart);
    if (s.Version() >= 10 && s.AutomationCount() > 0) {
        i32 chosen = -1;
        for (i32 i = 0; i < s.AutomationCount(); ++i)
            if (static_cast<i64>(s.AutomationPoint(i).Position()) < sectionPosition) chosen = i;
        if (chosen >= 0) {
            const AutomationPointView p = s.AutomationPoint(chosen);
            const f32 past = static_cast<f32>(sectionPosition - static_cast<i32>(p.Position())) / sampleRate;
            automation.SetTarget(p.Curve(), 0, p.Level(), std::max(0.0f, p.Time() - past), 0.0f);
        }
        automationIndex = chosen;
    }
    ++loopCount;
    segment.Load(s, s.TempoIndexAtLoop(), sampleRate);
}

// A track shorter than the loop has ended: a new voice of it waits to re-enter at its start
// offset in the next pass.
void MusicPlayer::RestartLoopedTracks() {
    const SectionView s = record.Section(section);
    if (!LoopsToItself(s)) return;
    const i64 length = i64(s.LoopEnd()) - s.LoopStart();
    for (i32 t = 0; t < std::min<i32>(trackCount, kMaxTracks); ++t) {
        const MusicTrackView track = s.Track(t);
        if (track.Timing() != 0) continue;
        if (MaterialPlayer* p = FindMaterialPlayer(tracks[t]); p != nullptr && p->GetStatus() != 3) continue;
        Handle h = kNullHandle;
        if (CreateTrackVoice(track, 0.0, true, &h) != 0) continue;
        MaterialPlayer* voice = FindMaterialPlayer(h);
        if (voice == nullptr) continue;
        VoiceParamsHeld held;
        i32 position = 0;
        if (SectionPosition(section, tracks, &position) != 0) {
            voice->Stop();
            return;
        }
        const i64 delay = ((i64(track.StartOffset()) + length - position) % length + length) % length;
        f32 a = 0.0f, b = 0.0f, c = 0.0f;
        ComputePan(&a, &b, &c);
        voice->SetPan(a, b, c, 0.0f, 0.0f);
        voice->SetLoopEnabled(false);
        voice->SetStartDelay(static_cast<i32>(delay));
        tracks[t] = h;
        if (voice->Play(true) != 0) {
            voice->Stop();
            continue;
        }
        // What the section played while the voice was made comes off its wait.
        i32 now = position;
        if (SectionPosition(section, tracks, &now) == 0 && now > position && delay > now - position)
            voice->SetStartDelay(static_cast<i32>(delay - (now - position)));
        volumeDirty = pitchDirty = true;
        nn::diag::LogVerbose(2, "sonk: music %u: track %d enters again %lld samples ahead", record.MusicId(), t,
                             static_cast<long long>(delay));
    }
}

void MusicPlayer::SwapIncoming() {
    const bool transition = syncPosition >= 0;
    const bool keepOld = transition && (active.fadeOut > 0.0f || active.fadeOutStart > 0.0f);
    const i32 swapAt = transition ? syncPosition : incomingStart;
    const i32 entry = transition ? active.entry : incomingEntry;
    Handle old[kMaxTracks];
    for (i32 t = 0; t < kMaxTracks; ++t)
        old[t] = tracks[t];
    const i32 oldCount = trackCount;
    previousSection = section;
    section = incomingSection;
    for (i32 t = 0; t < kMaxTracks; ++t) {
        tracks[t] = incoming[t];
        incoming[t] = kNullHandle;
    }
    std::swap(mixCurrent, incomingMixCurrent);
    std::swap(mixTarget, incomingMixTarget);
    trackCount = incomingCount;
    incomingCount = 0;
    incomingSection = -1;
    outgoing = false;
    if (keepOld) {
        // The old section fades out from the incoming set.
        for (i32 t = 0; t < kMaxTracks; ++t)
            incoming[t] = old[t];
        incomingCount = oldCount;
        outgoing = true;
    } else {
        for (i32 t = 0; t < oldCount; ++t)
            if (MaterialPlayer* p = FindMaterialPlayer(old[t])) p->Stop();
    }
    ApplyMix();
    const SectionView s = record.Section(section);
    const i32 position = std::max(0, sectionPosition - swapAt) + entry;
    // Positions scheduled in the old section carry over by where the new one was entered.
    for (i32* v : {&mixStart, &mixSync, &sendRampStart})
        if (*v >= 0) *v = std::max(0, *v - swapAt + entry);
    loopCount = 0;
    sectionPosition = previousPosition = position;
    StartAutomation(s, static_cast<f64>(position) / sampleRate);
    LoadTempo(s, sectionPosition);
    roundedTime = musicTime;
    if (transition) {
        nextSection = pending.valid != 0 ? pending.target : s.NextSection();
        syncPosition = -1;
        SetPhase(7);
    } else {
        nextSection = s.NextSection();
    }
    volumeDirty = true;
    sectionChanged = true;
    PushSendRamp();
    nn::diag::LogVerbose(1, "sonk: music %u: section %d now plays", record.MusicId(), section);
    if (listener != nullptr) listener->OnSectionChanged(section, userValue);
}

void MusicPlayer::StepSection() {
    const SectionView s = record.Section(section);
    sectionPosition = TrackPosition();
    // The track voices loop by themselves: the position going back is the loop, also while a
    // change to another section is scheduled.
    const bool loops = LoopsToItself(s);
    if (loops && sectionPosition >= 0 && sectionPosition < previousPosition) LoopWrap();
    if (sectionPosition >= 0) previousPosition = sectionPosition;
    if (incomingSection >= 0) {
        const i32 swapAt = syncPosition >= 0 ? syncPosition : incomingStart;
        if (sectionPosition >= swapAt || !AnyTrackPlaying(tracks, trackCount)) SwapIncoming();
    } else if (nextSection >= 0 && phase != 4 && !loops) {
        // Far enough ahead that the update and the renderer's buffering cannot pass the end.
        const i32 lead = sampleRate / 5;
        const i32 remaining = s.Length() - sectionPosition;
        if (remaining <= lead) {
            if (outgoing) StopIncoming();
            StartIncoming(nextSection, std::max(0, remaining));
        }
    } else if (!AnyTrackPlaying(tracks, trackCount) && phase != 4) {
        StopAllVoices();
        state = kFinished;
    }
}

// The musical time of the section position: the tempo segment moves on at its end, the exact
// time steps with the position and the rounded time takes the nearest tick.
void MusicPlayer::TrackTime() {
    const SectionView now = record.Section(section);
    previousMusicTime = musicTime;
    if (sectionPosition < 0) return;
    while (segment.endSample >= 0 && sectionPosition >= segment.endSample) {
        if (segment.endSample >= now.Length()) {
            if (nextSection >= 0) return;
            segment.SetPlain(now.Length(), -1, sampleRate);
            musicTime = roundedTime = EndTimeOf(now);
            return;
        }
        const i32 entry = segment.entryIndex + 1;
        if (entry < now.TempoEntryCount()) {
            segment.Load(now, entry, sampleRate);
            PushPitchShift();
        } else {
            const i32 from = segment.endSample;
            segment.SetPlain(from, now.Length(), sampleRate);
            segment.entryIndex = entry - 1;
            break;
        }
    }
    if (!segment.Timed()) {
        musicTime = segment.TimeAt(sectionPosition);
        roundedTime = musicTime;
        return;
    }
    musicTime = segment.TimeAt(sectionPosition);
    for (i32 guard = 0;
         guard < 64 && segment.endSample >= 0 && !(musicTime < segment.endTime) && segment.startTime < musicTime;
         ++guard)
        musicTime.PrevTick(segment);
    const i32 past = sectionPosition - segment.SampleAt(musicTime);
    roundedTime = musicTime;
    if (past > segment.samplesPerTick / 2) roundedTime.NextTick(segment);
    if (segment.endSample >= 0 && sectionPosition + segment.samplesPerTick / 2 >= segment.endSample) {
        if (segment.entryIndex + 1 >= now.TempoEntryCount() && LoopsToItself(now))
            roundedTime = MusicTime::Unpack(now.PackedLoopStartTime());
        else
            roundedTime = segment.endTime;
    }
}

void MusicPlayer::ForEachVoice(void (*op)(Handle)) {
    for (i32 t = 0; t < kMaxTracks; ++t) {
        if (tracks[t] != kNullHandle) op(tracks[t]);
        if (incoming[t] != kNullHandle) op(incoming[t]);
    }
    for (const StingerSlot* slot : {&transitionStinger, &mixStinger})
        if (slot->voice != kNullHandle) op(slot->voice);
}

void MusicPlayer::PauseVoices() {
    ForEachVoice([](Handle h) {
        if (MaterialPlayer* p = FindMaterialPlayer(h)) p->Pause();
    });
}

void MusicPlayer::ResumeVoices() {
    ForEachVoice([](Handle h) {
        if (MaterialPlayer* p = FindMaterialPlayer(h)) p->Resume();
    });
}

void MusicPlayer::StopAllVoices() {
    ForEachVoice([](Handle h) {
        if (MaterialPlayer* p = FindMaterialPlayer(h)) p->Stop();
    });
}

f32 MusicPlayer::ComputeVolume() const {
    const f32 base = record ? record.BaseVolume() : 0.0f;
    return base * volumeFade.GetValue() * playFade.GetValue() * pauseFade.GetValue() * plainFade.GetValue() *
           busVolume * mixVolume * boundVolume;
}

f32 MusicPlayer::ComputePitch() const {
    const bool keep = record && record.KeepsPitch();
    f32 p = pitchRamp.GetValue();
    if (keep) p *= tempoRate.GetValue();
    p *= busPitch * mixPitch;
    if (keep) p *= mixTempoRate;
    return p * boundPitch;
}

void MusicPlayer::ComputePan(f32* a, f32* b, f32* c) const {
    *a = pan[0].GetValue();
    *b = pan[1].GetValue();
    *c = pan[2].GetValue();
}

void MusicPlayer::PushLevels() {
    const f32 v = ComputeVolume();
    // Before a change's entry the current set fades out and the incoming one in; from the entry on
    // the sets have changed places.
    const bool swapped = phase == 7;
    const f32 g = v * SectionVolume(section) * automation.GetValue() * (swapped ? fadeIn : fadeOut).GetValue();
    const f32 f = v * incomingAutomation.GetValue() * (incomingSection >= 0 ? SectionVolume(incomingSection) : 1.0f) *
                  (swapped ? fadeOut : fadeIn).GetValue();
    for (i32 t = 0; t < kMaxTracks; ++t) {
        const f32 own = boundTrackLevels[t] * trackLevels[t].GetValue();
        if (MaterialPlayer* p = FindMaterialPlayer(tracks[t])) p->SetVolume(g * mixTrackLevels[t] * own);
        if (MaterialPlayer* p = FindMaterialPlayer(incoming[t])) p->SetVolume(f * incomingMixLevels[t] * own);
    }
}

void MusicPlayer::PushPitch() {
    const f32 pitch = ComputePitch();
    for (i32 t = 0; t < kMaxTracks; ++t) {
        if (MaterialPlayer* p = FindMaterialPlayer(tracks[t])) p->SetPitch(pitch);
        if (MaterialPlayer* p = FindMaterialPlayer(incoming[t])) p->SetPitch(pitch);
    }
}

// Tempo changes keep the pitch: the shifter takes back the rate change, 1.5 windows a beat.
void MusicPlayer::PushPitchShift() {
    if (!record || !record.KeepsPitch()) return;
    const f32 tm = tempoRate.GetValue() * mixTempoRate;
    if (!(tm > 0.0f)) return;
    const f32 tempo = segment.Timed() ? segment.tempo : 120.0f;
    for (i32 t = 0; t < kMaxTracks; ++t) {
        if (MaterialPlayer* p = FindMaterialPlayer(tracks[t])) p->SetPitchShift(1.0f / tm, tm * 1.5f * tempo / 60.0f);
        if (MaterialPlayer* p = FindMaterialPlayer(incoming[t])) p->SetPitchShift(1.0f / tm, tm * 1.5f * tempo / 60.0f);
    }
}

void MusicPlayer::PushPan() {
    f32 a = 0, b = 0, c = 0;
    ComputePan(&a, &b, &c);
    for (i32 t = 0; t < kMaxTracks; ++t) {
        if (MaterialPlayer* p = FindMaterialPlayer(tracks[t])) p->SetPan(a, b, c, 0.0f, 0.0f);
        if (MaterialPlayer* p = FindMaterialPlayer(incoming[t])) p->SetPan(a, b, c, 0.0f, 0.0f);
    }
}

i32 MusicPlayer::ReadParameter(const char* name, f32* out) const {
    if (name == nullptr) return -1;
    if (std::strcmp(name, "zeroone_slot0") == 0 || std::strcmp(name, "zeroone_slot1") == 0) {
        *out = parameterSlots[name[12] - '0'].GetValue();
        return 0;
    }
    return sonk::GetParameter(out, name);
}

void MusicPlayer::EvaluateBindings() {
    if (record.Version() < 8) return;
    for (i32 i = 0; i < record.BindingCount(); ++i) {
        const BindingView b = record.Binding(i);
        if (!b || b.PointCount() == 0) continue;
        f32 input = 0.0f;
        if (ReadParameter(b.ParameterName(), &input) != 0) continue;
        const f32 v = b.Evaluate(input);
        switch (b.Target()) {
        case BindingView::kVolume:
            volumeDirty |= v != boundVolume;
            boundVolume = v;
            break;
        case BindingView::kPitch:
            pitchDirty |= v != boundPitch;
            boundPitch = v;
            break;
        case BindingView::kTrackLevel:
            if (b.TrackIndex() < kMaxTracks) {
                volumeDirty |= v != boundTrackLevels[b.TrackIndex()];
                boundTrackLevels[b.TrackIndex()] = v;
            }
            break;
        case BindingView::kFilterAmount:
            filterDirty |= v != boundFilter;
            boundFilter = v;
            break;
        default:
            break;
        }
    }
}

i32 MusicPlayer::Update(f32 dt) {
    switch (state) {
    case kConstructed:
    case kPrepared:
    case kFinished:
        return 0;
    case 2:
    case 3:
    case kHeld:
        if (IsReadyToStart()) {
            if (StartPlayback(pendingDelay) != 0) {
                StopAllVoices();
                state = kFinished;
                return 0;
            }
        } else {
            if (Prepare() != 0) {
                state = kFinished;
                return 0;
            }
            if (pendingPreset >= 0 && record) {
                state = kPrepared;
                PlayPreset(pendingPreset);
                return 0;
            }
        }
        break;
    case kPlaying:
        RestartLoopedTracks();
        StepSection();
        if (state == kFinished) return 0;
        StepPhase();
        if (state == kFinished) return 0;
        TrackTime();
        StepAutomation();
        StepMix(dt);
        FireTimeCallbacks();
        FireMarkers();
        if (sendRampPending) StepSendRamp(dt);
        break;
    case kStopping:
        if (ComputeVolume() <= 0.0f) {
            StopAllVoices();
            state = kFinished;
            return 0;
        }
        break;
    default:
        break;
    }

    if (pauseState == 1 || pauseState == 2) {
        if (record.LegacyPause() && pauseTimer.active != 0) {
            pauseTimer.Advance(dt);
            if (pauseTimer.GetValue() <= 0.0f && pauseCount == 0) {
                ResumeVoices();
                pauseState = 0;
            }
        } else if (pauseState == 1 && pauseFade.GetValue() <= 0.0f) {
            PauseVoices();
            pauseState = 2;
        }
        if (pauseState == 2 && state != kStopping) return 0;
    }

    if (record) {
        EvaluateBindings();
        bool levels = volumeDirty;
        for (FadeRamp* r : {&volumeFade, &pauseFade})
            levels |= StepIfActive(*r, dt);
        for (Ramp* r : {&playFade, &plainFade, &fadeIn, &fadeOut, &automation, &incomingAutomation})
            levels |= StepIfActive(*r, dt);
        for (Ramp& r : trackLevels)
            levels |= StepIfActive(r, dt);
        const bool tempoMoved = StepIfActive(tempoRate, dt);
        const bool pitchMoved = StepIfActive(pitchRamp, dt) || tempoMoved || pitchDirty;
        bool panMoved = false;
        for (Ramp& r : pan)
            panMoved |= StepIfActive(r, dt);
        const bool filterMoved = StepIfActive(filterRamp, dt) || filterDirty;
        for (Ramp& r : parameterSlots)
            StepIfActive(r, dt);
        if (levels) PushLevels();
        if (pitchMoved) PushPitch();
        if (tempoMoved) PushPitchShift();
        if (panMoved) PushPan();
        if (pitchShiftDirty && record.KeepsPitch()) {
            const bool on = pitchShiftSwitch || mixPitchShiftFlag;
            ForEachVoice(on ? +[](Handle h) {
                if (MaterialPlayer* p = FindMaterialPlayer(h)) p->SetPitchShiftEnabled(true);
            }
                            : +[](Handle h) {
                                  if (MaterialPlayer* p = FindMaterialPlayer(h)) p->SetPitchShiftEnabled(false);
                              });
        }
        if (filterSwitchDirty) {
            const bool on = filterSwitch || mixFilterFlag;
            ForEachVoice(on ? +[](Handle h) {
                if (MaterialPlayer* p = FindMaterialPlayer(h)) p->SetFilterEnabled(true);
            }
                            : +[](Handle h) {
                                  if (MaterialPlayer* p = FindMaterialPlayer(h)) p->SetFilterEnabled(false);
                              });
        }
        if (filterMoved) {
            const f32 amount = filterRamp.GetValue() * mixFilter * boundFilter;
            for (i32 t = 0; t < kMaxTracks; ++t) {
                if (MaterialPlayer* p = FindMaterialPlayer(tracks[t])) p->SetFilterAmount(amount);
                if (MaterialPlayer* p = FindMaterialPlayer(incoming[t])) p->SetFilterAmount(amount);
            }
        }
        volumeDirty = pitchDirty = filterDirty = filterSwitchDirty = pitchShiftDirty = false;
    }
    if (state == kPlaying || state == kStopping) AdvancePlaybackTime(dt);
    return 0;
}

i32 MusicPlayer::Stop(i32, f32 fadeTime) {
    // A negative fade asks for a stop at once; the record's default fades a stop that asks for none.
    if (record.HasDefaultStopFade() && fadeTime == 0.0f) fadeTime = record.DefaultStopFade();
    if (state == kStopping && fadeTime < 0.0f) {
        StopAllVoices();
        state = kFinished;
        return 0;
    }
    if (state == kConstructed || state == kStopping || state == kFinished) return 0;
    RunSoundMacro(this, kMacroStop);
    const f32 fade = fadeTime < 0.0f ? 0.0f : MinimumFade(fadeTime);
    PlayFadeTo(0.0f, fade);
    state = kStopping;
    if (fade <= 0.0f || pauseState == 2) {
        StopAllVoices();
        state = kFinished;
    }
    return 0;
}

i32 MusicPlayer::Pause(i32 curve, f32 fadeTime) {
    if (pauseCount == 0) {
        const f32 fade = MinimumFade(fadeTime);
        FadeTo(pauseFade, curve, 0.0f, fade);
        if (record.LegacyPause() && pauseTimer.active != 0) {
            pauseTimer.SetTarget(0, 0, pauseTimer.GetValue(), 0.0f, 0.0f);
            pauseTimer.active = 0;
            PauseVoices();
            pauseState = 2;
        } else {
            if (record.LegacyPause()) pauseTimer.SetTarget(0, 0, fade, fade, 0.0f);
            if (fade > 0.0f) {
                pauseState = 1;
            } else {
                PauseVoices();
                pauseState = 2;
            }
        }
    }
    ++pauseCount;
    return 0;
}

i32 MusicPlayer::Resume(i32 curve, f32 fadeTime) {
    if (pauseCount == 1) {
        if (!record.LegacyPause()) {
            FadeTo(pauseFade, curve, 1.0f, fadeTime);
            ResumeVoices();
            pauseState = 0;
            volumeDirty = true;
        } else {
            const f32 left = pauseTimer.GetValue();
            pauseTimer.SetTarget(0, 0, 0.0f, left > 0.0f ? left : 0.0f, 0.0f);
            if (left <= 0.0f) {
                FadeTo(pauseFade, curve, 1.0f, fadeTime);
                ResumeVoices();
                pauseState = 0;
            } else if (pauseState == 1) {
                ForEachVoice([](Handle h) {
                    if (MaterialPlayer* p = FindMaterialPlayer(h)) {
                        p->Pause();
                        p->SetVolume(0.0f);
                    }
                });
                pauseFade.curve = DataRecord();
                pauseFade.start = 0.0f;
                pauseFade.SetTarget(0, 1, 1.0f, fadeTime, 0.0f);
                pauseFade.start = 0.0f;
                pauseState = 2;
            }
        }
    }
    pauseCount = pauseCount > 1 ? pauseCount - 1 : 0;
    return 0;
}

i32 MusicPlayer::SetVolume(i32 curve, f32 volume, f32 fadeTime) {
    FadeTo(volumeFade, curve, volume, fadeTime);
    return 0;
}

i32 MusicPlayer::SetPitch(f32 ratio, f32 fadeTime) {
    pitchRamp.SetTarget(0, 0, ratio, fadeTime, 0.0f);
    return 0;
}

i32 MusicPlayer::SetPan(f32 a, f32 b, f32 c, f32 fadeTime) {
    if (record.IgnoresPan()) return 0;
    pan[0].SetTarget(0, 0, a, fadeTime, 0.0f);
    pan[1].SetTarget(0, 0, b, fadeTime, 0.0f);
    pan[2].SetTarget(0, 0, c, fadeTime, 0.0f);
    return 0;
}

i32 MusicPlayer::SetFlag(bool on) {
    filterSwitch = on;
    filterSwitchDirty = true;
    return 0;
}

i32 MusicPlayer::SetSubLevel(f32 level, f32 fadeTime) {
    filterRamp.SetTarget(0, 0, level, fadeTime, 0.0f);
    return 0;
}

i32 MusicPlayer::SetIndexedLevel(i32 slot, f32 value, f32 fadeTime) {
    if (slot != 0 && slot != 1) return -1;
    Ramp& r = parameterSlots[slot];
    const f32 left = r.active != 0 ? r.duration - r.elapsed : 0.0f;
    if (r.target != value || fadeTime < left) r.SetTarget(0, 0, value, fadeTime, 0.0f);
    return 0;
}

f32 MusicPlayer::GetParameterSlot(i32 slot) const {
    return slot == 0 || slot == 1 ? parameterSlots[slot].GetValue() : 0.0f;
}

i32 MusicPlayer::SetUserValues(u64 listenerValue, u64 user) {
    listener = reinterpret_cast<MusicListener*>(static_cast<uintptr_t>(listenerValue));
    userValue = user;
    return 0;
}

void MusicPlayer::SetOverrideValue(i32 which, u32 value) {
    SetDistanceValue(which, value);
}

i32 MusicPlayer::SetVolumeScale(f32 v) {
    busVolume = v;
    volumeDirty = true;
    return 0;
}

i32 MusicPlayer::SetPitchScale(f32 p) {
    busPitch = p;
    pitchDirty = true;
    return 0;
}

void MusicPlayer::SetFadeVolume(f32 target, f32 time) {
    plainFade.SetTarget(0, 0, target, time, 0.0f);
}

i32 MusicPlayer::SetPitchShiftSwitch(bool on) {
    pitchShiftSwitch = on;
    pitchShiftDirty = true;
    return 0;
}

i32 MusicPlayer::SetTempoRate(f32 value, f32 time) {
    tempoRate.SetTarget(0, 0, value, time, 0.0f);
    return 0;
}

i32 MusicPlayer::SetTrackLevel(i32 track, f32 value, f32 time) {
    if (track < 0 || track >= kMaxTracks) return -1;
    trackLevels[track].SetTarget(0, 0, value, time, 0.0f);
    return 0;
}

void MusicPlayer::Release() {
    RunSoundMacro(this, kMacroRelease);
    if (StreamBank* streamed = Streamed(); streamed != nullptr && streamed->ReleaseExclusiveUser(this) == 0)
        streamed->StopAllSlots();
    if (bank != nullptr) bank->DropReference();
    bank = nullptr;
    if (listener != nullptr) listener->OnReleased(userValue);
}

} // namespace sonk
