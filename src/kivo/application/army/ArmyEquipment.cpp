#include "kivo/application/army/ArmyEquipment.h"

#include <cstring>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/WeaponArts.h"

namespace Kivo::Application {

namespace {

constexpr u32 SkillGroupByte = 7;
constexpr u32 SkillExclusionByte = 13;
constexpr u32 ItemCategoryByte = 2;
constexpr u32 ItemUniqueByte = 80;
constexpr u32 AbilityItemField = 4;
constexpr u16 LastItemAbility = 1731;
constexpr u8 RosterGuestFlag = 0x20;
constexpr int Flag1181Row = 1181;
constexpr u32 UnitUsableByte = 56;

ARMY_UNIT_SLOT* RosterSlotOf(const UNIT_PARAM* unit) {
    if (unit == nullptr || unit->rosterIndex < 0 || unit->rosterIndex >= static_cast<int>(ArmyRosterSlots))
        return nullptr;
    ARMY_UNIT_SLOT& slot = g_army.roster[unit->rosterIndex];
    return slot.inUse != 0 && &slot.param == unit ? &slot : nullptr;
}

void LeaveTally(u16 id) {
    // Abilities never leave the tally through equipment changes.
    if (id != 0 && !IsAbilityId(id)) RemoveStockItem(g_equippedStock.blocks[0], id);
}

u32 MaskOfUnit(const UNIT_PARAM& unit) {
    const u64 four = LookupFourUnitIds(unit);
    u16 ids[4];
    for (u32 k = 0; k < 4; ++k)
        ids[k] = static_cast<u16>(four >> (16 * k));
    return AbilityCategoryMask(ids);
}

bool IsSingleCopy(u16 id) {
    return id != 0 && !IsAbilityId(id) && GetItemRecord(id).U8(ItemUniqueByte) != 0;
}

} // namespace

bool IsInUsedRosterSlot(const UNIT_PARAM* unit) {
    return RosterSlotOf(unit) != nullptr;
}

u32 UnequipAll(UNIT_PARAM* unit, bool temporary) {
    if (unit == nullptr || (!temporary && !IsInUsedRosterSlot(unit))) return 0;
    bool removed = false;
    bool hands = false;
    for (int n = 0; n < 7; ++n) {
        const u16 id = unit->equipment.itemIds[n];
        if (id == 0) continue;
        SetEquipSlot(*unit, n, 0); // clears the slot bytes and recomputes the set bonus
        if (!temporary) LeaveTally(id);
        removed = true;
        hands = hands || n < 2;
    }
    if (hands) UpdateHeldWeaponArts(*unit);
    RevalidateAbilitySlots(unit);
    return removed ? 128 : 0;
}

u16* StripUnit(UNIT_PARAM* unit) {
    if (unit == nullptr) return nullptr;
    for (int n = 0; n < 7; ++n) {
        LeaveTally(unit->equipment.itemIds[n]);
        unit->equipment.itemIds[n] = 0;
        unit->equipment.first[n] = 0;
        unit->equipment.second[n] = 0;
    }
    for (u32 k = 0; k < 4; ++k) {
        unit->linkedIds[k] = 0;
        unit->linkedIdBytes[k] = 0;
        unit->linkedIdFlags[k] = 0;
    }
    for (int k = 0; k < 4; ++k) {
        ClearAbilitySlot(unit, k);
        unit->setSpells[k] = 0;
    }
    return unit->setSpells;
}

bool RemoveItemFromAllUnits(u16 id) {
    if (id == 0) return false;
    const u16 linkedAbility = GetAbilityForItem(id);
    const bool guestsCount = IsFlag1181Set();
    bool any = false;
    for (ARMY_UNIT_SLOT& slot : g_army.roster) {
        if (slot.inUse == 0) continue;
        UNIT_PARAM& p = slot.param;
        if ((p.flags & RosterGuestFlag) != 0 && !guestsCount) continue;
        bool changed = false;
        for (int n = 0; n < 7; ++n)
            if (p.equipment.itemIds[n] == id) {
                SetEquipSlot(p, n, 0);
                LeaveTally(id);
                changed = true;
            }
        for (u32 k = 0; k < 4; ++k) {
            if (p.linkedIds[k] == id) {
                p.linkedIds[k] = 0;
                p.linkedIdBytes[k] = 0;
                p.linkedIdFlags[k] = 0;
                changed = true;
            }
            if (linkedAbility != 0 && p.setSpells[k] == linkedAbility) {
                p.setSpells[k] = 0;
                changed = true;
            }
        }
        if (!changed) continue;
        RevalidateAbilitySlots(&p);
        RecalcUnitParam(p);
        any = true;
    }
    return any;
}

void RemoveSharedUniqueItems(ARMY_UNIT_SLOT& entry) {
    if (entry.inUse == 0) return;
    bool emptied = false;
    for (int n = 0; n < 7; ++n) {
        const u16 id = entry.param.equipment.itemIds[n];
        if (!IsSingleCopy(id) || GetStock(g_army.stock, id) == 0) continue;
        bool shared = false;
        for (const ARMY_UNIT_SLOT& other : g_army.roster)
            if (&other != &entry && other.inUse != 0 && CountIdInEquipment(other.param.equipment.itemIds, id) != 0)
                shared = true;
        if (!shared) continue;
        SetEquipSlot(entry.param, n, 0);
        emptied = true;
    }
    if (emptied) RecalcUnitParam(entry.param);
}

int SetRosterEquipSlot(bool set, int rosterIndex, u16 id, int slot) {
    if (rosterIndex < 0 || rosterIndex >= static_cast<int>(ArmyRosterSlots) || g_army.roster[rosterIndex].inUse == 0)
        return -1;
    UNIT_PARAM& p = g_army.roster[rosterIndex].param;
    if (set) {
        if (slot < 0 || slot >= 7) return -1;
    } else {
        slot = -1;
        for (int n = 0; n < 7 && slot < 0; ++n)
            if (p.equipment.itemIds[n] == id) slot = n;
        if (slot < 0) return -1;
        id = 0;
    }
    SetEquipSlot(p, slot, id);
    return slot;
}

void ClearStockRecord(EquippedStock& record) {
    std::memset(&record, 0, sizeof record);
}

u16 GetAbilityForItem(u16 itemId) {
    if (itemId == 0) return 0;
    const DataTable abilities = g_battleDataManager.abilityTable();
    for (u16 id = 1000; id <= LastItemAbility; ++id) {
        const DataRow row = abilities.Row(id - 1000);
        if (!row.valid()) break;
        if (row.U16(AbilityItemField) == itemId) return id;
    }
    return 0;
}

u32 AbilityCategoryMask(const u16 ids[4]) {
    const DataTable skills = g_battleDataManager.abilityKindTable();
    u32 mask = 0;
    for (u32 k = 0; k < 4; ++k) {
        if (ids[k] == 0) continue;
        const u32 group = skills.RowOrFirst(ids[k]).U8(SkillGroupByte);
        if (group < 24) mask |= 1u << group;
    }
    return mask;
}

u32 EquipmentCategoryMask(const UNIT_PARAM& unit) {
    u32 mask = 0;
    for (u16 id : unit.equipment.itemIds) {
        if (id == 0) continue;
        const u32 category = GetItemRecord(id).U8(ItemCategoryByte);
        if (category >= 1 && category <= 20) mask |= 1u << category;
    }
    return mask;
}

void DropSameGroupAbilities(u16 ids[4], u16 newId) {
    const DataTable skills = g_battleDataManager.abilityKindTable();
    const u8 exclusion = skills.RowOrFirst(newId).U8(SkillExclusionByte);
    if (exclusion == 0) return;
    for (u32 k = 0; k < 4; ++k)
        if (ids[k] != 0 && skills.RowOrFirst(ids[k]).U8(SkillExclusionByte) == exclusion) ids[k] = 0;
}

void ClearAbilitySlot(UNIT_PARAM* unit, int slot) {
    if (unit == nullptr || slot < 0 || slot >= 4 || unit->abilities.slots[slot].id == 0) return;
    const u32 before = MaskOfUnit(*unit);
    unit->abilities.slots[slot] = UNIT_ABILITY_SLOT{};
    UpdateArtsIfCategoriesChanged(unit, before, MaskOfUnit(*unit));
}

void SetAbilitySlot(UNIT_PARAM* unit, int slot, u16 id) {
    if (unit == nullptr || slot < 0 || slot >= 4) return;
    if (id == 0) {
        ClearAbilitySlot(unit, slot);
        return;
    }
    if (!IsInUsedRosterSlot(unit)) return;
    const u32 before = MaskOfUnit(*unit);
    if (unit->abilities.slots[slot].id != id) {
        u16 ids[4];
        for (u32 k = 0; k < 4; ++k)
            ids[k] = unit->abilities.slots[k].id;
        ids[slot] = 0;
        DropSameGroupAbilities(ids, id);
        ids[slot] = id;
        for (u32 k = 0; k < 4; ++k)
            if (unit->abilities.slots[k].id != ids[k]) {
                unit->abilities.slots[k] = UNIT_ABILITY_SLOT{};
                unit->abilities.slots[k].id = ids[k];
            }
    }
    UpdateArtsIfCategoriesChanged(unit, before, MaskOfUnit(*unit));
}

void RevalidateAbilitySlots(UNIT_PARAM* unit) {
    if (!IsInUsedRosterSlot(unit)) return;
    const u64 usable = LookupFourUnitIds(*unit);
    for (int k = 0; k < 4; ++k)
        if (unit->abilities.slots[k].id != 0 && static_cast<u16>(usable >> (16 * k)) == 0) ClearAbilitySlot(unit, k);
}

void UpdateArtsIfCategoriesChanged(UNIT_PARAM* unit, u32 before, u32 after) {
    if (unit == nullptr || before == after) return;
    const u16 id = GetUnitId(*unit);
    if (id == 59 || id == 66) return;
    const u32 worn = EquipmentCategoryMask(*unit);
    if (((before & worn) ^ (after & worn)) & 0xFFFFFF) UpdateHeldWeaponArts(*unit);
}

int AutoEquipUnit(UNIT_PARAM* unit) {
    if (!IsInUsedRosterSlot(unit)) return 0;
    ArmyStock others{};
    CountOthersEquipment(g_army, others, unit->rosterIndex);
    ArmyStock free = g_army.stock;
    for (u32 i = 0; i < StockItemSlots; ++i)
        free.itemCount[i] = free.itemCount[i] > others.itemCount[i] ? free.itemCount[i] - others.itemCount[i] : 0;
    for (u32 i = 0; i < ArmyAbilityCounts; ++i)
        free.spellCount[i] = free.spellCount[i] > others.spellCount[i] ? free.spellCount[i] - others.spellCount[i] : 0;
    for (u32 i = 0; i < sizeof free.secondBlockOwned; ++i)
        free.secondBlockOwned[i] = static_cast<u8>(free.secondBlockOwned[i] & ~others.secondBlockOwned[i]);
    for (u32 i = 0; i < sizeof free.instanceOwned; ++i)
        free.instanceOwned[i] = static_cast<u8>(free.instanceOwned[i] & ~others.instanceOwned[i]);
    // What the unit wore goes back to the tally's free copies before it is chosen again.
    for (int n = 0; n < 7; ++n) {
        LeaveTally(unit->equipment.itemIds[n]);
        SetEquipSlot(*unit, n, 0);
    }
    Kivo::Application::AutoEquipUnit(*unit, &free, true, nullptr);
    for (u16 id : unit->equipment.itemIds)
        if (id != 0) AddStockOfKind(g_equippedStock, id);
    RevalidateAbilitySlots(unit);
    UpdateHeldWeaponArts(*unit);
    RecalcUnitParam(*unit);
    return 1;
}

bool IsFlag1181Set() {
    return GetVariable(GameFlagWorkStore(), Flag1181Row) != 0;
}

u32 CheckUnitUsable(const UNIT_PARAM* unit) {
    if (unit == nullptr) return 0;
    if (GetUnitTableRow(GetUnitId(*unit)).U8(UnitUsableByte) == 0) return 5079;
    if (unit->templateMarker == 0) return 5074;
    return 0;
}

void MoveAbilityEntry(UNIT_PARAM* unit, int from, int to) {
    constexpr int Entries = static_cast<int>(sizeof(UNIT_ABILITY_RECORD::slots) / sizeof(UNIT_ABILITY_SLOT));
    if (unit == nullptr || from < 0 || to < 0 || from >= Entries || to >= Entries || from == to) return;
    UNIT_ABILITY_SLOT* slots = unit->abilities.slots;
    const UNIT_ABILITY_SLOT moved = slots[from];
    if (from < to)
        std::memmove(&slots[from], &slots[from + 1], sizeof(UNIT_ABILITY_SLOT) * static_cast<u32>(to - from));
    else
        std::memmove(&slots[to + 1], &slots[to], sizeof(UNIT_ABILITY_SLOT) * static_cast<u32>(from - to));
    slots[to] = moved;
}

UNIT_ABILITY_RECORD* ClearUnitSkillBlock(UNIT_PARAM* unit) {
    if (unit == nullptr) return nullptr;
    u8* block = reinterpret_cast<u8*>(&unit->abilities);
    std::memset(block + 1, 0, sizeof(UNIT_ABILITY_RECORD) - 1);
    std::memset(unit->heldArts, 0, sizeof unit->heldArts);
    return &unit->abilities;
}

void ClearValueEntry(UNIT_PARAM* unit, int index) {
    if (unit != nullptr && index >= 0 && index < 4) unit->setSpells[index] = 0;
}

void ClearSecondEntry(UNIT_PARAM* unit, int index) {
    if (unit == nullptr || index < 0 || index >= 4) return;
    unit->linkedIds[index] = 0;
    unit->linkedIdBytes[index] = 0;
    unit->linkedIdFlags[index] = 0;
}

void SetSecondEntry(UNIT_PARAM* unit, int index, u16 value) {
    if (unit == nullptr || index < 0 || index >= 4) return;
    unit->linkedIds[index] = value;
    unit->linkedIdBytes[index] = 100;
    unit->linkedIdFlags[index] = 0;
}

namespace {

constexpr u32 PersonalityByte = 80;

u32 Personality(const UNIT_PARAM& unit) {
    if ((unit.flags & UnitFlagSecondBlock) != 0) return 0;
    return GetUnitTableRow(unit.unitId).U8(PersonalityByte);
}

} // namespace

bool IsUnitId3(const UNIT_PARAM* unit) {
    return unit != nullptr && GetUnitId(*unit) == 3;
}

u32 GetUnitSelectTextId(const UNIT_PARAM* unit, bool special) {
    if (unit == nullptr) return 0;
    if (special && IsUnitId3(unit)) return 17000;
    const u32 p = Personality(*unit);
    return p != 0 ? p + 16299 : 16300;
}

u32 GetUnitClassChangeTextId(const UNIT_PARAM* unit) {
    if (unit == nullptr) return 0;
    const u32 p = Personality(*unit);
    return p != 0 ? p + 16099 : 16100;
}

namespace {

constexpr u8 FlagWordLeader = 0x20;
constexpr u32 ClassTierByte = 85;
constexpr u16 Ability1147 = 1147;
constexpr u32 StageEntryBytes = 44;
constexpr u32 StageHeaderBytes = 16;

u32 UnitVariant(const UNIT_PARAM& unit) {
    return (unit.flags >> 3) & 3u;
}

u32 ClassTier(const UNIT_PARAM& unit) {
    return g_battleDataManager.classTable().RowOrFirst(unit.classId).U8(ClassTierByte);
}

i32 LoadI32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return static_cast<i32>(v);
}

} // namespace

