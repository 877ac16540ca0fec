// The scene entry's look-ups over progress tables made by the writer: the next map the story
// goes to after a map's rows.
#include <gtest/gtest.h>

#include <string>
#include <cstring>
#include <vector>

#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"

namespace {

using namespace Kivo::Application;
using kivo::tools::Bytes;

struct Row {
    u16 stage, map, step, branchCase = 0;
};

Bytes Table(const std::vector<Row>& rows) {
    kivo::tools::ProgressTableWriter w;
    for (const Row& r : rows) {
        w.addRecord();
        EXPECT_TRUE(w.set("stage", r.stage));
        EXPECT_TRUE(w.set("map", r.map));
        EXPECT_TRUE(w.set("step", r.step));
        if (r.branchCase != 0) {
            EXPECT_TRUE(w.set("branchCase", r.branchCase));
        }
    }
    return w.build();
}

TEST(SceneEntryTest, TheNextMapRowIsTheFirstRowPastTheMapsRows) {
    // Map 1 twice, map 2, map 1 again, map 3: the rows after map 1's first run.
    const Bytes b = Table({{1, 5, 1}, {1, 5, 3}, {2, 6, 2}, {1, 5, 9}, {3, 0, 4}});
    const ProgressTable t{b.data(), static_cast<u32>(b.size())};
    struct Case {
        u16 map;
        int step; // the next row's step; -1 none
    };
    const Case cases[] = {
        {1, 2},  // the second map, not the second row of map 1
        {2, 9},  // the map after map 2 is map 1 again
        {3, -1}, // the table's last map
        {7, -1}, // a map no row has
        {0, -1}, // no map
    };
    for (const Case& c : cases) {
        const SceneRow next = FindNextMapRow(t, c.map);
        EXPECT_EQ(next ? static_cast<int>(next.sceneId()) : -1, c.step) << "map " << c.map;
    }
    EXPECT_EQ(FindNextMapRow(t, 1).backgroundId(), 6);
    EXPECT_FALSE(FindNextMapRow(ProgressTable{}, 1));
}

// The scene script's step runs only while the scene's scripts are active; a case that holds but
// names no row of the running stage changes no scene, and neither does a step none holds for.
TEST(SceneEntryTest, ASceneScriptStepChangesNothingWithoutItsRowOrItsScripts) {
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript(
        "indexed\nentry\nentry\n  case 7\n    SetScriptBit 9 1\n    CompareOne == 1\n  case 9\n    CompareOne == 0\n");
    ASSERT_TRUE(a.ok) << a.reason;
    FlagScriptContext context;
    ASSERT_TRUE(BindIndexedContext(context, a.block.data(), static_cast<u32>(a.block.size())));
    context.filterKeys[0] = 7;
    context.filterKeys[1] = 9;
    context.filterCount = 2;
    // Case 7 belongs to a row of stage 2; stage 4 runs.
    const Bytes b = Table({{4, 1, 40}, {4, 1, 41, 9}, {2, 1, 50, 7}});
    EventProgress& p = g_eventProgress;
    const ProgressTable saved = p.current;
    p.current = ProgressTable{b.data(), static_cast<u32>(b.size())};
    StoryField::SetWord(StoryField::StageNumber, 4);
    FlagScriptContext* const savedIndexed = g_flagScriptSystem.currentIndexed;
    g_flagScriptSystem.currentIndexed = &context;
    const SceneState savedScene = g_sceneState;
    const auto bit9 = [] { return GameFlagWorkStore().bytes[TriggerBitsAt + 1] >> 1 & 1; };

    g_sceneState.scriptsActive = 0;
    EXPECT_FALSE(RunSceneScriptStep(1));
    EXPECT_EQ(bit9(), 0) << "inactive scripts run no case";
    g_sceneState.scriptsActive = 1;
    EXPECT_FALSE(RunSceneScriptStep(1)) << "case 7 holds, but stage 4 has no row of it";
    EXPECT_EQ(bit9(), 1);
    EXPECT_EQ(g_sceneState.scene, savedScene.scene);
    EXPECT_FALSE(RunSceneScriptStep(5)) << "no entry 5";
    context.filterKeys[0] = 9;
    context.filterCount = 1;
    EXPECT_FALSE(RunSceneScriptStep(1)) << "case 9 does not hold";

    g_sceneState = savedScene;
    g_flagScriptSystem.currentIndexed = savedIndexed;
    p.current = saved;
}

} // namespace
