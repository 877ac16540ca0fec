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
    int drawMode = 0;
    bool actionDone = false;
    bool gameOverDone = false;
    i32 gameOverChoice = 0;
    bool resultDone = false;
    bool titleOpen = false;
    bool holdPause = false;
    bool pauseOn = false;
    u16 delivered = 0;

    void BeginMapSceneFrame() override { calls += "begin "; }
    void UpdateBattleMenuWindows() override { calls += "menus "; }
    int WorldMapDrawMode() override { return drawMode; }
    int EventMapStep() override {
        calls += "map ";
        return 7;
    }
    void DeliverNotice(u16 id) override { delivered = id; }
    bool SceneFlagsHoldPause() override { return holdPause; }
    void AllowEventPause(bool on) override { pauseOn = on; }
    void CloseEventPause() override { calls += "close-pause "; }
    void ScriptDriver() override { calls += "script "; }
    void CountMusicFade() override { calls += "music "; }
    void EventMessageWindowUpdate() override { calls += "speech "; }
    void EventObjectStep() override { calls += "actors "; }
    void EndEventScript() override { calls += "unload "; }
    bool UpdateStepAction() override {
        calls += "action ";
        return actionDone;
    }
    void RestoreVolumes() override { calls += "volumes "; }
    void SettleBattle() override { calls += "settle "; }
    bool TakeGameOverChoice(i32* choice) override {
        calls += "game-over ";
        *choice = gameOverChoice;
        return gameOverDone;
    }
    void ContinueAfterGameOver() override { calls += "continue "; }
    bool FinishBattleResult() override {
        calls += "result ";
        return resultDone;
    }
    void EndStory() override { calls += "story-end "; }
    void HandBackBattle() override { calls += "hand-back "; }
    void CommonEnd(bool skipFade) override { calls += skipFade ? "end-skip-fade " : "end "; }
    bool TitleOpen() override { return titleOpen; }
};

class GameStateStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSwitch = g_gameStateSwitch;
        g_gameStateSwitch = GameStateSwitchState{};
        g_gameStateStep = GameStateStep{};
        g_deferredCalls = DeferredCallStack{};
        // The reset leaves the channels' targets and priorities: earlier tests' fades go too.
        Kivo::Graphics::g_screenFades = Kivo::Graphics::ScreenFadeTable{};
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

TEST_F(GameStateStepTest, AWaitOrTheWorldMapHoldsTheWaitingStatesAndUnknownStatesDoNothing) {
    g_gameStateStep.wait = 2;
    for (i32 state : {1, 6, 12}) {
        EXPECT_EQ(Step(state), 0);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(events.calls, "") << state;
    }
    g_gameStateStep.wait = 0;
    events.drawMode = 2;
    for (i32 state : {1, 6, 12}) {
        Step(state);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(events.calls, "") << state;
    }
    events.drawMode = 0;
    for (i32 state : {0, 11, 13, 40, -1}) {
        EXPECT_EQ(Step(state), 0);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(events.calls, "") << state;
    }
    EXPECT_EQ(Step(1, true), 7);
    EXPECT_EQ(events.calls, "begin menus map ");
    Step(6);
    EXPECT_EQ(events.calls, "settle ");
    EXPECT_EQ(State(), 0);
    Step(12);
    EXPECT_EQ(events.calls, "hand-back settle ");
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
    EXPECT_EQ(events.calls, "script music speech actors ");

    st.noticeSuppressed = 0;
    Kivo::Graphics::g_screenFades.channels[7].state = 0; // a fade still running
    Step(2);
    EXPECT_EQ(st.noticeId, 41);
    Kivo::Graphics::g_screenFades.channels[7].state = 1;
    Step(2);
    EXPECT_EQ(events.delivered, 41);
    EXPECT_EQ(st.noticeId, 0);

    // The direct flag (an active skip) delivers whatever the fades do.
    st.noticeId = 42;
    st.noticeDirect = 1;
    Kivo::Graphics::g_screenFades.channels[7].state = 0;
    Step(2);
    EXPECT_EQ(events.delivered, 42);
}

