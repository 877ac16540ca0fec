#include "kivo/application/battle/ActionRules.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UnitRules.h"

namespace Kivo::Application {

namespace {
constexpr u32 ActionTableEntry = 23;
constexpr u32 AbilityTableEntry = 17;
constexpr u32 CategoryTableEntry = 25;
constexpr u32 RangeThresholdEntry = 52;
constexpr u32 AreaThresholdEntry = 53;
constexpr u8 KindItem = 2;
constexpr u8 KindAction = 3;
constexpr u8 KindSkill = 4;
constexpr u8 KindItemUse = 5;
constexpr u8 CostHp = 1;
constexpr u8 CostMp = 2;
constexpr u8 FreeTrait = 10;
constexpr u8 UsedCategory = 34;

DataRow ActionRow(u32 row) {
    return g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(row);
}

// 1 + the index of the first of ten thresholds at or above v; 10 when none is.
i32 ThresholdStep(u32 entry, u32 row, i32 v) {
    const DataRow t = g_battleDataManager.Entry(entry).RowOrFirst(row);
    for (u32 i = 0; i < 10; ++i)
        if (static_cast<i32>(t.U16(2 * i)) >= v) return static_cast<i32>(i) + 1;
    return 10;
}

bool HoldsTrait(const u8* traits, u8 trait) {
    if (traits == nullptr) return false;
    for (u32 i = 0; i < 4; ++i)
        if (traits[i] == trait) return true;
    return false;
}
// The one reading of an action row's cost (1 hit points, 2 magic points) for a unit with these
// traits: magic costs nothing under trait 10 and for kinds other than 3 and 4. The usability
// check, the menu test and the magic cost all read it.
struct CostAmount {
    u8 type;
    i32 amount;
};
CostAmount ReadCost(u8 kind, const DataRow& row, const u8* traits) {
    const u8 type = row.U8(7);
    if (type == CostHp) return {CostHp, row.U16(8)};
    if (type != CostMp) return {0, 0};
    const bool free = HoldsTrait(traits, FreeTrait) || (kind != KindAction && kind != KindSkill);
    return {CostMp, free ? 0 : static_cast<i32>(row.U16(8))};
}
} // namespace

bool IsProxyActionRef(const ACTION_REF& ref) {
    return (ref.kind == KindSkill && ref.id >= 779 && ref.id <= 782) ||
           (ref.kind == KindAction && ref.id >= 878 && ref.id <= 881);
}

DataRow GetActionRow(const ACTION_REF& ref) {
    return ActionRow(ref.derived);
}

DataRow GetRangeActionRow(const ACTION_REF& ref) {
    if (IsProxyActionRef(ref)) return ActionRow(GetItemTypeId(ref.parameter) & 0xFFFF);
    return ActionRow(ref.derived);
}

i32 GetActionMpCost(const ACTION_REF& ref, const u8* traits) {
    const CostAmount c = ReadCost(ref.kind, GetActionRow(ref), traits);
    return c.type == CostMp ? c.amount : 0;
}

u32 CheckActionCost(const ACTION_REF& ref, const UNIT_PARAM& param, i32 hp, i32 mp) {
    if (ref.kind == KindItemUse) return 0;
    const CostAmount c = ReadCost(ref.kind, GetActionRow(ref), param.traits);
    if (c.type == CostHp) return hp > c.amount ? 0 : 6;
    if (c.type == CostMp) return mp < c.amount ? 7 : 0;
    return 0;
}

bool CheckUnitRequirement(const UNIT_PARAM& param, const DataRow& row) {
    const CostAmount c = ReadCost(KindAction, row, param.traits);
    if (c.type == CostHp) return param.pool0 >= c.amount;
    if (c.type == CostMp) return param.pool1 >= c.amount;
    return true;
}

u32 GetActionTargetKind(const ACTION_REF& ref) {
    if (ref.kind == KindItem) return GetItemRecord(ref.id).U8(10);
    return GetActionRow(ref).U8(13);
}

i32 GetActionRange(const ACTION_REF& ref, i32 rangeValue) {
    if (ref.kind == KindItem) return GetItemRecord(ref.id).U8(9);
    const DataRow row = GetRangeActionRow(ref);
    i32 range = row.U8(16);
    if (row.U8(140) != 0) {
        const i32 step = ThresholdStep(RangeThresholdEntry, row.U8(140), rangeValue);
        if (step > range) range = step;
    }
    return range;
}

i32 GetActionAreaSize(const ACTION_REF& ref, i32 areaValue) {
    const DataRow row = GetActionRow(ref);
    if (ref.derived == 0 || row.U8(0) == 0) return 1;
    if (row.U8(124) == 0) return row.U8(0);
    return ThresholdStep(AreaThresholdEntry, row.U8(124), areaValue);
}

u32 GetActionElementMask(const ACTION_REF& ref, bool ignoreSecond) {
    u8 flags[4] = {};
    if (ref.kind == KindItem) {
        const DataRow item = GetItemRecord(ref.id);
        for (u32 i = 0; i < 4; ++i)
            flags[i] = item.U8(3 + i);
        if (ignoreSecond) flags[1] = 0;
    } else if (ref.derived != 0) {
        const DataRow row = GetActionRow(ref);
        for (u32 i = 0; i < 4; ++i)
            flags[i] = row.U8(29 + i);
    }
    u32 mask = 0;
    for (u32 i = 0; i < 4; ++i)
        if (flags[i] != 0) mask |= 1u << i;
    return mask;
}

u32 GetActionUseMode(const ACTION_REF& ref) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    bool barred = false;
    bool second = false;
    u32 action = ref.derived;
    if (ref.kind == KindItemUse) {
        if (IsAbilityId(ref.id)) {
            const bool used = data.Entry(AbilityTableEntry).RowOrFirst(ref.id - 1000).U8(2) == UsedCategory;
            barred = !used;
            second = used;
        } else {
            const bool used = GetItemRecord(ref.id).U8(ItemField::category) == UsedCategory;
            action = GetItemTypeId(ref.id) & 0xFFFF;
            barred = !used && action == 0;
            second = used;
        }
        if (barred) return 0;
        if (second) return 1;
    }
    const DataRow category = data.Entry(CategoryTableEntry).RowOrFirst(ActionRow(action).U8(2));
    if (ref.kind != KindItemUse && category.U8(4) != 0) return 0;
    if (ref.kind == KindItemUse && category.U8(4) != 0 && action != 0) return 0;
    return category.U8(6) != 0 ? 1 : 17;
}

} // namespace Kivo::Application

