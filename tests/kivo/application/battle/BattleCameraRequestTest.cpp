#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/CameraRecord.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

class BattleCameraRequestTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedFlow = g_battleFlow;
        savedInput = g_battleInput;
        g_battleFlow.blocking = 1; // no flow step: only the record's own frame runs
        for (auto& r : Kivo::Framework::g_cameraRecords)
            r = Kivo::Framework::CameraRecord{};
        g_battleManager.cameraControlRequest = 0;
    }
    void TearDown() override {
        for (auto& r : Kivo::Framework::g_cameraRecords)
            r = Kivo::Framework::CameraRecord{};
        g_battleFlow = savedFlow;
        g_battleInput = savedInput;
        MenuBlockFlags[1] = MenuBlockFlags[12] = 0;
        g_battleManager.cameraControlRequest = 0;
        battle_test::BattleTest::TearDown();
    }
    CurrentBattle battle;
    BattleFlowGlobals savedFlow;
    BattleInputView savedInput;
};

TEST_F(BattleCameraRequestTest, AZoomButtonHeldWhileTheCameraMovesAsksAfterFiveFrames) {
    Kivo::Framework::g_cameraRecords[0].zoomMode = 4;
    g_battleInput.flags = 1u << 27;
    for (int f = 0; f < 5; ++f) {
        battle->Update();
        EXPECT_EQ(g_battleManager.cameraControlRequest, 0) << f;
    }
    battle->Update();
    EXPECT_EQ(g_battleManager.cameraControlRequest, 1);
    g_battleInput.flags = 1u << 28;
    battle->Update();
    EXPECT_EQ(g_battleManager.cameraControlRequest, 256);
    g_battleInput.flags = (1u << 27) | (1u << 28); // the first button wins
    battle->Update();
    EXPECT_EQ(g_battleManager.cameraControlRequest, 1);

    // A still camera clears the block bits and restarts the wait.
    MenuBlockFlags[1] = MenuBlockFlags[12] = 0x41;
    Kivo::Framework::g_cameraRecords[0].zoomMode = 0;
    battle->Update();
    EXPECT_EQ(MenuBlockFlags[1], 0x01u);
    EXPECT_EQ(MenuBlockFlags[12], 0x01u);
    EXPECT_EQ(battle->cameraCountdown, 5);
    g_battleManager.cameraControlRequest = 0;
    Kivo::Framework::g_cameraRecords[0].motionMode = 1;
    for (int f = 0; f < 5; ++f)
        battle->Update();
    EXPECT_EQ(g_battleManager.cameraControlRequest, 0);
    battle->Update();
    EXPECT_EQ(g_battleManager.cameraControlRequest, 1);
}

} // namespace
