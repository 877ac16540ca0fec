#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivo/application/data/VariableTables.h"
#include "../../framework/AreaPool.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventGameState.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSceneLayers.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "kivo/graphics/ScreenFade.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/GameDataFixture.h"
#include "writers/EventDataPackWriter.h"
#include "writers/FlagScriptWriter.h"
#include "writers/UnitDataTableWriter.h"
#include "writers/VariableTableWriter.h"
#include "writers/MenuDataWriter.h"
#include "writers/ProgressTableWriter.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;
using namespace kivo::tools;

namespace {

using Fields = std::vector<std::pair<const char*, i64>>;

Bytes Table(const std::vector<Fields>& records) {
    ProgressTableWriter w;
    for (const Fields& r : records) {
        w.addRecord();
        for (const auto& [name, value] : r)
            EXPECT_TRUE(w.set(name, value)) << name;
    }
    return w.build();
}

bool ScriptBit(int bit) {
    return (GameFlagWorkStore().bytes[TriggerBitsAt + (bit >> 3)] >> (bit & 7) & 1) != 0;
}

// The keyed entries the story runs: 1 sets script bit 5, 2 sets bit 6.
constexpr const char* KeyedListing = "keyed\nentry 1\n  SetScriptBit 5 1\nentry 2\n  SetScriptBit 6 1\n";

class StoryProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
        g_eventSkip = EventSkipState{};
        g_gameStateSwitch = GameStateSwitchState{};
        g_gameStateStep = GameStateStep{};
        g_deferredCalls = DeferredCallStack{};
        ForgetCurrentScene();
        Kivo::Graphics::ResetScreenFades();
        const FlagScriptAssembly a = assembleFlagScript(KeyedListing);
        ASSERT_TRUE(a.ok) << a.reason;
        keyed_ = a.block;
        g_flagScriptSystem.Reset();
        g_flagScriptSystem.BindPair0(keyed_.data(), static_cast<u32>(keyed_.size()), nullptr, 0);
        // The story sits in chapter 1, stage 1, step 1, back from the world map.
        StoryField::SetByte(StoryField::Chapter, 1);
        StoryField::SetWord(StoryField::StageNumber, 1);
        StoryField::SetWord(StoryField::StepId, 1);
        g_eventFlow.pendingChapter = 1;
        g_eventFlow.pendingStepId = 1;
        g_eventFlow.worldMapReturn = 1;
    }
    void TearDown() override {
        g_flagScriptSystem.Reset();
        g_eventDataManager.commonBlocks[13] = {};
        g_gameStateSwitch = GameStateSwitchState{};
        g_deferredCalls = DeferredCallStack{};
    }
    void Use(const Bytes& table) {
        const ProgressTable t{table.data(), static_cast<u32>(table.size())};
        g_eventProgress.chapter = g_eventProgress.current = t;
        g_flagScriptSystem.SelectPair(0);
    }
    Bytes keyed_;
};

