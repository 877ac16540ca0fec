#include "kivo/application/unit/UnitEquipment.h"
#include "kivo/application/unit/WeaponArts.h"

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 13;
constexpr u32 CategoryTableEntry = 18;
constexpr u32 ActionTableEntry = 23;
constexpr u32 ItemCategory = 2;    // item record, byte
constexpr u32 ItemTwoHanded = 13;  // item record, byte
constexpr u32 CategoryWeapon = 2;  // category row, byte
constexpr u32 CategoryOffHand = 3; // category row, byte
constexpr u8 ShieldCategory = 22;
constexpr u16 TallyLimit = 999;
constexpr int Slots = 7;

struct HandItem {
    bool present = false;
    bool shield = false;
    bool weapon = false;
    bool twoHanded = false;
    u8 category = 0;
};

HandItem Classify(u16 id) {
    HandItem h;
    if (id == 0) return h;
    const DataRow record = GetItemRecord(id);
    h.present = true;
    h.category = record.U8(ItemCategory);
    h.twoHanded = record.U8(ItemTwoHanded) != 0;
    h.shield = h.category == ShieldCategory;
    const DataRow row = g_battleDataManager.Entry(CategoryTableEntry).RowOrFirst(h.category);
    h.weapon = row.U8(CategoryOffHand) != 0 || (row.U8(CategoryWeapon) != 0 && !h.shield);
    return h;
}

bool Eligible(const UNIT_PARAM& unit, bool noTally) {
    if (noTally) return true;
    return unit.rosterIndex >= 0 && unit.rosterIndex < static_cast<i8>(ArmyRosterSlots) &&
           g_army.roster[unit.rosterIndex].inUse != 0;
}

void ClearSlot(UNIT_PARAM& unit, int s) {
    SetEquipSlot(unit, s, 0);
}

void SetBit(u8* bits, u32 n) {
    bits[n >> 3] = static_cast<u8>(bits[n >> 3] | (1u << (n & 7)));
}

// The held arts follow the hand items.
void OnWeaponSlotsChanged(UNIT_PARAM& unit, const u16 (&before)[2], const u16 (&after)[2]) {
    if (before[0] != after[0] || before[1] != after[1]) UpdateHeldWeaponArts(unit);
}

} // namespace

void TallyEquippedItem(u16 id) {
    if (id == 0) return;
    if (id >= 1000 && id < 2000) {
        u16& count = g_equippedStock.blocks[1].spellCount[id - 1000];
        if (count < TallyLimit) ++count;
        return;
    }
    ArmyStock& stock = g_equippedStock.blocks[0];
    if (id <= ItemTableLastId) {
        if (stock.itemCount[id] < TallyLimit) ++stock.itemCount[id];
    } else if (id >= 2000 && id - 2000u < StockInstanceBits) {
        SetBit(stock.instanceOwned, id - 2000u);
    } else if (id >= 3000 && id < 4000) {
        SetBit(stock.secondBlockOwned, id - 3000u);
    }
}

void ReleaseEquippedItem(u16 id) {
    if (id >= 1000 && id < 2000) return;
    RemoveStockItem(g_equippedStock.blocks[0], id);
}

u8 GetItemKindByte(int kind, u16 id) {
    switch (kind) {
    case 0:
        return GetItemRecord(id).U8(2);
    case 2:
        return g_battleDataManager.Entry(AbilityTableEntry).RowOrFirst(id).U8(2);
    case 3:
    case 4:
        return g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(id).U8(2);
    default:
        return 0;
    }
}

u8 EquipItem(UNIT_PARAM& unit, int slot, u16 item, bool noTally, RemovedItemList* removed) {
    if (item == 0) {
        UnequipItem(unit, slot, noTally);
        return 0;
    }
    if (!Eligible(unit, noTally)) return 0;
    const HandItem add = Classify(item);
    const HandItem main = Classify(unit.equipment.itemIds[0]);
    const bool offHand = unit.equipment.itemIds[1] != 0;
    int target = slot;
    int empty = -1;
    u8 code = EquipResult::Done;
    if (slot == 1 && !add.twoHanded && !add.weapon) {
        if (add.shield && main.twoHanded) {
            empty = 0;
            code = EquipResult::OtherHandEmptied;
        }
    } else if (slot == 1 && !add.twoHanded) {
        if (!main.present) {
            target = 0;
            empty = 1;
            code = EquipResult::MovedToMainHand;
        } else if (main.twoHanded) {
            target = 0;
            empty = 1;
            code = EquipResult::OtherHandEmptied;
        }
    } else if (slot == 1) {
        target = 0;
        empty = 1;
        code = main.present ? EquipResult::TwoHandedMovedToMainHand : EquipResult::Done;
    } else if (slot == 0 && add.twoHanded && offHand) {
        empty = 1;
        code = EquipResult::TwoHandedEmptiedOffHand;
    }
    if (target < 0 || target >= Slots) return 0;
    const u16 before[2] = {unit.equipment.itemIds[0], unit.equipment.itemIds[1]};

    if (empty >= 0 && unit.equipment.itemIds[empty] != 0) {
        const u16 old = unit.equipment.itemIds[empty];
        if (!noTally) ReleaseEquippedItem(old);
        if (removed != nullptr && removed->count < Slots)
            removed->entries[removed->count++] = {0, static_cast<u8>(empty), Classify(old).category, 0};
        ClearSlot(unit, empty);
    }
    if (const u16 old = unit.equipment.itemIds[target]; old != 0) {
        if (!noTally) ReleaseEquippedItem(old);
        ClearSlot(unit, target);
    }
    SetEquipSlot(unit, target, item);
    if (!noTally) TallyEquippedItem(item);
    const u16 after[2] = {unit.equipment.itemIds[0], unit.equipment.itemIds[1]};
    OnWeaponSlotsChanged(unit, before, after);
    return code;
}

u8 UnequipItem(UNIT_PARAM& unit, int slot, bool noTally) {
    if (!Eligible(unit, noTally) || slot < 0 || slot >= Slots) return 0;
    const u16 item = unit.equipment.itemIds[slot];
    if (item == 0) return 0;
    const u16 before[2] = {unit.equipment.itemIds[0], unit.equipment.itemIds[1]};
    u16 moving = 0;
    if (slot == 0 && !Classify(unit.equipment.itemIds[1]).shield) moving = unit.equipment.itemIds[1];
    ClearSlot(unit, slot);
    if (!noTally) ReleaseEquippedItem(item);
    u8 code = EquipResult::Done;
    if (moving != 0) {
        SetEquipSlot(unit, 0, moving);
        ClearSlot(unit, 1);
        code = EquipResult::MovedToMainHand;
    }
    const u16 after[2] = {unit.equipment.itemIds[0], unit.equipment.itemIds[1]};
    OnWeaponSlotsChanged(unit, before, after);
    return code;
}

} // namespace Kivo::Application
