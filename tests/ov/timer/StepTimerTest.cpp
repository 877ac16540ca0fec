#include <gtest/gtest.h>

#include "ov/timer/StepTimer.h"

namespace {

u64 g_now = 0;
u64 FakeClock() {
    return g_now;
}

constexpr u64 Ms = 1000000;

struct Counter {
    int calls = 0;
    std::function<void()> callback = [this] { ++calls; };
};

} // namespace

TEST(StepTimer, UpdatesPerFrameFromTheElapsedTime) {
    struct Case {
        const char* name;
        u64 frame;
        int updates;
        u64 leftover;
    };
    const Case cases[] = {
        {"16.5 ms snaps to one step", 16500000, 1, 0},
        {"1 ms still runs one step", 1 * Ms, 1, 0},
        {"40 ms runs two steps", 40 * Ms, 2, 40 * Ms - 2 * 16666666},
        {"500 ms counts as 100 ms", 500 * Ms, 6, 4},
        {"exactly one step", 16666666, 1, 0},
    };
    for (const Case& c : cases) {
        g_now = 1000 * Ms;
        Ov::StepTimerImpl timer(&FakeClock);
        Counter counter;
        g_now += c.frame;
        timer.Tick(counter.callback, 1, false);
        EXPECT_EQ(counter.calls, c.updates) << c.name;
        EXPECT_EQ(timer.LeftoverTicks(), c.leftover) << c.name;
        EXPECT_EQ(timer.FrameCount(), static_cast<u32>(c.updates)) << c.name;
        EXPECT_EQ(timer.ElapsedTicks(), 16666666u) << c.name;
        EXPECT_EQ(timer.FrameTicks(), c.frame > 100 * Ms ? 100 * Ms : c.frame) << c.name;
    }
}

TEST(StepTimer, LeftoverCarriesIntoTheNextFrame) {
    g_now = 0;
    Ov::StepTimerImpl timer(&FakeClock);
    Counter counter;
    g_now += 40 * Ms; // 2 steps, about 6.67 ms left
    timer.Tick(counter.callback, 1, false);
    g_now += 10 * Ms; // 16.67 ms accumulated: one more step
    timer.Tick(counter.callback, 1, false);
    EXPECT_EQ(counter.calls, 3);
    EXPECT_EQ(timer.TotalTicks(), 3u * 16666666u);
    EXPECT_EQ(timer.LeftoverTicks(), 50 * Ms - 3 * 16666666);
}

TEST(StepTimer, SingleStepRunsExactlyOneUpdateAndDropsTheLeftover) {
    g_now = 0;
    Ov::StepTimerImpl timer(&FakeClock);
    Counter counter;
    g_now += 40 * Ms;
    timer.Tick(counter.callback, 1, false);
    ASSERT_NE(timer.LeftoverTicks(), 0u);
    for (u64 frame : {500 * Ms, 1 * Ms, 40 * Ms}) {
        const int before = counter.calls;
        g_now += frame;
        timer.Tick(counter.callback, 1, true);
        EXPECT_EQ(counter.calls - before, 1) << frame;
        EXPECT_EQ(timer.LeftoverTicks(), 0u);
    }
}

TEST(StepTimer, UpdatesPerStepAndVariableStep) {
    g_now = 0;
    Ov::StepTimerImpl timer(&FakeClock);
    Counter counter;
    g_now += 40 * Ms;
    timer.Tick(counter.callback, 2, false);
    EXPECT_EQ(counter.calls, 4);
    EXPECT_EQ(timer.FrameCount(), 2u);
    g_now += 40 * Ms;
    timer.Tick(counter.callback, 0, false); // steps consumed, no update called
    EXPECT_EQ(counter.calls, 4);
    EXPECT_EQ(timer.FrameCount(), 4u);

    timer.SetFixedStep(false);
    g_now += 25 * Ms;
    timer.Tick(counter.callback, 1, false);
    EXPECT_EQ(counter.calls, 5);
    EXPECT_EQ(timer.ElapsedTicks(), 25 * Ms);
    EXPECT_EQ(timer.LeftoverTicks(), 0u);
    EXPECT_DOUBLE_EQ(timer.ElapsedSeconds(), 0.025);
}

TEST(StepTimer, FramesPerSecondAfterOneFullSecond) {
    g_now = 0;
    Ov::StepTimerImpl timer(&FakeClock);
    Counter counter;
    for (int i = 0; i < 59; ++i) {
        g_now += 16666666;
        timer.Tick(counter.callback, 1, false);
    }
    EXPECT_EQ(timer.FramesPerSecond(), 0u);
    g_now += 16666666 + 100; // past one second in total
    timer.Tick(counter.callback, 1, false);
    EXPECT_EQ(timer.FramesPerSecond(), 60u);
}

TEST(StepTimer, ResetTimeForgetsTheStartUp) {
    g_now = 0;
    Ov::StepTimerImpl timer(&FakeClock);
    Counter counter;
    g_now += 5000 * Ms; // a long start-up
    timer.ResetTime();
    g_now += 16666666;
    timer.Tick(counter.callback, 1, false);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(timer.FrameTicks(), 16666666u);
}

TEST(StepTimer, ConversionsAndStepLength) {
    Ov::StepTimerImpl timer(&FakeClock);
    EXPECT_EQ(timer.ToTicks(0.5), 500000000u);
    EXPECT_DOUBLE_EQ(timer.ToSeconds(250000000), 0.25);
    g_now = 0;
    Ov::StepTimerImpl stepped(&FakeClock);
    stepped.SetStepSeconds(0.01);
    Counter counter;
    g_now += 35 * Ms;
    stepped.Tick(counter.callback, 1, false);
    EXPECT_EQ(counter.calls, 3);
}
