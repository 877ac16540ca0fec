#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "ov/graphics/CommandContext.h"
#include "support/PlainGraphicsManager.h"
#include "AreaPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Kivo::Framework;

namespace {

struct Logged {
    MenuWindow* window;
    WindowMsg msg;
};
std::vector<Logged> g_log;

// A window that records every message it is sent; `destroyAnswer` is its reply to message 2.
class RecordingWindow : public MenuWindowWrap {
public:
    u64 Procedure(const WindowMsg& msg) override {
        g_log.push_back({this, msg});
        if (onMessage) onMessage(this, msg);
        return msg.id == WindowMsgId::Destroy ? destroyAnswer : 0;
    }
    u64 destroyAnswer = 0;
    void (*onMessage)(RecordingWindow*, const WindowMsg&) = nullptr;
};

// The menu memory area laid over a pool of its own, and the four layer roots.
class MenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_area = std::make_unique<framework_test::AreaPool>(8, 4u << 20, "menu test");
        g_menuInputState = MenuInputState{};
        InitMenuSystem();
        g_log.clear();
    }
    void TearDown() override {
        ShutdownMenuSystem();
        g_log.clear();
        m_area.reset();
    }

    static MenuWindow* Root(int layer) { return GetMenuRootWindow(layer)->root; }
    static RecordingWindow* Make(u8 priority = 90) {
        RecordingWindow* w = NewMenuWindow<RecordingWindow>();
        w->Open(0, nullptr);
        w->SetPriority(priority);
        return w;
    }
    // A window opened under layer 0 with a transition of `ms` milliseconds, opening finished.
    static RecordingWindow* Opened(u16 ms = 0) {
        RecordingWindow* w = Make();
        w->transition.durationMs = ms;
        MenuWindow::Open(Root(0), w, nullptr);
        for (u32 i = 0; i <= u32(ms) * 60 / 1000; ++i)
            UpdateMenuLayer(0, false, false);
        g_log.clear();
        return w;
    }
    static std::vector<u32> Ids(MenuWindow* w, bool skipUpdates = true) {
        std::vector<u32> ids;
        for (const Logged& l : g_log)
            if (l.window == w && !(skipUpdates && l.msg.id == WindowMsgId::Update)) ids.push_back(l.msg.id);
        return ids;
    }
    static std::vector<u64> Params(MenuWindow* w, u32 id) {
        std::vector<u64> p;
        for (const Logged& l : g_log)
            if (l.window == w && l.msg.id == id) p.push_back(l.msg.param1);
        return p;
    }
    static void Frames(int n, bool input = false) {
        for (int i = 0; i < n; ++i)
            UpdateMenuLayer(0, input, false);
    }

    std::unique_ptr<framework_test::AreaPool> m_area;
};

using V = std::vector<u32>;

TEST_F(MenuWindowTest, InitializeDeliversCreateWithTheArgumentWords) {
    RecordingWindow* w = NewMenuWindow<RecordingWindow>();
    const MenuWindowArg arg{0, 7, 9};
    w->Open(0, &arg);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].msg.id, WindowMsgId::Create);
    EXPECT_EQ(g_log[0].msg.param1, 7u);
    EXPECT_EQ(g_log[0].msg.param2, 9u);
    EXPECT_EQ(w->flags & 0x1048Cu, 0x1048Cu);
    EXPECT_EQ(w->priority, 90);
    EXPECT_EQ(w->transition.openName, "MenuWindowOpen");
    MenuWindow::Destroy(w);
}

