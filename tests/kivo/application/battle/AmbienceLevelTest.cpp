// The map ambience's level blend: one step at a time towards the new type, over a second.
#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/battle/AmbienceLevel.h"

namespace {

using Kivo::Application::AmbienceLevelRecord;

// The level after each of `frames` steps.
std::vector<int> Levels(AmbienceLevelRecord& r, int frames) {
    std::vector<int> out;
    for (int i = 0; i < frames; ++i) {
        r.Step();
        out.push_back(r.level);
    }
    return out;
}

TEST(AmbienceLevelTest, ABlendStepsEvenlyToItsTargetAndFinishesAfterASecond) {
    AmbienceLevelRecord r;
    r.SetTarget(3);
    EXPECT_EQ(r.level, 1) << "the first step is taken at once";
    EXPECT_EQ(r.singleStep, 0);
    const std::vector<int> levels = Levels(r, 59);
    EXPECT_EQ(levels[18], 1);
    EXPECT_EQ(levels[19], 2); // frame 20
    EXPECT_EQ(levels[38], 2);
    EXPECT_EQ(levels[39], 3); // frame 40
    EXPECT_NE(r.flags & AmbienceLevelRecord::Running, 0) << "running until frame 60";
    EXPECT_EQ(Levels(r, 1).back(), 3);
    EXPECT_EQ(r.flags & AmbienceLevelRecord::Running, 0);
    EXPECT_NE(r.flags & AmbienceLevelRecord::Finished, 0);
    // Nothing left to blend: the record settles and the same target starts nothing.
    r.Step();
    EXPECT_EQ(r.settled, 1);
    r.SetTarget(3);
    EXPECT_EQ(r.flags & AmbienceLevelRecord::Running, 0);

    // One step down to 1 from an old target other than 3 is a single step; from 3 it is not.
    AmbienceLevelRecord one;
    one.SetTarget(1);
    EXPECT_EQ(one.level, 1);
    EXPECT_EQ(one.singleStep, 1);
    EXPECT_EQ(Levels(one, 60).back(), 1);
    EXPECT_EQ(one.singleStep, 0);
    r.SetTarget(2);
    EXPECT_EQ(r.level, 2);
    EXPECT_EQ(r.rising, 0);
    EXPECT_EQ(r.singleStep, 0);
}

TEST(AmbienceLevelTest, ANewTargetCutsARunningBlendShortAtItsOldTarget) {
    AmbienceLevelRecord r;
    r.SetTarget(3);
    Levels(r, 10);
    ASSERT_EQ(r.level, 1);
    r.SetTarget(5);
    // Taken from 3 (the old target): two steps of 30 frames, the first at once.
    EXPECT_EQ(r.settled, 1);
    EXPECT_EQ(r.level, 4);
    EXPECT_EQ(r.stepLength, 30);
    EXPECT_EQ(r.remaining, 2);
    EXPECT_EQ(Levels(r, 30).back(), 5);
}

TEST(AmbienceLevelTest, TheOutputsFollowTheModeTheLevelAndTheSingleStep) {
    struct Case {
        const char* name;
        int mode, level;
        bool singleStep, rising;
        int kind, amount, extra;
    };
    const Case cases[] = {
        {"mode 0 keeps the kind up to level 3", 0, 3, false, false, 7, 2, 4},
        {"mode 0 above level 3 is kind 2", 0, 4, false, false, 2, 3, 4},
        {"mode 1 above level 2 is kind 2, amount level + 2", 1, 3, false, false, 2, 5, 4},
        {"mode 1 at level 1 raises the extra and is done", 1, 1, true, true, 7, 1, 5},
        {"mode 1 at level 1 without a rising single step", 1, 1, false, true, 7, 0, 5},
        {"a single step gives its direction", 0, 2, true, true, 7, 1, 4},
        {"level 0 is amount 0", 0, 0, false, false, 7, 0, 4},
        {"another mode above level 2 keeps the amount", 2, 4, false, false, 7, 9, 4},
    };
    for (const Case& c : cases) {
        AmbienceLevelRecord r;
        r.mode = c.mode;
        r.level = c.level;
        r.singleStep = c.singleStep ? 1 : 0;
        r.rising = c.rising ? 1 : 0;
        r.kindIn = 7;
        r.amount = 9;
        r.SetExtra(4);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.amount, c.amount) << c.name;
        EXPECT_EQ(r.extra, c.extra) << c.name;
        EXPECT_EQ(r.amountPrev, 9) << c.name;
        EXPECT_EQ(r.flags & AmbienceLevelRecord::Changed, 0) << c.name;
    }
}

} // namespace
