#include "kivo/application/save/EntryRecord.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveStream.h"
#include "kivo/application/save/UnitRecordStream.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 HeadBytes = 55;
constexpr u32 UnitRecordBytes = 960;

// The entry keeps no item instances or slot numbers of its own: written empty, read past.
const ITEM_INSTANCES& NoInstances() {
    static const ITEM_INSTANCES none{};
    return none;
}

} // namespace

void WriteEntryRecord(SaveWriteStream& out, const ENTRY_MANAGER& entry) {
    const u32 count = entry.count < 0 ? 0 : std::min<u32>(u32(entry.count), EntryRecordUnits);
    if (entry.count > i32(EntryRecordUnits))
        nn::diag::LogVerbose(0, "kivo: game image: the entry keeps %u of its %d file records", EntryRecordUnits,
                             entry.count);
    WriteArmyNameRecord(out, entry.army);
    out.U32(count);
    out.Zero(HeadBytes - 4);
    u32 slot = 0;
    u32 units = 0;
    for (u32 n = 0; n < EntryRecordUnits; ++n) {
        u8* const begin = out.cursor;
        if (n < count)
            out.Write(entry.records + u64(n) * EntryRecordSize, EntryRecordSize);
        else
            out.Zero(EntryRecordSize);
        while (slot < ArmyRosterSlots && entry.army.roster[slot].inUse == 0)
            ++slot;
        if (slot < ArmyRosterSlots) {
            const ARMY_UNIT_SLOT& s = entry.army.roster[slot];
            out.U8(1);
            out.U8(u8(slot));
            WriteNameBlock(out, s.name.text, sizeof s.name.text, s.name.defaultNameId, s.name.languageTag);
            WriteUnitRecord(s.param, out);
            ++slot;
            ++units;
        } else {
            out.Zero(2);
        }
        const u64 used = u64(out.cursor - begin);
        if (used > UnitRecordBytes) {
            out.failed = true;
            return;
        }
        out.Zero(UnitRecordBytes - used);
    }
    WriteArmyStock(out, entry.army.stock);
    WriteItemSlots(entry.army.customSlots, ITEM_SLOTS_TAIL{}, out);
    out.U32(0);
    out.U32(0);
    WriteItemInstanceTable(out, NoInstances(), false);
    nn::diag::LogVerbose(0, "kivo: game image: block 5 holds the entry of \"%s\": %u file records, %u units",
                         entry.army.firstName.text, count, units);
}

void ReadEntryRecord(u32 version, SaveReadCursor& in, ENTRY_MANAGER& entry) {
    ReadArmyNameRecord(version, in, entry.army);
    const u32 count = in.U32();
    in.Skip(HeadBytes - 4);
    if (in.failed || count > EntryRecordUnits) {
        in.Fail("the entry holds more file records than its units");
        return;
    }
    u32 units = 0;
    for (u32 n = 0; n < EntryRecordUnits && !in.failed; ++n) {
        const u8* const begin = in.p;
        in.Read(entry.records + u64(n) * EntryRecordSize, EntryRecordSize);
        const u8 inUse = in.U8();
        const u8 slot = in.U8();
        if (inUse != 0) {
            if (slot >= ArmyRosterSlots) {
                in.Fail("an entry unit names no roster slot");
                return;
            }
            ARMY_UNIT_SLOT& s = entry.army.roster[slot];
            if (!ReadNameBlock(version, in, s.name.text, sizeof s.name.text, s.name.defaultNameId,
                               s.name.languageTag) ||
                !ReadUnitRecord(s.param, version, in)) {
                in.Fail("an entry unit's record is cut short");
                return;
            }
            s.inUse = 1;
            ++units;
        }
        const u64 used = u64(in.p - begin);
        if (used > UnitRecordBytes) {
            in.Fail("an entry unit runs past its record");
            return;
        }
        in.Skip(UnitRecordBytes - used);
    }
    ReadArmyStock(version, in, entry.army.stock);
    ITEM_SLOTS_TAIL tail{};
    if (!ReadItemSlots(entry.army.customSlots, tail, version, in)) {
        in.Fail("the entry's item slots are cut short");
        return;
    }
    in.Skip(8);
    static ITEM_INSTANCES scratch;
    ReadItemInstanceTable(version, in, scratch, false);
    if (in.failed) return;
    entry.count = i32(count);
    nn::diag::LogVerbose(0, "kivo: game image: block 5 gives the entry of \"%s\": %u file records, %u units",
                         entry.army.firstName.text, count, units);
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
    u32 inUse = 0;
    for (const CUSTOM_ITEM_SLOT& s : battle.itemSlots)
        if (s.inUse != 0) ++inUse;
    nn::diag::LogVerbose(0, "kivo: game image: block 7 holds the battle's items: %u custom item slot(s) in use (%s)",
                         inUse, records != nullptr ? "the battle's item records" : "the army's");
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