TEST_F(MenuWindowTest, OpenFinishesAfterTheComputedFrameCount) {
    // 500 ms is 30 frames; 0 ms ends on the next frame.
    for (u16 ms : {u16(500), u16(0)}) {
        RecordingWindow* w = Make();
        w->transition.durationMs = ms;
        g_log.clear();
        ASSERT_TRUE(MenuWindow::Open(Root(0), w, nullptr));
        EXPECT_EQ(Ids(w), (V{WindowMsgId::Activated, WindowMsgId::OpenStarted})) << ms;
        const u32 frames = u32(ms) * 60 / 1000;
        for (u32 i = 1; i < std::max(frames, 1u); ++i)
            UpdateMenuLayer(0, false, false);
        if (frames > 1) {
            EXPECT_EQ(w->transition.state, MenuWindowAnim::Opening) << ms;
            EXPECT_GT(w->transition.level, 0.0f);
            EXPECT_LT(w->transition.level, 1.0f);
        }
        UpdateMenuLayer(0, false, false);
        EXPECT_EQ(Ids(w).back(), WindowMsgId::OpenFinished) << ms;
        EXPECT_EQ(w->transition.level, 1.0f);
        EXPECT_EQ(w->flags & MenuWindowFlags::Transition, 0u);
        MenuWindow::Close(w);
    }
    Frames(1);
}

TEST_F(MenuWindowTest, AFadingWindowOpenedBetweenUpdatesDrawsFromItsStartLevel) {
    RecordingWindow* w = Make();
    w->transition.kind = MenuWindowAnim::KindFade;
    w->transition.durationMs = 500;
    ASSERT_TRUE(MenuWindow::Open(Root(0), w, nullptr));
    EXPECT_EQ(w->drawState.alpha, 0u) << "drawn before the next layer update";
    Frames(15);
    EXPECT_GT(w->drawState.alpha, 0u);
    EXPECT_LT(w->drawState.alpha, 255u);
    MenuWindow::Close(w);
    Frames(1);
}

TEST_F(MenuWindowTest, CloseRunsCloseStartedFinishedThenDestroy) {
    RecordingWindow* w = Opened(100);
    MenuWindow::StartClose(w);
    Frames(6);
    EXPECT_EQ(Ids(w), (V{WindowMsgId::CloseStarted, WindowMsgId::CloseFinished, WindowMsgId::Destroy}));
    EXPECT_EQ(Root(0)->childCount, 0);
}

TEST_F(MenuWindowTest, CloseDuringOpeningMirrorsTheElapsedTime) {
    RecordingWindow* w = Make();
    w->transition.durationMs = 500; // 30 frames
    MenuWindow::Open(Root(0), w, nullptr);
    Frames(10);
    const f32 level = w->transition.level;
    g_log.clear();
    MenuWindow::StartClose(w);
    EXPECT_EQ(w->transition.state, MenuWindowAnim::Closing);
    Frames(9);
    EXPECT_EQ(Ids(w), V{WindowMsgId::CloseStarted});
    EXPECT_LT(w->transition.level, level);
    Frames(1);
    EXPECT_EQ(Ids(w), (V{WindowMsgId::CloseStarted, WindowMsgId::CloseFinished, WindowMsgId::Destroy}));
}

TEST_F(MenuWindowTest, InactiveWindowClosesOnTheNextFrame) {
    RecordingWindow* w = Opened(500);
    MenuWindow::SetEnable(w, false);
    MenuWindow::SetEnable(w, true);
    MenuWindow::ActivateTree(w, WindowMsg{WindowMsgId::Deactivated, 0, 0, 0});
    g_log.clear();
    ASSERT_EQ(MenuWindow::SoftClose(w, false), 0);
    Frames(1);
    EXPECT_EQ(Ids(w), (V{WindowMsgId::CloseStarted, WindowMsgId::CloseFinished}));
    EXPECT_EQ(w->transition.state, MenuWindowAnim::Closed);
}

