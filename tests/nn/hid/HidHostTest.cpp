#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "nn/hid/HidHost.h"
#include "nn/hid/SixAxisSensor.h"

namespace nn::hid {
namespace {

class HidHostTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetForTest(); }
    void TearDown() override { host::ResetForTest(); }
};

TEST_F(HidHostTest, NpadsReportOnlySupportedIdsAndStyles) {
    host::SetNpadStyleSet(2, NpadStyleJoyLeft | NpadStyleFullKey);
    host::SetNpadButtons(2, NpadButtonBit(NpadButton_A) | NpadButtonBit(NpadButton_Up));
    EXPECT_EQ(GetNpadStyleSet(2), NpadStyleJoyLeft | NpadStyleFullKey);
    NpadJoyLeftState left;
    GetNpadState(&left, 2);
    EXPECT_EQ(left.buttons, NpadButtonBit(NpadButton_Up)) << "a left Joy-Con has no A";
    EXPECT_EQ(left.attributes, NpadAttribute_IsConnected);
    SetSupportedNpadStyleSet(NpadStyleFullKey | NpadStyleHandheld | NpadStyleJoyDual);
    EXPECT_EQ(GetNpadStyleSet(2), NpadStyleFullKey);
    GetNpadState(&left, 2);
    EXPECT_EQ(left.buttons, 0u);
    EXPECT_EQ(left.attributes, 0u);
    const NpadIdType ids[] = {NpadId_Handheld, 0};
    SetSupportedNpadIdType(ids, 2);
    EXPECT_EQ(GetNpadStyleSet(2), 0u);
    EXPECT_EQ(GetNpadStyleSet(NpadId_Handheld), NpadStyleHandheld) << "the virtual pad";
    EXPECT_EQ(GetNpadStyleSet(0x55), 0u);
    NpadFullKeyState full;
    GetNpadState(&full, 0x55); // an unknown id reads as nothing attached
    EXPECT_EQ(full.attributes, 0u);
}

TEST_F(HidHostTest, MouseHistoryIsNewestFirstAndHoldsSixteen) {
    for (int i = 1; i <= 20; ++i)
        host::PushMouseSample(i, 0, 0, 0);
    MouseState states[MouseStateCountMax];
    ASSERT_EQ(GetMouseStates(states, MouseStateCountMax), 16);
    EXPECT_EQ(states[0].samplingNumber, 20);
    EXPECT_EQ(states[0].deltaX, 20);
    EXPECT_EQ(states[15].deltaX, 5);
    EXPECT_EQ(states[0].x, 210);
    EXPECT_EQ(GetMouseStates(states, 3), 3);
    EXPECT_EQ(GetMouseStates(nullptr, 3), 0);
}

TEST_F(HidHostTest, TouchesCarryStartAndEndOnce) {
    TouchScreenState<4> s;
    const host::Finger two[] = {{1, 10, 20}, {2, 30, 40}};
    host::SetTouches(two, 2);
    GetTouchScreenState(&s);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.touches[0].attributes, TouchAttribute_Start);
    EXPECT_EQ(s.touches[1].x, 30);
    const host::Finger one[] = {{2, 31, 41}};
    host::SetTouches(one, 1);
    GetTouchScreenState(&s);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.touches[0].fingerId, 2);
    EXPECT_EQ(s.touches[0].attributes, 0u);
    EXPECT_EQ(s.touches[1].fingerId, 1);
    EXPECT_EQ(s.touches[1].attributes, TouchAttribute_End);
    host::SetTouches(one, 1);
    GetTouchScreenState(&s);
    EXPECT_EQ(s.count, 1) << "the ended finger was reported once";
    TouchScreenState<1> small;
    host::SetTouches(two, 2);
    GetTouchScreenState(&small);
    EXPECT_EQ(small.count, 1) << "never more than the record holds";
}

TEST_F(HidHostTest, GesturesAreNumberedAndNewestFirst) {
    GestureState g{};
    g.pointCount = 99; // clamped to the point array
    for (int type : {GestureType_Tap, GestureType_Swipe}) {
        g.type = type;
        host::PushGesture(g);
    }
    GestureState out[GestureStateCountMax];
    ASSERT_EQ(GetGestureStates(out, GestureStateCountMax), 2);
    EXPECT_EQ(out[0].type, GestureType_Swipe);
    EXPECT_EQ(out[0].samplingNumber, 2);
    EXPECT_EQ(out[1].samplingNumber, 1);
    EXPECT_EQ(out[0].pointCount, GesturePointCountMax);
}

