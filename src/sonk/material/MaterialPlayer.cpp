#include "sonk/material/MaterialPlayer.h"

#include <cmath>
#include <cstring>

#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/bus/BusManager.h"
#include "sonk/core/Memory.h"
#include "sonk/engine/Engine.h"
#include "sonk/material/MsAdpcm.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/music/MusicPlayerManager.h"
#include "sonk/object/SoundObject.h"
#include "sonk/pan/PanGains.h"
#include "sonk/sequence/SequencePlayer.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/track/TrackEventPlayer.h"
#include "sonk/track/TrackPlayerManager.h"

namespace sonk {
namespace {

struct Locked {
    explicit Locked(nn::os::MutexType& m) : mutex(m) { nn::os::LockMutex(&mutex); }
    ~Locked() { nn::os::UnlockMutex(&mutex); }
    nn::os::MutexType& mutex;
};

// The renderer calls OnBufferDone holding the voice's queue lock, and the player's locked paths
// queue blocks: both take the queue lock first, then the player's, so neither waits on the other.
struct VoiceLocked {
    VoiceLocked(const MixVoice* v, nn::os::MutexType& m) : voice(v), mutex(m) {
        if (voice != nullptr) voice->LockQueue();
        nn::os::LockMutex(&mutex);
    }
    ~VoiceLocked() {
        nn::os::UnlockMutex(&mutex);
        if (voice != nullptr) voice->UnlockQueue();
    }
    const MixVoice* voice;
    nn::os::MutexType& mutex;
};

bool Finite(f32 v) {
    return std::isfinite(v);
}

} // namespace

MaterialPlayer::MaterialPlayer() {
    nn::os::InitializeMutex(&mutex, true, 0);
}

MaterialPlayer::~MaterialPlayer() {
    // The voice's stop waits out a render that may be calling back here, so it runs unlocked;
    // after it no callback comes.
    if (voice != nullptr) voice->Stop();
    if (opus != nullptr) ReleaseOpusDecoder(opus);
    {
        Locked lock(mutex);
        for (i32 i = 1; i < effectCount; ++i)
            delete effects[i];
        effectCount = 0;
        if (slot != nullptr) slot->Detach(this);
        for (u8*& b : buffers) {
            if (b != nullptr) Free(b);
            b = nullptr;
        }
        if (bank != nullptr) bank->DropReference();
    }
    nn::os::FinalizeMutex(&mutex);
}

i32 MaterialPlayer::Fail(i32 result) {
    state = kFinished;
    return result;
}

i32 MaterialPlayer::Start(Handle own, const MaterialStartRequest& request) {
    handle = own;
    ownerHandle = request.owner;
    bankHandle = request.bank;
    loopSwitch = request.loop ? 1 : 0;
    endOfData = 0;
    playPosition = 0;
    if (request.bankObject != nullptr) {
        bank = request.bankObject;
    } else if (SharedRef<BankManager> m = GetBankManager(); m) {
        nn::os::LockMutex(&m->Mutex());
        bank = m->FindByHandle(request.bank);
        nn::os::UnlockMutex(&m->Mutex());
    }
    if (bank == nullptr) return Fail(-1);
    bank->AddReference();
    const bool streamed = bank->RegistrationKind() == 2;
    if (!ReadMaterial(request.material, &info, nullptr, !streamed)) return Fail(-1);

    const i32 r = streamed ? StartStreamed(bank, request.startTime) : StartInMemory(request.startTime);
    if (r != 0) return r;

    Route route{};
    const MusicPlayer* music = request.music;
    if (GetHandleKind(ownerHandle) == kHandleKindMusic && music == nullptr) music = FindMusic(ownerHandle);
    if (BuildRouting(&route, music) < 0) return Fail(-1);
    BuildEffects(music);
    RenderableEffect* chain[MaxEffects];
    for (i32 i = 0; i < effectCount; ++i)
        chain[i] = effects[i];
    if (Mixer::CreateVoice(&voice, i32(info.sampleRate), info.channels, MixSampleFormat_Int16, this, route.outputs,
                           route.count, chain, effectCount, false) != 0) {
        voice = nullptr;
        return Fail(-1);
    }
    state = kPrepared;
    return 0;
}

i32 MaterialPlayer::StartStreamed(BankObject* owner, f32 startTime) {
    auto* streamBank = static_cast<StreamBank*>(owner);
    slot = streamBank->FindFreeSlotForMaterial(info.index);
    if (slot == nullptr || !slot->IsStreaming() || slot->Attach(this) != 0) {
        slot = nullptr;
        return Fail(-1);
    }
    slot->SetLoopEnabled(loopSwitch != 0);
    if (startTime > 0.0f) playPosition = slot->Seek(false, startTime) == 0 ? i32(slot->startSample) : -1;
    // The slot's own loop fields describe what it streams.
    info.loopStart = slot->loopStartSample;
    info.loopEnd = slot->loopEndSample;
    switch (info.codec) {
    case kCodecPcm16:
        decodeMode = kPcmStreamed;
        bufferBytes = info.channels * 1024;
        return 0;
    case kCodecMsAdpcm: {
        decodeMode = kAdpcmStreamed;
        const i32 blockOut = info.samplesPerBlock * info.channels * 2;
        const i32 blocks = info.channels * 1024 / blockOut > 0 ? info.channels * 1024 / blockOut : 1;
        bufferBytes = blocks * blockOut;
        break;
    }
    case kCodecOpus: {
        decodeMode = kOpusOrNone;
        bufferBytes = info.channels * 1024;
        for (u8*& b : buffers)
            if ((b = static_cast<u8*>(Alloc(std::size_t(bufferBytes), kMemTagDecoder))) == nullptr) return Fail(-1);
        OpusMaterial m{};
        // The slot streams whole packets; a material whose packets it cannot hold is refused.
        if (!ReadOpusMaterial(info.record, &m) || slot->blockSize != m.PacketStride()) return Fail(-1);
        DataRecord view = info.record;
        u8 plain[96];
        if (!LoopOn() && info.Loops() && info.record.Size() >= 20) {
            const u32 n = info.record.Size() < sizeof plain ? info.record.Size() : u32(sizeof plain);
            std::memcpy(plain, info.record.Data(), n);
            std::memset(plain + 12, 0, 8);
            view = DataRecord(plain, n);
        }
        if (AcquireOpusDecoder(&opus, view, this) != 0) {
            opus = nullptr;
            return Fail(-1);
        }
        if (playPosition > 0 && StartOpusAt(opus, u32(playPosition)) != 0) return Fail(-1);
        SubmitOpusStream(true);
        return 0;
    }
    default:
        return Fail(-1);
    }
    for (u8*& b : buffers)
        if ((b = static_cast<u8*>(Alloc(std::size_t(bufferBytes), kMemTagDecoder))) == nullptr) return Fail(-1);
    return 0;
}

i32 MaterialPlayer::StartInMemory(f32 startTime) {
    const u32 frameBytes = u32(info.channels) * 2u;
    auto placeStart = [&](u32 limit) -> i32 {
        u32 sample = 0;
        if (startTime > 0.0f) {
            const f64 s = f64(startTime) * info.sampleRate;
            sample = s >= 4294967295.0 ? 0xFFFFFFFFu : u32(s);
        }
        if (LoopOn() && sample >= info.loopEnd + 1u) {
            sample = info.loopStart + (sample - info.loopStart) % (info.loopEnd + 1u - info.loopStart);
        } else if (!LoopOn() && sample >= limit) {
            return -1;
        }
        playPosition = i32(sample);
        return 0;
    };
    switch (info.codec) {
    case kCodecPcm16:
        decodeMode = kPcmMemory;
        if (placeStart(info.FrameCount()) < 0) return Fail(kResultStartPastEnd);
        byteOffset = u32(playPosition) * frameBytes;
        return 0;
    case kCodecMsAdpcm: {
        decodeMode = kAdpcmMemory;
        if (placeStart(info.FrameCount()) < 0) return Fail(kResultStartPastEnd);
        byteOffset = u32(playPosition) / u32(info.samplesPerBlock) * u32(info.blockAlign);
        const i32 blockOut = info.samplesPerBlock * info.channels * 2;
        const i32 blocks = info.channels * 1024 / blockOut > 0 ? info.channels * 1024 / blockOut : 1;
        bufferBytes = blocks * blockOut;
        for (u8*& b : buffers)
            if ((b = static_cast<u8*>(Alloc(std::size_t(bufferBytes), kMemTagDecoder))) == nullptr) return Fail(-1);
        return 0;
    }
    case kCodecOpus: {
        decodeMode = kOpusOrNone;
        bufferBytes = info.channels * 1024;
        for (u8*& b : buffers)
            if ((b = static_cast<u8*>(Alloc(std::size_t(bufferBytes), kMemTagDecoder))) == nullptr) return Fail(-1);
        // With its loop switched off a looping material is decoded as one that does not loop:
        // the decoder would jump back at the loop end and wait for a stretch nobody sends.
        DataRecord view = info.record;
        u8 plain[96];
        if (!LoopOn() && info.Loops() && info.record.Size() >= 20) {
            const u32 n = info.record.Size() < sizeof plain ? info.record.Size() : u32(sizeof plain);
            std::memcpy(plain, info.record.Data(), n);
            std::memset(plain + 12, 0, 8);
            view = DataRecord(plain, n);
        }
        if (AcquireOpusDecoder(&opus, view, this) != 0) {
            opus = nullptr;
            return Fail(-1);
        }
        const u8* data = info.record.Data() + info.dataStart;
        if (LoopOn()) {
            OpusMaterial m{};
            ReadOpusMaterial(info.record, &m);
            opusLoopOffset = GetOpusLoopOffset(m);
            if (opusLoopOffset < 0 || opusLoopOffset >= i64(info.dataSize)) return Fail(-1);
            QueueOpusInput(opus, data, info.dataSize, 0, 0);
            QueueOpusInput(opus, data + opusLoopOffset, info.dataSize - u32(opusLoopOffset), kOpusInputLoopRestart, 1);
        } else {
            QueueOpusInput(opus, data, info.dataSize, kOpusInputLast, 0);
        }
        return 0;
    }
    default:
        return Fail(-1);
    }
}

PlainSoundObject* MaterialPlayer::OwnerSound() const {
    if (GetHandleKind(ownerHandle) != kHandleKindTrack) return nullptr;
    TrackEventPlayer* track = FindTrackPlayer(ownerHandle);
    SequencePlayer* sequence = track != nullptr ? track->GetSequencePlayer() : nullptr;
    return sequence != nullptr ? sequence->GetParentSound() : nullptr;
}

i32 MaterialPlayer::BuildRouting(Route* route, const MusicPlayer* music) const {
    route->count = 0;
    // The owner's record and creator int route the voice: a music player, or a track's sound.
    const PlainSoundObject* sound = nullptr;
    SoundRecordView soundRecord;
    MusicRecordView musicRecord;
    const RecordView* view = nullptr;
    u32 flags = 0;
    const bool stinger = GetHandleKind(ownerHandle) == kHandleKindKind10 || GetHandleKind(ownerHandle) == kHandleKindSecondKind10;
    if (stinger && music == nullptr) {
        // A stinger of its own: an instrument names no row, so it plays on the main one.
        if (SharedRef<BusManager> buses = GetBusManager(); buses && buses->GetBusNode(0) != nullptr)
            route->outputs[route->count++] = {buses->GetBusNode(0), 1.0f};
        return 0;
    }
    if (GetHandleKind(ownerHandle) == kHandleKindMusic || stinger) {
        // A stinger timed to a piece plays where the piece does.
        if (music == nullptr || (!stinger && music->handle != ownerHandle)) return -1;
        musicRecord = MusicRecordView(music->GetRecordView());
        view = &musicRecord;
        flags = u32(music->creatorInt);
    } else {
        sound = OwnerSound();
        if (sound == nullptr) return -1;
        soundRecord = SoundRecordView(sound->record);
        view = &soundRecord;
        flags = u32(sound->creatorInt);
    }
    const RecordView& record = *view;
    if ((flags & 1u) != 0) {
        const u32 m = u32(record.ChannelCode());
        flags &= ~1u;
        if ((m & 7u) != 0) flags |= 2u;
        if ((m & 2u) != 0) flags = (flags & ~7u) | 4u;
        if ((m & 8u) != 0) flags = (flags & ~2u) | 8u;
        if ((m & 1u) != 0) flags |= 2u;
    }
    SharedRef<BusManager> buses = GetBusManager();
    auto add = [route](MixStage* stage, f32 level) {
        if (stage != nullptr && route->count < MixStage::MaxOutputs) route->outputs[route->count++] = {stage, level};
    };
    if ((flags & 2u) != 0 && buses) {
        MixStage* main = buses->GetBusNode(i8(record.ByteB()));
        if (main == nullptr) main = buses->GetBusNode(0);
        add(main, 1.0f);
        for (i32 i = 0; i < 4; ++i) {
            const u8 bus = record.SendBus(i);
            if (bus == PlainSoundObject::kNoSend || bus == PlainSoundObject::kFreeSend) continue;
            add(buses->GetBusNode(i8(bus)), record.SendLevel(i));
        }
    }
    if ((flags & 4u) != 0 && buses) add(buses->GetOutputNode(4), 1.0f);
    if ((flags & 8u) != 0 && buses && IsOutputActive()) add(buses->GetOutputNode(8), 1.0f);
    return 0;
}

void MaterialPlayer::AddEffect(Effect* effect) {
    // Records may name more effects than a voice holds; those are left out.
    if (effect == nullptr) return;
    if (effectCount >= MaxEffects) {
        delete effect;
        return;
    }
    effects[effectCount++] = effect;
}

void MaterialPlayer::BuildEffects(const MusicPlayer* music) {
    effectCount = 0;
    filter.bypassed = 1;
    filter.SetParameter(0x401, 1.0f, 0.0f);
    effects[effectCount++] = &filter;
    if (music != nullptr) {
        // Music whose tempo changes keep the pitch gets a bypassed pitch shifter.
        const MusicView& r = music->GetRecordView();
        if (r.Version() != 0 && r.KeepsPitch()) {
            Effect* e = CreateEffect(EffectType_PitchShift);
            if (e != nullptr) {
                e->bypassed = 1;
                e->SetParameter(0x600, 1.0f, 0.0f);
                e->SetParameter(0x601, 10.0f, 0.0f);
                AddEffect(e);
            }
        }
        return;
    }
    const PlainSoundObject* sound = OwnerSound();
    TrackEventPlayer* track = FindTrackPlayer(ownerHandle);
    if (sound == nullptr || track == nullptr) return;
    const SoundRecordView record(sound->record);
    const TrackRecordView& trk = track->Record();
    auto apply = [this](const DataRecord& entry) {
        const u8 type = entry.U8(1);
        if (type == EffectType_BiquadFilter) {
            Effect* e = CreateEffect(EffectType_BiquadFilter);
            if (e == nullptr) return;
            auto* biquad = static_cast<BiquadFilterEffect*>(e);
            if (entry.U8(4) != 1) biquad->ResetToType(entry.U8(4));
            biquad->SetParameter(0x200, entry.F32(8), 0.0f);
            biquad->SetParameter(0x201, entry.F32(12), 0.0f);
            biquad->SetParameter(0x202, entry.F32(16), 0.0f);
            biquad->UpdateCoefficients();
            AddEffect(e);
        } else if (type == EffectType_Chorus) {
            Effect* e = CreateEffect(EffectType_Chorus);
            if (e == nullptr) return;
            for (i32 i = 0; i < 5; ++i)
                e->SetParameter(0x500 + i, entry.F32(4 + 4 * u32(i)), 0.0f);
            AddEffect(e);
        }
    };
    for (i32 i = 0; i < record.EffectCount(); ++i)
        apply(record.EffectEntry(i));
    for (i32 i = 0; i < trk.EffectCount(); ++i)
        apply(trk.EffectEntry(i));
}

i32 MaterialPlayer::GetStatus() const {
    static constexpr i32 kMap[5] = {0, 1, 2, 2, 3};
    return state >= 0 && state < 5 ? kMap[state] : 2;
}

// The voice's play and pause take its state lock, which its stop holds while it waits for the
// queue lock: they run after the player's locks are let go.
i32 MaterialPlayer::Play(bool gated) {
    {
        VoiceLocked lock(voice, mutex);
        if (state != kPrepared) return -1;
        if (voice != nullptr) {
            Refill();
            voice->SyncParameters();
        }
        state = kPlaying;
    }
    if (voice != nullptr && voice->Play(gated) != 0) {
        VoiceLocked lock(voice, mutex);
        return Fail(-1);
    }
    return 0;
}

i32 MaterialPlayer::Stop() {
    {
        VoiceLocked lock(voice, mutex);
        if (state == kFinished) return -1;
        state = kFinished;
    }
    if (voice != nullptr) voice->Pause();
    return 0;
}

i32 MaterialPlayer::Pause() {
    if (state == kFinished) return -1;
    if (voice != nullptr && voice->Pause() != 0) return -1;
    state = kPaused;
    return 0;
}

i32 MaterialPlayer::Resume() {
    if (state == kFinished) return -1;
    if (voice != nullptr && voice->Play() != 0) return -1;
    state = kPlaying;
    return 0;
}

i32 MaterialPlayer::SetVolume(f32 volume) {
    if (state == kFinished || !Finite(volume)) return -1;
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    return voice != nullptr ? voice->SetGain(volume) : 0;
}

i32 MaterialPlayer::SetPitch(f32 ratio) {
    if (state == kFinished || !Finite(ratio) || voice == nullptr) return -1;
    ratio = ratio < 0.001953125f ? 0.001953125f : (ratio > 2.0f ? 2.0f : ratio);
    return voice->SetPitch(ratio);
}

i32 MaterialPlayer::SetPan(f32 pan, f32 spread, f32 height, f32 centre, f32 lfe) {
    if (state == kFinished || voice == nullptr) return -1;
    const i32 channels = info.channels;
    MixOutput first{};
    const i32 layout = voice->GetOutput(&first, 0) == 0 && first.target != nullptr ? first.target->GetLayout() : 0;
    const i32 lanes = Mixer::LanesForLayout(layout) > 0 ? Mixer::LanesForLayout(layout) : MixVoice::MaxLanes;
    const bool mono = layout == 1;
    f32 matrix[MixVoice::MaxLanes * MixVoice::MaxChannels] = {};
    const PlainSoundObject* sound = OwnerSound();
    const SoundRecordView record(sound != nullptr ? sound->record : DataRecord());
    if ((record.Flags25() & 8u) != 0) {
        // Fixed routing: every channel to lane 2 only.
        if (!mono && lanes > 2)
            for (i32 c = 0; c < channels; ++c)
                matrix[c + 2 * channels] = 1.0f;
        return voice->SetMatrix(matrix);
    }
    const bool spreadMode = record.Flag81Bit3();
    const f32 narrowing = sound != nullptr && (sound->flags & 4u) != 0 ? sound->distanceExtra : 0.0f;
    f32 gains[MixVoice::MaxLanes];
    for (i32 c = 0; c < channels; ++c) {
        f32 s = spread, scale = 1.0f, t = 0.0f;
        if (spreadMode && channels == 2) {
            s = 0.5f * spread + 0.5f;
            scale = 0.36904263f * spread + 0.63095737f;
            t = narrowing;
        } else if (spreadMode && channels == 4) {
            s = 0.25f * spread + 0.75f;
            scale = 0.43765867f * spread + 0.56234133f;
            t = narrowing;
        } else if (spreadMode && channels != 1) {
            s = 1.0f;
        }
        // The panning law: angle, depth, height, centre, lfe and narrowing; flag bit 0
        // lets narrowing act on a stereo material in spread mode. A mono layout takes one output.
        for (f32& g : gains)
            g = 0.0f;
        ComputePanGains(channels, c, mono ? 1 : lanes, gains, spreadMode ? kPanFlagNarrowStereo : 0, pan, s, height,
                        centre, lfe, t);
        for (i32 l = 0; l < lanes; ++l)
            matrix[c + l * channels] = gains[l] * scale;
    }
    return voice->SetMatrix(matrix);
}

i32 MaterialPlayer::SetFilterEnabled(bool on) {
    if (state == kFinished || voice == nullptr) return -1;
    if (on && filter.IsBypassed()) filter.SetParameter(0x400, f32(EffectSampleRate()) * 0.5f, 0.0f);
    filter.bypassed = on ? 0 : 1;
    return 0;
}

i32 MaterialPlayer::SetFilterAmount(f32 amount) {
    if (state == kFinished) return -1;
    if (!Finite(amount)) return 0;
    amount = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount);
    filter.SetParameter(0x400, OnePoleFilterEffect::NormalizedToHertz(amount), 0.0f);
    return 0;
}

