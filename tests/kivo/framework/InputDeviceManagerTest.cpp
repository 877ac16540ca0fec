#include "kivo/framework/InputDeviceManager.h"

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/framework/MenuLayer.h"
#include "AreaPool.h"
#include "ov/input/InputManager.h"

#include <gtest/gtest.h>
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "ks/lyt/RootParam.h"
#include "support/RegisteredPool.h"

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Kivo::Framework;

namespace {

// The platform devices as a test drives them frame by frame.
class FakeMouse : public Ov::Input::Mouse {
public:
    bool IsHeld(u32 mask) const override { return (buttons & mask) != 0; }
    bool IsTriggered(u32) const override { return false; }
    bool IsReleased(u32) const override { return false; }
    f32 GetX() const override { return x; }
    f32 GetY() const override { return y; }
    f32 GetClampedX() const override { return x; }
    f32 GetClampedY() const override { return y; }
    i32 GetWheel() const override { return wheel; }
    bool IsConnected() const override { return present; }
    bool IsAvailable() const override { return present; }
    void MoveBy(f32 dx, f32 dy) override {
        x += dx;
        y += dy;
    }
    void MoveTo(i16 tx, i16 ty) override {
        x = tx;
        y = ty;
    }
    void ShowCursor() override {}
    void HideCursor() override {}
    void ResetCursor() override {}
    f32 GetScaleX() const override { return 1.0f; }
    f32 GetScaleY() const override { return 1.0f; }
    bool IsPointerConnected() const override { return present; }
    bool IsPointerAvailable() const override { return present; }
    f32 GetScreenWidth() const override { return 1920.0f; }
    f32 GetScreenHeight() const override { return 1080.0f; }

    f32 x = 100, y = 100;
    u32 buttons = 0;
    i32 wheel = 0;
    bool present = true;
};

class FakeKeyboard : public Ov::Input::Keyboard {
public:
    bool IsHeld(i32 code) const override { return code >= 0 && code < 256 && keys[code]; }
    bool IsTriggered(i32) const override { return false; }
    bool IsReleased(i32) const override { return false; }
    bool IsOtherKeyPressed() const override { return false; }
    bool IsAltEnterPressed() const override { return false; }
    bool IsConnected() const override { return true; }
    bool keys[256] = {};
};

class FakeInput : public Ov::Input::InputManager {
public:
    void Update() override {}
    void UpdateMouse() override {}
    i32 GetPadCount() const override { return 1; }
    Ov::Input::Pad* GetPad(i32 index) const override {
        return index == 0 ? const_cast<Ov::Input::Pad*>(&pad) : nullptr;
    }
    Ov::Input::Mouse* GetMouse() const override { return const_cast<FakeMouse*>(&mouse); }
    Ov::Input::Keyboard* GetKeyboard() const override { return const_cast<FakeKeyboard*>(&keyboard); }
    void Suspend() override {}
    void Resume() override {}
    bool HasMouse() const override { return true; }
    f32 PointerScale() const override { return 1.0f; }
    void ResetControllerWait() override {}

    Ov::Input::Pad pad;
    FakeMouse mouse;
    FakeKeyboard keyboard;
};

class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_inputDevices = InputDevices{};
        Ov::Input::g_inputManager = &input;
        manager = std::make_unique<InputDeviceManager>();
        Frame(); // the mouse is present from here on
    }
    void TearDown() override {
        manager.reset();
        Ov::Input::g_inputManager = nullptr;
    }
    // A small move makes the pointer the input source; buttons held across a source change
    // give no edges, so pointer tests start from here.
    void PointerSource() {
        input.mouse.x += 1;
        Frame();
        Frame();
        ASSERT_EQ(g_menuInputState.source, InputSourcePointer);
    }
    // One game frame: the device poll and the menu state built from it.
    const MenuInputState& Frame() {
        manager->Update();
        UpdateMenuInput();
        return g_menuInputState;
    }
    // The frames (counted from 1) of `n` in which `bits` show in the field `pick` selects.
    template <class Pick> std::vector<int> FramesWith(int n, u32 bits, Pick pick) {
        std::vector<int> frames;
        for (int i = 1; i <= n; ++i) {
            Frame();
            if ((pick() & bits) != 0) frames.push_back(i);
        }
        return frames;
    }

    FakeInput input;
    std::unique_ptr<InputDeviceManager> manager;
};

