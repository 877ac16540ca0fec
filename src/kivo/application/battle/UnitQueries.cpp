#include "kivo/application/battle/UnitQueries.h"

#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ActionForecast.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyGraphics.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ItemUpgrade.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"
#include "kivo/platform/FormatText.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u8 ShieldCategory = 22;
constexpr u32 EntryOffFieldByte = 155;
constexpr int VerticalReachLimit = 32;
constexpr u8 HoveringMoveKind = 6;
constexpr u8 FixedReachTrait = 14;
constexpr u8 LongReachTrait = 8;
constexpr u16 LongReachAbility = 571;
constexpr u32 AbilityTableEntry = 13;
constexpr u32 AbilityGroupColumn = 88; // ability row, i16
constexpr u16 GroupedAbility = 779;

ActionAllowedRule g_actionAllowedRule = nullptr;
UnitRelationRule g_unitRelationRule = nullptr;

UNIT* LiveUnits() {
    return g_battleManager.battles != nullptr ? g_battleManager.battles[0].units : nullptr;
}

bool InUse(const UNIT& u) {
    return u.inUse != 0;
}

// An item's action is the action-table row of the item's own id; an upgraded item reaches as its
// base item does.
DataRow ActionRow(const ACTION_REF& action) {
    const u16 row = action.kind == 2 ? GetBaseItemId(action.id) : action.derived;
    return g_battleDataManager.Table(GameDataWord::actionTable).RowOrFirst(row);
}

u8 ItemCategory(ITEM_ID id) {
    return GetItemRecord(id).U8(ItemField::category);
}

ACTION_REF ItemAction(u16 item) {
    ACTION_REF ref{};
    ref.Set(2, item, 0);
    return ref;
}

int RewardByLead(const UNIT* attacker, const UNIT& defeated, const UNIT* units, i64 firstRow) {
    if (defeated.param.side == 1) return 0;
    if (attacker != nullptr && attacker->param.side != 1) return 0;
    const int l = GetEffectiveLevel(defeated.param);
    const int m = attacker != nullptr ? GetEffectiveLevel(attacker->param) : MaxEffectiveLevel(units, 1);
    const int d = l - m;
    const int step = d >= 4 ? 0 : d <= 0 ? 4 : 4 - d;
    return g_battleDataManager.Constant(firstRow + step);
}

// One attack means joins the span: the smallest vertical + 1 and the largest horizontal.
void Widen(u32 word, int& low, int& high) {
    const int horizontal = static_cast<i8>((word >> 8) & 0xFF);
    const int vertical = (word >> 16) & 0xFF;
    low = std::min(low, vertical + 1);
    high = std::max(high, horizontal);
}

} // namespace

bool IsUnitActive(const UNIT* unit) {
    return unit != nullptr && unit->inUse != 0 && unit->param.withdrawn == 0;
}

UNIT* FindUnitByLinkIndex(int link) {
    UNIT* units = LiveUnits();
    if (units == nullptr || link < 0) return nullptr;
    for (int i = 0; i < BattleUnitCount; ++i)
        if (IsUnitActive(&units[i]) && units[i].index == link) return &units[i];
    return nullptr;
}

const u8* GetUnitEntry(const UNIT& unit) {
    // The entry number is 1-based; units placed without an entry record of their own carry
    // their slot's number, past the records the entry file holds.
    if (unit.entryNumber == 0) return nullptr;
    return g_entryManager.Record(static_cast<i32>(unit.entryNumber) - 1);
}

bool IsUnitOnField(const UNIT* unit) {
    if (!IsUnitActive(unit)) return false;
    if (g_battleManager.battleMode != 2) return true;
    const u8* entry = GetUnitEntry(*unit);
    return entry == nullptr || entry[EntryOffFieldByte] == 0;
}

