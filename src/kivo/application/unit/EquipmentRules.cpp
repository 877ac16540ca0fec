#include "kivo/application/unit/EquipmentRules.h"

#include <algorithm>

#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitGraphic.h"
#include "kivo/application/unit/UnitParam.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

namespace {
constexpr u8 OffHandCategory = 22;
constexpr u8 FirstAccessory = 23;
constexpr u8 LastAccessory = 28;
constexpr u8 SpecialCategory = 29;
constexpr u32 TwoHanded = 13;
constexpr u32 SkillTableEntry = 13;
constexpr u32 ActionTableEntry = 23;
constexpr u32 EffectSlotKinds[3] = {42, 68, 94};
constexpr i64 AbilityLevelCap = 25;
constexpr i64 PointsPerLevel = 26;
constexpr u32 LastActionRow = 901;
constexpr u8 LevelUpStat11 = 15;
constexpr u32 ClassMask = 88;
constexpr u32 ClassBit = 96;
constexpr u32 OwnAction = 68;
constexpr u32 Charges = 70;
constexpr u32 ActionHeldBack = 36;
constexpr u16 FirstFallbackRow = 610;
constexpr u16 LastFallbackRow = 626;
constexpr u32 LevelCapByte = 96;
constexpr u32 SkillKind = 2;
constexpr u32 SkillAlias = 88;
constexpr u32 EntryFlagByte = 194;
constexpr u32 EntryRingBytes = 173; // bytes 173-176
constexpr u8 NotArmyItem = 2;       // equipment byte B

u8 Category(u16 id) {
    return id != 0 ? GetItemRecord(id).U8(ItemField::category) : 0;
}

void ClearSlot(UNIT_EQUIPMENT_RECORD& e, u32 s) {
    e.itemIds[s] = 0;
    e.first[s] = 0;
    e.second[s] = 0;
}

bool WeaponFlagged(u16 id) {
    return IsItemCategoryFlagA(id) || IsItemCategoryFlagB(id);
}

bool TidyAccessories(UNIT_EQUIPMENT_RECORD& e) {
    bool cleared = false;
    for (u32 s = 2; s <= 4; ++s) {
        if (e.itemIds[s] == 0) continue;
        for (u32 o = 2; o <= 5; ++o)
            if (o != s && e.itemIds[o] != 0 && Category(e.itemIds[o]) == Category(e.itemIds[s])) {
                ClearSlot(e, o);
                cleared = true;
            }
    }
    if (cleared) return true;
    for (u32 s = 2; s <= 5; ++s) {
        const u8 c = Category(e.itemIds[s]);
        if (e.itemIds[s] != 0 && (c < FirstAccessory || c > LastAccessory)) {
            ClearSlot(e, s);
            cleared = true;
        }
    }
    return cleared;
}
} // namespace

void TidyEquipment(UNIT_EQUIPMENT_RECORD& e) {
    u16* ids = e.itemIds;
    if (ids[6] != 0 && Category(ids[6]) != SpecialCategory) {
        ids[6] = 0;
        return;
    }
    if (TidyAccessories(e)) return;
    // Main hand.
    if (ids[0] != 0) {
        if (Category(ids[0]) == OffHandCategory) {
            if (ids[1] == 0) {
                ids[1] = ids[0];
                ids[0] = 0;
                return;
            }
            ids[0] = 0;
        } else if (!WeaponFlagged(ids[0])) {
            ids[0] = 0;
        } else if (GetItemRecord(ids[0]).U8(TwoHanded) != 0 && ids[1] != 0) {
            ids[1] = 0;
            return;
        }
    }
    // Off hand.
    if (ids[1] != 0 && Category(ids[1]) != OffHandCategory) {
        if (WeaponFlagged(ids[1])) {
            if (ids[0] == 0) {
                ids[0] = ids[1];
                ids[1] = 0;
            }
        } else {
            ids[1] = 0;
        }
    }
}

u32 ListSkillsGainedBetween(u16* out, u32 capacity, u32 group, u32 classId, i32 from, i32 to) {
    if (group < 1 || group > 21) return 0;
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    const u8 category = data.Entry(SkillTableEntry).RowOrFirst(group).U8(6);
    const DataTable actions = data.Entry(ActionTableEntry);
    u32 n = 0;
    for (u32 row = 1; row <= LastActionRow; ++row) {
        const DataRow a = actions.RowOrFirst(row);
        if (a.U8(2) != category) continue;
        const u16 cls = a.U16(124);
        if (cls != 0 && cls != classId) continue;
        const i32 level = a.U8(130);
        if (level <= from || level > to) continue;
        if (n < capacity) out[n] = static_cast<u16>(row);
        ++n;
    }
    return n;
}

