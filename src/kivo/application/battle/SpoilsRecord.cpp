#include "kivo/application/battle/SpoilsRecord.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/result/ResultCompute.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

SpoilsRecord g_spoilsRecord;

namespace {

constexpr u32 ItemTableWord = 13;
constexpr u32 SpellTableWord = 15;
constexpr u32 UniqueItemColumn = 80;
constexpr u32 UniqueSpellColumn = 12;
constexpr u16 CountCap = 999;
constexpr u32 LastCountedItem = 999;
constexpr u8 TakenWearBit = 1;

u16 CapOf(ITEM_ID id) {
    const BATTLE_DATA_MANAGER& d = g_battleDataManager;
    if (id == 0) return CountCap;
    if (id >= 1000) return d.Table(SpellTableWord).RowOrFirst(id - 1000).U8(UniqueSpellColumn) != 0 ? 1 : CountCap;
    // Ids past the item table read its empty row.
    const i64 row = id <= ItemTableLastId ? id : 0;
    return d.Table(ItemTableWord).RowOrFirst(row).U8(UniqueItemColumn) != 0 ? 1 : CountCap;
}

u16* CountOf(ArmyStock& stock, ITEM_ID id) {
    if (id <= LastCountedItem) return id < StockItemSlots ? &stock.itemCount[id] : nullptr;
    if (id < 2000) return &stock.spellCount[id % 1000];
    return nullptr;
}


} // namespace

u32 StockAddCapped(ArmyStock& stock, ITEM_ID id) {
    if (id > 1999) return 0;
    u16* count = CountOf(stock, id);
    // Ids 768-999 have no count word of their own; they are never counted.
    if (count == nullptr || *count >= CapOf(id)) return 0;
    const bool first = *count == 0;
    ++*count;
    return first ? StockAddedFirst : StockAdded;
}

u64 SpoilsRecord::AddSpoil(u32 mode, ITEM_ID id) {
    if (mode != 1 || id == 0) return 0;
    // Ids 761-999 name no item: they are never stocked and turn into money.
    const u32 added = id > ItemTableLastId && id < 1000 ? 0 : StockAddCapped(stock, id);
    if (added != 0) return added;
    const u32 v = GetItemMoneyValue(id) & 0xFFFF;
    money = static_cast<u32>(std::min<u64>(static_cast<u64>(money) + v, SpoilsMoneyCap));
    moneyTotal += v;
    return static_cast<u64>(v) << 32;
}

void SpoilsRecord::ConsumeRepeated(u32 mode, ITEM_ID id, u16 count) {
    if (mode != 1 || count == 0) return;
    for (u8 i = 0; i < static_cast<u8>(count); ++i) {
        if (IsItemFlag81Set(id)) continue;
        if (u16* c = CountOf(stock, id); c != nullptr && *c > 0) --*c;
    }
}

void SpoilsRecord::TakeEquipmentList(u32 mode, const u16 ids[7], u8 taken[7]) {
    for (u32 slot = 0; slot < 7; ++slot) {
        const ITEM_ID id = ids[slot];
        if (id == 0) continue;
        if (AddSpoil(mode, id) != 0) SetSlotFlag(taken, slot);
    }
}

void SpoilsRecord::TakeEquipment(u32 mode, const UNIT_PARAM& from, UNIT_PARAM& to) {
    for (u32 slot = 0; slot < 7; ++slot) {
        const ITEM_ID id = from.equipment.itemIds[slot];
        if ((from.equipment.second[slot] & TakenWearBit) != 0) {
            to.equipment.second[slot] = static_cast<u8>(to.equipment.second[slot] | TakenWearBit);
        } else if (id >= 2000 && id <= 3999) {
            // Their records stay in the army's custom tables; only the slot moves.
            SetEquipSlot(to, static_cast<int>(slot), id);
        } else if (id != 0) {
            AddSpoil(mode, id);
        }
    }
}

void SpoilsRecord::TakeSkills(u32 mode, const UNIT_PARAM& from) {
    for (u16 id : from.setSpells)
        if (id != 0) AddSpoil(mode, id);
    for (u32 i = 0; i < 4; ++i)
        if (from.linkedIds[i] != 0 && from.linkedIdFlags[i] == 0) AddSpoil(mode, from.linkedIds[i]);
}

void SpoilsRecord::CopyStockAndMoney(const ARMY& army) {
    stock = army.stock;
    money = std::min(army.money, SpoilsMoneyCap);
}

void SpoilsRecord::CopyItemRecords(const CUSTOM_ITEM_SLOT* source) {
    if (source == nullptr) return;
    std::memcpy(customSlots, source, sizeof customSlots);
}

void StockCopyCustomItem(ArmyStock& target, const ArmyStock& source, ITEM_ID id) {
    if (id >= 3000 && id < 4000) {
        SetBit(target.secondBlockOwned, static_cast<u32>(id - 3000));
    } else if (id >= 2000 && static_cast<u32>(id - 2000) < StockInstanceBits) {
        SetBit(target.instanceOwned, static_cast<u32>(id - 2000));
    }
    (void)source; // the records themselves travel with CopyItemRecords
}

void CopyCustomSlotsByMask(CUSTOM_ITEM_SLOT* target, const CUSTOM_ITEM_SLOT* source, const u8* mask) {
    for (u32 i = 0; i < CustomItemSlots; ++i) {
        if (mask != nullptr && ((mask[i >> 3] >> (i & 7)) & 1))
            target[i] = source[i];
        else
            target[i] = CUSTOM_ITEM_SLOT{};
    }
}

bool TestSlotFlag(const u8* flags, u32 slot) {
    return (flags[slot] & 1) != 0;
}

void SetSlotFlag(u8* flags, u32 slot) {
    flags[slot] = static_cast<u8>(flags[slot] | 1);
}

bool IsCustomItemId(ITEM_ID id) {
    return id >= 2000 && id <= 2999;
}

// The loot the player's units collect is the battle's spoils: stocked on the spoils record
// and noted in the result's item log, or turned into the record's money. Other sides' loot and
// the working records' are not the player's.
bool GrantBattleSpoil(Battle& battle, u32 side, u16 id) {
    if (battle.index != 0 || side != 1) return false;
    const u64 r = g_spoilsRecord.AddSpoil(1, id);
    if ((r & 0xFFFFFFFFu) != 0) {
        g_battleResultLogs.items.push_back({id, 1, 1});
        nn::diag::LogVerbose(1, "kivo: spoils: item %u stocked", id);
    } else if (r != 0) {
        nn::diag::LogVerbose(1, "kivo: spoils: item %u turned into %u money (money %u)", id, static_cast<u32>(r >> 32),
                             g_spoilsRecord.money);
    }
    return false;
}

} // namespace Kivo::Application
