#pragma once
// Small questions about the units of a battle: when a unit counts as present, finding units by
// id, slot and cell, who acts next, the rewards of a defeat and how far a unit's actions reach.
// Every scan walks the 30 slots in order and answers the first match.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

class UNIT;
class Battle;

// In use and not withdrawn.
bool IsUnitActive(const UNIT* unit);
// Active, and in the sneak-in mode also without a battle entry record that keeps it off the
// field (byte 155 of the record).
bool IsUnitOnField(const UNIT* unit);
// The unit's battle entry record (196 bytes of the entry file), null when it has none.
const u8* GetUnitEntry(const UNIT& unit);
// The first unit of record 0 in use (active with `activeOnly`) whose unit id, cut to 16 bits,
// is `id`; null when none or before the records exist.
UNIT* FindBattleUnitById(int id, bool activeOnly);
UNIT* FindUnitBySlot(int slot, bool activeOnly);
UNIT* FindActiveUnitAtCell(int x, int y);
// The active unit of the live record whose own link index is `link`; null for a negative one.
UNIT* FindUnitByLinkIndex(int link);
// The grid's blocking object of the cell; null off the map.
OBJECT* GetCellOccupant(const Battle& battle, PackedCell cell);
int CountUnitsAbleToAct(const Battle* battle);
int CountEnemiesAbleToAct();

// Scans over a unit array.
int CollectUnitCells(const UNIT* units, int side, u32* cells, int excludeIndex);
const UNIT* FindUnitById(const UNIT* units, int id);
// Among the units that can take a turn, the smallest turn-order value; the lower slot on a tie.
const UNIT* FindNextActor(const UNIT* units);
// The slots of the units that can take a turn ordered by turn-order value; from the first one
// of side 1, the run of side-1 entries. Answers its length.
int ListNextPlayerActors(const UNIT* units, u8* indices);
// The packed cell of the first active unit with unit id 1; all bits set when none.
u32 GetLeaderCell(const UNIT* units);
// Current magic points = maximum x constant 304 / 100, for every active unit.
void ResetMagicPoints(UNIT* units);
int MaxEffectiveLevel(const UNIT* units, int side);
// The relation of the battle rules, rating a against b (1: opposed). The rules install it;
// without it units of different sides are opposed.
using UnitRelationRule = int (*)(const UNIT& a, const UNIT& b);
void SetUnitRelationRule(UnitRelationRule rule);
bool AreUnitsHostile(const UNIT& a, const UNIT& b);
// The relation itself: 1 opposed, -1 when the rules define none, else 0.
int GetUnitRelation(const UNIT& a, const UNIT& b);
// Every unit able to act and hostile to `unit` holds status 4 or 5 (true when there is none).
bool AllHostilesHeld(const UNIT* units, const UNIT& unit);
// Active units whose side bit (1 << side) is in the mask and that are able to act.
int CountAbleUnits(const UNIT* units, u32 sideMask);
// Whether `side` may take `extra` more units into the battle: the stage must have reserve
// entries left, the side's units plus `extra` must stay below the battle's unit limit and,
// with a stage record, its summoned count plus `extra` below the stage's force limit.
bool CanSideFieldMore(const Battle* battle, int side, int extra);

// The rewards of defeating `defeated` by its level lead over the attacker (over the best
// side-1 level without one): constant rows 13-17 (A) and 18-22 (B), 0 for a side-1 defeat or an
// attacker of another side.
int CalcDefeatRewardA(const UNIT* attacker, const UNIT& defeated, const UNIT* units);
int CalcDefeatRewardB(const UNIT* attacker, const UNIT& defeated, const UNIT* units);

// Equipment look-ups: position 0-6, 0 above; by slot kind the second hand counts as slot 1 only
// when it holds category 22 and as slot 7 only when it does not.
u16 GetEquipmentId(const UNIT_PARAM& param, int position);
u16 GetEquipmentIdBySlotKind(const UNIT_PARAM& param, int position);

// The battle's affordability test: the unit has the hit and magic points of the action's cost.
bool CanPayAction(const UNIT& unit, const ACTION_REF& action);
// The class-action restriction of the battle rules for a trait and an action (true: allowed).
// The rules install it; without it every action is allowed.
using ActionAllowedRule = bool (*)(u8 trait, const ACTION_REF& action);
void SetActionAllowedRule(ActionAllowedRule rule);
// `trait` is non-zero, one of the four trait bytes and allowed for the action.
bool HasTraitAndAllowed(const u8* traits, u8 trait, const ACTION_REF& action);
// shape | horizontal << 8 | vertical << 16 of the action for the unit: the action's word (the
// defaults 1, 2, 1 under the fixed-reach trait), widened by the long-reach trait and, for
// area shape 12 of kind-4 actions, by the ability's level.
u32 GetActionReachWord(const UNIT& unit, const ACTION_REF& action);
// (high << 8) | low: low the smallest vertical reach + 1, high the largest horizontal reach over
// the hand items and the payable abilities.
u16 GetReachSpan(const UNIT& unit);
// (up << 8) | down of the action, each at most 32.
u16 GetVerticalReach(const UNIT& unit, const ACTION_REF& action);