TEST_F(StoryProgressTest, AdvanceStoryMovesOnByTheStepsRecords) {
    struct Case {
        const char* what;
        std::vector<Fields> records;
        bool battleEnd;
        bool moved;       // AdvanceStory's answer
        i32 state;        // the event state afterwards
        u16 step;         // the story position's step id afterwards
        u32 sceneKind;    // the game state a transition switched to (0: none)
        bool bits[2];     // script bits 5 and 6
    };
    const Case cases[] = {
        {"the next step starts", {{{"stage", 1}, {"step", 1}, {"next", 2}, {"advanceEntry", 1}}, {{"stage", 1}, {"step", 2}}},
         false, true, EventState::StepStart, 2, 0, {true, false}},
        {"a condition that holds runs its entry and hands over to the map",
         {{{"stage", 1}, {"step", 1}, {"conditionType", 3}, {"conditionSubject", 5}, {"conditionOperand", 1},
           {"advanceEntry", 1}, {"conditionEntry", 2}}},
         false, false, EventState::BackToMap, 1, 0, {true, true}},
        {"a condition that fails runs no entry",
         {{{"stage", 1}, {"step", 1}, {"conditionType", 3}, {"conditionSubject", 7}, {"conditionOperand", 1},
           {"conditionEntry", 2}}},
         false, false, EventState::BackToMap, 1, 0, {false, false}},
        {"a battle step begins its action", {{{"stage", 1}, {"step", 1}, {"next", 2}, {"actionType", 6}}, {{"stage", 1}, {"step", 2}}},
         false, true, EventState::StepAction, 1, 0, {false, false}},
        {"the battle end returns to the world map", {{{"stage", 1}, {"step", 1}}}, true, true, EventState::Idle, 1, 2,
         {false, false}},
    };
    for (const Case& c : cases) {
        SetUp();
        const Bytes t = Table(c.records);
        Use(t);
        g_eventFlow.battleEndRequest = c.battleEnd ? 1 : 0;
        EXPECT_EQ(g_eventProgress.AdvanceStory(true), c.moved) << c.what;
        EXPECT_EQ(GetEventState(), c.sceneKind != 0 ? static_cast<i32>(c.sceneKind) : c.state) << c.what;
        EXPECT_EQ(StoryField::Word(StoryField::StepId), c.step) << c.what;
        EXPECT_EQ(g_gameStateSwitch.sceneChangeState, c.sceneKind != 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(ScriptBit(5), c.bits[0]) << c.what;
        EXPECT_EQ(ScriptBit(6), c.bits[1]) << c.what;
    }
    EXPECT_EQ(g_eventFlow.battleEndRequest, 0) << "the transition took the request";
}

TEST_F(StoryProgressTest, TheBattleStepsActionCountsItsBattleAndWaitsForTheFade) {
    const Bytes t = Table({{{"stage", 1}, {"step", 1}, {"next", 2}, {"actionType", 6}, {"actionB", 77}},
                           {{"stage", 1}, {"step", 2}}});
    Use(t);
    ASSERT_TRUE(g_eventProgress.AdvanceStory(true));
    EXPECT_EQ(g_eventFlow.pauseFlags[0] & 1, 1);
    EXPECT_EQ(g_eventFlow.pauseFlags[1] & 1, 1);
    EXPECT_EQ(StoryField::Byte(StoryField::StageBattleCount), 1);
    EXPECT_EQ(g_eventProgress.noticeIds[0], 77);
    Kivo::Graphics::g_screenFades.channels[2].state = 0;
    EXPECT_FALSE(g_eventProgress.UpdateStepAction());
    Kivo::Graphics::g_screenFades.channels[2].state = 1;
    EXPECT_TRUE(g_eventProgress.UpdateStepAction());
    EXPECT_EQ(g_eventFlow.pauseFlags[0] | g_eventFlow.pauseFlags[1], 0);
    // The story then goes on from the step whose action ran instead of beginning it again.
    EXPECT_TRUE(g_eventProgress.AdvanceStory(false));
    EXPECT_EQ(GetEventState(), EventState::StepStart);
    EXPECT_EQ(StoryField::Word(StoryField::StepId), 2);
    EXPECT_EQ(g_eventFlow.pauseFlags[0], 0) << "no second action";

    // A battle step with no next step, reached by its condition, hands over to the map once its
    // action is done (the condition's entry runs once).
    SetUp();
    const Bytes last = Table({{{"stage", 1}, {"step", 1}, {"actionType", 6}, {"conditionType", 3}, {"conditionSubject", 5},
                               {"conditionOperand", 1}, {"advanceEntry", 1}, {"conditionEntry", 2}}});
    Use(last);
    ASSERT_TRUE(g_eventProgress.AdvanceStory(true));
    EXPECT_EQ(GetEventState(), EventState::StepAction);
    Kivo::Graphics::g_screenFades.channels[2].state = 1;
    EXPECT_TRUE(g_eventProgress.UpdateStepAction());
    GameFlagWorkStore().bytes[TriggerBitsAt] &= static_cast<u8>(~(1u << 6)); // script bit 6
    EXPECT_FALSE(g_eventProgress.AdvanceStory(false));
    EXPECT_EQ(GetEventState(), EventState::BackToMap);
    EXPECT_FALSE(ScriptBit(6)) << "the entries ran again";
    // A new step start forgets the action, so the step's next visit runs it again.
    StartStepEvent();
    EXPECT_EQ(g_eventProgress.action.ranRecord, -1);
    g_eventProgress.action = StepAction{};
    Use(t);

    // During replay the action only finishes.
    g_eventProgress.action = StepAction{};
    g_eventFlow.replay = 1;
    g_eventProgress.BeginStepAction(*g_eventProgress.FindStep(1));
    EXPECT_EQ(g_eventProgress.action.state, 5);
    EXPECT_EQ(g_eventProgress.action.type, 0);
    EXPECT_EQ(GetEventState(), EventState::StepAction);
}

// Step 1 goes back to the world map (transition 6), which then starts step 2's battle, whose
// condition holds: its action begins; the transition step 1 applied does not send the story
// back to the map again.
TEST_F(StoryProgressTest, AnAppliedTransitionIsSpentSoTheMapsNextBattleBegins) {
    const Bytes t = Table({{{"stage", 1}, {"step", 1}, {"transition", 6}},
                           {{"stage", 2}, {"step", 2}, {"actionType", 6}, {"conditionType", 3}, {"conditionSubject", 5},
                            {"conditionOperand", 1}, {"advanceEntry", 1}, {"conditionEntry", 2}}});
    Use(t);
    EXPECT_TRUE(g_eventProgress.AdvanceStory(true));
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 1u) << "the world map was not asked for";
    EXPECT_EQ(g_eventProgress.pendingTransition, 0);
    g_gameStateSwitch = GameStateSwitchState{};
    StoryField::SetWord(StoryField::StageNumber, 2);
    StoryField::SetWord(StoryField::StepId, 2);
    EXPECT_TRUE(g_eventProgress.AdvanceStory(true));
    EXPECT_EQ(GetEventState(), EventState::StepAction);
    EXPECT_EQ(g_gameStateSwitch.sceneChangeState, 0u) << "the battle step went back to the map";
    EXPECT_TRUE(ScriptBit(6)) << "the condition's entry did not run";
}

