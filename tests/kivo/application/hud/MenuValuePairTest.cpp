// The value pair of the status panels frame by frame: a falling and a rising change of the hit
// points with the panels' hold of 10 and ramp of 16 frames, the flash and its styles, a
// re-aimed change, a maximum of 0 and the percentages of very small values.
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/framework/MenuDrawObject.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuGaugeDrawObject;

namespace {

struct Frame {
    i32 number, gauge;
};

std::vector<Frame> RunChange(i32 from, i32 to, int frames, std::vector<int>* flashStarts = nullptr) {
    MenuGaugeDrawObject a, b;
    MENU_VALUE_PAIR pair;
    pair.Bind(nullptr, nullptr, &a, &b, nullptr);
    pair.Start(from, 100);
    std::vector<Frame> out;
    for (int f = 1; f <= frames; ++f) {
        pair.Step(to, 100);
        out.push_back({pair.numberValue, pair.gaugeValue});
        EXPECT_EQ(a.percent, MENU_VALUE_PAIR::Percent(pair.gaugeValue, 100));
        EXPECT_EQ(b.percent, a.percent);
        if (flashStarts != nullptr && pair.flash == MENU_VALUE_PAIR::FlashFrames - 1) flashStarts->push_back(f);
    }
    return out;
}

TEST(MenuValuePairTest, FallingHitPointsHoldThenDecayWhileTheNumberJumpsAfterFiveRampFrames) {
    std::vector<int> flashes;
    const std::vector<Frame> frames = RunChange(100, 60, 28, &flashes);
    // Ramp frame k shows 60 + trunc(40 x 0.8^k).
    const i32 ramp[16] = {92, 85, 80, 76, 73, 70, 68, 66, 65, 64, 63, 62, 62, 61, 61, 61};
    for (int f = 1; f <= 28; ++f) {
        const Frame& got = frames[f - 1];
        const i32 gauge = f <= 10 ? 100 : f <= 26 ? ramp[f - 11] : 60;
        const i32 number = f <= 15 ? 100 : 60;
        EXPECT_EQ(got.gauge, gauge) << "frame " << f;
        EXPECT_EQ(got.number, number) << "frame " << f;
    }
    EXPECT_EQ(flashes, std::vector<int>{9}) << "the flash starts on the ninth hold frame";
}

TEST(MenuValuePairTest, RisingHitPointsKeepTheOldNumberToTheEndOfTheRamp) {
    const std::vector<Frame> frames = RunChange(60, 100, 28);
    const i32 ramp[16] = {68, 75, 80, 84, 87, 90, 92, 94, 95, 96, 97, 98, 98, 99, 99, 99};
    for (int f = 1; f <= 28; ++f) {
        const Frame& got = frames[f - 1];
        EXPECT_EQ(got.gauge, f <= 10 ? 60 : f <= 26 ? ramp[f - 11] : 100) << "frame " << f;
        EXPECT_EQ(got.number, f <= 26 ? 60 : 100) << "frame " << f;
    }
}

TEST(MenuValuePairTest, TheFlashRunsThroughFourStylesAndKeepsTheLast) {
    MenuGaugeDrawObject gauge;
    MENU_VALUE_PAIR pair;
    pair.Bind(nullptr, nullptr, &gauge, nullptr, nullptr);
    pair.Start(50, 100);
    pair.flash = MENU_VALUE_PAIR::FlashFrames;
    std::vector<u16> styles;
    for (int f = 0; f < 18; ++f) {
        pair.SetValue(100);
        styles.push_back(gauge.pattern);
    }
    const std::vector<u16> expected = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4};
    EXPECT_EQ(styles, expected);
    EXPECT_EQ(MENU_VALUE_PAIR::DigitStyle(16), 8);
    EXPECT_EQ(MENU_VALUE_PAIR::DigitStyle(9), 9);
    EXPECT_EQ(MENU_VALUE_PAIR::DigitStyle(1), 11);
}

TEST(MenuValuePairTest, ANewTargetMidRampCarriesOnFromTheRampsValue) {
    MENU_VALUE_TWEEN t;
    t.Reset(100);
    i32 shown = 100;
    for (int f = 0; f < 14; ++f) // 10 hold frames, 4 ramp frames
        shown = t.StepDelayed(shown, 60);
    ASSERT_EQ(t.phase, MENU_VALUE_TWEEN::Ramping);
    // 60 + trunc(12 / 16 x 40) = 90 now, aimed at 80: delta 10, the ramp starts again.
    shown = t.StepDelayed(shown, 80);
    EXPECT_EQ(t.delta, 10);
    EXPECT_EQ(t.target, 80);
    EXPECT_EQ(t.step, 1);
    EXPECT_EQ(shown, 90);
    // No change and a zero duration both stay at rest.
    MENU_VALUE_TWEEN rest;
    rest.Reset(5);
    EXPECT_EQ(rest.StepDecay(5, 5), 5);
    rest.duration = 0;
    EXPECT_EQ(rest.StepDecay(5, 9), 5);
    EXPECT_EQ(rest.phase, MENU_VALUE_TWEEN::AtRest);
}

TEST(MenuValuePairTest, PercentagesAndAZeroMaximum) {
    struct Case {
        i32 value, maximum;
        u8 percent;
    } cases[] = {{1, 1000, 1}, {0, 1000, 0}, {999, 1000, 99}, {1000, 1000, 100}, {5, 0, 0}, {9, 10, 90}};
    for (const Case& c : cases)
        EXPECT_EQ(MENU_VALUE_PAIR::Percent(c.value, c.maximum), c.percent) << c.value << "/" << c.maximum;

    MenuGaugeDrawObject gauge;
    MENU_VALUE_PAIR pair;
    pair.Bind(nullptr, nullptr, &gauge, nullptr, nullptr);
    pair.Start(40, 100);
    EXPECT_EQ(gauge.percent, 40);
    pair.SetValue(0);
    EXPECT_EQ(gauge.percent, 0);
    EXPECT_EQ(pair.gaugeValue, 0);
    EXPECT_EQ(pair.max, 0);
    // A value above a lowered maximum is held at it.
    pair.gaugeValue = 80;
    pair.SetValue(50);
    EXPECT_EQ(pair.gaugeValue, 50);
    EXPECT_EQ(gauge.percent, 100);
}

} // namespace
