// The pointer cursor: its shape from what lies under the pointer, the shape request with its
// holds, the style option, the indicator option, its place at the pointer and when it is shown.
#include "kivo/framework/MenuMouseCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AreaPool.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/lyt/ListPane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/ScrollPane.h"
#include "ks/util/LittleEndian.h"
#include "support/RegisteredPool.h"
#include "ov/input/InputManager.h"

using namespace Kivo::Framework;
using ks::lyt::PaneType;

namespace {

constexpr u32 T(PaneType t) {
    return static_cast<u32>(t);
}

TEST(MouseCursorShapeTest, TheShapeFollowsThePaneUnderThePointer) {
    struct Case {
        const char* what;
        PointerTarget target;
        i32 shape;
    };
    auto hover = [](PaneType type) {
        PointerTarget t;
        t.hovered = t.responds = true;
        t.type = T(type);
        return t;
    };
    auto with = [](PointerTarget t, auto change) {
        change(t);
        return t;
    };
    const Case cases[] = {
        {"nothing under the pointer", PointerTarget{}, 0},
        {"an image", hover(PaneType::Image), 2},
        {"a group", hover(PaneType::Group), 2},
        {"a text", hover(PaneType::Text), 0},
        {"a pane that takes no input", with(hover(PaneType::Image), [](auto& t) { t.responds = false; }), 0},
        {"a suppressed response", with(hover(PaneType::Button), [](auto& t) { t.suppressed = true; }), 0},
        {"a button", hover(PaneType::Button), 2},
        {"a disabled button", with(hover(PaneType::Button), [](auto& t) { t.buttonState = 4; }), 0},
        {"a list that cannot scroll", hover(PaneType::List), 0},
        {"a list that can scroll", with(hover(PaneType::List), [](auto& t) { t.canScroll = true; }), 2},
        {"a list's scroll bar dragged", with(hover(PaneType::List), [](auto& t) { t.scrollDragged = true; }), 7},
        {"a scroll pane that can scroll", with(hover(PaneType::Scroll), [](auto& t) { t.canScroll = true; }), 2},
        {"a dragged scroll pane", with(hover(PaneType::Scroll), [](auto& t) { t.scrollDragged = true; }), 7},
        {"a slider", hover(PaneType::Slider), 6},
        {"a grabbed slider", with(hover(PaneType::Slider), [](auto& t) { t.grabbed = true; }), 7},
        {"a captured pane", with(PointerTarget{}, [](auto& t) { t.captured = true; }), 7},
        {"a drag inside the pane",
         with(PointerTarget{}, [](auto& t) { t.captured = t.dragging = t.dragInside = true; }), 7},
        {"a drag outside the pane", with(PointerTarget{}, [](auto& t) { t.captured = t.dragging = true; }), 14},
        {"a held scroll pane keeps the shape",
         with(PointerTarget{},
              [](auto& t) {
                  t.captured = true;
                  t.capturedType = T(PaneType::Scroll);
                  t.scrollHold[0] = true;
              }),
         5},
        {"a scroll pane with both holds",
         with(PointerTarget{},
              [](auto& t) {
                  t.captured = true;
                  t.capturedType = T(PaneType::Scroll);
                  t.scrollHold[0] = t.scrollHold[1] = true;
              }),
         7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShapeForPointerTarget(c.target, 5), c.shape) << c.what;
}

// A list under the pointer reports what its row scroll bar does: nothing to scroll, room to
// scroll, a drag.
TEST(MouseCursorShapeTest, AHoveredListReportsItsScrollBar) {
    kivo::test::RegisteredPool pool{4u << 20, "cursor-list"};
    ks::lyt::ResponseManager responses;
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::PaneParamBase* block = root->addChild(T(PaneType::List));
    block->getData().size[1] = 100.0f;
    u8* b = block->getBody();
    const f32 cell = 50.0f;
    u32 bits;
    std::memcpy(&bits, &cell, 4);
    ks::util::storeLE32(b + ks::lyt::ListRecord::CellHeight, bits);
    ks::util::storeLE16(b + ks::lyt::ListRecord::Rows, 2);
    block->addChild(T(PaneType::Group));
    static_cast<ks::lyt::ListParam*>(block)->getItemRoot(0)->addChild(T(PaneType::Scroll));
    ks::lyt::RootPane* tree = ks::lyt::RootPane::create({root, pool.get(), 0});
    tree->initializePostConstruction();
    auto* list = dynamic_cast<ks::lyt::ListPane*>(tree->getFirstChild());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->getScrollPane(0), nullptr);
    responses.setHoveredPane(list, 1);
    EXPECT_EQ(ShapeForPointerTarget(ReadPointerTarget(&responses), 5), 0); // two rows fit
    list->setColRow(1, 6);
    EXPECT_EQ(ShapeForPointerTarget(ReadPointerTarget(&responses), 5), 2);
    list->getScrollPane(0)->dragState = ks::lyt::ScrollPane::Dragging;
    EXPECT_EQ(ShapeForPointerTarget(ReadPointerTarget(&responses), 5), 7);
    responses.setHoveredPane(nullptr, 0);
    tree->finalize();
    ks::lyt::RootPane::destroy(tree);
    ks::lyt::RootParam::destroy(root);
}

TEST(MouseCursorShapeTest, WithoutAResponseManagerThePointerIsOverNothing) {
    EXPECT_EQ(ShapeForPointerTarget(ReadPointerTarget(nullptr), 3), 0);
}

// Frame by frame: the shape under the pointer, then the request and hold after the step.
TEST(MouseCursorShapeTest, TheRequestKeepsItsHoldAndFeatureShapes) {
    struct Step {
        i32 target, request, hold;
    };
    struct Case {
        const char* what;
        i32 defaultShape, request, hold;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // A feature's shape 9 outlasts a hovered button until its hold ends; 10 replaces it at once.
        {"feature shape", 0, 9, 2, {{2, 9, 1}, {2, 9, 0}, {2, 2, 0}, {10, 10, 0}}},
        {"feature shapes replace each other", 0, 9, 5, {{11, 11, 4}}},
        // A slider takes over a hand; back over an image the grip stays until the hold ran out.
        {"larger shape wins", 0, 2, 2, {{6, 6, 1}, {2, 6, 0}, {2, 2, 0}}},
        {"no shape keeps the request", 0, 6, 3, {{17, 6, 2}}},
        {"a default shape takes any target", 3, 6, 3, {{2, 2, 2}}},
        {"without a hold the default comes back", 0, 6, 0, {{0, 0, 0}, {17, 0, 0}}},
    };
    for (const Case& c : cases) {
        MenuMouseCursor cursor;
        cursor.defaultShape = c.defaultShape;
        cursor.requestedShape = c.request;
        cursor.shapeHold = c.hold;
        int frame = 0;
        for (const Step& s : c.steps) {
            cursor.StepShapeRequest(s.target);
            EXPECT_EQ(cursor.requestedShape, s.request) << c.what << " frame " << frame;
            EXPECT_EQ(cursor.shapeHold, s.hold) << c.what << " frame " << frame;
            ++frame;
        }
    }
}

class FakeInputManager : public Ov::Input::InputManager {
public:
    void Update() override {}
    void UpdateMouse() override {}
    i32 GetPadCount() const override { return 0; }
    Ov::Input::Pad* GetPad(i32) const override { return nullptr; }
    Ov::Input::Mouse* GetMouse() const override { return mouse.get(); }
    Ov::Input::Keyboard* GetKeyboard() const override { return nullptr; }
    void Suspend() override {}
    void Resume() override {}
    bool HasMouse() const override { return true; }
    f32 PointerScale() const override { return pointerScale; }
    void ResetControllerWait() override {}

