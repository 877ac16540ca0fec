#include "kivo/application/unit/WeaponArts.h"

#include <algorithm>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UnitAbility.h"

namespace Kivo::Application {

namespace {

constexpr u32 AbilityTableEntry = 13;
constexpr u32 ActionTableEntry = 23;
constexpr u32 ActionKindTableEntry = 25;
constexpr u32 ItemCategory = 2;       // item record, byte
constexpr u32 AbilityArtKind = 6;     // ability row, byte
constexpr u32 AbilityLevelled = 7;    // ability row, byte; also the ability's group
constexpr i64 EffectiveLevelCap = 24; // constant row
constexpr u32 ActionKind = 2;         // action row, byte
constexpr u32 ActionClass = 124;      // action row, u16; 0 any class
constexpr u32 ActionMinLevel = 130;   // action row, byte
constexpr u32 KindIsArt = 3;          // action-kind row, byte
constexpr u8 ShieldCategory = 22;
constexpr u32 HeldArtCount = 8;
constexpr u32 MaxArts = 1024;

const u16* DisplayOrder() {
    return GetProgressRecord().work.orders.list5;
}

u8 Category(DataRow item) {
    return item.U8(ItemCategory);
}

DataRow OffHandRecord(const UNIT_PARAM& unit) {
    const u16 id = unit.equipment.itemIds[1];
    const DataRow b = GetItemRecord(id);
    return id != 0 && Category(b) == ShieldCategory ? GetItemRecord(0) : b;
}

// The main hand's arts, then the off hand's within `max` when the categories differ.
u32 CollectHands(u16* out, u32 max, const UNIT_PARAM& unit) {
    const DataRow a = GetItemRecord(unit.equipment.itemIds[0]);
    const DataRow b = OffHandRecord(unit);
    u32 n = CollectWeaponArts(out, max, a, unit);
    if (Category(a) != Category(b) && n < max) n += CollectWeaponArts(out + n, max - n, b, unit);
    return n;
}

} // namespace

u32 GetUnitAbilitySlotLevel(const UNIT_PARAM& unit, u16 ability) {
    for (u32 s = 0; s < 4; ++s) {
        const UNIT_ABILITY_SLOT& slot = unit.abilities.slots[s];
        if (slot.id != ability) continue;
        if (GetUnitParamAbilityValue(unit, ability) == 0) return 0;
        // An ability without levels (row byte 7 clear) counts as level 1 whatever the slot holds.
        if (g_battleDataManager.Entry(AbilityTableEntry).RowOrFirst(ability).U8(AbilityLevelled) == 0)
            return 1u | static_cast<u32>(slot.b) << 8 | 1u << 16;
        const i64 cap = g_battleDataManager.Constant(EffectiveLevelCap);
        const i64 effective = std::min<i64>(static_cast<i64>(slot.a) + slot.b, cap);
        return static_cast<u32>(slot.a) | static_cast<u32>(slot.b) << 8 |
               static_cast<u32>(std::clamp<i64>(effective, 0, 255)) << 16;
    }
    return 0;
}

void OrderArtsByDisplayOrder(u16* arts, u32 count, const u16* order, u32 orderLength) {
    if (count < 2 || count > MaxArts) return;
    u16 sorted[MaxArts];
    bool taken[MaxArts] = {};
    u32 n = 0;
    for (u32 i = 0; i < orderLength && n < count; ++i)
        for (u32 k = 0; k < count; ++k)
            if (!taken[k] && (arts[k] & 0x7FFF) == order[i]) {
                sorted[n++] = arts[k];
                taken[k] = true;
            }
    // An order that lacks an art (a list not built yet) must not lose it.
    for (u32 k = 0; k < count; ++k)
        if (!taken[k]) sorted[n++] = arts[k];
    for (u32 k = 0; k < count; ++k)
        arts[k] = sorted[k];
}

u32 CollectWeaponArts(u16* out, u32 max, DataRow item, const UNIT_PARAM& unit) {
    const u8 category = Category(item);
    if (out == nullptr || max == 0 || category < 1 || category > 20) return 0;
    const u32 packed = GetUnitAbilitySlotLevel(unit, category);
    if (packed == 0) return 0;
    const u8 artKind = g_battleDataManager.Entry(AbilityTableEntry).RowOrFirst(category).U8(AbilityArtKind);
    if (artKind == 0) return 0;
    const u32 level = packed & 0xFF;
    const DataTable actions = g_battleDataManager.Entry(ActionTableEntry);
    const DataTable kinds = g_battleDataManager.Entry(ActionKindTableEntry);
    u32 n = 0;
    for (i64 j = 0; j < actions.Count() && n < max; ++j) {
        const DataRow row = actions.Row(j);
        const u8 kind = row.U8(ActionKind);
        if (kind != artKind || kinds.RowOrFirst(kind).U8(KindIsArt) == 0) continue;
        const u16 classId = row.U16(ActionClass);
        if (classId != 0 && classId != unit.classId) continue;
        if (level < row.U8(ActionMinLevel)) continue;
        out[n++] = static_cast<u16>(j);
    }
    OrderArtsByDisplayOrder(out, n, DisplayOrder(), ORDER_LISTS::List5Searched);
    return n;
}

i32 ArtWeaponType(u32 artId) {
    const DataRow row = g_battleDataManager.Entry(ActionTableEntry).Row(artId);
    return row.valid() ? row.U8(ActionKind) : 0;
}

i32 ItemWeaponType(u32 itemId) {
    if (itemId == 0) return 0;
    const DataRow item = GetItemRecord(static_cast<ITEM_ID>(itemId));
    const u8 category = item.valid() ? Category(item) : 0;
    if (category < 1 || category > 20) return 0;
    const DataRow ability = g_battleDataManager.Entry(AbilityTableEntry).Row(category);
    return ability.valid() ? ability.U8(AbilityArtKind) : 0;
}

void UpdateHeldWeaponArts(UNIT_PARAM& unit) {
    u16 arts[HeldArtCount] = {};
    CollectHands(arts, HeldArtCount, unit);
    for (u32 i = 0; i < HeldArtCount; ++i)
        unit.heldArts[i] = static_cast<i16>(arts[i]);
}

u32 CollectHeldArts(u16* out, u32 max, const UNIT_PARAM& unit) {
    const u16 id = GetUnitId(unit);
    if (out == nullptr || id == 59 || id == 66) return 0;
    const u32 n = CollectHands(out, max, unit);
    OrderArtsByDisplayOrder(out, n, DisplayOrder(), ORDER_LISTS::List5Searched);
    return n;
}

} // namespace Kivo::Application
