#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/core/GameStateReset.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/ScriptCommand.h"
#include "kivo/application/event/ScriptDriver.h"
#include "kivo/application/menu/MenuBlockFlags.h"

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
    const u32 loads = GetChapterLoadCount();
    const Snapshot once = Take();
    EXPECT_EQ(ResetGameState(), 1);
    EXPECT_EQ(GetChapterLoadCount(), loads); // chapter 1 already current: nothing loaded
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

} // namespace
