#include <new>

#include "sonk/core/Memory.h"
#include "sonk/core/SharedHolder.h"
#include "sonk/material/MaterialPlayer.h"
#include "sonk/object/SlotTable.h"
#include "sonk/pool/BlockPool.h"

namespace sonk {

// Every material player: a fixed pool, kind-5 handles and the active list. Creation and the
// update run on the engine's update thread.
class MaterialPlayerManager {
public:
    MaterialPlayerManager() { pool.Init(); }
    ~MaterialPlayerManager() {
        SlotEntry* e = slots.ActiveHead();
        while (e != nullptr && e->InUse()) {
            SlotEntry* next = e->next;
            if (e->object != nullptr) Release(e);
            e = next;
        }
        pool.Destroy();
    }
    MaterialPlayerManager(const MaterialPlayerManager&) = delete;
    MaterialPlayerManager& operator=(const MaterialPlayerManager&) = delete;

    i32 Init(i32 capacity) {
        if (const i32 r = pool.Create(i32(sizeof(MaterialPlayer)), capacity, kMemTagCore, 16); r < 0) return r;
        return slots.Init(capacity);
    }

    i32 Create(Handle* out, const MaterialStartRequest& request) {
        *out = kNullHandle;
        if (!request.material) return -1;
        void* block = pool.Alloc();
        if (block == nullptr) return -1;
        SlotEntry* entry = nullptr;
        const Handle h = slots.Take(kHandleKindMaterial, true, &entry);
        if (entry == nullptr) {
            pool.Free(block);
            return -1;
        }
        auto* player = new (block) MaterialPlayer;
        entry->object = player;
        *out = h;
        return player->Start(h, request);
    }

    MaterialPlayer* Find(Handle handle) const {
        if (handle == kNullHandle || GetHandleKind(handle) != kHandleKindMaterial) return nullptr;
        SlotEntry* e = slots.EntryOf(handle);
        if (e == nullptr || e->object == nullptr) return nullptr;
        auto* player = static_cast<MaterialPlayer*>(e->object);
        return player->GetHandle() == handle ? player : nullptr;
    }

    void Update() {
        SlotEntry* e = slots.ActiveHead();
        while (e != nullptr && e->InUse()) {
            SlotEntry* next = e->next;
            auto* player = static_cast<MaterialPlayer*>(e->object);
            if (player != nullptr) {
                player->Service();
                if (player->GetStatus() == 3) Release(e);
            }
            e = next;
        }
    }

    i32 GetCount() const { return slots.GetUsed(); }

private:
    void Release(SlotEntry* e) {
        auto* player = static_cast<MaterialPlayer*>(e->object);
        slots.Free(e);
        player->~MaterialPlayer();
        pool.Free(player);
    }

    BlockPool pool;
    SlotTable slots;
};

namespace {

SharedHolder<MaterialPlayerManager> g_manager;

} // namespace

i32 CreateMaterialPlayerManager(i32 capacity) {
    if (g_manager.IsSet()) return 0;
    if (capacity <= 0) return -1;
    MaterialPlayerManager* m = New<MaterialPlayerManager>(kMemTagCore);
    if (m == nullptr) return -1;
    if (const i32 r = m->Init(capacity); r < 0) {
        Delete(m);
        return r;
    }
    return g_manager.Reset(m) ? 0 : -1;
}

bool MaterialPlayerManagerExists() {
    return g_manager.IsSet();
}

void DestroyMaterialPlayerManager() {
    g_manager.Reset(nullptr);
}

i32 CreateMaterialPlayer(Handle* out, const MaterialStartRequest& request) {
    SharedRef<MaterialPlayerManager> m = g_manager.Copy();
    if (!m) {
        *out = kNullHandle;
        return -1;
    }
    return m->Create(out, request);
}

MaterialPlayer* FindMaterialPlayer(Handle handle) {
    SharedRef<MaterialPlayerManager> m = g_manager.Copy();
    return m ? m->Find(handle) : nullptr;
}

i32 UpdateMaterialPlayers(f32) {
    SharedRef<MaterialPlayerManager> m = g_manager.Copy();
    if (!m) return -1;
    m->Update();
    return 0;
}

i32 GetMaterialPlayerCount() {
    SharedRef<MaterialPlayerManager> m = g_manager.Copy();
    return m ? m->GetCount() : 0;
}

} // namespace sonk
