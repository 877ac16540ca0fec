// What a window's layout gets from the input: panes shown by input device, panes shown by tag,
// and the pointer record the input dispatch hands the layout.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include "AreaPool.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuWindow.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/InstanceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "ks/lyt/RootParam.h"
#include "ks/lyt/Sys.h"
#include "support/RegisteredPool.h"

namespace {

using namespace Kivo::Framework;

class PlainWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        ids.push_back(msg.id);
        return 0;
    }
    std::vector<u32> ids;
};

class MenuLayoutInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 8u << 20, "menu test");
        g_menuInputState = MenuInputState{};
        ASSERT_TRUE(sys.setup(2, 64, pool.get()));
        instances.emplace(4, pool.get(), 0, nullptr);
        window = NewMenuWindow<PlainWindow>();
        window->Open(0, nullptr);
    }
    void TearDown() override {
        MenuWindow::Delete(window);
        if (other != nullptr) MenuWindow::Delete(other);
        if (tree != nullptr) {
            tree->finalize();
            ks::lyt::RootPane::destroy(tree);
        }
        ks::lyt::RootParam::destroy(root);
        instances.reset();
        g_menuSystem = MenuSystem{};
        g_menuInputState = MenuInputState{};
        area.reset();
    }
    void AddTagged(const char* name, std::initializer_list<u32> tags) {
        ks::lyt::PaneParamBase* b = root->addChild(static_cast<u32>(ks::lyt::PaneType::Group));
        std::strcpy(b->getData().name, name);
        u32 i = 0;
        for (u32 t : tags)
            b->getData().userTags[i++] = t;
    }
    void Build() {
        tree = ks::lyt::RootPane::create({root, pool.get(), 0});
        tree->initializePostConstruction();
        ASSERT_TRUE(BuildDrawObjectsFromPanes(window, tree));
    }
    // A registered instance the window holds as its layout (no pane tree is needed for input).
    ks::lyt::Instance* GiveLayout(MenuWindow* w) {
        ks::lyt::Instance* instance = nullptr;
        const ks::lyt::InstanceHandle h = ks::lyt::Instance::createRegistered({}, 0, &instance);
        w->layoutSlot = h.slot;
        w->layoutSerial = h.serial;
        return instance;
    }
    bool Shown(u32 i) const { return window->drawObjects->Get(i)->IsVisible(); }

    std::unique_ptr<framework_test::AreaPool> area;
    kivo::test::RegisteredPool pool{8u << 20, "panes"};
    ks::lyt::Sys sys;
    std::optional<ks::lyt::InstanceManager> instances; // on the stack: it has its own delete
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::RootPane* tree = nullptr;
    PlainWindow* window = nullptr;
    PlainWindow* other = nullptr;
};

