// The gauge over a unit: the animation after a hit, the bar's fill and edge colour, the action
// marks' row and the arrow's frame.
#include <gtest/gtest.h>

#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UnitGauges.h"
#include "kivo/application/unit/UNIT_PARAM.h"

using namespace Kivo::Application;

namespace {

UnitGaugeState Hit(i16 from, i32 maximum) {
    UnitGaugeState g;
    g.start = from;
    g.maximum = maximum;
    g.lift = 6;
    g.frame = 0;
    g.settled = 0;
    return g;
}

TEST(UnitGaugesTest, AHitHoldsTheOldValueThenSlidesAndStaysUpUntilFrameSeventy) {
    UnitGaugeState g = Hit(80, 100);
    std::vector<i32> shown;
    for (int f = 0; f < 80 && g.settled == 0; ++f) {
        StepGaugeAnimation(g, 30);
        shown.push_back(GaugeBarPercent(g, 30, 100));
    }
    ASSERT_EQ(shown.size(), 71u); // frames 0-69 shown, frame 70 settles
    EXPECT_EQ(shown[0], 80);
    EXPECT_EQ(shown[30], 80);
    EXPECT_EQ(shown[35], 55); // half way between 80 and 30
    EXPECT_EQ(shown[40], 30);
    EXPECT_EQ(shown[69], 30);
    EXPECT_EQ(g.settled, 1);
    EXPECT_EQ(g.lift, 0);
    // A hit during the slide starts over from its new value.
    g = Hit(80, 100);
    for (int f = 0; f < 35; ++f)
        StepGaugeAnimation(g, 30);
    g.start = 55;
    g.frame = 0;
    StepGaugeAnimation(g, 10);
    EXPECT_EQ(GaugeBarPercent(g, 10, 100), 55);
}

TEST(UnitGaugesTest, SettledBarAndItsEdgeColour) {
    const UnitGaugeState settled;
    struct Case {
        i32 current, maximum, percent;
    } cases[] = {{0, 0, 0}, {50, 100, 50}, {1, 3, 33}, {100, 100, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(GaugeBarPercent(settled, c.current, c.maximum), c.percent) << c.current << "/" << c.maximum;
    const u32 low = 0x10FF2080u, high = 0x90004020u;
    EXPECT_EQ(GaugeEdgeColour(low, high, 0), low);
    EXPECT_EQ(GaugeEdgeColour(low, high, 100), high);
    EXPECT_EQ(GaugeEdgeColour(low, high, 50), 0x50803050u); // per byte, alpha too, down as well as up
}

TEST(UnitGaugesTest, ActionMarksAreACentredOverlappingRow) {
    UNIT_RING ring{};
    EXPECT_EQ(BuffMarkCount(ring), 0);
    ring.head = 3;
    ring.tail = 1; // wraps: entries 3, 4, 0
    EXPECT_EQ(BuffMarkCount(ring), 3);
    const f32 w = 8 * GaugePixel, g = w - 0.4f * GaugePixel;
    EXPECT_FLOAT_EQ(BuffMarkOffset(0, 3, w), -g);
    EXPECT_FLOAT_EQ(BuffMarkOffset(1, 3, w), 0.0f);
    EXPECT_FLOAT_EQ(BuffMarkOffset(2, 3, w), g);
    EXPECT_FLOAT_EQ(BuffMarkOffset(0, 1, w), 0.0f);
    EXPECT_FLOAT_EQ(GaugeImageScale(1), 0.25f);
    EXPECT_FLOAT_EQ(GaugeImageScale(2), 0.25f);
    EXPECT_FLOAT_EQ(GaugeImageScale(0), 1.0f);
}

TEST(UnitGaugesTest, ArrowFrameWrapsAtItsCountAndStaysAtZeroWithoutOne) {
    UnitGaugeState g;
    g.arrowFrameCount = 3;
    std::vector<i32> frames;
    for (int i = 0; i < 4; ++i) {
        AdvanceArrowFrame(g);
        frames.push_back(g.arrowFrame);
    }
    EXPECT_EQ(frames, (std::vector<i32>{1, 2, 0, 1}));
    g = UnitGaugeState{}; // no HUD window: frame count 0
    AdvanceArrowFrame(g);
    EXPECT_EQ(g.arrowFrame, 0);
}

class StatusMarkTest : public battle_test::BattleTest {};

TEST_F(StatusMarkTest, HiddenForTheDeadAndOnceTheBattleIsDecided) {
    battle_test::CurrentBattle battle;
    UNIT& leader = battle.FieldArmed(0, 1, PackedCell{1, 1});
    leader.param.unitId = 1;
    leader.param.templateMarker = 0;
    UNIT& foe = battle.FieldArmed(1, 2, PackedCell{2, 1});
    Battle& b = *battle;
    EXPECT_TRUE(ShouldShowStatusMark(foe, b)); // end checks not armed
    b.endCondition = 1;
    EXPECT_TRUE(ShouldShowStatusMark(foe, b));
    foe.inUse = 0; // won
    EXPECT_FALSE(ShouldShowStatusMark(leader, b));
    foe.inUse = 1;
    leader.param.withdrawn = 2; // the leader off the field without lives: lost
    EXPECT_FALSE(ShouldShowStatusMark(foe, b));
    UNIT& other = battle.FieldArmed(2, 1, PackedCell{0, 1});
    EXPECT_FALSE(ShouldShowStatusMark(foe, b));
    leader.param.templateMarker = 1; // a life left keeps the battle going
    EXPECT_TRUE(ShouldShowStatusMark(foe, b));
    g_battleSetupRecord.snapshot.leaderRule = 1; // unless the entry counts the fall anyway
    EXPECT_FALSE(ShouldShowStatusMark(foe, b));
    g_battleSetupRecord.snapshot.leaderRule = 0;
    other.perform = GetPerform(PerformDead);
    EXPECT_FALSE(ShouldShowStatusMark(other, b));
    other.perform = nullptr;
}

} // namespace