TEST(InputDeviceManagerTest, RegistersWithTheSystemSaveDataAndFollowsThePointerSpeed) {
    framework_test::AreaPool area(0, 1u << 20, "input test"); // the handler list's area
    Kivo::Application::SystemSaveData data;
    {
        InputDeviceManager m(&data.handlers);
        EXPECT_EQ(InputDeviceManager::GetInstance(), &m);
        EXPECT_EQ(data.handlers.size(), 1u);
        EXPECT_EQ(g_inputDevices.stickMode, 1);
        EXPECT_EQ(g_inputDevices.initialRepeatDelay, 16);
        EXPECT_EQ(g_inputDevices.repeatInterval, 4);
        EXPECT_EQ(g_menuInputHistory.initialRepeatDelay, 16);
        EXPECT_EQ(g_menuInputHistory.repeatInterval, 4);
        EXPECT_EQ(g_inputDevices.softPad.source, &g_inputDevices.hardPad);
        const struct {
            u8 option;
            f32 factor;
        } cases[] = {{0, 0.3f}, {50, 1.0f}, {100, 1.7f}};
        for (const auto& c : cases) {
            data.options.bytes[Kivo::Application::SYSTEM_OPTION_DATA::PointerSpeed] = c.option;
            data.NotifyChanged();
            EXPECT_NEAR(g_inputDevices.mouse.speedFactor, c.factor, 1e-6f) << int(c.option);
        }
        EXPECT_EQ(InputDeviceManager::PointerSpeedFactor(50), 1.0f);
        // The applied key assignment is the one the devices read.
        data.options.keys.words[1 + 13] = 7;
        data.NotifyChanged();
        EXPECT_EQ(g_inputDevices.keys.Primary(13), 7u);
    }
    EXPECT_EQ(data.handlers.size(), 0u);
    EXPECT_EQ(InputDeviceManager::GetInstance(), nullptr);
}

TEST(InputDeviceManagerTest, CursorSoundFollowsTheInputSource) {
    g_menuInputState.source = InputSourcePointer;
    EXPECT_EQ(GetCursorSeId(), 101);
    EXPECT_EQ(GetInputSource(), InputSourcePointer);
    for (u16 source : {u16(InputSourcePad), u16(InputSourceKeyboard)}) {
        g_menuInputState.source = source;
        EXPECT_EQ(GetCursorSeId(), 1);
    }
}

TEST(KeyAssignmentTest, DefaultsAndTheActionNumbering) {
    const auto k = Kivo::Application::KeyAssignment::Defaults();
    EXPECT_EQ(k.Primary(0), 23u);
    EXPECT_EQ(k.Secondary(0), 95u);
    EXPECT_EQ(k.Primary(13), 111u);
    EXPECT_EQ(k.Secondary(14), 73u);
    EXPECT_EQ(k.Primary(24), 40u);
    EXPECT_EQ(k.Secondary(24), 0u);
    EXPECT_EQ(k.PadMask(0), 0x200u);
    EXPECT_EQ(k.PadMask(11), 0x20000u);
    EXPECT_EQ(k.GetKey(false, 19, false), k.Primary(20));
    EXPECT_EQ(k.GetKey(false, 20, false), k.Primary(19));
    EXPECT_EQ(k.GetKey(false, 24, true), 0u);
    EXPECT_EQ(k.GetKey(true, 13, false), 124u);
    EXPECT_EQ(k.GetKey(false, 25, false), 0u);
    const auto swapped = Kivo::Application::KeyAssignment::Defaults(true);
    EXPECT_EQ(swapped.PadMask(0), 0x400u);
    EXPECT_EQ(swapped.PadMask(1), 0x200u);
}