UNIT* FindBattleUnitById(int id, bool activeOnly) {
    UNIT* units = LiveUnits();
    if (units == nullptr) return nullptr;
    for (int i = 0; i < BattleUnitCount; ++i) {
        UNIT& u = units[i];
        if (!(activeOnly ? IsUnitActive(&u) : InUse(u))) continue;
        if (static_cast<u16>(GetUnitId(u.param)) == id) return &u;
    }
    return nullptr;
}

UNIT* FindUnitBySlot(int slot, bool activeOnly) {
    UNIT* units = LiveUnits();
    if (units == nullptr) return nullptr;
    for (int i = 0; i < BattleUnitCount; ++i) {
        UNIT& u = units[i];
        if ((activeOnly ? IsUnitActive(&u) : InUse(u)) && u.slot == slot) return &u;
    }
    return nullptr;
}

UNIT* FindActiveUnitAtCell(int x, int y) {
    UNIT* units = LiveUnits();
    if (units == nullptr) return nullptr;
    for (int i = 0; i < BattleUnitCount; ++i) {
        UNIT& u = units[i];
        if (IsUnitActive(&u) && u.cell.SignedX() == x && u.cell.SignedY() == y) return &u;
    }
    return nullptr;
}

OBJECT* GetCellOccupant(const Battle& battle, PackedCell cell) {
    const i32 x = cell.SignedX();
    const i32 y = cell.SignedY();
    if (x < 0 || y < 0 || static_cast<u32>(x) >= battle.grid.Width() || static_cast<u32>(y) >= battle.grid.Depth())
        return nullptr;
    return battle.grid.At(static_cast<u32>(x), static_cast<u32>(y)).occupant;
}

int CountUnitsAbleToAct(const Battle* battle) {
    if (battle == nullptr) return 0;
    int n = 0;
    for (const UNIT& u : battle->units)
        if (IsUnitActive(&u) && IsUnitAbleToAct(&u)) ++n;
    return n;
}

int CountEnemiesAbleToAct() {
    const UNIT* units = LiveUnits();
    if (units == nullptr) return 0;
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i)
        if (IsUnitActive(&units[i]) && units[i].param.side == 2 && IsUnitAbleToAct(&units[i])) ++n;
    return n;
}

int CollectUnitCells(const UNIT* units, int side, u32* cells, int excludeIndex) {
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (!InUse(u) || !IsUnitActive(&u) || u.param.side != side || !IsUnitAbleToMove(&u)) continue;
        if ((u.actionFlags & 0x08) != 0 || (excludeIndex >= 0 && u.slot == excludeIndex)) continue;
        cells[n++] = u.cell.Packed();
    }
    return n;
}

const UNIT* FindUnitById(const UNIT* units, int id) {
    for (int i = 0; i < BattleUnitCount; ++i)
        if (InUse(units[i]) && GetUnitId(units[i].param) == id) return &units[i];
    return nullptr;
}

const UNIT* FindNextActor(const UNIT* units) {
    const UNIT* best = nullptr;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (!InUse(u) || !CanTakeTurn(&u)) continue;
        if (best == nullptr || u.param.equipSum < best->param.equipSum) best = &u;
    }
    return best;
}

int ListNextPlayerActors(const UNIT* units, u8* indices) {
    u8 order[BattleUnitCount];
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i)
        if (InUse(units[i]) && CanTakeTurn(&units[i])) order[n++] = static_cast<u8>(i);
    // Stable, so equal values keep slot order as the choice of the next actor does.
    std::stable_sort(order, order + n,
                     [units](u8 a, u8 b) { return units[a].param.equipSum < units[b].param.equipSum; });
    int first = 0;
    while (first < n && units[order[first]].param.side != 1)
        ++first;
    int count = 0;
    for (int i = first; i < n && units[order[i]].param.side == 1; ++i)
        indices[count++] = units[order[i]].slot;
    return count;
}

u32 GetLeaderCell(const UNIT* units) {
    for (int i = 0; i < BattleUnitCount; ++i)
        if (IsUnitActive(&units[i]) && GetUnitId(units[i].param) == 1) return units[i].cell.Packed();
    return 0xFFFFFFFFu;
}