TEST_F(MenuLayoutInputTest, DeviceTaggedPanesFollowTheInputSource) {
    AddTagged("plain", {});
    AddTagged("not_pad", {1001});
    AddTagged("pointer_only", {0, 0, 1002});
    AddTagged("not_pointer", {1003});
    AddTagged("both", {1001, 1002}); // 1002 has the last word
    AddTagged("other_tag", {4000});
    Build();
    // Objects 1-6 are the panes above; 0 is the root.
    const struct {
        u16 source;
        bool shown[6];
    } cases[] = {
        {InputSourcePad, {true, false, false, true, false, true}},
        {InputSourceKeyboard, {true, true, false, true, false, true}},
        {InputSourcePointer, {true, true, true, false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        g_menuInputState.source = c.source;
        window->ApplyDeviceVisibility();
        for (u32 i = 0; i < 6; ++i)
            EXPECT_EQ(Shown(i + 1), c.shown[i]) << window->drawObjects->Get(i + 1)->pane->getParam()->getData().name;
    }

    // A device change reaches the window as message 25 and applies the same rule.
    g_menuInputState.source = InputSourcePad;
    g_menuSystem.inputMode = 3;
    window->Send(WindowMsgId::InputDeviceChanged, 1, 3);
    EXPECT_FALSE(Shown(3));
    EXPECT_TRUE(Shown(4));
}

TEST_F(MenuLayoutInputTest, TaggedPanesAreShownAndHiddenByAnyOfTheirFourTags) {
    AddTagged("a", {0, 0, 0, 2001});
    AddTagged("b", {2002});
    AddTagged("c", {});
    Build();
    window->SetTaggedDrawObjectsVisible(false, 2001);
    EXPECT_FALSE(Shown(1));
    EXPECT_TRUE(Shown(2));
    EXPECT_TRUE(Shown(3));
    EXPECT_EQ(window->drawObjects->Get(1)->pane->getParam()->getData().hidden, 1) << "the pane itself";
    window->SetTaggedDrawObjectsVisible(true, 2001);
    EXPECT_TRUE(Shown(1));
}

TEST_F(MenuLayoutInputTest, TheLayoutSeesThePointerOnlyWhenTheWindowAsksAndThePointerIsTheSource) {
    ks::lyt::Instance* layout = GiveLayout(window);
    ASSERT_NE(layout, nullptr);
    MenuInputState& s = g_menuInputState;
    s.pointer.x = 700.6f;
    s.pointer.y = 300.2f;
    s.pointer.wheel = -2;
    s.pointer.hold = PointerButton::Left;
    s.pointer.trigger = PointerButton::Left;

    const struct {
        u16 source;
        bool asks;
        f32 x;
        u8 kind, active, held, pressed;
    } cases[] = {
        {InputSourcePointer, true, 700, 4, 1, 1, 1},     {InputSourcePointer, false, -1000, 4, 0, 0, 0},
        {InputSourcePad, true, -1000, 0, 0, 0, 0},       {InputSourceKeyboard, true, -1000, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.asks);
        s.source = c.source;
        if (c.asks)
            window->flags |= MenuWindowFlags::LayoutPointer;
        else
            window->flags &= ~MenuWindowFlags::LayoutPointer;
        FeedLayoutInput(window);
        EXPECT_EQ(layout->input.x, c.x) << "whole units";
        EXPECT_EQ(layout->input.deviceKind, c.kind);
        EXPECT_EQ(layout->input.active, c.active);
        EXPECT_EQ(layout->input.held, c.held);
        EXPECT_EQ(layout->input.pressedNow, c.pressed);
        EXPECT_EQ(layout->input.scroll, c.active != 0 ? -2 : 0);
    }
    s.source = InputSourcePointer;
    window->flags |= MenuWindowFlags::LayoutPointer;
    FeedLayoutInput(window);
    EXPECT_EQ(layout->input.y, 300.0f);

    // Input accept turned off drops the pointer the layout had.
    window->SetInputAccept(false);
    EXPECT_EQ(layout->input.active, 0);
    EXPECT_EQ(layout->input.x, -1000.0f);
}

TEST_F(MenuLayoutInputTest, TheDispatchFeedsTheFocusWindowsLayoutAndAFocusLossDropsIt) {
    InitMenuSystem();
    ks::lyt::Instance* layout = GiveLayout(window);
    other = NewMenuWindow<PlainWindow>();
    other->Open(0, nullptr);
    ks::lyt::Instance* otherLayout = GiveLayout(other);
    for (MenuWindow* w : {static_cast<MenuWindow*>(window), static_cast<MenuWindow*>(other)}) {
        MenuWindow::Open(g_menuSystem.roots[0].root, w, nullptr);
        w->flags |= MenuWindowFlags::LayoutPointer | MenuWindowFlags::Active;
    }
    MenuInputState& s = g_menuInputState;
    s.source = InputSourcePointer;
    s.pointer.x = 100;
    s.pointer.y = 50;
    PushMenuFocus(CurrentFocusStack(), window);
    DispatchMenuInput(false);
    EXPECT_TRUE(window->ids.back() == WindowMsgId::Input || window->ids.back() == WindowMsgId::InputAnimating);
    EXPECT_EQ(layout->input.active, 1);
    EXPECT_EQ(layout->input.x, 100.0f);

    // The window giving up the focus loses the pointer its layout saw.
    PushMenuFocus(CurrentFocusStack(), other);
    EXPECT_EQ(layout->input.active, 0);
    EXPECT_EQ(layout->input.x, -1000.0f);
    DispatchMenuInput(false);
    EXPECT_EQ(otherLayout->input.active, 1);

    // Under a modal window the focus window's layout sees no pointer.
    PushModalWindow(g_menuSystem.modal, window);
    EXPECT_EQ(otherLayout->input.active, 0);
    MenuWindow::RemoveChild(g_menuSystem.roots[0].root, window);
    MenuWindow::RemoveChild(g_menuSystem.roots[0].root, other);
    RemoveModalWindow(g_menuSystem.modal, window);
    ShutdownMenuSystem();
}

} // namespace
