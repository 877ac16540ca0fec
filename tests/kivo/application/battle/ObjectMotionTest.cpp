#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class ObjectMotionTest : public battle_test::BattleTest {};

TEST_F(ObjectMotionTest, GridPositionsOnTheMapTakeTheirHeightAndOffItAreParkedAtGround) {
    CurrentBattle battle;
    battle->mapSize = 6 | (5 << 8);
    battle->grid.At(5, 4).height = 3;
    battle->grid.At(6, 4).height = 9; // outside the map: never read
    struct Case {
        i16 x, y;
        Vec4 world;
        u8 floor;
    };
    const Case cases[] = {
        {5, 4, {5.5f, 3 * MapHeightStep, 4.5f, 1.0f}, 3},
        {0, 0, {0.5f, 0.0f, 0.5f, 1.0f}, 0},
        {6, 4, {6.5f, 0.0f, 4.5f, 7.0f}, 0},
        {-1, 2, {-0.5f, 0.0f, 2.5f, 7.0f}, 0},
        {2, 5, {2.5f, 0.0f, 5.5f, 7.0f}, 0},
    };
    for (const Case& c : cases) {
        MAP_OBJECT o;
        o.world = {9.0f, 9.0f, 9.0f, 7.0f};
        o.floorHeight = 8;
        const PackedCell cell{static_cast<u16>(c.x), static_cast<u16>(c.y)};
        o.SetGridPosition(cell);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(o.cell, cell);
        EXPECT_FLOAT_EQ(o.world.x, c.world.x);
        EXPECT_FLOAT_EQ(o.world.y, c.world.y);
        EXPECT_FLOAT_EQ(o.world.z, c.world.z);
        EXPECT_FLOAT_EQ(o.world.w, c.world.w); // w is kept off the map
        EXPECT_EQ(o.floorHeight, c.floor);
    }
}

