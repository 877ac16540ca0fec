#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleFlowHooks.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/Reinforcements.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/TurnContext.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

std::vector<u32> g_victories;
int g_defeats = 0;
std::vector<u32> g_messages;

class TurnEndTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        w.table(25, 84).ensureRows(10);
        auto& constants = w.table(GameDataWord::gameConstantTable, 4);
        constants.ensureRows(8);
        constants.setI32(6, 0, 100); // the weather period
        LoadGameData(w);
        g_victories.clear();
        g_defeats = 0;
        g_messages.clear();
        TurnEndServices s;
        s.startVictory = [](Battle&, u32 argument) { g_victories.push_back(argument); };
        s.startDefeat = [](Battle&) { ++g_defeats; };
        s.showSystemMessage = [](Battle&, u32 message) { g_messages.push_back(message); };
        SetTurnEndServices(s);
        g_battleManager.battleMode = 0;
        battle->mapSize = 8 | (8 << 8);
        battle->endState.endRule = 1;
        battle->noCamera = 1;
    }
    void TearDown() override {
        SetTurnEndServices({});
        SetWeatherChanceSource(nullptr);
        g_battleManager.battleMode = 0;
        battle_test::BattleTest::TearDown();
    }
    UNIT& Put(int slot, u8 kind, u16 x) {
        UNIT& u = battle.Field(slot, kind == 1 ? 1 : 2);
        u.unitKind = kind;
        u.param.pool0 = 10;
        u.SetGridPosition(PackedCell{x, 1});
        u.SetPerform(PerformIdle, nullptr);
        return u;
    }
    CurrentBattle battle;
};

TEST_F(TurnEndTest, TheLastEnemyGoneIsAVictoryThatHaltsTheTree) {
    Put(0, 1, 0);
    UNIT& enemy = Put(1, 2, 3);
    TurnEndCheckBattleEndJob going(battle.get());
    going.Update();
    EXPECT_FALSE(going.IsSuspended()) << "an enemy is still able to act";
    EXPECT_EQ(battle->endState.phase, 0u);

    battle_test::GiveStatus(enemy, 1);
    TurnEndCheckBattleEndJob job(battle.get());
    job.Update();
    EXPECT_TRUE(job.IsSuspended());
    EXPECT_EQ(battle->endState.phase, 22u);
    EXPECT_EQ(g_victories, std::vector<u32>{0});
    EXPECT_EQ(battle->endState.ended, static_cast<u8>(BattleEnd::Victory));
}