AbilityPointGain AddAbilityPoints(UNIT_PARAM& param, u32 slot, i32 points) {
    AbilityPointGain gain;
    if (param.side != 1 || slot >= 10) return gain;
    const BATTLE_DATA_MANAGER& data = g_battleDataManager;
    const i32 cap = data.Constant(AbilityLevelCap);
    const i32 perLevel = data.Constant(PointsPerLevel);
    UNIT_ABILITY_SLOT& s = param.abilities.slots[slot];
    if (s.a >= cap) {
        s.a = static_cast<u8>(cap < 0 ? 0 : cap > 255 ? 255 : cap);
        s.c = 0;
        return gain;
    }
    const i32 total = static_cast<i32>(s.c) + points;
    s.c = static_cast<u16>(total < 0 ? 0 : total > 65535 ? 65535 : total);
    if (total < perLevel) return gain;
    ++s.a;
    s.c = 0;
    const u32 found = ListSkillsGainedBetween(gain.skills, 4, s.id, param.classId, s.a - 1, s.a);
    gain.count = found < 4 ? found : 4;
    if (gain.count > 0)
        param.stat11 = static_cast<u8>(param.stat11 + LevelUpStat11 > 100 ? 100 : param.stat11 + LevelUpStat11);
    return gain;
}

namespace {
constexpr u32 ChargesByte = 70;
i32 ItemCharges(const UNIT_EQUIPMENT_RECORD& e, u32 slot) {
    return e.itemIds[slot] != 0 ? GetItemRecord(e.itemIds[slot]).U8(ChargesByte) : 0;
}
} // namespace

void UseEquipmentCharge(UNIT_EQUIPMENT_RECORD& equipment, u32 slot) {
    if (slot >= 7) return;
    const i32 used = std::min(equipment.first[slot] + 1, ItemCharges(equipment, slot));
    equipment.first[slot] = static_cast<u8>(std::max(used, static_cast<i32>(equipment.first[slot])));
}

i32 GetRemainingCharges(const UNIT_EQUIPMENT_RECORD& equipment, u32 slot) {
    if (slot >= 7) return 0;
    return std::max(0, ItemCharges(equipment, slot) - equipment.first[slot]);
}

bool CanClassEquip(u16 item, u32 classId) {
    const i16 bit = g_battleDataManager.classTable().RowOrFirst(classId).I16(ClassBit);
    if (bit < 0 || bit > 63) return false;
    return ((GetItemRecord(item).U64(ClassMask) >> bit) & 1u) != 0;
}

u32 UnequipForbidden(UNIT_EQUIPMENT_RECORD& e, u16* out, u32 classId) {
    u32 n = 0;
    for (u32 s = 0; s < 7; ++s) {
        const u16 id = e.itemIds[s];
        if (id == 0 || CanClassEquip(id, classId)) continue;
        out[n++] = id;
        ClearSlot(e, s);
    }
    return n;
}

u16 GetActionWeaponId(const UNIT_PARAM& param) {
    const u16* ids = param.equipment.itemIds;
    if (ids[1] != 0 && Category(ids[1]) == OffHandCategory) return ids[1];
    if (ids[0] != 0 && IsItemCategoryFlagA(ids[0])) return ids[0];
    return 0;
}

u32 ListEquipmentActions(const UNIT_EQUIPMENT_RECORD& e, EquipmentAction* out) {
    const DataTable actions = g_battleDataManager.Entry(ActionTableEntry);
    u32 n = 0;
    for (u32 s = 0; s < 7; ++s) {
        const u16 id = e.itemIds[s];
        if (id == 0) continue;
        const DataRow record = GetItemRecord(id);
        const u16 action = record.U16(OwnAction);
        if (action == 0 || e.first[s] >= record.U8(Charges) || actions.RowOrFirst(action).U8(ActionHeldBack) != 0)
            continue;
        out[n++] = EquipmentAction{id, static_cast<u8>(s)};
    }
    return n;
}

u32 ListItemsWithActions(const UNIT_EQUIPMENT_RECORD& e, u16* out) {
    u32 n = 0;
    for (u32 s = 0; s < 7; ++s)
        if (e.itemIds[s] != 0 && GetItemRecord(e.itemIds[s]).U16(OwnAction) != 0) out[n++] = e.itemIds[s];
    return n;
}

