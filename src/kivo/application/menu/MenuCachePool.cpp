#include "kivo/application/menu/MenuCachePool.h"

namespace Kivo::Application {

MenuCachePool g_menuCachePool;
i32 g_unitListCacheSlots[UnitListCacheSlotCount] = {};

i32 MenuCachePool::Acquire(u8 kind) {
    if (kind == Free) return -1;
    for (i32 i = 0; i < SlotCount; ++i)
        if (kinds_[i] == Free) {
            kinds_[i] = kind;
            return i;
        }
    return -1;
}

void MenuCachePool::Release(i32 slot) {
    if (slot >= 0 && slot < SlotCount) kinds_[slot] = Free;
}

void MenuCachePool::Reset() {
    for (u8& k : kinds_)
        k = Free;
}

int MenuCachePool::FreeCount() const {
    int n = 0;
    for (u8 k : kinds_)
        n += k == Free ? 1 : 0;
    return n;
}

int TakeUnitListCacheSlots(MenuCachePool& pool, i32 (&slots)[UnitListCacheSlotCount]) {
    // A second start-up (a reset of the game) takes its slots afresh.
    for (i32 slot : slots)
        if (pool.KindOf(slot) == UnitListCacheKind) pool.Release(slot);
    int had = 0;
    for (i32& slot : slots) {
        slot = pool.Acquire(UnitListCacheKind);
        had += slot >= 0 ? 1 : 0;
    }
    return had;
}

} // namespace Kivo::Application
