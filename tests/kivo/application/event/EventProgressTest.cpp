#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../framework/AreaPool.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"
#include "kivo/application/data/VariableTables.h"

using namespace Kivo::Application;
using namespace kivo::tools;

namespace {

struct Rec {
    u16 stage, step;
    u8 action = 0;
};

Bytes Table(const std::vector<Rec>& records) {
    ProgressTableWriter w;
    for (const Rec& r : records) {
        w.addRecord();
        EXPECT_TRUE(w.set("stage", r.stage));
        EXPECT_TRUE(w.set("step", r.step));
        EXPECT_TRUE(w.set("actionType", r.action));
    }
    return w.build();
}

ProgressTable View(const Bytes& b) { return {b.data(), static_cast<u32>(b.size())}; }

class EventProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_eventProgress = EventProgress{};
        g_eventFlow = EventFlow{};
        // Type 5 reads the world map's selection, which flag-script tests leave set.
        g_worldMapSelection = 0;
    }
    void TearDown() override {
        g_flagScriptSystem.Reset();
        kivo_test::ReleaseVariableTables();
    }
};

TEST_F(EventProgressTest, StageRunsAndStepsAreFoundInTheCurrentTable) {
    const Bytes empty = Table({});
    g_eventProgress.current = View(empty);
    i32 first = -1, last = -1;
    EXPECT_EQ(g_eventProgress.FindStageRun(1, &first, &last), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(g_eventProgress.FindStep(1), nullptr);

    const Bytes t = Table({{1, 10}, {1, 11}, {2, 20}, {1, 12}, {3, 30}, {3, 31}});
    g_eventProgress.current = View(t);
    const EVENT_PROGRESS_DATA* r = g_eventProgress.FindStageRun(1, &first, &last);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stepId, 10);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 1); // the first run only
    r = g_eventProgress.FindStageRun(3, &first, &last);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 5); // ends at the last record: count - 1
    EXPECT_EQ(g_eventProgress.FindStep(12)->stageNumber, 1);
    EXPECT_EQ(g_eventProgress.FindStep(-1), nullptr);

    // A count larger than the block holds only the records that are there.
    Bytes cut = t;
    cut[6] = 100;
    g_eventProgress.current = View(cut);
    EXPECT_EQ(g_eventProgress.current.Count(), 6);
    // A table at an odd address holds none: its records are read in place.
    Bytes shifted(t.size() + 1, 0);
    std::memcpy(shifted.data() + 1, t.data(), t.size());
    const ProgressTable odd{shifted.data() + 1, static_cast<u32>(t.size())};
    EXPECT_EQ(odd.Count(), 0);
}

TEST_F(EventProgressTest, TheScenarioModeChoosesTheTableAndBModeWins) {
    const Bytes chapter = Table({{1, 1}}), a = Table({{1, 2}}), b = Table({{1, 3}});
    g_eventProgress.chapter = View(chapter);
    g_eventProgress.modeA = View(a);
    g_eventProgress.modeB = View(b);
    using namespace StoryField;
    struct Case {
        u8 modeA, modeB;
        u16 step;
        int pair;
    };
    for (const Case& c : {Case{0, 0, 1, 0}, Case{1, 0, 2, 2}, Case{1, 1, 3, 3}}) {
        SetByte(ScenarioModeA, c.modeA);
        SetByte(ScenarioModeB, c.modeB);
        g_eventProgress.SelectScenarioTable();
        EXPECT_NE(g_eventProgress.FindStep(c.step), nullptr) << c.step;
        EXPECT_EQ(g_flagScriptSystem.currentIndexed, &g_flagScriptSystem.Indexed(c.pair));
    }
}

TEST_F(EventProgressTest, StepConditionsReadTheirSubjectByType) {
    ks::memory::MemorySys::getInstance();
    framework_test::AreaPool stage(Ov::Memory::MS_STAGE, 1u << 20, "progress test");
    VariableTableWriter vars;
    vars.setVariable(7, byteVariable(3));
    kivo_test::LoadVariableTables(vars);
    const FlagStore store = GameFlagWorkStore();
    SetVariable(store, 7, 5);
    store.bytes[TriggerBitsAt + 1] = 0x04; // script bit 10
    SystemSaveData save;
    save.SetSystemFlag(3, true);
    SystemSaveData* savedSystem = g_systemSaveData;
    g_systemSaveData = &save;
    const FlagScriptAssembly indexed = assembleFlagScript("indexed\nentry\n  case 1\n    CompareOne == 1\n"
                                                          "  case 2\n    CompareOne == 1\n");
    ASSERT_TRUE(indexed.ok);
    BindIndexedContext(g_flagScriptSystem.Indexed(0), indexed.block.data(), static_cast<u32>(indexed.block.size()));

    struct Case {
        u8 type, compare;
        u16 subject;
        i16 operand;
        bool onWorldMap, selectPair;
        bool expected;
    };
    const Case cases[] = {
        {1, 0, 7, 5, true, false, true},   // world map: the variable, kept as the last value
        {2, 4, 7, 4, false, false, true},  // 5 > 4
        {2, 0, 8, 0, false, false, true},  // no descriptor: 0
        {3, 0, 10, 1, false, false, true}, // script bit 10
        {3, 0, 11, 1, false, false, false},
        {4, 0, 0, 2, false, true, true},   // two hits in entry 0
        {4, 0, 0, 2, false, false, false}, // no current indexed context
        {5, 0, 0, 0, false, false, false}, // off the world map
        {5, 0, 0, 0, true, false, true},
        {7, 0, 3, 1, false, false, true},
        {7, 0, 4, 1, false, false, false},
    };
    for (const Case& c : cases) {
        g_eventFlow.onWorldMap = c.onWorldMap;
        g_flagScriptSystem.currentIndexed = c.selectPair ? &g_flagScriptSystem.Indexed(0) : nullptr;
        EVENT_PROGRESS_DATA r{};
        r.conditionType = c.type;
        r.conditionCompare = c.compare;
        r.conditionSubject = c.subject;
        r.conditionOperand = c.operand;
        EXPECT_EQ(g_eventProgress.TestStepCondition(r), c.expected) << int(c.type) << " " << c.subject;
    }
    // Type 1 away from the world map writes the last world-map value back.
    EXPECT_EQ(g_eventFlow.lastWorldMapValue, 5);
    SetVariable(store, 7, 0);
    g_eventFlow.onWorldMap = 0;
    EVENT_PROGRESS_DATA r{};
    r.conditionType = 1;
    r.conditionSubject = 7;
    r.conditionOperand = 5;
    EXPECT_TRUE(g_eventProgress.TestStepCondition(r));
    EXPECT_EQ(GetVariable(store, 7), 5);

    // No condition: the transition request becomes pending.
    EVENT_PROGRESS_DATA none{};
    none.transitionRequest = 3;
    EXPECT_TRUE(g_eventProgress.TestStepCondition(none));
    EXPECT_EQ(g_eventProgress.pendingTransition, 3);
    none.transitionRequest = 0;
    EXPECT_FALSE(g_eventProgress.TestStepCondition(none));
    g_systemSaveData = savedSystem;
    kivo_test::ReleaseVariableTables(); // before its area goes
}

