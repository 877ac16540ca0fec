// The scene entry's look-ups over progress tables made by the writer: the next map the story
// goes to after a map's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/FlagScript.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"

namespace {

using namespace Kivo::Application;
using kivo::tools::Bytes;

struct Row {
    u16 stage, map, step;
};

Bytes Table(const std::vector<Row>& rows) {
    kivo::tools::ProgressTableWriter w;
    for (const Row& r : rows) {
        w.addRecord();
        EXPECT_TRUE(w.set("stage", r.stage));
        EXPECT_TRUE(w.set("map", r.map));
        EXPECT_TRUE(w.set("step", r.step));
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

// The scene scripts' step: entry `step` of the current indexed context names the scene to go to
// by the key of its first case that yields; the chapter's table has no such scene here, so the
// scene is asked for but not entered.
TEST(SceneEntryTest, AScriptStepAsksForTheSceneItsYieldingCaseNames) {
    std::string listing = "indexed\n";
    for (int i = 0; i < 5; ++i)
        listing += "entry\n  case 1\n    CompareOne == 0\n";
    listing += "entry\n  case 4\n    CompareOne == 0\n  case 7\n    CompareOne == 1\n";
    const kivo::tools::FlagScriptAssembly a = kivo::tools::assembleFlagScript(listing);
    ASSERT_TRUE(a.ok) << a.reason;
    FlagScriptContext context;
    ASSERT_TRUE(BindIndexedContext(context, a.block.data(), static_cast<u32>(a.block.size())));
    FlagScriptContext* saved = g_flagScriptSystem.currentIndexed;
    g_flagScriptSystem.currentIndexed = &context;
    const SceneState before = g_sceneState;
    struct Case {
        u8 scriptsActive;
        int step;
        int scene; // the scene asked for afterwards
    } cases[] = {
        {0, 5, 2}, // the scripts are off
        {1, 1, 2}, // no case of the entry yields
        {1, 9, 2}, // past the entry count
        {1, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        g_sceneState.scriptsActive = c.scriptsActive;
        g_sceneState.scene = 2;
        EXPECT_FALSE(RunSceneScriptStep(c.step));
        EXPECT_EQ(g_sceneState.scene, c.scene);
    }
    g_flagScriptSystem.currentIndexed = nullptr;
    g_sceneState.scene = 2;
    EXPECT_FALSE(RunSceneScriptStep(5)) << "no scene scripts bound";
    EXPECT_EQ(g_sceneState.scene, 2);
    g_flagScriptSystem.currentIndexed = saved;
    g_sceneState = before;
}

} // namespace
