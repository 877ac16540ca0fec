#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Advances a copy of the state n steps.
u32 StateAfter(u32 state, int n) {
    for (int i = 0; i < n; ++i)
        BattleRandom(&state);
    return state;
}

TEST(BattleRandomTest, RecordedSequenceFromStateZero) {
    u32 state = 0;
    std::vector<u32> rolls;
    for (int i = 0; i < 8; ++i)
        rolls.push_back(BattleRandom(&state));
    EXPECT_EQ(rolls, (std::vector<u32>{38, 7719, 21238, 2437, 8855, 11797, 8365, 32285}));
    EXPECT_EQ(state, 0x7E1DBEC8u);
    EXPECT_EQ(StateAfter(0, 1), 2531011u);
}

TEST(BattleRandomTest, NormalBonusTakesTwoRollsAndIsClamped) {
    struct Case {
        double m;
        u32 state;
        int expect;
    };
    // Expected values from an independent evaluation of the draw over the same two rolls.
    const Case cases[] = {
        {0, 0, 0},       {10, 0, 17},    {50, 0, 86},     {200, 0, 100},
        {-300, 0, -100}, {10, 12345, 8}, {50, 12345, 41}, {200, 12345, 100},
    };
    for (const Case& c : cases) {
        u32 state = c.state;
        EXPECT_EQ(DrawNormalBonus(c.m, &state), c.expect) << c.m << " " << c.state;
        EXPECT_EQ(state, StateAfter(c.state, 2));
    }
}

TEST(StatGrowthTest, EffectiveStatThresholdsAndCaps) {
    struct Case {
        int k;
        i32 sum;
        int expect;
    };
    const Case cases[] = {{1, -9, 0},       {1, -10, 0},       {1, 9, 0},      {1, 10, 1},      {1, 19, 1},
                          {0, 99999, 9999}, {0, 100000, 9999}, {3, 9989, 998}, {3, 10000, 999}, {9, 123456, 999}};
    for (const Case& c : cases) {
        StatGrowth g{};
        // The sum is spread over the four rows; only the total counts.
        g.base[c.k] = c.sum - 3;
        g.levelGrowth[c.k] = 1;
        g.randomGrowth[c.k] = 1;
        g.bonus[c.k] = 1;
        EXPECT_EQ(GetUnitStat(g, c.k), c.expect) << c.k << " " << c.sum;
    }
    StatGrowth g{};
    g.base[2] = -50; // a stored negative sum reads 0, never negative
    EXPECT_EQ(GetUnitStat(g, 2), 0);
}

TEST(StatGrowthTest, AdditionsSaturateFromAboveOnly) {
    StatGrowth g{};
    g.base[0] = 0x7FFFFFF0;
    g.Add(StatGrowth::Base, 0, 100);
    EXPECT_EQ(g.base[0], 0x7FFFFFFF);
    g.base[4] = 65500;
    g.Add(StatGrowth::Base, 4, 100);
    EXPECT_EQ(g.base[4], 65535);
    g.Add(StatGrowth::Base, 4, -70000);
    EXPECT_EQ(g.base[4], -4465);
}

TEST(StatGrowthTest, StoreClampsStatsOneToNineAndKeepsStatZero) {
    StatGrowth g{};
    g.base[0] = -5;
    g.base[1] = -1;
    g.levelGrowth[2] = 70000;
    g.bonus[9] = 123;
    UNIT_PARAM p{};
    StatGrowth::Store(g, p);
    EXPECT_EQ(static_cast<i32>(p.stat0Rows[0]), -5);
    EXPECT_EQ(p.statBlock[0][1], 0);
    EXPECT_EQ(p.statBlock[1][2], 65535);
    EXPECT_EQ(p.statBlock[3][9], 123);
    EXPECT_EQ(p.statBlock[0][0], 0); // element 0 holds no stat
    StatGrowth back;
    StatGrowth::Init(back, p);
    EXPECT_EQ(back.base[0], -5);
    EXPECT_EQ(back.levelGrowth[2], 65535);
    EXPECT_EQ(GetUnitStat(p, 9), 12);
    p.stat10 = 250;
    p.stat11 = 42;
    EXPECT_EQ(GetUnitStat(p, 10), 100);
    EXPECT_EQ(GetUnitStat(p, 11), 42);
}

class StatGrowthTableTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& units = w.table(25, 84);
        units.setU16(1, 24, 30);   // stat 0 base
        units.setU16(1, 26, 7000); // stat 1 base: its tenths keep 16 bits
        units.setU8(1, 30, 5);     // stat 2 base
        units.setU8(1, 28, 2);     // growth bonus of stat 0
        units.setU8(1, 31, 3);     // growth bonus of stat 2
        auto& classes = w.table(16, 200);
        for (u32 k = 0; k < 10; ++k) {
            classes.setU16(3, 2 + 6 * k, 1);     // class base
            classes.setU16(3, 4 + 6 * k, 10);    // growth per level
            classes.setU16(3, 6 + 6 * k, k + 1); // flat growth
        }
        classes.setU16(3, 62, 41); // spread: draws of mean 20
        auto& constants = w.table(54, 4);
        constants.setI32(180, 0, 2);
        constants.setI32(181, 0, 4);
        LoadGameData(w);
    }
};

TEST_F(StatGrowthTableTest, SetBaseFromTheUnitAndClassRows) {
    StatGrowth g{};
    g.levelGrowth[0] = 77; // other rows stay
    StatGrowth::SetBase(g, nullptr, 1, 3);
    const i32 expect[10] = {310, 4474, 60, 10, 10, 10, 10, 10, 10, 10};
    for (u32 k = 0; k < 10; ++k)
        EXPECT_EQ(g.base[k], expect[k]) << k;
    EXPECT_EQ(g.levelGrowth[0], 77);

    // With a random state: one draw per stat, mean 5 x constant 180 for stats 0-1, 5 x 181 after.
    u32 state = 0;
    StatGrowth::SetBase(g, &state, 1, 3);
    const i32 draws[10] = {17, 10, 24, 19, 17, 14, 20, 20, 13, 22};
    for (u32 k = 0; k < 10; ++k)
        EXPECT_EQ(g.base[k], expect[k] + draws[k]) << k;
    EXPECT_EQ(state, StateAfter(0, 20));
}

TEST_F(StatGrowthTableTest, GrowLevelsAddsGrowthAndOneRandomGrowthPerLevel) {
    StatGrowth g{};
    StatGrowth::GrowLevels(g, 5, 1, 3, 1, nullptr);
    // Flat k + 1 once, then (10 + unit bonus) per level over four levels.
    EXPECT_EQ(g.levelGrowth[0], 1 + 12 * 4);
    EXPECT_EQ(g.levelGrowth[1], 2 + 10 * 4);
    EXPECT_EQ(g.levelGrowth[2], 3 + 13 * 4);
    EXPECT_EQ(g.levelGrowth[9], 10 + 10 * 4);

    StatGrowth r{};
    u32 state = 0;
    StatGrowth::GrowLevels(r, 5, 1, 3, 1, &state);
    const i32 random[10] = {95, 76, 87, 74, 67, 72, 76, 78, 72, 76};
    for (u32 k = 0; k < 10; ++k)
        EXPECT_EQ(r.randomGrowth[k], random[k]) << k;
    EXPECT_EQ(state, StateAfter(0, 80));

    // No rise: the flat growth only, no draw; a fall subtracts growth, no draw.
    StatGrowth same{};
    state = 99;
    StatGrowth::GrowLevels(same, 4, 4, 3, 1, &state);
    EXPECT_EQ(same.levelGrowth[0], 1);
    EXPECT_EQ(state, 99u);
    StatGrowth fall{};
    StatGrowth::GrowLevels(fall, 2, 4, 3, 1, &state);
    EXPECT_EQ(fall.levelGrowth[0], 1 - 24);
    EXPECT_EQ(state, 99u);
    // A unit id past the table grows by row 0 (no unit bonus).
    StatGrowth unknown{};
    StatGrowth::GrowLevels(unknown, 2, 1, 3, 500, nullptr);
    EXPECT_EQ(unknown.levelGrowth[0], 1 + 10);
}

TEST_F(StatGrowthTableTest, RandomGrowthOfAZeroSpreadStillDraws) {
    StatGrowth g{};
    u32 state = 7;
    StatGrowth::AddRandomGrowth(g, g_battleDataManager.classTable().Row(0), &state);
    for (u32 k = 0; k < 10; ++k)
        EXPECT_EQ(g.randomGrowth[k], 0);
    EXPECT_EQ(state, StateAfter(7, 20));
}

TEST_F(StatGrowthTableTest, BuildingAUnitAtALevel) {
    UNIT_PARAM p{};
    p.unitId = 1;
    p.classId = 3;
    BuildUnitStats(p, 5, nullptr);
    EXPECT_EQ(p.stat0Rows[0], 310u);
    EXPECT_EQ(p.stat0Rows[1], 49u);
    EXPECT_EQ(p.statBlock[0][2], 60);
    EXPECT_EQ(p.statBlock[1][2], 3 + 13 * 4);
    EXPECT_EQ(GetUnitStat(p, 0), 35);
}

} // namespace
