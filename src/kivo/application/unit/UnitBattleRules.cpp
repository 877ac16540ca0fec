#include "kivo/application/unit/UnitBattleRules.h"

#include <cstdio>

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"

namespace Kivo::Application {

namespace {

constexpr u32 GaugeConstantRow = 166;
constexpr u8 Category22 = 22;

} // namespace

BattleTimeValues g_battleTimeValues;

void SetBattleTimeValues(u32 first, u32 second) {
    g_battleTimeValues.first = first;
    g_battleTimeValues.second = second;
}

UNIT* FindUnitBySideIndex(const UnitSideList& list, u32 sideIndex) {
    if (sideIndex >= 30) return nullptr;
    for (UNIT* unit : list.slots)
        if (unit != nullptr && unit->sideIndex == sideIndex) return unit;
    return nullptr;
}

void SetUnitState(UNIT_STATE_RECORD& unit, u16 value, u8 kind) {
    const u8 old = unit.flags;
    unit.flags = static_cast<u8>(0x80 | (kind & 0x1F));
    unit.pending = value;
    unit.counterA = 0;
    unit.counterB = 0;
    const u32 bonus = (old >> 3) & 3;
    if (bonus == 0) return;
    i64 gauge =
        static_cast<i64>(unit.gauge) + g_battleDataManager.gameConstantTable().Row(GaugeConstantRow + bonus).I16(0);
    if (gauge < 0) gauge = 0;
    if (gauge > 100) gauge = 100;
    unit.gauge = static_cast<i32>(gauge);
}

bool IsUnitStatePending(const UNIT_STATE_RECORD& unit) {
    return unit.pending != 0;
}

bool CheckEquipmentClass(UNIT_EQUIPMENT_RECORD& equipment, u8 classId) {
    const u32 bit = g_battleDataManager.classTable().Row(classId).U16(96) % 64u;
    bool changed = false;
    for (int slot = 2; slot <= 5; ++slot) {
        const u16 id = equipment.itemIds[slot];
        if (id == 0) continue;
        if ((GetItemRecord(id).U64(88) >> bit) & 1) continue;
        equipment.itemIds[slot] = 0;
        equipment.first[slot] = 0;
        equipment.second[slot] = 0;
        changed = true;
    }
    return changed;
}

void CheckArmyEquipmentClasses(ARMY& army) {
    for (ARMY_UNIT_SLOT& slot : army.roster)
        if (slot.inUse) CheckEquipmentClass(slot.param.equipment, slot.param.classId);
}

void ConsumeEquipment(ARMY* army, int mode, const UNIT_PARAM& unit) {
    if (mode != 1 || army == nullptr) return;
    u16 ids[15];
    for (int i = 0; i < 7; ++i)
        ids[i] = unit.equipment.itemIds[i];
    for (int i = 0; i < 4; ++i) {
        ids[7 + i] = unit.setSpells[i];
        ids[11 + i] = unit.linkedIds[i];
    }
    for (u16 id : ids)
        if (id != 0 && !IsItemFlag81Set(id)) RemoveStock(*army, id);
}

void GetEquipBonusLimits(const ItemRecords* records, i8 out[EquipBonusBytes], u8* report, u16 itemId, int b, int d) {
    const DataRow item = GetItemRecord(itemId, records != nullptr ? records : GetItemRecords());
    const DataRow limits = g_battleDataManager.equipLimitTable().Row(d);
    out[0] = item.I8(27);
    out[1] = item.I8(28);
    if (report != nullptr)
        for (u32 i = 0; i < EquipBonusBytes; ++i)
            report[i] = 0;
    for (u32 k = 0; k < 9; ++k) {
        const i8 value = item.I8(29 + k);
        i8 limit = b == d ? static_cast<i8>(127) : limits.I8(k);
        if (limit == 0) limit = 127;
        out[2 + k] = value > limit ? limit : value;
        if (report != nullptr && limit < value) report[2 + k] = 1;
    }
    out[11] = 0;
}

void GetSlotEquipBonus(const UNIT_EQUIPMENT_RECORD& equipment, int index, int b, int d, i8 out[EquipBonusBytes]) {
    u16 id = 0;
    if (index == 0 || (index >= 2 && index <= 6)) {
        id = equipment.itemIds[index];
    } else if (index == 1 || index == 7) {
        const u16 slot1 = equipment.itemIds[1];
        const bool is22 = GetItemRecord(slot1).U8(ItemField::category) == Category22;
        if ((index == 1) == is22) id = slot1;
    }
    GetEquipBonusLimits(nullptr, out, nullptr, id, b, d);
}

void ShowFinishBlowIcon(MenuPartView& part, bool learned, int blowNumber) {
    part.SetChildVisible("learn_badge", learned);
    char name[40];
    std::snprintf(name, sizeof(name), "icon_finishblow_%04d", blowNumber);
    part.SetChildPicture("icon", name);
}

} // namespace Kivo::Application
