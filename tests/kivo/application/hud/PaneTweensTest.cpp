// The panels' pane tweens on the menu context's frame counter: a move waits out its delay, eases
// and lands on start + distance; a decaying offset falls from its amplitude to 0 in six frames.
#include <gtest/gtest.h>

#include "kivo/application/hud/PaneTweens.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

using namespace Kivo::Application;
using Kivo::Framework::g_menuSystem;
using Kivo::Framework::MenuDrawObject;

namespace {

class PaneTweensTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_menuSystem.currentLayer = 1;
        g_menuSystem.frameCounters[1] = 1000;
    }
    void TearDown() override {
        g_menuSystem.currentLayer = 0;
        g_menuSystem.frameCounters[1] = 0;
    }
    static void Advance() { ++g_menuSystem.frameCounters[1]; }
};

TEST_F(PaneTweensTest, AMoveWaitsOutItsDelayThenEasesAndLandsOnTheEnd) {
    MenuDrawObject pane;
    pane.SetPosition(-5, -5);
    PaneMoveTween t;
    t.duration = 10;
    t.startFrame = 1000;
    t.delay = 3;
    t.startX = 100;
    t.startY = 50;
    t.distanceX = 40;
    t.distanceY = -21;
    t.easeType = 0;
    t.active = 1;
    for (int f = 0; f < 3; ++f, Advance()) {
        t.Update(&pane);
        EXPECT_EQ(static_cast<int>(pane.x), -5) << "frame " << f << " is inside the delay";
    }
    // Linear over 10 frames from the end of the delay, truncated: x 100, 104, ... ; y 50, 48, ...
    for (int k = 0; k < 10; ++k, Advance()) {
        t.Update(&pane);
        EXPECT_EQ(static_cast<int>(pane.x), 100 + 4 * k) << k;
        EXPECT_EQ(static_cast<int>(pane.y), 50 + static_cast<int>(-2.1f * static_cast<float>(k))) << k;
        EXPECT_EQ(t.active, 1);
    }
    t.Update(&pane);
    EXPECT_EQ(static_cast<int>(pane.x), 140);
    EXPECT_EQ(static_cast<int>(pane.y), 29);
    EXPECT_EQ(t.active, 0) << "the tween stops at its end";
    pane.SetPosition(0, 0);
    Advance();
    t.Update(&pane);
    EXPECT_EQ(static_cast<int>(pane.x), 0) << "a stopped tween leaves the pane alone";
}

TEST_F(PaneTweensTest, ADecayingOffsetFallsToZeroInSixFramesThenClearsItself) {
    DecayOffset d;
    d.amplitude = 20;
    d.value = 20;
    d.active = 1;
    d.startFrame = 1000;
    // 20 - int(sin(k/6 x pi/2) x 20) for k = 0..5, then 0 and inactive at k = 6.
    const i16 want[7] = {20, 15, 10, 6, 3, 1, 0};
    for (int k = 0; k <= 6; ++k, Advance()) {
        d.Update();
        EXPECT_EQ(d.value, want[k]) << k;
        EXPECT_EQ(d.active, k < 6 ? 1 : 0) << k;
    }
    d.Update();
    EXPECT_EQ(d.amplitude, 0) << "an inactive record is cleared";
    EXPECT_EQ(d.startFrame, 0u);
}

} // namespace