TEST_F(GameStateStepTest, TheScriptStartKeepsThePauseMenuShutForItsCountAndWhileHeld) {
    GameStateStep& st = g_gameStateStep;
    st.pauseCountdown = 2;
    Step(2);
    EXPECT_EQ(events.calls, "close-pause script music speech actors ");
    EXPECT_EQ(st.pauseAllowed, 1);
    Step(2);
    EXPECT_EQ(st.pauseCountdown, 0);
    Step(2);
    EXPECT_EQ(events.calls, "script music speech actors ");
    events.holdPause = true;
    Step(2);
    EXPECT_EQ(st.pauseAllowed, 0);
    EXPECT_EQ(events.calls, "script close-pause music speech actors ");
}

// Leaving the script's state shuts the pause: a pause press in the battle or on the sortie
// screen that follows a scene must not halt the game.
TEST_F(GameStateStepTest, TheStatesAfterTheScriptShutThePauseMenu) {
    for (i32 next : {0, 1, 4, 5, 6}) {
        SCOPED_TRACE(next);
        g_gameStateStep = GameStateStep{};
        Step(2);
        ASSERT_TRUE(events.pauseOn);
        Step(next);
        EXPECT_FALSE(events.pauseOn);
        EXPECT_EQ(g_gameStateStep.pauseAllowed, 0);
        EXPECT_EQ(events.calls.find("close-pause "), 0u);
        // Shut once: the next frames of that state ask nothing more of the pause.
        Step(next);
        EXPECT_EQ(events.calls.find("close-pause"), std::string::npos);
    }
}

TEST_F(GameStateStepTest, FinishingStatesEndThroughTheCommonEnd) {
    struct Case {
        i32 state;
        const char* before; // the calls while it waits
        const char* after;  // the calls when it ends
    };
    const Case cases[] = {
        {4, "action ", "action end "},
        {7, "music game-over ", "music game-over end "},
        {8, "music result ", "music result end "},
    };
    for (const Case& c : cases) {
        events.actionDone = events.gameOverDone = events.resultDone = false;
        Step(c.state);
        EXPECT_EQ(events.calls, c.before) << c.state;
        EXPECT_EQ(State(), c.state);
        events.actionDone = events.gameOverDone = events.resultDone = true;
        events.gameOverChoice = 2;
        Step(c.state);
        EXPECT_EQ(events.calls, c.after) << c.state;
    }
    // A game over whose choice is 0 lets the battle go on.
    events.gameOverChoice = 0;
    Step(7);
    EXPECT_EQ(events.calls, "music game-over continue ");
    EXPECT_EQ(State(), 0);

    // The waits count their frames down; negative frames keep waiting.
    g_gameStateStep.frameCountdown = 1;
    Step(5);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(events.calls, "");
    Step(5);
    EXPECT_EQ(events.calls, "volumes end-skip-fade ");
    g_gameStateStep.frameCountdown = -1;
    Step(9);
    EXPECT_EQ(events.calls, "");
    EXPECT_EQ(State(), 9);
    g_gameStateStep.frameCountdown = 0;
    Step(9);
    EXPECT_EQ(events.calls, "story-end ");
    EXPECT_EQ(State(), 0);

    // The step without a script waits for fade channel 4.
    Kivo::Graphics::g_screenFades.channels[4].state = 0;
    Step(10);
    EXPECT_EQ(events.calls, "");
    Kivo::Graphics::g_screenFades.channels[4].state = 1;
    Step(10);
    EXPECT_EQ(events.calls, "end ");
}

TEST_F(GameStateStepTest, TheTitlesStateLeavesTheSceneToTheTitle) {
    events.titleOpen = true;
    Step(3);
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(events.calls, "");
    events.titleOpen = false;
    Step(3);
    EXPECT_EQ(events.calls, "script close-pause music speech actors unload end ");
    EXPECT_EQ(g_gameStateStep.pauseReady, 1);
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

// The world map's event exit sets state 5 as the organize top's scene kind: the wait state must
// not end under that change before the scene change check opens it.
TEST_F(GameStateStepTest, TheWaitStateLeavesAWorldMapHandOverToTheSceneChange) {
    g_gameStateSwitch.sceneKind = 2;
    SetGameState(5);
    events.calls.clear();
    UpdateGameState(false);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(events.calls, "");
    g_gameStateSwitch.sceneChangeState = 0;
    Step(5);
    EXPECT_EQ(events.calls, "volumes end-skip-fade ");
}

} // namespace
