#pragma once
// Support routines of the save/load window: the two slot orders, the menu block word setter,
// the banner choice of the save thumbnail and the banner and chapter picture containers.
#include <string_view>
#include <vector>

#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

struct SaveSlotEntry;
struct FlagStore;

// Stores word `index` (clamped to 0-17) of the menu block flags.
void SetMenuBlockWord(int index, u32 value);

namespace MenuSaveLoad {

struct SaveSlotSortElement {
    const SaveSlotEntry* entry = nullptr;
    int slotIndex = 0;
};
// State 3, or a cleared summary (last byte 2, no progress, time or version).
bool IsEmptyForSorting(const SaveSlotEntry& entry);
// Newest save first, empty slots last; ties and empty slots in slot order. Strict weak orders.
bool CompareSlotsByTime(const SaveSlotSortElement& a, const SaveSlotSortElement& b);
bool CompareSlotsByIndex(const SaveSlotSortElement& a, const SaveSlotSortElement& b);

// The banner entry (0-9) the thumbnail shows for the story's route flags.
int BannerIndex(const FlagStore& store);

// The banner and chapter containers: {u32, u32 count, u32 offsets[count] from the start}, each
// entry a texture blob running to the next offset (the last to the end). A container whose
// table or offsets lie outside its `size` bytes gives no entries and a log line naming `file`.
struct ContainerEntry {
    const u8* data = nullptr;
    u32 size = 0;
};
std::vector<ContainerEntry> ReadPictureContainer(const u8* data, u64 size, std::string_view file);

// What a picture is set through: the image pane of a draw object over one, nothing for a draw
// object over a pane of another kind, the object itself when it has no pane (a record object).
const void* GetImagePane(const Framework::MenuDrawObject* object);

} // namespace MenuSaveLoad

} // namespace Kivo::Application