void ResetMagicPoints(UNIT* units) {
    const i64 percent = g_battleDataManager.Constant(304);
    for (int i = 0; i < BattleUnitCount; ++i) {
        UNIT& u = units[i];
        if (IsUnitActive(&u)) u.param.pool1 = static_cast<u16>(u.param.derived[1] * percent / 100);
    }
}

int MaxEffectiveLevel(const UNIT* units, int side) {
    int best = 0;
    for (int i = 0; i < BattleUnitCount; ++i)
        if (IsUnitActive(&units[i]) && units[i].param.side == side)
            best = std::max(best, static_cast<int>(GetEffectiveLevel(units[i].param)));
    return best;
}

int CountAbleUnits(const UNIT* units, u32 sideMask) {
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (IsUnitActive(&u) && u.param.side < 32 && ((sideMask >> u.param.side) & 1) && IsUnitAbleToAct(&u)) ++n;
    }
    return n;
}

int CalcDefeatRewardA(const UNIT* attacker, const UNIT& defeated, const UNIT* units) {
    return RewardByLead(attacker, defeated, units, 13);
}

int CalcDefeatRewardB(const UNIT* attacker, const UNIT& defeated, const UNIT* units) {
    return RewardByLead(attacker, defeated, units, 18);
}

u16 GetEquipmentId(const UNIT_PARAM& param, int position) {
    if (position < 0 || position > 6) return 0;
    return param.equipment.itemIds[position];
}

u16 GetEquipmentIdBySlotKind(const UNIT_PARAM& param, int position) {
    const u16 second = param.equipment.itemIds[1];
    if (position == 1) return ItemCategory(second) == ShieldCategory ? second : 0;
    if (position == 7) return ItemCategory(second) != ShieldCategory ? second : 0;
    return GetEquipmentId(param, position);
}

bool CanPayAction(const UNIT& unit, const ACTION_REF& action) {
    return CanAffordAction(unit, action);
}

void SetActionAllowedRule(ActionAllowedRule rule) {
    g_actionAllowedRule = rule;
}

bool HasTraitAndAllowed(const u8* traits, u8 trait, const ACTION_REF& action) {
    if (trait == 0 || std::find(traits, traits + 4, trait) == traits + 4) return false;
    return g_actionAllowedRule == nullptr || g_actionAllowedRule(trait, action);
}

u32 GetActionReachWord(const UNIT& unit, const ACTION_REF& action) {
    u32 shape = 1;
    u32 horizontal = 2;
    u32 vertical = 1;
    const bool simulated = IsUnitSimulated(unit);
    // A unit with the fixed-reach trait keeps the defaults whatever the action says.
    if (simulated || !HasTraitAndAllowed(unit.param.traits, FixedReachTrait, action)) {
        const DataRow row = ActionRow(action);
        if (row.valid()) {
            shape = row.U8(ActionColumn::shape);
            horizontal = row.U8(ActionColumn::horizontal);
            vertical = row.U8(ActionColumn::vertical);
        }
    }
    if (!simulated && HasTraitAndAllowed(unit.param.traits, LongReachTrait, action)) {
        horizontal += static_cast<u32>(g_battleDataManager.Constant(41));
        const u8 level = GetUnitAbilityLevel(unit.param, LongReachAbility);
        if (level >= 2) horizontal += static_cast<u32>(g_battleDataManager.Constant(42)) * (level - 1u);
    }
    if (shape == 12 && action.kind == 4)
        horizontal += static_cast<u32>(g_battleDataManager.Constant(247)) * GetUnitAbilityLevel(unit.param, action.id);
    return (shape & 0xFF) | ((vertical & 0xFF) << 16) | ((horizontal & 0xFF) << 8);
}

