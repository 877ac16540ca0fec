#pragma once
// The battle's turn loop: the root cycles over sixteen lanes, each cycle advances wait time
// (one tick, then one expiry job per unit or map object whose event falls on it) and gives
// every due unit its twelve-job active turn; and the small timing jobs the builders share.
#include "common/Types.h"
#include "kivo/application/battle/WaitTime.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
struct AiCommand;
struct TurnContext;
class MAP_OBJECT;
} // namespace Kivo::Application

namespace Kivo::Application::BattleJobs {

// Runs for `frames` frames (fewer while fast-forward is on); 0 ends in its first frame.
class TimerJob : public BattleStateAtomicJob {
public:
    explicit TimerJob(i32 frames) : duration(frames) {}
    void OnBegin() override { remaining = duration; }
    void OnStep() override;
    bool IsFinished() override { return state != 0 && remaining <= 0; }

    i32 duration = 0;
    i32 remaining = 0;
};

// Until the unit's performance is idle (a unit without one has nothing to wait for).
class UnitIdleWaitJob : public BattleStateAtomicJob {
public:
    explicit UnitIdleWaitJob(UNIT* unit) : unit(unit) {}
    bool IsFinished() override;

    UNIT* unit = nullptr;
};

// An event door of the stage as the event data reports it: its event object number on the map
// background, its cell, and its trigger.
struct EventDoor {
    i32 objectNumber = -1;
    PackedCell cell{};
    u8 hasTrigger = 0;
    u8 triggerSet = 0; // the trigger's game flag reads 1
    u8 opened = 0;
    u8 currentStage = 0; // belongs to the stage being fought
};
// What the door job asks of the event data; without it the stage has no event doors.
struct EventDoorServices {
    u32 (*count)() = nullptr;
    bool (*door)(u32 index, EventDoor& out) = nullptr;
    u8 (*sceneMode)() = nullptr;
    // The door's opened bit and its trigger once its animation starts.
    void (*markOpened)(Battle& battle, u32 index) = nullptr;
};
void SetEventDoorServices(const EventDoorServices& services);
bool StageHasEventDoors();
// The doors `mode` opens (at most 3): mode 1 the triggered, unopened doors of the stage (only
// in scene modes 7 and 9), mode 0 the doors whose trigger is not set yet with a player unit of
// the wait list on their cell and not opened yet. Their object numbers go to `out`, their door
// indices to `indices` when given.
u32 CollectDoorsToOpen(const Battle& battle, u8 mode, i32 out[3], u32* indices = nullptr);

// Opens the doors of its mode and waits until every one's animation has finished.
class BgDoorOpenJob : public BattleStateAtomicJob {
public:
    BgDoorOpenJob(Battle* battle, u8 mode) : battle(battle), mode(mode) {}
    void OnBegin() override;
    bool IsFinished() override;

    Battle* battle;
    u32 opened = 0;
    i32 doors[3] = {-1, -1, -1};
    u8 mode;
};

// A step of the turn whose own job is not built yet: it ends in its first frame.
class PendingStepJob : public BattleStateAtomicJob {
public:
    explicit PendingStepJob(const char* name) : name(name) {}
    bool IsFinished() override { return true; }

    const char* name;
};

class SerialUnitUpdateRootJob : public BattleStateDoWhileJob {
public:
    explicit SerialUnitUpdateRootJob(Battle* battle) : battle(battle) {}
    void BuildQueue() override;

    Battle* battle = nullptr;
};

// Starts the idle lane with the fewest starts (the lowest number among equals) once every
// lane is idle.
class SerialUnitStartJob : public BattleStateAtomicJob {
public:
    explicit SerialUnitStartJob(Battle* battle) : battle(battle) {}
    void OnStep() override;
    bool IsFinished() override { return done != 0; }

    Battle* battle = nullptr;
    u8 done = 0;
};

// Runs every busy lane until all are idle.
class SerialUnitUpdateJob : public BattleStateAtomicJob {
public:
    explicit SerialUnitUpdateJob(Battle* battle) : battle(battle) {}
    void OnStep() override;
    bool IsFinished() override { return done != 0; }

    Battle* battle = nullptr;
    u8 done = 0;
};

// The lane index chosen for the next cycle; -1 while any lane is busy.
i32 ChooseIdleLane(const Battle& battle);
// The lane's jobs cleared, its turn reset, then the cycle (wait time unless `resume`).
void StartLane(Battle& battle, u32 lane, bool resume);

// One tick of wait time over the cycle's list, then one expiry job per event on that tick.
class UpdateWtJob : public BattleStateDoWhileJob {
public:
    UpdateWtJob(Battle* battle, const WaitList& list, u32* random);
    void OnBegin() override;
    void BuildQueue() override;