TEST_F(MenuWindowTest, MoveReportsStartMovingHalfWayOnceAndArrival) {
    struct Case {
        int ease;
        V expected; // move phases in order, over the whole move
    };
    const Case cases[] = {
        {0, {1, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 4}}, // linear over 12 frames: half way at frame 6
        {5, {1, 4, 3}},                                  // any other kind jumps
    };
    for (const Case& c : cases) {
        RecordingWindow* w = Opened();
        MenuWindow::StartMove(w->move, w, 120, 0, 200, c.ease);
        Frames(14);
        EXPECT_EQ(Params(w, WindowMsgId::MoveProgress), std::vector<u64>(c.expected.begin(), c.expected.end()))
            << c.ease;
        EXPECT_EQ(w->x, 120.0f);
        MenuWindow::Close(w);
        Frames(1);
        g_log.clear();
    }
    RecordingWindow* w = Opened();
    MenuWindow::StartMove(w->move, w, 0, 0, 200, 0);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].msg.param2, 1u);
    EXPECT_EQ(Params(w, WindowMsgId::MoveProgress), (std::vector<u64>{1, 4}));
}

TEST_F(MenuWindowTest, ChildrenKeepPriorityThenAttachmentOrder) {
    RecordingWindow* a = Make(50);
    RecordingWindow* b = Make(50);
    RecordingWindow* hi = Make(200);
    RecordingWindow* c = Make(50);
    for (MenuWindow* w : {static_cast<MenuWindow*>(a), static_cast<MenuWindow*>(b), static_cast<MenuWindow*>(hi),
                          static_cast<MenuWindow*>(c)})
        MenuWindow::OpenWithParam(Root(0), w, nullptr);
    std::vector<MenuWindow*> order;
    for (MenuWindow* w = Root(0)->firstChild; w != nullptr; w = w->nextSibling)
        order.push_back(w);
    EXPECT_EQ(order, (std::vector<MenuWindow*>{hi, a, b, c}));
    c->SetPriority(100);
    EXPECT_EQ(Root(0)->firstChild->nextSibling, c);
    EXPECT_EQ(Root(0)->childCount, 4);
}

RecordingWindow* g_spawned = nullptr;

TEST_F(MenuWindowTest, WindowCreatedDuringAnUpdateIsVisitedByIt) {
    RecordingWindow* w = Opened();
    w->onMessage = [](RecordingWindow* self, const WindowMsg& msg) {
        if (msg.id != WindowMsgId::Update || g_spawned != nullptr) return;
        g_spawned = Make();
        MenuWindow::OpenWithParam(self->parent, g_spawned, nullptr);
    };
    g_spawned = nullptr;
    Frames(1);
    ASSERT_NE(g_spawned, nullptr);
    EXPECT_EQ(Params(g_spawned, WindowMsgId::Update).size(), 1u);
    // One made outside an update waits for the next.
    RecordingWindow* later = Make();
    MenuWindow::OpenWithParam(Root(0), later, nullptr);
    EXPECT_TRUE(Params(later, WindowMsgId::Update).empty());
    Frames(1);
    EXPECT_EQ(Params(later, WindowMsgId::Update).size(), 1u);
}

TEST_F(MenuWindowTest, HoldUpdatesAndKeepsOnlyAlwaysUpdatedWindows) {
    RecordingWindow* kept = Opened();
    kept->flags |= MenuWindowFlags::AlwaysUpdated;
    RecordingWindow* plain = Opened();
    RecordingWindow* closedPlain = Opened();
    MenuWindow::Close(closedPlain);
    g_log.clear();
    UpdateMenuLayer(0, false, true);
    EXPECT_EQ(Params(kept, WindowMsgId::Update).size(), 1u);
    EXPECT_TRUE(Params(plain, WindowMsgId::Update).empty());
    EXPECT_TRUE(Params(closedPlain, WindowMsgId::Destroy).empty()); // kept in the tree while held
    UpdateMenuLayer(0, false, false);
    EXPECT_EQ(Params(closedPlain, WindowMsgId::Destroy).size(), 1u);
    EXPECT_EQ(Root(0)->childCount, 2);
}