TEST_F(ObjectMotionTest, ANudgeSlidesSidewaysForEightFramesAndBackOverSeventeen) {
    CurrentBattle battle;
    MAP_OBJECT o;
    o.cell = PackedCell{4, 4};
    // Facing +x (0): left is -y (3); a rise there sends the nudge right (+y) unless the right
    // is as high.
    struct Case {
        const char* what;
        u8 left, right;
        int expected;
    };
    const Case cases[] = {{"level ground goes left", 0, 0, 3},
                          {"a rise on the left goes right", 2, 1, 1},
                          {"both equally high goes left", 2, 2, 3},
                          {"right higher than left goes left", 1, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        battle->grid.At(4, 3).height = c.left;
        battle->grid.At(4, 5).height = c.right;
        o.StartNudge(0);
        EXPECT_EQ(o.nudgeDirection, c.expected);
    }

    battle->grid.At(4, 3).height = 0;
    o.StartNudge(1); // facing +y: left is +x
    ASSERT_EQ(o.nudgeDirection, 0);
    std::vector<f32> xs;
    for (int f = 0; f < 17; ++f) {
        ASSERT_EQ(o.nudgeActive, 1) << f;
        o.UpdateMotionOffsets();
        xs.push_back(o.nudgeOffset.x);
    }
    EXPECT_NEAR(xs[0], 0.1f, 1e-6f);
    EXPECT_NEAR(xs[7], 0.8f, 1e-5f);
    EXPECT_NEAR(xs[8], 0.7f, 1e-5f);
    EXPECT_NEAR(xs[15], 0.0f, 1e-5f);
    EXPECT_EQ(xs[16], 0.0f); // the last frame puts it back at rest
    EXPECT_EQ(o.nudgeActive, 0);
    EXPECT_EQ(o.nudgeOffset.w, 1.0f);

    // A running nudge restarts; a blocked object ignores the call.
    o.StartNudge(1);
    o.UpdateMotionOffsets();
    o.UpdateMotionOffsets();
    o.StartNudge(1);
    EXPECT_EQ(o.nudgeFrame, 0);
    o.UpdateMotionOffsets();
    o.nudgeBlocked = 1;
    o.StartNudge(3);
    EXPECT_EQ(o.nudgeFrame, 1);
    EXPECT_EQ(o.nudgeDirection, 0);
}

TEST_F(ObjectMotionTest, ABounceRisesFallsHalvesAndSettles) {
    MAP_OBJECT o;
    o.StartBounce(3, 0.3f); // -z
    EXPECT_FLOAT_EQ(o.bounceAmplitude, 0.24f);
    EXPECT_FLOAT_EQ(o.bounceVelocity, 0.072f);
    std::vector<f32> zs;
    int frames = 0;
    while (o.bounceActive != 0 && frames < 200) {
        o.UpdateMotionOffsets();
        zs.push_back(o.bounceOffset.z);
        ++frames;
    }
    ASSERT_LT(frames, 200);
    EXPECT_FLOAT_EQ(zs[0], -0.072f);
    EXPECT_FLOAT_EQ(zs[1], -0.144f);
    EXPECT_FLOAT_EQ(zs[2], -0.216f);
    EXPECT_FLOAT_EQ(zs[3], -0.24f); // held at the top, now falling
    EXPECT_FLOAT_EQ(zs[4], -0.168f);
    // 0.24 -> 0.12 at the first floor, below 0.1 at the second: the last frame still writes
    // the floor into the offset.
    EXPECT_FLOAT_EQ(zs.back(), 0.1f);
    o.UpdateMotionOffsets();
    EXPECT_EQ(o.bounceOffset.z, 0.0f);
    EXPECT_EQ(o.bounceOffset.w, 1.0f);

    // Strength 0 still moves at 0.01 and stops at its first floor.
    o.StartBounce(0, 0.0f);
    EXPECT_FLOAT_EQ(o.bounceVelocity, 0.01f);
    frames = 0;
    while (o.bounceActive != 0 && frames < 50) {
        o.UpdateMotionOffsets();
        ++frames;
    }
    EXPECT_EQ(frames, 12);
}

TEST_F(ObjectMotionTest, MoveTowardsStepsInThePlaneAndSnapsOnArrival) {
    MAP_OBJECT o;
    o.world = {1.0f, 2.0f, 1.0f, 1.0f};
    EXPECT_FALSE(o.MoveTowards({4.0f, 9.0f, 5.0f, 1.0f}, 1.0f));
    EXPECT_FLOAT_EQ(o.world.x, 1.6f);
    EXPECT_FLOAT_EQ(o.world.z, 1.8f);
    EXPECT_FLOAT_EQ(o.world.y, 2.0f);
    EXPECT_TRUE(o.MoveTowards({4.0f, 9.0f, 5.0f, 1.0f}, 4.0f));
    EXPECT_FLOAT_EQ(o.world.x, 4.0f);
    EXPECT_FLOAT_EQ(o.world.z, 5.0f);
    EXPECT_TRUE(o.MoveTowards({4.0f, 0.0f, 5.0f, 1.0f}, 0.0f)); // already there
}

TEST_F(ObjectMotionTest, UnitMarksAreStaggeredOnOddCells) {
    GameDataWriter w;
    w.table(89, 8).setF32(3, 0, 10.0f);
    w.table(89, 8).setF32(3, 4, -4.0f);
    LoadGameData(w);
    CurrentBattle battle;
    UNIT& u = battle->units[0];
    u.world = {2.5f, 0.8f, 3.5f, 1.0f};
    battle->grid.At(2, 3).height = 2; // marks sit three steps over the stand height
    battle->grid.At(2, 2).height = 2;
    u.cell = PackedCell{2, 3};
    const Vec4 odd = u.GetDisplayPosition();
    EXPECT_FLOAT_EQ(odd.x, 2.5f + 10.0f * SpritePixelScale);
    EXPECT_FLOAT_EQ(odd.y, 5 * MapHeightStep - 4.0f * SpritePixelScale);
    EXPECT_FLOAT_EQ(odd.z, 3.5f);
    EXPECT_FLOAT_EQ(odd.w, 1.0f);
    u.cell = PackedCell{2, 2};
    const Vec4 even = u.GetDisplayPosition();
    EXPECT_FLOAT_EQ(even.x, 2.5f);
    EXPECT_FLOAT_EQ(even.y, 5 * MapHeightStep);

    // Turning the unit turns its parameters; the same facing again changes nothing.
    u.SetDirection(2);
    EXPECT_EQ(u.facing, 2);
    EXPECT_EQ(u.param.facing, 2);
}

} // namespace
