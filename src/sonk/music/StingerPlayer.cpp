#include "sonk/music/StingerPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/Memory.h"
#include "sonk/core/MutexLock.h"
#include "sonk/macro/SoundMacro.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/mixer/Mixer.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/music/MusicPlayerManager.h"
#include "sonk/stream/StreamBank.h"

namespace sonk {

namespace {

SharedHolder<StingerPlayerManager> g_manager;
// Read without a lock by FindStingerPlayer; set while the holder holds the manager.
std::atomic<StingerPlayerManager*> g_live{nullptr};
FallbackMutex g_fallback;

// A target looked up again each time: the music may have been released since the start.
MusicPlayer* Resolve(Handle h) {
    return h != kNullHandle ? FindMusic(h) : nullptr;
}

} // namespace

i32 StingerPlayer::Init(Handle own, BankObject* b, i32 index, SoundListener* l, u64 value) {
    handle = own;
    if (b == nullptr) return -1;
    instrument = FindInstrument(b->Header(), index);
    if (!instrument || instrument.VariationCount() == 0) return -1;
    bank = b;
    bankHandle = b->handle;
    bank->AddReference();
    listener = l;
    userValue = value;
    state = kPrepared;
    return 0;
}

i32 StingerPlayer::StartKind10(MusicObject* follow, i32 mode, i32 transpose, f32 fadeIn) {
    return Start(static_cast<MusicPlayer*>(follow), mode, transpose, fadeIn);
}

i32 StingerPlayer::Start(MusicPlayer* music, i32 type, i32 semitones, f32 fadeIn) {
    if (state != kPrepared) return -1;
    target = music;
    targetHandle = music != nullptr ? music->handle : kNullHandle;
    playFade = FadeRamp(0.0f);
    playFade.SetTarget(0, 0, 1.0f, std::max(0.0f, fadeIn), 0.0f);
    pitchRatio = std::exp2(static_cast<f64>(semitones) / 12.0);
    syncType = type;
    state = kWaiting;
    const i32 r = Schedule();
    return r == kResultMusicNotPlaying ? 0 : r;
}

i32 StingerPlayer::PickVariation() const {
    i32 value = 0;
    if (instrument.PickMode() == 4 && target != nullptr) {
        // Off a bar start the second variation plays. The point is the one a variation as long
        // as the longest can still fill.
        const f64 ahead = instrument.LongestSeconds() * target->GetSampleRate() / pitchRatio;
        SyncPoint p;
        if (target->FindSyncPoint(syncType, static_cast<i32>(std::min(ahead, 2147483647.0)), p) == 0)
            value = (p.time.beat != 0 || p.time.tick != 0) ? 1 : 0;
    } else if (instrument.PickMode() == 3) {
        value = static_cast<i32>(std::trunc(pickParameter * 100.0f));
    }
    return instrument.PickVariation(value);
}

bool StingerPlayer::TryStart() {
    if (RunSoundMacro(this, kMacroStart) == kMacroRefused) {
        state = kFinished;
        return false;
    }
    if (!bank->IsReady()) return false;
    if (bank->RegistrationKind() == 2) {
        auto* streamed = static_cast<StreamBank*>(bank);
        StreamSlot* slot = streamed->FindFreeSlotForMaterial(instrument.Variation(variation).StreamIndex());
        return slot != nullptr && slot->GetFillRatio() >= 1.0f;
    }
    return true;
}

i32 StingerPlayer::Schedule() {
    target = Resolve(targetHandle);
    if (targetHandle != kNullHandle && target == nullptr) {
        state = kFinished;
        return -1;
    }
    // The pick and the sync search need the music sounding; until then the player waits.
    if (target != nullptr && target->state != kPlaying) return kResultMusicNotPlaying;
    if (variation < 0) {
        variation = PickVariation();
        if (variation < 0) {
            state = kFinished;
            return -1;
        }
    }
    const VariationView v = instrument.Variation(variation);
    SyncPoint point;
    // Music samples to the variation's own: the voice runs at the pitch ratio.
    f64 toVariation = 1.0;
    if (target != nullptr) {
        const f64 musicRate = target->GetSampleRate();
        toVariation = pitchRatio * v.SampleRate() / std::max(1.0, musicRate);
        const f64 length = v.Length() / std::max(1e-9, toVariation);
        if (target->FindSyncPoint(syncType, static_cast<i32>(std::min(length, 2147483647.0)), point) != 0) {
            state = kFinished;
            return -1;
        }
        if (syncType != kSyncImmediate) syncTime = point.time.Pack();
    } else {
        subState = kScheduled;
    }
    if (!TryStart()) {
        if (state == kFinished) return -1;
        return kResultStreamNotLoaded;
    }
    const i64 delay = target != nullptr ? static_cast<i64>(std::llround(point.delay * toVariation)) : 0;
    if (const i32 r = StartVoice(delay); r != 0) {
        state = kFinished;
        return r;
    }
    if (target != nullptr) {
        // What the music played since the search comes off the start delay.
        i32 now = 0;
        if (target->CurrentPosition(&now) == 0 && now > point.current)
            if (MaterialPlayer* m = FindMaterialPlayer(voice))
                m->SetStartDelay(static_cast<i32>(std::clamp<i64>(
                    delay - static_cast<i64>(std::llround((now - point.current) * toVariation)), 0, 0x7FFFFFFF)));
        Mixer::UnlockVoiceParams();
        subState = kVoiceStarted;
    } else {
        Mixer::UnlockVoiceParams();
        if (listener != nullptr) listener->OnStarted(userValue);
        RunSoundMacro(this, kMacroSounding);
        subState = kEnded;
    }
    state = kPlaying;
    return 0;
}

// Leaves the voice parameters held on success, so that a correction of the start delay is
// taken with the start.
i32 StingerPlayer::StartVoice(i64 delayFrames) {
    const VariationView v = instrument.Variation(variation);
    MaterialStartRequest r;
    r.owner = handle;
    r.bank = bankHandle;
    r.bankObject = bank;
    r.music = target;
    r.loop = true;
    if (bank->RegistrationKind() == 2) {
        StreamSlot* slot = static_cast<StreamBank*>(bank)->FindFreeSlotForMaterial(v.StreamIndex());
        if (slot == nullptr) return -1;
        r.material = slot->GetMaterialView();
    } else {
        r.material = bank->Header().FindChunk(MakeTag("mtrl")).Record(v.StreamIndex());
    }
    if (CreateMaterialPlayer(&voice, r) != 0) {
        if (MaterialPlayer* m = FindMaterialPlayer(voice)) m->Stop();
        voice = kNullHandle;
        return -1;
    }
    MaterialPlayer* m = FindMaterialPlayer(voice);
    if (m == nullptr) return -1;
    Mixer::LockVoiceParams();
    m->SetVolume(ComputeVolume());
    m->SetPitch(ComputePitch());
    m->SetFilterEnabled(filterSwitch);
    m->SetFilterAmount(filterFade.GetValue());
    PushPan();
    if (delayFrames > 0) m->SetStartDelay(static_cast<i32>(std::min<i64>(delayFrames, 0x7FFFFFFF)));
    if (m->Play(true) != 0) {
        Mixer::UnlockVoiceParams();
        m->Stop();
        voice = kNullHandle;
        return -1;
    }
    volumeDirty = pitchDirty = filterSwitchDirty = false;
    return 0;
}

void StingerPlayer::PushPan() {
    if (MaterialPlayer* m = FindMaterialPlayer(voice))
        m->SetPan(panFades[0].GetValue(), panFades[1].GetValue(), panFades[2].GetValue(), 0.0f, 0.0f);
}

i32 StingerPlayer::ReleaseLoop() {
    MaterialPlayer* m = FindMaterialPlayer(voice);
    if (m == nullptr || !m->IsLooping()) return -1;
    return m->SetLoopEnabled(false);
}

i32 StingerPlayer::Update(f32 dt) {
    if (state == kConstructed || state == kPrepared || state == kFinished) return 0;
    if (state == kWaiting || state == 3 || state == kHeld) {
        Schedule();
        if (state != kPlaying) return 0;
    }
    MaterialPlayer* m = FindMaterialPlayer(voice);
    if (state == kPlaying) {
        const bool gone = m == nullptr || m->GetStatus() == 3;
        const f64 position = gone ? 0.0 : m->GetPlaybackPosition();
        if (subState == kVoiceStarted && !gone && position >= 0.0) {
            subState = kSounding;
            if (listener != nullptr) listener->OnStarted(userValue);
        } else if (subState == kSounding && (gone || position >= instrument.Variation(variation).Length())) {
            // A voice that has played out has reached its end too.
            RunSoundMacro(this, kMacroSounding);
            subState = kEnded;
            if (listener != nullptr) listener->OnVariationEnded();
        }
        if (gone) {
            state = kFinished;
            return 0;
        }
    } else if (state == kStopping && playFade.GetValue() <= 0.0f) {
        if (m != nullptr) m->Stop();
        state = kFinished;
        return 0;
    }
    if (pauseState == 1 && pauseFade.GetValue() <= 0.0f) {
        if (m != nullptr) m->Pause();
        pauseState = 2;
    }
    if (pauseState == 2) return 0;
    if (StepIfActive(volumeFade, dt) | StepIfActive(playFade, dt) | StepIfActive(pauseFade, dt) | StepIfActive(extraFade, dt)) volumeDirty = true;
    if (StepIfActive(pitchRamp, dt)) pitchDirty = true;
    bool pan = false;
    for (Ramp& r : panFades)
        pan |= StepIfActive(r, dt);
    const bool filter = StepIfActive(filterFade, dt);
    if (m != nullptr) {
        if (volumeDirty) m->SetVolume(ComputeVolume());
        if (pitchDirty) m->SetPitch(ComputePitch());
        if (pan) PushPan();
        if (filterSwitchDirty) m->SetFilterEnabled(filterSwitch);
        if (filter) m->SetFilterAmount(filterFade.GetValue());
    }
    volumeDirty = pitchDirty = filterSwitchDirty = false;
    if (state == kPlaying || state == kStopping) AdvancePlaybackTime(dt);
    return 0;
}

void StingerPlayer::Release() {
    RunSoundMacro(this, kMacroRelease);
    if (MaterialPlayer* m = FindMaterialPlayer(voice)) m->Stop();
    voice = kNullHandle;
    if (bank != nullptr) bank->DropReference();
    bank = nullptr;
    if (listener != nullptr) listener->OnReleased(userValue);
}

void StingerPlayer::SetSelector(u32 bits) {
    f32 v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    pickParameter = v;
}

i32 StingerPlayer::Stop(i32 curve, f32 fadeTime) {
    if (state == kConstructed || state == kFinished) return 0;
    if (state != kPlaying && state != kStopping) {
        // Nothing sounds yet.
        state = kFinished;
        return 0;
    }
    if (state == kPlaying) RunSoundMacro(this, kMacroStop);
    const f32 fade = MinimumFade(fadeTime);
    FadeTo(playFade, curve, 0.0f, fade);
    state = kStopping;
    if (fade <= 0.0f || pauseState == 2) {
        if (MaterialPlayer* m = FindMaterialPlayer(voice)) m->Stop();
        state = kFinished;
    }
    return 0;
}

i32 StingerPlayer::Pause(i32 curve, f32 fadeTime) {
    if (pauseCount <= 0) {
        FadeTo(pauseFade, curve, 0.0f, MinimumFade(fadeTime));
        pauseState = 1;
    }
    ++pauseCount;
    return 0;
}

i32 StingerPlayer::Resume(i32 curve, f32 fadeTime) {
    if (pauseCount == 1) {
        FadeTo(pauseFade, curve, 1.0f, fadeTime);
        if (MaterialPlayer* m = FindMaterialPlayer(voice); m != nullptr && pauseState == 2) m->Resume();
        pauseState = 0;
    }
    pauseCount = pauseCount > 1 ? pauseCount - 1 : 0;
    return 0;
}

i32 StingerPlayer::SetVolume(i32 curve, f32 volume, f32 fadeTime) {
    FadeTo(volumeFade, curve, volume, fadeTime);
    volumeDirty = true;
    return 0;
}

i32 StingerPlayer::SetPitch(f32 ratio, f32 fadeTime) {
    pitchRamp.SetTarget(0, 0, ratio, std::max(0.0f, fadeTime), 0.0f);
    pitchDirty = true;
    return 0;
}

i32 StingerPlayer::SetPan(f32 a, f32 b, f32 c, f32 fadeTime) {
    const f32 values[3] = {a, b, c};
    for (i32 i = 0; i < 3; ++i)
        panFades[i].SetTarget(0, 0, values[i], std::max(0.0f, fadeTime), 0.0f);
    PushPan();
    return 0;
}

i32 StingerPlayer::SetFlag(bool on) {
    filterSwitch = on;
    filterSwitchDirty = true;
    return 0;
}

i32 StingerPlayer::SetSubLevel(f32 level, f32 fadeTime) {
    FadeTo(filterFade, -1, level, fadeTime);
    return 0;
}

i32 StingerPlayer::SetUserValues(u64, u64 user) {
    userValue = user;
    return 0;
}

f32 StingerPlayer::ComputeVolume() const {
    const f32 levels = instrument ? instrument.Volume() * instrument.Variation(std::max(0, variation)).Volume() : 0.0f;
    return volumeFade.GetValue() * playFade.GetValue() * pauseFade.GetValue() * extraFade.GetValue() * levels;
}

f32 StingerPlayer::ComputePitch() const {
    return static_cast<f32>(pitchRatio) * pitchRamp.GetValue();
}

// The manager.

StingerPlayerManager::StingerPlayerManager() {
    nn::os::InitializeMutex(&mutex, true, 0);
    pool.Init();
}

StingerPlayerManager::~StingerPlayerManager() {
    SlotEntry* e = slots.ActiveHead();
    while (e != nullptr) {
        SlotEntry* next = e->next;
        if (auto* p = static_cast<StingerPlayer*>(e->object); p != nullptr) Release(e, p);
        e = next;
    }
    pool.Destroy();
    nn::os::FinalizeMutex(&mutex);
}

i32 StingerPlayerManager::Init(i32 count) {
    capacity = count;
    if (count <= 0) return -1;
    if (const i32 r = pool.Create(static_cast<i32>(sizeof(StingerPlayer)), count, kMemTagMusic, 8); r < 0) return r;
    return slots.Init(count);
}

i32 StingerPlayerManager::Create(i32 count) {
    if (g_manager.IsSet()) return 0;
    if (count <= 0) return -1;
    StingerPlayerManager* m = New<StingerPlayerManager>(kMemTagCore);
    if (m == nullptr) return -1;
    if (!g_manager.Reset(m)) return -1;
    g_live.store(m, std::memory_order_release);
    if (const i32 r = m->Init(std::min(count, 0x10000)); r != 0) {
        Destroy();
        return r;
    }
    return 0;
}

bool StingerPlayerManager::IsCreated() {
    return g_manager.IsSet();
}

void StingerPlayerManager::Destroy() {
    g_live.store(nullptr, std::memory_order_release);
    g_manager.Reset(nullptr);
}

i32 StingerPlayerManager::CreatePlayer(Handle* out, BankObject* bank, i32 index, SoundListener* listener,
                                       u64 userValue, u8 kind) {
    *out = kNullHandle;
    void* block = nullptr;
    SlotEntry* entry = nullptr;
    {
        MutexLock lock(mutex);
        block = pool.Alloc();
        if (block == nullptr) return MusicPlayerManager::kNoFreeBlock;
        *out = slots.Take(kind, true, &entry);
        if (entry == nullptr) {
            pool.Free(block);
            *out = kNullHandle;
            return MusicPlayerManager::kNoFreeBlock;
        }
    }
    auto* player = new (block) StingerPlayer;
    const i32 result = player->Init(*out, bank, index, listener, userValue);
    MutexLock lock(mutex);
    if (result == 0) {
        entry->object = player;
        return 0;
    }
    slots.Free(entry);
    player->~StingerPlayer();
    pool.Free(block);
    *out = kNullHandle;
    return result;
}

void StingerPlayerManager::Release(SlotEntry* entry, StingerPlayer* player) {
    {
        MutexLock lock(mutex);
        slots.Free(entry);
    }
    player->Release();
    player->~StingerPlayer();
    MutexLock lock(mutex);
    pool.Free(player);
}

StingerPlayer* StingerPlayerManager::Find(Handle h) const {
    const u8 kind = GetHandleKind(h);
    if (h == kNullHandle || (kind != kHandleKindKind10 && kind != kHandleKindSecondKind10)) return nullptr;
    if (GetHandleSlot(h) >= static_cast<u32>(capacity)) return nullptr;
    SlotEntry* e = slots.EntryOf(h);
    if (e == nullptr) return nullptr;
    auto* player = static_cast<StingerPlayer*>(e->object);
    return player != nullptr && player->handle == h ? player : nullptr;
}

void StingerPlayerManager::Update(f32 dt) {
    SlotEntry* e = nullptr;
    {
        MutexLock lock(mutex);
        e = slots.ActiveHead();
    }
    while (e != nullptr) {
        SlotEntry* next = nullptr;
        StingerPlayer* player = nullptr;
        {
            MutexLock lock(mutex);
            next = e->next;
            player = static_cast<StingerPlayer*>(e->object);
        }
        if (player != nullptr) {
            player->Update(dt);
            if (player->state == ObjectBase::kFinished) Release(e, player);
        }
        e = next;
    }
}

void StingerPlayerManager::StopAll() {
    MutexLock lock(mutex);
    for (SlotEntry* e = slots.ActiveHead(); e != nullptr; e = e->next)
        if (auto* p = static_cast<StingerPlayer*>(e->object)) p->Stop(-1, 0.0f);
}

void StingerPlayerManager::StopAllOfBank(const BankObject* bank, f32 fade) {
    if (bank == nullptr) return;
    MutexLock lock(mutex);
    for (SlotEntry* e = slots.ActiveHead(); e != nullptr; e = e->next)
        if (auto* p = static_cast<StingerPlayer*>(e->object); p != nullptr && p->GetBank() == bank) p->Stop(-1, fade);
}

i32 StingerPlayerManager::GetCount() {
    MutexLock lock(mutex);
    return slots.GetUsed();
}

SharedRef<StingerPlayerManager> GetStingerPlayerManager() {
    return g_manager.Copy();
}

StingerPlayer* FindStingerPlayer(Handle h) {
    StingerPlayerManager* m = g_live.load(std::memory_order_acquire);
    return m != nullptr ? m->Find(h) : nullptr;
}

nn::os::MutexType& GetStingerPlayerLock() {
    StingerPlayerManager* m = g_live.load(std::memory_order_acquire);
    return m != nullptr ? m->GetMutex() : g_fallback.mutex;
}

void UpdateStingerPlayers(f32 dt) {
    if (SharedRef<StingerPlayerManager> m = g_manager.Copy()) m->Update(dt);
}

void StopAllStingerPlayers() {
    if (SharedRef<StingerPlayerManager> m = g_manager.Copy()) m->StopAll();
}

void StopStingerPlayersOfBank(const BankObject* bank, f32 fade) {
    if (SharedRef<StingerPlayerManager> m = g_manager.Copy()) m->StopAllOfBank(bank, fade);
}

void DestroyStingerPlayerManager() {
    StingerPlayerManager::Destroy();
}

i32 CreateStingerPlayer(Handle bank, i32 instrument, SoundListener* listener, u64 userValue, Handle* out) {
    *out = kNullHandle;
    SharedRef<StingerPlayerManager> m = g_manager.Copy();
    SharedRef<BankManager> banks = GetBankManager();
    if (!m || !banks) return -1;
    nn::os::LockMutex(&banks->Mutex());
    BankObject* b = banks->FindByHandle(bank);
    i32 r = -1;
    if (b != nullptr && b->kind == 2 && b->unloadRequested.load() == 0)
        r = m->CreatePlayer(out, b, instrument, listener, userValue);
    nn::os::UnlockMutex(&banks->Mutex());
    return r;
}

} // namespace sonk
