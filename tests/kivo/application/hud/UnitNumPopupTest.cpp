// Pop-ups over units through the battle's post: the pools of 30 + 30 and the victim rule, the
// stacking slots, digit placement, the type-5 rise and lifetime, and the types outside the
// table. The windows run without their layout: every pane is the shared dummy.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../framework/AreaPool.h"
#include "../data/GameDataFixture.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/hud/UnitNumPopup.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/memory/MemorySys.h"

using namespace Kivo::Application;
using Kivo::Framework::MenuWindow;
namespace Id = Kivo::Framework::WindowMsgId;

namespace {

class Target : public OBJECT {
public:
    Vec4 GetDisplayPosition() const override { return {1.0f, 2.0f, 3.0f, 1.0f}; }
};

class UnitNumPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ks::memory::MemorySys::getInstance(); // before the area table, as at start-up
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "popup test");
        Kivo::Framework::g_currentCamera = nullptr;
        Kivo::Framework::BattleCamera().up[0] = 0;
        Kivo::Framework::BattleCamera().up[1] = 2; // normalised before use
        Kivo::Framework::BattleCamera().up[2] = 0;
        Kivo::Framework::BattleCamera().up[3] = 0;
        ASSERT_NE(CreateUnitNumPopupManager(), nullptr);
    }
    void TearDown() override {
        DestroyUnitNumPopupManager();
        EXPECT_EQ(GetUnitNumPopupManager(), nullptr);
        area.reset();
    }

    MenuWindow** Pool() { return static_cast<MenuWindow**>(GetUnitNumPopupManager()->workBuffer); }
    UnitNumPopupWork& Work(int i) { return *GetPopupWork(Pool()[i]); }
    // Posts through the battle's call and answers the window that took it.
    MenuWindow* Post(OBJECT* o, u32 type, u32 value, u8 priority = 0) {
        PostHudPopupMessage(o, type, value, 1, priority, 0);
        return GetLastOpenedUnitNumPopup();
    }
    void UpdateAll(int frames) {
        for (int f = 0; f < frames; ++f)
            for (int i = 0; i < PopupWindowCount; ++i)
                Pool()[i]->Send(Id::Update);
    }
    int IndexOf(MenuWindow* w) {
        for (int i = 0; i < PopupWindowCount; ++i)
            if (Pool()[i] == w) return i;
        return -1;
    }

    std::unique_ptr<framework_test::AreaPool> area;
    Target a, b;
};

TEST_F(UnitNumPopupTest, NumbersAndOtherTypesTakeTheirOwnPoolOfThirty) {
    for (int i = 0; i < PopupWindowCount; ++i)
        EXPECT_EQ(Work(i).free, 1) << i;
    EXPECT_EQ(Work(0).kind, 0);
    EXPECT_EQ(Work(30).kind, 1);
    EXPECT_EQ(IndexOf(Post(&a, 5, 10)), 30);
    EXPECT_EQ(IndexOf(Post(&a, 7, 3)), 0);
    EXPECT_EQ(IndexOf(Post(&a, 6, 3)), 31);
    EXPECT_EQ(IndexOf(Post(nullptr, 32, 0)), 1);
    EXPECT_EQ(Work(30).type, 5);
    EXPECT_EQ(Work(30).value, 10);
    EXPECT_EQ(Work(30).free, 0);
    EXPECT_EQ(Work(30).source, &a);
}