TEST_F(MenuWindowTest, FocusPushAndPopSendFocusMessagesAndPopSwallowsThreeFrames) {
    RecordingWindow* a = Opened();
    RecordingWindow* b = Opened();
    MenuFocusStack& f = CurrentFocusStack();
    PushMenuFocus(f, a);
    PushMenuFocus(f, b);
    EXPECT_EQ(Params(a, WindowMsgId::FocusGained), std::vector<u64>{1});
    EXPECT_EQ(Params(a, WindowMsgId::FocusLost), std::vector<u64>{reinterpret_cast<u64>(b)});
    g_log.clear();
    PopMenuFocus(f, b);
    EXPECT_EQ(Params(b, WindowMsgId::FocusLost), std::vector<u64>{reinterpret_cast<u64>(a)});
    EXPECT_EQ(Params(a, WindowMsgId::FocusGained), std::vector<u64>{2});
    EXPECT_EQ(f.focus, a);
    Frames(3, true);
    EXPECT_TRUE(Params(a, WindowMsgId::Input).empty());
    Frames(1, true);
    EXPECT_EQ(Params(a, WindowMsgId::Input).size(), 1u);
}

TEST_F(MenuWindowTest, SeventeenthPushDropsTheOldest) {
    MenuFocusStack& f = CurrentFocusStack();
    std::vector<RecordingWindow*> w;
    for (int i = 0; i < 17; ++i) {
        w.push_back(Opened());
        PushMenuFocus(f, w.back());
    }
    EXPECT_EQ(f.count, 16);
    g_log.clear();
    for (int i = 16; i >= 1; --i)
        PopMenuFocus(f, w[size_t(i)]);
    EXPECT_EQ(f.focus, nullptr);
    EXPECT_TRUE(Params(w[0], WindowMsgId::FocusGained).empty());
    EXPECT_EQ(Params(w[1], WindowMsgId::FocusGained), std::vector<u64>{2});
}

TEST_F(MenuWindowTest, ModalOpenAndCloseSkipFramesAndSkipFocusOnce) {
    RecordingWindow* base = Opened();
    RecordingWindow* dlg1 = Opened();
    RecordingWindow* dlg2 = Opened();
    PushMenuFocus(CurrentFocusStack(), base);
    MenuModalStack& m = g_menuSystem.modal;
    PushModalWindow(m, dlg1);
    PushModalWindow(m, dlg2);
    Frames(1, true);
    EXPECT_EQ(Params(dlg2, WindowMsgId::Input).size(), 1u);
    EXPECT_TRUE(Params(base, WindowMsgId::Input).empty());
    g_log.clear();
    RemoveModalWindow(m, dlg2);
    EXPECT_EQ(Params(dlg1, WindowMsgId::FocusGained), std::vector<u64>{2});
    EXPECT_EQ(m.skipFrames, 3);
    // The modal window's 3 frames, then the layer's 3 (its root is not on the modal stack).
    Frames(6, true);
    EXPECT_TRUE(Params(dlg1, WindowMsgId::Input).empty());
    Frames(1, true);
    EXPECT_EQ(Params(dlg1, WindowMsgId::Input).size(), 1u);
    g_log.clear();
    RemoveModalWindow(m, dlg1);
    EXPECT_EQ(m.skipFocusOnce, 1);
    EXPECT_EQ(Params(base, WindowMsgId::FocusGained), std::vector<u64>{2});
    Frames(3, true); // the layer's 3 frames
    EXPECT_EQ(m.skipFocusOnce, 1);
    Frames(1, true); // then the skip-focus-once frame
    EXPECT_EQ(m.skipFocusOnce, 0);
    EXPECT_TRUE(Params(base, WindowMsgId::Input).empty());
    Frames(1, true);
    EXPECT_EQ(Params(base, WindowMsgId::Input).size(), 1u);
}

