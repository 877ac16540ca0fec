#include <gtest/gtest.h>
#include <cstring>
#include "InputTestSupport.h"
#include "ks/peripheral/InputSynchronizer.h"
#include "ks/peripheral/KeyCode.h"
#include "nn/hid/InputScript.h"

namespace ks::peripheral {
namespace {

using namespace test;
namespace host = nn::hid::host;

constexpr u32 PadMouseKeys = InputUpdateFlag::Pad | InputUpdateFlag::Mouse | InputUpdateFlag::Keyboard;

class InputManagerTest : public InputTest {
protected:
    InputManager* make(u32 playerCount, u32 options) {
        config = InputConfig{playerCount, options};
        manager = new InputManager(pool.get(), &config, 0);
        return manager;
    }
    void TearDown() override {
        delete manager;
        manager = nullptr;
        InputTest::TearDown();
    }

    InputConfig config{};
    InputManager* manager = nullptr;
};

TEST_F(InputManagerTest, ConstructionPublishesAndWiresEverything) {
    InputManager* m = make(1, ProgramOptions);
    ASSERT_TRUE(m->isReady());
    EXPECT_EQ(InputManager::getInstance(), m);
    EXPECT_EQ(LowInput::getInstance(), m->lowInput);
    EXPECT_FLOAT_EQ(m->pads->repeatDelay, 0.5f);
    EXPECT_FLOAT_EQ(m->pads->repeatInterval, 1.0f / 15.0f);
    ks::thread::Thread& t = m->synchronizer->getThread();
    EXPECT_STREQ(t.getName(), "InputSynchronizer");
    EXPECT_EQ(t.getPriority(), 15);
    EXPECT_EQ(t.getStackSize(), 0x2000u);
    EXPECT_EQ(t.getCoreMask(), 7);
    EXPECT_FALSE(t.isCreated()) << "created but never started";
    delete manager;
    manager = nullptr;
    EXPECT_EQ(InputManager::getInstance(), nullptr);
    EXPECT_EQ(LowInput::getInstance(), nullptr);
}

TEST_F(InputManagerTest, ThreadedModeSamplesOnItsOwnThreadAndStops) {
    config = InputConfig{1, ProgramOptions};
    manager = new InputManager(pool.get(), &config, 1);
    EXPECT_TRUE(manager->synchronizer->getThread().isCreated());
    host::PressNpadButtons(nn::hid::NpadId_Handheld, nn::hid::NpadButtonBit(nn::hid::NpadButton_A));
    // The synchroniser's thread selects the pad and makes its style active; wait for it.
    for (int i = 0; i < 2000 && manager->getPadState(0).hold == 0; ++i) {
        manager->update(InputUpdateFlag::Pad, 1.0f / 60.0f);
        nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    }
    EXPECT_EQ(manager->getPadState(0).hold, padButtonBit(PadButton::A));
    delete manager; // must return: the loop is told to end
    manager = nullptr;
}

TEST_F(InputManagerTest, RepeatFirstAfterDelayPlusIntervalThenEveryInterval) {
    InputManager* m = make(1, ProgramOptions);
    const f32 dt = 1.0f / 64.0f; // exact in binary, so the frame numbers are exact too
    host::PressNpadButtons(nn::hid::NpadId_Handheld, nn::hid::NpadButtonBit(nn::hid::NpadButton_A));
    std::vector<int> repeats;
    for (int frame = 1; frame <= 48; ++frame) {
        m->update(PadMouseKeys, dt);
        const PadState s = m->getPadState(0);
        ASSERT_EQ(s.hold, padButtonBit(PadButton::A));
        if (s.repeat != 0) repeats.push_back(frame);
        EXPECT_EQ(s.trigger != 0, frame == 1);
    }
    // Press frame; 37/64 s is the first time at or past 0.5 + 1/15; then every 5 frames
    // (5/64 s is the first multiple of 1/64 at or past 1/15).
    EXPECT_EQ(repeats, (std::vector<int>{1, 37, 42, 47}));
}

TEST_F(InputManagerTest, HeldForExactlyTheDelayHasNotRepeated) {
    InputManager* m = make(1, ProgramOptions);
    host::PressNpadButtons(nn::hid::NpadId_Handheld, nn::hid::NpadButtonBit(nn::hid::NpadButton_B));
    const u32 b = padButtonBit(PadButton::B);
    const u32 expected[] = {b, 0, b, b}; // held 0.25, 0.5, 0.75 (repeat), then 0.5 + 0.25
    for (u32 e : expected) {
        m->update(PadMouseKeys, 0.25f);
        EXPECT_EQ(m->getPadState(0).repeat, e);
    }
}

TEST_F(InputManagerTest, ReleaseThenPressInConsecutiveFramesRestartsTheTimer) {
    InputManager* m = make(1, ProgramOptions);
    const nn::hid::NpadButtonSet a = nn::hid::NpadButtonBit(nn::hid::NpadButton_A);
    const u32 bitA = padButtonBit(PadButton::A);
    host::PressNpadButtons(nn::hid::NpadId_Handheld, a);
    for (int i = 0; i < 3; ++i)
        m->update(PadMouseKeys, 0.2f); // timer 0.6: not yet repeating
    host::ReleaseNpadButtons(nn::hid::NpadId_Handheld, a);
    m->update(PadMouseKeys, 0.2f);
    PadState s = m->getPadState(0);
    EXPECT_EQ(s.release, bitA);
    EXPECT_EQ(s.hold, 0u);
    EXPECT_EQ(s.previousHold, bitA);
    host::PressNpadButtons(nn::hid::NpadId_Handheld, a);
    m->update(PadMouseKeys, 0.2f);
    s = m->getPadState(0);
    EXPECT_EQ(s.trigger, bitA);
    EXPECT_EQ(s.repeat, bitA);
    EXPECT_EQ(s.release, 0u);
    EXPECT_FLOAT_EQ(m->pads->repeatTimers[0][PadButton::A], 0.2f);
}

TEST_F(InputManagerTest, PadFlagClearReportsHeldButtonsAsReleased) {
    InputManager* m = make(1, ProgramOptions);
    host::PressNpadButtons(nn::hid::NpadId_Handheld, nn::hid::NpadButtonBit(nn::hid::NpadButton_X));
    m->update(PadMouseKeys, 1.0f / 60.0f);
    m->update(InputUpdateFlag::Mouse, 1.0f / 60.0f);
    const PadState s = m->getPadState(0);
    EXPECT_EQ(s.hold, 0u);
    EXPECT_EQ(s.release, padButtonBit(PadButton::X));
    EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(m->getPadState(-1).release, padButtonBit(PadButton::X));
}

TEST_F(InputManagerTest, MergeOrsButtonsAndTheLowerPadWinsEqualSticks) {
    // Two player pads, no single-player selection.
    InputManager* m = make(2, InputOption::Mouse | InputOption::Keyboard);
    host::SetNpadStyleSet(0, nn::hid::NpadStyleFullKey);
    host::SetNpadStyleSet(1, nn::hid::NpadStyleFullKey);
    struct Case {
        i32 first;
        i32 second;
        f32 merged;
    };
    const Case cases[] = {
        {16384, -16384, 16384 / 32767.0f},  // equal magnitudes: the first pad
        {16384, -22937, -22937 / 32767.0f}, // the larger magnitude wins
        {0, 5, 5 / 32767.0f},
    };
    host::PressNpadButtons(0, nn::hid::NpadButtonBit(nn::hid::NpadButton_A));
    host::PressNpadButtons(1, nn::hid::NpadButtonBit(nn::hid::NpadButton_B));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        host::SetNpadStick(0, 0, c.first, 0);
        host::SetNpadStick(1, 0, c.second, 0);
        m->update(PadMouseKeys, 1.0f / 60.0f);
        const PadState merged = m->getPadState(-1);
        EXPECT_FLOAT_EQ(merged.leftStickX, c.merged);
        EXPECT_EQ(merged.hold, padButtonBit(PadButton::A) | padButtonBit(PadButton::B));
        EXPECT_EQ(merged.valid, 0);
        EXPECT_EQ(m->getPadState(1).hold, padButtonBit(PadButton::B));
    }
}

TEST_F(InputManagerTest, PadStateIndexes) {
    InputManager* m = make(1, ProgramOptions);
    host::PressNpadButtons(nn::hid::NpadId_Handheld, nn::hid::NpadButtonBit(nn::hid::NpadButton_A));
    m->update(PadMouseKeys, 0.1f);
    for (i32 index : {-1, -100})
        EXPECT_EQ(m->getPadState(index).hold, padButtonBit(PadButton::A));
    EXPECT_EQ(m->getPadState(0).valid, 1);
    for (i32 index : {8, 9, 1000}) {
        const PadState s = m->getPadState(index);
        const PadState zero{};
        EXPECT_EQ(std::memcmp(&s, &zero, sizeof(s)), 0);
    }
}

TEST_F(InputManagerTest, MouseStaysInsideTheScreenAndDoesNotAccumulatePastTheEdge) {
    InputManager* m = make(1, ProgramOptions);
    host::SetMouseConnected(true);
    struct Step {
        i32 dx;
        i32 dy;
        f32 x;
        f32 y;
    };
    const Step steps[] = {
        {-500, -20, 0.0f, 0.0f},
        {30, 40, 30.0f, 40.0f},
        {5000, 5000, 1920.0f, 1080.0f},
        {-20, -80, 1900.0f, 1000.0f},
    };
    for (const Step& s : steps) {
        host::PushMouseSample(s.dx, s.dy, 0, 0);
        m->update(PadMouseKeys, 1.0f / 60.0f);
        EXPECT_FLOAT_EQ(m->getMouseState().x, s.x);
        EXPECT_FLOAT_EQ(m->getMouseState().y, s.y);
    }
    // moveMouse goes to the pending record; the next step clamps it.
    m->moveMouse(100.0f, -2000.0f);
    m->update(PadMouseKeys, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m->getMouseState().x, 1920.0f);
    EXPECT_FLOAT_EQ(m->getMouseState().y, 0.0f);
}

TEST_F(InputManagerTest, MouseButtonsEdgesAndDisconnection) {
    InputManager* m = make(1, ProgramOptions);
    host::SetMouseConnected(true);
    host::PushMouseSample(100, 50, 2, 0b101);
    m->update(PadMouseKeys, 1.0f / 60.0f);
    MouseState s = m->getMouseState();
    EXPECT_EQ(s.buttons, 0b101u);
    EXPECT_EQ(s.trigger, 0b101u);
    EXPECT_EQ(s.wheel, 2);
    EXPECT_EQ(s.valid, 1u);
    EXPECT_TRUE(m->isDeviceConnected(4));

    host::SetMouseConnected(false);
    m->update(PadMouseKeys, 1.0f / 60.0f);
    s = m->getMouseState();
    EXPECT_FLOAT_EQ(s.x, 100.0f) << "a disconnected mouse keeps its position";
    EXPECT_FLOAT_EQ(s.y, 50.0f);
    EXPECT_EQ(s.buttons, 0u);
    EXPECT_EQ(s.release, 0b101u);
    EXPECT_FALSE(m->isDeviceConnected(4));

    // Flags 0: the pending record is cleared, the cursor back at the origin.
    host::SetMouseConnected(true);
    host::PushMouseSample(0, 0, 0, 1);
    m->update(PadMouseKeys, 1.0f / 60.0f);
    m->updateMouse(0);
    s = m->getMouseState();
    EXPECT_FLOAT_EQ(s.x, 0.0f);
    EXPECT_EQ(s.release, 1u);
    EXPECT_EQ(s.valid, 0u);
}

TEST_F(InputManagerTest, KeyTableFollowsTheBoardsLayoutColumn) {
    struct Case {
        nn::kpr::host::KeyboardLayout board;
        int usage;
        u8 code;
    };
    const Case cases[] = {
        {nn::kpr::host::KeyboardLayout_UnitedStates, 47, KeyCode_LeftBracket},
        {nn::kpr::host::KeyboardLayout_Japanese, 48, KeyCode_LeftBracket},
        {nn::kpr::host::KeyboardLayout_Japanese, 47, KeyCode_AtSign},
        {nn::kpr::host::KeyboardLayout_UnitedStates, 40, KeyCode_Enter},
        {nn::kpr::host::KeyboardLayout_Japanese, 137, KeyCode_Yen},
        {nn::kpr::host::KeyboardLayout_UnitedStates, 137, KeyCode_None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usage);
        nn::hid::host::ResetForTest();
        nn::kpr::host::SetKeyboardLayout(c.board);
        InputManager* m = make(1, ProgramOptions);
        host::SetKey(c.usage, true);
        m->update(PadMouseKeys, 1.0f / 60.0f);
        const KeyState* keys = m->getKeyTable();
        if (c.code != KeyCode_None) {
            EXPECT_EQ(keys[c.code].held, 1);
            EXPECT_EQ(keys[c.code].pressed, 1);
        }
        int heldCount = 0;
        for (int k = 1; k < KeyTableSize; ++k)
            heldCount += keys[k].held;
        EXPECT_EQ(heldCount, c.code != KeyCode_None ? 1 : 0);
        m->update(PadMouseKeys, 1.0f / 60.0f);
        if (c.code != KeyCode_None) {
            EXPECT_EQ(keys[c.code].pressed, 0);
            EXPECT_EQ(keys[c.code].held, 1);
        }
        host::SetKey(c.usage, false);
        m->update(PadMouseKeys, 1.0f / 60.0f);
        if (c.code != KeyCode_None) {
            EXPECT_EQ(keys[c.code].released, 1);
        }
        delete manager;
        manager = nullptr;
    }
}

TEST_F(InputManagerTest, KeyTableWithoutTheKeyboardFlagKeepsItsContents) {
    InputManager* m = make(1, ProgramOptions);
    host::SetKey(4, true); // A
    m->update(PadMouseKeys, 1.0f / 60.0f);
    host::SetKey(4, false);
    m->update(InputUpdateFlag::Pad, 1.0f / 60.0f);
    EXPECT_EQ(m->getKeyTable()[KeyCode_A].held, 1);
    EXPECT_EQ(m->getKeyTable()[KeyCode_A].pressed, 1);
}

TEST_F(InputManagerTest, LaterUsageWithTheSameCodeOverwritesAnEarlierOne) {
    InputManager* m = make(1, ProgramOptions);
    // Usages 49 and 50 both give the backslash code; 50 is scanned after 49.
    host::SetKey(50, true);
    m->update(PadMouseKeys, 1.0f / 60.0f);
    host::SetKey(50, false);
    host::SetKey(49, true);
    m->update(PadMouseKeys, 1.0f / 60.0f);
    const KeyState& k = m->getKeyTable()[KeyCode_Backslash];
    EXPECT_EQ(k.held, 0);
    EXPECT_EQ(k.released, 1);
}

TEST_F(InputManagerTest, TouchFrameAndGestureFlags) {
    InputManager* m = make(1, ProgramOptions);
    const nn::hid::host::Finger fingers[] = {{7, 100, 200}};
    host::SetTouches(fingers, 1);
    nn::hid::GestureState pinch{};
    pinch.type = nn::hid::GestureType_Pinch;
    pinch.scale = 1.5f;
    host::PushGesture(pinch);
    m->update(InputUpdateFlag::Touch, 1.0f / 60.0f);
    const TouchFrame& f = m->getTouchStates().frames[0];
    EXPECT_EQ(f.pointCount, 16);
    EXPECT_FLOAT_EQ(f.points[0].x, 100.0f);
    EXPECT_FLOAT_EQ(f.points[0].y, 200.0f);
    EXPECT_EQ(f.points[0].started, 1);
    EXPECT_EQ(f.points[0].touching, 1);
    EXPECT_EQ(f.points[1].touching, 1) << "an empty slot is not ended";
    EXPECT_EQ(f.gestureFlags, GestureFlag::Pinch);
    EXPECT_EQ(f.pinchDirection, 1);

    host::SetTouches(nullptr, 0);
    m->update(InputUpdateFlag::Touch, 1.0f / 60.0f);
    EXPECT_EQ(f.points[0].ended, 1);
    EXPECT_EQ(f.points[0].touching, 0);
    EXPECT_EQ(f.gestureFlags, 0) << "no new gesture this frame";

    const i32 types[] = {nn::hid::GestureType_Tap, nn::hid::GestureType_Press, nn::hid::GestureType_Swipe,
                         nn::hid::GestureType_Rotate};
    const u8 flags[] = {GestureFlag::Tap, GestureFlag::Press, GestureFlag::Swipe, GestureFlag::Rotate};
    for (int i = 0; i < 4; ++i) {
        nn::hid::GestureState g{};
        g.type = types[i];
        g.scale = 1.0f;
        host::PushGesture(g);
        m->update(InputUpdateFlag::Touch, 1.0f / 60.0f);
        EXPECT_EQ(f.gestureFlags, flags[i]);
    }
    m->update(InputUpdateFlag::Pad, 1.0f / 60.0f);
    EXPECT_EQ(f.pointCount, 0) << "frames are cleared without the touch flag";
}

TEST_F(InputManagerTest, ScriptedInputArrivesOnItsFrames) {
    host::InputScript script;
    std::string error;
    ASSERT_TRUE(host::ParseInputScript("# walk right, then confirm\n"
                                       "3 stick L 1.0 0\n"
                                       "5 press A\n"
                                       "6 release A\n"
                                       "6 stick L 0 0\n"
                                       "8 key down 40\n"
                                       "9 key up 40\n",
                                       "walk.txt", &script, &error))
        << error;
    host::SetInputScript(script);
    InputManager* m = make(1, ProgramOptions);
    for (i64 frame = 0; frame < 11; ++frame) {
        host::AdvanceFrame();
        ASSERT_EQ(host::GetFrame(), frame);
        m->update(PadMouseKeys, 1.0f / 60.0f);
        const PadState s = m->getPadState(0);
        SCOPED_TRACE(frame);
        EXPECT_EQ(s.trigger != 0, frame == 5);
        EXPECT_EQ(s.release != 0, frame == 6);
        EXPECT_FLOAT_EQ(s.leftStickX, frame >= 3 && frame < 6 ? 1.0f : 0.0f);
        EXPECT_EQ(m->getKeyTable()[KeyCode_Enter].pressed, frame == 8 ? 1 : 0);
        EXPECT_EQ(m->getKeyTable()[KeyCode_Enter].released, frame == 9 ? 1 : 0);
    }
}

TEST_F(InputManagerTest, ExhaustedPoolGivesAManagerThatDoesNothing) {
    TestPool tiny(4096);
    config = InputConfig{1, ProgramOptions};
    InputManager m(tiny.get(), &config, 0);
    EXPECT_FALSE(m.isReady());
    m.update(PadMouseKeys, 0.1f);
    m.updateMouse(InputUpdateFlag::Mouse);
    m.moveMouse(1.0f, 1.0f);
    EXPECT_EQ(m.getPadState(0).hold, 0u);
}

} // namespace
} // namespace ks::peripheral