TEST_F(TurnEndTest, DefeatRulesForTheHeroAndTheWholeSide) {
    struct Case {
        const char* name;
        u8 heroMustSurvive;
        u8 heroLives;
        bool heroOut;
        bool othersDown;
        u32 mode;
        BattleEnd end;
    };
    const Case cases[] = {
        {"all fine", 0, 1, false, false, 0, BattleEnd::None},
        {"hero out, must survive", 1, 1, true, false, 0, BattleEnd::Defeat},
        {"hero out, still alive", 0, 1, true, false, 0, BattleEnd::None},
        {"hero out and dead", 0, 0, true, false, 0, BattleEnd::Defeat},
        {"nobody left", 0, 1, false, true, 0, BattleEnd::Defeat},
        {"mode 1 ends through the victory", 1, 1, true, false, 1, BattleEnd::Defeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battle->endState = BattleEndState{};
        battle->endState.endRule = 1;
        battle->ruleSetup.heroMustSurvive = c.heroMustSurvive;
        g_battleManager.battleMode = c.mode;
        g_victories.clear();
        g_defeats = 0;
        UNIT& hero = Put(0, 1, 0);
        hero.param.unitId = 1;
        hero.param.templateMarker = c.heroLives;
        hero.param.withdrawn = c.heroOut ? 2 : 0;
        UNIT& other = Put(1, 1, 1);
        if (c.othersDown) {
            battle_test::GiveStatus(other, 0);
            battle_test::GiveStatus(hero, 0);
        }
        Put(2, 2, 5);
        TurnEndCheckBattleEndJob job(battle.get());
        job.Update();
        EXPECT_EQ(battle->endState.ended, static_cast<u8>(c.end));
        EXPECT_FALSE(job.IsSuspended()) << "a defeat leaves the tree running";
        if (c.end == BattleEnd::Defeat) {
            EXPECT_EQ(battle->endState.phase, 22u);
            EXPECT_EQ(g_defeats, c.mode == 1 ? 0 : 1);
            EXPECT_EQ(g_victories, c.mode == 1 ? std::vector<u32>{1} : std::vector<u32>{});
        }
    }
}

TEST_F(TurnEndTest, NoEndCheckWithoutAnEndRuleOrOutsideKindZero) {
    Put(0, 1, 0);
    battle->endState.endRule = 0;
    EXPECT_EQ(CheckBattleEnd(*battle), BattleEnd::None) << "no enemy, but the battle has no end check";
    battle->endState.endRule = 1;
    battle->endState.kind = 1;
    EXPECT_EQ(CheckBattleEnd(*battle), BattleEnd::None);
    battle->endState.kind = 0;
    EXPECT_EQ(CheckBattleEnd(*battle), BattleEnd::Victory);
}

TEST_F(TurnEndTest, FallenUnitsLeaveOneAtATime) {
    Put(0, 1, 0);
    UNIT& a = Put(4, 2, 3);
    UNIT& b = Put(9, 2, 5);
    for (UNIT* u : {&a, &b}) {
        u->param.pool0 = 0;
        u->pendingState[0] = 2;
    }
    battle->endState.pendingMessage = 77;
    SearchDeadJob job(battle.get(), &battle->random);
    int aGone = -1, bFalls = -1;
    int frame = 0;
    for (; frame < 1000; ++frame) {
        job.Update();
        if (job.IsFinished()) break;
        for (UNIT& u : battle->units)
            if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
        if (aGone < 0 && a.inUse == 0) aGone = frame;
        if (bFalls < 0 && b.perform != nullptr && b.perform->kind == PerformDead) bFalls = frame;
        if (bFalls < 0) {
            EXPECT_EQ(b.pendingState[0], 2u) << "the second waits its turn";
        }
    }
    ASSERT_LT(frame, 1000);
    ASSERT_GE(aGone, 0);
    ASSERT_GE(bFalls, 0);
    EXPECT_GT(bFalls, aGone);
    EXPECT_EQ(b.inUse, 0);
    EXPECT_EQ(g_messages, std::vector<u32>{77}) << "the pending message is shown once and cleared";
    EXPECT_EQ(battle->units[0].inUse, 1) << "the living stay";
}

TEST_F(TurnEndTest, TheFlashRunsFifteenFrames) {
    UNIT& u = Put(0, 1, 0);
    UnitFlashJob job(&u);
    int frames = 0;
    do {
        job.Update();
        UpdateFlashIntensity(u.flash, u);
        ++frames;
    } while (!job.IsFinished() && frames < 100);
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(u.flash.total, 15);
}

TEST_F(TurnEndTest, TheWeatherStepsOncePerPeriodAndStaysWithinOneToFive) {
    static u8 row[2];
    SetWeatherChanceSource([](u32, u8 out[2]) {
        out[0] = row[0];
        out[1] = row[1];
        return true;
    });
    struct Case {
        u8 down, stay;
        i8 from;
        u16 ticks;
        i8 to;
        u16 ticksAfter;
    };
    const Case cases[] = {
        {0, 0, 3, 99, 3, 99},                           // below the period: nothing
        {0, 0, 3, 250, 4, 150},                         // one step, one period taken even when two have passed
        {0, 0, 5, 100, 5, 0},                           // held at 5
        {100, 0, 1, 100, 1, 0},                         // held at 1
        {100, 0, 3, 100, 2, 0}, {0, 100, 3, 100, 3, 0}, // stays
    };
    for (const Case& c : cases) {
        row[0] = c.down;
        row[1] = c.stay;
        battle->endState.weatherLevel = c.from;
        battle->endState.weatherType = static_cast<u8>(c.from);
        battle->tickCounter = c.ticks;
        UpdateWeatherJob job(battle.get(), &battle->random);
        job.Update();
        EXPECT_EQ(battle->endState.weatherLevel, c.to) << int(c.from) << " " << c.ticks;
        EXPECT_EQ(battle->endState.weatherType, static_cast<u8>(c.to));
        EXPECT_EQ(battle->tickCounter, c.ticksAfter);
    }
    battle->ruleSetup.fixedWeather = 1;
    battle->tickCounter = 500;
    UpdateWeatherJob fixed(battle.get(), &battle->random);
    fixed.Update();
    EXPECT_EQ(battle->tickCounter, 0) << "a fixed weather clears the counter";
    EXPECT_EQ(WeatherChanceRow(1), 2u);
    EXPECT_EQ(WeatherChanceRow(2), 1u);
    EXPECT_EQ(WeatherChanceRow(3), 3u);
    EXPECT_EQ(WeatherChanceRow(7), 0u);
}

TEST_F(TurnEndTest, TheWeatherChancesComeFromTheGameDatasEraRows) {
    GameDataWriter w;
    auto& constants = w.table(GameDataWord::gameConstantTable, 4);
    constants.ensureRows(8);
    constants.setI32(6, 0, 100);
    auto& chances = w.table(WeatherChanceTableWord, 2);
    chances.ensureRows(3);
    chances.setU8(0, 1, 100); // era 0: always stays
    chances.setU8(1, 0, 60);  // chances past 100 in all: not a row to draw by
    chances.setU8(1, 1, 50);
    chances.setU8(2, 0, 100); // era 1: always steps down
    LoadGameData(w);
    struct Case {
        u32 row;
        bool read;
        u8 down, stay;
    };
    for (const Case& c : {Case{0, true, 0, 100}, Case{1, false, 0, 0}, Case{2, true, 100, 0}, Case{3, false, 0, 0}}) {
        u8 out[2] = {};
        EXPECT_EQ(ReadWeatherChances(c.row, out), c.read) << c.row;
        EXPECT_EQ(out[0], c.down) << c.row;
        EXPECT_EQ(out[1], c.stay) << c.row;
    }
    SetWeatherChanceSource(ReadWeatherChances);
    for (u32 era : {0u, 1u, 2u}) {
        battle->endState.era = era;
        battle->endState.weatherLevel = 3;
        battle->tickCounter = 100;
        UpdateWeatherJob job(battle.get(), &battle->random);
        job.Update();
        // Era 2 reads the unusable row 1: the weather stays.
        EXPECT_EQ(battle->endState.weatherLevel, era == 1 ? 2 : 3) << era;
    }
}

TEST_F(TurnEndTest, PickingUpCardThirteenLeavesTheRingEmpty) {
    UNIT& u = Put(0, 1, 0);
    PushCard(u.param.ring, 3);
    PushCard(u.param.ring, ClearingCard + 1);
    AfterPickBuffCardJob job(&u);
    job.Update();
    EXPECT_TRUE(job.IsFinished());
    EXPECT_EQ(NewestCard(u.param.ring), NoNewestCard);
}

// Reinforcements of kind 2: two candidates (unit 40 of weight 1, unit 41 of weight 3, which
// loses a quarter of its hit points and brings card code 12), a target of 4 and a limit of 2.
TEST_F(TurnEndTest, ReinforcementsFillTheTargetUpToTheLimitAndWaitToEnter) {
    ReinforcementSetup& r = battle->reinforcement;
    r.present = 1;
    r.kind2Target = 4;
    r.kind2Limit = 2;
    r.countdownLow = 1;
    r.countdownHigh = 3;
    r.candidateCount = 3;
    for (u32 i = 0; i < 2; ++i) {
        ReinforcementCandidate& c = r.candidates[i];
        c.candidateKind = 2;
        c.unitKind = 2;
        c.weight = static_cast<u8>(i == 0 ? 1 : 3);
        c.templateRow[UnitTemplateColumn::unitId] = static_cast<u8>(40 + i);
        c.templateRow[UnitTemplateColumn::level] = 3;
    }
    r.candidates[1].hpReduction = 25;
    r.candidates[1].cards[0] = 12;
    r.candidates[2] = r.candidates[1];
    r.candidates[2].disabled = 1; // never drawn
    Put(0, 1, 0);
    Put(1, 2, 2);
    Put(2, 2, 3);
    UNIT& waiting = Put(3, 2, 4);
    waiting.param.withdrawn = 1;

    // Two stand and one waits: one unit is missing.
    EXPECT_EQ(RunReinforcements(*battle, &battle->random), 1u);
    EXPECT_EQ(battle->forceSpawned[2], 1);
    EXPECT_EQ(battle->reinforcementCounter, 1);
    const UNIT& added = battle->units[4];
    ASSERT_EQ(added.inUse, 1);
    EXPECT_EQ(added.unitKind, 2);
    EXPECT_EQ(added.param.withdrawn, 1) << "it waits to enter";
    EXPECT_GE(added.entryCountdown, 1);
    EXPECT_LE(added.entryCountdown, 3);
    EXPECT_EQ(added.entryNumber, 1);
    const bool second = added.param.unitId == 41;
    EXPECT_TRUE(second || added.param.unitId == 40);
    if (second) {
        EXPECT_EQ(added.param.pool0, added.param.derived[0] * 75 / 100);
        EXPECT_EQ(NewestCard(added.param.ring), 11);
    }

    // The target is met: nothing. One more falls: the second and last spawn of the limit, the
    // other candidate (a unit already on the map is not made twice).
    EXPECT_EQ(RunReinforcements(*battle, &battle->random), 0u);
    battle->units[1].param.withdrawn = 2;
    const u32 before0 = battle->random;
    r.candidates[second ? 0 : 1].disabled = 1;
    EXPECT_EQ(RunReinforcements(*battle, &battle->random), 0u) << "only the unit already there is left";
    EXPECT_NE(battle->random, before0);
    EXPECT_EQ(battle->forceSpawned[2], 1);
    r.candidates[second ? 0 : 1].disabled = 0;
    r.candidates[second ? 1 : 0].disabled = 1;
    EXPECT_EQ(RunReinforcements(*battle, &battle->random), 1u);
    EXPECT_EQ(battle->forceSpawned[2], 2);
    battle->units[2].param.withdrawn = 2;
    const u32 before = battle->random;
    EXPECT_EQ(RunReinforcements(*battle, &battle->random), 0u) << "the limit is reached";
    EXPECT_EQ(battle->random, before);

    // Without a kind-2 target the game progress picks one from the table.
    r.kind2Target = 0;
    r.progressTargets[5] = 9;
    r.progress = 8;
    EXPECT_EQ(GetReinforcementTarget(*battle, 2), 9u);
    r.progress = 0;
    r.progressTargets[0] = 2;
    EXPECT_EQ(GetReinforcementTarget(*battle, 2), 2u);
}

std::vector<u32> g_eventKinds;
u8 g_stageBits = 0;

// Event jobs with the event system's calls recorded: kind 2 events start, kind 1 ones do not.
TEST_F(TurnEndTest, TurnStartAndEndEventsWaitForTheScriptThenThreeFrames) {
    g_eventKinds.clear();
    g_stageBits = 5;
    TurnEndServices s;
    s.startStageEvents = [](Battle&, u32 kind) {
        g_eventKinds.push_back(kind);
        return kind == TurnEndEvents;
    };
    s.eventObjectBits = [](const Battle&) { return g_stageBits; };
    SetTurnEndServices(s);

    TurnEndEventJob end(battle.get());
    g_eventScriptBusy = 1;
    for (int i = 0; i < 10; ++i)
        end.Update();
    EXPECT_FALSE(end.IsFinished()) << "held while the script runs";
    g_eventScriptBusy = 0;
    int frames = 0;
    while (!end.IsFinished() && frames < 10) {
        end.Update();
        ++frames;
    }
    EXPECT_EQ(frames, 3);

    const u8 dies = 0, lives = 1;
    AttackTurnEventJob fallen(battle.get(), &dies);
    fallen.Update();
    EXPECT_TRUE(fallen.IsFinished());
    EXPECT_EQ(g_eventKinds, (std::vector<u32>{2})) << "a unit that does not outlive its turn starts none";
    AttackTurnEventJob start(battle.get(), &lives);
    start.Update();
    EXPECT_TRUE(start.IsFinished()) << "no turn-start event started: no wait";
    EXPECT_EQ(g_eventKinds, (std::vector<u32>{2, 1}));
    EXPECT_EQ(battle->eventObjectBits, 5) << "taken anew at its end";
    EXPECT_EQ(battle->eventObjectsChanged, 1);
    battle->eventObjectsChanged = 0;
    RefreshEventObjectBits(*battle);
    EXPECT_EQ(battle->eventObjectsChanged, 0) << "unchanged bits are not marked";
}

TEST_F(TurnEndTest, TheTurnEndKeepsTheActorAndItsLogAndRunsTheEndJobs) {
    int bonusUpdates = 0;
    static int* counter = nullptr;
    counter = &bonusUpdates;
    TurnEndServices s;
    s.updateBonusTasks = [](Battle&) { ++*counter; };
    SetTurnEndServices(s);
    UNIT& actor = Put(0, 1, 0);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&actor, battle.get());
    lane.turnLog.Append(3, 77);
    battle->secondUnit = nullptr;
    TurnEndJob job(battle.get(), &lane);
    int frames = 0;
    do {
        job.Update();
        ++frames;
    } while (!job.IsFinished() && frames < 20);
    EXPECT_TRUE(job.IsFinished());
    EXPECT_GE(frames, 3) << "the event job's three frames";
    EXPECT_EQ(battle->secondUnit, &actor);
    EXPECT_EQ(battle->lastTurnLog.count, 1);
    EXPECT_EQ(std::memcmp(battle->lastTurnLog.buffer, lane.turnLog.buffer, ActionLog::BufferSize), 0);
    EXPECT_EQ(bonusUpdates, 1);
}

} // namespace