TEST_F(UnitNumPopupTest, TheSixtyFirstPopupRecyclesTheLowestPriorityThenLargerFrameThenLaterWindow) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::pair<u8, i16>>> set; // pool index: priority, frame
        int victim;
    } cases[] = {
        {"lowest priority", {{33, {1, 0}}}, 33},
        {"larger frame among equals", {{34, {1, 60}}, {35, {1, 120}}, {36, {1, 90}}}, 35},
        {"equal frames: the later window", {{37, {1, 60}}, {52, {1, 60}}}, 52},
        {"a higher priority with a larger frame loses nothing", {{40, {1, 6}}, {41, {2, 240}}}, 40},
    };
    for (const Case& c : cases) {
        TearDown(); // a fresh manager for each case
        SetUp();
        for (int i = 0; i < PopupPoolSize; ++i) {
            Post(&a, 5, i, 5);
            Post(&b, 7, 1, 5);
        }
        for (int i = 0; i < PopupWindowCount; ++i)
            Work(i).frame = 0;
        for (const auto& [index, pf] : c.set) {
            Work(index).priority = pf.first;
            Work(index).frame = pf.second;
        }
        MenuWindow* taken = Post(&a, 1, 999, 9);
        EXPECT_EQ(IndexOf(taken), c.victim) << c.what;
        EXPECT_EQ(Work(c.victim).value, 999) << c.what;
        EXPECT_EQ(Work(c.victim).frame, 0) << c.what;
    }
}

TEST_F(UnitNumPopupTest, StackingTakesTheLowestFreeSlotWhileTheFrameAllowsIt) {
    MenuWindow* first = Post(&a, 5, 1);
    MenuWindow* second = Post(&a, 5, 2);
    EXPECT_EQ(GetPopupWork(first)->slot, 0);
    EXPECT_EQ(GetPopupWork(second)->slot, 1);
    EXPECT_EQ(GetPopupWork(Post(&b, 5, 3))->slot, 0) << "another object stacks on its own";
    EXPECT_EQ(GetPopupWork(Post(nullptr, 5, 4))->slot, 0) << "no object never stacks";
    // Past frame 212 the first one gives its slot up.
    GetPopupWork(first)->frame = 216;
    GetPopupWork(second)->frame = 212;
    EXPECT_EQ(GetPopupWork(Post(&a, 5, 5))->slot, 0);
    // All 30 held: slot 0 again.
    for (int i = 0; i < PopupWindowCount; ++i) {
        Work(i).free = 0;
        Work(i).source = &a;
        Work(i).frame = 0;
        Work(i).slot = static_cast<u8>(i % 30);
    }
    EXPECT_EQ(FindFreePopupSlot(Pool(), &a), 0);
    Work(17).slot = 29;
    Work(47).slot = 29;
    EXPECT_EQ(FindFreePopupSlot(Pool(), &a), 17);
}

TEST(PopupDigitsTest, DigitsFillTheSlotsFromTheUnitsDigit) {
    struct Case {
        i32 value;
        int slots;
        std::string shown; // '.' for a hidden slot
        int visible;
    } cases[] = {
        {0, 3, "..0", 1},     {1234, 3, "234", 3}, {7, 1, "7", 1}, {1000, 4, "1000", 4},
        {105, 5, "..105", 3}, {-42, 3, ".42", 2},  {5, 0, "", 0},  {99, 20, "..............99", 2},
    };
    for (const Case& c : cases) {
        u8 digits[16] = {};
        bool visible[16] = {};
        EXPECT_EQ(PlacePopupDigits(c.value, c.slots, digits, visible), c.visible) << c.value;
        std::string got;
        for (int i = 0; i < (c.slots > 16 ? 16 : c.slots); ++i)
            got += visible[i] ? static_cast<char>('0' + digits[i]) : '.';
        EXPECT_EQ(got, c.shown) << c.value << " on " << c.slots;
    }
}

TEST_F(UnitNumPopupTest, ATypeFivePopupRisesFor43UpdatesAndIsHiddenOnThe44th) {
    MenuWindow* w = Post(&a, 5, 12);
    UnitNumPopupWork& work = *GetPopupWork(w);
    EXPECT_FLOAT_EQ(work.base[1], 2.0f);
    std::vector<u16> alpha;
    int updates = 0;
    while (work.free == 0 && updates < 100) {
        w->Send(Id::Update);
        ++updates;
        if (work.free == 0) alpha.push_back(work.alpha);
        if (work.frame == 36) { // the update that evaluated frame 30: rise along +y only
            EXPECT_NEAR(work.current[1] - work.base[1], 99.0f * PopupRiseScale, 1.5f * PopupRiseScale);
        }
        EXPECT_FLOAT_EQ(work.current[0], work.base[0]);
    }
    EXPECT_EQ(updates, 44);
    ASSERT_EQ(alpha.size(), 43u);
    EXPECT_EQ(alpha[0], 0);
    for (int k = 6; k <= 35; ++k) // frames 36 .. 210
        EXPECT_EQ(alpha[k], 255) << "frame " << 6 * k;
    EXPECT_LT(alpha[42], 60) << "fading out at frame 252";
    EXPECT_EQ(work.slot, 0);
}

