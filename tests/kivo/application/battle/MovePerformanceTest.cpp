#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/MovePerformances.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

std::vector<int> g_stepSounds;

class MovePerformanceTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        w.table(25, 84).ensureRows(10);
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        for (u32 r = 0; r < 4; ++r)
            terrain.setU8(r, 28, 1); // every terrain can be flown over
        terrain.setU8(2, 15, 1);     // terrain 2 is water
        LoadGameData(w);
        g_battleManager.speedApplied = 0;
        g_stepSounds.clear();
        SetUnitStepSoundPlayer([](const UNIT&, int request) { g_stepSounds.push_back(request); });
        battle->mapSize = 10 | (10 << 8);
        mover = &battle.Field(3, 0);
        mover->SetGridPosition(PackedCell{2, 2});
        mover->SetPerform(PerformIdle, nullptr);
    }
    void TearDown() override {
        SetUnitStepSoundPlayer(nullptr);
        g_battleManager.speedApplied = 0;
        battle_test::BattleTest::TearDown();
    }
    void Move(std::vector<MoveStep> path, f32 speed, u8 moveKind = 1) {
        steps = std::move(path);
        MoveParams p;
        p.steps = steps.data();
        p.count = static_cast<u8>(steps.size());
        p.speed = speed;
        p.moveKind = moveKind;
        mover->SetPerform(PerformMove, &p);
    }
    // One frame; false once the unit is idle again.
    bool Frame() {
        mover->perform->Update(*mover);
        return mover->perform->kind != PerformIdle;
    }
    struct Sample {
        Vec4 world;
        PackedCell cell;
        u8 alpha;
    };
    std::vector<Sample> Trace(int limit = 400) {
        std::vector<Sample> out;
        bool running = true;
        while (running && static_cast<int>(out.size()) < limit) {
            running = Frame();
            out.push_back({mover->world, mover->cell, mover->display.alpha});
        }
        return out;
    }
    static int FirstUpdateOnCell(const std::vector<Sample>& t, PackedCell cell) {
        for (u32 i = 0; i < t.size(); ++i)
            if (t[i].cell == cell) return static_cast<int>(i) + 1;
        return -1;
    }

    CurrentBattle battle;
    UNIT* mover = nullptr;
    std::vector<MoveStep> steps;
};

TEST_F(MovePerformanceTest, AWalkTakesItsCellOnTheFirstFrameAndGlidesThere) {
    Move({{3, 2, 0, 0}, {3, 3, 0, 0}}, 0.1f);
    const std::vector<Sample> t = Trace();
    EXPECT_EQ(FirstUpdateOnCell(t, PackedCell{3, 2}), 1);
    EXPECT_FLOAT_EQ(t[0].world.x, 2.5f) << "the first frame only starts the step";
    EXPECT_NEAR(t[1].world.x, 2.6f, 1e-5f);
    ASSERT_EQ(mover->perform->kind, PerformIdle);
    EXPECT_EQ(mover->cell, (PackedCell{3, 3}));
    EXPECT_FLOAT_EQ(mover->world.x, 3.5f);
    EXPECT_FLOAT_EQ(mover->world.z, 3.5f);
    EXPECT_EQ(mover->facing, 1) << "the second step turns the unit toward +y";
    EXPECT_EQ(g_stepSounds, std::vector<int>{4}) << "a walk asks no footsteps, the end of the move one sound";
}

TEST_F(MovePerformanceTest, AJumpPeaksOneUnitOverItsLineAtFrameTenAndLandsAtFrameTwenty) {
    Move({{4, 2, 0, 0}, {5, 2, 0, 0}}, 0.1f);
    const std::vector<Sample> t = Trace();
    // Update n runs the arc with the frame counter at n - 1; the ground is flat.
    ASSERT_GT(t.size(), 21u);
    const auto peak = std::max_element(t.begin(), t.begin() + 21,
                                       [](const Sample& a, const Sample& b) { return a.world.y < b.world.y; });
    EXPECT_EQ(peak - t.begin(), 10);
    EXPECT_NEAR(peak->world.y, 1.0f, 1e-5f);
    EXPECT_NEAR(t[10].world.x, 2.5f + 0.75f, 1e-5f) << "halfway to the point half a cell short of the target";
    EXPECT_EQ(FirstUpdateOnCell(t, PackedCell{4, 2}), 21) << "the cell is taken at frame 20";
    EXPECT_EQ(t.back().cell, (PackedCell{5, 2}));
    EXPECT_EQ(g_stepSounds, (std::vector<int>{1, 4})) << "the landing's footstep, then the end of the move";
}

TEST_F(MovePerformanceTest, AHopOntoAUnitArcsHalfAUnitAndStandsOnItsHead) {
    UNIT& below = battle.Field(5, 0);
    battle_test::GiveStatus(below, 0); // down: one height step, so the step is a hop, not a climb
    below.SetGridPosition(PackedCell{3, 2});
    battle->Cell(3, 2).occupant = &below;
    Move({{3, 2, 1, 0}}, 0.1f);
    const std::vector<Sample> t = Trace();
    const f32 top = MapHeightStep * static_cast<f32>(below.GetHeight()) * 0.7f;
    f32 highest = 0.0f;
    for (u32 i = 1; i <= 15 && i < t.size(); ++i) {
        const f32 line = top * static_cast<f32>(std::min<u32>(i, 15)) / 15.0f;
        highest = std::max(highest, t[i].world.y - line);
    }
    EXPECT_NEAR(highest, 0.5f, 0.005f);
    EXPECT_LE(highest, 0.5f);
    EXPECT_EQ(FirstUpdateOnCell(t, PackedCell{3, 2}), 16);
    EXPECT_FLOAT_EQ(t.back().world.y, top);
    EXPECT_EQ(t.size(), 16u + 10u) << "the landing holds ten frames";
}

