#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/menu/ScrollTween.h"
#include "kivo/framework/MenuLayer.h"

using namespace Kivo::Application;

TEST(ScrollTween, RunsSixEasedFramesThenTellsItsOwnerToRefresh) {
    Kivo::Framework::g_menuSystem.currentFrame = 100;
    ScrollTween tween;
    tween.scrollValues[0] = 5;
    tween.scrollValues[1] = 7;
    tween.Start(60);
    EXPECT_EQ(tween.target, 60);
    std::vector<i32> offsets;
    for (u32 f = 101; f <= 110 && tween.state == ScrollTween::Running; ++f) {
        Kivo::Framework::g_menuSystem.currentFrame = f;
        tween.dirty = 1;
        tween.Update();
        EXPECT_EQ(tween.dirty, 0);
        offsets.push_back(tween.current);
    }
    // Ends on the sixth frame, when the rate reaches 1, with the offset run down to 0.
    ASSERT_EQ(offsets.size(), 6u);
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_LT(offsets[i], offsets[i - 1]);
    EXPECT_EQ(offsets.back(), 0);
    EXPECT_EQ(tween.scrollValues[0], 5) << "a running tween leaves the owner's values";
    tween.Update();
    EXPECT_EQ(tween.scrollValues[0], 0);
    EXPECT_EQ(tween.scrollValues[1], 0);
    EXPECT_EQ(tween.refresh, 1u);
    Kivo::Framework::g_menuSystem.currentFrame = 0;
}
