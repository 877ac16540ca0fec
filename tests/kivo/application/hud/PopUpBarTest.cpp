// Pop-up bars: the value holds, halves towards the new value and settles on it; a bar follows
// its unit's gauge until its last frame, and a unit hidden while its bar is up hides the bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/PopUpBar.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

TEST(PopUpBarValueTest, HoldsThenHalvesTowardsTheNewValueAndSettles) {
    for (const auto& [start, now] : {std::pair{35, 27}, std::pair{0, 200}, std::pair{1000, 0}}) {
        SCOPED_TRACE(testing::Message() << start << " -> " << now);
        for (int f = 0; f <= 30; ++f)
            EXPECT_EQ(PopUpBarValue(start, now, f), start) << "frame " << f;
        const int span = std::abs(now - start);
        EXPECT_NE(PopUpBarValue(start, now, 31), start);
        // Within 1/256 of the way by frame 38, give or take the whole value the bar shows.
        EXPECT_LE(std::abs(PopUpBarValue(start, now, 38) - now), span / 256 + 1) << "frame 38";
        if (span >= 200) {
            EXPECT_GT(std::abs(PopUpBarValue(start, now, 34) - now), span / 256 + 1) << "not yet at frame 34";
        }
        for (int f = 50; f <= 70; ++f)
            EXPECT_EQ(PopUpBarValue(start, now, f), now) << "frame " << f;
    }
}

class PopUpBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Fw::InitMenuSystem();
        ASSERT_NE(CreatePopUpBarManager(), nullptr);
        unit = std::make_unique<UNIT>();
        unit->inUse = 1;
        unit->param.pool0 = 40;
        unit->param.derived[0] = 40;
    }
    void TearDown() override {
        DestroyPopUpBarManager();
        Fw::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            ++Fw::g_menuSystem.currentFrame;
            Fw::UpdateMenuLayer(0, false, false);
        }
    }
    PopUpBarWindow* Bar() const {
        for (PopUpBarWindow* b : GetPopUpBarManager()->bars)
            if (b != nullptr && b->unit == unit.get()) return b;
        return nullptr;
    }

    kivo::test::RegisteredPool pool{8u << 20, "pop-up bar test"};
    ks::memory::MemoryPool* savedPool = nullptr;
    std::unique_ptr<UNIT> unit;
};

TEST_F(PopUpBarTest, ABarRunsItsSeventyFramesAndFreesItsWindow) {
    ASSERT_TRUE(OpenPopUpBar({unit.get(), 0, 1}));
    PopUpBarWindow* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->free, 0);
    EXPECT_EQ(bar->startValue, 40);
    EXPECT_EQ(bar->maximum, 40);
    unit->param.pool0 = 30;
    Frames(20);
    EXPECT_GT(bar->frame, 0);
    EXPECT_EQ(bar->unit, unit.get());
    Frames(80);
    EXPECT_EQ(bar->unit, nullptr) << "the last frame lets the unit go";
    EXPECT_EQ(bar->free, 1);
    // The second gauge and no gauge.
    unit->param.pool1 = 5;
    unit->param.derived[1] = 9;
    ASSERT_TRUE(OpenPopUpBar({unit.get(), 1, 1}));
    EXPECT_EQ(Bar()->startValue, 5);
    EXPECT_EQ(Bar()->maximum, 9);
}

TEST_F(PopUpBarTest, AUnitHiddenWhileItsBarIsUpHidesTheBar) {
    ASSERT_TRUE(OpenPopUpBar({unit.get(), 0, 1}));
    PopUpBarWindow* bar = Bar();
    ASSERT_NE(bar, nullptr);
    Frames(5);
    EXPECT_EQ(bar->free, 0);
    unit->flags |= UnitFlagNotDrawn;
    Frames(3);
    EXPECT_EQ(bar->free, 1);
    // Every bar at once.
    unit->flags &= ~UnitFlagNotDrawn;
    ASSERT_TRUE(OpenPopUpBar({unit.get(), 0, 1}));
    ASSERT_TRUE(OpenPopUpBar({unit.get(), 2, 1}));
    HidePopUpBars();
    Frames(3);
    for (PopUpBarWindow* b : GetPopUpBarManager()->bars)
        EXPECT_EQ(b->free, 1);
}

} // namespace
