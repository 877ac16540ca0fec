#include "support/RegisteredPool.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "ks/memory/MemoryPool.h"
#include "ks/peripheral/InputManager.h"
#include "ks/peripheral/KeyCode.h"
#include "ks/peripheral/LowInput.h"
#include "nn/hid/HidHost.h"
#include "nn/hid/InputScript.h"
#include "nn/host/HostOptions.h"
#include "nn/kpr/KeyCodeMap.h"
#include "ov/input/InputManager.h"

namespace Ov::Input::Kesto {
namespace {

namespace host = nn::hid::host;
using namespace ks::peripheral;

constexpr u32 ProgramOptions = InputOption::Mouse | InputOption::Keyboard | InputOption::SinglePlayer;

// A registered, thread-safe pool over a block of its own, as the engine's "sys" pool is.
class TestPool : public kivo::test::RegisteredPool {
public:
    explicit TestPool(u64 size) : RegisteredPool(size, "ov-input-test") {}
};

// The framework input over a real engine input manager on the scripted host: the virtual
// handheld pad attached and idle, no keys, the mouse in its start state.
class KestoInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetForTest();
        nn::kpr::host::ClearKeyboardLayout();
        savedLanguage = nn::host::Options().language;
        nn::host::Options().language = "en-US";
    }
    void TearDown() override {
        input.reset();
        engine.reset();
        nn::host::Options().language = savedLanguage;
        nn::kpr::host::ClearKeyboardLayout();
        host::ResetForTest();
    }

    // The engine input as the input-control module sets it up, then the framework's manager.
    KestoInputManager& start() {
        config = InputConfig{1, ProgramOptions};
        engine = std::make_unique<ks::peripheral::InputManager>(pool.get(), &config, 0);
        EXPECT_TRUE(engine->isReady());
        input = std::make_shared<KestoInputManager>();
        return *input;
    }
    KestoPad& pad(int i) { return static_cast<KestoPad&>(*input->GetPad(i)); }
    KestoKeyboard& keyboard() { return static_cast<KestoKeyboard&>(*input->GetKeyboard()); }
    KestoMouse& mouse() { return static_cast<KestoMouse&>(*input->GetMouse()); }

    TestPool pool{8 << 20};
    std::string savedLanguage;
    InputConfig config{};
    std::unique_ptr<ks::peripheral::InputManager> engine;
    std::shared_ptr<KestoInputManager> input;
};

nn::hid::NpadButtonSet npad(nn::hid::NpadButton b) {
    return nn::hid::NpadButtonBit(b);
}

// Pads ------------------------------------------------------------------------------------

TEST(OvPadButtonMapping, EveryEngineBitLandsOnItsFrameworkBitAndSideButtonsAreDropped) {
    struct Case {
        u32 engineButton;
        u32 ovBits;
    };
    const Case cases[] = {
        {PadButton::B, OvPadButton_B},           {PadButton::A, OvPadButton_A},
        {PadButton::Y, OvPadButton_Y},           {PadButton::X, OvPadButton_X},
        {PadButton::StickL, OvPadButton_StickL}, {PadButton::StickR, OvPadButton_StickR},
        {PadButton::L, OvPadButton_L},           {PadButton::R, OvPadButton_R},
        {PadButton::ZL, OvPadButton_ZL},         {PadButton::ZR, OvPadButton_ZR},
        {PadButton::Minus, OvPadButton_Minus},   {PadButton::Plus, OvPadButton_Plus},
        {PadButton::Up, OvPadButton_Up},         {PadButton::Down, OvPadButton_Down},
        {PadButton::Right, OvPadButton_Right},   {PadButton::Left, OvPadButton_Left},
        {PadButton::LeftSL, 0},                  {PadButton::LeftSR, 0},
        {PadButton::RightSL, 0},                 {PadButton::RightSR, 0},
    };
    u32 all = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engineButton);
        EXPECT_EQ(ToOvPadButtons(padButtonBit(c.engineButton)), c.ovBits);
        all |= padButtonBit(c.engineButton);
    }
    EXPECT_EQ(ToOvPadButtons(all), 0xFFFFu);
    EXPECT_EQ(OvPadButton_A, 2u);
}