TEST_F(EventProgressTest, RestoreStepPositionFindsTheBattleStepOrTheResumeStep) {
    using namespace StoryField;
    const Bytes t = Table({{4, 40}, {4, 41, 6}, {4, 42}, {4, 43, 6}, {5, 50}});
    g_eventProgress.chapter = View(t);
    SetByte(Chapter, 2);
    g_eventProgress.RestoreStepPosition(2, 4, false);
    EXPECT_EQ(g_eventFlow.pendingChapter, 2);
    EXPECT_EQ(g_eventFlow.pendingStepId, 43);
    EXPECT_EQ(Word(StageNumber), 4);
    SetByte(StageBattleCount, 3);
    g_eventProgress.RestoreStepPosition(3, 4, false);
    EXPECT_EQ(Byte(StageBattleCount), 0);

    SetWord(ResumeStepId, 42);
    g_eventFlow.pendingStepId = -1;
    g_eventProgress.RestoreStepPosition(0, 4, true);
    EXPECT_EQ(g_eventFlow.pendingStepId, -1); // the resume step is in the run
    g_eventProgress.RestoreStepPosition(0, 5, true);
    EXPECT_EQ(Word(ResumeStepId), 50);
    EXPECT_EQ(g_eventFlow.pendingStepId, 50);
}

TEST_F(EventProgressTest, TheStageStartMakesAPickedStepOfTheTableTheNextStep) {
    const Bytes t = Table({{2, 53}, {0, 80}});
    g_eventProgress.current = View(t);
    g_eventFlow.pendingChapter = 1;
    g_eventFlow.pendingStepId = 53;
    // Step 0 (no pick) and a step the table lacks leave the step the story was on.
    for (int step : {0, -4, 79}) {
        EXPECT_FALSE(TakeStageStep(2, step)) << step;
        EXPECT_EQ(g_eventFlow.pendingChapter, 1);
        EXPECT_EQ(g_eventFlow.pendingStepId, 53);
    }
    EXPECT_TRUE(TakeStageStep(2, 80));
    EXPECT_EQ(g_eventFlow.pendingChapter, 2);
    EXPECT_EQ(g_eventFlow.pendingStepId, 80);
}

TEST_F(EventProgressTest, AFlagSnapshotRoundTripKeepsVariablesMarkedToStay) {
    // Block 3: rows 1 and 2, bytes 0 and 1 of the byte area; row 2 keeps its value.
    u8 table[16 + 12] = {0, 0, 0, 0, 3, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0};
    const u32 kept = byteVariable(1) | 1u << 30, plain = byteVariable(0);
    std::memcpy(table + 20, &plain, 4);
    std::memcpy(table + 24, &kept, 4);
    const EventBlock saved = g_eventDataManager.commonBlocks[3];
    g_eventDataManager.commonBlocks[3] = {table, sizeof table};
    using namespace StoryField;
    u8* work = WorkBytes();
    work[MainBytesAt] = 1, work[MainBytesAt + 1] = 2, work[WorldByteC] = 3, work[1300] = 4;
    u8 snapshot[FlagSnapshotSize];
    SaveFlagSnapshot(snapshot);
    EXPECT_EQ(snapshot[1346], 3);
    work[MainBytesAt] = 9, work[MainBytesAt + 1] = 9, work[WorldByteC] = 9, work[1300] = 9;
    RestoreFlagSnapshot(snapshot);
    EXPECT_EQ(work[MainBytesAt], 1);
    EXPECT_EQ(work[MainBytesAt + 1], 9); // bit 30: the current value stays
    EXPECT_EQ(work[WorldByteC], 3);
    EXPECT_EQ(work[1300], 4);
    RestoreFlagSnapshot(nullptr);
    g_eventDataManager.commonBlocks[3] = saved;
}

} // namespace