bool AllHostilesHeld(const UNIT* units, const UNIT& unit) {
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (&u == &unit || !IsUnitActive(&u) || !IsUnitAbleToAct(&u) || !AreUnitsHostile(unit, u)) continue;
        if (!u.HasStatus(4) && !u.HasStatus(5)) return false;
    }
    return true;
}

void SetUnitRelationRule(UnitRelationRule rule) {
    g_unitRelationRule = rule;
}

int GetUnitRelation(const UNIT& a, const UNIT& b) {
    if (g_unitRelationRule != nullptr) return g_unitRelationRule(a, b);
    return a.param.side != b.param.side ? 1 : 0;
}

bool AreUnitsHostile(const UNIT& a, const UNIT& b) {
    if (g_unitRelationRule != nullptr) return g_unitRelationRule(a, b) == 1;
    return a.param.side != b.param.side;
}

namespace {
// An action one of whose effect slots removes status 0.
bool IsRevivalAction(u16 action) {
    constexpr u8 RemoveStatusEffect = 19;
    if (action == 0) return false;
    ACTION_REF ref{};
    ref.Set(3, action, 0);
    const DataRow row = GetActionRow(ref);
    for (u32 i = 0; i < 3; ++i) {
        const ActionEffectSlot slot = ReadActionEffectSlot(row, i);
        if (slot.kind == RemoveStatusEffect && slot.param == 0) return true;
    }
    return false;
}
} // namespace

int ListDownedUnits(const UNIT* units, const UNIT** out, int side) {
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (!IsUnitActive(&u) || u.param.side != side || !u.HasStatus(0)) continue;
        if (!IsRevivalAction(u.pendingAction)) out[n++] = &u;
    }
    return n;
}

bool CanSideFieldMore(const Battle* battle, int side, int extra) {
    constexpr u32 StageForceLimit = 20; // stage record byte
    if (battle == nullptr || CountReserveEntries(g_entryManager) == 0) return false;
    int fielded = 0;
    for (const UNIT& u : battle->units)
        if (u.inUse != 0 && u.param.side == side) ++fielded;
    if (fielded + extra >= static_cast<int>(battle->unitLimit)) return false;
    const u8* stage = g_entryManager.currentStage;
    if (stage == nullptr) return true;
    const int spawned = side >= 0 && side < static_cast<int>(BattleForceCount) ? battle->forceSpawned[side] : 0;
    return spawned + extra < stage[StageForceLimit];
}

u32 GetAbility779Value(const UNIT& unit) {
    const DataTable abilities = g_battleDataManager.Entry(AbilityTableEntry);
    const i16 group = abilities.RowOrFirst(GroupedAbility).I16(AbilityGroupColumn);
    for (int i = 0; i < 4; ++i) {
        const u16 id = unit.param.abilities.slots[i].id;
        if (id != 0 && abilities.RowOrFirst(id).I16(AbilityGroupColumn) == group)
            return GetUnitParamAbilityValue(unit.param, GroupedAbility);
    }
    return 0;
}

void RecalcPaletteByte(UNIT& unit) {
    unit.paletteVariant = SelectPaletteVariant(unit.param);
}

u16 GetReachSpan(const UNIT& unit) {
    int low = 127;
    int high = 0;
    const u16 hand0 = unit.param.equipment.itemIds[0];
    const u32 w0 = GetActionReachWord(unit, ItemAction(hand0));
    const int h0 = static_cast<i8>((w0 >> 8) & 0xFF);
    const int v0 = (w0 >> 16) & 0xFF;
    // A short plain weapon in the first hand gives no span of its own.
    if (!(h0 < 3 && v0 < 2 && !IsItemCategoryFlagB(hand0))) {
        low = v0 + 1;
        high = std::max(h0, 0);
    }
    const u16 hand1 = unit.param.equipment.itemIds[1];
    const u32 w1 = GetActionReachWord(unit, ItemAction(hand1));
    const int h1 = static_cast<i8>((w1 >> 8) & 0xFF);
    const int v1 = (w1 >> 16) & 0xFF;
    if (h1 <= 2 && v1 <= 1) {
        if (IsItemCategoryFlagB(hand1)) {
            high = std::max(high, h1);
            if (v1 < low) low = v1 + 1;
        }
    } else {
        Widen(w1, low, high);
    }
    for (int i = 0; i < 4; ++i) {
        const u16 id = unit.param.abilities.slots[i].id;
        if (id == 0) continue;
        ACTION_REF ref{};
        ref.Set(3, id, 0);
        if (CanPayAction(unit, ref)) Widen(GetActionReachWord(unit, ref), low, high);
    }
    return static_cast<u16>((static_cast<u32>(high & 0xFF) << 8) | static_cast<u32>(low & 0xFF));
}