TEST_F(KestoInputTest, ConsoleButtonsReachThePadInTheFrameworkLayout) {
    struct Case {
        nn::hid::NpadButton button;
        u32 ovBit;
    };
    const Case cases[] = {
        {nn::hid::NpadButton_A, OvPadButton_A},         {nn::hid::NpadButton_B, OvPadButton_B},
        {nn::hid::NpadButton_X, OvPadButton_X},         {nn::hid::NpadButton_Y, OvPadButton_Y},
        {nn::hid::NpadButton_L, OvPadButton_L},         {nn::hid::NpadButton_R, OvPadButton_R},
        {nn::hid::NpadButton_ZL, OvPadButton_ZL},       {nn::hid::NpadButton_ZR, OvPadButton_ZR},
        {nn::hid::NpadButton_Plus, OvPadButton_Plus},   {nn::hid::NpadButton_Minus, OvPadButton_Minus},
        {nn::hid::NpadButton_Up, OvPadButton_Up},       {nn::hid::NpadButton_Down, OvPadButton_Down},
        {nn::hid::NpadButton_Left, OvPadButton_Left},   {nn::hid::NpadButton_Right, OvPadButton_Right},
        {nn::hid::NpadButton_StickL, OvPadButton_StickL}, {nn::hid::NpadButton_StickR, OvPadButton_StickR},
    };
    KestoInputManager& m = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ovBit);
        host::PressNpadButtons(nn::hid::NpadId_Handheld, npad(c.button));
        m.Update();
        Pad& p = pad(0);
        EXPECT_EQ(p.buttons, c.ovBit);
        EXPECT_TRUE(p.IsHeld(c.ovBit));
        EXPECT_TRUE(p.IsTriggered(c.ovBit));
        EXPECT_FALSE(p.IsHeld(~c.ovBit));
        m.Update();
        EXPECT_TRUE(p.IsHeld(c.ovBit));
        EXPECT_FALSE(p.IsTriggered(c.ovBit)) << "triggered in the press frame only";
        host::ReleaseNpadButtons(nn::hid::NpadId_Handheld, npad(c.button));
        m.Update();
        EXPECT_FALSE(p.IsHeld(c.ovBit));
        EXPECT_TRUE(p.IsReleased(c.ovBit));
        m.Update();
        EXPECT_FALSE(p.IsReleased(c.ovBit));
    }
}

TEST(StickDeadZone, AppliesBelowPointTwoInMagnitudeAndPointTwoItselfPasses) {
    struct Case {
        f32 in;
        f32 out;
    };
    const Case cases[] = {
        {0.0f, 0.0f},   {0.15f, 0.0f},   {-0.15f, 0.0f}, {0.19999f, 0.0f}, {-0.19999f, 0.0f},
        {0.2f, 0.2f},   {-0.2f, -0.2f},  {0.2001f, 0.2001f}, {0.9f, 0.9f}, {-1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ApplyDeadZone(c.in), c.out);
    }
}

TEST_F(KestoInputTest, DeadZoneActsOnEachAxisOnItsOwn) {
    struct Case {
        i32 lx, ly, rx, ry; // console stick units, full scale 32767
        f32 leftX, leftY, rightX, rightY;
    };
    const Case cases[] = {
        // 0.15 and 0.9 of full scale: the small axis is centred, the other kept.
        {4915, 29490, 0, 0, 0.0f, 29490 / 32767.0f, 0.0f, 0.0f},
        {0, 0, -29490, 4915, 0.0f, 0.0f, -29490 / 32767.0f, 0.0f},
        // Just below and just above 0.2 of full scale.
        {6553, -6554, -6553, 6554, 0.0f, -6554 / 32767.0f, 0.0f, 6554 / 32767.0f},
        {32767, -32767, 32767, -32767, 1.0f, -1.0f, 1.0f, -1.0f},
    };
    KestoInputManager& m = start();
    host::PressNpadButtons(nn::hid::NpadId_Handheld, npad(nn::hid::NpadButton_A)); // selects the pad
    m.Update();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lx);
        host::SetNpadStick(nn::hid::NpadId_Handheld, 0, c.lx, c.ly);
        host::SetNpadStick(nn::hid::NpadId_Handheld, 1, c.rx, c.ry);
        m.Update();
        Pad& p = pad(0);
        EXPECT_FLOAT_EQ(p.GetLeftStickX(), c.leftX);
        EXPECT_FLOAT_EQ(p.GetLeftStickY(), c.leftY);
        EXPECT_FLOAT_EQ(p.GetRightStickX(), c.rightX);
        EXPECT_FLOAT_EQ(p.GetRightStickY(), c.rightY);
    }
}

