// A story scene replayed from a menu: armed with the pending step kept, ended through the
// story's replay end and handed back through the deferred calls.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventReplay.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/graphics/ScreenFade.h"
#include "writers/ProgressTableWriter.h"

using namespace Kivo::Application;
using namespace kivo::tools;

namespace {

constexpr u32 MenuKind = 4;

class EventReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
        g_eventSceneState = EventSceneState{};
        g_gameStateSwitch = GameStateSwitchState{};
        g_deferredCalls = DeferredCallStack{};
        g_flagScriptSystem.Reset();
        ForgetCurrentScene();
        Kivo::Graphics::ResetScreenFades();
        // The menu was opened from the world map (its way back is on the stack) while the story
        // waits at chapter 1, step 2.
        Push(2);
        g_gameStateSwitch.sceneKind = MenuKind;
        g_eventFlow.pendingChapter = 1;
        g_eventFlow.pendingStepId = 2;
        // Step 8's record is passed over in a replay; step 9's is not.
        ProgressTableWriter w;
        for (const std::vector<std::pair<const char*, i64>>& r :
             {std::vector<std::pair<const char*, i64>>{{"stage", 1}, {"step", 8}, {"replayMask", 1}},
              std::vector<std::pair<const char*, i64>>{{"stage", 1}, {"step", 9}}}) {
            w.addRecord();
            for (const auto& [name, value] : r)
                ASSERT_TRUE(w.set(name, value)) << name;
        }
        table_ = w.build();
        g_eventProgress.chapter = g_eventProgress.current =
            ProgressTable{table_.data(), static_cast<u32>(table_.size())};
    }
    void TearDown() override {
        g_eventFlow = EventFlow{};
        g_gameStateSwitch = GameStateSwitchState{};
        g_deferredCalls = DeferredCallStack{};
    }
    static void Push(i32 kind) {
        i32* data = PushDeferredCall(SetGameStateDeferred, -1);
        ASSERT_NE(data, nullptr);
        data[0] = kind;
    }
    static i32 KindAt(u32 record) { return g_deferredCalls.records[record].data[0]; }

    Bytes table_;
};

TEST_F(EventReplayTest, TheSceneRunsFirstAndItsEndGoesBackToTheMenuWithThePendingStepRestored) {
    StartEventReplay(1, 8, 0);
    EXPECT_EQ(g_eventFlow.replay, 1);
    EXPECT_EQ(g_eventFlow.pendingChapter, 1);
    EXPECT_EQ(g_eventFlow.pendingStepId, 8);
    EXPECT_EQ(g_eventFlow.replayChapter, 1);
    EXPECT_EQ(g_eventFlow.replayStepId, 2);
    // Top first: the stage's scene kind, then the way back to the menu, then the world map.
    ASSERT_EQ(g_deferredCalls.top, DeferredCallStack::Size - 3);
    EXPECT_EQ(KindAt(g_deferredCalls.top), 1);
    EXPECT_EQ(KindAt(g_deferredCalls.top + 1), static_cast<i32>(MenuKind));
    EXPECT_EQ(KindAt(g_deferredCalls.top + 2), 2);

    // The menu leaves: the scene's kind is set.
    RunDeferredCall();
    EXPECT_EQ(g_gameStateSwitch.sceneKind, 1u);
    g_gameStateSwitch.sceneChangeState = 0;

    // The scene's script has ended on step 8: its record is passed over, the story waits, then
    // the replay's end.
    StoryField::SetWord(StoryField::StepId, 8);
    EXPECT_TRUE(g_eventProgress.AdvanceStory(false));
    EXPECT_EQ(GetEventState(), EventState::Waiting);
    EXPECT_EQ(g_eventFlow.replay, 1) << "still the replay while the story waits";
    EXPECT_TRUE(g_eventProgress.AdvanceStory(true));
    EXPECT_EQ(g_eventFlow.replay, 0);
    EXPECT_EQ(g_eventSceneState.eventReturn, 1);
    EXPECT_EQ(g_eventFlow.pendingChapter, 1);
    EXPECT_EQ(g_eventFlow.pendingStepId, 2);
    EXPECT_EQ(g_gameStateSwitch.sceneKind, MenuKind);
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 1u);
    // Only the world map's call is left for the menu's own close.
    ASSERT_EQ(g_deferredCalls.top, DeferredCallStack::Size - 1);
    EXPECT_EQ(KindAt(g_deferredCalls.top), 2);

    // Outside a replay the end runs nothing.
    EndEventReplay();
    EXPECT_EQ(g_deferredCalls.top, DeferredCallStack::Size - 1);
}

TEST_F(EventReplayTest, WithoutRoomForBothCallsNothingIsArmed) {
    while (g_deferredCalls.top > 1)
        Push(7);
    const u32 top = g_deferredCalls.top;
    StartEventReplay(1, 8, 0);
    EXPECT_EQ(g_deferredCalls.top, top);
    EXPECT_EQ(g_eventFlow.replay, 0);
    EXPECT_EQ(g_eventFlow.pendingStepId, 2);
}

} // namespace
