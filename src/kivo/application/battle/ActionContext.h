#pragma once
// A command as a short program of action steps: the defender's pre-emptive strikes, the actor's
// attack (once, with two weapons or doubled) and the counter-attacks of the units it hit; the
// evaluation of a step into up to 30 results over its target cells.
#include "common/Types.h"
#include "kivo/application/battle/ActionRecords.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct TargetCellList;

struct ActionStep {
    ACTION_REF action{};
    i16 targetX = 0;
    i16 targetY = 0;
    u32 param = 0;
    UNIT* owner = nullptr;
    UNIT* performer = nullptr;
    UNIT* answered = nullptr;
    i32 kind = 0; // 0 normal, 1 counter, 2 follow-up
    u8 followUps = 0;
    u8 counters = 0;
    u8 distinctCells = 0;
    u8 lastOfPair = 0;
    u8 pairedStep = 0;
    u8 optionFlag = 0;
    i32 percent = 100;
    u8 battleFlag = 1;
    u8 mainStep = 1;
    u8 passFlag = 0;
};

constexpr int ActionResultLimit = 30;

struct ActionEvaluation {
    ACTION_REF action{};
    Vec4 position;
    i32 facing = 0;
    u8 actorSlot = 255;
    u8 cancelled = 0;
    u8 mainStep = 0;
    ActionResult results[ActionResultLimit];
    i8 resultCount = 0;
    u8 targetCheck = 0;
    ForecastUnitStates unitStates;
    u32 cost = 0;
    u8 noRolls = 0;
};

constexpr int ActionStepLimit = 16;

struct ActionContext {
    ActionStep steps[ActionStepLimit];
    i8 stepCount = 0;
    // Appends a step; a seventeenth is dropped (false).
    bool Append(const ActionStep& step);
    void ClearSteps();
};

// The command's steps: the defender's strikes first (traits 19 and 50), then two weapons, a
// doubled action or the one step.
void BuildActionSteps(ActionContext& context, const Battle& battle, UNIT& unit, const ACTION_REF& action,
                      PackedCell target, u32 param, bool withBattleFlag);
// The counter step of every result with a counter chance, for a step whose hits may be countered.
void AddCounterSteps(ActionContext& context, const ActionStep& step, const ActionEvaluation& evaluation,
                     const Battle& battle);
// Whether a status-9 fumble cancels a normal step: one percent draw below constant 7.
bool RollStepFumble(const ActionStep& step, u32* random);

void InitActionEvaluation(ActionEvaluation& evaluation, const ACTION_REF* action, const UNIT* actor, i32 facing,
                          const Vec4& position, u8 noRolls, u8 mainStep);
// Forecasts the action over the target list into the evaluation's results (at most 30).
void ForecastActionOverTargets(ActionEvaluation& evaluation, UNIT* actor, const TargetCellList& list, Battle& battle,
                               u32* random, i32 aux, i32 percent, const ForecastOptions& options);

} // namespace Kivo::Application
