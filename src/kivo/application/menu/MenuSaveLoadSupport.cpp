#include "kivo/application/menu/MenuSaveLoadSupport.h"

#include <string>

#include "kivo/application/data/GameVariable.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/framework/MenuDrawObject.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

void SetMenuBlockWord(int index, u32 value) {
    const int i = index < 0 ? 0 : index >= MenuBlockFlagWords ? MenuBlockFlagWords - 1 : index;
    MenuBlockFlags[i] = value;
}

namespace MenuSaveLoad {

bool IsEmptyForSorting(const SaveSlotEntry& e) {
    if (e.state.load(std::memory_order_acquire) == SaveSlotEntry::Empty) return true;
    return e.summary[SaveSlotEntry::SummaryLast] == 2 && ks::util::loadLE64(e.summary) == 0 &&
           ks::util::loadLE64(e.summary + 8) == 0 && e.FormatVersion() == 0;
}

bool CompareSlotsByTime(const SaveSlotSortElement& a, const SaveSlotSortElement& b) {
    const bool emptyA = a.entry == nullptr || IsEmptyForSorting(*a.entry);
    const bool emptyB = b.entry == nullptr || IsEmptyForSorting(*b.entry);
    if (emptyA && emptyB) return a.slotIndex < b.slotIndex;
    if (emptyA) return false;
    if (emptyB) return true;
    const u64 timeA = ks::util::loadLE64(a.entry->summary + 8);
    const u64 timeB = ks::util::loadLE64(b.entry->summary + 8);
    if (timeA != timeB) return timeA > timeB;
    return a.slotIndex < b.slotIndex;
}

bool CompareSlotsByIndex(const SaveSlotSortElement& a, const SaveSlotSortElement& b) {
    return a.slotIndex < b.slotIndex;
}

int BannerIndex(const FlagStore& store) {
    const int variable = GetVariable(store, 1699);
    if (variable == 9) return 9;
    constexpr int Rows[] = {1158, 1159, 1160, 1162, 1163, 1164, 1167};
    u32 mask = 0;
    for (int i = 0; i < 7; ++i)
        if (GetVariable(store, Rows[i]) & 1) mask |= 1u << (i + 1);
    if (variable != 8) mask |= 1u << (u32(variable) % 32);
    switch (mask) {
    case 2:
        return 0;
    case 6:
        return 1;
    case 22:
        return 2;
    case 150:
        return 3;
    case 38:
        return 4;
    case 166:
        return 5;
    case 10:
        return 6;
    case 74:
        return 7;
    case 202:
        return 8;
    default:
        return 0;
    }
}

std::vector<ContainerEntry> ReadPictureContainer(const u8* data, u64 size, std::string_view file) {
    std::vector<ContainerEntry> entries;
    auto refuse = [&](const char* why) {
        nn::diag::LogVerbose(0, "kivo: %.*s: picture container of %llu bytes refused: %s", int(file.size()),
                             file.data(), static_cast<unsigned long long>(size), why);
        entries.clear();
        return entries;
    };
    if (data == nullptr || size < 8) return refuse("no header");
    const u64 count = ks::util::loadLE32(data + 4);
    const u64 table = 8 + 4 * count;
    if (table > size) return refuse("offset table past the end");
    for (u64 i = 0; i < count; ++i) {
        const u64 at = ks::util::loadLE32(data + 8 + 4 * i);
        const u64 end = i + 1 < count ? ks::util::loadLE32(data + 8 + 4 * (i + 1)) : size;
        if (at < table || at > end || end > size) return refuse("entry outside the file");
        entries.push_back({data + at, u32(end - at)});
    }
    return entries;
}

const void* GetImagePane(const Framework::MenuDrawObject* object) {
    if (object == nullptr) return nullptr;
    const ks::lyt::PaneBase* pane = object->pane;
    if (pane == nullptr) return object;
    return pane->getType() == static_cast<u32>(ks::lyt::PaneType::Image) ? pane : nullptr;
}

} // namespace MenuSaveLoad

} // namespace Kivo::Application
