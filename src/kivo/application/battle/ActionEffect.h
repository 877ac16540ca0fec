#pragma once
// One effect slot of an action turned into one entry of a result: the target conditions, the
// hit step with its formulas and draws, the negation, what the effect kind does to the unit
// states of the forecast chain, and the bonus points of a first hit.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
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
// With a random state only: a defeated side-1 unit may give up its sign (a roll below its grade
// chance); else a defeater of the same sign may win it.
void DefeatBonus(ActionResult& result, const ForecastContext& context, const UNIT* defeated, const UNIT* defeater);

// The units of `side` on the diamond of `radius` around `centre` (the centre aside), top row
// first and left to right, on the map, active and in play; with `trait`, only those holding
// it (never a simulated unit). Answers the count, at most `capacity` kept.
u32 CollectNearbyUnits(const ForecastContext& context, UNIT** out, u32 capacity, PackedCell centre, i32 radius,
                       u8 side, u8 trait);

// The ability-use marks of a unit: each marked element 1-20 whose usage column in `row` is set
// names an ability (row 0's column / 100), and the unit's slot holding it sets its bit (a
// simulated unit sets bit 0). The hit table (columns from byte 138) or the effect table (24).
void MarkAbilityUse(u32& mask, const UNIT* unit, const EffectMarks& marks, bool hitTable, u32 row);
void MarkAbilitySlot(u32& mask, const UNIT* unit, u16 ability);

// Critical chances of the damage step.
bool CritChance(u32* random, const UNIT& actor, const UNIT* target, i32 damage);
bool CanCritical(const ACTION_REF& action);
// An ability's critical roll (none when its row forbids it) and an item's (certain under the
// actor's critical traits for the action).
bool CritForAbility(u32* random, const UNIT& actor, const UNIT* target, const ACTION_REF& action, i32 damage);
bool CritForItem(u32* random, const UNIT& actor, const UNIT* target, const ACTION_REF& action, i32 damage);

// The sign scores of the battle and their bonus pairs (run-time data of the organize screens;
// none set: no bonus).
struct SignScoreTable {
    i8 scores[8] = {};
    i32 thresholds[4] = {};
    i32 values[5] = {};
};
void SetSignScoreTable(const SignScoreTable* table);
const SignScoreTable* GetSignScoreTable();
i32 SignScoreBonus(const SignScoreTable& table, u32 sign);

// One of the non-zero traits, chosen by one draw (0 when there is none; no draw without a
// random state: the first).
u8 PickTrait(const u8 traits[4], u32* random);
// Room on the field for `count` more units of a side: that many free unit slots.
bool CanPlaceForSide(const Battle* battle, u32 side, u32 count);

// The tactic conditions' test of a command's action.
bool ActionCategoryTest(u32 type, const ACTION_REF& action);

} // namespace Kivo::Application
