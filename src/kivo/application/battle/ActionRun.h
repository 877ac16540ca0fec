#pragma once
// Running a command: its steps tested one by one, each evaluated and handed to its performer,
// counters and follow-ups added on the way, and the result phase that shows what the step did.
#include "common/Types.h"
#include "kivo/application/battle/ActionContext.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct ActionLog;

// What every action step runs against.
struct ActionExecEnv {
    Battle* battle = nullptr;
    u32* random = nullptr; // null: no draws
    ActionLog* log = nullptr;
    const void* board = nullptr;
    u32 word = 0;
};

struct COMMAND_ID {
    ACTION_REF action{};
    PackedCell target;
    PackedCell second;
    u32 param = 0;
};

struct ActionStepInput {
    ACTION_REF action{};
    PackedCell aim;
    u32 param = 0;
};

// The aim and facing a command starts from: range kind 11 aims at the neighbour cell toward the
// target (the facing follows), every other kind at the target itself.
PackedCell AdjustAimCell(u16 mapSize, const UNIT& actor, const ACTION_REF& action, PackedCell target, u8& facing);
// 0 +x, 1 +y, 2 -x, 3 -y toward `to`; `fallback` for the same cell.
u8 FacingToward(PackedCell from, PackedCell to, u8 fallback);

// Logs the command, builds its steps, resets the run and adds the action's usage counts to the
// turn's counters (kind 4 into the second pair). Answers the aim.
PackedCell BeginCommand(Battle& battle, UNIT* unit, u64 counters[2], ActionContext& context, ActionLog* log,
                        const COMMAND_ID& command, bool instant);
void PrepareActionRun(ActionContext& context, Battle& battle, UNIT* unit, const ActionStepInput& input, bool flag);
// The run back to its start: no step taken, the evaluation and the result phase cleared, the
// follow-up ring empty.
void ResetActionRun(ActionRun& run, ActionContext* context);
// False when no step is left; otherwise the step is evaluated and its performance started.
bool RunNextActionStep(ActionRun& run, ActionExecEnv& env, FollowUpList& data, bool firstCall);
// The same without a performance: the next step is tested and evaluated only (a replay applies
// its results at once).
bool EvaluateNextActionStep(ActionRun& run, ActionExecEnv& env);
bool IsActionFinished(const ActionContext& context);
bool AllActionPerformancesSettled(const ActionEvaluation& evaluation, const Battle& battle);
// Appends {0, i} for the first result with an object hit or {1, i} for a cell effect; true when
// no result has either.
bool CollectResultMarks(const ActionEvaluation& evaluation, ActionHitList& hits);
namespace StepPathKind {
constexpr u8 None = 0;
constexpr u8 Area = 1;   // a thrown item: the cells around where it comes down
constexpr u8 Target = 2; // a shot: the object it hits
} // namespace StepPathKind
u8 GetStepPathKind(const ACTION_REF& action);
// One frame of the run's flight while its state word is 1: its landing creates the action's
// effect there (the handle is answered), the frame before an object is hit sets off the
// targets' parries, guards and evasions, its end closes the phase.
u32 StepResultPhase(ActionRun& run, ActionLog* log, Battle& battle, FollowUpList& data);
// The instant mode: the next step evaluated at once, without a performance; an unprepared run
// aims the action at the unit's own cell first. False when no step is left.
bool RunInstantAction(ActionRun& run, ActionExecEnv& env, FollowUpList& data, UNIT* unit, const ACTION_REF* action,
                      u32 value);
// The no-effect sound and log entry {2, 123, 0, code}, once per run.
void LogNoEffectOnce(ActionRun& run, ActionLog* log, u8 code);

} // namespace Kivo::Application
