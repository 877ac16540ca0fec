#include <gtest/gtest.h>
#include <vector>
#include "InputTestSupport.h"
#include "ks/peripheral/NpadController.h"
#include "ks/system/System.h"

namespace ks::peripheral {
namespace {

using namespace test;
namespace host = nn::hid::host;

class LowInputTest : public InputTest {
protected:
    LowInput* make(u32 playerCount, u32 options) {
        config = InputConfig{playerCount, options};
        low = new LowInput(pool.get(), &config);
        return low;
    }
    void TearDown() override {
        delete low;
        low = nullptr;
        InputTest::TearDown();
    }
    int applets() const { return host::GetControllerSupportShowCount(); }

    InputConfig config{};
    LowInput* low = nullptr;
};

TEST_F(LowInputTest, CreatesOneControllerPerStyleAndSlot) {
    struct Case {
        u32 options;
        std::vector<const char*> playerStyles;
    };
    const Case cases[] = {
        {0, {"FullKey", "JoyDual"}},
        {InputOption::JoySingle, {"FullKey", "JoyDual", "JoyLeft", "JoyRight"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        LowInput* l = make(2, c.options);
        ASSERT_EQ(l->slots[0].controllerCount, 1);
        EXPECT_STREQ(l->slots[0].controllers[0]->getName(), "Handheld");
        EXPECT_EQ(l->slots[0].controllers[0]->getNpadId(), 0x20u);
        for (u32 s = 1; s <= 2; ++s) {
            ASSERT_EQ(l->slots[s].controllerCount, c.playerStyles.size());
            for (std::size_t i = 0; i < c.playerStyles.size(); ++i) {
                EXPECT_STREQ(l->slots[s].controllers[i]->getName(), c.playerStyles[i]);
                EXPECT_EQ(l->slots[s].controllers[i]->getNpadId(), s - 1); // player 1 is npad id 0
            }
        }
        EXPECT_EQ(l->slots[3].controllerCount, 0);
        const nn::hid::NpadStyleSet expected = (c.options & InputOption::JoySingle) ? 0x1Fu : 0x7u;
        EXPECT_EQ(nn::hid::GetSupportedNpadStyleSet(), expected);
        EXPECT_EQ(nn::hid::GetNpadJoyHoldType(), nn::hid::NpadJoyHoldType_Horizontal);
        delete low;
        low = nullptr;
    }
}

TEST_F(LowInputTest, StyleBecomesActiveOnlyWhenTouchedAndKeepsTheSlot) {
    LowInput* l = make(1, 0);
    host::SetNpadStyleSet(0, nn::hid::NpadStyleFullKey | nn::hid::NpadStyleJoyDual);
    l->poll();
    EXPECT_EQ(l->slots[1].anyConnected, 1);
    EXPECT_EQ(l->slots[1].activeIndex, -1) << "connected but untouched";

    // A stick movement of exactly 1/255 is not use; just above it is. The dual style (index
    // 1) reads the same npad, but full key comes first.
    host::SetNpadStyleSet(0, nn::hid::NpadStyleJoyDual);
    host::SetNpadStick(0, 0, 128, 0); // 128/32767 = 0.0039063 < 1/255 = 0.0039216
    l->poll();
    EXPECT_EQ(l->slots[1].activeIndex, -1);
    host::SetNpadStick(0, 0, 129, 0);
    l->poll();
    EXPECT_EQ(l->slots[1].activeIndex, 1);

    // A second style that is used cannot take over while the first stays connected.
    host::SetNpadStyleSet(0, nn::hid::NpadStyleJoyDual | nn::hid::NpadStyleFullKey);
    host::PressNpadButtons(0, bit(nn::hid::NpadButton_A));
    l->poll();
    EXPECT_EQ(l->slots[1].activeIndex, 1);

    // Once it disconnects, the used full-key style takes the slot in the same poll.
    host::SetNpadStyleSet(0, nn::hid::NpadStyleFullKey);
    l->poll();
    EXPECT_EQ(l->slots[1].activeIndex, 0);
}

TEST_F(LowInputTest, SinglePlayerSelectsTheOnlyPadAndAsksWhenASecondAppears) {
    LowInput* l = make(1, ProgramOptions);
    l->poll(); // only the virtual handheld pad
    EXPECT_EQ(l->selectedSlot, 0);
    EXPECT_EQ(applets(), 0);
    l->poll();
    EXPECT_EQ(applets(), 0);

    host::SetNpadStyleSet(0, nn::hid::NpadStyleFullKey);
    host::SetControllerSupportAnswer(0);
    l->poll();
    EXPECT_EQ(applets(), 1);
    EXPECT_TRUE(host::GetLastControllerSupportArg().enableSingleMode);
    EXPECT_EQ(l->selectedSlot, 1) << "player 1 (id 0) is slot 1";
    EXPECT_EQ(l->shortageFrames, 0u);

    // Selected player 1 with the handheld idle beside it: no applet; the handheld in use: applet.
    l->poll();
    EXPECT_EQ(applets(), 1);
    host::PressNpadButtons(nn::hid::NpadId_Handheld, bit(nn::hid::NpadButton_B));
    l->poll(); // the handheld style becomes active in this poll and reads as in use
    EXPECT_EQ(applets(), 2);
}

TEST_F(LowInputTest, MissingSelectedPadAsksOnThe31stPoll) {
    LowInput* l = make(1, ProgramOptions);
    l->poll();
    ASSERT_EQ(l->selectedSlot, 0);
    host::SetNpadStyleSet(nn::hid::NpadId_Handheld, 0);
    for (int i = 1; i <= 30; ++i) {
        l->poll();
        EXPECT_EQ(l->shortageFrames, u32(i));
    }
    EXPECT_EQ(applets(), 0);
    l->poll();
    EXPECT_EQ(applets(), 1);
    EXPECT_EQ(l->shortageFrames, 0u);
    EXPECT_EQ(l->selectedSlot, 0) << "the applet answered the handheld";
    // Still missing: the count starts again and the applet returns 31 polls later.
    for (int i = 0; i < 30; ++i)
        l->poll();
    EXPECT_EQ(applets(), 1);
    l->poll();
    EXPECT_EQ(applets(), 2);
}

TEST_F(LowInputTest, NothingConnectedAsksAtOnceAndKeepsTheAnswer) {
    host::SetNpadStyleSet(nn::hid::NpadId_Handheld, 0);
    host::SetControllerSupportAnswer(0);
    LowInput* l = make(1, ProgramOptions);
    l->poll();
    EXPECT_EQ(applets(), 1);
    EXPECT_EQ(l->selectedSlot, 1);
    for (int i = 0; i < 30; ++i)
        l->poll();
    EXPECT_EQ(applets(), 1);
    l->poll();
    EXPECT_EQ(applets(), 2);
}

TEST_F(LowInputTest, AppletAnswerChoosesTheSlot) {
    struct Case {
        nn::hid::NpadIdType answer;
        i8 slot;
    };
    const Case cases[] = {{0x20, 0}, {0, 1}, {3, 4}, {7, 8}, {0x11, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        nn::hid::host::ResetForTest();
        host::SetNpadStyleSet(nn::hid::NpadId_Handheld, 0);
        host::SetControllerSupportAnswer(c.answer);
        LowInput* l = make(1, ProgramOptions);
        l->poll();
        EXPECT_EQ(l->selectedSlot, c.slot);
        delete low;
        low = nullptr;
    }
}

struct BlockingListener : ks::system::SystemEventHandler {
    bool block = true;
    int begins = 0;
    int ends = 0;
    bool isAppletBlocked() override { return block; }
    bool onAppletBegin() override { return ++begins, false; }
    bool onAppletEnd() override { return ++ends, false; }
};

TEST_F(LowInputTest, BlockedAppletIsAskedForAgainNextPoll) {
    BlockingListener listener;
    auto& events = ks::system::System::getInstance().getEvents();
    ASSERT_TRUE(events.addListener(&listener));
    host::SetNpadStyleSet(nn::hid::NpadId_Handheld, 0);
    LowInput* l = make(1, ProgramOptions);
    l->poll();
    l->poll();
    EXPECT_EQ(applets(), 0);
    EXPECT_EQ(l->selectedSlot, -1);
    listener.block = false;
    l->poll();
    EXPECT_EQ(applets(), 1);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    events.removeListener(&listener);
}

TEST_F(LowInputTest, MultiPlayerAsksOnlyWhenEnabledAndShortForMoreThanTheLimit) {
    host::SetNpadStyleSet(nn::hid::NpadId_Handheld, 0);
    LowInput* l = make(2, 0);
    for (int i = 0; i < 40; ++i)
        l->poll();
    EXPECT_EQ(applets(), 0) << "the applet is off until the framework enables it";
    l->setControllerSupport(true, 30);
    l->resetControllerShortage();
    for (int i = 0; i < 30; ++i)
        l->poll();
    EXPECT_EQ(applets(), 0);
    l->poll();
    EXPECT_EQ(applets(), 1);
    const nn::hid::ControllerSupportArg arg = host::GetLastControllerSupportArg();
    EXPECT_EQ(arg.playerCountMin, 1);
    EXPECT_EQ(arg.playerCountMax, 2);
    EXPECT_FALSE(arg.enableSingleMode);
    EXPECT_EQ(l->selectedSlot, -1);
}

nn::hid::GestureState gesture(i32 type, float scale = 1.0f, float angle = 0.0f) {
    nn::hid::GestureState g{};
    g.type = type;
    g.scale = scale;
    g.rotationAngle = angle;
    g.pointCount = 2;
    g.points[0] = {10, 20};
    g.points[1] = {30, 40};
    return g;
}

TEST_F(LowInputTest, GestureHistoryKeepsTheNewestThirty) {
    LowInput* l = make(1, ProgramOptions);
    // More than one buffer's worth between polls is lost on the console too; 10 per poll.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 10; ++i)
            host::PushGesture(gesture(nn::hid::GestureType_Tap));
        host::PushGesture(gesture(nn::hid::GestureType_Pan)); // never recorded
        l->poll();
    }
    EXPECT_EQ(l->gestureHistoryCount, 30u);
    EXPECT_EQ(l->newestGestureSampling, 44);
    EXPECT_EQ(l->previousGestureSampling, 33);
    // Newest first: the newest recorded tap has sampling number 43 (44 is the pan).
    ASSERT_NE(l->gestureHistoryHead, nullptr);
    EXPECT_EQ(l->gestureHistoryHead->state.samplingNumber, 43);
    EXPECT_EQ(l->gestureHistoryTail->state.samplingNumber, 43 - 29 - 2); // two pans lie between
    EXPECT_EQ(l->gesturePointCount, 2u);
    int walked = 0;
    for (GestureEvent* e = l->gestureHistoryHead; e != nullptr; e = e->next)
        ++walked;
    EXPECT_EQ(walked, 30);
}

TEST_F(LowInputTest, PinchIsClampedAndRotationWraps) {
    LowInput* l = make(1, ProgramOptions);
    host::PushGesture(gesture(nn::hid::GestureType_Pinch, 3.0f));
    host::PushGesture(gesture(nn::hid::GestureType_Pinch, 3.0f));
    host::PushGesture(gesture(nn::hid::GestureType_Rotate, 1.0f, 200.0f));
    host::PushGesture(gesture(nn::hid::GestureType_Rotate, 1.0f, 200.0f));
    l->poll();
    EXPECT_FLOAT_EQ(l->pinchScale, 2.0f);
    EXPECT_FLOAT_EQ(l->rotationAngle, 40.0f);
    host::PushGesture(gesture(nn::hid::GestureType_Pinch, 0.1f));
    host::PushGesture(gesture(nn::hid::GestureType_Rotate, 1.0f, -500.0f));
    l->poll();
    EXPECT_FLOAT_EQ(l->pinchScale, 0.5f);
    EXPECT_FLOAT_EQ(l->rotationAngle, -100.0f); // 40 - 500 = -460, wrapped once
    // Sampling numbers already seen are not processed again.
    l->poll();
    EXPECT_FLOAT_EQ(l->pinchScale, 0.5f);
    EXPECT_EQ(l->gestureHistoryCount, 6u);
}

TEST_F(LowInputTest, MouseSumsTheMovementOfEverySampleSinceThePreviousPoll) {
    LowInput* l = make(1, ProgramOptions);
    host::SetMouseConnected(true);
    l->poll();
    host::PushMouseSample(5, 1, 1, 0);
    host::PushMouseSample(7, -3, 0, 0);
    host::PushMouseSample(-2, 10, 2, 1);
    l->poll();
    ASSERT_NE(l->mouse, nullptr);
    EXPECT_EQ(l->mouse->state.deltaX, 10);
    EXPECT_EQ(l->mouse->state.deltaY, 8);
    EXPECT_EQ(l->mouse->state.wheelDelta, 3);
    EXPECT_EQ(l->mouse->state.x, 10) << "position of the newest sample";
    EXPECT_EQ(l->mouse->state.buttons, 1u);
    EXPECT_TRUE(l->isDeviceConnected(4));
    l->poll(); // no new sample: the newest one again, with no movement of its own
    EXPECT_EQ(l->mouse->state.deltaX, 0);
    EXPECT_EQ(l->mouse->state.deltaY, 0);
    EXPECT_EQ(l->mouse->state.wheelDelta, 0);
    EXPECT_EQ(l->mouse->state.x, 10);
    EXPECT_EQ(l->mouse->state.buttons, 1u);
    host::SetMouseConnected(false);
    l->poll();
    EXPECT_FALSE(l->isDeviceConnected(4));
}

TEST_F(LowInputTest, DeviceConnectionKinds) {
    LowInput* bare = make(1, 0);
    EXPECT_FALSE(bare->isDeviceConnected(4));
    EXPECT_FALSE(bare->isDeviceConnected(5));
    EXPECT_TRUE(bare->isDeviceConnected(0));
    EXPECT_EQ(bare->getPlayerCount(), 1u);
    delete low;
    LowInput* l = make(3, ProgramOptions);
    EXPECT_EQ(l->getPlayerCount(), 1u) << "single-player mode reads one slot";
    EXPECT_FALSE(l->isDeviceConnected(5)) << "no keyboard sample yet";
    l->poll();
    EXPECT_TRUE(l->isDeviceConnected(5));
    host::SetKeyboardConnected(false);
    l->poll();
    EXPECT_FALSE(l->isDeviceConnected(5));
}

TEST_F(LowInputTest, DestroyingReturnsEveryBlock) {
    const u64 before = pool->getTotalFreeSize();
    LowInput* l = make(8, ProgramOptions | InputOption::JoySingle);
    EXPECT_LT(pool->getTotalFreeSize(), before);
    host::PushGesture(gesture(nn::hid::GestureType_Tap));
    l->poll();
    delete low;
    low = nullptr;
    EXPECT_EQ(pool->getTotalFreeSize(), before);
    EXPECT_EQ(LowInput::getInstance(), nullptr);
}

} // namespace
} // namespace ks::peripheral