    std::shared_ptr<Ov::Input::Kesto::KestoMouse> mouse = std::make_shared<Ov::Input::Kesto::KestoMouse>();
    f32 pointerScale = 1.0f;
};

class MenuMouseCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 4u << 20, "menu test");
        sysArea = std::make_unique<framework_test::AreaPool>(0, 1u << 16, "handler list test");
        InitMenuSystem();
        save = std::make_unique<Kivo::Application::SystemSaveData>();
        Kivo::Application::g_systemSaveData = save.get();
        Ov::Input::g_inputManager = &input;
        cursor = CreateMenuMouseCursor(&save->handlers);
        ASSERT_NE(cursor, nullptr);
        for (int s = 0; s < 3; ++s) {
            cursor->styleRoots[s] = &roots[s];
            for (int i = 0; i < 16; ++i)
                cursor->shapes[s][i] = &shapes[s][i];
            for (int i = 0; i < 7; ++i)
                cursor->indicators[s][i] = &indicators[s][i];
            shapes[s][0].SetVisible(true, true);
        }
        g_menuInputState = MenuInputState{};
    }
    void TearDown() override {
        DestroyMenuMouseCursor();
        Ov::Input::g_inputManager = nullptr;
        Kivo::Application::g_systemSaveData = nullptr;
        // A closed cursor is deleted with the menu tree and leaves the save data's handler list
        // then: the list has to outlive it.
        ShutdownMenuSystem();
        save.reset();
        sysArea.reset();
        area.reset();
    }
    void SetOptions(u8 style, u8 indicator) {
        save->options.bytes[27] = style;
        save->options.bytes[51] = indicator;
        save->NotifyChanged();
    }
    bool Enabled() const { return (cursor->flags & MenuWindowFlags::Enabled) != 0; }

    std::unique_ptr<framework_test::AreaPool> area, sysArea;
    std::unique_ptr<Kivo::Application::SystemSaveData> save;
    FakeInputManager input;
    MenuMouseCursor* cursor = nullptr;
    MenuDrawObject roots[3], shapes[3][16], indicators[3][7];
};

TEST_F(MenuMouseCursorTest, TheResidentCursorStartsHiddenInLayerThree) {
    EXPECT_EQ(g_menuMouseCursor, cursor);
    EXPECT_EQ(CreateMenuMouseCursor(&save->handlers), cursor);
    EXPECT_EQ(cursor->style, 2);
    EXPECT_EQ(cursor->showIndicator, 1);
    EXPECT_EQ(cursor->priority, 39);
    EXPECT_NE(cursor->flags & MenuWindowFlags::AlwaysUpdated, 0u);
    EXPECT_EQ(cursor->flags & MenuWindowFlags::CursorOwned, 0u);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(cursor->parent, GetMenuRootWindow(3)->root);
}

