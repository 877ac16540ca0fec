#pragma once
// The menus' shared pool of image cache slots, and the slots the unit list takes from it for
// its per-roster-slot images.
#include "common/Types.h"

namespace Kivo::Application {

class MenuCachePool {
public:
    static constexpr int SlotCount = 192;
    static constexpr u8 Free = 0;

    // The lowest free slot, now held under `kind` (not 0); -1 when every slot is held.
    i32 Acquire(u8 kind);
    // Frees a held slot; nothing for an index outside the pool.
    void Release(i32 slot);
    // Every slot free.
    void Reset();
    int FreeCount() const;
    u8 KindOf(i32 slot) const { return slot >= 0 && slot < SlotCount ? kinds_[slot] : Free; }

private:
    u8 kinds_[SlotCount] = {};
};

extern MenuCachePool g_menuCachePool;

// One cache slot per roster slot for the unit list's images (-1: none to be had).
inline constexpr int UnitListCacheSlotCount = 105;
inline constexpr u8 UnitListCacheKind = 2;
extern i32 g_unitListCacheSlots[UnitListCacheSlotCount];
// Lets go of the unit list's slots, then takes one per roster slot again; answers how many
// roster slots have one.
int TakeUnitListCacheSlots(MenuCachePool& pool, i32 (&slots)[UnitListCacheSlotCount]);

} // namespace Kivo::Application
