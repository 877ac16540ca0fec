#pragma once
// A computer-controlled turn as jobs: wait for the battle and the camera, wait for the
// background think, take its command into the turn, then play the command step by step with
// the action execution jobs (move, action, end facing).
#include "common/Types.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class Battle;
class UNIT;
struct TurnContext;
} // namespace Kivo::Application

namespace Kivo::Application::BattleJobs {

class AIControlRootJob : public BattleStateCompositeJob {
public:
    AIControlRootJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    u32 Update() override;

    Battle* battle;
    TurnContext* turn;
};

// The turn start's request that a think for the acting unit runs.
class KickAiJob : public BattleStateAtomicJob {
public:
    KickAiJob(Battle* battle, UNIT* unit) : battle(battle), unit(unit) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    UNIT* unit;
};

// The turn start's staleness check: a think started ahead for this turn is thought again when
// the live battle no longer matches the one it was thought on. Clears `thinkSlot` and
// `thinkHold` in every case; with `thinkHold` set the check is skipped once.
class BattlePreATJob : public BattleStateAtomicJob {
public:
    explicit BattlePreATJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
};

class WaitThinkEndJob : public BattleStateAtomicJob {
public:
    bool IsFinished() override;
};

// Collects the think: the command, the AI memory and the counter go into the turn, the battle
// and the acting unit.
class AiThinkJob : public BattleStateAtomicJob {
public:
    AiThinkJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* turn;
};

// One step of the command each time the queue runs dry, in order, until the steps are used up.
class AiCommandJob : public BattleStateDoWhileJob {
public:
    AiCommandJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void BuildQueue() override;

    Battle* battle;
    TurnContext* turn;
    u8 stepIndex = 0;
    // The movement area of the last move step, from the live grid.
    BestCostTable area{};
    CellBitMap reach{};

private:
    BattleStateJob* BuildAction(UNIT& unit, const ACTION_REF& step);
    BattleStateJob* BuildEnd(UNIT& unit);
    BattleStateJob* BuildMove(UNIT& unit, bool firstStep);
};

// What an action job calls before its action starts.
class AiActionKicker {
public:
    virtual ~AiActionKicker() = default;
    virtual void Kick(Battle* battle, UNIT* unit, TurnContext* turn) = 0;
};

class NormalAiActionKicker : public AiActionKicker {
public:
    void Kick(Battle* battle, UNIT* unit, TurnContext* turn) override;
};

class AiActionJob : public BattleStateCompositeJob, public ActionStepObserver {
public:
    AiActionJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    void OnStep(const u32 masks[8]) override;
    void OnEnd() override;

    Battle* battle;
    TurnContext* turn;
    NormalAiActionKicker kicker;
    u32 summary[4] = {}; // the result masks of the executed steps, joined
    // Hit points when the action began, for the headless run's record of what it did.
    static constexpr int SlotCount = 30;
    u16 hpBefore[SlotCount] = {};
    bool kicked = false;
};

class AiMoveJob : public BattleStateCompositeJob {
public:
    AiMoveJob(Battle* battle, TurnContext* turn, u8 cost) : battle(battle), turn(turn), cost(cost) {}
    void OnBegin() override;
    u32 Update() override;

    Battle* battle;
    TurnContext* turn;
    u8 cost;
    // The walk's path: the move performance reads it until the walk ends.
    MoveStep path[32] = {};
};

class AiSelectMoveJob : public BattleStateAtomicJob {
public:
    AiSelectMoveJob(Battle* battle, TurnContext* turn, MoveStep* path, u8 cost)
        : battle(battle), turn(turn), path(path), cost(cost) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* turn;
    MoveStep* path;
    u8 cost;
};

class AiAfterMoveJob : public BattleStateAtomicJob {
public:
    explicit AiAfterMoveJob(TurnContext* turn) : turn(turn) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    TurnContext* turn;
};

class AiFinishMoveJob : public BattleStateAtomicJob {
public:
    AiFinishMoveJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* turn;
};

class AiSelectDirJob : public BattleStateAtomicJob {
public:
    AiSelectDirJob(Battle* battle, TurnContext* turn) : battle(battle), turn(turn) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* turn;
};

} // namespace Kivo::Application::BattleJobs
