#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattlePointer.h"
#include "kivo/application/battle/MAP_OBJECT.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class BattleServicesTest : public battle_test::BattleTest {
protected:
    CurrentBattle battle;
};

// Stage 3 names its five reward lists 10 to 14; each list row draws two of its three items.
TEST_F(BattleServicesTest, StageRewardsAreDrawnFromTheListOfTheLevelWithoutRepeats) {
    GameDataWriter w;
    auto& stages = w.table(19, 402);
    stages.ensureRows(4);
    for (u32 i = 0; i < 5; ++i)
        stages.setU16(3, 48 + 2 * i, static_cast<u16>(10 + i));
    auto& lists = w.table(69, 8);
    lists.ensureRows(15);
    for (u32 r = 10; r < 15; ++r) {
        lists.setU8(r, 0, 2);
        lists.setU8(r, 1, 1);
        for (u32 k = 0; k < 3; ++k)
            lists.setU16(r, 2 + 2 * k, static_cast<u16>(100 * r + k));
    }
    LoadGameData(w);
    struct Case {
        int level;
        u16 list;
    };
    for (const Case c : {Case{0, 10}, Case{1, 10}, Case{3, 12}, Case{5, 14}, Case{9, 14}}) {
        g_battleManager.randomSeed = 77;
        u32 seed = 77;
        const StageRewards r = g_battleManager.DrawStageRewards(3, c.level);
        EXPECT_EQ(r.list, c.list) << c.level;
        ASSERT_EQ(r.count, 2u) << c.level;
        // Each draw takes bits 16-30 of the next seed modulo the items left.
        std::vector<u16> pool = {u16(100 * c.list), u16(100 * c.list + 1), u16(100 * c.list + 2)};
        for (u32 i = 0; i < r.count; ++i) {
            const u32 k = BattleRandom(&seed) % static_cast<u32>(pool.size());
            EXPECT_EQ(r.items[i], pool[k]) << c.level << " draw " << i;
            pool[k] = pool.back();
            pool.pop_back();
        }
        EXPECT_NE(r.items[0], r.items[1]);
        EXPECT_EQ(g_battleManager.randomSeed, seed) << "the manager's generator moved on";
    }
    EXPECT_EQ(g_battleManager.DrawStageRewards(2, 1).count, 0u) << "a stage without lists draws nothing";
}

TEST_F(BattleServicesTest, TheMenuControllerIsQuietOnlyWithBothBits) {
    const u32 both = 0x12, one = 0x02, other = 0x10;
    EXPECT_TRUE(IsMenuControllerQuiet(nullptr)) << "no controller";
    EXPECT_TRUE(IsMenuControllerQuiet(&both));
    EXPECT_FALSE(IsMenuControllerQuiet(&one));
    EXPECT_FALSE(IsMenuControllerQuiet(&other));
    SetPointerInputValue(31);
    EXPECT_EQ(g_battlePointerInput.optionValue, 31u);
}

// The highlight's end: nothing outside it; inside, the sequence by the flow's factor, and the
// units on the field lose their highlight bit.
TEST_F(BattleServicesTest, TheHighlightEndsWithTheSequenceOfTheFlowsFactor) {
    Battle& b = *battle;
    UNIT& on = battle.Field(0, 1);
    UNIT& off = battle.Field(1, 2);
    off.param.withdrawn = 2;
    struct Case {
        f32 factor;
        int sequence;
    };
    for (const Case c : {Case{1.0f, 1}, Case{0.75f, 1}, Case{1.25f, 1}, Case{0.5f, 0}, Case{1.3f, 0}}) {
        b.flags = 0;
        EXPECT_EQ(b.EndHighlightMode(), -1);
        b.flags = 0x20 | 0x1;
        b.fadeIn = 0;
        on.displayFlags = off.displayFlags = 0x08 | 0x80;
        g_mapAmbience.flags = 0x4 | 0x1;
        g_battleFlow.factor = c.factor;
        g_battleFlow.fadeUpdate = 0;
        EXPECT_EQ(b.EndHighlightMode(), c.sequence) << c.factor;
        EXPECT_EQ(b.flags, 0x1u);
        EXPECT_EQ(g_mapAmbience.flags, 0x1u);
        EXPECT_EQ(b.fadeIn, 1);
        EXPECT_FLOAT_EQ(g_battleFlow.fadeStep, 1.0f / 60.0f);
        EXPECT_EQ(g_battleFlow.fadeUpdate, 1);
        EXPECT_EQ(on.displayFlags, 0x80);
        EXPECT_EQ(off.displayFlags, 0x88) << "a withdrawn unit keeps it";
    }
    g_battleFlow.factor = 1.0f;
    g_mapAmbience.flags = 0;
}

// The result's clear: drops that are fading out stay, the others leave with the battle.
TEST_F(BattleServicesTest, FinishedObjectsTakeTheDropsThatAreNotFadingOut) {
    Battle& b = *battle;
    b.dropItems[0].inUse = 1;
    b.dropItems[1].inUse = 1;
    b.dropItems[1].vanishing = 1;
    b.dropItems[2].inUse = 0;
    g_battleManager.ClearFinishedObjects();
    EXPECT_EQ(b.dropItems[0].inUse, 0);
    EXPECT_EQ(b.dropItems[1].inUse, 1);
    EXPECT_EQ(b.dropItems[2].inUse, 0);
}

} // namespace