u16 GetVerticalReach(const UNIT& unit, const ACTION_REF& action) {
    int up = VerticalReachLimit;
    int down = VerticalReachLimit;
    const DataRow row = ActionRow(action);
    switch (action.kind) {
    case 5:
        up = down = row.U8(ActionColumn::vertical);
        break;
    case 3: {
        const u8 kind = row.U8(ActionColumn::vertical);
        if (kind >= 22 && kind <= 43) {
            const DataRow k = g_battleDataManager.Table(ActionKindTableWord).RowOrFirst(kind);
            up = k.U8(1);
            down = k.U8(2);
        }
        break;
    }
    case 2: {
        const DataRow c = g_battleDataManager.Table(GameDataWord::itemCategoryTable).RowOrFirst(ItemCategory(action.id));
        up = down = c.U8(7);
        break;
    }
    default:
        break;
    }
    if (unit.param.movementKind == HoveringMoveKind) ++up;
    if (unit.spriteKind != 1) ++down; // the body kind of the unit's class

    up = std::min(up, VerticalReachLimit);
    down = std::min(down, VerticalReachLimit);
    return static_cast<u16>((up << 8) | down);
}

bool UNIT::CanTakeTurn() const {
    return IsUnitOnField(this) && !HasStatus(1) && !HasStatus(4) && !HasStatus(11) && !HasStatus(14);
}

bool HasPlayerAbility302(const UNIT* units) {
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (!IsUnitActive(&u) || u.param.side != 1) continue;
        for (int k = 0; k < 4; ++k)
            if (u.param.abilities.slots[k].id == 302) return true;
    }
    return false;
}

int ListSortieEntries(const UNIT* units, u32* values) {
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        const bool present =
            IsUnitActive(&u) || (g_battleManager.battleMode == 1 && u.inUse != 0 && u.param.withdrawn == 2);
        if (!present || u.param.side != 1 || (u.param.flags & 0x20) != 0 || u.param.rosterIndex < 0) continue;
        values[n++] = (static_cast<u32>(u.param.rosterIndex) << 8) | u.slot |
                      (static_cast<u32>(u.param.side1Share) << 16) | (u.param.linkClass != 0 ? 1u << 24 : 0u);
    }
    return n;
}

int CollectRosterSlots(const UNIT* units, u8* out, int excludeSlot) {
    int n = 0;
    for (int i = 0; i < BattleUnitCount; ++i) {
        const UNIT& u = units[i];
        if (i == excludeSlot || !InUse(u) || (u.param.variantFlags & 0x20) != 0 || u.param.rosterIndex < 0) continue;
        out[n++] = static_cast<u8>(u.param.rosterIndex);
    }
    return n;
}

int ListOtherActors(const UNIT* units, u8* out, int slot) {
    int n = 0;
    if (slot >= 0 && slot < BattleUnitCount && IsUnitAbleToMove(&units[slot])) out[n++] = static_cast<u8>(slot);
    for (int i = 0; i < BattleUnitCount; ++i)
        if (i != slot && IsUnitAbleToMove(&units[i])) out[n++] = static_cast<u8>(i);
    return n;
}

