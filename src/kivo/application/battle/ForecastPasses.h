#pragma once
// The two effect passes of a forecast (an item's attack, or an action's up to three slots),
// the target's reactions that replace a result by one no-effect entry, the follow-up status
// entries, the persuasion chance and the action points.
#include "common/Types.h"
#include "kivo/application/battle/ActionEffect.h"
#include "kivo/application/battle/ActionRecords.h"

namespace Kivo::Application {

class UNIT;
struct ForecastUnitState;

// The target's statuses and traits as the passes see them: its forecast state's, or an empty
// set when it has none or its abilities do not count.
struct TargetStatusView {
    UNIT_STATUS_RECORD* statuses = nullptr;
    u8* traits = nullptr;
    u8* traitTurns = nullptr;
    u8 unsuppressed = 0;
    UNIT_STATUS_RECORD ownStatuses{};
    u8 ownTraits[4] = {};
    u8 ownTurns[4] = {};
};
void BuildTargetView(TargetStatusView& view, ForecastUnitState* state, bool unsuppressed);

u32 ForecastItemAction(ActionResult& result, const ForecastContext& context, const EffectActorInfo& actorInfo,
                       const EffectTargetInfo& targetInfo, TargetStatusView& view, const ACTION_REF& action,
                       EffectParams& params, const ActionUse& use);
u32 ForecastAbilityAction(ActionResult& result, const ForecastContext& context, const EffectActorInfo& actorInfo,
                          const EffectTargetInfo& targetInfo, TargetStatusView& view, const ACTION_REF& action,
                          EffectParams& params, const ActionUse& use);

u32 GetNullifyKind(const UNIT* target, const TargetStatusView& view, const ACTION_REF& action);
u32 GetEvadeKind(const UNIT* actor, const UNIT* target, const u8* targetTraits, const ACTION_REF& action);
void ApplyNullify(ActionResult& result, i16 targetIndex, u32 kind, TargetStatusView& view);
void ApplyEvade(ActionResult& result, i16 targetIndex, u32 kind, bool hasDerivedRow, u8* traits, u8* turns);
void AddFollowUpStatus(ActionResult& result, u16 status, const UNIT* target, ForecastUnitStates* states, i32 order);
u32 GetActorStatusElement(const UNIT& actor);
bool IsDrainAction(const DataRow& actionRow);
u8 BestAbilityAttribute(const UNIT_ABILITY_SLOT* slots);
u32 AbilityAttributes(const UNIT_ABILITY_SLOT* slots, u16 out[4]);
i32 CalcActionPoints(i32 amount, bool itemFlag, bool sameSide, i32 scale);
// 0 eligible, 1 an action of kind 4 the target's kinds do not take, 2 not a kind-4 action,
// 3 no chance.
u32 PersuadeEligibility(const ACTION_REF& action, const UNIT* actor, const UNIT* target);
void CalcPersuadeChance(ActionResult& result, u32* random, const UNIT& actor, const UNIT* target, UnitOutcome& outcome,
                        const ACTION_REF& action);

} // namespace Kivo::Application