Effect* MaterialPlayer::FindPitchShift() const {
    for (i32 i = 1; i < effectCount; ++i)
        if (effects[i]->GetTypeId() == EffectType_PitchShift) return effects[i];
    return nullptr;
}

i32 MaterialPlayer::SetPitchShiftEnabled(bool on) {
    if (state == kFinished || voice == nullptr) return -1;
    Effect* e = FindPitchShift();
    if (e == nullptr) return -1;
    if (on && e->IsBypassed()) e->SetParameter(0x600, 1.0f, 0.0f);
    e->bypassed = on ? 0 : 1;
    return 0;
}

i32 MaterialPlayer::SetPitchShift(f32 ratio, f32 window) {
    if (state == kFinished || voice == nullptr) return -1;
    Effect* e = FindPitchShift();
    if (e == nullptr) return -1;
    ratio = ratio < 0.5f ? 0.5f : (ratio > 512.0f ? 512.0f : ratio);
    e->SetParameter(0x600, ratio, 0.0f);
    e->SetParameter(0x601, window, 0.0f);
    return 0;
}

i32 MaterialPlayer::SetEffectParameter(i32 index, i32 id, f32 value, f32 fadeTime) {
    if (state == kFinished || voice == nullptr || index < 0 || index > 2 || index + 1 >= effectCount) return -1;
    effects[index + 1]->SetParameter(id, value, fadeTime);
    return 0;
}

