#include <gtest/gtest.h>

#include <string>

#include "kivo/application/core/GameStart.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/graphics/ScreenFade.h"

using namespace Kivo::Application;

namespace {

// Records what the step asks of the event side.
class RecordingEvents final : public GameStateEvents {
public:
    std::string calls;
    bool stageDone = false;
    i32 stageCode = 0;
    bool battleFollows = false;
    int entries = 0;
    i32 continueResult = 0;
    bool titleOpen = false;
    u16 delivered = 0;

    void BeginMapSceneFrame() override { calls += "begin "; }
    void UpdateBattleMenuWindows() override { calls += "menus "; }
    int EventMapStep() override {
        calls += "map ";
        return 7;
    }
    void DeliverNotice(u16 id) override { delivered = id; }
    void ScriptDriver() override { calls += "script "; }
    void FinishSceneMessage() override { calls += "message "; }
    bool StageStep(i32* code) override {
        calls += "stage ";
        *code = stageCode;
        return stageDone;
    }
    void SetSceneControl(bool on) override { calls += on ? "control-on " : "control-off "; }
    void EventObjectReset() override { calls += "reset "; }
    void EventObjectEndStep(int) override { calls += "end "; }
    bool BattleFollows() override { return battleFollows; }
    int BattleEntryCount() override { return entries; }
    void FinishSceneBattle() override { calls += "finish-battle "; }
    void CloseEventScene(int, int) override { calls += "close "; }
    i32 EventStageContinue(bool finished) override {
        calls += finished ? "continue-finished " : "continue ";
        return continueResult;
    }
    bool TitleOpen() override { return titleOpen; }
};

class GameStateStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSwitch = g_gameStateSwitch;
        g_gameStateSwitch = GameStateSwitchState{};
        g_gameStateStep = GameStateStep{};
        g_deferredCalls = DeferredCallStack{};
        Kivo::Graphics::ResetScreenFades();
        SetGameStateEvents(&events);
    }
    void TearDown() override {
        SetGameStateEvents(nullptr);
        g_gameStateSwitch = savedSwitch;
        g_gameStateStep = GameStateStep{};
        g_deferredCalls = DeferredCallStack{};
    }
    i32 Step(i32 state, bool first = false) {
        g_gameStateSwitch.sceneKind = static_cast<u32>(state);
        events.calls.clear();
        return UpdateGameState(first);
    }
    i32 State() const { return static_cast<i32>(g_gameStateSwitch.sceneKind); }
    RecordingEvents events;
    GameStateSwitchState savedSwitch;
};

TEST_F(GameStateStepTest, TheStartUpsBottomCallBringsTheTitleOnceAndLaterCallsRunLastPushedFirst) {
    PrepareDeferredCalls();
    RunDeferredCall();
    EXPECT_EQ(g_gameStateSwitch.sceneKind, TitleSceneKind);
    EXPECT_EQ(g_gameStateSwitch.previousSceneKind, 0u);
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 1u);
    EXPECT_EQ(g_deferredCalls.top, DeferredCallStack::Size);
    g_gameStateSwitch.sceneChangeState = 0;
    RunDeferredCall(); // empty: nothing
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 0u);

    i32* a = PushDeferredCall(SetGameStateDeferred, -1);
    i32* b = PushDeferredCall(SetGameStateDeferred, -1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a[0] = 12;
    b[0] = 1;
    RunDeferredCall();
    EXPECT_EQ(State(), 1);
    RunDeferredCall();
    EXPECT_EQ(State(), 12);
    EXPECT_EQ(g_gameStateSwitch.previousSceneKind, 1u);

    // Eight calls fill the stack; a ninth is refused without touching it.
    for (u32 i = 0; i < DeferredCallStack::Size; ++i)
        EXPECT_NE(PushDeferredCall(SetGameStateDeferred, -1), nullptr);
    EXPECT_EQ(PushDeferredCall(SetGameStateDeferred, -1), nullptr);
    EXPECT_EQ(g_deferredCalls.top, 0u);
}

