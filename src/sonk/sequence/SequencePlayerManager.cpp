#include "sonk/sequence/SequencePlayerManager.h"

#include <new>

#include "sonk/bank/BankObject.h"

namespace sonk {
namespace {

SharedHolder<SequencePlayerManager> g_manager;

} // namespace

DataRecord SequenceRecordOf(const BankObject* bank, i32 index) {
    if (bank == nullptr) return {};
    const DataChunk chunk = bank->SoundBank().sequences;
    return chunk ? chunk.BoundedRecord(index) : DataRecord{};
}

SequencePlayerManager::SequencePlayerManager() {
    pool.Init();
}

SequencePlayerManager::~SequencePlayerManager() {
    if (GetSequenceFactory() == this) SetSequenceFactory(nullptr);
    for (SlotEntry* e = slots.ActiveHead(); e != nullptr; e = e->next)
        if (e->object != nullptr) static_cast<SequencePlayer*>(e->object)->~SequencePlayer();
    pool.Destroy();
}

i32 SequencePlayerManager::Init(i32 count) {
    if (const i32 r = pool.Create(static_cast<i32>(sizeof(SequencePlayer)), count, kMemTagCore, 8); r < 0) return r;
    return slots.Init(count);
}

i32 SequencePlayerManager::Initialize(const i32* capacity) {
    if (g_manager.IsSet()) return 0;
    if (capacity == nullptr || *capacity <= 0) return -1;
    SequencePlayerManager* m = New<SequencePlayerManager>(kMemTagCore);
    if (m == nullptr) return -1;
    if (const i32 r = m->Init(*capacity); r < 0) {
        Delete(m);
        return r;
    }
    if (!g_manager.Reset(m)) return -1;
    SetSequenceFactory(m);
    return 0;
}

i32 SequencePlayerManager::Finalize() {
    SharedRef<SequencePlayerManager> m = g_manager.Copy();
    if (m && GetSequenceFactory() == m.Get()) SetSequenceFactory(nullptr);
    m.Reset();
    g_manager.Reset(nullptr);
    return 0;
}

i32 SequencePlayerManager::Create(Handle* out, Handle parent, const DataRecord& record) {
    *out = kNullHandle;
    void* block = pool.Alloc();
    if (block == nullptr) return -1;
    SlotEntry* entry = nullptr;
    const Handle h = slots.Take(3, true, &entry);
    if (entry == nullptr) {
        pool.Free(block);
        return -1;
    }
    auto* player = new (block) SequencePlayer;
    player->Bind(h, parent, record);
    entry->object = player;
    *out = h;
    return 0;
}

SequencePlayer* SequencePlayerManager::Find(Handle handle) {
    if (GetHandleKind(handle) != 3) return nullptr;
    SlotEntry* e = slots.EntryOf(handle);
    if (e == nullptr) return nullptr;
    auto* player = static_cast<SequencePlayer*>(e->object);
    return player->GetHandle() == handle ? player : nullptr;
}

void SequencePlayerManager::UpdateAll(f32 dt) {
    SlotEntry* e = slots.ActiveHead();
    while (e != nullptr && e->InUse()) {
        SlotEntry* next = e->next;
        auto* player = static_cast<SequencePlayer*>(e->object);
        if (player != nullptr) {
            player->Update(dt);
            if (player->GetState() == SequencePlayer::kFinished) {
                slots.Free(e);
                player->~SequencePlayer();
                pool.Free(player);
            }
        }
        e = next;
    }
}

i32 SequencePlayerManager::Create(Handle parent, BankObject* bank, i32 sequenceIndex, Handle* out) {
    return Create(out, parent, SequenceRecordOf(bank, sequenceIndex));
}

SharedRef<SequencePlayerManager> GetSequencePlayerManager() {
    return g_manager.Copy();
}

SequencePlayer* FindSequencePlayer(Handle handle) {
    SharedRef<SequencePlayerManager> m = g_manager.Copy();
    return m ? m->Find(handle) : nullptr;
}

} // namespace sonk
