#include "sonk/track/TrackEventPlayer.h"

#include <cmath>
#include <cstdlib>

#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/track/TrackOutput.h"

namespace sonk {
namespace {

enum Opcode : u8 {
    kEnd = 1,
    kWait = 2,
    kVolumeRamp = 3,
    kPitchRamp = 4,
    kAngleRamp = 5,
    kDistanceRamp = 6,
    kVolumeMod = 7,
    kDistanceMod = 10,
    kVolumeLfo = 11,
    kDistanceLfo = 14,
    kFifthRamp = 15,
    kFourthRamp = 16,
    kPath = 17,
};

f32 RandomBetween(f32 minimum, f32 maximum) {
    return minimum + (maximum - minimum) * f32(std::rand() % 1000) * 0.001f;
}

} // namespace

TrackEventPlayer::~TrackEventPlayer() = default;

i32 TrackEventPlayer::Init(Handle own, Handle sequencePlayer, const DataRecord& track, f32 startOffset) {
    handle = own;
    sequenceHandle = sequencePlayer;
    record = TrackRecordView(track);
    initialOffset = startOffset;
    if (!record) {
        state = kFinished;
        return -1;
    }
    events = record.At(record.EventListOffset());
    state = kReady;
    return 0;
}

SequencePlayer* TrackEventPlayer::GetSequencePlayer() const {
    return FindSequencePlayer(sequenceHandle);
}

bool TrackEventPlayer::OutputAlive() const {
    return output != nullptr && output->IsOutputAlive();
}

i32 TrackEventPlayer::Start(f32 offset) {
    if (state != kReady) return -1;
    state = kPlaying;
    f32 start = 0.0f;
    RunEvents(offset, &start);
    if (output == nullptr) return 0;
    output->ApplyVolume(ComputeVolume());
    output->ApplyPitch(ComputePitch());
    ApplyPan();
    return output->PlayOutput(start);
}

bool TrackEventPlayer::IsSoundTrack() const {
    return output != nullptr && output->GetType() == 2;
}

void TrackEventPlayer::SetParameterSlot(i32 slot, f32 value) {
    if (IsSoundTrack()) output->SetParameterSlot(slot, value);
}

void TrackEventPlayer::SetGameParameter(f32 value) {
    if (IsSoundTrack()) output->SetGameParameterDefault(value);
}

void TrackEventPlayer::SetDistance(f32 distance, f32 distanceRate, f32 extra) {
    if (!IsSoundTrack()) return;
    output->SetDistance(distance);
    output->SetDistanceRate(distanceRate);
    output->SetDistanceExtra(extra);
}

void TrackEventPlayer::Stop() {
    if (state == kStopping || state == kFinished) return;
    if (OutputAlive()) {
        state = kStopping;
        output->StopOutput();
    } else {
        state = kFinished;
    }
}

i32 TrackEventPlayer::Pause() {
    if (state == kPlaying) state = kPaused;
    if (output != nullptr) output->PauseOutput();
    return 0;
}

i32 TrackEventPlayer::Resume() {
    if (state == kPaused) state = kPlaying;
    if (output != nullptr) output->ResumeOutput();
    return 0;
}

void TrackEventPlayer::SetVolumeScale(f32 volume) {
    volumeScale = volume;
    dirtyVolume = 1;
}

void TrackEventPlayer::SetPitchScale(f32 pitch) {
    pitchScale = pitch;
    dirtyPitch = 1;
}

void TrackEventPlayer::SetPanOffsets(f32 pan, f32 distance, f32 third) {
    panOffset = pan;
    distanceFactor = distance;
    thirdOffset = third;
    dirtyPan = 1;
}

void TrackEventPlayer::SetControlSwitch(bool on) {
    controlSwitch = on;
    dirtyControlSwitch = 1;
}

void TrackEventPlayer::SetControlLevel(f32 level) {
    controlLevel = level;
    dirtyControlLevel = 1;
}

void TrackEventPlayer::SetMainSendLevel(f32 level) {
    mainSendLevel = level;
    dirtyMainSend = 1;
}

i32 TrackEventPlayer::SetSendBusChecked(i32 slot, u8 bus) {
    if (slot < 0 || slot > 3) return -1;
    sendBus[slot] = bus;
    dirtySendBuses = 1;
    return 0;
}

i32 TrackEventPlayer::SetSendLevelChecked(i32 slot, f32 level) {
    if (slot < 0 || slot > 3) return -1;
    sendLevel[slot] = level;
    dirtySendLevels = 1;
    return 0;
}

void TrackEventPlayer::SetEffectParameter(i32 id, i32 subId, f32 value) {
    if (output != nullptr) output->SetEffectParameter(id, subId, value, 0.0f);
}

i32 TrackEventPlayer::SetRateChecked(f32 value) {
    if (!(value > 0.0f)) return kResultBadRate;
    rate = value;
    return 0;
}

void TrackEventPlayer::RunEvents(f32 dt, f32* startOffset) {
    if (state != kPlaying || eventsEnded != 0) return;
    eventTimer -= pitchScale * rate * dt;
    if (eventTimer > 0.0f) return;
    if (startOffset != nullptr) *startOffset = 0.0f;
    for (;;) {
        const DataRecord ev = events.At(eventOffset);
        const u32 length = u32(ev.U8(1)) + ev.U8(3);
        // A length of 0 or one past the record ends the program.
        if (length == 0 || !events.Has(eventOffset, length)) {
            eventsEnded = 1;
            break;
        }
        const u8 version = ev.U8(0);
        const u8 opcode = ev.U8(2);
        if (opcode == kEnd) {
            eventsEnded = 1;
            break;
        }
        eventOffset += length;
        if (opcode == kWait) {
            eventTimer += f32(ev.U32(4)) * 0.001f;
            if (eventTimer > 0.0f) break;
            continue;
        }
        if ((opcode >= kVolumeRamp && opcode <= kDistanceRamp) || opcode == kFifthRamp || opcode == kFourthRamp) {
            const bool legacy = opcode <= kDistanceRamp;
            const bool random = ev.U8(13) != 0 && (legacy ? version >= 2 : version != 0);
            const f32 target = random ? RandomBetween(ev.F32(20), ev.F32(16)) : ev.F32(4);
            const u32 fadeMs = ev.U32(8);
            const i32 curve = legacy && version == 0 ? 0 : ev.U8(12);
            Ramp* ramp = opcode == kVolumeRamp   ? &volumeRamp
                         : opcode == kPitchRamp  ? &pitchRamp
                         : opcode == kFifthRamp  ? &panRamps[3]
                         : opcode == kFourthRamp ? &panRamps[4]
                                                 : &panRamps[opcode - kAngleRamp];
            ramp->SetTarget(curve, 1, target, f32(fadeMs) * 0.001f, 0.0f);
            if (opcode == kPitchRamp && startOffset != nullptr) {
                // The pitch curve over the part of the track a late start skips.
                const f32 late = -eventTimer * 1000.0f;
                const u32 n = late < f32(fadeMs) ? u32(late) : fadeMs;
                for (u32 i = 0; i < n; ++i) {
                    *startOffset += pitchRamp.GetValue();
                    pitchRamp.Advance(0.001f);
                }
            }
            continue;
        }
        if (opcode >= kVolumeMod && opcode <= kDistanceMod) {
            ModOffset& m = modulation[opcode - kVolumeMod];
            m.value = RandomBetween(ev.F32(8), ev.F32(4));
            m.mode = ev.U8(12);
            if (opcode == kVolumeMod)
                dirtyVolume = 1;
            else if (opcode == kVolumeMod + 1)
                dirtyPitch = 1;
            else if (opcode == kVolumeMod + 2)
                dirtyPan = 1;
            else
                dirtyDistanceMod = 1;
            continue;
        }
        if (opcode >= kVolumeLfo && opcode <= kDistanceLfo) {
            Lfo& lfo = lfos[opcode - kVolumeLfo];
            lfo.waveform = ev.U8(12);
            lfo.period = Ramp(ev.F32(4));
            lfo.depth = Ramp(ev.F32(8));
            continue;
        }
        if (opcode == kPath) {
            pathEvent = i32(eventOffset - length);
            pathTime = 0.0f;
            StepPath(0.0f);
            continue;
        }
        // Unknown opcodes are skipped.
    }
    if (startOffset != nullptr) {
        *startOffset *= 0.001f;
        if (eventTimer < 0.0f) *startOffset += pitchRamp.GetValue() * -eventTimer;
    }
}

void TrackEventPlayer::StepPath(f32 dt) {
    if (pathEvent < 0) return;
    const DataRecord ev = events.At(u32(pathEvent));
    pathTime += dt;
    const u32 ms = ev.U32(36);
    f32 t = ms == 0 ? 1.0f : pathTime / (f32(ms) * 0.001f);
    if (t > 1.0f) t = 1.0f;
    f32 x = 0.0f, y = 0.0f;
    const u8 mode = ev.U8(40);
    if (mode == 0) {
        x = ev.F32(4) + (ev.F32(28) - ev.F32(4)) * t;
        y = ev.F32(8) + (ev.F32(32) - ev.F32(8)) * t;
    } else if (mode == 1) {
        const f32 u = 1.0f - t;
        const f32 w0 = u * u * u, w1 = 3.0f * u * u * t, w2 = 3.0f * u * t * t, w3 = t * t * t;
        x = w0 * ev.F32(4) + w1 * ev.F32(12) + w2 * ev.F32(20) + w3 * ev.F32(28);
        y = w0 * ev.F32(8) + w1 * ev.F32(16) + w2 * ev.F32(24) + w3 * ev.F32(32);
    }
    f32 r = std::sqrt(x * x + y * y);
    if (r > 1.0f) {
        x /= r;
        y /= r;
        r = 1.0f;
    }
    const f32 angle = (x == 0.0f && y == 0.0f) ? 0.0f : std::atan2(x, y) / 3.1415927f;
    panRamps[0] = Ramp(angle);
    panRamps[1] = Ramp(r);
    dirtyPan = 1;
}

f32 TrackEventPlayer::Modulate(f32 value, const ModOffset& m) {
    if (m.mode == 2) return value * m.value;
    if (m.mode == 1) return value + m.value;
    return value;
}

f32 TrackEventPlayer::ComputeVolume() const {
    f32 v = volumeRamp.GetValue() * (1.0f + lfos[kModVolume].GetValue());
    const ModOffset& m = modulation[kModVolume];
    if (m.mode == 2) {
        v *= m.value;
    } else if (m.mode == 1) {
        v += m.value;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    return v * volumeScale;
}

f32 TrackEventPlayer::ComputePitch() const {
    const f32 p = Modulate(pitchScale * pitchRamp.GetValue(), modulation[kModPitch]);
    return p * (1.0f + lfos[kModPitch].GetValue());
}

void TrackEventPlayer::ComputePan(f32 out[5]) const {
    out[0] = Modulate(panOffset + panRamps[0].GetValue(), modulation[kModPan]) + lfos[kModPan].GetValue();
    out[1] =
        Modulate(distanceFactor * panRamps[1].GetValue(), modulation[kModDistance]) + lfos[kModDistance].GetValue();
    out[2] = thirdOffset + panRamps[2].GetValue();
    out[3] = fourthFactor * panRamps[4].GetValue();
    out[4] = fifthFactor * panRamps[3].GetValue();
}

void TrackEventPlayer::ApplyPan() {
    if (output == nullptr) return;
    f32 p[5];
    ComputePan(p);
    output->ApplyPan(p[0], p[1], p[2], p[3], p[4]);
}

void TrackEventPlayer::Update(f32 dt) {
    RunEvents(dt, nullptr);
    if ((eventsEnded != 0 || state == kStopping) && !OutputAlive()) state = kFinished;

    const bool volumeMoved = volumeRamp.active != 0;
    if (volumeMoved) volumeRamp.Advance(dt);
    if (lfos[kModVolume].IsRunning()) lfos[kModVolume].Advance(dt);
    if ((lfos[kModVolume].IsRunning() || volumeMoved || dirtyVolume != 0) && output != nullptr)
        output->ApplyVolume(ComputeVolume());
    dirtyVolume = 0;

    const bool pitchMoved = pitchRamp.active != 0;
    if (pitchMoved) pitchRamp.Advance(dt);
    if (lfos[kModPitch].IsRunning()) lfos[kModPitch].Advance(dt);
    if ((lfos[kModPitch].IsRunning() || pitchMoved || dirtyPitch != 0) && output != nullptr)
        output->ApplyPitch(ComputePitch());
    dirtyPitch = 0;

    if (pathEvent >= 0) StepPath(dt);

    bool panMoved = false;
    for (Ramp& r : panRamps)
        if (r.active != 0) {
            r.Advance(dt);
            panMoved = true;
        }
    if (lfos[kModPan].IsRunning()) {
        lfos[kModPan].Advance(dt);
        panMoved = true;
    }
    if (lfos[kModDistance].IsRunning()) {
        lfos[kModDistance].Advance(dt);
        panMoved = true;
    }
    if (panMoved || dirtyPan != 0 || dirtyDistanceMod != 0) ApplyPan();
    dirtyPan = dirtyDistanceMod = 0;

    if (output == nullptr) return;
    if (dirtyControlSwitch != 0) output->ApplyControlSwitch(controlSwitch);
    if (dirtyControlLevel != 0) output->ApplyControlLevel(controlLevel);
    if (dirtyMainSend != 0) output->ApplyMainSendLevel(mainSendLevel);
    if (dirtySendBuses != 0)
        for (i32 i = 0; i < 4; ++i)
            output->ApplySendBus(i, sendBus[i]);
    if (dirtySendLevels != 0)
        for (i32 i = 0; i < 4; ++i)
            output->ApplySendLevel(i, sendLevel[i]);
    dirtyControlSwitch = dirtyControlLevel = dirtyMainSend = dirtySendBuses = dirtySendLevels = 0;
}

} // namespace sonk