// A change of chapter (action 11) and the ending (action 12) begun from a step's advance take
// the record's transition byte as their own argument; read as the step's pending transition it
// sent the story to the world map (byte 2) instead.
TEST_F(StoryProgressTest, AStepsAdvanceBeginsAChangeOfChapterOrTheEndingWithItsTransitionByte) {
    struct Case {
        const char* what;
        std::vector<Fields> records;
        i32 chapter;    // the pending chapter afterwards
        i32 step;       // the pending step id afterwards
        u32 sceneKind;  // the game state asked for (0: none)
    };
    const Fields next = {{"stage", 1}, {"step", 2}};
    const Case cases[] = {
        {"chapter 2 after the next step's link",
         {{{"stage", 1}, {"step", 1}, {"actionType", 11}, {"transition", 2}, {"next", 2}}, next},
         2, 0, 0},
        {"chapter 2 through the step's condition",
         {{{"stage", 1}, {"step", 1}, {"actionType", 11}, {"transition", 2}, {"conditionType", 3},
           {"conditionSubject", 5}, {"conditionOperand", 1}, {"advanceEntry", 1}, {"conditionEntry", 2}}},
         2, 0, 0},
        {"the ending in mode 2",
         {{{"stage", 1}, {"step", 1}, {"actionType", 12}, {"transition", 2}, {"next", 2}}, next},
         1, 2, TitleSceneKind},
    };
    for (const Case& c : cases) {
        SetUp();
        const Bytes t = Table(c.records);
        Use(t);
        EXPECT_TRUE(g_eventProgress.AdvanceStory(true)) << c.what;
        EXPECT_EQ(g_eventFlow.pendingChapter, c.chapter) << c.what;
        EXPECT_EQ(g_eventFlow.pendingStepId, c.step) << c.what;
        EXPECT_EQ(g_gameStateSwitch.sceneChangeState, c.sceneKind != 0 ? 1u : 0u) << c.what;
        if (c.sceneKind != 0) EXPECT_EQ(GetEventState(), static_cast<i32>(c.sceneKind)) << c.what;
        EXPECT_EQ(g_eventProgress.pendingTransition, 0) << c.what;
    }
}