#include "kivo/application/battle/job/ActionJobs.h"

namespace {

// After a hit the stage's damage-result events run (script step 2): a scene they enter holds the
// action until its script is no longer busy and three frames have passed; none holds nothing.
TEST_F(TurnEndTest, TheDamageResultJobWaitsForTheSceneAHitEnters) {
    static std::vector<u32> asked;
    static bool enters = false;
    asked.clear();
    TurnEndServices s;
    s.startStageEvents = [](Battle&, u32 kind) {
        asked.push_back(kind);
        return enters;
    };
    SetTurnEndServices(s);
    for (const bool scene : {false, true}) {
        enters = scene;
        DamageResultEventJob job(battle.get());
        job.OnBegin();
        EXPECT_EQ(asked.back(), DamageResultEvents);
        if (!scene) {
            EXPECT_TRUE(job.IsFinished()) << "no scene: the action goes on";
            continue;
        }
        g_eventScriptBusy = 1;
        for (int i = 0; i < 5; ++i)
            job.OnStep();
        EXPECT_FALSE(job.IsFinished()) << "the scene's script still runs";
        g_eventScriptBusy = 0;
        for (int i = 0; i < 2; ++i)
            job.OnStep();
        EXPECT_FALSE(job.IsFinished());
        job.OnStep();
        EXPECT_TRUE(job.IsFinished());
    }
    EXPECT_EQ(asked.size(), 2u);
}

} // namespace