TEST_F(HidHostTest, SixAxisHandlesAndQuaternion) {
    SixAxisSensorHandle handles[4];
    EXPECT_EQ(GetSixAxisSensorHandles(handles, 4, 0, NpadStyleFullKey), 2);
    EXPECT_EQ(GetSixAxisSensorHandles(handles, 4, 0, NpadStyleJoyRight), 1);
    EXPECT_EQ(GetSixAxisSensorHandles(handles, 4, 0, NpadStyleFullKey | NpadStyleJoyDual), 0);
    SixAxisSensorState state;
    GetSixAxisSensorState(&state, handles[0]);
    EXPECT_EQ(state.attributes, 0u) << "not started";
    StartSixAxisSensor(handles[0]);
    GetSixAxisSensorState(&state, handles[0]);
    EXPECT_EQ(state.deltaTime, SixAxisSensorSampleIntervalNs);
    nn::util::Quaternion q;
    state.GetQuaternion(&q);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    // A quarter turn about z.
    state.direction = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    state.GetQuaternion(&q);
    EXPECT_NEAR(q.z, 0.7071068f, 1e-6f);
    EXPECT_NEAR(q.w, 0.7071068f, 1e-6f);
    SixAxisSensorHandle bogus{0x12345};
    StartSixAxisSensor(bogus); // ignored
    EXPECT_FALSE(IsSixAxisSensorStarted(bogus));
}

TEST_F(HidHostTest, VibrationPlayerRejectsBadRecordings) {
    VibrationPlayer player;
    const u8 bytes[32] = {};
    EXPECT_TRUE(player.Load(bytes, 0).IsFailure());
    EXPECT_TRUE(player.Load(nullptr, 16).IsFailure());
    EXPECT_TRUE(player.Load(bytes, 17).IsFailure());
    EXPECT_FALSE(player.IsLoaded());
    EXPECT_TRUE(player.Load(bytes, 32).IsSuccess());
    EXPECT_EQ(player.GetSampleCount(), 2);
    player.SetCurrentPosition(100);
    EXPECT_EQ(player.GetCurrentPosition(), 2);
}

// A node with a fixed output for mixing tests.
struct Source : VibrationNode {
    explicit Source(VibrationValue v) : value(v) {}
    VibrationValue value;
    void Compute(u64) override { m_current = value; }
};

TEST_F(HidHostTest, MixerModes) {
    struct Case {
        i32 mode;
        VibrationValue expected;
    };
    const Case cases[] = {
        {VibrationMixMode_MaxAmplitude, {0.6f, 100.0f, 0.5f, 400.0f}},
        {VibrationMixMode_AmplitudeSum, {0.8f, 150.0f, 0.6f, 350.0f}},
        {VibrationMixMode_Sum, {0.8f, 100.0f, 0.6f, 400.0f}},
        {VibrationMixMode_None, {0.0f, 160.0f, 0.0f, 320.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Source a({0.6f, 100.0f, 0.1f, 300.0f});
        Source b({0.2f, 200.0f, 0.5f, 400.0f});
        VibrationMixer mixer;
        mixer.SetMixMode(c.mode);
        VibrationTarget target;
        VibrationNodeConnection ca(&a, &mixer), cb(&b, &mixer), out(&mixer, &target);
        VibrationNode::Update();
        const VibrationValue v = target.GetCurrentValue();
        EXPECT_FLOAT_EQ(v.amplitudeLow, c.expected.amplitudeLow);
        EXPECT_FLOAT_EQ(v.frequencyLow, c.expected.frequencyLow);
        EXPECT_FLOAT_EQ(v.amplitudeHigh, c.expected.amplitudeHigh);
        EXPECT_FLOAT_EQ(v.frequencyHigh, c.expected.frequencyHigh);
    }
}

TEST_F(HidHostTest, NodesAndConnectionsUnlinkInAnyOrder) {
    VibrationTarget target;
    VibrationNodeConnection link;
    {
        auto source = std::make_unique<Source>(VibrationValue{1, 1, 1, 1});
        EXPECT_TRUE(link.Connect(source.get(), &target));
        EXPECT_FALSE(VibrationNodeConnection().Connect(&target, &target));
        VibrationNode::Update();
        EXPECT_FLOAT_EQ(target.GetCurrentValue().amplitudeLow, 1.0f);
    } // the source goes first
    EXPECT_EQ(link.GetSource(), nullptr);
    VibrationNode::Update();
    EXPECT_FLOAT_EQ(target.GetCurrentValue().frequencyLow, 160.0f) << "no input: neutral";
    {
        auto mixer = std::make_unique<VibrationMixer>();
        VibrationNodeConnection into(&target, mixer.get());
        mixer.reset(); // the destination goes first
        EXPECT_FALSE(into.IsConnected());
    }
    VibrationNode::Update();
}

} // namespace
} // namespace nn::hid
