#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <cstring>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/result/BattleEndRoutine.h"
#include "kivo/framework/MenuLayer.h"

#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/StoryProgress.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

class BattleEndRoutineTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        menuMemory.Start();
        SetBattleResultStageServices(result_test::QuietStageServices());
        SetBattleResultServices({});
        std::memset(static_cast<void*>(&g_army), 0, sizeof(g_army));
        g_gameProgress = GAME_PROGRESS{};
        g_armyResultState = ArmyResultState{};
        g_battleResultLogs.Clear();
        g_stageResultInfo = StageResultInfo{};
        g_battleEndRoutine = BattleEndRoutineState{};
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
        savedSetUp = g_battleManager.setUp;
        savedMode = g_battleManager.battleMode;
        g_battleManager.setUp = 1;
        g_battleManager.battleMode = 0;
        battle->stageId = 7;
    }
    void TearDown() override {
        BattleResultManager::DestroyManager();
        g_battleEndRoutine = BattleEndRoutineState{};
        g_eventFlow = EventFlow{};
        g_gameStateSwitch = GameStateSwitchState{};
        g_battleManager.setUp = savedSetUp;
        g_battleManager.battleMode = savedMode;
        SetBattleResultServices({});
        SetBattleResultStageServices({});
        menuMemory.Stop();
        ResetEventSoundTable();
        battle_test::BattleTest::TearDown();
    }
    // A player unit of roster entry `roster` in battle slot `slot`.
    UNIT& Member(int slot, int roster) {
        UNIT& u = battle.Field(slot, 1);
        u.param.rosterIndex = static_cast<i8>(roster);
        u.param.level = 1;
        g_army.roster[roster].inUse = 1;
        g_army.roster[roster].param = u.param;
        return u;
    }
    // The battle flow's end of battle, then the story's step start that takes it.
    void StepEnd() {
        StepBattleEnd();
        if (GetEventState() == EventState::StepStart) StartStepEvent();
    }
    void End(BattleJobs::BattleEnd how, u8 argument = 0) {
        battle->endState.phase = BattlePhase::Over;
        battle->endState.ended = static_cast<u8>(how);
        battle->endState.endArgument = argument;
    }

    result_test::MenuMemory menuMemory{"battle end test"};
    battle_test::CurrentBattle battle;
    u8 savedSetUp = 0;
    u32 savedMode = 0;
};

TEST_F(BattleEndRoutineTest, CommitRecordCarriesTheBattleUnitsAndTheCollectedItems) {
    UNIT& a = Member(0, 3);
    UNIT& guest = Member(1, 4);
    guest.stateByte = 0x20;
    UNIT& gone = Member(2, 5);
    gone.param.withdrawn = 2;
    BattleResultRecords results;
    results.items[0] = {12, 2, 0};
    results.items[1] = {0, 1, 0}; // an empty entry is no obtained id
    results.items[2] = {30, 1, 0};
    results.itemCount = 3;
    std::vector<u16> ids;
    const BattleCommitRecord r = BuildBattleCommitRecord(*battle.get(), results, ids);
    EXPECT_EQ(r.units[0].param, &a.param);
    EXPECT_EQ(r.units[0].battleUnit, &a);
    EXPECT_EQ(r.units[0].present, 1);
    EXPECT_EQ(r.units[0].flags, 0u);
    EXPECT_EQ(r.units[1].flags, 0x20u);
    EXPECT_EQ(r.units[2].inUse, 1);
    EXPECT_EQ(r.units[2].present, 0);
    EXPECT_EQ(r.units[3].inUse, 0);
    EXPECT_EQ(r.stageId, 7);
    ASSERT_EQ(r.obtainedCount, 2u);
    EXPECT_EQ(r.obtainedIds[0], 12);
    EXPECT_EQ(r.obtainedIds[1], 30);
}

