#include "sonk/music/MusicPlayerManager.h"

#include <atomic>
#include <cstring>
#include <new>

#include "sonk/bank/BankManager.h"
#include "sonk/bank/BankObject.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/Memory.h"
#include "sonk/core/MutexLock.h"
#include "sonk/core/ResultCode.h"
#include "sonk/music/MusicPlayer.h"

namespace sonk {

namespace {

SharedHolder<MusicPlayerManager> g_manager;
// Read without a lock by FindMusic; it is set while the holder holds the manager.
std::atomic<MusicPlayerManager*> g_live{nullptr};

FallbackMutex g_fallback;
using Locked = MutexLock;

} // namespace

MusicPlayerManager::MusicPlayerManager() {
    nn::os::InitializeMutex(&mutex, true, 0);
    pool.Init();
}

MusicPlayerManager::~MusicPlayerManager() {
    // Players still alive at shut-down are released without their stop.
    SlotEntry* e = slots.ActiveHead();
    while (e != nullptr) {
        SlotEntry* next = e->next;
        if (auto* p = static_cast<MusicPlayer*>(e->object); p != nullptr) Release(e, p);
        e = next;
    }
    pool.Destroy();
    nn::os::FinalizeMutex(&mutex);
}

i32 MusicPlayerManager::Init(i32 count) {
    capacity = count;
    if (count <= 0) return -1;
    if (const i32 r = pool.Create(static_cast<i32>(sizeof(MusicPlayer)), count, kMemTagMusic, 8); r < 0) return r;
    return slots.Init(count);
}

i32 MusicPlayerManager::Initialize(const MusicManagerParams& params) {
    if (g_manager.IsSet()) return 0;
    MusicPlayerManager* m = New<MusicPlayerManager>(kMemTagCore);
    if (m == nullptr) return -1;
    if (!g_manager.Reset(m)) return -1;
    g_live.store(m, std::memory_order_release);
    const i32 count = params.playerCount > 0x10000u ? 0x10000 : static_cast<i32>(params.playerCount);
    if (const i32 r = m->Init(count); r != 0) {
        Shutdown();
        return r;
    }
    return 0;
}

void MusicPlayerManager::Shutdown() {
    g_live.store(nullptr, std::memory_order_release);
    g_manager.Reset(nullptr);
}

nn::os::MutexType& MusicPlayerManager::Mutex() {
    MusicPlayerManager* m = g_live.load(std::memory_order_acquire);
    return m != nullptr ? m->mutex : g_fallback.mutex;
}

i32 MusicPlayerManager::Create(Handle* out, Handle bankHandle, u32 musicIndex, MusicListener* listener, u64 userValue,
                               i32 createValue, i64 createValue2) {
    SharedRef<MusicPlayerManager> m = g_manager.Copy();
    if (!m) return -1;
    return m->CreatePlayer(out, bankHandle, musicIndex, listener, userValue, createValue, createValue2);
}

i32 MusicPlayerManager::CreatePlayer(Handle* out, Handle bankHandle, u32 musicIndex, MusicListener* listener,
                                     u64 userValue, i32 createValue, i64 createValue2) {
    *out = kNullHandle;
    void* block = nullptr;
    SlotEntry* entry = nullptr;
    {
        Locked lock(mutex);
        block = pool.Alloc();
        if (block == nullptr) return kNoFreeBlock;
        // The slot resolves to nothing until Init has ended: its object stays null.
        *out = slots.Take(kHandleKindMusic, false, &entry);
        if (entry == nullptr) {
            pool.Free(block);
            *out = kNullHandle;
            return kNoFreeBlock;
        }
    }
    auto* player = new (block) MusicPlayer;
    MusicCreateRecord c;
    c.handle = *out;
    c.bankHandle = bankHandle;
    c.musicIndex = musicIndex;
    c.listener = listener;
    c.userValue = userValue;
    c.createValue = createValue;
    c.createValue2 = createValue2;
    i32 result = 0;
    if (SharedRef<BankManager> banks = GetBankManager()) c.bank = banks->FindByHandle(bankHandle);
    if (c.bank == nullptr) {
        result = -1;
    } else if (c.bank->RegistrationKind() == 1) {
        // A bank in memory is read now; a streamed one's record is found once it is ready.
        if (!IsMusicBankImage(c.bank->Data()) || FindMusicRecord(c.bank->Header(), musicIndex, &c.record) < 0)
            result = -1;
    }
    if (result == 0) result = player->Init(c);
    Locked lock(mutex);
    if (result == 0) {
        entry->object = player;
        return 0;
    }
    slots.Free(entry);
    // A player whose Init failed holds no use of the bank.
    player->~MusicPlayer();
    pool.Free(block);
    return result;
}

void MusicPlayerManager::Release(SlotEntry* entry, MusicPlayer* player) {
    {
        Locked lock(mutex);
        slots.Free(entry);
    }
    player->Release();
    player->~MusicPlayer();
    Locked lock(mutex);
    pool.Free(player);
}

void MusicPlayerManager::Update(f32 dt) {
    SlotEntry* e = nullptr;
    {
        Locked lock(mutex);
        e = slots.ActiveHead();
    }
    while (e != nullptr) {
        SlotEntry* next = nullptr;
        MusicPlayer* player = nullptr;
        {
            Locked lock(mutex);
            next = e->next;
            player = static_cast<MusicPlayer*>(e->object);
        }
        if (player != nullptr) {
            player->Update(dt);
            if (player->state == ObjectBase::kFinished) Release(e, player);
        }
        e = next;
    }
}

void MusicPlayerManager::StopAll() {
    ForEach([](MusicPlayer* p) { p->Stop(-1, 0.0f); });
}

void MusicPlayerManager::StopAllOfBank(const BankObject* bank, f32 fade) {
    if (bank == nullptr) return;
    ForEach([&](MusicPlayer* p) {
        if (p->bankHandle == bank->handle) p->Stop(-1, fade);
    });
}

MusicPlayer* MusicPlayerManager::Find(Handle handle) const {
    if (handle == kNullHandle || GetHandleKind(handle) != kHandleKindMusic) return nullptr;
    if (GetHandleSlot(handle) >= static_cast<u32>(capacity)) return nullptr;
    SlotEntry* e = slots.EntryOf(handle);
    if (e == nullptr) return nullptr;
    auto* player = static_cast<MusicPlayer*>(e->object);
    return player != nullptr && player->handle == handle ? player : nullptr;
}

i32 MusicPlayerManager::GetCount() {
    Locked lock(mutex);
    return slots.GetUsed();
}

SharedRef<MusicPlayerManager> GetMusicPlayerManager() {
    return g_manager.Copy();
}

MusicPlayer* FindMusic(Handle handle) {
    MusicPlayerManager* m = g_live.load(std::memory_order_acquire);
    return m != nullptr ? m->Find(handle) : nullptr;
}

i32 PlayMusicPreset(Handle handle, i32 index) {
    if (handle == kNullHandle) return kResultNullHandle;
    CommandRecord* r = nullptr;
    if (const i32 rc = AcquireCommand(&r); rc != kResultSuccess) return rc;
    // The second object manager, which owns the music of kinds 7, 9 and 11, is never created.
    const u8 kind = GetHandleKind(handle);
    const Handle target = kind == kHandleKindMusic ? handle : kNullHandle;
    r->command = 41;
    std::memcpy(r->args, &target, sizeof target);
    const i32 i = index;
    std::memcpy(r->args + 8, &i, sizeof i);
    return SubmitCommand(r);
}

i32 CreateMusicManager(u32 voiceLimit, u32 playerCount) {
    MusicManagerParams p;
    p.voiceLimit = voiceLimit;
    p.playerCount = playerCount;
    return MusicPlayerManager::Initialize(p);
}

void UpdateMusicPlayers(f32 dt) {
    if (SharedRef<MusicPlayerManager> m = g_manager.Copy()) m->Update(dt);
}

void StopAllMusic() {
    if (SharedRef<MusicPlayerManager> m = g_manager.Copy()) m->StopAll();
}

void ReleaseMusicManager() {
    MusicPlayerManager::Shutdown();
}

i32 CreateMusic(Handle bank, Handle* out, u32 musicIndex, MusicListener* listener, u64 userValue, i32 createValue,
                i64 createValue2) {
    *out = kNullHandle;
    SharedRef<BankManager> banks = GetBankManager();
    if (!banks) return -1;
    nn::os::LockMutex(&banks->Mutex());
    BankObject* b = banks->FindByHandle(bank);
    i32 r = -1;
    if (b != nullptr && b->kind == 2 && b->unloadRequested.load() == 0)
        r = MusicPlayerManager::Create(out, b->handle, musicIndex, listener, userValue, createValue, createValue2);
    nn::os::UnlockMutex(&banks->Mutex());
    return r;
}

} // namespace sonk