TEST_F(MenuWindowTest, ContextWindowsGetInputUnderAModalAndInputWindowsDoNot) {
    RecordingWindow* dlg = Opened();
    RecordingWindow* ctx = Opened();
    RecordingWindow* in = Opened();
    RegisterContextWindow(ctx);
    AddInputWindow(in);
    Frames(1, true);
    EXPECT_EQ(Params(in, WindowMsgId::Input).size(), 1u);
    EXPECT_EQ(Params(ctx, WindowMsgId::Input).size(), 1u);
    g_log.clear();
    PushModalWindow(g_menuSystem.modal, dlg);
    Frames(2, true);
    EXPECT_EQ(Params(dlg, WindowMsgId::Input).size(), 2u);
    EXPECT_EQ(Params(ctx, WindowMsgId::Input).size(), 2u);
    EXPECT_TRUE(Params(in, WindowMsgId::Input).empty());
}

TEST_F(MenuWindowTest, InputUnderATransitioningAncestorIsMessage14) {
    RecordingWindow* parent = Opened();
    RecordingWindow* child = Make();
    MenuWindow::OpenWithParam(parent, child, nullptr);
    PushMenuFocus(CurrentFocusStack(), child);
    Frames(1, true);
    parent->transition.durationMs = 500;
    MenuWindow::StartClose(parent);
    g_log.clear();
    Frames(1, true);
    EXPECT_EQ(Ids(child), V{WindowMsgId::InputAnimating});
}

TEST_F(MenuWindowTest, DeletedWindowLeavesEveryLayersFocusStack) {
    RecordingWindow* below = Opened();
    RecordingWindow* gone = Opened();
    // Layer 1's stack holds `gone` on top while the deletion runs in layer 0.
    PushMenuFocus(g_menuSystem.focus[1], below);
    PushMenuFocus(g_menuSystem.focus[1], gone);
    PushModalWindow(g_menuSystem.modal, gone);
    g_menuSystem.currentLayer = 0;
    MenuWindow::Close(gone);
    Frames(1);
    EXPECT_EQ(g_menuSystem.focus[1].count, 1);
    EXPECT_EQ(g_menuSystem.modal.count, 0);
    g_log.clear();
    PopMenuFocus(g_menuSystem.focus[1], below);
    for (const Logged& l : g_log)
        EXPECT_EQ(l.window, below);
}

TEST_F(MenuWindowTest, AReferenceToADestroyedWindowStaysNullWhenANewWindowTakesItsAddress) {
    alignas(RecordingWindow) unsigned char block[sizeof(RecordingWindow)];
    auto* first = new (block) RecordingWindow;
    const MenuWindowRef ref(first);
    EXPECT_EQ(ref.Get(), first);
    first->~RecordingWindow();
    EXPECT_EQ(ref.Get(), nullptr);
    auto* second = new (block) RecordingWindow;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(ref.Get(), nullptr) << "the new window at the old address is not the one referred to";
    EXPECT_NE(second->serial, ref.serial);
    EXPECT_EQ(MenuWindowRef(second).Get(), second);
    EXPECT_EQ(MenuWindowRef().Get(), nullptr);
    second->~RecordingWindow();
}

TEST_F(MenuWindowTest, ATreeTeardownSkipsASiblingThatAnEarlierChildsDestroyTook) {
    static RecordingWindow* sibling;
    MenuWindow* parent = Make();
    RecordingWindow* owner = Make();
    sibling = Make();
    RecordingWindow* last = Make();
    for (MenuWindow* w : std::initializer_list<MenuWindow*>{owner, sibling, last})
        MenuWindow::AddChild(parent, w);
    owner->onMessage = [](RecordingWindow*, const WindowMsg& msg) {
        if (msg.id == WindowMsgId::Destroy && MenuWindowRef(sibling).Get() != nullptr) MenuWindow::Destroy(sibling);
    };
    g_log.clear();
    ASSERT_TRUE(MenuWindow::DestroyTree(parent));
    MenuWindow::Delete(parent);
    // The parent, the owner, the sibling the owner took and the last child: each once.
    std::vector<MenuWindow*> destroyed;
    for (const Logged& l : g_log)
        if (l.msg.id == WindowMsgId::Destroy) destroyed.push_back(l.window);
    EXPECT_EQ(destroyed, (std::vector<MenuWindow*>{owner, sibling, last, parent}));
}

