// The pad cursor over the menu layers: placements from owner windows, the glide, the countdown
// that hides it, releases, extra parts and the owner's end.
#include "kivo/framework/MenuCursor.h"

#include <gtest/gtest.h>

#include <memory>

#include "AreaPool.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"

using namespace Kivo::Framework;

namespace {

class Owner : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        if (msg.id == WindowMsgId::CursorArrived) ++arrived;
        return 0;
    }
    int arrived = 0;
};

class MenuCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 4u << 20, "menu test");
        InitMenuSystem();
        cursor = CreateMenuCursor(nullptr);
        ASSERT_NE(cursor, nullptr);
        shape.w = 40;
        shape.h = 20;
        cursor->shapes[0] = &shape;
        cursor->extraParts[0] = &extra[0];
        cursor->extraParts[1] = &extra[1];
        owner = NewMenuWindow<Owner>();
        owner->Open(0, nullptr);
        MenuWindow::Open(GetMenuRootWindow(0)->root, owner, nullptr);
        owner->x = 100;
        owner->y = 50;
    }
    void TearDown() override {
        DestroyMenuCursor();
        ShutdownMenuSystem();
        area.reset();
    }
    void Place(i32 x, i32 y, i32 frames, MenuWindow* from = nullptr) {
        MenuCursorRequest r;
        r.owner = from != nullptr ? from : owner;
        r.x = x;
        r.y = y;
        r.frames = frames;
        cursor->Send(WindowMsgId::Command, reinterpret_cast<u64>(&r), MenuCursorCommand::Place);
    }
    void Frame() { cursor->Send(WindowMsgId::Update, 1); }

    std::unique_ptr<framework_test::AreaPool> area;
    MenuCursor* cursor = nullptr;
    Owner* owner = nullptr;
    MenuDrawObject shape, extra[2];
};

TEST_F(MenuCursorTest, AHiddenCursorJumpsAndAShownOneGlides) {
    Place(10, 20, 10);
    // (100 + 10, 50 + 20) x 4, less the hand's width and half its height.
    EXPECT_EQ(cursor->x, 440 - 40);
    EXPECT_EQ(cursor->y, 280 - 10);
    EXPECT_EQ(cursor->move.direction, 0); // jumped
    EXPECT_EQ(owner->arrived, 1);
    Frame();
    EXPECT_EQ(cursor->shown, 1);
    EXPECT_NE(cursor->flags & MenuWindowFlags::Enabled, 0u);

    Place(20, 20, 10);
    EXPECT_EQ(cursor->move.direction, 1); // glides, the same owner
    const u32 start = cursor->move.startFrame;
    const u32 duration = cursor->move.duration;
    Place(20, 20, 10); // the same placement again does not restart the glide
    EXPECT_EQ(cursor->move.startFrame, start);
    EXPECT_EQ(cursor->move.duration, duration);
}

TEST_F(MenuCursorTest, LongJumpsAreCutToTheRepeatInterval) {
    Place(0, 0, 30);
    Frame();
    Place(4, 0, 30); // 16 units: the whole glide
    const u32 shortJump = cursor->move.duration;
    Place(300, 0, 30); // over 480 units: the key-repeat interval
    const u32 longJump = cursor->move.duration;
    EXPECT_GT(shortJump, longJump);
    MenuWindowAnim probe;
    MenuWindow w;
    MenuWindow::StartMove(probe, &w, 10, 0, g_inputDevices.repeatInterval * 1000 / 60, 1);
    EXPECT_EQ(longJump, probe.duration);
}

TEST_F(MenuCursorTest, WithoutPlacementsTheCursorHides) {
    Place(0, 0, 0);
    Frame();
    EXPECT_EQ(cursor->shown, 1);
    Frame();
    EXPECT_EQ(cursor->shown, 0);
    EXPECT_EQ(cursor->flags & MenuWindowFlags::Enabled, 0u);
    // A focus pop keeps it shown for five frames.
    Place(0, 0, 0);
    MenuFocusStack& f = CurrentFocusStack();
    PushMenuFocus(f, owner);
    Owner* other = NewMenuWindow<Owner>();
    other->Open(0, nullptr);
    PushMenuFocus(f, other);
    PopMenuFocus(f, other);
    EXPECT_EQ(cursor->countdown, 5);
    int frames = 0;
    while (cursor->shown != 0 && frames < 10) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    MenuWindow::Delete(other);
}

TEST_F(MenuCursorTest, ReleasesExtraPartsAndTheOwnersEnd) {
    Place(0, 0, 0);
    Owner* other = NewMenuWindow<Owner>();
    other->Open(0, nullptr);
    cursor->Send(WindowMsgId::Command, reinterpret_cast<u64>(other), MenuCursorCommand::Release);
    EXPECT_EQ(cursor->cursorOwner, owner); // another window's release does nothing
    cursor->Send(WindowMsgId::Command, 0, MenuCursorCommand::Release);
    EXPECT_EQ(cursor->cursorOwner, nullptr);
    EXPECT_EQ(cursor->shown, 0);

    cursor->extraPartsOption = 0;
    extra[0].SetVisible(true, true);
    extra[1].SetVisible(true, true);
    cursor->Send(WindowMsgId::Command, 1, MenuCursorCommand::ExtraParts);
    EXPECT_FALSE(extra[0].IsVisible());
    EXPECT_FALSE(extra[1].IsVisible());
    cursor->extraPartsOption = 1;
    cursor->Send(WindowMsgId::Command, 1, MenuCursorCommand::Flip);
    cursor->Send(WindowMsgId::Command, 1, MenuCursorCommand::ExtraParts);
    EXPECT_FALSE(extra[0].IsVisible());
    EXPECT_TRUE(extra[1].IsVisible());

    // The owner's end leaves the cursor without an owner.
    Place(0, 0, 0, other);
    EXPECT_EQ(cursor->cursorOwner, other);
    MenuWindow::Delete(other);
    EXPECT_EQ(cursor->cursorOwner, nullptr);
    EXPECT_EQ(cursor->shown, 0);
}

TEST_F(MenuCursorTest, ThePokeRunsItsFourPhases) {
    Place(0, 0, 0);
    std::vector<int> phases;
    for (int i = 0; i < 46; ++i) {
        Place(0, 0, 0);
        Frame();
        if (phases.empty() || phases.back() != cursor->bobPhase) phases.push_back(cursor->bobPhase);
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 4, 1}));
    EXPECT_EQ(cursor->bobY, 0.0f); // type 0 moves along x only
}

} // namespace