u32 GetUnitCommentTextId(const UNIT_PARAM* unit, u32* randomState) {
    if (unit == nullptr) return 0;
    if (unit->templateMarker == 0) return 13077;
    const u32 p = Personality(*unit);
    if (p != 0) return (unit->variantFlags & FlagWordLeader) != 0 ? p + 15999 : p + 13026;
    const u32 base = ClassTier(*unit) > 1 ? 13018 : GetUnitClassValue(*unit) != 0 ? 13009 : 13000;
    const u32 v = UnitVariant(*unit);
    if (v == 0) return base;
    // Only the variant lines draw: the generator moves for them alone.
    u32 scratch = 0;
    const u32 r = BattleRandom(randomState != nullptr ? randomState : &scratch) % 3;
    return base + 3 * (v - 1) + r;
}

u32 GetUnitCommentTextId2(const UNIT_PARAM* unit, bool alt) {
    if (unit == nullptr) return 0;
    const u32 p = Personality(*unit);
    const u32 a = alt ? 1 : 0;
    if (p != 0) return 2 * p + a + 14016;
    const u32 base = ClassTier(*unit) > 1 ? 14012 : GetUnitClassValue(*unit) != 0 ? 14006 : 14000;
    const u32 v = UnitVariant(*unit);
    return base + a + (v == 2 ? 2 : v == 3 ? 4 : 0);
}