i32 MaterialPlayer::SetSendLevel(i32 send, f32 level) {
    if (state == kFinished || voice == nullptr) return -1;
    return voice->SetOutputGain(send, level);
}

i32 MaterialPlayer::SetSendLevel(i32 send, f32 level, bool scaleByGain) {
    if (state == kFinished || voice == nullptr) return -1;
    return voice->SetOutputGain(send, scaleByGain ? level * voice->GetGain() : level);
}

i32 MaterialPlayer::SetLoopEnabled(bool on) {
    if (state == kFinished) return -1;
    if (slot != nullptr && slot->SetLoopEnabled(on) != 0) return -1;
    loopSwitch = on ? 1 : 0;
    return 0;
}

bool MaterialPlayer::IsLooping() const {
    return LoopOn();
}

f64 MaterialPlayer::GetPlaybackPosition() const {
    if (voice == nullptr) return 0.0;
    const f64 delay = voice->GetStartDelay();
    return delay < 0.0 ? delay : voice->GetPosition();
}

i32 MaterialPlayer::SetStartDelay(i32 frames) {
    if (state == kFinished || voice == nullptr) return -1;
    return voice->SetStartDelay(frames);
}

void MaterialPlayer::Submit(const void* data, i32 bytes, u64 user) {
    voice->QueueBlock(data, bytes, user, playPosition);
    const i32 frameBytes = info.channels * 2;
    playPosition += bytes / frameBytes;
    if (LoopOn() && playPosition >= i32(info.loopEnd)) {
        const i32 length = i32(info.loopEnd + 1u - info.loopStart);
        playPosition = i32(info.loopStart) + (playPosition - i32(info.loopStart)) % length;
    }
}

