#include "sonk/object/ObjectServices.h"

#include <cstdint>

#include "sonk/bank/BankObject.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundObjectManager.h"
#include "sonk/sequence/SequencePlayerManager.h"
#include "sonk/stream/StreamBank.h"

namespace sonk {
namespace {

StandardObjectServices g_standard;

} // namespace

i32 StandardObjectServices::CreateManager(ObjectManagerKind kind, u32 a, u32) {
    const i32 capacity = a > 0x10000u ? 0x10000 : static_cast<i32>(a);
    switch (kind) {
    case kManagerSound:
        return SoundObjectManager::Initialize(&capacity);
    case kManagerKind3:
        return SequencePlayerManager::Initialize(&capacity);
    default:
        return 0;
    }
}

void StandardObjectServices::UpdateManager(ObjectManagerKind kind, f32 dt) {
    if (kind == kManagerSound) {
        if (SharedRef<SoundObjectManager> m = GetSoundObjectManager()) m->UpdateAll(dt);
    } else if (kind == kManagerKind3) {
        if (SharedRef<SequencePlayerManager> m = GetSequencePlayerManager()) m->UpdateAll(dt);
    }
}

void StandardObjectServices::ReleaseManager(ObjectManagerKind kind) {
    if (kind == kManagerSound) SoundObjectManager::Finalize();
    if (kind == kManagerKind3) SequencePlayerManager::Finalize();
}

bool StandardObjectServices::HasManager(ObjectManagerKind kind) {
    if (kind == kManagerSound) return static_cast<bool>(GetSoundObjectManager());
    if (kind == kManagerKind3) return static_cast<bool>(GetSequencePlayerManager());
    return false;
}

i32 StandardObjectServices::GetActiveSoundCount() {
    SharedRef<SoundObjectManager> m = GetSoundObjectManager();
    return m ? m->GetCount() : 0;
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
    SharedRef<SoundObjectManager> m = GetSoundObjectManager();
    if (music || !m) return 0;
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

ResultCode StandardObjectServices::StartMusicFromBank(BankObject*, i32, SoundCallback*, u64, i32, u64, Handle* out) {
    // No music players in this engine yet.
    *out = kNullHandle;
    return kResultFailure;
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