TEST_F(MovePerformanceTest, TheTeleportFadesOutMovesWaitsAndFadesIn) {
    const PackedCell to{7, 5};
    mover->SetPerform(PerformTeleportMove, &to);
    const std::vector<Sample> t = Trace();
    ASSERT_EQ(t.size(), 20u + 1u + 20u + 10u);
    // Phase 1: out over 20 frames, still where it was.
    EXPECT_EQ(t[0].alpha, 255);
    EXPECT_EQ(t[10].alpha, 255 - 10 * 255 / 20);
    EXPECT_FLOAT_EQ(t[19].world.x, 2.5f);
    // The frame after: at the new place.
    EXPECT_FLOAT_EQ(t[20].world.x, 7.5f);
    EXPECT_FLOAT_EQ(t[20].world.z, 5.5f);
    // Phase 2: a pause, invisible.
    for (u32 i = 21; i < 41; ++i)
        EXPECT_EQ(t[i].alpha, t[20].alpha) << i;
    // Phase 3: in over ten frames; the grid cell is taken at the end.
    EXPECT_EQ(t[44].alpha, 4 * 255 / 10);
    EXPECT_EQ(t[44].cell, (PackedCell{2, 2}));
    EXPECT_EQ(t.back().alpha, 255);
    EXPECT_EQ(mover->cell, to);
    EXPECT_EQ(mover->perform->kind, PerformIdle);
}

TEST_F(MovePerformanceTest, UnderSpeedUpATeleportTakesThreeFramesAndAHopEndsWithItsArc) {
    g_battleManager.speedApplied = 1;
    const PackedCell to{7, 5};
    mover->SetPerform(PerformTeleportMove, &to);
    EXPECT_EQ(Trace().size(), 3u);
    EXPECT_EQ(mover->cell, to);

    UNIT& below = battle.Field(5, 0);
    battle_test::GiveStatus(below, 0);
    below.SetGridPosition(PackedCell{7, 6});
    battle->Cell(7, 6).occupant = &below;
    Move({{7, 6, 1, 0}}, 0.1f);
    EXPECT_EQ(Trace().size(), 16u + 1u);
}

TEST_F(MovePerformanceTest, VanishingGoesStraightToTheLastCell) {
    Move({{3, 2, 0, 0}, {3, 3, 0, 0}, {4, 3, 0, 0}}, 0.1f, 4);
    const std::vector<Sample> t = Trace();
    ASSERT_EQ(t.size(), 1u + 20u + 20u);
    EXPECT_EQ(FirstUpdateOnCell(t, PackedCell{3, 2}), -1) << "no cell of the path in between";
    EXPECT_EQ(FirstUpdateOnCell(t, PackedCell{4, 3}), 21);
    EXPECT_EQ(t[20].alpha, 0);
    EXPECT_EQ(t[20].world.x, 4.5f);
    EXPECT_EQ(t[30].alpha, 10 * 255 / 20);
    EXPECT_EQ(t.back().alpha, 255);
}

TEST_F(MovePerformanceTest, AStepDownOfThreeHoldsTheLandingPose) {
    struct Case {
        u8 drop;
        bool holds;
    };
    for (const Case c : {Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE(c.drop);
        battle->Cell(2, 2).height = c.drop;
        mover->SetGridPosition(PackedCell{2, 2});
        Move({{3, 2, 0, 0}}, 0.05f);
        const std::vector<Sample> t = Trace();
        const int landed = FirstUpdateOnCell(t, PackedCell{3, 2});
        ASSERT_GT(landed, 25);
        EXPECT_FLOAT_EQ(t[landed - 1].world.y, 0.0f);
        // After the landing: 8 frames of pose, then the short slide and 4 frames of settling.
        const f32 before = t[landed - 1].world.x;
        const f32 later = t[std::min<size_t>(landed + 4, t.size() - 1)].world.x;
        EXPECT_EQ(later == before, c.holds);
        mover->SetPerform(PerformIdle, nullptr);
    }
}

TEST_F(MovePerformanceTest, ALineMoveNeverSinksBelowTheGround) {
    battle->Cell(4, 2).height = 2;
    LineMoveParams p;
    p.target = Vec4{6.5f, 0.0f, 2.5f, 1.0f};
    p.speed = 0.25f;
    mover->SetPerform(PerformLineMove, &p);
    const std::vector<Sample> t = Trace();
    for (const Sample& s : t)
        if (static_cast<i32>(s.world.x) == 4) {
            EXPECT_GE(s.world.y, 2 * MapHeightStep) << s.world.x;
        }
    EXPECT_EQ(mover->cell, (PackedCell{6, 2}));
    EXPECT_FLOAT_EQ(mover->world.x, 6.5f);
}

TEST(MoveDirection, DirectionToFavoursTheYAxisOnTies) {
    struct Case {
        PackedCell to;
        u8 facing;
    };
    const PackedCell from{5, 5};
    for (const Case c : {Case{{7, 6}, 0}, Case{{3, 4}, 2}, Case{{6, 6}, 1}, Case{{4, 4}, 3}, Case{{5, 5}, 9}})
        EXPECT_EQ(GetDirectionTo(from, c.to, 9), c.facing) << c.to.x << "," << c.to.y;
}

} // namespace
