#include "kivo/platform/BgMemory.h"

#include "ov/memory/Memory.h"

namespace Kivo::Platform {

void* AllocBgMemory(u64 size) {
    return Ov::Memory::Allocate(size, 16, Ov::Memory::MS_BG, "Kivo/Framework/Memory/Bg/BgMemoryObject", 91);
}

void InitBgSlotTable(BgSlotTable& table) {
    for (BgResourceSlot& slot : table.slots) {
        slot.id = -1;
        ResetSharedPointer(slot.resource);
        slot.byName.clear();
        slot.counters[0] = slot.counters[1] = 0;
    }
}

} // namespace Kivo::Platform