    Battle* battle = nullptr;
    u32* random = nullptr;
    WaitList list;
    u32 cursor = 0;
    i32 tick = 0;
};

class WtUnitJob : public BattleStateCompositeJob {
public:
    WtUnitJob(UNIT* unit, i32 tick, Battle* battle, u32* random)
        : unit(unit), tick(tick), battle(battle), random(random) {}
    void OnBegin() override;

    UNIT* unit;
    i32 tick;
    Battle* battle;
    u32* random;
};

class WtMapObjJob : public BattleStateCompositeJob {
public:
    WtMapObjJob(MAP_OBJECT* object, i32 tick, Battle* battle) : object(object), tick(tick), battle(battle) {}
    void OnBegin() override;

    MAP_OBJECT* object;
    i32 tick;
    Battle* battle;
};

// The unit's advance by the tick with its statuses taking effect.
class StatusTurnJob : public BattleStateAtomicJob {
public:
    StatusTurnJob(UNIT* unit, i32 tick, u32* random) : unit(unit), tick(tick), random(random) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    UNIT* unit;
    i32 tick;
    u32* random;
};

class StatusTurnMapObjJob : public BattleStateAtomicJob {
public:
    StatusTurnMapObjJob(MAP_OBJECT* object, i32 tick) : object(object), tick(tick) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    MAP_OBJECT* object;
    i32 tick;
};

// Whether the unit outlives its per-turn status countdown, tried on a copy of its statuses.
class UnitATStatusDeadCheckJob : public BattleStateAtomicJob {
public:
    UnitATStatusDeadCheckJob(UNIT* unit, u8* survives) : unit(unit), survives(survives) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    UNIT* unit;
    u8* survives;
};

// The unit's turn update: turn count, display flags, the status countdown with its effects.
class UnitUpdateATPerformJob : public BattleStateAtomicJob {
public:
    explicit UnitUpdateATPerformJob(UNIT* unit) : unit(unit) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    UNIT* unit;
};

// The camera to the acting unit as its turn starts (from overhead under statuses 0 and 2).
class LookATUnitJob : public BattleStateCompositeJob {
public:
    LookATUnitJob(Battle* battle, UNIT* unit) : battle(battle), unit(unit) {}
    void OnBegin() override;

    Battle* battle;
    UNIT* unit;
};

// The turn update; a unit that will not survive it is looked at and given time to fall.
class UnitUpdateATJob : public BattleStateCompositeJob {
public:
    UnitUpdateATJob(Battle* battle, UNIT* unit, const u8* survives) : battle(battle), unit(unit), survives(survives) {}
    void OnBegin() override;

    Battle* battle;
    UNIT* unit;
    const u8* survives;
};

// The start of the acting unit's turn: weather, the survival check, the turn-start automatic
// actions, its pending effect, pick-ups on its cell, the turn update, the automatic actions
// after it and the computer side's think check.
class PreAttackTurnJob : public BattleStateCompositeJob {
public:
    PreAttackTurnJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;

    Battle* battle;
    TurnContext* lane;
    u8 survives = 1;
};

// Looks at the acting unit and hands over the turn: an interruption asked for during a
// computer turn gives the player the intervention first; a unit that cannot move loses control.
class AttackTurnJob : public BattleStateDoWhileJob {
public:
    AttackTurnJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void BuildQueue() override;

    Battle* battle;
    TurnContext* lane;
    u8 built = 0;
};

// One active turn per due unit, in slot order, until none is due.
// Holds while an event script runs.
class EventBusyWaitJob : public BattleStateAtomicJob {
public:
    bool IsFinished() override;
};

// Applies the player's battle options of `mask` (bit 0 the speed, bit 1 the view and zoom).
class SetBattleOptionJob : public BattleStateAtomicJob {
public:
    explicit SetBattleOptionJob(u32 mask, u8* applied = nullptr) : mask(mask), applied(applied) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    u32 mask;
    u8* applied;
};

// The options applied between camera stops, after any event.
class ApplyBattleOptionJob : public BattleStateCompositeJob {
public:
    ApplyBattleOptionJob(Battle* battle, u32 mask) : battle(battle), mask(mask) {}
    // A job dropped before it applied gives its bits back, so they can be asked for again.
    ~ApplyBattleOptionJob() override;
    void OnBegin() override;