bool MaterialPlayer::QueueOne() {
    const u32 frameBytes = u32(info.channels) * 2u;
    const u8* data = info.record.Data() + info.dataStart;
    switch (decodeMode) {
    case kPcmMemory: {
        const u32 end = LoopOn() ? (info.loopEnd + 1u) * frameBytes : info.FrameCount() * frameBytes;
        if (byteOffset >= end) {
            endOfData = 1;
            return false;
        }
        Submit(data + byteOffset, i32(end - byteOffset), 0);
        if (LoopOn())
            byteOffset = info.loopStart * frameBytes;
        else
            endOfData = 1;
        return true;
    }
    case kAdpcmMemory: {
        const u32 perBlock = u32(info.samplesPerBlock);
        const u32 blocks = info.dataSize / u32(info.blockAlign);
        const u32 lastBlock = LoopOn() ? info.loopEnd / perBlock + 1u : blocks;
        const u32 end = (lastBlock < blocks ? lastBlock : blocks) * u32(info.blockAlign);
        if (byteOffset >= end) {
            endOfData = 1;
            return false;
        }
        i32 used = 0;
        u8* out = buffers[nextBuffer];
        const i32 n = DecodeMsAdpcm(data + byteOffset, i32(end - byteOffset), reinterpret_cast<i16*>(out), bufferBytes,
                                    info.blockAlign, info.channels, &used);
        if (n <= 0) {
            endOfData = 1;
            return false;
        }
        byteOffset += u32(used);
        if (byteOffset >= end) {
            if (LoopOn())
                byteOffset = info.loopStart / perBlock * u32(info.blockAlign);
            else
                endOfData = 1;
        }
        nextBuffer ^= 1;
        Submit(out, n, 0);
        return true;
    }
    case kPcmStreamed: {
        i32 n = slot->GetReadableBytes();
        if (n > bufferBytes) n = bufferBytes;
        n -= n % i32(frameBytes);
        if (n > 0) {
            const u8* p = slot->GetReadPointer();
            slot->Consume(n);
            Submit(p, n, u64(n));
        }
        if (slot->IsLoopReached() && LoopOn()) slot->AcknowledgeLoop();
        if (slot->IsEndReached()) endOfData = 1;
        return n > 0;
    }
    case kAdpcmStreamed: {
        i32 n = slot->GetReadableBytes();
        const i32 room = bufferBytes / (info.samplesPerBlock * info.channels * 2) * info.blockAlign;
        if (n > room) n = room;
        n -= n % info.blockAlign;
        i32 written = 0;
        if (n > 0) {
            i32 used = 0;
            u8* out = buffers[nextBuffer];
            written = DecodeMsAdpcm(slot->GetReadPointer(), n, reinterpret_cast<i16*>(out), bufferBytes,
                                    info.blockAlign, info.channels, &used);
            slot->Consume(used);
            slot->Release(used);
            if (written > 0) {
                nextBuffer ^= 1;
                Submit(out, written, 0);
            }
        }
        if (slot->IsLoopReached() && LoopOn()) slot->AcknowledgeLoop();
        if (slot->IsEndReached()) endOfData = 1;
        return written > 0;
    }
    default: {
        if (opus == nullptr) return false;
        bool ended = false;
        u8* out = buffers[nextBuffer];
        const i32 n = ReadOpusPcm(opus, out, bufferBytes - bufferBytes % i32(frameBytes), &ended);
        if (ended) endOfData = 1;
        if (n <= 0) return false;
        nextBuffer ^= 1;
        Submit(out, n - n % i32(frameBytes), 0);
        return true;
    }
    }
}