// More scans: an active side-1 unit with ability 302 set; the sortie entries of the present
// player units ((roster << 8) | slot | share << 16 | has link class << 24); the roster indexes
// of the units in use; the units that can move, `slot` first.
bool HasPlayerAbility302(const UNIT* units);
int ListSortieEntries(const UNIT* units, u32* values);
int CollectRosterSlots(const UNIT* units, u8* out, int excludeSlot);
int ListOtherActors(const UNIT* units, u8* out, int slot);
// Active units of `side` that are down (status 0) and will not revive themselves: their pending
// action, if any, removes no status 0. Answers how many went into `out`.
int ListDownedUnits(const UNIT* units, const UNIT** out, int side);
// Bit i set when the leading byte of entry i (of `entrySize` bytes) of an eight-entry record is
// non-zero.
u8 PackEntryFlags(const u8* record, u32 entrySize);

// A target reference to a unit: {kind 2, slot, 0}.
struct TargetRef {
    u16 kind = 0;
    u16 slot = 0;
    u32 value = 0;
};
void InitTargetRef(TargetRef& ref, u16 unitSlot);
// Held to level cap 2, on side 1 and without a roster entry.
bool IsUnlistedPlayerUnit(const UNIT_PARAM& param);
u16 GetDefaultActionId(const UNIT& unit);
// The first hand item whose category is flagged in column 2 (primary) or 3 of the category
// table; else the class's default action, where 387 counts as none for the secondary one.
u16 GetAttackItemId(const UNIT& unit, bool primary);
bool HasFlaggedHandItem(const UNIT& unit);
bool HasFlaggedHandItemB(const UNIT& unit);
// The largest horizontal reach of the equipped items passing category test A (B); for A, the
// default action's when none does.
u8 GetBestWeaponReach(const UNIT& unit);
u8 GetBestWeaponReachB(const UNIT& unit);
u8 GetAbilityReach(const UNIT& unit);
// Equipped items whose record has byte 80 or 81 set.
int CountMarkedEquipment(const UNIT& unit);
// The unit becomes `character` (ids from 1000 in the second block) of class `classId`: its
// parameters and graphic id are derived again, and a side-1 unit of the first block has its
// portrait and unit graphic read again.
void SetUnitCharacterAndClass(UNIT& unit, u16 character, u8 classId);
// Statuses 59-66 (A), 70-77 (B) and 78-85 (C) as bits 1-8; B also abilities 31-38 in the
// ability slots of a unit that is not simulated.
u32 GetStatusMaskA(const UNIT& unit);
u32 GetStatusMaskB(const UNIT& unit);
u32 GetStatusMaskC(const UNIT& unit);
// Whether the unit may use ability 779 (1 or 0), asked only when one of its four ability slots
// holds an ability of 779's group; else 0.
u32 GetAbility779Value(const UNIT& unit);
// The unit's sprite palette byte, recomputed after its side, class or unit id changed.
void RecalcPaletteByte(UNIT& unit);

// Columns of the action table that the reach and cost rules read.
namespace ActionColumn {
constexpr u32 shape = 0;
constexpr u32 horizontal = 1;
constexpr u32 vertical = 2; // also the action-kind row of kind-3 actions
constexpr u32 costType = 7;
constexpr u32 cost = 8;
} // namespace ActionColumn
constexpr u32 ActionKindTableWord = 61;

// The item an action is made with: for abilities (kinds 3 and 4) whose action row names a
// weapon type (byte 2), the hand item of that category (the one with the larger byte 25 when
// both are, position 0 on a tie), else position 0's item; an item action's own id; position 0's
// item for other kinds.
u16 GetActionWeapon(const UNIT& unit, const ACTION_REF& action);
// The unit's phase pair summed, plus byte (phase - 1) of `row` for the battle's current phase
// (nothing in phase 0).
int GetPhaseStat(const UNIT& unit, const DataRow& row);
// Sets the used flag of the first of the unit's four once-a-battle entries with `id` whose flag
// is still clear.
void MarkAbilityUsed(UNIT& unit, u16 id);
// The battle information window with `text` for 180 frames (`longTime`) or 120, flags 0x101;
// forced open unless `force` is set and the battle does not ask for it.
void ShowBattleInfo(Battle& battle, const char* text, bool longTime, bool force);
// What the information window and the battle's pop-ups are to these queries; each may be absent.
struct BattleInfoServices {
    void (*showInfo)(const char* text, int frames, u32 flags, bool forced) = nullptr;
};
void SetBattleInfoServices(const BattleInfoServices& services);
// A parameter change drawn from [min, max]: kind 0-9 a stat, 10 and 11 the two 0-100 bytes.
struct RandomParamEffect {
    u8 kind = 0;
    i16 min = 0;
    i16 max = 0;
};
// Draws v in [min, max] with the battle's generator (0 becomes 1), applies it (kinds 10 and 11
// take v / 10), posts pop-up kind + 17 with the amount and, unless the kind is 0, 1, 10 or 11,
// shows the battle information window with row 22 of table 50. Answers the amount applied.
int ApplyRandomParamChange(UNIT& unit, const RandomParamEffect& effect, Battle& battle);
// The two units exchange side, roster index, graphic variant row, stat block and abilities;
// neither keeps a battle entry; both are derived again and take their palette byte anew.
void ExchangeUnitBattleParams(UNIT& unit, UNIT& other);

// The displayed name of a class: its class-text row's first label through the text manager (the
// label itself without one); an empty text without the tables.
const char* GetClassNameText(int classId);
// Title `variant` (0-2) of the class's text row (its first title when that one is empty),
// inside the surrounding text of text row 3670 when `decorate` asks for it and that row has
// one; cut to 63 characters and always terminated.
constexpr int ClassTitleSize = 64;
void GetClassTitle(char (&out)[ClassTitleSize], int classId, int variant, bool decorate);

} // namespace Kivo::Application