namespace Kivo::Application {

namespace {
constexpr u32 SkillTableEntry = 13;
constexpr u32 ClassTableEntry = 21;
constexpr u32 ClassActionMatrixEntry = 24;
constexpr u8 NotAvailable = 9;
constexpr u8 PlacementAction = 226;
constexpr u8 SideCountRule = 36;
constexpr int SilenceStatus = 10;
constexpr int NoPlacementStatus = 34;

bool AlwaysUsableKind(u8 kind) {
    return kind == 1 || kind == 2 || kind == 6;
}

// A free cell inside the map within the action's range of the unit.
bool HasFreePlacementCell(const UNIT& unit, const Battle& battle, const DataRow& row) {
    CellBitMap blocked;
    MarkBlockedCells(battle.grid, blocked);
    for (const DROP_ITEM& item : battle.dropItems)
        if (item.inUse != 0) SetCellBit(blocked, item.cell, true);
    CellBitMap area;
    MarkAreaCells(area, unit.cell, row.U8(16), battle.mapSize);
    for (u32 y = 0; y < battle.MapHeight() && y < 32; ++y)
        for (u32 x = 0; x < battle.MapWidth() && x < 32; ++x) {
            const PackedCell c{static_cast<u16>(x), static_cast<u16>(y)};
            if (TestCellBit(area, c) && !TestCellBit(blocked, c)) return true;
        }
    return false;
}
} // namespace

bool IsRowFlaggedAction(const ACTION_REF& ref) {
    if (ref.kind == KindSkill) return g_battleDataManager.Entry(SkillTableEntry).RowOrFirst(ref.id).U8(2) == 5;
    if (ref.kind == KindAction) return GetActionRow(ref).U8(142) != 0;
    return false;
}

bool IsTargetKind4or5(const ACTION_REF& ref) {
    const u32 kind = GetActionTargetKind(ref);
    return kind == 4 || kind == 5;
}

bool IsItemProxyAction(const ACTION_REF& ref) {
    return IsProxyActionRef(ref) && GetRangeActionRow(ref).U8(40) != 0;
}

ACTION_REF MakeItemUseRef(u16 itemId) {
    ACTION_REF r{};
    r.kind = KindItemUse;
    r.id = itemId;
    r.derived = static_cast<u16>(GetItemTypeId(itemId) & 0xFFFF);
    return r;
}

// The matrix is indexed by the action's group (row) and the class's column byte, the same
// reading the automatic spells use; 255 marks a group the class never learns.
bool IsClassActionValid(u16 classId, u16 action) {
    const u16 group = ActionRow(action).U16(144);
    const u8 column = g_battleDataManager.classTable().Row(classId).U8(81);
    const u8 v = g_battleDataManager.Entry(ClassActionMatrixEntry).Row(group).U8(column);
    return v >= 1 && v <= 254;
}

u32 CheckActionClass(const ACTION_REF& ref, u16 characterId, u16 classId) {
    if (ref.kind == KindAction) return IsClassActionValid(classId, ref.derived) ? 0 : 12;
    if (ref.kind == KindSkill) {
        const UnitAbilityContext context{static_cast<u8>(classId), 0, characterId};
        return CheckUnitCanUseAbility(ref.id, context) ? 0 : 12;
    }
    return 0;
}

u32 CheckActionPermitted(const ACTION_REF& ref, const UNIT& unit) {
    const u16 character = GetUnitId(unit.param);
    const u32 first = CheckActionClass(ref, character, unit.param.classId);
    if (first == 0) return 0;
    const u16 second = unit.param.linkClass;
    if (second != 0 && CheckActionClass(ref, character, second) == 0) return 0;
    return first;
}

u32 CheckActionAvailable(const ACTION_REF& ref, const UNIT& unit, const Battle* battle, bool placeCheck,
                         bool terrainCheck) {
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    const u16 a = ref.derived;
    const DataRow row = GetActionRow(ref);
    const DataRow unitRow = data.UnitRow(GetUnitId(unit.param));
    if (a >= 349 && a <= 354) {
        static constexpr u8 Bars[6] = {13, 14, 15, 16, 10, 11};
        if (unitRow.U8(Bars[a - 349]) == 1) return NotAvailable;
    }
    const DataRow classRow = data.Entry(ClassTableEntry).RowOrFirst(unit.param.classId);
    if ((a == 351 && classRow.U8(201) == 1) || (a == 350 && classRow.U8(200) == 1)) return NotAvailable;
    const u16 seal = row.U16(168);
    if (seal != 0 && unit.HasStatus(seal)) return NotAvailable;
    if (a == PlacementAction) {
        if (unit.HasStatus(NoPlacementStatus)) return NotAvailable;
        if (battle == nullptr || !HasFreePlacementCell(unit, *battle, row)) return NotAvailable;
    }
    if (placeCheck && row.U8(36) != 0 && !IsRowFlaggedAction(ref)) return NotAvailable;
    if (row.U8(42) == SideCountRule) {
        const UNIT* units = battle != nullptr ? battle->units : (unit.battle != nullptr ? unit.battle->units : nullptr);
        if (units == nullptr || CountAbleUnits(units, 1u << (unit.param.side & 31)) < 2) return 13;
    }
    if (((unit.param.flags & 0x20) != 0 || unitRow.U8(6) != 0) && row.U8(2) == 7) return 10;
    if (unit.HasStatus(SilenceStatus) && row.U8(37) != 0) return 1;
    if (terrainCheck && row.U8(24) != 0 && GetTerrainRow(GetUnitTerrainAt(unit, unit.cell)).U8(20) != row.U8(24))
        return 2;
    if (ref.kind == KindSkill) {
        if (ref.id == 338 && GetAbility80Level(unit) == 0) return 3;
        if (ref.id == 292 && (unit.HasStatus(0) || unit.HasStatus(2) || GetAbility188Level(unit) == 0)) return 4;
    }
    return 0;
}

u32 CheckActionUsable(const ACTION_REF& ref, const UNIT& unit, const Battle* battle, bool placeCheck,
                      bool terrainCheck) {
    if (AlwaysUsableKind(ref.kind)) return 0;
    if (const u32 r = CheckActionAvailable(ref, unit, battle, placeCheck, terrainCheck)) return r;
    if (const u32 r = CheckActionPermitted(ref, unit)) return r;
    return CheckActionCost(ref, unit.param, unit.param.pool0, unit.param.pool1);
}

bool IsActionUsable(const ACTION_REF& ref, const UNIT& unit, bool terrainCheck) {
    return CheckActionUsable(ref, unit, unit.battle, true, terrainCheck) == 0;
}

u32 GetActionTriple(const ACTION_REF& ref, u16 itemId) {
    const DataRow row = GetActionRow(ref);
    const u32 bonus = row.U8(154) != 0 ? GetItemActionBonus(itemId) : 0;
    return row.U8(0) | ((row.U8(1) + bonus) & 0xFF) << 8 | static_cast<u32>(row.U8(2)) << 16;
}

bool IsActionItemFlagged(const ACTION_REF& ref) {
    if (ref.kind == 2) return IsItemFlagged(ref.id);
    return GetActionRow(ref).U8(178) != 0;
}

u32 GetActionRefIcon(const ACTION_REF& ref) {
    if (IsProxyActionRef(ref)) return GetItemIconId(ref.parameter);
    if (ref.id >= 1000 && ref.id <= 1999) return 0;
    return GetItemIconId(ref.id);
}

} // namespace Kivo::Application
