#pragma once
// One computer-controlled turn decided on the scratch battle: the actions the unit could use,
// every (cell, action, target) candidate scored by three gain/loss pairs, the best one picked
// by a selection mode, a move after the action, the facing at the end, and the command that
// the action execution runs.
#include "common/Types.h"
#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;
class UNIT;

struct AiActionEntry {
    ACTION_REF action{};
    i32 usability = 0; // 0 usable now, 7 usable but held back
};
constexpr u32 AiActionLimit = 256;

struct AiTerm {
    i32 value = 0;
    i16 multiplier = 0;
    i16 weight = 0;
};

struct AiWeights {
    UNIT* unit = nullptr;
    u16 wRemain = 0;
    u16 wValue = 0;
    u16 wCost = 0;
    u16 wTrait = 0;
};

// The plan of one turn.
struct AiThinkResult {
    PackedCell startCell{0xFFFF, 0xFFFF};
    i32 hp = 0;
    i32 mp = 0;
    u8 traits[8] = {};
    u8 movePresent = 0;
    ACTION_REF action{};
    PackedCell moveCell{0xFFFF, 0xFFFF};
    PackedCell targetCell{0xFFFF, 0xFFFF};
    u8 secondMovePresent = 0;
    PackedCell secondMoveCell{0xFFFF, 0xFFFF};
    u16 tacticAbility = 0;
    u16 tacticParam = 0;
    PackedCell tacticCell{0xFFFF, 0xFFFF};
    u8 tacticTry = 0;
};

// An order of the behaviour rules for the thinker.
struct AiOrder {
    i32 kind = 0; // 0 cell order, 1 candidate order
    u8 subkind = 0;
    PackedCell cell;
    u8 flags = 0; // bit 0: a single action; bit 2: stay near the post
    ACTION_REF action{};
    u8 onlyTarget = 0;
    u8 avoid[2] = {};
};

// The work of one plan selection. What the think keeps (the thinker, its parameters, random
// state, maps, unit evaluation, candidate cells and command) lives in the think context.
struct AiPlanState {
    AiThinkContext* context = &g_aiThinkContext;
    Battle* battle = nullptr; // the scratch battle
    i32 retryMode = 0;        // signed byte 96 of the unit's parameter row
    AiActionEntry actions[AiActionLimit];
    AiActionEntry retryActions[AiActionLimit];
    AiResultSet results;
    AiScorePair cellPairs[AiMapCells];
    i32 steps[AiMapCells];
    TargetCellList targetCells;
    // Rebuilds the value maps before every candidate, as a think without the shared maps would;
    // only the benchmark's comparison sets it.
    u8 rebuildPerCandidate = 0;
};

// Ability 192 (not hidden from the think) with weapons of the first category test in both
// hands, the second not an off-hand item.
bool IsDualWielding(const UNIT& unit);
u32 BuildCandidateActions(const UNIT& unit, const Battle* battle, AiActionEntry out[AiActionLimit]);
void BuildActionTerms(const AiWeights& weights, AiTerm terms[7], const ACTION_REF& action, i32 remaining);
// Each term's product is taken in 64 bits, then the sums saturate at the cap.
AiScorePair SumTerms(const AiTerm terms[7]);

// The thinker's reachable cells (reach mode 2: within two cells of its post), its own cell last.
void PrepareCandidateCells(AiPlanState& state, i32 reachMode);
// The value maps and unit evaluation of the current scratch battle for the thinker.
void PaintThinkMaps(AiPlanState& state);
// The objective map: the unit's goal distance to the battle's objective cell, when its parameters
// weigh the objective and the battle names one. False (the map as it was) otherwise.
bool PaintObjectiveMap(AiThinkContext& context, const Battle& battle, const UNIT& unit);
// Sets the bit of a listed id (13, 31, 49, 67, 85, 103, 123, 164: bits 0-7) in byte 6 of a
// unit's mark record (its AI block); any other id changes nothing. Bits once set stay set.
void SetListedIdBit(u8* markRecord, u16 id);
// The ids the battle's current command lists (its signed step count), marked on `unit` when it
// is not of side 1.
void MarkListedIds(const Battle& battle, UNIT& unit);
// Whether the sweep stands the unit on `cell` to weigh its actions from there: not on the terrain
// codes 86 and 87. The cell is still occupied and marked while it is looked at.
bool IsAiUsableCell(const Battle& battle, PackedCell cell);
void EvaluateCandidates(AiPlanState& state, AiResultSet& results, const AiWeights& weights,
                        const AiActionEntry* actions, u32 count, i32 threshold);
AiScorePair EvaluateTargetCell(AiPlanState& state, const AiWeights& weights, const ACTION_REF& action, PackedCell cell,
                               PackedCell target, bool flag, AiScorePair cache[30], u32& cached);

// Slot bits of the units hostile to the thinker or of undetermined relation.
void SetHiddenStatusMask(const AiPlanState& state);
u8 ChooseFacing(const AiPlanState& state, PackedCell cell);
void SelectPlan(AiPlanState& state, AiThinkResult& plan, const AiOrder* order, i32 threshold);
// The think's order: the behaviour rules of the parameter row's order set, then of the unit's
// AI override; the last forced command found becomes the order (a stay, or an action with its
// target), its flag bit 3 the unit's AI memory bit 0. False when neither forces one.
bool FindThinkOrder(AiPlanState& state, UNIT& unit, AiOrder& out);
// Units other than the order's only target, and the order's two avoided units, are ignored by
// the think. Answers how many it marked.
u32 MarkOrderExclusions(Battle& battle, const UNIT& thinker, const AiOrder& order);
void WriteThinkCommand(AiPlanState& state, const AiThinkResult& plan, u8 facing);

// The whole think for `unit` of the scratch battle: maps, candidates, plan and command, into
// the state's think context.
const AiCommand& ThinkUnitTurn(AiPlanState& state, Battle& scratch, UNIT& unit);

} // namespace Kivo::Application