bool IsUnitLeaderLike(const UNIT_PARAM* unit) {
    return unit != nullptr && ((unit->variantFlags & FlagWordLeader) != 0 || GetUnitId(*unit) == 1);
}

u32 CheckAbility1147Action(const UNIT_PARAM* unit, const char** name) {
    if (unit == nullptr) return 0;
    if (unit->templateMarker != 0) return 5062;
    if (!IsInUsedRosterSlot(unit)) return 5064;
    if (BuildSameGroupUnitList(nullptr, unit, true) == 0) return 5088;
    if (HasItem(g_army, Ability1147)) return 0;
    if (name != nullptr) *name = GetItemName(Ability1147, true, false);
    return 5063;
}

u8* MarkUnitArtsKnown(const UNIT_PARAM* unit) {
    if (!IsInUsedRosterSlot(unit)) return nullptr;
    u8* bits = GetGameImageState().armyPart->roster[unit->rosterIndex].part192;
    for (const i16 art : unit->heldArts) {
        if (art <= 0 || static_cast<u32>(art) >= sizeof(ROSTER_SAVE_PART::part192) * 8) continue;
        bits[art >> 3] = static_cast<u8>(bits[art >> 3] | (1u << (art & 7)));
    }
    return bits;
}

void RecalcUnitAndSync(UNIT_PARAM* unit) {
    if (unit != nullptr) RecalcUnitParam(*unit);
}

i32 GetStageTableValue(const u8* table, u64 size, i32 stageIndex) {
    if (table == nullptr) return 11;
    if (stageIndex < 0 || size < StageHeaderBytes) return 0;
    const u64 count = static_cast<u32>(LoadI32(table + 12));
    const u64 room = (size - StageHeaderBytes) / StageEntryBytes;
    for (u64 i = 0; i < count && i < room; ++i) {
        const u8* e = table + StageHeaderBytes + i * StageEntryBytes;
        if (LoadI32(e) == stageIndex) return LoadI32(e + 4);
    }
    return 0;
}

} // namespace Kivo::Application