TEST_F(MenuWindowTest, PutAwayWindowsComeBackOnlyWhileTheyLiveAndStayOpen) {
    RecordingWindow* taking = Opened();
    RecordingWindow* deaf = Opened();
    deaf->SetInputAccept(false);
    RecordingWindow* hidden = Opened();
    RecordingWindow* going = Opened();
    RecordingWindow* reopened = Opened();
    MenuWindowPutAway away;
    EXPECT_FALSE(away.Add(Make())) << "a window that is not shown is left alone";
    EXPECT_FALSE(away.Add(nullptr));
    for (MenuWindow* w : std::initializer_list<MenuWindow*>{taking, deaf, hidden, going, reopened})
        EXPECT_TRUE(away.Add(w));
    EXPECT_FALSE(away.Add(taking)) << "already away";
    for (MenuWindow* w : std::initializer_list<MenuWindow*>{taking, deaf}) {
        EXPECT_EQ(w->flags & MenuWindowFlags::Enabled, 0u) << "not drawn";
        EXPECT_EQ(w->flags & MenuWindowFlags::AcceptsInput, 0u) << "no input";
    }
    // Meanwhile: one is hidden by its owner, one destroyed, one opened again and put away again.
    MenuWindow::Hide(hidden, false);
    MenuWindow::Destroy(going);
    Frames(2);
    MenuWindow::Open(Root(0), reopened, nullptr);
    EXPECT_NE(reopened->flags & MenuWindowFlags::Enabled, 0u);
    EXPECT_TRUE(away.Add(reopened));
    EXPECT_EQ(reopened->flags & MenuWindowFlags::Enabled, 0u);
    away.RestoreAll();
    EXPECT_TRUE(away.Empty());
    for (MenuWindow* w : std::initializer_list<MenuWindow*>{taking, deaf, reopened})
        EXPECT_NE(w->flags & MenuWindowFlags::Enabled, 0u);
    EXPECT_NE(taking->flags & MenuWindowFlags::AcceptsInput, 0u);
    EXPECT_EQ(deaf->flags & MenuWindowFlags::AcceptsInput, 0u) << "input only for those that had it";
    EXPECT_EQ(hidden->flags & MenuWindowFlags::Enabled, 0u) << "a window hidden meanwhile stays hidden";
}

TEST_F(MenuWindowTest, InputDeviceSwitchReachesEveryWindowOfTheFourLayers) {
    std::vector<RecordingWindow*> w;
    for (int layer = 0; layer < 4; ++layer) {
        w.push_back(Make());
        MenuWindow::OpenWithParam(Root(layer), w.back(), nullptr);
    }
    Frames(1, true); // pad: 0 -> 1
    EXPECT_EQ(g_menuSystem.inputMode, 1);
    g_log.clear();
    g_menuInputState.source = 2;
    Frames(1, true);
    EXPECT_EQ(g_menuSystem.inputMode, 3);
    for (RecordingWindow* x : w) {
        ASSERT_EQ(Params(x, WindowMsgId::InputDeviceChanged), std::vector<u64>{3});
    }
    EXPECT_EQ(GetCursorSeId(), 101);
    g_menuInputState.source = 0;
    EXPECT_EQ(GetCursorSeId(), 1);
}

TEST_F(MenuWindowTest, DeviceModeTable) {
    struct Case {
        u8 old;
        u16 source;
        u8 mode;
    };
    const Case cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 1}, {1, 0, 1}, {1, 1, 2}, {1, 2, 3}, {2, 0, 1},
                          {2, 1, 2}, {2, 2, 3}, {3, 0, 1}, {3, 1, 2}, {3, 2, 3}, {7, 2, 7}};
    for (const Case& c : cases) {
        g_menuSystem.inputMode = c.old;
        g_menuInputState.source = c.source;
        UpdateInputDeviceMode();
        EXPECT_EQ(g_menuSystem.inputMode, c.mode) << int(c.old) << " " << c.source;
    }
}