// A won battle opens the result once, the army gets the committed battle (its units' shares and
// the stage), and the poll takes the result down at its stage end, clearing both flag bytes.
TEST_F(BattleEndRoutineTest, AVictoryOpensTheResultThroughTheStoryCommitsAndIsTakenDownAtTheStageEnd) {
    Member(0, 3);
    g_battleResultLogs.pointValue = 40; // shared among the side-1 units as points
    StepEnd();
    EXPECT_EQ(BattleResultManager::Get(), nullptr) << "nothing before the battle is over";
    EXPECT_EQ(g_eventFlow.battleEndRequest, 0);
    End(BattleJobs::BattleEnd::Victory);
    StepBattleEnd();
    EXPECT_EQ(BattleResultManager::Get(), nullptr) << "the story opens the result";
    EXPECT_EQ(g_eventFlow.battleEndRequest, 1);
    EXPECT_EQ(GetEventState(), EventState::StepStart);
    StartStepEvent();
    EXPECT_EQ(GetEventState(), EventState::BattleEnd);
    BattleResultManager* m = BattleResultManager::Get();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->resultKind, 0);
    EXPECT_EQ(m->stopMusic, 1);
    EXPECT_EQ(m->endInBlack, 1);
    EXPECT_EQ(g_battleEndRoutine.running, 1);
    EXPECT_EQ(g_eventFlow.pauseFlags[0] & 1, 1);
    EXPECT_EQ(g_eventFlow.pauseFlags[1] & 1, 1);
    EXPECT_EQ(g_army.battleDone, 1);
    EXPECT_EQ(g_army.battleStageId, 7);
    EXPECT_EQ(static_cast<i32>(g_army.roster[3].points), m->points.share[0]);
    EXPECT_GT(m->points.share[0], 0);

    EXPECT_FALSE(FinishBattleResult()); // still showing its stages
    EXPECT_EQ(BattleResultManager::Get(), m);
    m->currentId = BattleResultManager::StageEndId;
    g_eventFlow.pauseFlags[0] |= 0x80; // other bits stay
    EXPECT_TRUE(FinishBattleResult());
    EXPECT_EQ(BattleResultManager::Get(), nullptr);
    EXPECT_EQ(g_battleEndRoutine.running, 0);
    EXPECT_EQ(g_eventFlow.pauseFlags[0], 0x80);
    EXPECT_EQ(g_eventFlow.pauseFlags[1], 0);
    // The same ended battle is not handed over again.
    g_eventFlow.battleEndRequest = 0;
    StepBattleEnd();
    EXPECT_EQ(g_eventFlow.battleEndRequest, 0);
}

TEST_F(BattleEndRoutineTest, WhichEndsOpenWhichResult) {
    struct Case {
        BattleJobs::BattleEnd end;
        u32 battleMode;
        u8 argument;
        bool opens;
        i32 kind;
    };
    const Case cases[] = {
        {BattleJobs::BattleEnd::Victory, 0, 0, true, 0},
        {BattleJobs::BattleEnd::Victory, 0, 1, true, 1}, // ended without a win (a give-up)
        {BattleJobs::BattleEnd::Defeat, 1, 1, true, 1},  // battle mode 1: no game over
        {BattleJobs::BattleEnd::Defeat, 0, 0, false, 0}, // the game over instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.end) * 10 + static_cast<int>(c.battleMode));
        g_battleEndRoutine = BattleEndRoutineState{};
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
        g_battleManager.battleMode = c.battleMode;
        battle->endState = BattleEndState{};
        StepEnd();
        End(c.end, c.argument);
        StepEnd();
        EXPECT_EQ(g_eventFlow.gameOverRequest, c.opens ? 0 : 1);
        BattleResultManager* m = BattleResultManager::Get();
        ASSERT_EQ(m != nullptr, c.opens);
        if (m != nullptr) {
            EXPECT_EQ(m->resultKind, c.kind);
        }
        BattleResultManager::DestroyManager();
    }
}

// A unit taken off the field leaves the army with a won battle's commit, but a battle of battle
// mode 1 is lost without losing anyone: the downed units keep their roster entries, their levels
// and their experience, and the result reports no loss for them.
TEST_F(BattleEndRoutineTest, ALossInBattleModeOneKeepsItsDownedUnitsInTheRoster) {
    struct Case {
        u32 battleMode;
        u8 withdrawn;
        BattleJobs::BattleEnd end;
        bool stays;
    };
    const Case cases[] = {
        {1, 2, BattleJobs::BattleEnd::Defeat, true},   {1, 0, BattleJobs::BattleEnd::Defeat, true},
        {1, 3, BattleJobs::BattleEnd::Defeat, false}, // lost for good in any mode
        {0, 2, BattleJobs::BattleEnd::Victory, false}, {0, 0, BattleJobs::BattleEnd::Victory, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.battleMode * 10 + c.withdrawn);
        std::memset(static_cast<void*>(&g_army), 0, sizeof(g_army));
        g_battleEndRoutine = BattleEndRoutineState{};
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
        g_armyResultState = ArmyResultState{};
        g_battleManager.battleMode = c.battleMode;
        battle->endState = BattleEndState{};
        UNIT& u = Member(0, 3);
        u.param.level = 3;
        u.param.withdrawn = c.withdrawn;
        g_army.roster[3].param.level = 3;
        g_army.roster[3].points = 100;
        StepEnd();
        End(c.end, c.battleMode == 1 ? 1 : 0);
        StepEnd();
        BattleResultManager* m = BattleResultManager::Get();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(g_army.roster[3].inUse, c.stays ? 1 : 0);
        if (c.stays) {
            EXPECT_EQ(g_army.roster[3].param.level, 3);
            EXPECT_GE(g_army.roster[3].points, 100u);
        }
        for (i32 i = 0; i < m->unitResultCount; ++i) {
            EXPECT_GE(m->unitResults[i].levelAfter, m->unitResults[i].levelBefore);
            EXPECT_GE(m->unitResults[i].levelAfter, 1);
            EXPECT_GE(m->unitResults[i].experienceGained, 0);
        }
        BattleResultManager::DestroyManager();
        u.inUse = 0;
    }
}

} // namespace
