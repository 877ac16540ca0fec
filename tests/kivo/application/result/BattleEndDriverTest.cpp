#include <gtest/gtest.h>

#include <string>

#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/core/GameLaunch.h"
#include "kivo/application/result/BattleEndDriver.h"
#include "nn/diag/Log.h"

namespace {

using namespace Kivo::Application;

class BattleEndDriverTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedSetUp = g_battleManager.setUp;
        g_battleManager.setUp = 1;
        battle->endState.phase = BattlePhase::Jobs;
    }
    void TearDown() override {
        SetGameLaunchOptions({});
        ApplyGameLaunchOptions();
        g_battleManager.setUp = savedSetUp;
        battle_test::BattleTest::TearDown();
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i)
            StepBattleEndDriver();
    }

    battle_test::CurrentBattle battle;
    u8 savedSetUp = 0;
};

// The record the host would fill from --battle-end-driver, set here without any command line.
TEST_F(BattleEndDriverTest, TheLaunchRecordTurnsItOnAndItDefeatsTheComputerSideOnce) {
    UNIT& own = battle.Field(0, 1);
    own.param.pool0 = 40;
    UNIT& foe = battle.Field(1, 2);
    foe.param.pool0 = 40;

    Step(60);
    EXPECT_EQ(battle->endState.endCheckRequest, 0) << "off without the switch";
    EXPECT_EQ(foe.param.pool0, 40);

    GameLaunchOptions launch;
    launch.battleEndDriver = true;
    SetGameLaunchOptions(launch);
    ApplyGameLaunchOptions();
    testing::internal::CaptureStderr();
    Step(29);
    EXPECT_EQ(battle->endState.endCheckRequest, 0) << "the battle's jobs run a while first";
    Step(1);
    EXPECT_EQ(battle->endState.endCheckRequest, 1);
    EXPECT_EQ(foe.param.pool0, 0);
    EXPECT_EQ(own.param.pool0, 40);
    battle->endState.endCheckRequest = 0;
    Step(60);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(battle->endState.endCheckRequest, 0) << "one battle is driven once";
    EXPECT_EQ(log, "kivo: battle end driver: 1 computer units defeated, end check requested\n");
}

} // namespace
