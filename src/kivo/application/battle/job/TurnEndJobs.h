#pragma once
// The jobs that close a turn and follow an action: the battle-end check (a victory freezes the
// job tree, a defeat leaves it running so a rewind can go on), the fallen units taken off one
// at a time, the status-turn end, the damage flash, the weather step and the card ring's
// clearing after a pick-up.
#include "common/Types.h"
#include "kivo/application/battle/job/BattleStateJob.h"

namespace Kivo::Application {
class UNIT;
}

namespace Kivo::Application::BattleJobs {

enum class BattleEnd : u8 { None = 0, Victory = 1, Defeat = 2 };

// What the turn end hands to the battle's outer services: the victory and defeat sequences,
// the bonus tasks, the goal drop, the system message window and the release of finished map
// objects. They come with the battle's end scenes and HUD; each may be absent and is then
// skipped (the battle-end state still records the end).
struct TurnEndServices {
    void (*startVictory)(Battle& battle, u32 argument) = nullptr;
    void (*startDefeat)(Battle& battle) = nullptr;
    void (*updateBonusTasks)(Battle& battle) = nullptr;
    void (*claimGoalDrop)(Battle& battle, UNIT& unit) = nullptr;
    void (*showSystemMessage)(Battle& battle, u32 message) = nullptr;
    void (*releaseFinishedObjects)(Battle& battle) = nullptr;
    // The event system: starts the stage's pending events of a kind (1 turn start, 2 turn end,
    // 3 status turn end), true when one started; and the event-object bits as they stand now.
    bool (*startStageEvents)(Battle& battle, u32 kind) = nullptr;
    u8 (*eventObjectBits)(const Battle& battle) = nullptr;
};
void SetTurnEndServices(const TurnEndServices& services);

// The battle-end check; on an end the battle's phase becomes 22 and control row 22 is put in.
BattleEnd CheckBattleEnd(Battle& battle);
// Shows and clears the battle's pending system message.
void ShowPendingSystemMessage(Battle& battle);

class TurnEndCheckBattleEndJob : public BattleStateAtomicJob {
public:
    explicit TurnEndCheckBattleEndJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }
    bool IsSuspended() override { return halt != 0; }

    Battle* battle;
    u8 halt = 0;
};

// After an action: the falling units in slot order, each with its own camera and fall job.
class SearchDeadJob : public BattleStateDoWhileJob {
public:
    SearchDeadJob(Battle* battle, u32* random) : battle(battle), random(random) {}
    void BuildQueue() override;

    Battle* battle;
    u32* random;
    u8 done = 0;
};

class DeadUnitJob : public BattleStateAtomicJob {
public:
    DeadUnitJob(Battle* battle, u32* random, UNIT* unit) : battle(battle), random(random), unit(unit) {}
    void OnBegin() override;
    bool IsFinished() override;
    void OnEnd() override;

    Battle* battle;
    u32* random;
    UNIT* unit;
};

constexpr u32 TurnStartEvents = 1;
constexpr u32 TurnEndEvents = 2;
constexpr u32 StatusTurnEvents = 3;
constexpr u32 DamageResultEvents = 4;
// Starts the stage's pending events of `kind`; false when none started.
bool StartStageEvents(Battle& battle, u32 kind);
// Takes the event-object bits anew and marks them changed when they differ.
void RefreshEventObjectBits(Battle& battle);

// Waits while the events the turn's end started run, and three frames more.
class TurnEndEventJob : public BattleStateAtomicJob {
public:
    explicit TurnEndEventJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override { return countdown == 0; }

    Battle* battle;
    i32 countdown = 0;
};

// The turn start's events, only for a unit that outlives its status countdown.
class AttackTurnEventJob : public BattleStateAtomicJob {
public:
    AttackTurnEventJob(Battle* battle, const u8* survives) : battle(battle), survives(survives) {}
    void OnBegin() override;
    void OnStep() override;
    bool IsFinished() override { return countdown == 0; }
    void OnEnd() override;

    Battle* battle;
    const u8* survives;
    i32 countdown = 0;
};

class TurnEndBonusTaskUpdateJob : public BattleStateAtomicJob {
public:
    explicit TurnEndBonusTaskUpdateJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
};

class TurnEndBattleEventFlagUpdateJob : public BattleStateAtomicJob {
public:
    explicit TurnEndBattleEventFlagUpdateJob(Battle* battle) : battle(battle) {}
    void OnBegin() override { RefreshEventObjectBits(*battle); }
    bool IsFinished() override { return true; }

    Battle* battle;
};

// The end of a replayed turn: the flashback step plays it again.
class TurnEndRewindJob : public BattleStateAtomicJob {
public:
    explicit TurnEndRewindJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
};

// A unit whose state word is neither 0 nor 8 is falling.
bool IsUnitFalling(const UNIT& unit);

class StatusTurnEndJob : public BattleStateAtomicJob {
public:
    explicit StatusTurnEndJob(Battle* battle) : battle(battle) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }
    void OnEnd() override { RefreshEventObjectBits(*battle); }

    Battle* battle;
};

// A 15-frame flash; the unit's display counts it down.
class UnitFlashJob : public BattleStateAtomicJob {
public:
    explicit UnitFlashJob(UNIT* unit) : unit(unit) {}
    void OnBegin() override;
    bool IsFinished() override;

    UNIT* unit;
};

// The weather-chance row of an era: the chance (percent) of a step down and of staying. The
// table comes with the game data's weather rows; until it is installed the weather stays.
using WeatherChanceSource = bool (*)(u32 row, u8 out[2]);
void SetWeatherChanceSource(WeatherChanceSource source);
// The row an era reads: 2, 1, 3 for eras 1, 2, 3, else 0.
u32 WeatherChanceRow(u32 era);
// One draw: -1 below the step-down chance, +1 below 100 - the stay chance, else 0.
i32 DrawWeatherStep(u32* random, const u8 row[2]);

// The weather's step of a turn: after the weather period has passed, one draw of the era's row
// moves the level (1-5) down, keeps it or moves it up; the live battle shows the change.
void StepBattleWeather(Battle& battle, u32* random);

class UpdateWeatherJob : public BattleStateAtomicJob {
public:
    UpdateWeatherJob(Battle* battle, u32* random) : battle(battle), random(random) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    Battle* battle;
    u32* random;
};

// A ring that holds card 13 is emptied after the pick-up.
class AfterPickBuffCardJob : public BattleStateAtomicJob {
public:
    explicit AfterPickBuffCardJob(UNIT* unit) : unit(unit) {}
    void OnBegin() override;
    bool IsFinished() override { return true; }

    UNIT* unit;
};

} // namespace Kivo::Application::BattleJobs
