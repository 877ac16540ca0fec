#pragma once
// Helpers between an evaluated action step and the live battle: the element shift an action
// sets, turning a unit toward a cell, whether a target was knocked back, the hit-point cost of
// an action's type.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct ActionEvaluation;
struct ForecastUnitStates;

// shift[element - 1] = v held to -100..100, and the partner element (1 -> 2 ... 6 -> 1, 7 <-> 8)
// takes -(v / 2); nothing for element 0 or above 8.
void SetElementShift(i8 shift[8], u32 element, i32 v);
// Faces the unit toward the cell (nothing for its own cell).
void TurnToward(UNIT& unit, PackedCell cell);
// Some result with a target and an entry has a target outcome moved by knock-back with display
// 2 or 3.
bool HasKnockedBackTarget(const ActionResult* results, u32 count);
// For kinds 3 and 4: the row's cost when it is paid in hit points; otherwise 0.
u16 GetActionTypeHpCost(const ACTION_REF& action);

// Eight masks of an evaluation: 0 the slots of the target units in use; 1-7 by the target's
// object number: knocked back, noted, negated (9), dodged (7, 8), missed (10, 11), guarded (12),
// critical with an entry.
void BuildResultMasks(const ActionEvaluation& evaluation, const Battle& battle, u32 out[8]);
// Whether the evaluation changes anything against the recorded unit states: an entry of a
// significant kind, display or entry flag, other hit or magic points, or other statuses,
// traits or percentage.
bool EvaluationDiffers(const ActionEvaluation& evaluation, const ForecastUnitStates& recorded);

struct ActionExecEnv;

// Every trait slot holding `id` is cleared with its turn counter.
void RemoveTraitId(u8 traits[4], u8 values[4], u8 id);
// The actor's traits that take part in the step (kinds 1 and 3, then 7 and 8 for a main step),
// at most 16; and the element shift of a kind-3 action (row bytes 122 and 123).
void CollectActionTraits(ActionEvaluation& evaluation, const UNIT* actor);
void SetActionElementShift(ActionEvaluation& evaluation);

// Each of the result's two relation ids raises its byte of the table by rule constant 175 (the
// first) or 176 (the second), held to 0-100.
constexpr u32 RelationIdCount = 256;
void ApplyResultRelations(const ActionResult& result, u8 table[RelationIdCount]);
// Under the stage's first-strike rule, a kind-3 action of categories 1-10: rule 4 notes the first
// side (1 or 2) to act, rule 3 marks side 2 acting, rule 2 side 1.
void NoteFirstStrike(Battle& battle, const ACTION_REF& action, const UNIT* unit);
// The status each unit of an evaluated step would receive, by status and slot: the last entry
// adding status s to the unit in slot u is entries[s x 30 + u].
struct StatusOutcomeTable {
    UnitOutcome* entries[89 * 30] = {};
};
// The entry's actor outcome, then its target outcome, when it adds a status to a unit in use.
void RegisterStatusOutcomes(StatusOutcomeTable& table, const Battle& battle, ActionEffectEntry& entry);
// Only the registered outcome of each status and unit shows its pop-up.
void FlagStatusHandles(const StatusOutcomeTable& table);

// Ability points into slot `k` of the unit: more the further the slot is below the level cap;
// with `final` the points pop up with a sound and the unit is marked in the evaluation.
void GainAbilityPoints(ActionEvaluation& evaluation, UNIT& unit, u32 k, i32 amount, bool final);
// Closes the use of the action once its steps are done: charges, costs, traits used up,
// element balance, the ability-use marks and points, the status the action leaves.
void CommitActionUse(ActionEvaluation& evaluation, Battle& battle, bool final);
// GainAbilityPoints for bits 0-3 of `mask`, each slot by its ability's point value.
void GainAbilityPointsByMask(ActionEvaluation& evaluation, UNIT& unit, u32 mask, bool final);
// Ids outside the ability items (1000-1999).
bool IsNotAbilityId(u16 id);
// The ability held in slot `k` (0 for an empty slot or k past 3).
u16 GetEquippedAbility(const UNIT& unit, u32 k);

struct TargetCellList;
// The units on the listed cells that fail the condition of the action row's first effect slot
// of kind 48, 63 or 72 (0 without such a slot).
u32 CountAreaExclusions(const ActionEvaluation& evaluation, const Battle& battle, const TargetCellList& targets);
// 1 when a unit on a listed cell fails the condition of a kind-1 effect slot (or for an item
// attack); 0 for a list of at most one cell.
// Cell effects of results whose cell no unit (where this step's knock-backs leave it) or
// object takes get the free flag and, with a draw and bit 0 of `cardFlag`, a chance of a card.
void MarkCardDropCells(ActionResult* results, i32 count, const Battle& battle, u32* random, u8 cardFlag);
u8 CheckTargetList(const ActionEvaluation& evaluation, const TargetCellList& targets, const Battle& battle);

// The object part of a result: mode 0 the map-object hit (its hit is then shown), mode 1 the
// cell card drop; each acts once.
void ApplyResultObjectPart(const ActionExecEnv& env, ActionResult& result, u32 mode);
// Both object parts of every result, the hit without its log line or presentation.
void ApplyResultObjectParts(ActionEvaluation& evaluation, const ActionExecEnv& env);
// The evaluation on the battle at once, nothing shown: the performer's facing, every entry, and
// each target's reaction (knocked back or off the field, turned, the knock-back damage).
void ApplyResultsInstantly(ActionEvaluation& evaluation, const ActionExecEnv& env);
// One effect entry on the live battle: the reflector's trait, the outcomes on the target and the
// actor, the card the entry grants, the hit sound.
void ApplyEffectEntry(ActionResult& result, ActionEffectEntry& entry, const ActionExecEnv& env, bool show);
// The queued pop-ups of the units in use: dropped, or posted oldest first.
void DiscardPendingPopups(UNIT* units);
void FlushPendingPopups(UNIT* units);

} // namespace Kivo::Application