TEST_F(StoryProgressTest, TransitionsFourAndFiveDoNothingAndTheEndFadeWaits) {
    for (i32 type : {4, 5, 0, 42}) {
        g_eventProgress.pendingTransition = type;
        EXPECT_FALSE(g_eventProgress.ApplyTransition(true)) << type;
        EXPECT_EQ(g_deferredCalls.top, DeferredCallStack::Size) << type;
    }
    // A record that stops the music waits 60 frames in state 5 before it moves on.
    const Bytes t = Table({{{"stage", 1}, {"step", 1}, {"next", 2}, {"stopMusic", 1}}, {{"stage", 1}, {"step", 2}}});
    Use(t);
    EXPECT_TRUE(g_eventProgress.AdvanceStory(false));
    EXPECT_EQ(GetEventState(), EventState::Waiting);
    EXPECT_EQ(g_gameStateStep.frameCountdown, 60);
    EXPECT_EQ(StoryField::Word(StoryField::StepId), 1);
    // Nothing moves the story while no flag allows it.
    g_eventFlow.worldMapReturn = 0;
    EXPECT_FALSE(g_eventProgress.AdvanceStory(true));
}

TEST_F(StoryProgressTest, ScriptSelectorHundredTakesCommonBlockThirteenAndNeverFades) {
    static const u8 script[16] = {1};
    const Bytes t = Table({{{"stage", 1}, {"step", 1}, {"scriptSelector", 100}}, {{"stage", 1}, {"step", 2}, {"next", 0}}});
    Use(t);
    g_eventDataManager.commonBlocks[13] = {script, sizeof script};
    StepScriptChoice c = ChooseStepScript();
    EXPECT_EQ(c.commonBlock, 13);
    EXPECT_EQ(c.script, script);
    EXPECT_FALSE(c.fade);

    // Without a block 13 there is no script, and the step does not fade in.
    g_eventDataManager.commonBlocks[13] = {};
    const u32 before = Kivo::Graphics::g_screenFades.channels[4].duration;
    StartStepEvent();
    EXPECT_EQ(GetEventState(), EventState::NoScript);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[4].duration, before);

    // Step 2 has no script either, and as the last step it fades in over 30 frames.
    g_eventFlow.pendingStepId = 2;
    StoryField::SetWord(StoryField::StepId, 2);
    StartStepEvent();
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[4].duration, 30u);
}

TEST_F(StoryProgressTest, StepStartsTakeTheRequestsFirst) {
    const Bytes t = Table({{{"stage", 1}, {"step", 1}}});
    Use(t);
    g_eventFlow.gameOverRequest = 1;
    StartStepEvent();
    EXPECT_EQ(GetEventState(), EventState::GameOver) << "no game-over window: the state waits at 7";
    g_eventFlow.gameOverRequest = 0;
    g_eventFlow.battleEndRequest = 1;
    StartStepEvent();
    EXPECT_EQ(GetEventState(), EventState::BattleEnd);
    EXPECT_EQ(g_eventProgress.battleEnded, 1);
    EXPECT_FALSE(g_eventProgress.EndStepBattle(true, false)) << "a battle's end is taken once";
}

TEST_F(StoryProgressTest, EndEventSkipTwiceDoesNothingTheSecondTime) {
    g_eventSkip.active = 1;
    g_eventSkip.requested = 1;
    EndEventSkip(false, true);
    EXPECT_EQ(g_eventSkip.active, 0);
    EXPECT_EQ(g_eventSkip.requested, 0);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[2].duration, 12u);
    Kivo::Graphics::g_screenFades.channels[2].duration = 99;
    g_eventSkip.requested = 1;
    EndEventSkip(false, true);
    EXPECT_EQ(g_eventSkip.requested, 0);
    EXPECT_EQ(Kivo::Graphics::g_screenFades.channels[2].duration, 99u) << "no second fade";
}

std::vector<int> g_stoppedControllers;