u8 PackEntryFlags(const u8* record, u32 entrySize) {
    u8 bits = 0;
    for (u32 i = 0; i < 8; ++i)
        if (record[i * entrySize] != 0) bits = static_cast<u8>(bits | (1u << i));
    return bits;
}

void InitTargetRef(TargetRef& ref, u16 unitSlot) {
    ref = TargetRef{2, unitSlot, 0};
}

bool IsUnlistedPlayerUnit(const UNIT_PARAM& param) {
    return (param.flags & UnitFlagLevelCap2) != 0 && param.side == 1 && static_cast<u8>(param.rosterIndex) == 255;
}

u16 GetDefaultActionId(const UNIT& unit) {
    return GetUnitClassValue50(unit.param);
}

u16 GetAttackItemId(const UNIT& unit, bool primary) {
    const DataTable categories = g_battleDataManager.Table(GameDataWord::itemCategoryTable);
    for (int hand = 0; hand < 2; ++hand) {
        const u16 id = unit.param.equipment.itemIds[hand];
        if (id != 0 && categories.RowOrFirst(ItemCategory(id)).U8(primary ? 2 : 3) != 0) return id;
    }
    if (primary) return GetUnitClassValue50(unit.param);
    const u16 fallback = GetUnitClassValue50B(unit.param);
    return fallback == 387 ? 0 : fallback;
}

bool HasFlaggedHandItem(const UNIT& unit) {
    return IsItemCategoryFlagA(unit.param.equipment.itemIds[0]) || IsItemCategoryFlagA(unit.param.equipment.itemIds[1]);
}

bool HasFlaggedHandItemB(const UNIT& unit) {
    return IsItemCategoryFlagB(unit.param.equipment.itemIds[0]) || IsItemCategoryFlagB(unit.param.equipment.itemIds[1]);
}

namespace {

u8 HorizontalOf(const UNIT& unit, const ACTION_REF& ref) {
    return static_cast<u8>((GetActionReachWord(unit, ref) >> 8) & 0xFF);
}

u8 BestReach(const UNIT& unit, bool (*test)(ITEM_ID), bool fallback) {
    u8 best = 0;
    bool any = false;
    for (u16 id : unit.param.equipment.itemIds) {
        if (id == 0 || !test(id)) continue;
        any = true;
        best = std::max(best, HorizontalOf(unit, ItemAction(id)));
    }
    if (!any && fallback) best = HorizontalOf(unit, ItemAction(GetUnitClassValue50(unit.param)));
    return best;
}

u32 StatusBits(const UNIT& unit, int first) {
    u32 mask = 0;
    for (int i = 0; i < 8; ++i)
        if (unit.param.HasStatusBit(static_cast<u32>(first + i))) mask |= 1u << (i + 1);
    return mask;
}

} // namespace

u8 GetBestWeaponReach(const UNIT& unit) {
    return BestReach(unit, IsItemCategoryFlagA, true);
}

u8 GetBestWeaponReachB(const UNIT& unit) {
    return BestReach(unit, IsItemCategoryFlagB, false);
}

u8 GetAbilityReach(const UNIT& unit) {
    u8 best = 0;
    for (int i = 0; i < 4; ++i) {
        const u16 id = unit.param.abilities.slots[i].id;
        if (id == 0) continue;
        ACTION_REF ref{};
        ref.Set(3, id, 0);
        best = std::max(best, HorizontalOf(unit, ref));
    }
    return best;
}

int CountMarkedEquipment(const UNIT& unit) {
    int n = 0;
    for (u16 id : unit.param.equipment.itemIds) {
        if (id == 0) continue;
        const DataRow r = GetItemRecord(id);
        if (r.U8(80) != 0 || r.U8(81) != 0) ++n;
    }
    return n;
}

u32 GetStatusMaskA(const UNIT& unit) {
    return StatusBits(unit, 59);
}

