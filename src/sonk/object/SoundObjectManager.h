#pragma once
// Owns every sound object: their memory from a fixed pool, their kind-2 handles, the look-up
// by handle and by (bank id, sound id), the update of each once per engine update and the
// release of finished ones.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/core/Handle.h"
#include "sonk/core/ResultCode.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/object/SlotTable.h"
#include "sonk/pool/BlockPool.h"
#include "sonk/pool/ObjectTable.h"

namespace sonk {

class BankObject;
class PlainSoundObject;
class SoundCallback;
class SoundListener;

struct SoundRequest {
    Handle bank = kNullHandle;
    u32 index = 0; // with bit 30 a sound id to search for
    SoundListener* listener = nullptr;
    SoundCallback* callback = nullptr;
    u64 userValue = 0;
    i32 creatorInt = 1;
    Handle owner = kNullHandle;
    i64 creatorTag = -1;
};

class SoundObjectManager {
public:
    static constexpr ResultCode kNoFreeBlock = static_cast<i32>(0x82000002u);

    SoundObjectManager();
    ~SoundObjectManager();
    SoundObjectManager(const SoundObjectManager&) = delete;
    SoundObjectManager& operator=(const SoundObjectManager&) = delete;

    // Once: a second call does nothing and answers 0. -1 for capacity 0.
    static i32 Initialize(const i32* capacity);
    static i32 Finalize();

    // 0; -1 without a manager or when the sound cannot be made (*out 0); kNoFreeBlock.
    i32 CreateSound(Handle* out, const SoundRequest& request);
    PlainSoundObject* Find(Handle handle);
    i32 UpdateAll(f32 dt);
    void StopAll(f32 fadeTime);
    void StopAllOfBank(const BankObject* bank, f32 fadeTime);
    void PauseAll(f32 fadeTime);
    void ResumeAll(f32 fadeTime);
    // Head of the bucket of (bank id << 16) | sound id; walk on through each object's link.
    ObjectTableEntry* FirstInBucket(u32 lookupId);
    i32 GetCount();
    nn::os::MutexType& GetLock() { return objectLock; }
    // Every live object, under the object lock.
    template <typename F> void ForEach(F&& f);

private:
    i32 Create(i32 count);
    void Remove(SlotEntry* entry, PlainSoundObject* object);
    void Promote(SlotEntry* entry, PlainSoundObject* placeholder);

    i32 capacity = 0;
    BlockPool pool;
    SlotTable slots;
    nn::os::MutexType objectLock{};
    nn::os::MutexType updateLock{};
    ObjectTable objectTable;
};

template <typename F> void SoundObjectManager::ForEach(F&& f) {
    nn::os::LockMutex(&objectLock);
    for (SlotEntry* e = slots.ActiveHead(); e != nullptr; e = e->next)
        if (e->object != nullptr) f(static_cast<PlainSoundObject*>(e->object));
    nn::os::UnlockMutex(&objectLock);
}

SharedRef<SoundObjectManager> GetSoundObjectManager();
// The manager's object lock, or a process-wide one without a manager.
nn::os::MutexType& GetSoundObjectLock();

PlainSoundObject* FindSoundObject(Handle handle);
// Seconds; *seconds 0 and kResultNullHandle for handle 0, -1 when nothing answers.
i32 GetObjectLength(const Handle* handle, f32* seconds);
i32 GetPlaybackTime(const Handle* handle, f32* seconds);

} // namespace sonk
