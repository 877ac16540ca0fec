#include "sonk/object/SoundObjectManager.h"

#include <new>

#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/MutexLock.h"
#include "sonk/object/SoundObject.h"
#include "sonk/object/SoundTypes.h"

namespace sonk {
namespace {

SharedHolder<SoundObjectManager> g_manager;

FallbackMutex g_fallback;
using Locked = MutexLock;

BankObject* FindBankObject(Handle handle) {
    SharedRef<BankManager> banks = GetBankManager();
    return banks ? banks->FindByHandle(handle) : nullptr;
}

// The sound list entry the request names, bounded to the record's own bytes: an index, or with
// bit 30 the first sound of that id.
SoundRecordView FindRecord(const BankObject* bank, u32 index) {
    const SoundBankView view = bank->SoundBank();
    i32 found = -1;
    if ((index & 0x40000000u) == 0) {
        if (view.SoundExists(static_cast<i32>(index))) found = static_cast<i32>(index);
    } else {
        const u32 wanted = index & ~0x40000000u;
        for (i32 i = 0; i < view.sounds.Count() && found < 0; ++i)
            if (view.SoundExists(i) && view.Sound(i).RecordId() == wanted) found = i;
    }
    return found >= 0 ? SoundRecordView(view.sounds.BoundedRecord(found)) : SoundRecordView();
}

// The object for the request built in the block: a placeholder while the bank loads, else the
// class of the record's type. Null when the bank or the sound cannot be served.
PlainSoundObject* Construct(void* block, Handle handle, BankObject* bank, const SoundRequest& request) {
    if (bank == nullptr || bank->kind != 1) return nullptr;
    SoundCreateParams p;
    p.handle = handle;
    p.bankHandle = bank->handle;
    p.owner = request.owner;
    p.bank = bank;
    p.index = request.index;
    p.listener = request.listener;
    p.callback = request.callback;
    p.userValue = request.userValue;
    p.creatorInt = request.creatorInt;
    p.creatorTag = request.creatorTag;
    PlainSoundObject* object = nullptr;
    if (!bank->IsReady()) {
        object = ConstructPlaceholder(block);
    } else {
        const SoundRecordView record = FindRecord(bank, request.index);
        if (!record || !record.KeepsItsPartsInside()) return nullptr;
        object = ConstructSoundOfType(block, record.U8(4));
        if (object == nullptr) return nullptr;
        p.record = record;
        object->lookupId = (static_cast<u32>(bank->BankId()) << 16) | record.RecordId();
    }
    if (object->Init(p) != 0) {
        object->Release();
        object->~PlainSoundObject();
        return nullptr;
    }
    return object;
}

} // namespace

SoundObjectManager::SoundObjectManager() {
    nn::os::InitializeMutex(&objectLock, true, 0);
    nn::os::InitializeMutex(&updateLock, true, 0);
    pool.Init();
    objectTable.Clear();
}

SoundObjectManager::~SoundObjectManager() {
    // Objects still alive at shut-down are dropped without their callbacks.
    for (SlotEntry* e = slots.ActiveHead(); e != nullptr; e = e->next)
        if (e->object != nullptr) static_cast<PlainSoundObject*>(e->object)->~PlainSoundObject();
    pool.Destroy();
    nn::os::FinalizeMutex(&updateLock);
    nn::os::FinalizeMutex(&objectLock);
}

i32 SoundObjectManager::Create(i32 count) {
    capacity = count;
    if (const i32 r = pool.Create(static_cast<i32>(kSoundObjectBlockSize), count, kMemTagCore, 8); r < 0) return r;
    return slots.Init(count);
}

i32 SoundObjectManager::Initialize(const i32* capacity) {
    if (g_manager.IsSet()) return 0;
    if (capacity == nullptr || *capacity <= 0) return -1;
    SoundObjectManager* m = New<SoundObjectManager>(kMemTagCore);
    if (m == nullptr) return -1;
    if (const i32 r = m->Create(*capacity); r < 0) {
        Delete(m);
        return r;
    }
    return g_manager.Reset(m) ? 0 : -1;
}

i32 SoundObjectManager::Finalize() {
    g_manager.Reset(nullptr);
    return 0;
}

i32 SoundObjectManager::CreateSound(Handle* out, const SoundRequest& request) {
    *out = kNullHandle;
    void* block = nullptr;
    SlotEntry* entry = nullptr;
    {
        Locked lock(objectLock);
        block = pool.Alloc();
        if (block == nullptr) return kNoFreeBlock;
        *out = slots.Take(kHandleKindSound, false, &entry);
        if (entry == nullptr) {
            pool.Free(block);
            return kNoFreeBlock;
        }
    }
    // Without the lock: a bank look-up takes the bank manager's.
    PlainSoundObject* object = Construct(block, *out, FindBankObject(request.bank), request);
    Locked lock(objectLock);
    if (object == nullptr) {
        slots.Free(entry);
        pool.Free(block);
        *out = kNullHandle;
        return -1;
    }
    entry->object = object;
    if (!object->IsPlaceholder()) objectTable.Insert(object);
    return 0;
}

PlainSoundObject* SoundObjectManager::Find(Handle handle) {
    if (handle == kNullHandle || GetHandleKind(handle) != kHandleKindSound) return nullptr;
    Locked lock(objectLock);
    SlotEntry* e = slots.EntryOf(handle);
    if (e == nullptr) return nullptr;
    auto* object = static_cast<PlainSoundObject*>(e->object);
    return object->handle == handle ? object : nullptr;
}

void SoundObjectManager::Remove(SlotEntry* entry, PlainSoundObject* object) {
    {
        Locked lock(objectLock);
        slots.Free(entry);
        objectTable.Remove(object);
    }
    object->Release();
    object->~PlainSoundObject();
    Locked lock(objectLock);
    pool.Free(object);
}

// The real object takes the placeholder's handle once the bank is ready and a block is free;
// without a block it waits for the next update.
void SoundObjectManager::Promote(SlotEntry* entry, PlainSoundObject* placeholder) {
    BankObject* bank = FindBankObject(placeholder->bankHandle);
    if (bank == nullptr || !bank->IsReady()) return;
    void* block = nullptr;
    {
        Locked lock(objectLock);
        block = pool.Alloc();
    }
    if (block == nullptr) return;
    SoundRequest request;
    request.bank = bank->handle;
    request.index = static_cast<u32>(placeholder->GetSoundId());
    request.listener = placeholder->listener;
    request.callback = placeholder->callback;
    request.userValue = placeholder->userValue;
    request.creatorInt = placeholder->creatorInt;
    request.owner = placeholder->ownerHandle;
    request.creatorTag = placeholder->creatorTag;
    PlainSoundObject* real = Construct(block, placeholder->handle, bank, request);
    if (real == nullptr || real->IsPlaceholder()) {
        if (real != nullptr) {
            real->Release();
            real->~PlainSoundObject();
        }
        placeholder->Stop(0, 0.0f);
        Locked lock(objectLock);
        pool.Free(block);
        return;
    }
    real->AdoptState(*placeholder);
    {
        Locked lock(objectLock);
        if (entry->InUse() && entry->object == placeholder) {
            entry->object = real;
            objectTable.Insert(real);
        }
    }
    placeholder->Release();
    placeholder->~PlainSoundObject();
    Locked lock(objectLock);
    pool.Free(placeholder);
}

i32 SoundObjectManager::UpdateAll(f32 dt) {
    Locked update(updateLock);
    // Creates on other threads insert at the head and fill their entry under the object lock,
    // so the links and the entry's object are read under it.
    SlotEntry* e = nullptr;
    PlainSoundObject* object = nullptr;
    {
        Locked lock(objectLock);
        e = slots.ActiveHead();
        if (e != nullptr && e->InUse()) object = static_cast<PlainSoundObject*>(e->object);
    }
    while (e != nullptr) {
        bool finished = false;
        if (object != nullptr) {
            object->Update(dt);
            finished = GetStatus(object) == 3;
        }
        SlotEntry* next = nullptr;
        PlainSoundObject* nextObject = nullptr;
        {
            Locked lock(objectLock);
            next = e->next;
            if (next != nullptr && next->InUse()) nextObject = static_cast<PlainSoundObject*>(next->object);
            else next = nullptr;
        }
        if (finished)
            Remove(e, object);
        else if (object != nullptr && object->IsPlaceholder())
            Promote(e, object);
        e = next;
        object = nextObject;
    }
    return 0;
}

void SoundObjectManager::StopAll(f32 fadeTime) {
    ForEach([fadeTime](PlainSoundObject* o) { o->Stop(0, fadeTime); });
}

void SoundObjectManager::StopAllOfBank(const BankObject* bank, f32 fadeTime) {
    if (bank == nullptr) return;
    ForEach([&](PlainSoundObject* o) {
        if (o->bankHandle == bank->handle) o->Stop(0, fadeTime);
    });
}

void SoundObjectManager::PauseAll(f32 fadeTime) {
    ForEach([fadeTime](PlainSoundObject* o) { o->Pause(0, fadeTime); });
}

void SoundObjectManager::ResumeAll(f32 fadeTime) {
    ForEach([fadeTime](PlainSoundObject* o) { o->Resume(0, fadeTime); });
}

ObjectTableEntry* SoundObjectManager::FirstInBucket(u32 lookupId) {
    Locked lock(objectLock);
    return objectTable.Head(static_cast<i32>(lookupId % ObjectTable::BucketCount));
}

i32 SoundObjectManager::GetCount() {
    Locked lock(objectLock);
    return slots.GetUsed();
}

SharedRef<SoundObjectManager> GetSoundObjectManager() {
    return g_manager.Copy();
}

nn::os::MutexType& GetSoundObjectLock() {
    SharedRef<SoundObjectManager> m = g_manager.Copy();
    return m ? m->GetLock() : g_fallback.mutex;
}

PlainSoundObject* FindSoundObject(Handle handle) {
    SharedRef<SoundObjectManager> m = g_manager.Copy();
    return m ? m->Find(handle) : nullptr;
}

i32 GetObjectLength(const Handle* handle, f32* seconds) {
    *seconds = 0.0f;
    if (handle == nullptr || *handle == kNullHandle) return kResultNullHandle;
    // Music and the second object path have no players in this engine.
    if (GetHandleKind(*handle) != kHandleKindSound) return -1;
    Locked lock(GetSoundObjectLock());
    PlainSoundObject* o = FindSoundObject(*handle);
    if (o == nullptr || !o->record) return -1;
    *seconds = o->GetLength();
    return 0;
}

i32 GetPlaybackTime(const Handle* handle, f32* seconds) {
    *seconds = 0.0f;
    if (handle == nullptr || *handle == kNullHandle) return kResultNullHandle;
    if (GetHandleKind(*handle) != kHandleKindSound) return -1;
    Locked lock(GetSoundObjectLock());
    PlainSoundObject* o = FindSoundObject(*handle);
    if (o == nullptr) return -1;
    *seconds = o->playbackTime.load(std::memory_order_relaxed);
    return 0;
}

} // namespace sonk
