#pragma once
// The handle slots of an object manager: a fixed array of entries, a free list and a list of
// the entries in use. A handle names its entry's index and a serial that changes with every
// use of the entry, so a handle kept past its object's release finds nothing.
#include "common/Types.h"
#include "sonk/core/Handle.h"

namespace sonk {

struct SlotEntry {
    SlotEntry* prev = nullptr;
    SlotEntry* next = nullptr;
    i32 index = 0;
    u32 flags = 0; // bit 0 in use
    void* object = nullptr;
    bool InUse() const { return (flags & 1u) != 0; }
};

class SlotTable {
public:
    SlotTable() = default;
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;
    ~SlotTable();

    // 0, or -1 when the entries cannot be had.
    i32 Init(i32 capacity);
    // Takes the free head into the active list (at its head, or its tail) and hands out the
    // handle of the kind; 0 when no entry is free.
    Handle Take(u8 kind, bool atTail, SlotEntry** out);
    void Free(SlotEntry* entry);
    // The entry a handle names while it is in use and holds an object, whatever its serial:
    // callers compare the object's stored handle, which carries the serial.
    SlotEntry* EntryOf(Handle handle) const;
    SlotEntry* ActiveHead() const { return activeHead; }
    i32 GetCapacity() const { return capacity; }
    i32 GetUsed() const { return used; }

    static Handle MakeHandle(u8 kind, i32 index, u32 serial) {
        return kind | (static_cast<Handle>(static_cast<u32>(index) & 0xFFFFu) << 16) |
               (static_cast<Handle>(serial) << 32);
    }

private:
    i32 capacity = 0;
    i32 used = 0;
    SlotEntry* entries = nullptr;
    SlotEntry* freeHead = nullptr;
    SlotEntry* activeHead = nullptr;
    SlotEntry* activeTail = nullptr;
    u32 serial = 0;
};

} // namespace sonk