TEST_F(GameStateStepTest, ATitleExitQueuesTheGamesStateForTheTitlesDestructor) {
    struct Case {
        bool newGame;
        i32 state;
        u32 layer2;
    };
    for (const Case c : {Case{true, 1, 0x11223344u}, Case{false, 2, 0}}) {
        Kivo::Graphics::ResetScreenFades();
        Kivo::Graphics::g_screenFades.currentColour[2] = 0x11223344u;
        if (c.newGame)
            QueueNewGameStart();
        else
            QueueResumeStart(2);
        EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[4], 0xFF000000u);
        EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[2], c.layer2);
        EXPECT_EQ(State(), 0) << "nothing starts before the title goes";
        RunDeferredCall();
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 1u);
        g_gameStateSwitch = GameStateSwitchState{};
    }
}

TEST_F(GameStateStepTest, AWaitHoldsTheWaitingStatesAndUnknownStatesDoNothing) {
    g_gameStateStep.wait = 2;
    for (i32 state : {1, 6, 12}) {
        EXPECT_EQ(Step(state), 0);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(events.calls, "") << state;
    }
    for (i32 state : {0, 11, 13, 40, -1}) {
        EXPECT_EQ(Step(state), 0);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(events.calls, "") << state;
    }
    g_gameStateStep.wait = 0;
    EXPECT_EQ(Step(1, true), 7);
    EXPECT_EQ(events.calls, "begin menus map ");
    Step(6);
    EXPECT_EQ(events.calls, "control-off reset ");
    EXPECT_EQ(State(), 0);
    Step(12);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[4].duration, 30u);
}

TEST_F(GameStateStepTest, ANoticeWaitsForItsFlagsAndTheFades) {
    GameStateStep& st = g_gameStateStep;
    st.noticeId = 41;
    st.noticeSuppressed = 1;
    Step(2);
    EXPECT_EQ(events.delivered, 0);
    EXPECT_EQ(st.noticeId, 41);
    EXPECT_EQ(State(), 2) << "state 2 keeps running the scripts";
    EXPECT_EQ(events.calls, "script ");

    st.noticeSuppressed = 0;
    Kivo::Graphics::g_screenFades.channels[7].state = 0; // a fade still running
    Step(2);
    EXPECT_EQ(st.noticeId, 41);
    Kivo::Graphics::g_screenFades.channels[7].state = 1;
    Step(2);
    EXPECT_EQ(events.delivered, 41);
    EXPECT_EQ(st.noticeId, 0);

    // The direct flag delivers whatever the fades do.
    st.noticeId = 42;
    st.noticeDirect = 1;
    Kivo::Graphics::g_screenFades.channels[7].state = 0;
    Step(2);
    EXPECT_EQ(events.delivered, 42);
}

TEST_F(GameStateStepTest, FinishingStatesEndThroughTheCommonEnd) {
    events.stageDone = true;
    events.stageCode = 16;
    Step(4);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(events.calls, "stage ");

    events.stageCode = 3;
    Step(4);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(events.calls, "stage end continue close ");
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 0u);

    // A continuing stage raises the state-changed flag.
    events.continueResult = 1;
    g_gameStateStep.frameCountdown = 1;
    Step(5);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(g_gameStateStep.frameCountdown, 0);
    Step(5);
    EXPECT_EQ(events.calls, "end continue-finished ");
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 1u);

    // A battle that follows without entries goes to state 6.
    events.battleFollows = true;
    Step(10);
    EXPECT_EQ(State(), 6);
    EXPECT_EQ(events.calls, "end close ");
    events.entries = 2;
    Step(10);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(events.calls, "end finish-battle close ");
}

TEST_F(GameStateStepTest, TheTitlesStateLeavesTheSceneToTheTitle) {
    events.titleOpen = true;
    Step(3);
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(events.calls, "");
    events.titleOpen = false;
    Step(3);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(events.calls, "script message end continue close ");
}

// The return to the title sets state 3 a frame before the scene change opens the title: the
// step must not end that state under the change.
TEST_F(GameStateStepTest, AReturnToTheTitleWaitsForTheSceneChange) {
    g_gameStateSwitch.sceneKind = 1;
    RequestGameStateChange(GameStateChangeToTitle, 4);
    TakeGameStateChangeRequest();
    ASSERT_EQ(State(), 3);
    ASSERT_NE(g_gameStateSwitch.sceneChangeState, 0u);
    events.calls.clear();
    UpdateGameState(false);
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(events.calls, "");
}

} // namespace
