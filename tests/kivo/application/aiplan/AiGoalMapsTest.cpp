#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kivo/application/ai/AiGoalMaps.h"
#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/ai/AiValueMaps.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battle/MAP_OBJECT.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

// An 8 x 8 map where every cell costs 1 to enter, except terrain kind 1 (a wall). The thinker
// (slot 0, side 2) holds the one-cell weapon.
class AiGoalMapsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle_test::WriteOneCellWeaponData(w, 160);
        auto& classes = w.table(16, 128);
        classes.ensureRows(4);
        classes.setU8(0, 86, 5);
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind) {
            terrain.setU8(0, kind, 1);
            terrain.setU8(1, kind, 0xFF);
        }
        w.table(18, 180).setU8(147, 14, 1); // the revival reaches one cell
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->index = 1;
        context = std::make_unique<AiThinkContext>();
        ResetAiThinkContext(*context);
    }

    void TearDown() override {
        SetAiMovePointsRule(nullptr);
        battle_test::BattleTest::TearDown();
    }
    UNIT& Place(int slot, int side, PackedCell cell) { return battle.FieldArmed(slot, side, cell); }
    i8 At(AiByteMap map, int x, int y) const { return context->byteMaps[map][y * 32 + x]; }
    void Wall(int x, int y0, int y1) {
        for (int y = y0; y <= y1; ++y)
            battle->grid.At(x, y).attribute = 1;
    }

    GameDataWriter w;
    CurrentBattle battle;
    std::unique_ptr<AiThinkContext> context;
};

} // namespace

TEST_F(AiGoalMapsTest, GoalDistanceIsTheWalkAroundWallsAndObjects) {
    UNIT& self = Place(0, 2, PackedCell{0, 0});
    // A wall two cells thick (too thick to leap), open only at y = 7.
    Wall(3, 0, 6);
    Wall(4, 0, 6);
    i8 map[1024];
    const PackedCell goal{5, 0};
    PaintUnitGoalDistance(*battle, self, &goal, 1, map);
    EXPECT_EQ(map[0 * 32 + 5], 0);
    EXPECT_EQ(map[0 * 32 + 6], 1);
    EXPECT_EQ(map[0 * 32 + 4], -1) << "a wall cell is never reached";
    // From (2,0) the way leads down to row 7, through the gap and back up: 7 + 3 + 7.
    EXPECT_EQ(map[0 * 32 + 2], 17);

    // Map objects close the gap.
    for (int i = 0; i < 2; ++i) {
        MAP_OBJECT& o = battle->mapObjects[i];
        o.inUse = 1;
        o.cell = PackedCell{static_cast<u16>(3 + i), 7};
    }
    PaintUnitGoalDistance(*battle, self, &goal, 1, map);
    EXPECT_EQ(map[0 * 32 + 2], -1);
    EXPECT_EQ(map[0 * 32 + 6], 1);

    PaintUnitGoalDistance(*battle, self, nullptr, 0, map);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(map[i], -1) << i;
}

TEST_F(AiGoalMapsTest, TheEnemyMapLeadsToTheCellsTheWeaponStrikesFrom) {
    UNIT& self = Place(0, 2, PackedCell{0, 0});
    Place(1, 1, PackedCell{4, 4});
    PaintThinkGoalMaps(*context, *battle, self);
    // A one-cell weapon: the four neighbours are the goals, the enemy's own cell one step off.
    for (const PackedCell c : {PackedCell{3, 4}, PackedCell{5, 4}, PackedCell{4, 3}, PackedCell{4, 5}})
        EXPECT_EQ(At(AiMapEnemy, c.x, c.y), 0) << c.x << "," << c.y;
    EXPECT_EQ(At(AiMapEnemy, 4, 4), 1);
    EXPECT_EQ(At(AiMapEnemy, 0, 0), 7);
    // Nobody on the own side: the ally map has no goal.
    EXPECT_EQ(At(AiMapAlly, 0, 0), -1);

    // A unit the AI leaves alone is no goal; a thinker without an enemy side keeps the map.
    battle->units[1].aiIgnored = 1;
    PaintThinkGoalMaps(*context, *battle, self);
    EXPECT_EQ(At(AiMapEnemy, 3, 4), -1);
    battle->units[1].aiIgnored = 0;
    PaintThinkGoalMaps(*context, *battle, self);
    self.param.side = 4;
    context->byteMaps[AiMapEnemy][0] = 42;
    PaintThinkGoalMaps(*context, *battle, self);
    EXPECT_EQ(At(AiMapEnemy, 0, 0), 42);
}

