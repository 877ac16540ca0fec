#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "InputTestSupport.h"
#include "ks/peripheral/NpadController.h"
#include "ks/util/LittleEndian.h"

namespace ks::peripheral {
namespace {

using namespace test;
namespace host = nn::hid::host;
using NpadControllerTest = InputTest;

template <class Style> std::unique_ptr<INpadController> attach(nn::hid::NpadIdType id) {
    host::SetNpadStyleSet(id, Style::styleBit);
    return std::make_unique<NpadController<Style>>(id);
}

PadState read(INpadController& c) {
    c.update();
    PadState s{};
    c.readState(&s);
    return s;
}

TEST_F(NpadControllerTest, ButtonsLandOnTheEngineBitsPerStyleAndHold) {
    struct Case {
        const char* what;
        nn::hid::NpadStyleSet style;
        nn::hid::NpadJoyHoldType hold;
        nn::hid::NpadButton console;
        i32 padBit; // -1: not reported
    };
    using H = nn::hid::NpadJoyHoldType;
    const H V = nn::hid::NpadJoyHoldType_Vertical, Z = nn::hid::NpadJoyHoldType_Horizontal;
    const Case cases[] = {
        {"full key A", nn::hid::NpadStyleFullKey, Z, nn::hid::NpadButton_A, PadButton::A},
        {"full key Minus", nn::hid::NpadStyleFullKey, Z, nn::hid::NpadButton_Minus, PadButton::Minus},
        {"full key Left", nn::hid::NpadStyleFullKey, Z, nn::hid::NpadButton_Left, PadButton::Left},
        {"handheld ZR", nn::hid::NpadStyleHandheld, Z, nn::hid::NpadButton_ZR, PadButton::ZR},
        {"dual right SR", nn::hid::NpadStyleJoyDual, Z, nn::hid::NpadButton_RightSR, PadButton::RightSR},
        {"right horizontal A", nn::hid::NpadStyleJoyRight, Z, nn::hid::NpadButton_A, PadButton::B},
        {"right horizontal X", nn::hid::NpadStyleJoyRight, Z, nn::hid::NpadButton_X, PadButton::A},
        {"right horizontal R", nn::hid::NpadStyleJoyRight, Z, nn::hid::NpadButton_R, -1},
        {"right horizontal SL", nn::hid::NpadStyleJoyRight, Z, nn::hid::NpadButton_RightSL, PadButton::L},
        {"right horizontal StickR", nn::hid::NpadStyleJoyRight, Z, nn::hid::NpadButton_StickR, PadButton::StickL},
        {"right vertical A", nn::hid::NpadStyleJoyRight, V, nn::hid::NpadButton_A, PadButton::A},
        {"right vertical ZR", nn::hid::NpadStyleJoyRight, V, nn::hid::NpadButton_ZR, PadButton::ZR},
        {"left horizontal Up", nn::hid::NpadStyleJoyLeft, Z, nn::hid::NpadButton_Up, PadButton::Y},
        {"left horizontal Down", nn::hid::NpadStyleJoyLeft, Z, nn::hid::NpadButton_Down, PadButton::A},
        {"left horizontal Minus", nn::hid::NpadStyleJoyLeft, Z, nn::hid::NpadButton_Minus, PadButton::Plus},
        {"left horizontal ZL", nn::hid::NpadStyleJoyLeft, Z, nn::hid::NpadButton_ZL, -1},
        {"left horizontal SR", nn::hid::NpadStyleJoyLeft, Z, nn::hid::NpadButton_LeftSR, PadButton::R},
        {"left vertical Right", nn::hid::NpadStyleJoyLeft, V, nn::hid::NpadButton_Right, PadButton::A},
        {"left vertical SL", nn::hid::NpadStyleJoyLeft, V, nn::hid::NpadButton_LeftSL, PadButton::LeftSL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::ResetForTest();
        nn::hid::SetNpadJoyHoldType(c.hold);
        host::SetNpadStyleSet(0, c.style);
        host::SetNpadButtons(0, nn::hid::NpadButtonBit(c.console));
        std::unique_ptr<INpadController> ctl;
        switch (c.style) {
        case nn::hid::NpadStyleFullKey:
            ctl = std::make_unique<NpadController<NpadFullKey>>(0);
            break;
        case nn::hid::NpadStyleHandheld:
            host::SetNpadStyleSet(0x20, c.style);
            host::SetNpadButtons(0x20, nn::hid::NpadButtonBit(c.console));
            ctl = std::make_unique<NpadController<NpadHandheld>>(0);
            break;
        case nn::hid::NpadStyleJoyDual:
            ctl = std::make_unique<NpadController<NpadJoyDual>>(0);
            break;
        case nn::hid::NpadStyleJoyLeft:
            ctl = std::make_unique<NpadController<NpadJoyLeft>>(0);
            break;
        default:
            ctl = std::make_unique<NpadController<NpadJoyRight>>(0);
            break;
        }
        const PadState s = read(*ctl);
        EXPECT_EQ(s.hold, c.padBit < 0 ? 0u : padButtonBit(u32(c.padBit)));
        EXPECT_EQ(s.valid, 1);
    }
}

TEST_F(NpadControllerTest, SticksScaleToUnitWithoutDeadZone) {
    struct Case {
        nn::hid::NpadStyleSet style;
        nn::hid::NpadJoyHoldType hold;
        i32 x, y;
        f32 lx, ly, rx;
    };
    const auto V = nn::hid::NpadJoyHoldType_Vertical, Z = nn::hid::NpadJoyHoldType_Horizontal;
    const Case cases[] = {
        {nn::hid::NpadStyleFullKey, Z, 32767, -32767, 1.0f, -1.0f, 1.0f},
        {nn::hid::NpadStyleFullKey, Z, 1, 0, 1.0f / 32767.0f, 0.0f, 1.0f / 32767.0f},
        {nn::hid::NpadStyleJoyLeft, V, 1000, 2000, 1000 / 32767.0f, 2000 / 32767.0f, 0.0f},
        {nn::hid::NpadStyleJoyLeft, Z, 1000, 2000, -2000 / 32767.0f, 1000 / 32767.0f, 0.0f},
        {nn::hid::NpadStyleJoyRight, Z, 1000, 2000, 2000 / 32767.0f, -1000 / 32767.0f, 0.0f},
        {nn::hid::NpadStyleJoyRight, V, 1000, 2000, 1000 / 32767.0f, 2000 / 32767.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " hold " << c.hold);
        host::ResetForTest();
        nn::hid::SetNpadJoyHoldType(c.hold);
        host::SetNpadStyleSet(1, c.style);
        // Both sticks set; a single Joy-Con only reads its own.
        host::SetNpadStick(1, 0, c.x, c.y);
        host::SetNpadStick(1, 1, c.x, c.y);
        std::unique_ptr<INpadController> ctl;
        if (c.style == nn::hid::NpadStyleFullKey)
            ctl = std::make_unique<NpadController<NpadFullKey>>(1);
        else if (c.style == nn::hid::NpadStyleJoyLeft)
            ctl = std::make_unique<NpadController<NpadJoyLeft>>(1);
        else
            ctl = std::make_unique<NpadController<NpadJoyRight>>(1);
        const PadState s = read(*ctl);
        EXPECT_FLOAT_EQ(s.leftStickX, c.lx);
        EXPECT_FLOAT_EQ(s.leftStickY, c.ly);
        EXPECT_FLOAT_EQ(s.rightStickX, c.rx);
    }
}

TEST_F(NpadControllerTest, DisconnectedStyleReadsEmptyButValid) {
    host::SetNpadButtons(0, ~0ull);
    host::SetNpadStick(0, 0, 5000, 5000);
    NpadController<NpadFullKey> ctl(0); // npad 0 has no style attached
    const PadState s = read(ctl);
    EXPECT_FALSE(ctl.isConnected());
    EXPECT_EQ(s.hold, 0u);
    EXPECT_EQ(s.leftStickX, 0.0f);
    EXPECT_EQ(s.valid, 1);
    const NpadRawState zero{};
    EXPECT_EQ(std::memcmp(ctl.getRawState(), &zero, sizeof(zero)), 0);
}

TEST_F(NpadControllerTest, HandheldAlwaysReadsTheHandheldId) {
    NpadController<NpadHandheld> ctl(5);
    EXPECT_EQ(ctl.getNpadId(), 0x20u);
    ctl.update();
    EXPECT_TRUE(ctl.isConnected()) << "the virtual handheld pad";
}

TEST_F(NpadControllerTest, OutOfRangeDevicesAndSensorsAreTheZeroRecords) {
    auto full = attach<NpadFullKey>(0);
    auto left = attach<NpadJoyLeft>(1);
    EXPECT_EQ(full->getVibrationDeviceCount(), 2);
    EXPECT_EQ(full->getSixAxisSensorCount(), 2);
    EXPECT_EQ(left->getVibrationDeviceCount(), 1);
    for (INpadController* c : {full.get(), left.get()}) {
        for (i32 index : {c->getVibrationDeviceCount(), 7, -1}) {
            VibrationDevice* d = c->getVibrationDevice(index);
            EXPECT_EQ(d->handle.value, 0u);
            d->handle.value = 99; // a caller's write does not stick
            EXPECT_EQ(c->getVibrationDevice(index)->handle.value, 0u);
            EXPECT_EQ(c->getSixAxisSensor(index)->handle.value, 0u);
        }
        EXPECT_NE(c->getVibrationDevice(0)->handle.value, 0u);
        c->updateQuaternion(5);                 // ignored
        c->sendVibrationValue(5, {1, 1, 1, 1}); // ignored
    }
}

TEST_F(NpadControllerTest, SensorsStartAtRestWithIdentityOrientation) {
    auto ctl = attach<NpadJoyDual>(0);
    for (i32 i = 0; i < ctl->getSixAxisSensorCount(); ++i) {
        SixAxisSensor* s = ctl->getSixAxisSensor(i);
        EXPECT_TRUE(nn::hid::IsSixAxisSensorStarted(s->handle));
        ctl->updateQuaternion(i);
        EXPECT_FLOAT_EQ(s->orientation.w, 1.0f);
        EXPECT_FLOAT_EQ(s->orientation.x, 0.0f);
        EXPECT_TRUE(ctl->isSixAxisSensorAtRest(i));
        EXPECT_FLOAT_EQ(s->lossRatio, 0.0f);
    }
    const nn::hid::SixAxisSensorHandle first = ctl->getSixAxisSensor(0)->handle;
    for (int i = 0; i < 20; ++i)
        ctl->update();
    EXPECT_EQ(ctl->getFrameCounter(), 20);
    EXPECT_GE(ctl->getSixAxisSensor(0)->lossRatio, 0.0f);
    EXPECT_LE(ctl->getSixAxisSensor(0)->lossRatio, 1.0f);
    ctl.reset();
    EXPECT_FALSE(nn::hid::IsSixAxisSensorStarted(first)) << "destruction stops the sensors";
}

TEST_F(NpadControllerTest, VibrateReachesOneOrEveryDeviceAndStopGoesNeutral) {
    auto ctl = attach<NpadFullKey>(0);
    const nn::hid::VibrationDeviceHandle d0 = ctl->getVibrationDevice(0)->handle;
    const nn::hid::VibrationDeviceHandle d1 = ctl->getVibrationDevice(1)->handle;
    ctl->vibrate(1, 0.5f, 100.0f, 0.25f, 200.0f);
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d1).amplitudeLow, 0.5f);
    EXPECT_EQ(host::GetSentVibrationCount(d0), 0);
    EXPECT_FLOAT_EQ(ctl->getVibrationDevice(1)->value.frequencyLow, 160.0f) << "back to neutral after sending";
    ctl->vibrate(-1, 0.75f, 100.0f, 0.5f, 200.0f);
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d0).amplitudeLow, 0.75f);
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d1).amplitudeHigh, 0.5f);
    ctl->stopVibration();
    for (auto h : {d0, d1}) {
        const nn::hid::VibrationValue v = host::GetSentVibrationValue(h);
        EXPECT_EQ(v.amplitudeLow, 0.0f);
        EXPECT_EQ(v.frequencyLow, 160.0f);
        EXPECT_EQ(v.amplitudeHigh, 0.0f);
        EXPECT_EQ(v.frequencyHigh, 320.0f);
    }
}