TEST_F(StoryProgressTest, ASkipLetsTheSceneEffectsGoEndsLayerFourAndStopsTheControllersOnceAtItsEnd) {
    SceneSoundServices sound;
    sound.stopController = [](int index, f32) { g_stoppedControllers.push_back(index); };
    sound.stopStream = [](int, u32) { ADD_FAILURE() << "no stream player is stopped"; };
    SetSceneSoundServices(sound);
    g_stoppedControllers.clear();
    ResetEventEffectSlots();
    g_eventEffectSlots[0].handle = 77;
    g_eventEffectSlots[8].handle = 78;
    g_eventEffectSlots[8].locked = 1;
    Kivo::Graphics::SetScreenFade(4, {0xFF000000u, 30, 128});
    SkipEvent();
    EXPECT_EQ(g_eventSkip.active, 1);
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeState(4), 1) << "layer 4 ends its fade at once";
    EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[4], 0xFF000000u);
    for (const EventEffectSlot& e : g_eventEffectSlots)
        EXPECT_EQ(e.handle, 0u);
    EndEventSkip(false, false);
    EndEventSkip(false, false);
    EXPECT_EQ(g_stoppedControllers, (std::vector<int>{2, 3, 6}));
    SetSceneSoundServices({});
}

TEST_F(StoryProgressTest, TheCommonEventRunsAtTheNextStepStart) {
    static const u8 script[16] = {2};
    g_eventDataManager.commonBlocks[9] = {script, sizeof script};
    StartCommonEvent();
    EXPECT_EQ(GetEventState(), EventState::StepStart);
    const StepScriptChoice c = ChooseStepScript();
    EXPECT_EQ(c.commonBlock, 9);
    EXPECT_EQ(c.script, script);
    EXPECT_TRUE(c.fade);
    g_eventDataManager.commonBlocks[9] = {};
}

} // namespace

namespace {

// The event system's hooks of the game-state step, driven through UpdateGameState.
TEST_F(StoryProgressTest, TheStateStepEntersThePendingStepAndTheCommonEndMovesTheStory) {
    InstallEventGameState();
    const Bytes t = Table({{{"stage", 1}, {"step", 3}, {"advanceEntry", 1}}});
    Use(t);
    StoryField::SetWord(StoryField::StepId, 0);
    g_eventFlow.pendingStepId = 3;
    SetEventState(EventState::StepStart);
    EXPECT_EQ(UpdateGameState(false), 1);
    EXPECT_EQ(StoryField::Word(StoryField::StepId), 3) << "the step transition took the record";
    EXPECT_EQ(g_sceneState.currentScene, 3);
    EXPECT_EQ(GetEventState(), EventState::NoScript);
    // The last step fades in; once channel 4 is done the common end advances the story.
    Kivo::Graphics::g_screenFades.channels[4].state = 1;
    UpdateGameState(false);
    EXPECT_TRUE(ScriptBit(5)) << "the advance entry ran";
    EXPECT_EQ(GetEventState(), EventState::BackToMap);
    UpdateGameState(false);
    EXPECT_EQ(GetEventState(), EventState::Idle);

    // With the common-event flag the common end replays the common event while a leave row
    // waits, and goes back to the map once none does.
    g_eventFlow.commonEvent = 1;
    g_eventProgress.leaveCount = 1;
    g_eventProgress.leaveRows[0].objectIndex = 0;
    SetEventState(EventState::NoScript);
    UpdateGameState(false);
    EXPECT_EQ(GetEventState(), EventState::StepStart);
    g_eventProgress.leaveCount = 0;
    SetEventState(EventState::NoScript);
    UpdateGameState(false);
    EXPECT_EQ(GetEventState(), EventState::BackToMap);
    EXPECT_EQ(g_eventFlow.commonEvent, 0);
    SetGameStateEvents(nullptr);
}

} // namespace

