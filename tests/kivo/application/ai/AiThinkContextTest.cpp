#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kivo/application/ai/AiTestSupport.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/cell/UnitGrid.h"

namespace {

using namespace Kivo::Application;
using ai_test::Battles;

TEST(AiRelation, SideRelationAndThirdSideModes) {
    struct Case {
        u8 mode;
        u8 favourSet;
        i8 favoured;
        i32 balance;
        int ruleValue;
        int a, b;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1, 2, 1},
        {0, 0, 0, 0, 0, 2, 2, 0},
        {0, 0, 0, 0, 0, 0, 1, -1},
        {0, 0, 0, 0, 0, 4, 1, -1},
        {0, 0, 0, 0, 0, 1, 0, 1},
        {0, 0, 0, 0, 0, 1, 4, 1},
        {1, 0, 0, 0, 0, 3, 1, 1},
        {2, 0, 0, 0, 0, 3, 1, -1},
        {2, 1, 0, 0, 0, 3, 1, 1},
        {2, 0, 0, 0, 0, 3, 2, 1},
        {3, 0, 0, 0, 0, 3, 1, 1},
        {3, 0, 0, 0, 0, 3, 2, -1},
        {3, 1, 0, 0, 0, 2, 3, 1},
        {4, 1, 2, 0, 0, 3, 2, 1},
        {4, 1, 2, 0, 0, 3, 1, -1},
        {4, 0, 2, 0, 0, 3, 2, -1},
        // Mode 5 with a third-side tally value of 39: q = 1.
        {5, 0, 0, 1, 39, 3, 1, 1},
        {5, 0, 0, 1, 39, 3, 2, 0},
        {5, 0, 0, 0, 39, 3, 1, -1},
        {5, 0, 0, 0, 39, 3, 2, -1},
        {5, 0, 0, -1, 39, 3, 1, 0},
        {5, 0, 0, -1, 39, 3, 2, 1},
        // Below 20: q = 0, a balance of 0 already counts as at least q.
        {5, 0, 0, 0, 19, 3, 1, 1},
        {5, 0, 0, 0, 19, 1, 3, 1},
        {6, 1, 1, 0, 0, 3, 1, -1},
        {255, 1, 1, 0, 0, 1, 3, -1},
    };
    for (const Case& c : cases) {
        BattleRelationRecord r;
        r.thirdSideMode = c.mode;
        r.favourSet = c.favourSet;
        r.favouredSide = c.favoured;
        r.balance = c.balance;
        EXPECT_EQ(GetSideRelation(r, c.a, c.b, &c.ruleValue), c.expected)
            << "mode " << int(c.mode) << " sides " << c.a << "/" << c.b << " balance " << c.balance;
    }
}

TEST(AiRelation, StatusFiveTurnsTheUnitAndEnemySide) {
    Battles battles;
    Battle& b = battles.Live();
    UNIT& a = Battles::Field(b, 0, 1);
    UNIT& e = Battles::Field(b, 1, 2);
    UNIT& odd = Battles::Field(b, 2, 0);
    const BattleRelationRecord r;
    const int value = 0;
    EXPECT_EQ(GetUnitRelation(r, &a, &e, &value), 1);
    ai_test::SetStatusBit(a, 5);
    EXPECT_EQ(GetUnitRelation(r, &a, &e, &value), 0);
    EXPECT_EQ(GetUnitRelation(r, &a, &a, &value), 0) << "a unit is never its own foe";
    EXPECT_EQ(GetUnitRelation(r, &e, &a, &value), 1) << "only the charmed unit sees things turned";
    EXPECT_EQ(GetUnitRelation(r, &odd, &a, &value), -1);
    ai_test::SetStatusBit(odd, 5);
    EXPECT_EQ(GetUnitRelation(r, &odd, &a, &value), -1) << "undetermined stays undetermined";

    BattleRelationRecord third;
    UNIT& t = Battles::Field(b, 3, 3);
    EXPECT_EQ(GetEnemySide(third, &e, &value), 1);
    EXPECT_EQ(GetEnemySide(third, &t, &value), 1);
    third.thirdSideMode = 3; // hostile to side 1, undetermined to 2
    EXPECT_EQ(GetEnemySide(third, &t, &value), 1);
    third.thirdSideMode = 4;
    third.favourSet = 1;
    third.favouredSide = 2;
    EXPECT_EQ(GetEnemySide(third, &t, &value), 2);
    third.thirdSideMode = 6;
    EXPECT_EQ(GetEnemySide(third, &t, &value), 0);
    EXPECT_EQ(GetEnemySide(third, &odd, &value), 0);
}

TEST(AiThinkContext, StartState) {
    Battles battles;
    const AiThinkContext& c = g_aiThinkContext;
    EXPECT_EQ(c.busy, 0);
    EXPECT_EQ(c.unitSlot, AiNoSlot);
    EXPECT_EQ(c.unit, nullptr);
    EXPECT_EQ(c.output.command.actor, 30);
    EXPECT_EQ(c.output.command.target, 30);
    EXPECT_EQ(c.output.command.targetCell.Packed(), 0xFFFFFFFFu);
    EXPECT_EQ(c.output.command.tacticCell.Packed(), 0xFFFFFFFFu);
    EXPECT_EQ(c.candidates.count, 0);
    EXPECT_EQ(c.candidates.cellValue[517], 0xFFFF);
    for (const AiSideTally& t : c.sides)
        EXPECT_EQ(t.lowestAiByte7, 255);
    EXPECT_FLOAT_EQ(c.floatMaps.weights[0], 0.2f);
    EXPECT_FLOAT_EQ(c.floatMaps.weights[1], 0.2f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.squads[i].side, i + 1);
        EXPECT_EQ(c.squads[i].entries[0].kind, 1u);
        EXPECT_EQ(c.squads[i].listCount, 0);
    }
}