void UnequipItemEverywhere(UNIT_EQUIPMENT_RECORD& e, u16 item) {
    for (u32 s = 0; s < 7; ++s)
        if (e.itemIds[s] == item) ClearSlot(e, s);
}

bool IsFallbackItemRow(u16 id) {
    return id >= FirstFallbackRow && id <= LastFallbackRow;
}

namespace {
u16 AbilityAction(u16 id) {
    ACTION_REF ref{};
    ref.Set(4, id, 0);
    return ref.derived;
}
} // namespace

bool AbilityHasEffectKind(u16 id, u8 kind) {
    const u16 action = AbilityAction(id);
    if (action == 0) return false;
    const DataRow row = g_battleDataManager.Entry(ActionTableEntry).RowOrFirst(action);
    for (u32 at : EffectSlotKinds)
        if (row.U8(at) == kind) return true;
    return false;
}

bool AnyEquippedAbilityHasEffect(const u16 ids[4], u8 kind) {
    for (u32 k = 0; k < 4; ++k)
        if (ids[k] != 0 && AbilityHasEffectKind(ids[k], kind)) return true;
    return false;
}

bool AnyEquippedAbilityHasAction(const u16 ids[4]) {
    for (u32 k = 0; k < 4; ++k)
        if (ids[k] != 0 && AbilityAction(ids[k]) != 0) return true;
    return false;
}

void RemoveClassInvalidAbilities(u16 ids[4], u16 classId) {
    for (u32 k = 0; k < 4; ++k) {
        const u16 action = ids[k] != 0 ? AbilityAction(ids[k]) : 0;
        if (action != 0 && !IsClassActionValid(classId, action)) ids[k] = 0;
    }
}

void RemoveFlaggedAbilities(u16 ids[4]) {
    for (u32 k = 0; k < 4; ++k)
        if (ids[k] != 0 && IsItemActionFlagged(ids[k])) ids[k] = 0;
}

u32 ListNonZeroProfileIds(const i16 ids[8], u16 out[8]) {
    u32 n = 0;
    for (u32 k = 0; k < 8; ++k)
        if (ids[k] != 0) out[n++] = static_cast<u16>(ids[k]);
    return n;
}

u32 ListProfileGrants(const UNIT_PARAM& unit, u32 out[2]) {
    const u8 main = unit.equipment.itemIds[0] != 0 ? GetItemRecord(unit.equipment.itemIds[0]).U8(2) : 0;
    const u8 off = unit.equipment.itemIds[1] != 0 ? GetItemRecord(unit.equipment.itemIds[1]).U8(2) : 0;
    u8 categories[2] = {};
    u32 c = 0;
    if (main != 0) categories[c++] = main;
    if (off != 0 && off != OffHandCategory && off != main) categories[c++] = off;
    const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
    u32 n = 0;
    for (u32 i = 0; i < c; ++i) {
        const u8 m = categories[i];
        if (m < 1 || m > 20) continue;
        for (u32 k = 0; k < 4; ++k) {
            const UNIT_ABILITY_SLOT& slot = unit.abilities.slots[k];
            if (slot.id != m) continue;
            if ((GetUnitParamAbilityValue(unit, m) & 0xFFFFu) == 0) break;
            const DataRow row = skills.RowOrFirst(m);
            const u32 level = row.U8(7) != 0 ? slot.a : 1u;
            const u8 kind = row.U8(6);
            if (kind != 0 && level != 0) out[n++] = level << 16 | kind;
            break;
        }
    }
    return n;
}

void ValidateProfileIds(i16 ids[8], u8 classId, const u32* grants, u32 count) {
    const DataTable actions = g_battleDataManager.Entry(ActionTableEntry);
    for (u32 k = 0; k < 8; ++k) {
        if (ids[k] == 0) continue;
        const DataRow row = actions.RowOrFirst(static_cast<u16>(ids[k]) & 0x7FFFu);
        const u16 forClass = row.U16(124);
        bool covered = false;
        for (u32 g = 0; g < count && !covered; ++g)
            covered = row.U8(2) == (grants[g] & 0xFFFFu) && (forClass == 0 || forClass == classId) &&
                      row.U8(130) <= (grants[g] >> 16);
        if (!covered) ids[k] = 0;
    }
}

void UpdateProfileIds(UNIT_PARAM& unit) {
    u32 grants[2] = {};
    const u32 n = ListProfileGrants(unit, grants);
    ValidateProfileIds(unit.heldArts, unit.classId, grants, n);
}