namespace {

// Common block 18's rows set their variables at a step's start; during a replay only the rows
// marked for it do.
TEST_F(StoryProgressTest, StepVariablesAreSetAtTheStepStartAndDuringReplayOnlyWhenMarked) {
    ks::memory::MemorySys::getInstance();
    framework_test::AreaPool stage(Ov::Memory::MS_STAGE, 1u << 20, "story test");
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(7, byteVariable(3));
    vars.setVariable(8, byteVariable(4));
    kivo_test::LoadVariableTables(vars);
    // Rows {u16 step, byte 3 replay, i32 variable at 12}.
    Bytes table(16 + 3 * 16, 0);
    auto put32 = [&](u64 at, u32 v) { std::memcpy(table.data() + at, &v, 4); };
    put32(4, 3);
    put32(8, 16);
    put32(12, 16);
    const struct {
        u16 step;
        u8 replay;
        u32 variable;
    } rows[] = {{1, 0, 7}, {1, 1, 8}, {2, 1, 7}};
    for (u32 i = 0; i < 3; ++i) {
        std::memcpy(table.data() + 16 + 16 * i, &rows[i].step, 2);
        table[16 + 16 * i + 3] = rows[i].replay;
        put32(16 + 16 * i + 12, rows[i].variable);
    }
    g_eventDataManager.commonBlocks[18] = {table.data(), static_cast<u32>(table.size())};
    const FlagStore store = GameFlagWorkStore();
    SetStepVariables(1, true);
    EXPECT_EQ(GetVariable(store, 7), 0) << "not marked for the replay";
    EXPECT_EQ(GetVariable(store, 8), 1);
    SetStepVariables(1, false);
    EXPECT_EQ(GetVariable(store, 7), 1);
    SetStepVariables(3, false); // no rows: nothing changes
    EXPECT_EQ(GetVariable(store, 8), 1);
    g_eventDataManager.commonBlocks[18] = {};
    kivo_test::ReleaseVariableTables(); // before its area goes
}

TEST_F(StoryProgressTest, TheStepNoticeIsTheFirstRowWhoseStepAndVariablesHold) {
    ks::memory::MemorySys::getInstance();
    framework_test::AreaPool stage(Ov::Memory::MS_STAGE, 1u << 20, "story test");
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(7, byteVariable(3));
    vars.setVariable(8, byteVariable(4));
    kivo_test::LoadVariableTables(vars);
    MenuDataWriter w;
    w.setStepNotices({
        {0, {5}, {}},                     // no notice id: passed over
        {11, {5}, {7}},                   // step A, with variable 7
        {12, {0, 0, 0, 5}, {0, 0, 0, 8}}, // step D only, with variable 4 (8)
        {13, {0, 6}, {}},                 // step B
        {14, {0, 0, 7}, {7, 0, 8}},       // step C, with variables 1 and 3
    });
    Bytes file = w.build();
    file.push_back(0);
    MenuDataManager::Install(file.data(), file.size() - 1);
    const DataTable table = MenuDataManager::Section(MenuStepNoticeWord);
    const FlagStore store = GameFlagWorkStore();
    const struct {
        int var7, var8;
        i32 pending;
        u16 notice;
    } cases[] = {
        {0, 0, 5, 0},                // A wants variable 7; D's variable 4 is given and 0
        {0, 1, 5, 12},               // D holds once its variable 4 is set
        {1, 1, 5, 11},               // the earlier A row wins
        {0, 0, 6, 13}, {1, 0, 7, 0}, // variable 3 of the row is still 0
        {1, 1, 7, 14}, {1, 1, 9, 0},
    };
    for (const auto& c : cases) {
        SetVariable(store, 7, c.var7);
        SetVariable(store, 8, c.var8);
        EXPECT_EQ(FindStepNotice(table, c.pending), c.notice) << "step " << c.pending << " " << c.var7 << c.var8;
    }

    // A table whose rows are shorter than a notice row gives none.
    Bytes shortRows(16 + 2 * 16, 0);
    const u32 header[4] = {0, 2, 16, 16};
    std::memcpy(shortRows.data(), header, sizeof header);
    shortRows[16 + 16] = 13; // row 1's first u16 is at row 0's notice id
    shortRows[16 + 20] = 6;
    EXPECT_EQ(FindStepNotice(DataTable::At(shortRows.data(), shortRows.size(), 0), 6), 0);

    // The step start looks the pending step up in the menu data's table.
    const Bytes t = Table({{{"stage", 1}, {"step", 6}}});
    Use(t);
    g_eventFlow.pendingStepId = 6;
    StoryField::SetWord(StoryField::StepId, 6);
    StartStepEvent();
    EXPECT_EQ(g_gameStateStep.noticeId, 13);
    MenuDataManager::Release();
    kivo_test::ReleaseVariableTables();
}

} // namespace

