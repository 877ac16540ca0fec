#include "sonk/object/SlotTable.h"

#include <new>

#include "sonk/core/Memory.h"

namespace sonk {

SlotTable::~SlotTable() {
    FreeAligned(entries);
}

i32 SlotTable::Init(i32 count) {
    if (count <= 0 || count > 0x10000) return -1;
    void* block = AllocAligned(8, sizeof(SlotEntry) * static_cast<std::size_t>(count), kMemTagCore);
    if (block == nullptr) return -1;
    entries = static_cast<SlotEntry*>(block);
    for (i32 i = 0; i < count; ++i) {
        SlotEntry* e = new (&entries[i]) SlotEntry;
        e->index = i;
        e->prev = i > 0 ? &entries[i - 1] : nullptr;
        e->next = i + 1 < count ? &entries[i + 1] : nullptr;
    }
    capacity = count;
    used = 0;
    freeHead = &entries[0];
    activeHead = activeTail = nullptr;
    serial = 0;
    return 0;
}

Handle SlotTable::Take(u8 kind, bool atTail, SlotEntry** out) {
    ++serial;
    *out = nullptr;
    SlotEntry* e = freeHead;
    if (e == nullptr) return kNullHandle;
    freeHead = e->next;
    if (freeHead != nullptr) freeHead->prev = nullptr;
    if (atTail) {
        e->prev = activeTail;
        e->next = nullptr;
        if (activeTail != nullptr)
            activeTail->next = e;
        else
            activeHead = e;
        activeTail = e;
    } else {
        e->prev = nullptr;
        e->next = activeHead;
        if (activeHead != nullptr)
            activeHead->prev = e;
        else
            activeTail = e;
        activeHead = e;
    }
    e->flags |= 1u;
    e->object = nullptr;
    ++used;
    *out = e;
    return MakeHandle(kind, e->index, serial);
}

void SlotTable::Free(SlotEntry* e) {
    if (e == nullptr || !e->InUse()) return;
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        activeHead = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else
        activeTail = e->prev;
    e->flags &= ~1u;
    e->object = nullptr;
    e->prev = nullptr;
    e->next = freeHead;
    if (freeHead != nullptr) freeHead->prev = e;
    freeHead = e;
    --used;
}

SlotEntry* SlotTable::EntryOf(Handle handle) const {
    const u32 slot = GetHandleSlot(handle);
    if (handle == kNullHandle || slot >= static_cast<u32>(capacity)) return nullptr;
    SlotEntry* e = &entries[slot];
    return e->InUse() && e->object != nullptr ? e : nullptr;
}

} // namespace sonk
