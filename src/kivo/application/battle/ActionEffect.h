#pragma once
// One effect slot of an action turned into one entry of a result: the target conditions, the
// hit step with its formulas and draws, the negation, what the effect kind does to the unit
// states of the forecast chain, and the bonus points of a first hit.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"

namespace Kivo::Application {

class UNIT;

struct EffectActorInfo {
    u32 cell = 0; // packed
    u32 facing = 0;
};
struct EffectTargetInfo {
    u32 cell = 0; // packed
};
struct EffectOutcome {
    u32 next = 0; // 1: an entry was added and the caller may go on with the next slot
    i32 extra = 0;
};

// A result holds four entries: a fifth is refused (nothing written, 0 answered).
EffectOutcome EvaluateActionEffect(ActionResult& result, const ActionEffectSlot& slot, EffectParams& params,
                                   const ForecastContext& context, const EffectActorInfo& actorInfo,
                                   const EffectTargetInfo& targetInfo, i32 order);

// The damage step of effect kind 1 on an opened entry.
void ApplyDamageEffect(ActionResult& result, ActionEffectEntry& entry, UnitOutcome& outcome,
                       const ActionEffectSlot& slot, const EffectParams& params, const ForecastContext& context,
                       UNIT* actor, UNIT* target, bool subjectHasFate);

// Changes the unit's forecast hit points by delta: the applied part; at 0 the unit takes its
// fate. 0 without a unit or states.
i32 ApplyStateHpChange(ActionResult& result, const ForecastContext& context, const UNIT* unit, const UNIT* other,
                       i32 delta);
void SetStateFateEx(ActionResult& result, const ForecastContext& context, const UNIT* unit, const UNIT* other,
                    i32 kind);

// Critical chances of the damage step.
bool CritChance(u32* random, const UNIT& actor, const UNIT* target, i32 damage);
bool CanCritical(const ACTION_REF& action);

// The sign scores of the battle and their bonus pairs (run-time data of the organize screens;
// none set: no bonus).
struct SignScoreTable {
    i8 scores[8] = {};
    i32 thresholds[4] = {};
    i32 values[5] = {};
};
void SetSignScoreTable(const SignScoreTable* table);
i32 SignScoreBonus(const SignScoreTable& table, u32 sign);

// The tactic conditions' test of a command's action.
bool ActionCategoryTest(u32 type, const ACTION_REF& action);

} // namespace Kivo::Application
