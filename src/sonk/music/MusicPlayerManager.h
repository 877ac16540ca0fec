#pragma once
// Owns every music player: a fixed pool of player blocks, the slot table that gives each live
// player its kind-8 handle, the per-update walk and the release of finished players. One
// instance, published through a shared holder; the game reaches players by handle.
#include "common/Types.h"
#include "nn/os/Mutex.h"
#include "sonk/core/Handle.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/object/SlotTable.h"
#include "sonk/pool/BlockPool.h"

namespace sonk {

class BankObject;
class MusicListener;
class MusicPlayer;

// Active and free lists with a serial counter, as every object manager keeps them.
using MusicSlotTable = SlotTable;

struct MusicManagerParams {
    u32 voiceLimit = 0;
    u32 playerCount = 0;
};

class MusicPlayerManager {
public:
    static constexpr i32 kNoFreeBlock = static_cast<i32>(0x82000002u);

    MusicPlayerManager();
    ~MusicPlayerManager();
    MusicPlayerManager(const MusicPlayerManager&) = delete;
    MusicPlayerManager& operator=(const MusicPlayerManager&) = delete;

    // 0 when a manager exists already; -1 for a player count of 0 (the engine has no music
    // players) or the pool's or slot table's failure.
    static i32 Initialize(const MusicManagerParams& params);
    static void Shutdown();

    // 0 with *out the new player's handle; -1 without a manager or record; 0x82000002 when
    // every block is in use; Init's code otherwise (the handle written then resolves to
    // nothing).
    static i32 Create(Handle* out, Handle bankHandle, u32 musicIndex, MusicListener* listener, u64 userValue,
                      i32 createValue, i64 createValue2);
    void Update(f32 dt);
    void StopAll();
    void StopAllOfBank(const BankObject* bank, f32 fade);
    MusicPlayer* Find(Handle handle) const;
    i32 GetCount();
    // Every live player, under the mutex.
    template <typename F> void ForEach(F&& f);
    nn::os::MutexType& GetMutex() { return mutex; }

    // The manager's mutex, or a process-wide fallback without a manager.
    static nn::os::MutexType& Mutex();

private:
    i32 Init(i32 capacity);
    i32 CreatePlayer(Handle* out, Handle bankHandle, u32 musicIndex, MusicListener* listener, u64 userValue,
                     i32 createValue, i64 createValue2);
    void Release(SlotEntry* entry, MusicPlayer* player);

    i32 capacity = 0;
    BlockPool pool;
    MusicSlotTable slots;
    mutable nn::os::MutexType mutex{};
};

template <typename F> void MusicPlayerManager::ForEach(F&& f) {
    nn::os::LockMutex(&mutex);
    for (SlotEntry* e = slots.ActiveHead(); e != nullptr; e = e->next)
        if (e->object != nullptr) f(static_cast<MusicPlayer*>(e->object));
    nn::os::UnlockMutex(&mutex);
}

SharedRef<MusicPlayerManager> GetMusicPlayerManager();

// The live player of a kind-8 handle, or null; takes no lock (callers off the update thread
// hold MusicPlayerManager::Mutex()).
MusicPlayer* FindMusic(Handle handle);
// Command 41 for the player: 0x82000000 for handle 0, -1 when no command record can be had.
i32 PlayMusicPreset(Handle handle, i32 index);

// The engine's calls: the manager at start-up (0 players: -1), its update, stop and release.
i32 CreateMusicManager(u32 voiceLimit, u32 playerCount);
void UpdateMusicPlayers(f32 dt);
void StopAllMusic();
void ReleaseMusicManager();
// Creates a player of the bank's music `musicIndex` (bit 30: by music id) under the bank
// manager's lock; -1 for no bank, a bank without music data or one being unloaded.
i32 CreateMusic(Handle bank, Handle* out, u32 musicIndex, MusicListener* listener, u64 userValue, i32 createValue,
                i64 createValue2);

// The 64-bit music handle the engine's API layer keeps.
struct MusicHandle {
    MusicHandle() = default;
    explicit MusicHandle(u64 v) : value(v) {}
    void Set(u64 v) { value = v; }
    ~MusicHandle() = default;
    u64 value = 0;
};

} // namespace sonk
