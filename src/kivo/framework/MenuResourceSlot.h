#pragma once
// Menu resources loaded by name: a resource of game file 500 is known by a 32-bit id (the name
// hash the file tables list for it) and, once read, kept in a resource slot with a use count.
// A slot whose use count is 0 or less holds nothing yet.
#include "common/Types.h"
#include "kivo/platform/FileTable.h"

namespace Kivo::Platform {
class FileSystem;
}

namespace Kivo::Framework {

struct MenuResourceSlot {
    u32 id = 0;
    i32 useCount = 0;
    void* data = nullptr; // the resource's bytes, in the area it was read for
    u32 size = 0;
    u32 area = 0;
    u8 inUse = 0;
    u8 keep = 0;
    u8 pendingReads = 0; // reads under way for it; the slot stays claimed meanwhile
};
inline constexpr int MenuResourceSlotCount = 32;

// Where resource `resourceId` of game file `file` lies: the first mounted table, in priority
// order, that lists the id for the file. False when none does.
bool FindMenuResourceEntry(const Kivo::Platform::FileSystem* files, int file, u32 resourceId,
                           Kivo::Platform::FileTable::HashRecord* out);
// The slot of the id, or the first free one claimed for it (use count 0); null for id 0 or
// when every slot is taken.
MenuResourceSlot* GetMenuResourceSlot(u32 resourceId);
// The loaded slot of the id; null while it is not loaded.
const MenuResourceSlot* FindLoadedMenuResource(u32 resourceId);
// One use less; the last frees the bytes and the slot. Nothing for an id without a slot.
void ReleaseMenuResource(u32 resourceId);
// Every slot freed (the game's teardown).
void ReleaseAllMenuResources();

} // namespace Kivo::Framework
