#include "sonk/object/ObjectServices.h"

#include <cstdint>
#include <cstdio>

#include "sonk/bank/BankObject.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/music/MusicPlayer.h"
#include "sonk/music/MusicPlayerManager.h"
#include "sonk/music/StingerPlayer.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/stream/StreamBank.h"
#include "sonk/track/TrackPlayerManager.h"
#include "nn/diag/Log.h"

namespace sonk {
namespace {

StandardObjectServices g_standard;

} // namespace

i32 StandardObjectServices::CreateManager(ObjectManagerKind kind, u32 a, u32 b) {
    const i32 capacity = a > 0x10000u ? 0x10000 : static_cast<i32>(a);
    switch (kind) {
    case kManagerSound:
        return SoundObjectManager::Initialize(&capacity);
    case kManagerKind3:
        return SequencePlayerManager::Initialize(&capacity);
    case kManagerKind4:
        return TrackPlayerManager::Create(capacity, b > 0x10000u ? 0x10000 : static_cast<i32>(b));
    case kManagerKind5:
        return CreateMaterialPlayerManager(capacity);
    case kManagerMusic:
        // Without music players the engine runs on.
        if (CreateMusicManager(a, b) != 0) nn::diag::LogVerbose(0, "sonk: no music players (count %u)", b);
        return 0;
    case kManagerKind10:
        return StingerPlayerManager::Create(capacity);
    default:
        return 0;
    }
}

void StandardObjectServices::UpdateManager(ObjectManagerKind kind, f32 dt) {
    switch (kind) {
    case kManagerSound:
        if (SharedRef<SoundObjectManager> m = GetSoundObjectManager()) m->UpdateAll(dt);
        break;
    case kManagerKind3:
        if (SharedRef<SequencePlayerManager> m = GetSequencePlayerManager()) m->UpdateAll(dt);
        break;
    case kManagerKind4:
        UpdateTrackPlayers(dt);
        break;
    case kManagerKind5:
        UpdateMaterialPlayers(dt);
        break;
    case kManagerMusic:
        UpdateMusicPlayers(dt);
        break;
    case kManagerKind10:
        UpdateStingerPlayers(dt);
        break;
    default:
        break;
    }
}

void StandardObjectServices::ReleaseManager(ObjectManagerKind kind) {
    switch (kind) {
    case kManagerSound:
        SoundObjectManager::Finalize();
        break;
    case kManagerKind3:
        SequencePlayerManager::Finalize();
        break;
    case kManagerKind4:
        TrackPlayerManager::Destroy();
        break;
    case kManagerKind5:
        DestroyMaterialPlayerManager();
        break;
    case kManagerMusic:
        sonk::StopAllMusic();
        ReleaseMusicManager();
        break;
    case kManagerKind10:
        DestroyStingerPlayerManager();
        break;
    default:
        break;
    }
}

bool StandardObjectServices::HasManager(ObjectManagerKind kind) {
    switch (kind) {
    case kManagerSound:
        return static_cast<bool>(GetSoundObjectManager());
    case kManagerKind3:
        return static_cast<bool>(GetSequencePlayerManager());
    case kManagerKind4:
        return static_cast<bool>(GetTrackPlayerManager());
    case kManagerKind5:
        return MaterialPlayerManagerExists();
    case kManagerMusic:
        return static_cast<bool>(GetMusicPlayerManager());
    case kManagerKind10:
        return StingerPlayerManager::IsCreated();
    default:
        return false;
    }
}

i32 StandardObjectServices::GetActiveSoundCount() {
    SharedRef<SoundObjectManager> m = GetSoundObjectManager();
    SharedRef<MusicPlayerManager> music = GetMusicPlayerManager();
    SharedRef<StingerPlayerManager> stingers = GetStingerPlayerManager();
    return (m ? m->GetCount() : 0) + (music ? music->GetCount() : 0) + (stingers ? stingers->GetCount() : 0);
}

void StandardObjectServices::StopAllKind10(f32) {
    StopAllStingerPlayers();
}

void StandardObjectServices::StopKind10OfBank(BankObject* bank, f32 fade) {
    StopStingerPlayersOfBank(bank, fade);
}

Kind10Object* StandardObjectServices::FindKind10Object(const Handle* handle) {
    return handle != nullptr ? FindStingerPlayer(*handle) : nullptr;
}

void StandardObjectServices::StopAllMusic(f32 fadeTime) {
    if (SharedRef<MusicPlayerManager> m = GetMusicPlayerManager())
        m->ForEach([fadeTime](MusicPlayer* p) { p->Stop(-1, fadeTime); });
}

void StandardObjectServices::StopMusicOfBank(BankObject* bank, f32 fade) {
    if (SharedRef<MusicPlayerManager> m = GetMusicPlayerManager()) m->StopAllOfBank(bank, fade);
}

MusicObject* StandardObjectServices::FindMusic(const Handle* handle) {
    return handle != nullptr ? sonk::FindMusic(*handle) : nullptr;
}

void StandardObjectServices::StopAllSounds(f32 fadeTime) {
    if (SharedRef<SoundObjectManager> m = GetSoundObjectManager()) m->StopAll(fadeTime);
}

void StandardObjectServices::PauseAllSounds(f32 fadeTime) {
    if (SharedRef<SoundObjectManager> m = GetSoundObjectManager()) m->PauseAll(fadeTime);
}

void StandardObjectServices::ResumeAllSounds(f32 fadeTime) {
    if (SharedRef<SoundObjectManager> m = GetSoundObjectManager()) m->ResumeAll(fadeTime);
}

i32 StandardObjectServices::GatherObjectsOfSoundId(u32 soundId, bool music, PlayableObject** out, i32 max) {
    if (music) {
        SharedRef<MusicPlayerManager> players = GetMusicPlayerManager();
        if (!players) return 0;
        i32 n = 0;
        players->ForEach([&](MusicPlayer* p) {
            const BankObject* b = p->GetBank();
            const u32 id = b != nullptr && p->HasRecord() ? (u32(b->BankId()) << 16) | p->GetSoundId() : 0xFFFFFFFFu;
            if (n < max && id == soundId && p->state != ObjectBase::kFinished) out[n++] = p;
        });
        return n;
    }
    SharedRef<SoundObjectManager> m = GetSoundObjectManager();
    if (!m) return 0;
    nn::os::LockMutex(&m->GetLock());
    i32 n = 0;
    for (ObjectTableEntry* e = m->FirstInBucket(soundId); e != nullptr && n < max; e = e->GetLink()->next) {
        auto* o = static_cast<PlainSoundObject*>(e);
        if (o->lookupId == soundId && o->state != ObjectBase::kFinished) out[n++] = o;
    }
    nn::os::UnlockMutex(&m->GetLock());
    return n;
}

void StandardObjectServices::VisitObjects(ObjectManagerKind kind, ObjectVisitor& visitor) {
    if (kind == kManagerMusic) {
        if (SharedRef<MusicPlayerManager> players = GetMusicPlayerManager())
            players->ForEach([&](MusicPlayer* p) { visitor.Visit(p); });
        return;
    }
    SharedRef<SoundObjectManager> m = GetSoundObjectManager();
    if (kind != kManagerSound || !m) return;
    m->ForEach([&](PlainSoundObject* o) { visitor.Visit(o); });
}

SoundObject* StandardObjectServices::FindSound(const Handle* handle) {
    return handle != nullptr ? FindSoundObject(*handle) : nullptr;
}

ResultCode StandardObjectServices::StartSoundFromBank(BankObject* bank, i32 selector, SoundCallback* callback,
                                                      u64 userValue, i32 flag, u64 value, Handle* out) {
    *out = kNullHandle;
    SharedRef<SoundObjectManager> m = GetSoundObjectManager();
    if (!m || bank == nullptr) return kResultFailure;
    SoundRequest request;
    request.bank = bank->handle;
    request.index = static_cast<u32>(selector);
    request.callback = callback;
    request.userValue = userValue;
    request.creatorInt = flag;
    request.creatorTag = static_cast<i64>(value);
    return m->CreateSound(out, request);
}

ResultCode StandardObjectServices::StartMusicFromBank(BankObject* bank, i32 selector, SoundCallback*, u64 userValue,
                                                      i32 flag, u64 value, Handle* out) {
    // The sound layer's callback is a sound's; music reports to a music listener, set by its
    // own command.
    *out = kNullHandle;
    if (bank == nullptr) return kResultFailure;
    return CreateMusic(bank->handle, out, static_cast<u32>(selector), nullptr, userValue, flag,
                       static_cast<i64>(value));
}

void StandardObjectServices::StopSoundsOfBank(BankObject* bank, f32 fade) {
    if (SharedRef<SoundObjectManager> m = GetSoundObjectManager()) m->StopAllOfBank(bank, fade);
}

BankObject* StandardObjectServices::CreateStreamingBank(Handle handle, void* buffer, u32 size,
                                                        StreamingCallback* callback, u64 userValue) {
    // The game's streams each play one sound bank through one slot.
    StreamBank::LoadRequest request;
    request.handle = handle;
    request.reader = callback;
    request.context = reinterpret_cast<void*>(static_cast<uintptr_t>(userValue));
    request.kind = 1;
    request.buffer = buffer;
    request.size = size;
    request.slotCount = 1;
    StreamBank* bank = New<StreamBank>(kMemTagCore);
    if (bank == nullptr) return nullptr;
    if (bank->Init(request) != 0) {
        Delete(bank);
        return nullptr;
    }
    return bank;
}

bool InstallStandardObjectServices() {
    if (GetEngineObjectServices() != nullptr || GetSoundObjectServices() != nullptr) return false;
    SetEngineObjectServices(&g_standard);
    SetSoundObjectServices(&g_standard);
    return true;
}

void RemoveStandardObjectServices() {
    if (GetEngineObjectServices() == &g_standard) SetEngineObjectServices(nullptr);
    if (GetSoundObjectServices() == &g_standard) SetSoundObjectServices(nullptr);
}

} // namespace sonk