// A held button repeats from the 18th frame and then every 4th; the pad records leave decide,
// cancel and 0x2000 out of their repeats, the menu state does not.
TEST_F(InputDeviceTest, RepeatPulsesFromTheDefaultDelayAndInterval) {
    const std::vector<int> expected{1, 18, 22, 26, 30};
    input.pad.buttons = OvPadButton_Up;
    EXPECT_EQ(FramesWith(30, PadButton::Up, [] { return g_inputDevices.softPad.repeat; }), expected);
    input.pad.buttons = 0;
    Frame();
    input.pad.buttons = OvPadButton_A; // mask 0: decide
    EXPECT_EQ(FramesWith(30, MenuButton::Decide, [] { return g_menuInputState.repeat; }), expected);
    input.pad.buttons = 0;
    Frame();
    input.pad.buttons = OvPadButton_Minus; // pad bit 0x1
    EXPECT_EQ(FramesWith(30, 0x1, [] { return g_inputDevices.hardPad.repeat; }), std::vector<int>{1});
}

TEST_F(InputDeviceTest, OppositeDirectionsAreDropped) {
    input.pad.buttons = OvPadButton_Left | OvPadButton_Right | OvPadButton_Up | OvPadButton_Down;
    const MenuInputState& s = Frame();
    EXPECT_EQ(g_inputDevices.hardPad.held, PadButton::Left | PadButton::Up);
    EXPECT_EQ(s.hold & (MenuButton::Left | MenuButton::Right | MenuButton::Up | MenuButton::Down),
              MenuButton::Left | MenuButton::Up);
}

TEST_F(InputDeviceTest, StickDirectionsAndPulses) {
    input.pad.leftStickX = 1.0f;
    input.pad.rightStickY = 1.0f; // up on the platform
    std::vector<int> pulses;
    for (int i = 1; i <= 12; ++i)
        if (Frame().leftStickPulse != 0) pulses.push_back(i);
    EXPECT_EQ(pulses, (std::vector<int>{2, 6, 10}));
    EXPECT_EQ(g_menuInputState.stick[0], 127);
    EXPECT_EQ(g_menuInputState.stick[3], -127);
    EXPECT_NE(g_inputDevices.hardPad.held & PadButton::LeftStickRight, 0u);
    EXPECT_NE(g_inputDevices.hardPad.held & PadButton::RightStickUp, 0u);
    EXPECT_EQ(g_menuInputState.hold & (MenuButton::LeftStickRight | MenuButton::RightStickUp),
              MenuButton::LeftStickRight | MenuButton::RightStickUp);
    EXPECT_EQ(g_menuInputState.inputFlags & 1u, 1u) << "a stick held shows in the input flags";
    // Half a deflection gives no direction.
    input.pad.leftStickX = 0.5f;
    input.pad.rightStickY = 0.0f;
    Frame();
    EXPECT_EQ(g_menuInputState.hold, 0u);
    EXPECT_EQ(g_menuInputState.inputFlags & 1u, 0u);
    input.pad.buttons = OvPadButton_A;
    Frame();
    EXPECT_EQ(g_menuInputState.inputFlags & 1u, 1u) << "so does a button";
}