TEST_F(KestoInputTest, FirstUpdateCreatesBothPadsOnceAndAsksForControllerSupport) {
    KestoInputManager& m = start();
    EXPECT_EQ(m.GetPad(0), nullptr);
    EXPECT_EQ(m.GetPad(1), nullptr);
    LowInput* low = engine->lowInput;
    ASSERT_NE(low, nullptr);
    low->shortageFrameLimit = 7;

    m.Update();
    Pad* p0 = m.GetPad(0);
    Pad* p1 = m.GetPad(1);
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p0->index, 0);
    EXPECT_EQ(p1->index, 1);
    EXPECT_EQ(p0->padType, 2);
    EXPECT_EQ(p1->padType, 2);
    EXPECT_EQ(low->appletEnabled, 1);
    EXPECT_EQ(low->shortageFrameLimit, 30u);

    // Later updates keep the pads and leave the applet settings alone.
    low->appletEnabled = 0;
    int calls = 0;
    p0->padTypeChanged = [&calls](Pad&) { ++calls; };
    m.Update();
    m.Update();
    EXPECT_EQ(m.GetPad(0), p0);
    EXPECT_EQ(m.GetPad(1), p1);
    EXPECT_EQ(low->appletEnabled, 0);
    EXPECT_EQ(calls, 0) << "the pad type is set once, at creation";
}

TEST_F(KestoInputTest, PadWithoutAControllerReadsAsNothingPressedAndCentred) {
    KestoInputManager& m = start();
    host::PressNpadButtons(nn::hid::NpadId_Handheld, npad(nn::hid::NpadButton_A));
    host::SetNpadStick(nn::hid::NpadId_Handheld, 0, 32767, 32767);
    m.Update();
    EXPECT_EQ(pad(0).buttons, OvPadButton_A);
    // Single-player: engine pad 1 is never filled.
    EXPECT_EQ(pad(1).buttons, 0u);
    EXPECT_EQ(pad(1).GetLeftStickX(), 0.0f);

    // The controller goes away while A and the stick are held.
    host::SetNpadStyleSet(nn::hid::NpadId_Handheld, nn::hid::NpadStyleSet{});
    m.Update();
    m.Update();
    EXPECT_EQ(pad(0).buttons, 0u);
    EXPECT_EQ(pad(0).GetLeftStickX(), 0.0f);
    EXPECT_EQ(pad(0).GetLeftStickY(), 0.0f);
}

TEST_F(KestoInputTest, WithoutAnEngineInputEverythingReadsIdle) {
    KestoInputManager m; // no engine input manager exists
    m.Update();
    ASSERT_NE(m.GetPad(0), nullptr);
    EXPECT_EQ(m.GetPad(0)->buttons, 0u);
    EXPECT_FALSE(m.GetMouse()->IsConnected());
    EXPECT_FALSE(m.GetKeyboard()->IsConnected());
    m.GetMouse()->MoveTo(10, 10); // nothing to move; must not crash
    m.UpdateMouse();
    m.ResetControllerWait();
}

// Manager ---------------------------------------------------------------------------------

TEST_F(KestoInputTest, ManagerConstantsLookUpsAndPublishedAddress) {
    EXPECT_EQ(g_inputManager, nullptr);
    KestoInputManager& m = start();
    EXPECT_EQ(g_inputManager, &m);
    EXPECT_EQ(g_kestoInputManager, &m);
    EXPECT_EQ(m.GetPadCount(), 2);
    EXPECT_TRUE(m.HasMouse());
    EXPECT_EQ(m.PointerScale(), 1.0f);
    m.Update();
    EXPECT_EQ(m.GetPad(0), m.pad0.get());
    EXPECT_EQ(m.GetPad(1), m.pad1.get());
    EXPECT_EQ(m.GetPad(2), nullptr);
    EXPECT_EQ(m.GetPad(-1), nullptr);
    EXPECT_EQ(m.GetMouse(), m.mouse.get());
    EXPECT_EQ(m.GetKeyboard(), m.keyboard.get());

    engine->lowInput->shortageFrames = 12;
    m.ResetControllerWait();
    EXPECT_EQ(engine->lowInput->shortageFrames, 0u);

    input.reset();
    EXPECT_EQ(g_inputManager, nullptr);
    EXPECT_EQ(g_kestoInputManager, nullptr);
}

// Keyboard --------------------------------------------------------------------------------