    Battle* battle;
    u32 mask;
    u8 applied = 0;
};
// The job alone; BattleManager::CreateApplyOptionJob keeps the bits asked for.
BattleStateJob* MakeApplyBattleOptionJob(Battle* battle, u32 bits);

// What the interrupt check asks of the HUD, the input and the battle's interrupt window. The
// battle menus install it; without it no hint shows and nothing interrupts.
struct InterruptServices {
    u8 (*hintState)() = nullptr; // 1: the hint is up
    void (*showHint)() = nullptr;
    bool (*inputBlocked)() = nullptr;
    bool (*interruptPressed)() = nullptr;
    // Opens the window with its "interrupt_in" animation, closing one still closing first.
    void (*openWindow)() = nullptr;
    bool (*windowShown)() = nullptr;
    // Plays "interrupt_out" and closes the window.
    void (*closeWindow)() = nullptr;
};
void SetInterruptServices(const InterruptServices& services);
const InterruptServices& GetInterruptServices();
// While a computer-controlled unit acts and no interruption is asked for yet: the hint shows
// and the interrupt input asks for one (control flag 0x80). True when it was asked for now.
bool RunInterruptCheck(Battle& battle);
// The interruption is over (the player's own turn came, or the intervention handed the turn
// back): the flag cleared and a shown window closed with its out animation.
void ClearInterruptRequest(Battle& battle);

class UpdateAllATUnitsJob : public BattleStateDoWhileJob {
public:
    UpdateAllATUnitsJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void BuildQueue() override;
    u32 Update() override;

    Battle* battle = nullptr;
    TurnContext* lane = nullptr;
};

// The battle's side of a turn's beginning: the acting unit, the cursor, the computer-control
// flag, the control flags and the turn counter.
void BeginUnitTurn(Battle& battle, UNIT& unit);

// Begins the unit's turn in the battle and the lane.
class InitATJob : public BattleStateAtomicJob {
public:
    InitATJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* lane;
};

// The turn start's moment into the battle manager's fortune ring (see SaveFortuneRing).
class SaveFortuneRingJob : public BattleStateAtomicJob {
public:
    SaveFortuneRingJob(Battle* battle, u8 unitSlot) : battle(battle), unitSlot(unitSlot) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    u8 unitSlot;
};

// The unit's pending effect, taken and cleared, played when there is one.
class PendingATJob : public BattleStateCompositeJob {
public:
    PendingATJob(Battle* battle, UNIT* unit, u32* random) : battle(battle), unit(unit), random(random) {}
    void OnBegin() override;

    Battle* battle;
    UNIT* unit;
    u32* random;
    u16 effect = 0;
};

// A replayed turn's beginning: the battle's side of it, the cell values from the cell map,
// then the logs and the lane's sub-record as InitATJob clears them.
class InitFlashbackATJob : public BattleStateAtomicJob {
public:
    InitFlashbackATJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* lane;
};

// The replay's turn update: the count-only status countdown tried on a copy, then the update,
// with time to fall for a unit that does not outlive it.
class FlashbackUnitUpdateATJob : public BattleStateCompositeJob {
public:
    FlashbackUnitUpdateATJob(UNIT* unit, u32* random) : unit(unit), random(random) {}
    void OnBegin() override;

    UNIT* unit;
    u32* random;
};

// The replay's turn-start events: only the event-object bits are taken anew.
class FlashbackAttackTurnEventJob : public BattleStateAtomicJob {
public:
    explicit FlashbackAttackTurnEventJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
};

// The start of a replayed turn: weather, camera, the automatic actions, events, the pending
// effect, the turn update and the card drop, without pick-ups and option changes.
class FlashbackPreAttackTurnJob : public BattleStateCompositeJob {
public:
    FlashbackPreAttackTurnJob(Battle* battle, UNIT* unit, TurnContext* lane) : battle(battle), unit(unit), lane(lane) {}
    void OnBegin() override;

    Battle* battle;
    UNIT* unit;
    TurnContext* lane;
};

// The controller of the turn: the player's control root or the computer's.
class UserOrAIJob : public BattleStateCompositeJob {
public:
    UserOrAIJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;

    Battle* battle;
    TurnContext* lane;
};

// After a player's turn: the turn is replayed on the computer side's scratch battle and the
// next unit's think posted when that unit is the computer's (its slot, or 30, in the battle's
// `thinkSlot`). A computer turn thought ahead when its command was collected.
class UserTurnEndPrecedeThinkingJob : public BattleStateAtomicJob {
public:
    UserTurnEndPrecedeThinkingJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    TurnContext* lane;
};

// The command a turn played, as a replay plays it: a computer turn's as its think wrote it; a
// player's from the turn's log (its move and action in the order they were taken, at most
// four steps with the end step), the decided target cells and the final facing.
void RecordTurnCommand(const Battle& battle, const TurnContext& lane, AiCommand& out);

// The turn's end: the acting unit is kept as the second acting unit, the lane's log as the
// battle's, reinforcements are sent in, and the unit takes its new wait from its equipment sum.
class TurnEndJob : public BattleStateCompositeJob {
public:
    TurnEndJob(Battle* battle, TurnContext* lane) : battle(battle), lane(lane) {}
    void OnBegin() override;

    Battle* battle;
    TurnContext* lane;
};

} // namespace Kivo::Application::BattleJobs