// Stick mode 1 gives bytes and direction bits, 2 offset bytes only, 0 nothing; a pad mask of 0
// in the assignment never matches.
TEST_F(InputDeviceTest, StickModesAndAnEmptyPadMask) {
    input.pad.leftStickX = 1.0f;
    struct Case {
        i32 mode;
        i8 byte;
        bool bit;
    };
    const Case cases[] = {{1, 127, true}, {2, -1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        g_inputDevices.stickMode = c.mode;
        Frame();
        EXPECT_EQ(g_inputDevices.hardPad.stick[0], c.byte) << c.mode;
        EXPECT_EQ((g_inputDevices.hardPad.held & PadButton::LeftStickRight) != 0, c.bit) << c.mode;
    }
    input.pad.leftStickX = 0.0f;
    g_inputDevices.stickMode = 1;
    g_inputDevices.keys.words[Kivo::Application::KeyAssignment::FirstPadMaskWord] = 0;
    input.pad.buttons = OvPadButton_A;
    EXPECT_EQ(Frame().hold, 0u);
    // With input off the devices keep what they had.
    g_inputDevices.deviceFlags = 0;
    input.pad.buttons = OvPadButton_B;
    Frame();
    EXPECT_EQ(g_inputDevices.hardPad.held, 0x200u);
}

TEST_F(InputDeviceTest, ModifierCombinations) {
    struct Case {
        u32 pad;
        u32 menu;
    };
    const Case cases[] = {
        {OvPadButton_L, 0x40},                                         // mask 6 alone
        {OvPadButton_Y | OvPadButton_L, 0x1000},                       // mask 6 with the modifier
        {OvPadButton_Y | OvPadButton_R, 0x2000},                       // mask 7 with the modifier
        {OvPadButton_Y | OvPadButton_ZL, 0x800 | 0x1000 | 0x40000000}, // mask 8 with the modifier
        {OvPadButton_ZR, 0x2000},                                      // mask 9 alone
    };
    for (const Case& c : cases) {
        input.pad.buttons = c.pad;
        EXPECT_EQ(Frame().hold, c.menu) << std::hex << c.pad;
    }
}

TEST_F(InputDeviceTest, KeyboardSlotsAndTheStickOverwrite) {
    input.keyboard.keys[111] = true; // slot 13 primary: decide
    input.keyboard.keys[73] = true;  // slot 14 secondary: cancel
    input.keyboard.keys[113] = true; // slot 5: left stick up
    const MenuInputState& s = Frame();
    EXPECT_EQ(s.source, InputSourceKeyboard);
    EXPECT_EQ(s.sourceChanged, 0) << "pad to keyboard is no source change";
    EXPECT_EQ(s.hold, MenuButton::Decide | MenuButton::Cancel | MenuButton::LeftStickUp);
    EXPECT_EQ(s.stick[1], -128);
    EXPECT_EQ(s.decideKind, DecideBoth);
    // A key nobody assigned does not count as keyboard activity.
    input.keyboard = FakeKeyboard{};
    input.keyboard.keys[200] = true;
    input.pad.buttons = OvPadButton_A;
    Frame();
    input.pad.buttons = 0;
    EXPECT_EQ(Frame().source, InputSourcePad);
}

TEST_F(InputDeviceTest, DecideKinds) {
    struct Case {
        u32 pad;
        i32 kind;
    };
    const Case cases[] = {{0, DecideNone},
                          {OvPadButton_A, DecideDecide},
                          {OvPadButton_B, DecideCancel},
                          {OvPadButton_A | OvPadButton_B, DecideBoth}};
    for (const Case& c : cases) {
        input.pad.buttons = c.pad;
        EXPECT_EQ(Frame().decideKind, c.kind) << c.pad;
        input.pad.buttons = 0;
        Frame();
    }
    // A left click decides on its release.
    PointerSource();
    input.mouse.buttons = 1;
    Frame();
    input.mouse.buttons = 0;
    EXPECT_EQ(Frame().decideKind, DecideDecide);
}

// Moving the mouse while a pad button is held: the source becomes the pointer and the held
// button gives no release when it is let go; back to the pad is a change again.
TEST_F(InputDeviceTest, SourceChangesToAndFromThePointer) {
    input.pad.buttons = OvPadButton_A;
    Frame();
    input.mouse.x += 30;
    const MenuInputState& s = Frame();
    EXPECT_EQ(s.source, InputSourcePointer);
    EXPECT_EQ(s.sourceChanged, 1);
    EXPECT_EQ(s.decideKind, DecideNone);
    input.pad.buttons = 0;
    Frame();
    EXPECT_EQ(s.release, 0u);
    EXPECT_EQ(g_menuInputHistory.suppressed, 0u);
    input.pad.buttons = OvPadButton_B;
    Frame();
    EXPECT_EQ(s.source, InputSourcePad);
    EXPECT_EQ(s.sourceChanged, 1);
    // The press that takes the source from the pointer only changes the device: a menu open
    // under the pointer sees no cancel from it, held or let go; the next press is a cancel.
    EXPECT_EQ(s.trigger & MenuButton::Cancel, 0u);
    EXPECT_EQ(s.decideKind, DecideNone);
    Frame();
    EXPECT_EQ(s.trigger & MenuButton::Cancel, 0u);
    input.pad.buttons = 0;
    Frame();
    EXPECT_EQ(s.release & MenuButton::Cancel, 0u);
    input.pad.buttons = OvPadButton_B;
    Frame();
    EXPECT_NE(s.trigger & MenuButton::Cancel, 0u);
    EXPECT_EQ(s.decideKind, DecideCancel);
    // Without a mouse the pointer cannot be the source.
    input.pad.buttons = 0;
    Frame();
    input.mouse.present = false;
    input.mouse.buttons = 1;
    Frame();
    EXPECT_EQ(s.source, InputSourcePad);
}

TEST_F(InputDeviceTest, PointerSpeedAndItsClampAtTheEdge) {
    g_inputDevices.mouse.speedFactor = 1.7f;
    input.mouse.x = 1900;
    Frame();
    input.mouse.x = 1920;
    Frame();
    EXPECT_EQ(g_menuInputState.pointer.x, 1920.0f) << "stopped at the edge, not 1934";
    EXPECT_EQ(input.mouse.x, 1920.0f);
    input.mouse.x = 1910;
    Frame();
    EXPECT_EQ(g_menuInputState.pointer.moveX, -17.0f);
    EXPECT_EQ(g_menuInputState.pointer.x, 1903.0f);
}

TEST_F(InputDeviceTest, OneButtonAtATime) {
    PointerSource();
    input.mouse.buttons = 1;
    EXPECT_EQ(Frame().pointer.hold, 1u);
    input.mouse.buttons = 3;
    EXPECT_EQ(Frame().pointer.trigger, 0u);
    input.mouse.buttons = 2;
    EXPECT_EQ(Frame().pointer.hold, 1u);
    input.mouse.buttons = 0;
    Frame();
    input.mouse.buttons = 3;
    EXPECT_EQ(Frame().pointer.hold, 1u);
}

TEST_F(InputDeviceTest, DragStartsBeyondTenAndIsCancelledByThePad) {
    PointerSource();
    for (int distance : {10, 11}) {
        input.mouse.buttons = 1;
        Frame();
        input.mouse.x += f32(distance - distance / 2);
        input.mouse.y += f32(distance / 2);
        Frame();
        EXPECT_EQ(g_inputDevices.mouse.dragging, distance > 10 ? 1 : 0) << distance;
        input.mouse.buttons = 0;
        const MenuInputState& s = Frame();
        EXPECT_EQ(s.pointer.dragEnd, distance > 10 ? 1u : 0u) << distance;
        EXPECT_EQ(s.pointer.release, distance > 10 ? 0u : 1u) << "a drag is no click";
    }
    input.mouse.buttons = 1;
    Frame();
    input.mouse.x += 20;
    Frame();
    ASSERT_EQ(g_menuInputState.pointer.dragButton, 1u);
    input.pad.buttons = OvPadButton_Up;
    const MenuInputState& s = Frame();
    EXPECT_EQ(s.pointer.dragEnd, 1u);
    EXPECT_EQ(s.pointer.dragCancelled, 1);
    EXPECT_EQ(g_inputDevices.mouse.dragging, 0);
}

TEST_F(InputDeviceTest, APaneHoldingThePointerKeepsItWhileTheMouseIsAway) {
    PointerSource();
    kivo::test::RegisteredPool pool{1u << 20, "capture"};
    ks::lyt::RootParam* root = ks::lyt::RootParam::create(pool.get());
    ks::lyt::RootPane* pane = ks::lyt::RootPane::create({root, pool.get(), 0});
    ks::lyt::ResponseManager responses;
    const f32 x0 = g_menuInputState.pointer.x;
    input.mouse.present = false;
    input.mouse.buttons = 1;
    input.mouse.x += 30;
    Frame();
    EXPECT_EQ(g_menuInputState.pointer.x, x0) << "an absent mouse keeps its place";
    EXPECT_EQ(g_menuInputState.pointer.hold, 0u);
    // A dragged pane holds the capture: the pointer follows the platform and keeps its button.
    responses.dragActive = 1;
    responses.dragTarget = pane;
    input.mouse.x += 30;
    Frame();
    EXPECT_EQ(g_menuInputState.pointer.x, x0 + 60);
    EXPECT_EQ(g_menuInputState.pointer.moveX, 60.0f);
    EXPECT_EQ(g_menuInputState.pointer.hold, PointerButton::Left);
    responses.dragTarget = nullptr;
    pane->finalize();
    ks::lyt::RootPane::destroy(pane);
    ks::lyt::RootParam::destroy(root);
}

TEST_F(InputDeviceTest, LongPressClickAndDoubleClick) {
    PointerSource();
    input.mouse.buttons = 1;
    std::vector<int> frames;
    for (int i = 1; i <= 43; ++i)
        if (Frame().pointer.longPress != 0) frames.push_back(i);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(), 42);
    input.mouse.buttons = 0;
    const MenuInputState& s = Frame();
    EXPECT_EQ(s.pointer.longPressEnd, 1u);
    EXPECT_EQ(s.pointer.release, 0u);
    // Let the click window of that press run out before the clicks below.
    for (int i = 0; i < 20; ++i)
        Frame();

    input.mouse.buttons = 1;
    Frame();
    input.mouse.buttons = 0;
    int clickFrame = 0;
    for (int i = 2; i <= 25 && clickFrame == 0; ++i)
        if (Frame().pointer.click != 0) clickFrame = i;
    EXPECT_EQ(clickFrame, 21);

    input.mouse.buttons = 1;
    Frame();
    input.mouse.buttons = 0;
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(Frame().pointer.click, 0u);
    input.mouse.buttons = 1;
    EXPECT_EQ(Frame().pointer.doubleClick, 1u);
    input.mouse.buttons = 0;
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(Frame().pointer.click, 0u);
}