TEST_F(AiGoalMapsTest, PickUpsFollowTheInfluenceFlagsAndFallenAlliesTheRevivalRange) {
    UNIT& self = Place(0, 2, PackedCell{0, 0});
    Place(1, 1, PackedCell{7, 7});
    DROP_ITEM& d = battle->dropItems[0];
    d.inUse = 1;
    d.displayKind = 0;
    d.cell = PackedCell{2, 0};
    struct Case {
        i16 flags;
        i8 atDrop; // 0: a goal, -1: none
    } cases[] = {{0, -1}, {1, 0}, {2, -1}, {3, 0}}; // no influence: the drop's value is 0
    for (const Case& k : cases) {
        std::memcpy(context->params + 44, &k.flags, 2);
        PaintThinkGoalMaps(*context, *battle, self);
        EXPECT_EQ(At(AiMapPickup, 2, 0), k.atDrop) << k.flags;
    }

    EXPECT_EQ(At(AiMapRevive, 5, 5), -1) << "nobody fallen";
    UNIT& fallen = Place(2, 2, PackedCell{5, 5});
    fallen.param.status.bytes[0] |= 1u; // status 0
    PaintThinkGoalMaps(*context, *battle, self);
    EXPECT_EQ(At(AiMapRevive, 4, 5), 0);
    EXPECT_EQ(At(AiMapRevive, 5, 5), 0);
    EXPECT_EQ(At(AiMapRevive, 3, 5), 1);
}

TEST_F(AiGoalMapsTest, LeadingSquadsDrawTheFrontBetweenThemAndTheGoalValues) {
    UNIT& self = Place(0, 2, PackedCell{1, 3});
    Place(1, 1, PackedCell{6, 3});
    context->goalWork.values[0] = 0.5f;
    // Without the two leading squads the influence keeps what it had.
    context->squads[0].listCount = 0;
    context->squads[1].listCount = 0;
    SpreadSquadInfluence(*context, *battle, self);
    EXPECT_EQ(context->goalWork.values[0], 0.5f);

    InitSquadRecord(context->squads[0], 1);
    InitSquadRecord(context->squads[1], 2);
    for (int k = 0; k < 2; ++k) {
        context->squads[k].list[0] = &context->squads[k].entries[0];
        context->squads[k].listCount = 1;
    }
    context->squads[0].entries[0].members = 1u << 1;
    context->squads[1].entries[0].members = 1u << 0;
    SpreadSquadInfluence(*context, *battle, self);
    const f32* f = context->floatMaps.maps[context->floatMaps.current];
    EXPECT_GT(f[3 * 32 + 1], 0.0f);
    EXPECT_LT(f[3 * 32 + 6], 0.0f);
    // The front lies between the two, nowhere behind either.
    u32 front = 0;
    for (int x = 0; x < 8; ++x)
        if (TestCellBit(context->goalWork.cells, PackedCell{static_cast<u16>(x), 3})) {
            EXPECT_GT(x, 1);
            EXPECT_LT(x, 6);
            ++front;
        }
    EXPECT_GT(front, 0u);

    // Goal values above 0.3 are the goal-value map's goals.
    PaintGoalValueMap(*context, *battle, self);
    EXPECT_EQ(At(AiMapGoalValue, 1, 3), 0);
    EXPECT_GT(At(AiMapGoalValue, 6, 3), 0);
}

TEST_F(AiGoalMapsTest, TheDangerMapAddsEachFoesWeightWhereItStrikesAfterAMove) {
    SetAiMovePointsRule([](const UNIT&) { return 3; }); // steps up to two cells away
    UNIT& self = Place(0, 2, PackedCell{0, 0});
    UNIT& foe = Place(1, 1, PackedCell{4, 4});
    i8 heights[1024];
    std::memset(heights, -128, sizeof heights);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            heights[y * 32 + x] = 0;
    heights[4 * 32 + 6] = -128; // unknown ground
    heights[2 * 32 + 4] = 1;    // a step up the weapon does not reach (its window is 0 up)
    CellBitMap marked;
    PaintDangerCells(marked, *battle, foe, heights);
    struct {
        PackedCell cell;
        bool marked;
    } cases[] = {
        {{4, 4}, true},  {{6, 3}, true},   {{5, 5}, true},  {{1, 4}, true},  // struck from the flood
        {{6, 4}, false}, {{7, 4}, false},  // the unknown cell is neither entered nor struck
        {{4, 2}, false}, {{4, 1}, false},  // neither the raised cell nor what lies behind it
        {{0, 4}, false}, {{4, 0}, false},  // beyond the move area and one strike
    };
    for (const auto& k : cases)
        EXPECT_EQ(TestCellBit(marked, k.cell), k.marked) << k.cell.x << "," << k.cell.y;

    // Through the cell maps: each hostile unit adds its AI byte 8; an ally adds nothing.
    foe.aiBlock[8] = 10;
    Place(2, 1, PackedCell{5, 4}).aiBlock[8] = 20;
    Place(3, 2, PackedCell{4, 5}).aiBlock[8] = 40;
    i8 maps[6][1024];
    AiCellMapInput in;
    in.battle = battle.get();
    in.unit = &self;
    PaintCellMaps(maps, in);
    EXPECT_EQ(maps[4][4 * 32 + 4], 30);
    EXPECT_EQ(maps[4][4 * 32 + 1], 10) << "struck by the first foe only";
    EXPECT_EQ(maps[4][0], 0);
}
