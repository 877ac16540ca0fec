#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/data/RuleDataFixture.h"
#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiValueMaps.h"

namespace {

using namespace Kivo::Application;
using battle_test::BattleTest;
using battle_test::CurrentBattle;

constexpr u16 Map16 = 16 | 16 << 8;

PackedCell C(int x, int y) {
    return PackedCell{static_cast<u16>(x), static_cast<u16>(y)};
}

i8 At(const i8* map, int x, int y) {
    return map[y * 32 + x];
}

TEST(AiValueMaps, WriteCellModes) {
    struct Case {
        i8 start;
        i32 value;
        i32 mode;
        i8 expected;
    } cases[] = {
        {10, 5, WriteAdd, 15},      {10, -20, WriteAdd, 0},
        {120, 20, WriteAdd, 127},   {0, 5, WriteAddNonZero, 0},
        {3, 5, WriteAddNonZero, 8}, {3, -9, WriteAddNonZero, 0},
        {4, 9, WriteMax, 9},        {9, 4, WriteMax, 9},
        {0, 300, WriteMax, 127},    {7, 50, 3, 7},
    };
    for (const Case& c : cases) {
        i8 map[1024] = {};
        map[2 * 32 + 1] = c.start;
        WriteCell(map, C(1, 2), c.value, c.mode);
        EXPECT_EQ(map[2 * 32 + 1], c.expected) << int(c.start) << " " << c.value << " mode " << c.mode;
    }
}

TEST(AiValueMaps, RingsWalkQuadrantByQuadrantFromNorth) {
    PackedCell ring[16];
    ASSERT_EQ(ListRingCells(C(5, 5), 1, ring), 4u);
    const std::vector<std::pair<int, int>> one = {{5, 4}, {6, 5}, {5, 6}, {4, 5}};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(std::make_pair(int(ring[i].x), int(ring[i].y)), one[i]);
    ASSERT_EQ(ListRingCells(C(5, 5), 2, ring), 8u);
    const std::vector<std::pair<int, int>> two = {{5, 3}, {6, 4}, {7, 5}, {6, 6}, {5, 7}, {4, 6}, {3, 5}, {4, 4}};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(std::make_pair(int(ring[i].x), int(ring[i].y)), two[i]) << i;
}

TEST(AiValueMaps, PaintRingsValuesSizesAndEdges) {
    i8 map[1024] = {};
    PaintRings(map, C(5, 5), 3, 6, 1, WriteMax, Map16);
    EXPECT_EQ(At(map, 5, 5), 6);
    EXPECT_EQ(At(map, 5, 4), 5);
    EXPECT_EQ(At(map, 6, 6), 4);
    EXPECT_EQ(At(map, 8, 5), 0); // ring 3 is beyond size 3

    // Size 0 and 1 paint the centre only.
    for (i32 size : {0, 1}) {
        i8 m[1024] = {};
        PaintRings(m, C(2, 2), size, 9, 0, WriteMax, Map16);
        EXPECT_EQ(At(m, 2, 2), 9);
        EXPECT_EQ(At(m, 2, 1), 0);
    }

    // A negative start falls off toward zero: -3, then -2 and -1.
    i8 neg[1024];
    std::memset(neg, -100, sizeof neg);
    PaintRings(neg, C(5, 5), 3, -3, 1, WriteMax, Map16);
    EXPECT_EQ(At(neg, 5, 5), -3);
    EXPECT_EQ(At(neg, 4, 5), -2);
    EXPECT_EQ(At(neg, 3, 5), -1);
    // Mode 0 never leaves a cell below 0.
    i8 zero[1024] = {};
    PaintRings(zero, C(5, 5), 3, -3, 1, WriteAdd, Map16);
    EXPECT_EQ(At(zero, 5, 5), 0);

    // Above 127 is written as 127 in every ring, and cells off the map are skipped.
    i8 big[1024] = {};
    PaintRings(big, C(0, 0), 3, 200, 0, WriteMax, 4 | 4 << 8);
    EXPECT_EQ(At(big, 0, 0), 127);
    EXPECT_EQ(At(big, 1, 1), 127);
    EXPECT_EQ(At(big, 31, 0), 0);
    EXPECT_EQ(MapValueRange(big, 4 | 4 << 8), (0 << 8) | 127);
}

TEST(AiValueMaps, DistanceMasksHoldRingsAroundEachUnit) {
    AiDistanceMasks map{};
    AddDistanceMasks(map, 3, C(5, 5));
    AddDistanceMasks(map, 4, C(6, 5));
    const u32* here = map.masks[5 * 32 + 7];
    EXPECT_EQ(here[0], 0u);
    EXPECT_EQ(here[1], 1u << 4);
    EXPECT_EQ(here[2], (1u << 3) | (1u << 4));
    EXPECT_EQ(map.masks[5 * 32 + 13][7], 1u << 4); // distance 8 from slot 3, 7 from slot 4
    EXPECT_EQ(map.masks[5 * 32 + 13][6], 0u);
    EXPECT_TRUE(TestUnitCellMask(&map.masks[0][0], 8, C(7, 5), 2));
    EXPECT_FALSE(TestUnitCellMask(&map.masks[0][0], 8, C(7, 5), 1));
    RemoveDistanceMasks(map, 4, C(6, 5));
    EXPECT_EQ(here[1], 0u);
    EXPECT_EQ(here[7], 1u << 3);
}

class AiRouteTest : public BattleTest {};

TEST_F(AiRouteTest, RouteStepsCountOnOverSegments) {
    kivo_test::RuleData data;
    auto& routes = data.table(64, 2);
    const int points[][2] = {{9, 9}, {-1, -1}, {2, 2}, {5, 2}, {5, 2}, {5, 4}, {-1, -1}};
    for (u32 i = 0; i < 7; ++i) {
        routes.setI8(i, 0, static_cast<i8>(points[i][0]));
        routes.setI8(i, 1, static_cast<i8>(points[i][1]));
    }
    data.load();
    i8 map[1024] = {};
    PaintRoute(map, 2, Map16);
    EXPECT_EQ(At(map, 2, 2), 0); // the start point itself is not painted
    EXPECT_EQ(At(map, 3, 2), 1);
    EXPECT_EQ(At(map, 4, 2), 2);
    EXPECT_EQ(At(map, 5, 2), 3);
    // The repeated point paints nothing; the steps go on over the next segment.
    EXPECT_EQ(At(map, 5, 3), 4);
    EXPECT_EQ(At(map, 5, 4), 5);
    EXPECT_EQ(At(map, 9, 9), 0);
}

class AiThreatEntryTest : public BattleTest {};

TEST_F(AiThreatEntryTest, EntryMasksReadTheThreatMapsOfHostileUnits) {
    CurrentBattle battle;
    battle->mapSize = Map16;
    UNIT& self = battle.Field(0, 2);
    UNIT& enemy = battle.Field(1, 1);
    UNIT& ally = battle.Field(2, 2);
    self.cell = C(3, 3);
    enemy.cell = C(6, 3);
    ally.cell = C(4, 3);
    AiThreatMaps maps{};
    // The enemy strikes the thinker's cell with group 1 after one move; the thinker reaches the
    // enemy with group 0 standing and the ally with group 0 too.
    maps.maps[1 * 3 + 1][3 * 32 + 3] |= 1u << 1;
    maps.maps[0][3 * 32 + 6] |= 1u << 0;
    maps.maps[0][3 * 32 + 4] |= 1u << 0;
    AiUnitEval e{};
    EvaluateUnitEntry(e, *battle, self, maps, false);
    EXPECT_EQ(e.threatens[0][0], 1u << 1);
    EXPECT_EQ(e.threatenedBy[1][1], 1u << 1);
    EXPECT_EQ(e.threatenedBy[0][0], 0u);
    // Threatening standing only: 90 less 30 for the clear one-move horizon.
    EXPECT_EQ(RateUnitThreats(e, 1, 0), 60);
    EXPECT_EQ(RateUnitThreats(e, 8, 0), 90 - 60);
}

} // namespace