TEST_F(InputDeviceTest, WheelStepsEveryThirdFrame) {
    PointerSource();
    input.mouse.wheel = 1;
    std::vector<int> steps;
    for (int i = 1; i <= 9; ++i)
        if (Frame().pointer.wheelStep != 0) steps.push_back(i);
    EXPECT_EQ(steps, (std::vector<int>{1, 4, 7}));
}

TEST_F(InputDeviceTest, SuspendedPadsReadNothing) {
    input.pad.buttons = OvPadButton_A;
    InputDeviceManager::SetPadsSuspended(true);
    EXPECT_EQ(Frame().hold, 0u);
    InputDeviceManager::SetPadsSuspended(false);
    EXPECT_EQ(Frame().hold, MenuButton::Decide);
}

} // namespace

namespace {

// Windows of the four layers over a menu pool of their own.
class InputDispatchTest : public InputDeviceTest {
protected:
    void SetUp() override {
        area = std::make_unique<framework_test::AreaPool>(8, 1u << 20, "menu input test");
        InitMenuSystem();
        InputDeviceTest::SetUp();
    }
    void TearDown() override {
        InputDeviceTest::TearDown();
        ShutdownMenuSystem();
        area.reset();
    }
    // The game frame's order: devices, menu state, then the layer update with input.
    void GameFrame() {
        Frame();
        UpdateMenuLayer(0, true, false);
    }
    static u64 Record(MenuWindow* w, const WindowMsg& msg) {
        if (msg.id == WindowMsgId::InputDeviceChanged) s_changes.push_back({w, msg.param1, msg.param2});
        return 0;
    }
    struct Change {
        MenuWindow* window;
        u64 mode;
        u64 old;
        bool operator==(const Change&) const = default;
    };
    static inline std::vector<Change> s_changes;
    std::unique_ptr<framework_test::AreaPool> area;
};

// A scripted switch from the pad to the pointer reaches every window of the four layers as
// message 25 {new mode 3, old mode 1}.
TEST_F(InputDispatchTest, SwitchingFromPadToPointerTellsEveryWindow) {
    std::vector<MenuWindow*> windows;
    for (int layer = 0; layer < 4; ++layer) {
        auto* w = NewMenuWindow<MenuWindow>();
        ASSERT_NE(w, nullptr);
        w->Initialize(0, &Record, nullptr);
        MenuWindow::AddChild(GetMenuRootWindow(layer)->root, w);
        windows.push_back(w);
    }
    input.pad.buttons = OvPadButton_A;
    GameFrame();
    ASSERT_EQ(g_menuSystem.inputMode, 1);
    s_changes.clear();
    input.pad.buttons = 0;
    input.mouse.x += 25;
    GameFrame();
    EXPECT_EQ(g_menuSystem.inputMode, 3);
    std::vector<Change> expected;
    for (MenuWindow* w : windows)
        expected.push_back({w, 3, 1});
    EXPECT_EQ(s_changes, expected);
    EXPECT_EQ(GetCursorSeId(), 101);
}

} // namespace