u32 GetStatusMaskB(const UNIT& unit) {
    u32 mask = StatusBits(unit, 70);
    if (!IsUnitSimulated(unit))
        for (int k = 0; k < 4; ++k) {
            const u16 id = unit.param.abilities.slots[k].id;
            if (id >= 31 && id <= 38) mask |= 1u << (id - 30);
        }
    return mask;
}

u32 GetStatusMaskC(const UNIT& unit) {
    return StatusBits(unit, 78);
}

const char* GetClassNameText(int classId) {
    const char* label = g_battleDataManager.GetRowText(classId, 0);
    if (label == nullptr) return "";
    return g_textManager != nullptr ? g_textManager->GetText(label) : label;
}

void GetClassTitle(char (&out)[ClassTitleSize], int classId, int variant, bool decorate) {
    constexpr u32 TextTableWord = 37;
    constexpr i64 SurroundRow = 3670;
    auto resolve = [](const char* label) -> const char* {
        if (label == nullptr) return "";
        return g_textManager != nullptr ? g_textManager->GetText(label) : label;
    };
    const char* title = resolve(g_battleDataManager.GetRowText(classId, variant));
    const char* surround =
        decorate ? resolve(g_battleDataManager.Table(TextTableWord).Row(SurroundRow).Label(8)) : "";
    // Formatted at full length first, so a long title is cut rather than left out.
    char whole[4 * ClassTitleSize];
    if (surround[0] != '\0')
        Kivo::Platform::FormatText(whole, sizeof whole, surround, title);
    else
        std::snprintf(whole, sizeof whole, "%s", title);
    const u64 n = std::min<u64>(std::strlen(whole), ClassTitleSize - 1);
    std::memcpy(out, whole, n);
    out[n] = '\0';
}

// ---- Weapons, phases and parameter changes ----

namespace {
constexpr u32 ActionWeaponTypeColumn = 2;
constexpr u32 ItemWeaponRankColumn = 25;
constexpr u32 InfoLabelTable = 50;
constexpr i64 ParamChangeInfoRow = 22;
constexpr int ParamChangePopupBase = 17;
BattleInfoServices g_battleInfoServices;
} // namespace

u16 GetActionWeapon(const UNIT& unit, const ACTION_REF& action) {
    const u16 first = unit.param.equipment.itemIds[0];
    if (action.kind == 2) return action.id;
    if (action.kind != 3 && action.kind != 4) return first;
    const u8 type = ActionRow(action).U8(ActionWeaponTypeColumn);
    if (type == 0) return first;
    const u16 second = unit.param.equipment.itemIds[1];
    const bool a = first != 0 && ItemCategory(first) == type;
    const bool b = second != 0 && ItemCategory(second) == type;
    if (a && b)
        return GetItemRecord(second).U8(ItemWeaponRankColumn) > GetItemRecord(first).U8(ItemWeaponRankColumn) ? second
                                                                                                              : first;
    if (b) return second;
    return first;
}

int GetPhaseStat(const UNIT& unit, const DataRow& row) {
    int v = unit.param.phasePair[0] + unit.param.phasePair[1];
    const u32 phase = unit.battle != nullptr ? unit.battle->flowPhase : 0;
    if (phase != 0) v += row.U8(phase - 1);
    return v;
}

void MarkAbilityUsed(UNIT& unit, u16 id) {
    for (UNIT::AbilityUse& e : unit.abilityUses)
        if (e.id == id && e.used == 0) {
            e.used = 1;
            return;
        }
}

void SetBattleInfoServices(const BattleInfoServices& services) {
    g_battleInfoServices = services;
}

void ShowBattleInfo(Battle& battle, const char* text, bool longTime, bool force) {
    const int frames = longTime ? 180 : 120;
    // The battle asks for its windows to open whatever the caller says while it shows no speech.
    const bool forced = !force || battle.messageSuppression == 0;
    nn::diag::LogVerbose(1, "kivo: battle information: \"%s\" for %d frames", text ? text : "", frames);
    if (g_battleInfoServices.showInfo != nullptr) g_battleInfoServices.showInfo(text, frames, 0x101, forced);
}