// Over records full of leftovers: the value map keeps no cell and takes its weights again, the
// cell grid keeps no cell, count or bit and every cell value becomes -1.
TEST(AiThinkContext, TheValueMapAndTheCellGridClearToTheirStartValues) {
    auto map = std::make_unique<AiFloatMaps>();
    std::memset(static_cast<void*>(map.get()), 0x5A, sizeof *map);
    ClearAiValueMapCells(*map);
    EXPECT_EQ(map->maps[1][1023], 0.0f);
    EXPECT_EQ(map->current, 0);
    EXPECT_NE(map->weights[0], 0.2f) << "the cells alone";
    ClearAiValueMap(*map);
    EXPECT_EQ(map->maps[0][0], 0.0f);
    EXPECT_FLOAT_EQ(map->weights[0], 0.2f);
    EXPECT_FLOAT_EQ(map->weights[1], 0.2f);

    auto grid = std::make_unique<AiCellList>();
    std::memset(static_cast<void*>(grid.get()), 0x5A, sizeof *grid);
    ResetAiCellGrid(*grid);
    const u8* bytes = reinterpret_cast<const u8*>(grid.get());
    for (u32 i = 0; i < sizeof *grid; ++i) {
        const u8 want = i >= 4100 && i < 4100 + 2048 ? 0xFF : 0x00;
        ASSERT_EQ(bytes[i], want) << "byte " << i;
    }
}

TEST(AiThinkContext, CopyMakesTheScratchBattleEqualAndRelinksTheTurnUnit) {
    Battles battles;
    Battle& live = battles.Live();
    Battle& scratch = battles.Scratch();
    for (int s : {0, 5, 12, 29}) {
        UNIT& u = Battles::Field(live, s, s < 10 ? 1 : 2, s % 16, s / 2);
        u.param.pool0 = static_cast<u16>(100 + s);
        u.param.level = static_cast<u8>(s + 1);
        u.aiBlock[8] = static_cast<u8>(s);
        u.aiMemory[0] = 1;
        u.facing = 2;
        u.turnValue = static_cast<u16>(s * 7);
    }
    live.units[12].aiBlock[0] = 4; // a computer AI type
    live.currentUnit = &live.units[12];
    live.computerControlled = 0;
    live.random = 0xC0FFEE11u;
    live.totalTicks = 777;
    live.turnCounter = 9;
    live.relation.balance = -3;
    live.relation.thirdSideMode = 5;
    live.mapObjects[3].inUse = 1;
    live.mapObjects[3].cell = PackedCell{7, 7};
    live.RegisterObjects(true, true);
    live.dropItems[40].inUse = 1;
    live.dropItems[40].itemId = 515;
    live.dropItems[40].cell = PackedCell{3, 4};
    RebuildUnitGrid(live.grid, live);
    live.forceSpawned[3] = 2;
    live.objectiveCell = PackedCell{5, 6};
    // The scratch battle holds leftovers of an earlier think.
    Battles::Field(scratch, 7, 2, 1, 1);
    scratch.random = 1;

    ASSERT_TRUE(InitAiThinkContext(&scratch, &live));
    for (int s = 0; s < 30; ++s) {
        const UNIT& a = live.units[s];
        const UNIT& b = scratch.units[s];
        EXPECT_EQ(b.inUse, a.inUse) << s;
        EXPECT_EQ(std::memcmp(&a.param, &b.param, sizeof a.param), 0) << s;
        EXPECT_EQ(b.cell, a.cell) << s;
        EXPECT_EQ(b.facing, a.facing) << s;
        EXPECT_EQ(b.turnValue, a.turnValue) << s;
        EXPECT_EQ(std::memcmp(a.aiBlock, b.aiBlock, sizeof a.aiBlock), 0) << s;
        EXPECT_EQ(b.battle, &scratch) << s;
    }
    EXPECT_EQ(scratch.random, live.random);
    EXPECT_EQ(scratch.totalTicks, 777u);
    EXPECT_EQ(scratch.turnCounter, 9);
    EXPECT_EQ(scratch.relation.balance, -3);
    EXPECT_EQ(scratch.relation.thirdSideMode, 5);
    EXPECT_EQ(scratch.mapObjects[3].inUse, 1);
    EXPECT_EQ(scratch.mapObjects[3].cell, (PackedCell{7, 7}));
    EXPECT_EQ(scratch.dropItems[40].itemId, 515);
    EXPECT_EQ(scratch.forceSpawned[3], 2) << "the think's force counts";
    EXPECT_EQ(scratch.objectiveCell, (PackedCell{5, 6}));
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const OBJECT* a = live.grid.At(x, y).occupant;
            const OBJECT* b = scratch.grid.At(x, y).occupant;
            ASSERT_EQ(a == nullptr, b == nullptr) << x << "," << y;
            if (a != nullptr && a->IsUnit()) {
                EXPECT_EQ(static_cast<const UNIT*>(b), &scratch.units[static_cast<const UNIT*>(a)->slot]);
            }
        }
    EXPECT_EQ(scratch.currentUnit, &scratch.units[12]) << "the turn unit is the scratch battle's own";
    EXPECT_EQ(scratch.computerControlled, 1);

    // Without a turn unit the scratch battle keeps what the load gave it.
    live.currentUnit = nullptr;
    ASSERT_TRUE(InitAiThinkContext(&scratch, &live));
    EXPECT_EQ(scratch.currentUnit, nullptr);
    EXPECT_FALSE(InitAiThinkContext(&live, &live));
    EXPECT_FALSE(InitAiThinkContext(nullptr, &live));
}

} // namespace