TEST_F(UnitNumPopupTest, NumbersEndWithTheirAnimationAndUnknownTypesShowNothing) {
    // Without a layout the digit list has no animation: the number ends on its first update,
    // holding its slot and frame 0 until then.
    MenuWindow* n = Post(&a, 1, 30);
    EXPECT_EQ(GetPopupWork(n)->free, 0);
    EXPECT_EQ(GetPopupWork(Post(&a, 2, 30))->slot, 1);
    n->Send(Id::Update);
    EXPECT_EQ(GetPopupWork(n)->free, 1);
    EXPECT_EQ(GetPopupWork(n)->frame, 0);
    for (u32 type : {33u, 200u, 0xFFFFFFFFu}) {
        MenuWindow* w = Post(&a, type, 1);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(GetPopupWork(w)->free, 1) << type << " is closed at once";
    }
    HideUnitNumPopups();
    for (int i = 0; i < PopupWindowCount; ++i)
        EXPECT_EQ(Work(i).free, 1) << i;
}

TEST_F(UnitNumPopupTest, APopupAtAPositionRisesFromTwoHeightStepsAbove) {
    const f32 at[4] = {4.0f, 1.0f, 6.0f, 1.0f};
    PostHudPopupAtPosition(at, 9, 0, 1, 0, 0);
    MenuWindow* w = GetLastOpenedUnitNumPopup();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(IndexOf(w), 0);
    EXPECT_FLOAT_EQ(GetPopupWork(w)->base[0], 4.0f);
    EXPECT_FLOAT_EQ(GetPopupWork(w)->base[1], 1.0f + 2.0f * MapHeightStep);
    EXPECT_EQ(GetPopupWork(w)->source, nullptr);
}

} // namespace

namespace {

// The menu tree's teardown deletes the pop-ups before the manager hears it is destroyed: the
// manager lets go of them without deleting them again, and the battle's posts go nowhere.
TEST_F(UnitNumPopupTest, ATreeTeardownLeavesNoPostTargetBehind) {
    MenuWindow* manager = GetUnitNumPopupManager();
    if (manager->parent != nullptr) MenuWindow::RemoveChild(manager->parent, manager);
    if (MenuWindow::DestroyTree(manager)) MenuWindow::Delete(manager);
    EXPECT_EQ(GetUnitNumPopupManager(), nullptr);
    PostHudPopupMessage(&a, 5, 10, 1, 0, 0);
    EXPECT_EQ(GetLastOpenedUnitNumPopup(), nullptr);
}

// The colour-set rows of the pop-ups' texts: status 11 carries byte 11, status 12 byte 10, status
// 13 neither.
class PopupColourTest : public kivo_test::GameDataTest {};

TEST_F(PopupColourTest, StatusAndStatTextsTakeTheirColourSetRows) {
    kivo::tools::GameDataWriter w;
    auto& statuses = w.table(20, 125);
    statuses.ensureRows(89);
    statuses.setU8(11, 11, 1);
    statuses.setU8(11, 10, 1);
    statuses.setU8(12, 10, 1);
    LoadGameData(w);
    struct Case {
        i32 type, value, row;
    };
    const Case cases[] = {
        {7, 11, 39},  {7, 12, 38},  {7, 13, 0},  // taken on: byte 11 first
        {30, 11, 38}, {30, 12, 39}, {30, 13, 0}, // ended: the two the other way round
        {7, -1, 0},   {7, 89, 0},                // outside the status table
        {17, 0, 36},  {28, 5, 36},  {20, -3, 37}, // a stat that rose or fell
        {5, 11, -1},  {31, 11, -1},              // no coloured text
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupColourSetRow(c.type, c.value), c.row) << "type " << c.type << ", value " << c.value;
}

} // namespace
