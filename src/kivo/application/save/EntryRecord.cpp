#include "kivo/application/save/EntryRecord.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/item/IndividualItem.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/save/StageSnapshot.h"
#include "kivo/application/save/UnitRecordStream.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

u32 SortieEntriesInUse(const StageSnapshot& s) {
    u32 n = 0;
    for (const SortieEntry& e : s.entries) {
        if (e.inUse != 0) {
            ++n;
        }
    }
    return n;
}

} // namespace

void WriteEntryRecord(SaveWriteStream& out, const ENTRY_MANAGER& entry) {
    const StageSnapshot& s = entry.stageSnapshot;
    StageSnapshot::Write(s, GameImageVersions::Current, out);
    nn::diag::LogVerbose(0, "kivo: game image: block 5 holds the stage's entry record of \"%.*s\": %u sortie entries, money %u",
                         static_cast<int>(sizeof s.name), s.name, SortieEntriesInUse(s), s.money);
}

void ReadEntryRecord(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry) {
    StageSnapshot& s = entry.stageSnapshot;
    if (!StageSnapshot::Read(s, version, in)) {
        in.Fail("the stage's entry record is damaged");
        return;
    }
    nn::diag::LogVerbose(0, "kivo: game image: block 5 gives the stage's entry record of \"%.*s\": %u sortie entries, money %u",
                         static_cast<int>(sizeof s.name), s.name, SortieEntriesInUse(s), s.money);
}

void RefreshBattleItems(BATTLE_SAVE_PART& battle) {
    // The battle's custom items live in the item-record object (a battle action can make one);
    // the army's stand in before that object exists.
    const ItemRecords* records = GetItemRecords();
    static_assert(sizeof battle.itemSlots == sizeof g_army.customSlots);
    static_assert(sizeof battle.itemSlotsTail <= sizeof records->reserved);
    if (records != nullptr) {
        std::memcpy(static_cast<void*>(battle.itemSlots), records->customSlots, sizeof battle.itemSlots);
        std::memcpy(static_cast<void*>(&battle.itemSlotsTail), records->reserved, sizeof battle.itemSlotsTail);
    } else {
        std::memcpy(static_cast<void*>(battle.itemSlots), g_army.customSlots, sizeof battle.itemSlots);
        std::memcpy(static_cast<void*>(&battle.itemSlotsTail), g_army.customTail, sizeof battle.itemSlotsTail);
    }
    // The battle plays with the army's item instances (it keeps no table of its own), so its copy
    // of them, with their numbers, is taken from there.
    const ARMY_SAVE_PART* armyPart = GetGameImageState().armyPart;
    if (armyPart != nullptr && &armyPart->items != &battle.items) {
        battle.items = armyPart->items;
    }
    u32 inUse = 0;
    for (const CUSTOM_ITEM_SLOT& s : battle.itemSlots) {
        if (s.inUse != 0) {
            ++inUse;
        }
    }
    u32 instances = 0;
    for (u32 n : battle.items.numbers) {
        if (n != 0) {
            ++instances;
        }
    }
    nn::diag::LogVerbose(0,
                         "kivo: game image: block 7 holds the battle's items: %u custom item slot(s) in use (%s), "
                         "%u numbered item instance(s)",
                         inUse, records != nullptr ? "the battle's item records" : "the army's", instances);
}

void RebuildItemRecords(const ARMY& army, const ARMY_SAVE_PART& part) {
    ItemRecords* records = GetItemRecords();
    if (records == nullptr) return;
    static_assert(sizeof records->customSlots == sizeof army.customSlots);
    std::memcpy(records->customSlots, army.customSlots, sizeof records->customSlots);
    // The records of ids 3000-3999 are not saved: each is its base item's row with the bonuses of
    // its saved upgrade record over it.
    static_assert(sizeof(INDIVIDUAL_ITEM_DESC) == ItemInstanceSize);
    for (u32 i = 0; i < IndividualItemCount; ++i) {
        INDIVIDUAL_ITEM_DESC desc;
        for (u32 w = 0; w < 47; ++w)
            desc.fields[w] = static_cast<u16>(part.items.instances[i][2 * w] | (part.items.instances[i][2 * w + 1] << 8));
        BuildItemParam(&desc, &records->individualRecords[i]);
    }
}

void InstallEntryAndItemSerialisers(GameImageSerialisers& serialisers) {
    serialisers.writeEntry = WriteEntryRecord;
    serialisers.readEntry = ReadEntryRecord;
    serialisers.refreshBattleItems = RefreshBattleItems;
    serialisers.rebuildItemRecords = RebuildItemRecords;
}

} // namespace Kivo::Application