TEST(ExcludedKeyCodes, ExactlyTheNoKeyGuiLockPauseKanaAndCodesFromPrintScreenOn) {
    for (u32 code = 0; code < 256; ++code) {
        const bool expected = code == 0 || code == 68 || code == 69 || code == 74 || code == 114 || code == 115 ||
                              code == 116 || code >= 125;
        EXPECT_EQ(IsExcludedKeyCode(code), expected) << code;
    }
}

TEST_F(KestoInputTest, ExcludedKeysStayClearAndSetOtherKeyPressedForTheirPressFrame) {
    struct Case {
        nn::kpr::host::KeyboardLayout board;
        int usage;
        u8 code;
        bool excluded;
    };
    using nn::kpr::host::KeyboardLayout_Japanese;
    using nn::kpr::host::KeyboardLayout_UnitedStates;
    const Case cases[] = {
        {KeyboardLayout_UnitedStates, 57, KeyCode_CapsLock, true},
        {KeyboardLayout_UnitedStates, 227, KeyCode_LeftGui, true},
        {KeyboardLayout_UnitedStates, 231, KeyCode_RightGui, true},
        {KeyboardLayout_UnitedStates, 72, KeyCode_Pause, true},
        {KeyboardLayout_UnitedStates, 83, KeyCode_NumLock, true},
        {KeyboardLayout_UnitedStates, 70, KeyCode_PrintScreen, true},
        {KeyboardLayout_UnitedStates, 71, KeyCode_ScrollLock, true},
        {KeyboardLayout_Japanese, 136, KeyCode_Kana, true},
        {KeyboardLayout_Japanese, 138, KeyCode_Conversion, true},
        {KeyboardLayout_Japanese, 148, KeyCode_HalfFullWidth, true},
        {KeyboardLayout_UnitedStates, 4, KeyCode_A, false},
        {KeyboardLayout_UnitedStates, 40, KeyCode_Enter, false},
        {KeyboardLayout_UnitedStates, 101, KeyCode_Application, false},
        {KeyboardLayout_UnitedStates, 226, KeyCode_LeftAlt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        input.reset();
        engine.reset();
        host::ResetForTest();
        nn::kpr::host::SetKeyboardLayout(c.board);
        KestoInputManager& m = start();
        host::SetKey(c.usage, true);
        m.Update();
        ASSERT_EQ(engine->getKeyTable()[c.code].pressed, 1) << "the engine sees the key";
        KestoKeyboard& k = keyboard();
        EXPECT_EQ(k.IsOtherKeyPressed(), c.excluded);
        EXPECT_EQ(k.IsHeld(c.code), !c.excluded);
        EXPECT_EQ(k.IsTriggered(c.code), !c.excluded);
        m.Update(); // still held, no longer pressed
        EXPECT_FALSE(k.IsOtherKeyPressed());
        EXPECT_EQ(k.IsHeld(c.code), !c.excluded);
        host::SetKey(c.usage, false);
        m.Update();
        EXPECT_EQ(k.IsReleased(c.code), !c.excluded);
        EXPECT_EQ(k.keys[c.code].held + k.keys[c.code].pressed + k.keys[c.code].released, c.excluded ? 0 : 1);
        EXPECT_FALSE(k.IsOtherKeyPressed());
    }
}

TEST_F(KestoInputTest, AltEnterNeedsAnAltHeldAndAnEnterPressedInThatFrame) {
    struct Case {
        const char* name;
        int firstFrameUsage;  // held from the first frame on (0: none)
        int secondFrameUsage; // goes down in the second frame (0: none)
        bool altEnter;        // in the second frame
    };
    const Case cases[] = {
        {"right Alt + keypad Enter", 230, 88, true},
        {"left Alt + Enter", 226, 40, true},
        {"Enter first, then Alt", 40, 226, false},
        {"Enter alone", 0, 40, false},
        {"Alt alone", 226, 0, false},
        {"Alt + Space", 226, 44, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.reset();
        engine.reset();
        host::ResetForTest();
        KestoInputManager& m = start();
        if (c.firstFrameUsage != 0) host::SetKey(c.firstFrameUsage, true);
        m.Update();
        EXPECT_FALSE(keyboard().IsAltEnterPressed());
        if (c.secondFrameUsage != 0) host::SetKey(c.secondFrameUsage, true);
        m.Update();
        EXPECT_EQ(keyboard().IsAltEnterPressed(), c.altEnter);
        m.Update(); // both still held: Enter was pressed one frame ago
        EXPECT_FALSE(keyboard().IsAltEnterPressed());
    }
}

TEST_F(KestoInputTest, KeyboardConnectionAndCodesOutsideTheTable) {
    KestoInputManager& m = start();
    host::SetKeyboardConnected(true);
    m.Update();
    EXPECT_TRUE(keyboard().IsConnected());
    host::SetKeyboardConnected(false);
    m.Update();
    EXPECT_FALSE(keyboard().IsConnected());
    for (i32 code : {-1, 256, 100000, std::numeric_limits<i32>::min()}) {
        EXPECT_FALSE(keyboard().IsHeld(code));
        EXPECT_FALSE(keyboard().IsTriggered(code));
        EXPECT_FALSE(keyboard().IsReleased(code));
    }
}

// Mouse -----------------------------------------------------------------------------------

TEST_F(KestoInputTest, MouseCopiesTheEngineCursorAndButtonsWhileConnected) {
    KestoInputManager& m = start();
    host::SetMouseConnected(true);
    host::PushMouseSample(300, 200, -1, 0b011);
    m.Update();
    KestoMouse& ms = mouse();
    EXPECT_TRUE(ms.IsConnected());
    EXPECT_TRUE(ms.IsAvailable());
    EXPECT_TRUE(ms.IsPointerConnected());
    EXPECT_TRUE(ms.IsPointerAvailable());
    EXPECT_EQ(ms.GetX(), 300.0f);
    EXPECT_EQ(ms.GetY(), 200.0f);
    EXPECT_EQ(ms.GetClampedX(), 300.0f);
    EXPECT_EQ(ms.GetWheel(), -1);
    EXPECT_TRUE(ms.IsHeld(0b001));
    EXPECT_TRUE(ms.IsTriggered(0b010));
    EXPECT_FALSE(ms.IsHeld(0b100));
    EXPECT_EQ(ms.GetScaleX(), 1.0f);
    EXPECT_EQ(ms.GetScreenWidth(), 1920.0f);
    EXPECT_EQ(ms.GetScreenHeight(), 1080.0f);

    // Disconnected: the position stays, nothing is pressed or released, the flags drop.
    host::SetMouseConnected(false);
    m.Update();
    EXPECT_FALSE(ms.IsConnected());
    EXPECT_FALSE(ms.IsPointerAvailable());
    EXPECT_EQ(ms.GetX(), 300.0f);
    EXPECT_EQ(ms.GetY(), 200.0f);
    EXPECT_EQ(ms.buttons | ms.trigger | ms.release, 0u);
    EXPECT_EQ(ms.GetWheel(), 0);
}

TEST_F(KestoInputTest, MoveToMovesTheEngineCursorByTheDifferenceAndTheCopyFollowsOnUpdate) {
    struct Case {
        i16 toX, toY;
        f32 x, y; // after the next update
    };
    const Case cases[] = {
        {100, 50, 100.0f, 50.0f},
        {100, 50, 100.0f, 50.0f}, // already there: no movement
        {0, 1080, 0.0f, 1080.0f},
        {3000, -40, 1920.0f, 0.0f}, // the engine keeps the cursor on the screen
    };
    KestoInputManager& m = start();
    host::SetMouseConnected(true);
    host::PushMouseSample(40, 10, 0, 0);
    host::PushMouseSample(0, 0, 0, 0); // the newest sample carries no movement of its own
    m.Update();
    ASSERT_EQ(mouse().GetX(), 40.0f);
    ASSERT_EQ(mouse().GetY(), 10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toX);
        const f32 fromX = mouse().GetX();
        const f32 fromY = mouse().GetY();
        const f32 pendingX = engine->mouse->pending.x;
        const f32 pendingY = engine->mouse->pending.y;
        mouse().MoveTo(c.toX, c.toY);
        EXPECT_EQ(engine->mouse->pending.x - pendingX, f32(c.toX) - fromX);
        EXPECT_EQ(engine->mouse->pending.y - pendingY, f32(c.toY) - fromY);
        EXPECT_EQ(mouse().GetX(), fromX) << "the copy moves only on the next update";
        EXPECT_EQ(mouse().GetClampedY(), fromY);
        m.Update();
        EXPECT_EQ(mouse().GetX(), c.x);
        EXPECT_EQ(mouse().GetY(), c.y);
        EXPECT_EQ(mouse().GetClampedX(), c.x);
        EXPECT_EQ(mouse().GetClampedY(), c.y);
    }
}

TEST_F(KestoInputTest, MoveByMovesWholePointsAndIgnoresValuesWithoutOne) {
    struct Case {
        f32 dx, dy;
        f32 movedX, movedY;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    const Case cases[] = {
        {2.7f, -1.9f, 2.0f, -1.0f},
        {-0.5f, 0.99f, 0.0f, 0.0f},
        {nan, 3.0f, 0.0f, 3.0f},
        {inf, -inf, 0.0f, 0.0f},
        {1e20f, 0.0f, 1e20f, 0.0f}, // far past the integer range; the engine clamps it later
    };
    KestoInputManager& m = start();
    host::SetMouseConnected(true);
    host::PushMouseSample(500, 500, 0, 0);
    host::PushMouseSample(0, 0, 0, 0);
    m.Update();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        const f32 px = engine->mouse->pending.x;
        const f32 py = engine->mouse->pending.y;
        mouse().MoveBy(c.dx, c.dy);
        EXPECT_EQ(engine->mouse->pending.x, px + c.movedX);
        EXPECT_EQ(engine->mouse->pending.y, py + c.movedY);
        m.Update();
        EXPECT_TRUE(std::isfinite(mouse().GetX()));
        EXPECT_TRUE(std::isfinite(mouse().GetY()));
    }
    EXPECT_EQ(mouse().GetX(), 1920.0f);
}

TEST_F(KestoInputTest, UpdateMouseReturnsTheCursorToTheOriginAndReleasesItsButtons) {
    KestoInputManager& m = start();
    host::SetMouseConnected(true);
    host::PushMouseSample(640, 360, 0, 0b001);
    m.Update();
    ASSERT_TRUE(mouse().IsHeld(1));
    m.UpdateMouse();
    EXPECT_EQ(mouse().GetX(), 0.0f);
    EXPECT_EQ(mouse().GetY(), 0.0f);
    EXPECT_FALSE(mouse().IsHeld(1));
    EXPECT_TRUE(mouse().IsReleased(1));
    EXPECT_EQ(m.mouseUpdateCount, 1u);
}

// End to end ------------------------------------------------------------------------------

TEST_F(KestoInputTest, ScriptedInputArrivesAtTheFrameworkDevicesOnItsFrames) {
    host::InputScript script;
    std::string error;
    ASSERT_TRUE(host::ParseInputScript("2 press A\n"
                                       "3 stick L 0.1 0.9\n"
                                       "4 release A\n"
                                       "4 press Down\n"
                                       "5 key down 57\n"     // Caps Lock
                                       "6 key down 230\n"    // right Alt
                                       "7 key down 88\n"     // keypad Enter
                                       "8 mouse move 40 10\n"
                                       "9 mouse press left\n",
                                       "framework.txt", &script, &error))
        << error;
    host::SetInputScript(script);
    KestoInputManager& m = start();
    for (i64 frame = 0; frame < 11; ++frame) {
        SCOPED_TRACE(frame);
        host::AdvanceFrame();
        m.Update();
        const Pad& p = *m.GetPad(0);
        EXPECT_EQ(p.IsHeld(OvPadButton_A), frame >= 2 && frame < 4);
        EXPECT_EQ(p.IsTriggered(OvPadButton_A), frame == 2);
        EXPECT_EQ(p.IsReleased(OvPadButton_A), frame == 4);
        EXPECT_EQ(p.IsTriggered(OvPadButton_Down), frame == 4);
        EXPECT_EQ(p.GetLeftStickX(), 0.0f) << "0.1 is inside the dead zone";
        EXPECT_NEAR(p.GetLeftStickY(), frame >= 3 ? 0.9f : 0.0f, 1e-4);
        const Keyboard& k = *m.GetKeyboard();
        EXPECT_EQ(k.IsOtherKeyPressed(), frame == 5);
        EXPECT_FALSE(k.IsHeld(KeyCode_CapsLock));
        EXPECT_EQ(k.IsHeld(KeyCode_RightAlt), frame >= 6);
        EXPECT_EQ(k.IsAltEnterPressed(), frame == 7);
        const Mouse& ms = *m.GetMouse();
        if (frame >= 8) {
            EXPECT_EQ(ms.GetX(), 40.0f);
            EXPECT_EQ(ms.GetY(), 10.0f);
        }
        EXPECT_EQ(ms.IsTriggered(1), frame == 9);
        EXPECT_EQ(ms.IsHeld(1), frame >= 9);
    }
    EXPECT_EQ(m.updateCount, 11u);
}

} // namespace
} // namespace Ov::Input::Kesto
