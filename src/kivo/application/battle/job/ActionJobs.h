#pragma once
// Carrying out a chosen command frame by frame: each step of the action starts as a unit
// performance, the jobs wait for the performances (which apply the results), the camera and a
// triggered stage event, run the follow-ups and close the action and the turn.
#include "common/Types.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
struct TurnContext;
}

namespace Kivo::Application::BattleJobs {

// The execution tree of a command the player chose: camera, the steps, the stage event, the
// action's end, the look back at the unit.
class UserContorlActionJob : public BattleStateCompositeJob {
public:
    UserContorlActionJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    void OnEnd() override;

    Battle* battle;
    TurnContext* turn;
    // Hit points when the action began, for the headless run's record of what it did.
    u16 hpBefore[30] = {};
};

// Logs (verbose level 1) every unit whose hit points differ from `before`, under `who`; false
// when none changed.
bool LogHitPointChanges(const Battle& battle, const u16 before[30], const char* who);

// Receives the result masks of every executed step (the computer side's summary).
struct ActionStepObserver {
    virtual ~ActionStepObserver() = default;
    virtual void OnStep(const u32 masks[8]) = 0;
};

// One action step after another, each followed by its own after-action job.
class ActionProcJob : public BattleStateDoWhileJob {
public:
    ActionProcJob(const ActionExecEnv& env, ActionContext* context, UNIT* unit, ActionStepObserver* observer)
        : env(env), context(context), unit(unit), observer(observer) {}
    void OnBegin() override;
    void BuildQueue() override;

    ActionExecEnv env;
    ActionContext* context;
    UNIT* unit;
    ActionStepObserver* observer;
    u8 firstStep = 1;
    u8 done = 0;

private:
    // The observer, if any, gets the step's result masks.
    void Observe();
};

class WaitExecActionJob : public BattleStateAtomicJob {
public:
    explicit WaitExecActionJob(Battle* battle) : battle(battle) {}
    bool IsFinished() override;

    Battle* battle;
};

// Waits for the step to settle, then closes it (or replays a no-effect step) and adds the
// follow-ups: the end wait, the bonus card effects and the search for the fallen.
class AfterActionJob : public BattleStateCompositeJob {
public:
    AfterActionJob(Battle* battle, const ActionExecEnv& env, ActionContext* context)
        : battle(battle), env(env), context(context) {}
    u32 Update() override;
    bool IsFinished() override { return done != 0 && index >= count; }

    Battle* battle;
    ActionExecEnv env;
    ActionContext* context;
    u8 done = 0;
};

class WaitActionEndJob : public BattleStateAtomicJob {
public:
    WaitActionEndJob(Battle* battle, ActionContext* context) : battle(battle), context(context) {}
    bool IsFinished() override;

    Battle* battle;
    ActionContext* context;
};

// A replay step without effect: its results' follow-up flags go to the follow-up list, 30
// frames apart, then the use is closed without points shown.
class FlashbackNoEffectJob : public BattleStateDoWhileJob {
public:
    FlashbackNoEffectJob(Battle* battle, ActionContext* context) : battle(battle), context(context) {}
    void OnBegin() override;
    void BuildQueue() override;

    Battle* battle;
    ActionContext* context;
    i32 cursor = 0;
};

class DamageResultEventJob : public BattleStateAtomicJob {
public:
    explicit DamageResultEventJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override;

    Battle* battle;
    u8 eventRunning = 0;
    i32 countdown = 0;
};

// The pick-ups of every unit that can move, and the end of the turn for a unit that cannot.
class ActionEndJob : public BattleStateCompositeJob {
public:
    ActionEndJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;

    Battle* battle;
    TurnContext* turn;
};

// 60 frames without control, then the turn ends once the unit is idle.
class DisableContorlJob : public BattleStateCompositeJob {
public:
    DisableContorlJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    u32 Update() override;

    Battle* battle;
    TurnContext* turn;
};

class DisableContorlWaitJob : public BattleStateJob {
public:
    explicit DisableContorlWaitJob(TurnContext* turn) : turn(turn) {}
    u32 Update() override;
    bool IsFinished() override { return finished != 0; }
    bool IsSuspended() override { return false; }

    TurnContext* turn;
    u8 finished = 0;
};

// The control handlers the intervention runs; the command menu and free mode install them.
// Each answers the next control code (29 keeps the current one).
struct InterventionHandlers {
    i32 (*commandRoot)(Battle& battle, TurnContext& turn) = nullptr;
    // True when the free mode asks for the command menu.
    bool (*freeMode)(Battle& battle, TurnContext& turn) = nullptr;
    i32 (*freeModeInput)(Battle& battle, TurnContext& turn) = nullptr;
    // The next code after an action: 18 when the turn is over, else the command-menu decision.
    i32 (*afterAction)(Battle& battle, TurnContext& turn) = nullptr;
};
void SetInterventionHandlers(const InterventionHandlers& handlers);

// The player stepping in during an automatic battle.
class InterventionJob : public BattleStateAtomicJob {
public:
    InterventionJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    void OnStep() override;
    void OnEnd() override;
    bool IsFinished() override;

    Battle* battle;
    TurnContext* turn;
    i32 countdown = 0;
    i32 code = 4;

private:
    void AfterAction();
};

struct AutoActionList {
    struct Entry {
        u8 kind = 0; // 3 ability, 4 item
        u16 id = 0;
        u16 chance = 0;
    };
    static constexpr u32 Capacity = 14;
    Entry entries[Capacity];
    u32 count = 0;
    u32 cursor = 0;

    // False when the entry is already listed or the list is full.
    bool Add(u8 kind, u16 id, u16 chance);
};

// The unit's automatic actions of kind `trigger` (1 the reaction at the turn's start, 0 the
// auto list later in the turn).
class AutoTriggerActionJob : public BattleStateDoWhileJob {
public:
    AutoTriggerActionJob(Battle* battle, TurnContext* turn, u32 trigger)
        : battle(battle), turn(turn), trigger(trigger) {}
    void OnBegin() override;
    void BuildQueue() override;

    Battle* battle;
    TurnContext* turn;
    u32 trigger;
    AutoActionList list;
    ACTION_REF fired[16] = {};
    u32 firedCount = 0;
};

// The unit's auto list: its abilities, then up to four category-5 items of its equipment, with
// their chances raised by its kind-14 cards; none under a status that forbids auto actions.
void BuildAutoActionList(AutoActionList& list, const UNIT& unit);
// The next entry from the cursor whose roll passes and whose action is usable; kind 0 none.
ACTION_REF PickAutoAction(AutoActionList& list, u32* random, Battle& battle, UNIT& unit);
// Whether the unit can use the action from its own cell and it would change something.
bool IsAutoActionUsable(Battle& battle, UNIT& unit, const ACTION_REF& action);

} // namespace Kivo::Application::BattleJobs
