#include "sonk/sequence/SequencePlayer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sonk/curve/BindingCurve.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/object/SoundTypes.h"
#include "sonk/param/ConfigManager.h"
#include "sonk/sequence/TrackLink.h"

namespace sonk {
namespace {

TrackPlayerFactory* g_tracks = nullptr;

// A program that loops without waiting is cut off for the update after this many events, so a
// bank's loop of markers cannot hold the update thread.
constexpr i32 kMaxEventsPerStep = 4096;

enum Command : u8 {
    kEnd = 1,
    kNote = 2,
    kWait = 3,
    kNoteOff = 4,
    kRandomWait = 5,
    kLoopStart = 6,
    kLoopEnd = 7,
    kWaitParameter = 8,
    kMarker = 9,
};

// rand() % (max - min + 1) + min, a maximum below the minimum taken as the minimum.
u32 Draw(u32 maximum, u32 minimum) {
    if (maximum < minimum) maximum = minimum;
    const u64 span = static_cast<u64>(maximum) - minimum + 1u;
    return static_cast<u32>(static_cast<u64>(std::rand()) % span + minimum);
}

void Write(const DataRecord& r, u32 offset, const void* bytes, u32 size) {
    // Banks are loaded into writable memory; the programs keep their run-time state there.
    if (r.Has(offset, size)) std::memcpy(const_cast<u8*>(r.Data()) + offset, bytes, size);
}

// Binding i of the record, bounded to the record, or empty.
DataRecord Binding(const DataRecord& seq, i32 i) {
    const u8 version = seq.U8(0);
    u32 offset = 0;
    if (version == 0) return {};
    if (version == 1 || version == 2) {
        if (i > 1) return {};
        offset = seq.U16((version == 1 ? 10u : 18u) + 2u * static_cast<u32>(i));
    } else {
        if (i >= seq.U8(8)) return {};
        const u32 entry = seq.U16(2) + 4u * static_cast<u32>(i);
        if (!seq.Has(entry, 4)) return {};
        offset = seq.U32(entry);
    }
    if (offset == 0 || !seq.Has(offset, 32)) return {};
    if (version == 1 || version == 2) {
        const u8 target = static_cast<u8>(i + 1);
        Write(seq, offset + 6, &target, 1);
    }
    return seq.At(offset);
}

i32 BindingCount(const DataRecord& seq) {
    const u8 version = seq.U8(0);
    return version == 0 ? 0 : version >= 3 ? seq.U8(8) : 2;
}

bool SilenceFlag(const DataRecord& b) {
    const u8 version = b.U8(0);
    if (version >= 5) return (b.U8(20) & 1u) != 0;
    return version >= 3;
}

i32 SendSlot(u8 index) {
    return index <= 1 ? 0 : index >= 4 ? 3 : index - 1;
}

u32 EventStreamOffset(const DataRecord& seq) {
    switch (seq.U8(0)) {
    case 0:
        return seq.U16(2);
    case 1:
        return seq.U16(14);
    case 2:
        return seq.U16(22);
    default:
        return seq.U16(6);
    }
}

} // namespace

void SetTrackPlayerFactory(TrackPlayerFactory* factory) {
    g_tracks = factory;
}

TrackPlayerFactory* GetTrackPlayerFactory() {
    return g_tracks;
}

struct SequencePlayer::BindingProducts {
    f32 volume = 1.0f, pitch = 1.0f, level = 1.0f;
    bool hasVolume = false, hasPitch = false, hasLevel = false, silence = false;
    f32 sendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool sendTouched[4] = {false, false, false, false};
    bool hasFadeTime = false;
    f32 fadeTime = 0.0f;
};

i32 SequencePlayer::Bind(Handle h, Handle parent, const DataRecord& r) {
    handle = h;
    parentHandle = parent;
    record = r;
    if (!record) {
        state = kFinished;
        return -1;
    }
    streamStart = EventStreamOffset(record);
    readPos = static_cast<i32>(streamStart);
    state = kReady;
    return 0;
}

i32 SequencePlayer::Start(f32 offset, f32 delay) {
    if (state != kReady) return -1;
    state = kPlaying;
    firstStep = true;
    startOffset = offset;
    startDelay = delay;
    return 0;
}

TrackPlayer* SequencePlayer::Track() const {
    return (trackHandle != kNullHandle && g_tracks != nullptr) ? g_tracks->Find(trackHandle) : nullptr;
}

void SequencePlayer::StopTrack() {
    if (TrackPlayer* t = Track()) t->Stop();
}

void SequencePlayer::Stop() {
    if (state == kStopping || state == kFinished) return;
    if (TrackPlayer* t = Track()) {
        state = kStopping;
        t->Stop();
        return;
    }
    state = kFinished;
}

void SequencePlayer::KeyOff() {
    if (state != kFinished) breakLoops = true;
}

// A stopping or finished player stays so: resuming it would restart a program that was let go.
void SequencePlayer::Pause() {
    if (state == kStopping || state == kFinished) return;
    state = kPaused;
    if (TrackPlayer* t = Track()) t->Pause();
}

void SequencePlayer::Resume() {
    if (state == kStopping || state == kFinished) return;
    state = kPlaying;
    if (TrackPlayer* t = Track()) t->Resume();
}

void SequencePlayer::SetVolume(f32 v) {
    soundVolume = v;
    volumeDirty = true;
}

void SequencePlayer::SetPitch(f32 p) {
    soundPitch = p;
    pitchDirty = true;
}

void SequencePlayer::SetPan(f32 angle, f32 distance, f32 third) {
    pan[0] = angle;
    pan[1] = distance;
    pan[2] = third;
    panDirty = true;
}

void SequencePlayer::SetParameterSlot(i32 slot, f32 value) {
    if (slot != 0 && slot != 1) return;
    slotValues[slot] = value;
    if (TrackPlayer* t = Track(); t != nullptr && t->IsSoundTrack()) t->SetParameterSlot(slot, value);
}

void SequencePlayer::SetDistance(f32 distance, f32 rate, f32 extra) {
    if (TrackPlayer* t = Track(); t != nullptr && t->IsSoundTrack()) t->SetDistance(distance, rate, extra);
}

void SequencePlayer::SetControlSwitch(bool on) {
    controlSwitch = on;
    switchDirty = true;
}

void SequencePlayer::SetControlLevel(f32 level) {
    controlLevel = level;
    levelDirty = true;
}

void SequencePlayer::SetMainSend(f32 level) {
    mainSendLevel = level;
    mainSendDirty = true;
}

void SequencePlayer::SetSendBuses(const u8 ids[4]) {
    for (i32 i = 0; i < 4; ++i)
        SetSendBusId(i, ids[i]);
}

void SequencePlayer::SetSendLevels(const f32 levels[4]) {
    for (i32 i = 0; i < 4; ++i)
        SetSendLevel(i, levels[i]);
}

i32 SequencePlayer::SetSendBusId(i32 slot, u8 bus) {
    if (slot < 0 || slot > 3) return -1;
    sendBusIds[slot] = bus;
    sendIdsDirty = true;
    return 0;
}

i32 SequencePlayer::SetSendLevel(i32 slot, f32 level) {
    if (slot < 0 || slot > 3) return -1;
    sends[slot].level = level;
    sendLevelsDirty = true;
    return 0;
}

i32 SequencePlayer::SetRate(f32 factor) {
    if (!(factor > 0.0f)) return static_cast<i32>(0xF0000000u);
    rateFactor = factor;
    if (TrackPlayer* t = Track()) t->SetRate(factor);
    return 0;
}

PlainSoundObject* SequencePlayer::GetParentSound() const {
    return FindSoundObject(parentHandle);
}

i32 SequencePlayer::GetGameParameter(const char* name, f32* out) const {
    if (name == nullptr) return -1;
    if (std::strcmp(name, "zeroone_slot0") == 0 || std::strcmp(name, "zeroone_slot1") == 0) {
        *out = slotValues[name[12] - '0'];
        return 0;
    }
    if (std::strcmp(name, "zeroone_distance") == 0 || std::strcmp(name, "zeroone_distance_rate") == 0) {
        PlainSoundObject* parent = GetParentSound();
        if (parent == nullptr) return -1;
        *out = name[16] == '\0' ? parent->distance : parent->distanceRate;
        return 0;
    }
    return GetParameter(out, name);
}

f32 SequencePlayer::Volume() const {
    return soundVolume * bindingVolume * noteFade.GetValue();
}

bool SequencePlayer::Step(bool first, f32 dt) {
    if (state != kPlaying || ended) return false;
    waitTimer -= dt * soundPitch * bindingPitch * rateFactor;
    if (waitTimer > 0.0f) return false;
    bool noteRead = false;
    for (i32 count = 0; count < kMaxEventsPerStep; ++count) {
        const u32 ev = static_cast<u32>(readPos);
        const u32 part1 = record.U8(ev + 1), part2 = record.U8(ev + 3);
        // A length that does not move on, or an event past the record, ends the program.
        if (!record.Has(ev, 4) || part1 == 0 || !record.Has(ev, part1 + part2)) {
            ended = true;
            return noteRead;
        }
        readPos += static_cast<i32>(part1);
        switch (record.U8(ev + 2)) {
        case kEnd:
            ended = true;
            return noteRead;
        case kNote:
            note = static_cast<i32>(ev);
            noteTime = first ? -waitTimer : 0.0f;
            noteRead = true;
            break;
        case kWait:
            waitTimer += static_cast<f32>(record.U32(ev + 4)) * 0.001f;
            if (waitTimer > 0.0f) {
                readPos += static_cast<i32>(part2);
                return noteRead;
            }
            break;
        case kNoteOff:
            note = -1;
            noteRetry = false;
            StopTrack();
            noteRead = false;
            break;
        case kRandomWait:
            if (first) break;
            waitTimer += static_cast<f32>(Draw(record.U32(ev + 4), record.U32(ev + 8))) * 0.001f;
            if (waitTimer > 0.0f) {
                readPos += static_cast<i32>(part2);
                return noteRead;
            }
            break;
        case kLoopStart:
            if (!looping) {
                const u16 maximum = record.U16(ev + 4), minimum = record.U16(ev + 6);
                loopCount = (maximum == 0 && minimum == 0) ? -1 : static_cast<i32>(Draw(maximum, minimum));
                loopStart = static_cast<i32>(ev);
                looping = loopCount != 0;
            } else if (loopCount >= 0) {
                --loopCount;
                if (loopCount <= 0) looping = false;
            }
            break;
        case kLoopEnd:
            if (breakLoops) continue;
            if (looping) {
                readPos = loopStart;
                continue;
            }
            break;
        case kWaitParameter: {
            // Its state lives in the event's own bytes; one too short for them ends the program.
            if (part1 + part2 < 20) {
                ended = true;
                return noteRead;
            }
            if (first) break;
            f32 value = 0.0f;
            const char* name = record.Text(ev + record.U8(ev + 5));
            if (record.U8(ev + 4) != 1 || GetGameParameter(name, &value) < 0) {
                readPos = static_cast<i32>(ev);
                return noteRead;
            }
            if (record.U8(ev + 9) == 0) {
                const u8 armed = 1;
                Write(record, ev + 9, &armed, 1);
                Write(record, ev + 16, &value, 4);
                readPos = static_cast<i32>(ev);
                return noteRead;
            }
            const f32 threshold = record.F32(ev + 12), last = record.F32(ev + 16);
            const bool rising = last <= threshold && threshold <= value;
            const bool falling = last >= threshold && threshold >= value;
            const u8 mode = record.U8(ev + 8);
            if ((mode == 1 && rising) || (mode == 2 && falling) || (mode == 3 && (rising || falling))) {
                const u8 disarmed = 0;
                Write(record, ev + 9, &disarmed, 1);
                waitTimer = 0.0f;
                break;
            }
            Write(record, ev + 16, &value, 4);
            readPos = static_cast<i32>(ev);
            return noteRead;
        }
        case kMarker:
            // The payload is handed on only when it lies in the record.
            if (!record.Has(ev + record.U8(ev + 5), 1)) break;
            if (PlainSoundObject* parent = GetParentSound(); parent != nullptr && parent->listener != nullptr) {
                const SoundMarker marker{record.Data() + ev + record.U8(ev + 5), record.U8(ev + 4)};
                parent->listener->OnMarker(&marker);
            }
            break;
        default:
            break;
        }
        readPos += static_cast<i32>(part2);
    }
    return noteRead;
}

void SequencePlayer::EvaluateBindings(BindingProducts* p) const {
    const i32 count = BindingCount(record);
    for (i32 i = 0; i < count; ++i) {
        const DataRecord b = Binding(record, i);
        if (!b || b.U16(4) == 0) continue;
        f32 input = 0.0f;
        if (b.U8(0) < 2) {
            const u8 slot = b.U8(1);
            if (slot > 1) continue;
            input = slotValues[slot];
        } else if (GetGameParameter(BindingCurveName(b), &input) < 0) {
            continue;
        }
        const f32 v = EvaluateBindingCurve(b, input);
        switch (b.U8(6)) {
        case 1:
            p->volume *= v;
            p->hasVolume = true;
            p->silence = p->silence || SilenceFlag(b);
            break;
        case 2:
            p->pitch *= v;
            p->hasPitch = true;
            break;
        case 3:
            if (TrackPlayer* t = Track()) t->SetEffectParameter(b.U8(7), b.U16(16), v);
            break;
        case 5:
            p->level *= v;
            p->hasLevel = true;
            break;
        case 6: {
            const i32 slot = SendSlot(b.U8(7));
            p->sendFactor[slot] *= std::exp(v * 0.115129255f);
            p->sendTouched[slot] = true;
            break;
        }
        case 7:
            p->hasFadeTime = true;
            p->fadeTime = v * 0.001f;
            break;
        default:
            break;
        }
    }
}

i32 SequencePlayer::StartNote(f32 time) {
    if (note < 0) return -1;
    PlainSoundObject* parent = GetParentSound();
    if (g_tracks == nullptr) return -1;
    Handle made = kNullHandle;
    const i32 r = g_tracks->Create(&made, handle, parent != nullptr ? parent->bank : nullptr,
                                   record.U32(static_cast<u32>(note) + 4));
    if (r != 0) return r;
    trackHandle = made;
    TrackPlayer* t = Track();
    if (t == nullptr) return -1;
    t->SetVolumeScale(Volume());
    t->SetPitchScale(soundPitch * bindingPitch);
    t->SetControlSwitch(controlSwitch || hasLevelBinding);
    t->SetControlLevel(std::fmin(std::fmin(controlLevel, 1.0f), bindingLevel));
    t->SetRate(rateFactor);
    t->SetPanOffsets(pan[0], pan[1], pan[2]);
    if (t->IsSoundTrack()) {
        t->SetParameterSlot(1, slotValues[1]);
        t->SetGameParameter(parent != nullptr ? SoundGameParameter(*parent) : 0.0f);
    }
    BindingProducts p;
    EvaluateBindings(&p);
    for (i32 i = 0; i < 4; ++i) {
        if (p.sendTouched[i]) sends[i].factor = p.sendFactor[i];
        t->SetSendLevel(i, sends[i].level * sends[i].factor);
    }
    if (p.hasFadeTime) noteFadeTime = p.fadeTime;
    if (noteFadeTime > 0.0f) {
        noteFade = Ramp(0.0f);
        noteFade.SetTarget(0, 1, 1.0f, noteFadeTime, 0.0f);
        t->SetVolumeScale(Volume());
    }
    return t->Start(time);
}

void SequencePlayer::Update(f32 dt) {
    if (state == kFinished) return;
    bool noteRead = false;
    if (startDelay > 0.0f) {
        startDelay -= dt;
    } else {
        noteRead = Step(firstStep, firstStep ? startOffset : dt);
        firstStep = false;
    }

    BindingProducts p;
    EvaluateBindings(&p);
    if (p.hasVolume) {
        bindingVolume = p.volume;
        volumeDirty = true;
        if (p.silence) {
            if (p.volume <= 0.0f) {
                StopTrack();
                noteRead = false;
                noteSilenced = true;
            } else if (noteSilenced) {
                noteSilenced = false;
                noteRead = note >= 0;
            }
        }
    }
    if (p.hasPitch) {
        bindingPitch = p.pitch;
        pitchDirty = true;
    }
    if (p.hasLevel) {
        bindingLevel = p.level;
        hasLevelBinding = true;
        levelDirty = true;
    }
    for (i32 i = 0; i < 4; ++i) {
        if (!p.sendTouched[i]) continue;
        sends[i].factor = p.sendFactor[i];
        sendLevelsDirty = true;
    }

    TrackPlayer* t = Track();
    const bool fading = noteFade.active != 0;
    if (fading) noteFade.Advance(dt);
    if (t != nullptr) {
        if (volumeDirty || fading) t->SetVolumeScale(Volume());
        if (pitchDirty) t->SetPitchScale(soundPitch * bindingPitch);
        if (panDirty) t->SetPanOffsets(pan[0], pan[1], pan[2]);
        if (switchDirty) t->SetControlSwitch(controlSwitch || hasLevelBinding);
        if (levelDirty) t->SetControlLevel(std::fmin(std::fmin(controlLevel, 1.0f), bindingLevel));
        if (mainSendDirty) t->SetMainSendLevel(mainSendLevel);
        if (sendIdsDirty)
            for (i32 i = 0; i < 4; ++i)
                t->SetSendBus(i, sendBusIds[i]);
        if (sendLevelsDirty)
            for (i32 i = 0; i < 4; ++i)
                t->SetSendLevel(i, sends[i].level * sends[i].factor);
    }
    volumeDirty = pitchDirty = panDirty = switchDirty = levelDirty = false;
    mainSendDirty = sendLevelsDirty = sendIdsDirty = false;

    if (state == kStopping) {
        if (Track() == nullptr) state = kFinished;
    } else {
        if (noteRead || noteRetry) {
            StopTrack();
            noteRetry = StartNote(noteTime) == 5;
        }
        if (ended) {
            bool check = true;
            const u32 n = static_cast<u32>(note);
            if (noteRetry || (noteSilenced && note >= 0 && record.U8(n) != 0 && record.U8(n + 8) == 0))
                check = noteTime <= record.F32(n + 12);
            if (check && Track() == nullptr) state = kFinished;
        }
    }
    if (state == kPlaying) noteTime += dt;
}

} // namespace sonk
