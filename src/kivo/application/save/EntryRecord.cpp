#include "kivo/application/save/EntryRecord.h"

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/save/UnitRecordStream.h"

namespace Kivo::Application {

void WriteEntryRecord(SaveWriteStream& out, const ENTRY_MANAGER& entry) {
    const u32 count = entry.count < 0                          ? 0
                      : u32(entry.count) > EntryRecordCapacity ? EntryRecordCapacity
                                                               : u32(entry.count);
    out.U32(count);
    out.Write(entry.records, u64(count) * EntryRecordSize);
    u8 slots[EntryRecordUnits];
    u8 units = 0;
    for (u32 i = 0; i < ArmyRosterSlots && units < EntryRecordUnits; ++i)
        if (entry.army.roster[i].inUse != 0) slots[units++] = u8(i);
    out.U8(units);
    for (u8 n = 0; n < units; ++n) {
        const ARMY_UNIT_SLOT& s = entry.army.roster[slots[n]];
        out.U8(slots[n]);
        WriteNameBlock(out, s.name.text, sizeof s.name.text, s.name.defaultNameId, s.name.languageTag);
        WriteUnitRecord(s.param, out);
    }
}

void ReadEntryRecord(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry) {
    const u32 count = in.U32();
    if (in.failed || count > EntryRecordCapacity) {
        in.failed = true;
        return;
    }
    in.Read(entry.records, u64(count) * EntryRecordSize);
    entry.count = in.failed ? 0 : i32(count);
    const u8 units = in.U8();
    if (units > EntryRecordUnits) {
        in.failed = true;
        return;
    }
    for (u8 n = 0; n < units && !in.failed; ++n) {
        const u8 slot = in.U8();
        if (slot >= ArmyRosterSlots) {
            in.failed = true;
            return;
        }
        ARMY_UNIT_SLOT& s = entry.army.roster[slot];
        if (!ReadNameBlock(version, in, s.name.text, sizeof s.name.text, s.name.defaultNameId, s.name.languageTag) ||
            !ReadUnitRecord(s.param, version, in)) {
            in.failed = true;
            return;
        }
        s.inUse = 1;
    }
}

void RefreshBattleItems(BATTLE_SAVE_PART& battle) {
    static_assert(sizeof battle.itemSlots == sizeof g_army.customSlots);
    std::memcpy(battle.itemSlots, g_army.customSlots, sizeof battle.itemSlots);
}

void RebuildItemRecords(const ARMY& army, const ARMY_SAVE_PART&) {
    ItemRecords* records = GetItemRecords();
    if (records == nullptr) return;
    static_assert(sizeof records->customSlots == sizeof army.customSlots);
    std::memcpy(records->customSlots, army.customSlots, sizeof records->customSlots);
}

void InstallEntryAndItemSerialisers(GameImageSerialisers& serialisers) {
    serialisers.writeEntry = WriteEntryRecord;
    serialisers.readEntry = ReadEntryRecord;
    serialisers.refreshBattleItems = RefreshBattleItems;
    serialisers.rebuildItemRecords = RebuildItemRecords;
}

} // namespace Kivo::Application