namespace {

TEST_F(StoryProgressTest, TheBattleEndCountsBattlesSaturatingAndMarksAWonMap) {
    const Bytes t = Table({{{"stage", 1}, {"step", 1}}});
    Use(t);
    g_gameProgress = GAME_PROGRESS{};
    StoryField::SetWord(StoryField::MapId, 9);
    g_gameProgress.battleCounters[0] = 0xFFFFFFFFu;
    ASSERT_TRUE(g_eventProgress.EndStepBattle(false, true));
    EXPECT_EQ(g_gameProgress.battleCounters[0], 0xFFFFFFFFu) << "a counter at its top stays there";
    EXPECT_EQ(g_gameProgress.battleCounters[1], 1u);
    EXPECT_EQ(g_gameProgress.battleCounters[2], 1u);
    EXPECT_EQ(g_gameProgress.mapBattleBits[1], 0x02) << "map 9's bit";

    // A retreat (the end request's option) counts only the first counter; the battle flag byte
    // keeps the third one still and is cleared.
    g_eventProgress.battleEnded = 0;
    g_eventFlow.battleEndOption = 1;
    StoryField::SetWord(StoryField::MapId, 10);
    ASSERT_TRUE(g_eventProgress.EndStepBattle(true, true));
    EXPECT_EQ(g_gameProgress.battleCounters[1], 1u);
    EXPECT_EQ(g_gameProgress.mapBattleBits[1], 0x02);
    g_eventProgress.battleEnded = 0;
    g_eventFlow.battleEndOption = 0;
    StoryField::SetByte(StoryField::BattleFlag, 1);
    ASSERT_TRUE(g_eventProgress.EndStepBattle(false, true));
    EXPECT_EQ(g_gameProgress.battleCounters[1], 2u);
    EXPECT_EQ(g_gameProgress.battleCounters[2], 1u);
    EXPECT_EQ(StoryField::Byte(StoryField::BattleFlag), 0);
    g_gameProgress = GAME_PROGRESS{};
}

// With a transition pending, the step's chain in its stage runs: an action of type 10 keeps the
// battle's units on its field in game value B, and the transition is applied.
TEST_F(StoryProgressTest, ActionTenKeepsTheBattlesUnitCountAsTheStepsChainRuns) {
    ks::memory::MemorySys::getInstance();
    framework_test::AreaPool stage(Ov::Memory::MS_STAGE, 1u << 20, "story test");
    kivo::tools::VariableTableWriter vars;
    vars.setVariable(31, byteVariable(6));
    kivo_test::LoadVariableTables(vars);
    std::unique_ptr<Battle[]> records(new Battle[3]);
    Battle* saved = g_battleManager.battles;
    g_battleManager.battles = records.get();
    for (int i : {0, 1, 4})
        records[0].units[i].inUse = 1;
    records[0].units[4].param.withdrawn = 2;
    const Bytes t = Table({{{"stage", 1}, {"step", 1}, {"transition", 6}, {"actionType", 10}, {"actionB", 31},
                           {"conditionType", 3}, {"conditionSubject", 5}, {"conditionOperand", 1}, {"conditionEntry", 2}}});
    Use(t);
    EXPECT_TRUE(g_eventProgress.AdvanceStory(true));
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 31), 2u) << "the withdrawn unit is not counted";
    EXPECT_EQ(g_eventProgress.pendingTransition, 0) << "the transition was applied";
    g_battleManager.battles = saved;
    kivo_test::ReleaseVariableTables();
}