void appendSample(std::vector<u8>& bytes, nn::hid::VibrationValue v) {
    const float f[4] = {v.amplitudeLow, v.frequencyLow, v.amplitudeHigh, v.frequencyHigh};
    for (float x : f) {
        bytes.resize(bytes.size() + 4);
        ks::util::storeLEF32(bytes.data() + bytes.size() - 4, x);
    }
}

TEST_F(NpadControllerTest, PlayedVibrationReachesBoundTargetsThroughTheGain) {
    auto ctl = attach<NpadFullKey>(0);
    std::vector<u8> data;
    appendSample(data, {0.8f, 150.0f, 0.4f, 300.0f});
    appendSample(data, {0.2f, 150.0f, 0.1f, 300.0f});
    ASSERT_TRUE(ctl->loadVibration(data.data(), data.size()));
    EXPECT_FALSE(ctl->loadVibration(data.data(), data.size() - 1)) << "not whole records";
    ctl->setVibrationGain(0.5f);
    ctl->playVibration();
    const nn::hid::VibrationDeviceHandle d0 = ctl->getVibrationDevice(0)->handle;
    const nn::hid::VibrationDeviceHandle d1 = ctl->getVibrationDevice(1)->handle;
    // The sampler's vibration driver is not running here: beat by hand.
    nn::hid::VibrationNode::Update();
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d0).amplitudeLow, 0.4f);
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d1).amplitudeHigh, 0.2f);
    nn::hid::VibrationNode::Update();
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d0).amplitudeLow, 0.1f);
    nn::hid::VibrationNode::Update(); // past the end: stops and goes neutral
    EXPECT_FALSE(ctl->getVibrationPlayer().IsPlaying());
    EXPECT_FLOAT_EQ(host::GetSentVibrationValue(d0).amplitudeLow, 0.0f);
    const int sent = host::GetSentVibrationCount(d0);
    nn::hid::VibrationNode::Update(); // idle: nothing more is sent
    EXPECT_EQ(host::GetSentVibrationCount(d0), sent);
}

} // namespace
} // namespace ks::peripheral
