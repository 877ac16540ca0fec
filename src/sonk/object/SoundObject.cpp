#include "sonk/object/SoundObject.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sonk/bank/SoundObjectServices.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/category/Bus.h"
#include "sonk/curve/CurveShape.h"
#include "sonk/effect/Effect.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/object/SequenceLink.h"
#include "sonk/param/ConfigManager.h"
#include "sonk/stream/StreamBank.h"

namespace sonk {
namespace {

SequenceFactory* g_sequences = nullptr;

f32 Wrap(f32 a) {
    while (a > 1.0f)
        a -= 2.0f;
    while (a < -1.0f)
        a += 2.0f;
    return a;
}

f32 Clamp1(f32 v) {
    return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
}

f32 CurveAt(const DataRecord& curve, f32 t) {
    return CurveRecord{curve}.Value(t);
}

// The record's sequence references: 16 bytes each, the "seq " index at byte 4.
i32 SequenceIndex(const DataRecord& record, i32 i) {
    const u32 table = record.U16(record.U8(0) >= 6 ? 26 : 2);
    return record.U16(table + static_cast<u32>(i) * 16u + 4u);
}

} // namespace

// Fade curves are indexes into the configuration's "curv" chunk; a negative or unknown index
// is a plain linear fade.
void FadeTo(FadeRamp& f, i32 curveIndex, f32 target, f32 time) {
    f.curve = DataRecord();
    if (curveIndex >= 0) {
        if (SharedRef<ConfigManager> config = GetConfigManager()) f.curve = config->View().Curve(curveIndex);
    }
    f.SetTarget(0, 0, target, time, 0.0f);
}

// The shortest fade Stop and Pause apply; none without a configuration.
f32 MinimumFade(f32 fadeTime) {
    SharedRef<ConfigManager> config = GetConfigManager();
    const f32 minimum = config ? config->GetMinimumFadeTime() : 0.0f;
    const f32 fade = fadeTime > minimum ? fadeTime : minimum;
    return fade > 0.0f ? fade : 0.0f;
}

void SetSequenceFactory(SequenceFactory* factory) {
    g_sequences = factory;
}
SequenceFactory* GetSequenceFactory() {
    return g_sequences;
}

f32 FadeRamp::GetValue() const {
    if (!curve) return Ramp::GetValue();
    if (duration == 0.0f) return target;
    if (elapsed < 0.0f) return start;
    const f32 t = elapsed / duration;
    if (start <= target) return start + (target - start) * CurveAt(curve, t);
    return target + (start - target) * CurveAt(curve, 1.0f - t);
}

f32 FadeRamp::Advance(f32 dt) {
    Ramp::Advance(dt);
    return GetValue();
}

void FadeRamp::SetTarget(i32 shapeIn, i32 immediate, f32 targetIn, f32 durationIn, f32 delay) {
    // The base computes the start from its own shaping; the curve's value is the one heard.
    const f32 current = ((immediate & 1) != 0 || duration == 0.0f) ? target : GetValue();
    Ramp::SetTarget(shapeIn, 1, targetIn, durationIn, delay);
    start = current;
}

i32 GetStatus(const ObjectBase* o) {
    if (o == nullptr) return 0;
    if (o->state == ObjectBase::kFinished) return 3;
    if (o->pauseState == 1 || o->pauseState == 2) return 4;
    if (o->state == ObjectBase::kPrepared) return 1;
    return o->state != 0 ? 2 : 0;
}

template <typename F> void PlainSoundObject::ForEachSequence(F&& f) {
    if (g_sequences == nullptr) return;
    for (i32 i = 0; i < sequenceCount; ++i)
        if (SequenceTarget* s = g_sequences->Find(sequenceHandles[i])) f(s);
}

i32 PlainSoundObject::Init(const SoundCreateParams& p) {
    handle = p.handle;
    bankHandle = p.bankHandle;
    bank = p.bank;
    listener = p.listener;
    callback = p.callback;
    userValue = p.userValue;
    creatorInt = p.creatorInt;
    record = p.record;
    ownerHandle = p.owner;
    creatorTag = p.creatorTag;
    if (bank != nullptr) bank->AddReference();
    state = kPrepared;
    if (!record) return 0;
    const u8 version = record.U8(0);
    if (version >= 12) {
        const u32 table = record.U16(76);
        const i32 count = record.U8(78) < 2 ? record.U8(78) : 2;
        for (i32 i = 0; i < count; ++i) {
            const u32 d = table + static_cast<u32>(i) * 32u;
            Ramp& r = parameterSlotRamps[i];
            if (record.U8(d + 1) == 1) {
                r.mode = 1;
                r.rateUp = record.F32(d + 16);
                r.rateDown = record.F32(d + 20);
            }
        }
    }
    const i32 sends = version >= 2 ? (record.U8(68) < 4 ? record.U8(68) : 4) : 0;
    for (i32 i = 0; i < sends; ++i) {
        sendBusIds[i] = record.U8(48 + static_cast<u32>(i));
        sendLevels[i] = record.F32(52 + 4 * static_cast<u32>(i));
    }
    sendLevelsDirty = true;
    if (version >= 22) {
        const u8 f = record.U8(81);
        if ((f & 0x10) != 0) {
            const f32 a = record.F32(104), b = record.F32(108);
            randomVolume = b + (a - b) * static_cast<f32>(std::rand() % 1000) * 0.001f;
        }
        if ((f & 0x20) != 0) {
            const f32 a = record.F32(112), b = record.F32(116);
            randomPitch = b + (a - b) * static_cast<f32>(std::rand() % 1000) * 0.001f;
        }
    }
    return 0;
}

bool PlainSoundObject::GetMacroFacts(MacroFacts* out) const {
    switch (state) {
    case kPlaying:
        out->state = pauseState == 2 ? 4 : 2;
        break;
    case kWaiting:
    case kHeld:
        out->state = 4;
        break;
    default:
        out->state = state;
        break;
    }
    out->type = 1;
    out->record = record;
    out->bank = bank;
    out->volume = ComputeVolume();
    out->distance = distance;
    out->elapsed = playbackTime.load(std::memory_order_relaxed);
    ComputePan(&out->pan[0], &out->pan[1], &out->pan[2]);
    out->userValue = userValue;
    return true;
}

void PlainSoundObject::Release() {
    RunSoundMacro(this, kMacroRelease);
    if (bank != nullptr && bank->RegistrationKind() == 2) static_cast<StreamBank*>(bank)->ReleaseExclusiveUser(this);
    if (bank != nullptr) bank->DropReference();
    bank = nullptr;
    if (IsPlaceholder()) return;
    if (listener != nullptr)
        listener->OnReleased(userValue);
    else if (callback != nullptr)
        callback->OnSoundReleased(userValue);
}

bool PlainSoundObject::LegacyPause() const {
    return record.U8(0) <= 16 || (record.U8(81) & 4) != 0;
}

bool PlainSoundObject::IsReadyToStart() const {
    if (bank == nullptr || !bank->IsReady()) return false;
    if (bank->RegistrationKind() != 2) return true;
    // A streamed bank plays once its first slot holds data, and for no one else while held.
    auto* stream = static_cast<StreamBank*>(bank);
    return !stream->HeldByOther(this) && stream->GetPrefetchRatio() > 0.0f;
}

void PlainSoundObject::AdoptState(const PlainSoundObject& from) {
    state = from.state;
    pauseState = from.pauseState;
    pauseCount = from.pauseCount;
    startOffset = from.startOffset;
    gameParameterDefault = from.gameParameterDefault;
    flags = from.flags;
    volumeScale = from.volumeScale;
    randomVolume = from.randomVolume;
    pitchScale = from.pitchScale;
    randomPitch = from.randomPitch;
    volumeFade = from.volumeFade;
    playFade = from.playFade;
    pauseFade = from.pauseFade;
    extraFade = from.extraFade;
    rearFade = from.rearFade;
    pitchRamp = from.pitchRamp;
    panAngleRamp = from.panAngleRamp;
    panDistanceRamp = from.panDistanceRamp;
    panThirdRamp = from.panThirdRamp;
    parameterSlotRamps[0] = from.parameterSlotRamps[0];
    parameterSlotRamps[1] = from.parameterSlotRamps[1];
    controlLevelRamp = from.controlLevelRamp;
    controlSwitch = from.controlSwitch;
    // A fixed volume or a fixed pan of the record wins over what was set meanwhile.
    const u8 f = record.U8(25);
    if ((f & 0x0A) != 0) volumeFade = FadeRamp(1.0f);
    if ((f & 0x09) != 0) {
        panAngleRamp = Ramp(0.0f);
        panDistanceRamp = Ramp(1.0f);
        panThirdRamp = Ramp(0.0f);
    }
}

f32 PlainSoundObject::ComputeVolume() const {
    const f32 base = IsPlaceholder() ? 0.0f : record.F32(12);
    return base * volumeFade.GetValue() * playFade.GetValue() * pauseFade.GetValue() * extraFade.GetValue() *
           rearFade.GetValue() * volumeScale * randomVolume;
}

f32 PlainSoundObject::ComputePitch() const {
    const f32 base = (IsPlaceholder() || record.U8(0) < 22) ? 1.0f : record.F32(100);
    return base * pitchRamp.GetValue() * pitchScale * randomPitch;
}

void PlainSoundObject::ComputePan(f32* angle, f32* distanceOut, f32* third) const {
    *angle = Wrap(panAngleRamp.GetValue());
    *distanceOut = Clamp1(panDistanceRamp.GetValue());
    *third = Clamp1(panThirdRamp.GetValue());
}

f32 PlainSoundObject::GetParameterSlot(i32 slot) const {
    return slot == 0 || slot == 1 ? parameterSlotRamps[slot].GetValue() : 0.0f;
}

i32 PlainSoundObject::AddSequence(i32 sequenceIndex) {
    if (state == kConstructed || state == kStopping || state == kFinished) return -1;
    if (sequenceCount >= kMaxSequences || g_sequences == nullptr) return -1;
    Handle h = kNullHandle;
    if (g_sequences->Create(handle, bank, sequenceIndex, &h) != 0) return -1;
    sequenceHandles[sequenceCount++] = h;
    const f32 v = ComputeVolume(), p = ComputePitch();
    f32 a = 0, d = 0, t = 0;
    ComputePan(&a, &d, &t);
    ForEachSequence([&](SequenceTarget* s) {
        s->SetVolume(v);
        s->SetPitch(p);
        s->SetPan(a, d, t);
        s->SetParameterSlot(0, GetParameterSlot(0));
        s->SetParameterSlot(1, GetParameterSlot(1));
        s->SetControlSwitch(controlSwitch);
        s->SetControlLevel(controlLevelRamp.GetValue());
    });
    if (SequenceTarget* s = g_sequences->Find(h)) {
        const f32 offset = state == kPrepared || state == kWaiting ? startOffset : 0.0f;
        s->Start(offset, delayBias + startDelay);
    }
    return 0;
}

i32 PlainSoundObject::SequenceIndexOf(i32 i) const {
    return SequenceIndex(record, i);
}

i32 PlainSoundObject::StartSequences() {
    const i32 count = record.U8(5);
    for (i32 i = 0; i < count; ++i)
        AddSequence(SequenceIndex(record, i));
    return 0;
}

i32 PlainSoundObject::TryStart() {
    if (state == kPrepared || state == kWaiting) {
        if (RunSoundMacro(this, kMacroStart) == kMacroRefused) {
            state = kFinished;
            return kMacroRefused;
        }
        Bus* bus = FindBus(record.U8(6));
        if (bus == nullptr) {
            state = kFinished;
            return static_cast<i32>(0x82000001u);
        }
        const i32 admitted = bus->Admit(handle);
        if (admitted != 0) {
            state = kFinished;
            return admitted;
        }
    }
    if (pauseState != 2) {
        if (bank == nullptr || bank->RegistrationKind() != 2) return 0;
        if (static_cast<StreamBank*>(bank)->SetExclusiveUser(this) == 0) return 0;
    }
    state = kHeld;
    return 1;
}

void PlainSoundObject::Start() {
    StartSequences();
    state = kPlaying;
    if (listener != nullptr)
        listener->OnStarted(userValue);
    else if (callback != nullptr)
        callback->OnSoundStarted(userValue);
}

i32 PlainSoundObject::Play(i32 curve, f32 fadeIn, f32 offset, f32 delay) {
    if (state != kPrepared) return -1;
    FadeTo(playFade, curve, 1.0f, fadeIn);
    startOffset = offset;
    startDelay = delay;
    if (!IsReadyToStart()) {
        state = kWaiting;
        return 0;
    }
    const i32 r = TryStart();
    if (r != 0) return state == kHeld ? 0 : r;
    Start();
    return 0;
}

i32 PlainSoundObject::Stop(i32 curve, f32 fadeTime) {
    if (state == kConstructed || state == kFinished) return 0;
    if (state == kStopping) {
        // Only a shorter fade-out is taken.
        const f32 fade = MinimumFade(fadeTime);
        if (fadeTime != 0.0f && playFade.target == 0.0f && playFade.duration - playFade.elapsed > fade)
            FadeTo(playFade, curve, 0.0f, fade);
        return 0;
    }
    RunSoundMacro(this, kMacroStop);
    if (!IsPlaceholder()) {
        if (record.U8(0) > 12 && (record.U8(25) & 0x80) != 0) {
            ForEachSequence([](SequenceTarget* s) { s->KeyOff(); });
            state = kStopping;
            return 0;
        }
        if (record.U8(0) > 15 && (record.U8(81) & 1) != 0 && fadeTime <= 0.0f) fadeTime = record.F32(88);
    }
    const f32 fade = MinimumFade(fadeTime);
    FadeTo(playFade, curve, 0.0f, fade);
    if (fade <= 0.0f || pauseState == 2) ForEachSequence([](SequenceTarget* s) { s->Stop(); });
    state = kStopping;
    return 0;
}

i32 PlainSoundObject::Pause(i32 curve, f32 fadeTime) {
    if (pauseCount <= 0) {
        FadeTo(pauseFade, curve, 0.0f, MinimumFade(fadeTime));
        if (LegacyPause() && pauseTimer.active != 0) {
            ForEachSequence([](SequenceTarget* s) { s->Resume(); });
        }
        if (LegacyPause()) pauseTimer.SetTarget(0, 0, fadeTime, fadeTime, 0.0f);
        pauseState = 1;
    }
    ++pauseCount;
    return 0;
}

i32 PlainSoundObject::Resume(i32 curve, f32 fadeTime) {
    if (pauseCount == 1) {
        FadeTo(pauseFade, curve, 1.0f, fadeTime);
        if (!LegacyPause()) {
            ForEachSequence([](SequenceTarget* s) { s->Resume(); });
            pauseState = 0;
        } else {
            const f32 left = pauseTimer.GetValue();
            pauseTimer.SetTarget(0, 0, 0.0f, left > 0.0f ? left : 0.0f, 0.0f);
            if (left <= 0.0f) {
                ForEachSequence([](SequenceTarget* s) { s->Resume(); });
                pauseState = 0;
            } else if (pauseState == 1) {
                ForEachSequence([](SequenceTarget* s) { s->Pause(); });
                pauseState = 2;
            }
        }
    }
    pauseCount = pauseCount > 1 ? pauseCount - 1 : 0;
    return 0;
}

i32 PlainSoundObject::SetVolume(i32 curve, f32 volume, f32 fadeTime) {
    if (!(volume >= 0.0f && volume <= 1.0f)) return -1;
    if ((record.U8(25) & 0x0A) != 0 && ownerHandle == kNullHandle) return 0;
    FadeTo(volumeFade, curve, volume, fadeTime);
    return 0;
}

i32 PlainSoundObject::SetPitch(f32 ratio, f32 fadeTime) {
    if (!(ratio >= 0.001953125f && ratio <= 2.0f)) return -1;
    pitchRamp.SetTarget(0, 0, ratio, fadeTime, 0.0f);
    return 0;
}

i32 PlainSoundObject::SetPan(f32 angle, f32 dist, f32 third, f32 fadeTime) {
    if ((record.U8(25) & 0x09) != 0) return 0;
    if (angle >= -1.0f && angle <= 1.0f) {
        const f32 current = Wrap(panAngleRamp.GetValue());
        panAngleRamp.SetTarget(0, 0, current + Wrap(angle - current), fadeTime, 0.0f);
        // The engine's rear attenuation is not configured here, so the rear fade stays at 1.
    }
    if (dist >= -1.0f && dist <= 1.0f) panDistanceRamp.SetTarget(0, 0, dist, fadeTime, 0.0f);
    if (third >= -1.0f && third <= 1.0f) panThirdRamp.SetTarget(0, 0, third, fadeTime, 0.0f);
    return 0;
}

i32 PlainSoundObject::SetOptionA(f32 rate) {
    const bool on = rate > 0.0f;
    flags = on ? flags | 1u : flags & ~1u;
    for (Ramp* r : {&panAngleRamp, &panDistanceRamp, &panThirdRamp}) {
        r->mode = on ? 1 : 0;
        r->rateUp = r->rateDown = on ? rate : 0.0f;
    }
    return 0;
}

i32 PlainSoundObject::SetOptionB(f32 on) {
    const bool limit = on > 0.0f;
    flags = limit ? flags | 2u : flags & ~2u;
    volumeFade.mode = limit ? 1 : 0;
    volumeFade.rateUp = volumeFade.rateDown = limit ? 5.0f : 0.0f;
    return 0;
}

i32 PlainSoundObject::SetFlag(bool on) {
    controlSwitch = on;
    switchDirty = true;
    return 0;
}

i32 PlainSoundObject::SetSubLevel(f32 level, f32 fadeTime) {
    if (!(level >= 0.0f && level <= 1.0f)) return -1;
    controlLevelRamp.SetTarget(0, 0, level, fadeTime, 0.0f);
    return 0;
}

i32 PlainSoundObject::SetIndexedLevel(i32 slot, f32 value, f32 fadeTime) {
    // Only two parameter slots exist.
    if (slot != 0 && slot != 1) return -1;
    Ramp& r = parameterSlotRamps[slot];
    if (r.target == value && r.duration - r.elapsed <= fadeTime) return 0;
    r.SetTarget(0, 0, value, fadeTime, 0.0f);
    return 0;
}

i32 PlainSoundObject::AssignSend(u8 bus, bool claim, f32 level) {
    if (!record) return static_cast<i32>(0x82000000u);
    if (bus == (record.U8(0) == 0 ? 0 : record.U8(32))) {
        mainSendLevel = level;
        mainSendDirty = true;
        return 0;
    }
    for (i32 i = 0; i < 4; ++i) {
        if (sendBusIds[i] == bus || (claim && sendBusIds[i] == kFreeSend)) {
            if (sendBusIds[i] != bus) {
                sendBusIds[i] = bus;
                sendIdsDirty = true;
            }
            sendLevels[i] = level;
            sendLevelsDirty = true;
            return 0;
        }
    }
    return -1;
}

i32 PlainSoundObject::SetSendLevel(u8 bus, f32 level, f32 fadeTime) {
    if (!record) return static_cast<i32>(0x82000000u);
    if (bus == (record.U8(0) == 0 ? 0 : record.U8(32))) {
        mainSendRamp.SetTarget(0, 0, level, fadeTime, 0.0f);
        return 0;
    }
    for (i32 i = 0; i < 4; ++i) {
        if (sendBusIds[i] == bus) {
            sendRamps[i].SetTarget(0, 0, level, fadeTime, 0.0f);
            return 0;
        }
    }
    return -1;
}

i32 PlainSoundObject::SetUserValues(u64 listenerBits, u64 value) {
    listener = reinterpret_cast<SoundListener*>(static_cast<uintptr_t>(listenerBits));
    userValue = value;
    return 0;
}

void ObjectBase::SetDistanceValue(i32 which, u32 bits) {
    f32 v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    if (which == 0) distance = v;
    if (which == 1) distanceRate = v;
    if (which == 2) distanceExtra = v;
    flags |= 4u;
}

void PlainSoundObject::SetOverrideValue(i32 which, u32 bits) {
    SetDistanceValue(which, bits);
}

void PlainSoundObject::SetSelector(u32 bits) {
    std::memcpy(&gameParameterDefault, &bits, sizeof bits);
}

i32 PlainSoundObject::SetVolumeScale(f32 v) {
    volumeScale = v;
    volumeDirty = true;
    return 0;
}

i32 PlainSoundObject::SetPitchScale(f32 p) {
    pitchScale = p;
    pitchDirty = true;
    return 0;
}

void PlainSoundObject::SetFadeVolume(f32 target, f32 time) {
    extraFade.curve = DataRecord();
    extraFade.SetTarget(0, 0, target, time, 0.0f);
}

i32 PlainSoundObject::Update(f32 dt) {
    if (state == kConstructed || state == kPrepared || state == kFinished) return 0;
    i32 kept = 0;
    for (i32 i = 0; i < sequenceCount; ++i)
        if (g_sequences != nullptr && g_sequences->Find(sequenceHandles[i]) != nullptr)
            sequenceHandles[kept++] = sequenceHandles[i];
    sequenceCount = kept;
    if (sequenceCount == 0 && state != kWaiting && state != kHeld && (state == kStopping || EndsWithSequences())) {
        state = kFinished;
        return 0;
    }
    bool skipToStart = false;
    if (pauseState == 1 || pauseState == 2) {
        if (LegacyPause() && pauseTimer.active != 0) {
            pauseTimer.Advance(dt);
            if (pauseTimer.GetValue() <= 0.0f && pauseCount <= 0) {
                ForEachSequence([](SequenceTarget* s) { s->Resume(); });
                pauseState = 0;
            }
        }
        if (pauseState == 2 && state != kStopping) skipToStart = true;
    }
    if (!skipToStart) {
        bool volume = volumeDirty;
        for (FadeRamp* f : {&volumeFade, &playFade, &pauseFade, &extraFade, &rearFade})
            volume = StepIfActive(*f, dt) || volume;
        const bool pitch = StepIfActive(pitchRamp, dt) || pitchDirty;
        bool pan = false;
        if (panAngleRamp.active != 0 || panDistanceRamp.active != 0 || panThirdRamp.active != 0) {
            pan = true;
            StepIfActive(panAngleRamp, dt);
            StepIfActive(panDistanceRamp, dt);
            StepIfActive(panThirdRamp, dt);
        }
        const bool slot0 = StepIfActive(parameterSlotRamps[0], dt);
        const bool slot1 = StepIfActive(parameterSlotRamps[1], dt);
        const bool control = StepIfActive(controlLevelRamp, dt);
        const bool mainSend = StepIfActive(mainSendRamp, dt) || mainSendDirty;
        bool sendLevel = sendLevelsDirty;
        for (Ramp& r : sendRamps)
            sendLevel = StepIfActive(r, dt) || sendLevel;
        const f32 v = ComputeVolume(), p = ComputePitch();
        f32 a = 0, d = 0, t = 0;
        ComputePan(&a, &d, &t);
        f32 levels[4];
        for (i32 i = 0; i < 4; ++i)
            levels[i] = sendBusIds[i] == kFreeSend ? 0.0f : sendLevels[i] * sendRamps[i].GetValue();
        ForEachSequence([&](SequenceTarget* s) {
            if (volume) s->SetVolume(v);
            if (pitch) s->SetPitch(p);
            if (pan) s->SetPan(a, d, t);
            if (slot0) s->SetParameterSlot(0, parameterSlotRamps[0].GetValue());
            if (slot1) s->SetParameterSlot(1, parameterSlotRamps[1].GetValue());
            if ((flags & 4u) != 0) s->SetDistance(distance, distanceRate, distanceExtra);
            if (switchDirty) s->SetControlSwitch(controlSwitch);
            if (control) s->SetControlLevel(controlLevelRamp.GetValue());
            if (mainSend) s->SetMainSend(mainSendLevel * mainSendRamp.GetValue());
            if (sendIdsDirty) s->SetSendBuses(sendBusIds);
            if (sendLevel) s->SetSendLevels(levels);
        });
        volumeDirty = pitchDirty = switchDirty = mainSendDirty = sendIdsDirty = sendLevelsDirty = false;

        // The fastest rate any effect on the sound's buses asks for.
        f32 rate = 1.0f;
        const i32 rows[5] = {record.U8(0) == 0 ? 0 : record.U8(32), sendBusIds[0], sendBusIds[1], sendBusIds[2],
                             sendBusIds[3]};
        for (i32 row : rows)
            for (i32 column = 0; column < 4; ++column)
                if (Effect* e = GetEffectSlot(row, column)) rate = std::fmax(rate, e->GetRateFactor());
        ForEachSequence([rate](SequenceTarget* s) { s->SetRateFactor(rate); });
        if (state == kPlaying || state == kStopping) AdvancePlaybackTime(dt);
    }
    if ((state == kWaiting || state == kHeld) && IsReadyToStart()) {
        if (TryStart() == 0) Start();
    }
    if (pauseState == 1 && pauseFade.GetValue() <= 0.0f) {
        ForEachSequence([](SequenceTarget* s) { s->Pause(); });
        pauseState = 2;
    }
    if (state == kStopping && ComputeVolume() <= 0.0f) ForEachSequence([](SequenceTarget* s) { s->Stop(); });
    return 0;
}

} // namespace sonk