// A full scene change puts the side-1 units (and those held to level cap 2) back to their
// battle's start once; a second change in the same step leaves them, a new step may again.
TEST_F(StoryProgressTest, AFullSceneChangeResetsTheSideOneUnitsOnce) {
    std::unique_ptr<Battle[]> records(new Battle[3]);
    Battle* saved = g_battleManager.battles;
    g_battleManager.battles = records.get();
    UNIT& hero = records[0].units[0];
    UNIT& imp = records[0].units[1];
    UNIT& capped = records[0].units[2];
    for (UNIT* u : {&hero, &imp, &capped}) {
        u->inUse = 1;
        u->param.side = 2;
        u->param.derived[0] = 40;
        u->param.pool0 = 10;
        u->param.templateMarker = 1;
    }
    hero.param.side = 1;
    capped.param.flags = UnitFlagLevelCap2;
    ChangeScene(true, false);
    EXPECT_EQ(hero.param.pool0, 0) << "the full change resets the unit records too";
    EXPECT_EQ(hero.inUse, 0);

    // Without the records' reset: the side-1 unit alone gets its hit points back, once.
    g_eventSkip = EventSkipState{};
    for (UNIT* u : {&hero, &imp, &capped}) {
        u->inUse = 1;
        u->param.derived[0] = 40;
        u->param.pool0 = 10;
        u->param.templateMarker = 1;
    }
    hero.param.side = 1;
    imp.param.side = 2;
    capped.param.side = 2;
    capped.param.flags = UnitFlagLevelCap2;
    EXPECT_EQ(ResetSideOneUnitState(), 2);
    // Back to full hit points, as its derived values now stand.
    EXPECT_EQ(hero.param.pool0, hero.param.derived[0]);
    EXPECT_NE(hero.param.pool0, 10);
    EXPECT_EQ(capped.param.pool0, capped.param.derived[0]);
    EXPECT_EQ(imp.param.pool0, 10);
    hero.param.pool0 = 5;
    EXPECT_EQ(ResetSideOneUnitState(), 0) << "once a step";
    EXPECT_EQ(hero.param.pool0, 5);
    g_eventSkip.stateReset = 0;
    g_eventSkip.sceneChanged = 1;
    EXPECT_EQ(ResetSideOneUnitState(), 0) << "not after the step's scene change";

    // A side-1 unit on a cell: the given unit only where it stands on the field.
    hero.cell = PackedCell{3, 4};
    EXPECT_TRUE(IsSideOneUnitAt(PackedCell{3, 4}, &hero));
    EXPECT_FALSE(IsSideOneUnitAt(PackedCell{3, 5}, &hero));
    imp.cell = PackedCell{3, 5};
    EXPECT_FALSE(IsSideOneUnitAt(PackedCell{3, 5}, &imp));
    hero.param.withdrawn = 2;
    EXPECT_FALSE(IsSideOneUnitAt(PackedCell{3, 4}, &hero));
    g_battleManager.battles = saved;
}

// A join action takes unit B of the stage's unit data table A.
class StepJoinTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        LoadGameData(w);
        // Class 3's two variables: its joined bit and a byte.
        kivo::tools::VariableTableWriter v;
        v.setVariable(470 + 3, bitVariable(10, 0));
        v.setVariable(520 + 3, byteVariable(6));
        LoadVariables(v);
        Bytes row(UnitDataRowBytes, 0);
        putU16(row, 0, 1);
        putU16(row, 2, 2); // unit 2
        row[6] = 3;        // class 3
        row[8] = 4;        // level
        row[16] = 1;       // side
        stage = taggedEventDataPack({{stageBlockTag(7, 1), unitDataTable({row})}});
        g_eventDataManager.stageData = stage.data();
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
    }
    void TearDown() override {
        g_eventDataManager.stageData = nullptr;
        kivo_test::GameDataTest::TearDown();
    }
    Bytes stage;
};

TEST_F(StepJoinTest, AJoinActionAddsTheUnitAndANewMemberMarksItsClass) {
    EVENT_PROGRESS_DATA r{};
    r.stepId = 1;
    r.actionType = 2;
    r.actionOperandA = 1;
    r.actionOperandB = 2;
    // In battle mode 2 the fade wait ends a join: a new member waits there, as state 4 does.
    const u32 mode = g_battleManager.battleMode;
    g_battleManager.battleMode = 2;
    g_eventProgress.BeginStepAction(r);
    g_battleManager.battleMode = mode;
    EXPECT_NE(FindMember(g_army, 2), nullptr);
    EXPECT_EQ(GetVariable(GameFlagWorkStore(), 470 + 3), 1) << "class 3 joined (a bit variable is set)";
    EXPECT_EQ(g_eventProgress.action.state, 3) << "a new member waits as state 4 does";
    // The same unit again is no longer new.
    g_eventProgress.BeginStepAction(r);
    EXPECT_EQ(g_eventProgress.action.state, 5);
    // A unit the table lacks joins nobody.
    r.actionOperandB = 9;
    r.actionType = 1;
    g_eventProgress.BeginStepAction(r);
    EXPECT_EQ(FindMember(g_army, 9), nullptr);
    EXPECT_EQ(g_eventProgress.action.state, 5);
}

} // namespace