void MaterialPlayer::Refill() {
    if (voice == nullptr || state == kFinished) return;
    while (voice->GetFramesNeeded() < MixVoice::MaxQueued && endOfData == 0)
        if (!QueueOne()) break;
}

void MaterialPlayer::OnBufferDone(u64 userValue) {
    VoiceLocked lock(voice, mutex);
    if (state == kFinished) return;
    if (decodeMode == kPcmStreamed && userValue > 0) slot->Release(i32(userValue));
    Refill();
    if (endOfData != 0 && voice->GetFramesNeeded() == 0) state = kFinished;
}

void MaterialPlayer::Service() {
    VoiceLocked lock(voice, mutex);
    // A streamed Opus material gets what its slot streamed since the decoder last asked (the
    // decoder asks only when it finishes a block).
    if (slot != nullptr && opus != nullptr && state != kFinished) SubmitOpusStream(false);
    // Only while nothing is queued: then no block can end on the render side meanwhile.
    if ((state != kPlaying && state != kPaused) || voice == nullptr || voice->GetFramesNeeded() != 0) return;
    if (endOfData != 0) {
        state = kFinished;
        return;
    }
    if (slot != nullptr) Refill();
}


// Streamed Opus: the slot's readable bytes in whole packets, each submission telling the decoder
// where the stream loops. The first call (at the start) makes up to two submissions of half
// what the slot holds; later ones, one of all it holds.
void MaterialPlayer::SubmitOpusStream(bool first) {
    if (opus == nullptr || slot == nullptr || endOfData != 0) return;
    const i32 block = slot->blockSize;
    i32 n = slot->GetReadableBytes();
    if (first) n /= 2;
    n -= n % block;
    for (i32 round = 0; round < (first ? 2 : 1); ++round) {
        // Bytes are taken from the slot only when the decoder has room for them.
        if (GetOpusInputRoom(opus) <= 0) return;
        i32 take = slot->GetReadableBytes();
        if (take > n) take = n;
        take -= take % block;
        u32 flags = 0;
        const u8* p = slot->GetReadPointer();
        if (take > 0) slot->Consume(take);
        if (LoopOn()) {
            if (loopMark != 0 && take > 0) {
                flags |= kOpusInputLoopRestart;
                loopMark = 0;
            }
            if (slot->IsLoopReached()) {
                slot->AcknowledgeLoop();
                loopMark = 1;
            }
        } else if (slot->IsEndReached()) {
            flags |= kOpusInputLast;
        }
        if (take <= 0 && (flags & kOpusInputLast) == 0) return;
        // An empty last submission still tells the decoder the stream is over.
        static const u8 none = 0;
        if (QueueOpusInput(opus, take > 0 ? p : &none, u32(take), flags, u64(take)) != 0) {
            if (take > 0) slot->Release(take);
            return;
        }
        // After the last submission the decoder reports the end once it has played it.
        if ((flags & kOpusInputLast) != 0) return;
    }
}

void MaterialPlayer::FeedOpus(u64 value) {
    VoiceLocked lock(voice, mutex);
    if (opus == nullptr) return;
    if (slot != nullptr) {
        if (value > 0) slot->Release(i32(value));
        if (state != kFinished) SubmitOpusStream(false);
        return;
    }
    if (value != 1 || !LoopOn() || opusLoopOffset < 0) return;
    const u8* data = info.record.Data() + info.dataStart;
    QueueOpusInput(opus, data + opusLoopOffset, info.dataSize - u32(opusLoopOffset), kOpusInputLoopRestart, 1);
}

} // namespace sonk
