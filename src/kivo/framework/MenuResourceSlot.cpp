#include "kivo/framework/MenuResourceSlot.h"

#include "kivo/platform/FileSystem.h"
#include "ov/memory/Memory.h"

namespace Kivo::Framework {

namespace {

MenuResourceSlot g_slots[MenuResourceSlotCount];

} // namespace

bool FindMenuResourceEntry(const Kivo::Platform::FileSystem* files, int file, u32 resourceId,
                           Kivo::Platform::FileTable::HashRecord* out) {
    if (files == nullptr || file < 0 || file > 0xFFFF) return false;
    for (const Kivo::Platform::FileTable* table : files->tableOrder) {
        if (table == nullptr) continue;
        Kivo::Platform::FileTable::HashRecord record;
        if (!table->FindName(static_cast<u16>(file), resourceId, &record)) continue;
        if (out != nullptr) *out = record;
        return true;
    }
    return false;
}

MenuResourceSlot* GetMenuResourceSlot(u32 resourceId) {
    if (resourceId == 0) return nullptr;
    for (MenuResourceSlot& s : g_slots)
        if (s.inUse != 0 && s.id == resourceId) return &s;
    for (MenuResourceSlot& s : g_slots) {
        if (s.inUse != 0) continue;
        s = MenuResourceSlot{};
        s.id = resourceId;
        s.inUse = 1;
        return &s;
    }
    return nullptr;
}

const MenuResourceSlot* FindLoadedMenuResource(u32 resourceId) {
    for (const MenuResourceSlot& s : g_slots)
        if (s.inUse != 0 && s.id == resourceId && resourceId != 0) return s.useCount > 0 ? &s : nullptr;
    return nullptr;
}

void ReleaseMenuResource(u32 resourceId) {
    for (MenuResourceSlot& s : g_slots) {
        if (s.inUse == 0 || s.id != resourceId || resourceId == 0) continue;
        // Nothing held yet: a release before the bytes arrived takes nothing away.
        if (s.useCount <= 0) return;
        if (--s.useCount > 0) return;
        Ov::Memory::Free(s.data);
        s.data = nullptr;
        s.size = 0;
        // A read still under way fills the slot later; it stays claimed for it.
        if (s.pendingReads == 0) s = MenuResourceSlot{};
        return;
    }
}

void ReleaseAllMenuResources() {
    for (MenuResourceSlot& s : g_slots) {
        Ov::Memory::Free(s.data);
        s.data = nullptr;
        s.size = 0;
        s.useCount = 0;
        if (s.pendingReads == 0) s = MenuResourceSlot{};
    }
}

} // namespace Kivo::Framework
