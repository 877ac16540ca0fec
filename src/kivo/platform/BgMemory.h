#pragma once
// The map background's memory objects, its shared resources and its resource slot tables.
#include <map>
#include <memory>
#include <string>

#include "common/Types.h"

namespace Kivo::Platform {

// `size` bytes in the background area, aligned to 16; null when the area is full.
void* AllocBgMemory(u64 size);

// Clears `pointer`; its object goes when this was the last reference.
template <class T> void ResetSharedPointer(std::shared_ptr<T>& pointer) {
    pointer.reset();
}

// Moves `resource` into `slot`; the object the slot held is released after the new one is in,
// so a destructor that looks at the slot already sees the new resource.
template <class T> void SetBgSharedResource(std::shared_ptr<T>& slot, std::shared_ptr<T>&& resource) {
    std::shared_ptr<T> previous = std::move(slot);
    slot = std::move(resource);
    ResetSharedPointer(previous);
}

struct BgResourceSlot {
    i32 id = -1; // -1: empty
    std::map<std::string, std::shared_ptr<void>> byName;
    std::shared_ptr<void> resource;
    u32 counters[2] = {};
};

struct BgSlotTable {
    static constexpr int SlotCount = 64;
    BgResourceSlot slots[SlotCount];
};

// Every slot empty: id -1, no resource, no names, counters 0.
void InitBgSlotTable(BgSlotTable& table);

} // namespace Kivo::Platform