TEST_F(MenuMouseCursorTest, TheStyleOptionMovesTheShownPartsToTheNewStyle) {
    SetOptions(0, 1); // option 0 is style 2
    cursor->requestedShape = cursor->currentShape = 0;
    cursor->Update();
    EXPECT_EQ(cursor->style, 2);
    EXPECT_TRUE(roots[2].IsVisible());
    EXPECT_FALSE(roots[0].IsVisible());
    // A feature asks for the hand and indicator 3 for a while.
    cursor->requestedShape = 2;
    cursor->shapeHold = 10;
    cursor->indicator = 3;
    cursor->indicatorHold = 10;
    cursor->Update();
    EXPECT_TRUE(shapes[2][2].IsVisible());
    EXPECT_FALSE(shapes[2][0].IsVisible());
    EXPECT_TRUE(indicators[2][2].IsVisible());

    SetOptions(1, 1);                    // option 1 is style 0
    shapes[0][5].SetVisible(true, true); // left over in the style being entered
    cursor->Update();
    EXPECT_EQ(cursor->style, 0);
    EXPECT_TRUE(roots[0].IsVisible());
    EXPECT_FALSE(roots[2].IsVisible());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(shapes[0][i].IsVisible(), i == 2) << "shape " << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(indicators[0][i].IsVisible(), i == 2) << "indicator " << i;
    // An option out of range keeps the style.
    SetOptions(7, 1);
    cursor->Update();
    EXPECT_EQ(cursor->style, 0);
}

TEST_F(MenuMouseCursorTest, TheIndicatorOptionOffForcesNoIndicator) {
    SetOptions(0, 0);
    EXPECT_EQ(cursor->showIndicator, 0);
    for (int frame = 0; frame < 3; ++frame) {
        cursor->indicator = 4;
        cursor->indicatorHold = 10;
        cursor->indicatorActive = 1;
        cursor->Update();
        EXPECT_EQ(cursor->shownIndicator, 0) << frame;
        for (int s = 0; s < 3; ++s)
            for (int i = 0; i < 7; ++i)
                EXPECT_FALSE(indicators[s][i].IsVisible()) << frame;
    }
    SetOptions(0, 1);
    cursor->indicator = 4;
    cursor->indicatorHold = 1;
    cursor->Update();
    EXPECT_TRUE(indicators[2][3].IsVisible());
    // The hold ran out: the indicator goes on the next frame.
    cursor->Update();
    EXPECT_EQ(cursor->indicatorActive, 0);
    EXPECT_EQ(cursor->indicator, 0);
    cursor->Update();
    EXPECT_FALSE(indicators[2][3].IsVisible());
}

TEST_F(MenuMouseCursorTest, TheCursorIsShownOnlyForAPresentPointer) {
    struct Case {
        const char* what;
        u16 source;
        bool connected;
        u8 forceVisible;
        bool enabled;
    };
    const Case cases[] = {
        {"the pointer in use", 2, true, 0, true},
        {"the pad in use", 0, true, 0, false},
        {"the mouse absent and the pad in use", 0, false, 0, false},
        {"the mouse absent", 2, false, 0, false},
        {"forced visible", 0, false, 1, true},
    };
    for (const Case& c : cases) {
        g_menuInputState.source = c.source;
        for (u8& f : input.mouse->flags)
            f = c.connected ? 1 : 0;
        cursor->forceVisible = c.forceVisible;
        cursor->Update();
        EXPECT_EQ(Enabled(), c.enabled) << c.what;
    }
}

TEST_F(MenuMouseCursorTest, TheStyleRootFollowsThePointerOverTheScale) {
    g_menuInputState.pointer.x = 300;
    g_menuInputState.pointer.y = 200;
    cursor->offsetX = 4;
    cursor->offsetY = -2;
    input.pointerScale = 2.0f;
    cursor->Update();
    EXPECT_EQ(cursor->scale, 2.0f);
    EXPECT_EQ(roots[2].x, 152.0f);
    EXPECT_EQ(roots[2].y, 99.0f);
    // One frame left where it is.
    cursor->skipPosition = 1;
    g_menuInputState.pointer.x = 500;
    cursor->Update();
    EXPECT_EQ(roots[2].x, 152.0f);
    EXPECT_EQ(cursor->skipPosition, 0);
    cursor->Update();
    EXPECT_EQ(roots[2].x, 252.0f);
}

TEST_F(MenuMouseCursorTest, AResetRequestWhitensEveryShape) {
    MenuImageDrawObject image;
    cursor->shapes[1][9] = &image;
    image.SetColor(0x80402010u);
    cursor->resetRequest = 1;
    cursor->Update();
    EXPECT_EQ(cursor->resetRequest, 0);
    for (u32 c : image.colors)
        EXPECT_EQ(c, 0xFFFFFFFFu);
    cursor->shapes[1][9] = &shapes[1][9];
}

} // namespace