bool CanUseEquipmentAtLevel(const UNIT_PARAM& param, u8 r) {
    if (param.effectFlag == 0) return false;
    if (param.side != 1 && (param.flags & UnitFlagSecondBlock) == 0) return false;
    const ItemRecords* records = GetItemRecords();
    for (u32 s = 0; s <= 4; ++s) {
        const u16 id = param.equipment.itemIds[s];
        if (id != 0 && MakeItemInfo(records, id, r).belowCap) return true;
    }
    const u16 accessory = param.equipment.itemIds[5];
    return accessory != 0 && GetItemRecord(accessory).U8(LevelCapByte) > r;
}

u8 IsEntryFlagSet(const UNIT_PARAM& param) {
    const i8 index = static_cast<i8>(param.copyMarker);
    if (index >= 0) {
        const u8* record = g_entryManager.Record(index);
        return record != nullptr ? record[EntryFlagByte] : 0;
    }
    const u16 id = GetUnitId(param);
    for (i32 i = 0; i < g_entryManager.Count(); ++i) {
        const u8* record = g_entryManager.Record(i);
        if (record != nullptr && ks::util::loadLE16(record + EntryRecordColumn::unitId) == id)
            return record[EntryFlagByte];
    }
    return 0;
}

bool IsTurnRingReady(const UNIT& unit) {
    const u8* entry = GetUnitEntry(unit);
    if (entry == nullptr) return true;
    for (u32 b = EntryRingBytes; b < EntryRingBytes + 4; ++b)
        if (entry[b] == 0) return true;
    return RingHasRoom(unit.param.ring);
}

void CopyAbilitiesToListRecord(UNIT_ABILITY_SLOT area[4], const UNIT_ABILITY_SLOT* entries, u32 count) {
    const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
    for (u32 k = 0; k < count && k < 4; ++k) {
        const UNIT_ABILITY_SLOT& from = entries[k];
        const u16 alias = from.id != 0 ? skills.RowOrFirst(from.id).U16(SkillAlias) : 0;
        area[k] = UNIT_ABILITY_SLOT{alias != 0 ? alias : from.id, from.a, 0, from.c};
    }
}

u32 GetUnitKindWord(const UNIT_PARAM& param) {
    const AffinityEntry& kind = g_battleDataManager.GetRowDerivedData(param.classId, GetUnitId(param), param.flags);
    return static_cast<u32>(kind.b) << 16 | kind.a;
}

void RegisterUnitIds(UnitIdCollection& collection, int mode, const UNIT_PARAM& param, u32* random) {
    if (mode != 1) return;
    for (u16 id : param.equipment.itemIds)
        collection.AddEquipment(id, random);
    for (u16 id : param.setSpells)
        collection.AddId(id);
    for (u16 id : param.linkedIds)
        collection.AddId(id);
}

u32 ListAbilitiesOfKind4(u16 out[4], const UNIT_PARAM& param) {
    const u64 ids = LookupFourUnitIds(param);
    const DataTable skills = g_battleDataManager.Entry(SkillTableEntry);
    u32 n = 0;
    for (u32 k = 0; k < 4; ++k) {
        const u16 id = static_cast<u16>(ids >> (16 * k));
        if (id != 0 && skills.RowOrFirst(id).U8(SkillKind) == 4) out[n++] = id;
    }
    return n;
}

u32 GetUnitGraphicPair(u16 unitId, u8 classId, u8 classByte76, u8 side, u8 variantRow) {
    const u16 picture = CalcGraphicIdByClass(unitId, classId, classByte76, static_cast<u8>(variantRow & 0x1F), side);
    const u16 graphic = SelectUnitGraphic(UnitGraphicKey{unitId, classId, classByte76});
    return static_cast<u32>(graphic) << 16 | picture;
}

void RemoveItemFromArmyStock(ARMY& army, u8 side, u16 id) {
    if (id == 0 || side != 1 || IsItemFlag81Set(id)) return;
    RemoveStock(army, id);
}

void RemoveUnitItemsFromStock(const UNIT_PARAM& param, ARMY& army) {
    for (u16 id : param.linkedIds)
        RemoveItemFromArmyStock(army, param.side, id);
    for (u32 s = 0; s < 7; ++s) {
        const u16 id = param.equipment.itemIds[s];
        if ((param.equipment.second[s] & NotArmyItem) == 0) RemoveItemFromArmyStock(army, param.side, id);
    }
    for (u16 id : param.setSpells)
        RemoveItemFromArmyStock(army, param.side, id);
}

} // namespace Kivo::Application