// The menus' global state is the frame's input record: what the input writes there the menus
// read through either name, and the menu system's start-up empties it.
TEST_F(MenuWindowTest, TheGlobalStateIsTheFramesInputRecordAndClearedAtStartUp) {
    ASSERT_EQ(GetMenuInputState(), &g_menuInputState);
    ASSERT_EQ(GetMenuGlobalState(), &g_menuInputState);
    g_menuInputState.source = InputSourcePointer;
    g_menuInputState.trigger = MenuButton::Decide;
    EXPECT_EQ(GetMenuGlobalState()->source, InputSourcePointer);
    EXPECT_EQ(GetMenuGlobalState()->trigger, u32{MenuButton::Decide});
    ShutdownMenuSystem();
    InitMenuSystem();
    EXPECT_EQ(GetMenuGlobalState()->source, 0u);
    EXPECT_EQ(GetMenuGlobalState()->trigger, 0u);
}

// Each layer update hands the graphics manager the pointer for drawing, in the menu space, with
// the kind of its source.
TEST_F(MenuWindowTest, TheLayerUpdateCopiesThePointerSummaryIntoTheGraphicsManager) {
    kivo::test::PlainGraphicsManager graphics;
    g_menuInputState.pointer.x = 400;
    g_menuInputState.pointer.y = 100;
    g_menuInputState.pointer.wheel = -3;
    g_menuInputState.pointer.hold = 0x5;
    const struct {
        u16 source;
        u8 kind, isPointer;
    } cases[] = {{0, 0, 0}, {1, 5, 0}, {2, 4, 1}, {7, 0, 0}};
    for (const auto& c : cases) {
        g_menuInputState.source = c.source;
        UpdateMenuLayer(0, false, false);
        const auto& p = graphics.pointerSummary;
        EXPECT_EQ(p.kind, c.kind) << c.source;
        EXPECT_EQ(p.isPointer, c.isPointer) << c.source;
        EXPECT_FLOAT_EQ(p.x, 100.0f);
        EXPECT_FLOAT_EQ(p.y, 25.0f);
        EXPECT_EQ(p.wheel, -3);
        EXPECT_EQ(p.buttons[0], 1);
        EXPECT_EQ(p.buttons[1], 0);
        EXPECT_EQ(p.buttons[2], 1);
    }
    g_menuInputState = MenuInputState{};
}

} // namespace

