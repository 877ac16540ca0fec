#include <gtest/gtest.h>

#include <cstring>

#include "GameMainTestSupport.h"

#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MessageWindowState.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "ov/memory/Memory.h"
#include "kivo/application/data/VariableTables.h"

using namespace Kivo::Application;

namespace {

struct Snapshot {
    GameStateSwitchState sw;
    u32 flags[MenuBlockFlagWords];
    u8 flagWork0;
};

Snapshot Take() {
    Snapshot s;
    s.sw = g_gameStateSwitch;
    std::memcpy(s.flags, MenuBlockFlags, sizeof s.flags);
    s.flagWork0 = g_gameFlagWork.flags[0];
    return s;
}

TEST(GameStateResetTest, TwiceEqualsOnceAndEndsOnChapterOne) {
    for (int w = 0; w < MenuBlockFlagWords; ++w)
        MenuBlockFlags[w] = 0xFF;
    g_gameStateSwitch.pause() = 1;
    g_gameStateSwitch.modeWord = 7;
    g_gameFlagWork.flags[0] = 9;
    g_scriptGroups[2].groupNumber = 7;
    g_scriptCommandDirectory[3] = {ScriptCommandTable, 1};

    EXPECT_EQ(ResetGameState(), 1);
    EXPECT_EQ(GetCurrentChapter(), 1);
    const Snapshot once = Take();
    EXPECT_EQ(ResetGameState(), 1);
    const Snapshot twice = Take();

    EXPECT_EQ(std::memcmp(once.flags, twice.flags, sizeof once.flags), 0);
    EXPECT_EQ(once.sw.modeWord, twice.sw.modeWord);
    EXPECT_EQ(std::memcmp(once.sw.bytes, twice.sw.bytes, sizeof once.sw.bytes), 0);
    EXPECT_EQ(once.flagWork0, twice.flagWork0);

    // The reset values themselves.
    EXPECT_EQ(g_gameStateSwitch.modeWord, 1u);
    EXPECT_EQ(g_gameStateSwitch.pause(), 0);
    EXPECT_EQ(g_gameFlagWork.flags[0], 0);
    for (int g = 0; g < ScriptGroupCount; ++g) {
        EXPECT_EQ(g_scriptGroups[g].groupNumber, g);
        EXPECT_EQ(g_scriptGroups[g].image, nullptr);
    }
    EXPECT_EQ(g_scriptCommandDirectory[0].table, ScriptCommandTable);
    EXPECT_EQ(g_scriptCommandDirectory[0].count, 328);
    for (int i = 1; i < ScriptCommandSlotCount; ++i)
        EXPECT_EQ(g_scriptCommandDirectory[i].table, nullptr) << i;
    // Bits 0-3 and 5 cleared in words 0-13 and 15; word 14 and bits 4, 6, 7 kept.
    for (int w = 0; w < MenuBlockFlagWords; ++w) {
        const u32 expected = (w == 14 || w > 15) ? 0xFFu : 0xD0u;
        EXPECT_EQ(MenuBlockFlags[w], expected) << w;
    }
}

// The menu, message and minimap groups go back to their start values; the minimap layers to
// their own stored defaults, not to zero.
TEST(GameStateResetTest, MenuMessageAndMinimapGroupsTakeTheirStartValues) {
    g_messageWindowState.indices[2] = 5;
    g_messageWindowState.noneWord = 3;
    g_messageWindowState.counters[0] = 99;
    Kivo::Framework::ListDrawState& list = Kivo::Framework::g_listDrawState;
    list.drawEntry = [](void*, int) {};
    list.scale[1] = 0.25f;
    list.color = 0x11223344u;
    for (int i = 0; i < MinimapLayerCount; ++i) {
        g_minimapLayers[i].defaultPosition[0] = 10.0f * static_cast<f32>(i + 1);
        g_minimapLayers[i].defaultPosition[1] = -4.0f;
        g_minimapLayers[i].position[0] = 777.0f;
        g_minimapLayers[i].position[1] = 778.0f;
    }
    g_gameFlagWork.slots[31].date.dayCount = 400;
    g_gameFlagWork.slots[31].date.Compute();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ResetGameState();
        for (i32 index : g_messageWindowState.indices)
            EXPECT_EQ(index, -1);
        EXPECT_EQ(g_messageWindowState.noneWord, 0xFFFF);
        EXPECT_EQ(g_messageWindowState.counters[0], 0u);
        EXPECT_EQ(list.drawEntry, nullptr);
        EXPECT_EQ(list.scale[0], 1.0f);
        EXPECT_EQ(list.scale[1], 1.0f);
        EXPECT_EQ(list.color, Kivo::Framework::ListDrawState::DefaultColor);
        for (int i = 0; i < MinimapLayerCount; ++i) {
            EXPECT_EQ(g_minimapLayers[i].position[0], 10.0f * static_cast<f32>(i + 1)) << i;
            EXPECT_EQ(g_minimapLayers[i].position[1], -4.0f) << i;
        }
        EXPECT_EQ(g_gameFlagWork.slots[31].date.dayCount, 0u);
        EXPECT_EQ(g_gameFlagWork.slots[31].date.year, 0);
    }
}


} // namespace

TEST(GameStateSwitchTest, AReturnToTheTitleWaitsForAPendingSceneChange) {
    GameStateSwitchState& sw = g_gameStateSwitch;
    const GameStateSwitchState saved = sw;
    sw.sceneChangeState = 2;
    sw.sceneKind = 7;
    RequestGameStateChange(GameStateChangeToTitle, 4);
    TakeGameStateChangeRequest();
    EXPECT_EQ(sw.sceneKind, 7u);
    EXPECT_EQ(g_gameStateChangeRequest[0], GameStateChangeToTitle);
    sw.sceneChangeState = 0;
    TakeGameStateChangeRequest();
    EXPECT_EQ(sw.sceneChangeState, 1u);
    EXPECT_EQ(sw.sceneKind, TitleSceneKind);
    EXPECT_EQ(g_gameStateChangeRequest[0], 0);
    EXPECT_EQ(g_gameStateChangeRequest[1], 0);
    sw = saved;
}

namespace {

// A new game starts with every character's join state (variables 522-570) at 4, in the live
// store and in every slot copy; variable 521 and everything else at 0.
TEST(GameStateResetTest, JoinStatesStartAtFour) {
    gamemain_test::EnsureMemoryAreas();
    kivo::tools::VariableTableWriter vars;
    for (u32 row = 521; row <= 570; ++row)
        vars.setVariable(row, kivo::tools::byteVariable(row - 500));
    g_gameFlagWork.flags[1024 + 80] = 9;
    {
        // The reset reads the common event data, and with it the descriptor tables.
        kivo_test::ServedCommonEventData served(vars.commonPack());
        ResetGameState();
    }
    const FlagStore live = GameFlagWorkStore();
    EXPECT_EQ(GetVariable(live, 521), 0);
    for (int row = 522; row <= 570; ++row)
        EXPECT_EQ(GetVariable(live, row), 4) << row;
    EXPECT_EQ(g_gameFlagWork.flags[1024 + 80], 0);
    for (GameFlagSlot& slot : g_gameFlagWork.slots) {
        const FlagStore copy{reinterpret_cast<u8*>(&slot.store), static_cast<u32>(sizeof slot.store)};
        EXPECT_EQ(GetVariable(copy, 570), 4);
        EXPECT_EQ(GetVariable(copy, 521), 0);
    }
    kivo_test::ReleaseVariableTables();
}

} // namespace
