#include "kivo/application/item/ItemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UnitBattleRules.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"

namespace Kivo::Application {

namespace {

// Game-data sub-tables by their catalogue entry.
constexpr u32 ItemTable = 15, AbilityTable = 17, CategoryTable = 18, LevelTable = 20, ClassTable = 21, ActionTable = 23,
              RollTable = 45;
constexpr u32 ItemTableLast = 760;

const BATTLE_DATA_MANAGER& Data() {
    return g_battleDataManager;
}

DataRow Bytes(const ITEM_RECORD& r) {
    return DataRow(r.bytes, r.bytes + ItemRecordSize);
}

i32 Clamp(i64 v, i64 lo, i64 hi) {
    return static_cast<i32>(v < lo ? lo : v > hi ? hi : v);
}

i32 SaturatedDifference(u32 a, u32 b) {
    return Clamp(static_cast<i64>(a) - static_cast<i64>(b), INT32_MIN, INT32_MAX);
}

// The level curve of a category map entry at level L; 0 for kind 0 or outside the maps.
f64 CurveValue(const u8* map, u8 kind, u8 level) {
    if (kind >= ItemCurveCategories) return 0.0;
    return Data().ItemCurves().Value(map[kind], level);
}

struct CurveConstants {
    u32 baseByte, c0, d, k1, k2;
};

ItemLevelValue LevelValue(const DataRow& record, u8 level, const CurveConstants& k, bool second) {
    const i32 base = record.U8(k.baseByte);
    const i32 cap = record.U8(96);
    if (level == 0 || level >= cap || base == 0) return {base, false};
    const f64 top = (cap - 1) * static_cast<f64>(Data().Constant(k.d)) / 100.0 + Data().Constant(k.c0);
    const f64 k1 = Data().Constant(k.k1) / 1000000.0;
    const f64 k2 = Data().Constant(k.k2) / 1000000.0;
    f64 cur = 0.0, x = 0.0;
    const u8 kind = record.U8(142);
    if (!second) {
        cur = (level - 1) * static_cast<f64>(Data().Constant(k.d)) / 100.0 + Data().Constant(k.c0);
        x = CurveValue(Data().ItemCurves().attackMap, kind, level);
    } else {
        // The level table column whose key (row 0, in hundredths) is the record's curve kind.
        const DataTable levels = Data().Entry(LevelTable);
        for (u32 c = 0; c < 8; ++c)
            if (levels.Row(0).I32(4 * c) / 100 == kind) {
                cur = levels.RowOrFirst(level).I32(4 * c) / 100.0;
                break;
            }
        x = CurveValue(Data().ItemCurves().defenceMap, kind, level);
    }
    // A zero curve top from the game data gives no per-level share.
    const f64 share = top != 0.0 ? base / top : 0.0;
    const f64 v = (k1 * (cap - level) + k2) * base + (x > share ? x : share) * cur;
    const f64 t = std::trunc(v);
    const i64 whole = std::isfinite(t) ? (t > 1e9 ? 1000000000 : t < -1e9 ? -1000000000 : static_cast<i64>(t)) : 0;
    return {whole < base ? static_cast<i32>(whole) : base, true};
}

} // namespace

DataRow ResolveItemRecord(const ItemRecords* records, u16 id) {
    // An ability id read as an item record is the empty item row.
    if (IsAbilityId(id)) return Data().Entry(ItemTable).Row(0);
    return GetItemRecord(id, records);
}

ItemLevelValue CalcItemLevelValueA(const DataRow& record, u8 level) {
    return LevelValue(record, level, {25, 267, 268, 271, 272}, false);
}

ItemLevelValue CalcItemLevelValueB(const DataRow& record, u8 level) {
    return LevelValue(record, level, {26, 269, 270, 273, 274}, true);
}

ItemInfo MakeItemInfo(const ItemRecords* records, u16 id, u8 level) {
    ItemInfo info{};
    info.source = ResolveItemRecord(records, id);
    info.source.CopyTo(info.effective.bytes, ItemRecordSize);
    info.belowCap = level < info.source.U8(96);
    const ItemLevelValue a = CalcItemLevelValueA(info.source, level);
    const ItemLevelValue b = CalcItemLevelValueB(info.source, level);
    info.effective.bytes[25] = static_cast<u8>(Clamp(a.value, 0, 255));
    info.effective.bytes[26] = static_cast<u8>(Clamp(b.value, 0, 255));
    info.valueAScaled = a.scaled;
    info.valueBScaled = b.scaled;
    i8 bonus[EquipBonusBytes];
    GetEquipBonusLimits(records, bonus, info.bonusCapped, id, 0, level);
    std::memcpy(info.effective.bytes + 27, bonus, ItemBonusBytes);
    return info;
}

ItemOrderValues GetArmyItemOrderValues() {
    const ARMY_SAVE_PART* part = GetGameImageState().armyPart;
    return {part->slotsTail.order, part->items.numbers};
}

u64 GetItemSortKey(const ItemRecords* records, u16 id, const ItemOrderValues& orders) {
    if (id >= 3000 && id <= 3999) {
        const u64 s = records != nullptr ? Bytes(records->individualRecords[id - 3000u]).U16(106) : 0;
        if (s == 0) return ~u64{0};
        const u32 order = orders.individual != nullptr ? orders.individual[id - 3000u] : 0;
        return s << 32 | order;
    }
    if (id >= 2000 && id <= 2999) {
        const u64 s = ResolveItemRecord(records, id).U16(106);
        const u32 slot = id - 2000u;
        const u32 order =
            orders.custom != nullptr && slot < CustomItemSlots ? static_cast<u32>(orders.custom[slot]) : 0;
        return s << 32 | order;
    }
    if (id >= 1000 && id <= 1999)
        return static_cast<u64>(Data().Entry(AbilityTable).RowOrFirst(id - 1000).U16(20)) << 32;
    return static_cast<u64>(Data().Entry(ItemTable).RowOrFirst(id <= ItemTableLast ? id : 0).U16(106)) << 32;
}

i32 CompareItemsForSort(const ItemRecords* records, u16 a, u16 b, const ItemOrderValues& orders) {
    const u64 ka = GetItemSortKey(records, a, orders);
    const u64 kb = GetItemSortKey(records, b, orders);
    const u32 ha = static_cast<u32>(ka >> 32), hb = static_cast<u32>(kb >> 32);
    if (ha != hb) return SaturatedDifference(ha, hb);
    return SaturatedDifference(static_cast<u32>(ka), static_cast<u32>(kb));
}

i32 CompareItemsForSort(const ItemRecords* records, u16 a, u16 b) {
    return CompareItemsForSort(records, a, b, GetArmyItemOrderValues());
}

void SortIdsByGameOrder(const ItemRecords* records, u16* ids, int count, const ItemOrderValues& orders) {
    if (ids == nullptr || count < 2) return;
    std::stable_sort(ids, ids + count,
                     [&](u16 a, u16 b) { return CompareItemsForSort(records, a, b, orders) < 0; });
}

void SortIdsByGameOrder(u16* ids, int count) {
    SortIdsByGameOrder(GetItemRecords(), ids, count, GetArmyItemOrderValues());
}

STORED_NAME GetUnitNameData(const UNIT_PARAM& unit) {
    // An army record is named by its roster entry. Any other reads its name id and origin as a
    // unit reference; outside the army a name id cannot be a roster slot: it is a name number,
    // and unit id 1 is the player.
    if (unit.rosterIndex >= 0 && static_cast<u32>(unit.rosterIndex) < ArmyRosterSlots &&
        g_army.roster[unit.rosterIndex].inUse != 0)
        return g_army.roster[unit.rosterIndex].name;
    UnitRef ref{unit.nameId, unit.origin, -1};
    if (ref.kind == UnitRefRoster && unit.rosterIndex < 0) {
        if (GetUnitId(unit) == 1) {
            STORED_NAME name = GetUnitNameData(UnitRef{1, UnitRefNameNumber, -1});
            name.defaultNameId = 0;
            return name;
        }
        ref.kind = UnitRefNameNumber;
    }
    return GetUnitNameData(ref);
}

void MakeCustomItemFromUnit(CUSTOM_ITEM_SLOT& slot, const UNIT_PARAM& unit, u32* random) {
    const STORED_NAME name = GetUnitNameData(unit);
    StatGrowth g;
    StatGrowth::Init(g, unit);
    i64 s[UnitStatCount];
    for (u32 k = 0; k < UnitStatCount; ++k)
        s[k] = GetUnitStat(g, static_cast<int>(k));
    const i64 e = CalcUnitEquipSum(unit);
    auto c = [](u32 row) { return static_cast<i64>(Data().Constant(row)); };
    auto param = [](i64 v) { return static_cast<u8>(Clamp(v / 100, 0, 255)); };

    const DataRow classRow = Data().Entry(ClassTable).RowOrFirst(unit.classId);
    const DataRow roll = Data().Entry(RollTable).RowOrFirst(classRow.U16(120));
    u8 thresholds[3], weights[9];
    for (u32 i = 0; i < 3; ++i)
        thresholds[i] = roll.U8(i);
    for (u32 i = 0; i < 9; ++i)
        weights[i] = roll.U8(3 + i);

    slot.inUse = 1;
    slot.name = name;
    slot.name.text[sizeof slot.name.text - 2] = 0;
    u8* p = slot.rest;
    p[0] = param(c(107) * e);
    p[1] = param(c(108) * (s[4] + s[2]));
    p[2] = param(c(109) * (s[3] + s[2]));
    for (u32 k = 0; k < UnitStatCount; ++k)
        p[3 + k] = param(c(110 + k) * s[k]);
    p[13] = static_cast<u8>(DrawTiered(random, thresholds));
    p[14] = param(c(120) * (s[4] + s[2]));
    p[15] = param(c(121) * s[2]);
    p[16] = static_cast<u8>(DrawWeighted(random, weights));
    p[17] = param(c(122) * (s[5] + s[3]));
    p[18] = unit.classAttribute;
    p[19] = param(c(123) * (s[8] + s[7]));
}

bool IsItemFlagged(u16 id) {
    if (id == 0 || (id >= 1000 && id <= 1999)) return false;
    const u8 category = ResolveItemRecord(GetItemRecords(), id).U8(2);
    return Data().Entry(CategoryTable).RowOrFirst(category).U8(0) != 0;
}

bool IsItemFlaggedB(u16 id) {
    if (id == 0 || (id >= 1000 && id <= 1999)) return false;
    const u8 category = ResolveItemRecord(GetItemRecords(), id).U8(2);
    return Data().Entry(CategoryTable).RowOrFirst(category).U8(1) != 0;
}

bool IsItemActionFlagged(u16 id) {
    const u16 action = Data().Entry(AbilityTable).RowOrFirst(id % 1000).U16(4);
    return Data().Entry(ActionTable).RowOrFirst(action).U8(39) != 0;
}

u32 CollectItemActions(const u16 ids[4], u16 out[4], bool flagged) {
    u32 n = 0;
    for (u32 i = 0; i < 4; ++i) {
        if (ids[i] == 0) continue;
        const u16 action = Data().Entry(AbilityTable).RowOrFirst(ids[i] % 1000).U16(4);
        const bool set = Data().Entry(ActionTable).RowOrFirst(action).U8(142) != 0;
        if (set == flagged) out[n++] = action;
    }
    return n;
}

u8 GetItemActionBonus(u16 id) {
    if (id >= 1000 && id <= 1999) return 0;
    return ResolveItemRecord(GetItemRecords(), id).U8(132);
}

u32 GetItemKindBytes(u16 id) {
    const DataRow r = ResolveItemRecord(GetItemRecords(), id);
    return r.U8(10) | static_cast<u32>(r.U8(7)) << 8 | static_cast<u32>(r.U8(8)) << 16;
}

u16 GetAbilityIconPair(u16 id) {
    if (id >= 1000 && id <= 1999 && Data().Entry(AbilityTable).RowOrFirst(id - 1000).U8(18) != 0)
        return Data().Entry(CategoryTable).RowOrFirst(32).U16(7);
    return 0x2020;
}

} // namespace Kivo::Application