namespace {

// The frame's window drawing: over layers 0 to 3, each window in tree order takes its pre-draw (10)
// and draw (5) messages, then its children draw, then it takes the post-draw message (24) when it
// asks for it; each carries the command list in param3. A closed window's subtree is not drawn, and
// a child under a wholly transparent parent still takes its messages.
TEST_F(MenuWindowTest, EachWindowDrawsAroundItsChildrenInTreeOrder) {
    RecordingWindow* a = Opened();
    a->flags |= MenuWindowFlags::PostDraw;
    a->alpha = 0;
    RecordingWindow* child = Make();
    MenuWindow::AddChild(a, child);
    RecordingWindow* top = Make();
    MenuWindow::OpenWithParam(Root(3), top, nullptr);
    RecordingWindow* hidden = Opened();
    RecordingWindow* hiddenChild = Make();
    MenuWindow::AddChild(hidden, hiddenChild);
    MenuWindow::Hide(hidden, false);
    g_log.clear();

    Ov::Graphics::CommandContext context;
    DrawMenuWindows(context);
    std::vector<std::pair<MenuWindow*, u32>> seen;
    for (const Logged& l : g_log) {
        EXPECT_EQ(l.msg.param3, reinterpret_cast<u64>(&context));
        seen.emplace_back(l.window, l.msg.id);
    }
    const std::vector<std::pair<MenuWindow*, u32>> expected = {
        {a, 10u}, {a, 5u}, {child, 10u}, {child, 5u}, {a, 24u}, {top, 10u}, {top, 5u},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(MenuWindowTest, ResetMenuLayersLeavesARootThatRefusesToClose) {
    RecordingWindow* w = Opened();
    PushMenuFocus(CurrentFocusStack(), w);
    PushModalWindow(g_menuSystem.modal, w);
    // Layer 2's root is no longer open, so it closes at once; the others are open and refuse.
    MenuWindow* layer0 = Root(0);
    Root(2)->flags &= ~MenuWindowFlags::Open;
    ResetMenuLayers();
    EXPECT_EQ(Root(0), layer0) << "an open root stays";
    EXPECT_NE(Root(1), nullptr);
    EXPECT_EQ(Root(2), nullptr);
    EXPECT_NE(Root(3), nullptr);
    EXPECT_EQ(CurrentFocusStack().count, 0);
    EXPECT_EQ(g_menuSystem.modal.count, 0);
}

TEST_F(MenuWindowTest, ReopenOnLayer0AnswersWhetherTheWindowIsOpen) {
    RecordingWindow* w = Make();
    MenuWindow::AddChild(Root(1), w);
    EXPECT_TRUE(MenuWindow::ReopenOnLayer0(w, nullptr));
    EXPECT_EQ(w->parent, Root(0));
    EXPECT_EQ(w->transitionState(), MenuWindowAnim::Opened);
}

TEST_F(MenuWindowTest, TheLayerRootsKeepTheirLayerAndTheirFlags) {
    for (int layer = 0; layer < 4; ++layer) {
        MenuWindow* root = Root(layer);
        ASSERT_NE(root->workBuffer, nullptr);
        i32 stored = -1;
        std::memcpy(&stored, root->workBuffer, 4);
        EXPECT_EQ(stored, layer);
        const u32 want =
            MenuWindowFlags::Enabled | MenuWindowFlags::Active | MenuWindowFlags::LayerRoot | MenuWindowFlags::Open;
        EXPECT_EQ(root->flags & want, want);
    }
}

// A registered object keeps its kind unless that kind is 1; message 2 empties the list before
// the window's procedure sees it; the window's extension goes with the window.
TEST_F(MenuWindowTest, RegisteredDrawObjectsKeepTheirKindAndGoWithMessageTwo) {
    static size_t seenAtDestroy;
    static bool extensionGone;
    struct Tracked : MenuWindow::Extension {
        ~Tracked() override { extensionGone = true; }
    };
    seenAtDestroy = 99;
    extensionGone = false;
    RecordingWindow* w = Make();
    MenuDrawObject a, b;
    const int zero = 0, one = 1, two = 2;
    w->RegisterDrawObject(&a, &zero);
    w->RegisterDrawObject(&a, &two);
    w->RegisterDrawObject(&b, &one);
    w->RegisterDrawObject(&b, &two);
    w->RegisterDrawObject(nullptr, &zero);
    ASSERT_EQ(w->registeredDrawObjects.size(), 2u);
    EXPECT_EQ(w->registeredDrawObjects[&a], 0) << "kind 0 stays";
    EXPECT_EQ(w->registeredDrawObjects[&b], 2) << "kind 1 takes the new kind";
    // Plain objects are no texts: laying the texts out again passes them by.
    w->RelayoutRegisteredTexts();
    w->Send(WindowMsgId::InputDeviceChanged, 1, 0);
    w->onMessage = [](RecordingWindow* self, const WindowMsg& msg) {
        if (msg.id == WindowMsgId::Destroy) seenAtDestroy = self->registeredDrawObjects.size();
    };
    w->extension = std::make_unique<Tracked>();
    MenuWindow::Destroy(w);
    EXPECT_EQ(seenAtDestroy, 0u);
    EXPECT_TRUE(extensionGone);
}

} // namespace