int ApplyRandomParamChange(UNIT& unit, const RandomParamEffect& effect, Battle& battle) {
    const i32 low = std::min(effect.min, effect.max);
    const i32 high = std::max(effect.min, effect.max);
    i32 v = DrawRange(&battle.random, low, high + 1);
    if (v == 0) v = 1;
    UNIT_PARAM& p = unit.param;
    i32 applied = v;
    if (effect.kind == 10 || effect.kind == 11) {
        applied = v / 10;
        u8& byte = effect.kind == 10 ? p.stat10 : p.stat11;
        byte = static_cast<u8>(std::clamp<i32>(byte + applied, 0, 100));
    } else if (effect.kind == 0) {
        p.stat0Rows[3] = static_cast<u32>(std::max<i64>(0, static_cast<i64>(p.stat0Rows[3]) + applied));
    } else if (effect.kind < UnitStatCount) {
        u16& s = p.statBlock[3][effect.kind];
        s = static_cast<u16>(std::clamp<i32>(s + applied, 0, 0xFFFF));
    } else {
        return 0;
    }
    RecalcUnitParam(p);
    PostHudPopupMessage(&unit, effect.kind + ParamChangePopupBase, static_cast<u32>(applied));
    if (effect.kind > 1 && effect.kind != 10 && effect.kind != 11) {
        const char* label = g_battleDataManager.Table(InfoLabelTable).RowOrFirst(ParamChangeInfoRow).Label(0);
        ShowBattleInfo(battle, label != nullptr && g_textManager != nullptr ? g_textManager->GetText(label) : label, false,
                       false);
    }
    return applied;
}

void ExchangeUnitBattleParams(UNIT& unit, UNIT& other) {
    UNIT_PARAM& a = unit.param;
    UNIT_PARAM& b = other.param;
    std::swap(a.side, b.side);
    std::swap(a.rosterIndex, b.rosterIndex);
    const u16 va = a.variantFlags & 0x1F;
    const u16 vb = b.variantFlags & 0x1F;
    a.variantFlags = static_cast<u16>((a.variantFlags & ~0x1F) | vb);
    b.variantFlags = static_cast<u16>((b.variantFlags & ~0x1F) | va);
    std::swap(a.statBlock, b.statBlock);
    std::swap(a.stat0Rows, b.stat0Rows);
    std::swap(a.abilities, b.abilities);
    std::swap(a.traits, b.traits);
    std::swap(a.traitValues, b.traitValues);
    unit.entryNumber = 0;
    other.entryNumber = 0;
    RecalcUnitParam(a);
    RecalcUnitParam(b);
    RecalcPaletteByte(unit);
    RecalcPaletteByte(other);
}

void SetUnitCharacterAndClass(UNIT& unit, u16 character, u8 classId) {
    UNIT_PARAM& p = unit.param;
    constexpr u16 SecondBlockBase = 1000;
    if (character >= SecondBlockBase) {
        p.unitId = static_cast<u16>(character - SecondBlockBase);
        p.flags = static_cast<u8>(p.flags | UnitFlagSecondBlock);
    } else {
        p.unitId = character;
        p.flags = static_cast<u8>(p.flags & ~UnitFlagSecondBlock);
    }
    p.classId = classId;
    RecalcUnitParam(p);
    CalcUnitGraphicId(p);
    const bool portrait = p.side == 1 && (p.flags & UnitFlagSecondBlock) == 0;
    if (portrait) ReadResource(g_army, p);
    nn::diag::LogVerbose(1, "kivo: unit slot %u becomes character %u of class %u (graphic %u%s)", unsigned(unit.slot),
                         unsigned(character), unsigned(classId), unsigned(p.graphicId),
                         portrait ? ", its portrait read again" : "");
}

} // namespace Kivo::Application
