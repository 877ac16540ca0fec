#include "ks/peripheral/NpadController.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "nn/os/Tick.h"

namespace ks::peripheral {

namespace {

using nn::hid::NpadButton;

constexpr f32 StickScale = 32767.0f;

bool has(u64 buttons, NpadButton b) {
    return ((buttons >> b) & 1) != 0;
}

// Handheld, full-key and dual styles: PadButton bit i comes from this console button.
constexpr NpadButton kDualMap[PadButton::Count] = {
    nn::hid::NpadButton_Minus,  nn::hid::NpadButton_Plus,   nn::hid::NpadButton_Up,      nn::hid::NpadButton_Right,
    nn::hid::NpadButton_Down,   nn::hid::NpadButton_Left,   nn::hid::NpadButton_L,       nn::hid::NpadButton_R,
    nn::hid::NpadButton_X,      nn::hid::NpadButton_A,      nn::hid::NpadButton_B,       nn::hid::NpadButton_Y,
    nn::hid::NpadButton_ZL,     nn::hid::NpadButton_ZR,     nn::hid::NpadButton_StickL,  nn::hid::NpadButton_StickR,
    nn::hid::NpadButton_LeftSL, nn::hid::NpadButton_LeftSR, nn::hid::NpadButton_RightSL, nn::hid::NpadButton_RightSR,
};

struct SingleMap {
    NpadButton console;
    i32 vertical;   // PadButton bit, -1 not reported
    i32 horizontal; // PadButton bit, -1 not reported
};

constexpr SingleMap kLeftMap[] = {
    {nn::hid::NpadButton_Up, PadButton::X, PadButton::Y},
    {nn::hid::NpadButton_Right, PadButton::A, PadButton::X},
    {nn::hid::NpadButton_Down, PadButton::B, PadButton::A},
    {nn::hid::NpadButton_Left, PadButton::Y, PadButton::B},
    {nn::hid::NpadButton_Minus, PadButton::Plus, PadButton::Plus},
    {nn::hid::NpadButton_StickL, PadButton::StickL, PadButton::StickL},
    {nn::hid::NpadButton_L, PadButton::L, -1},
    {nn::hid::NpadButton_ZL, PadButton::ZL, -1},
    {nn::hid::NpadButton_LeftSL, PadButton::LeftSL, PadButton::L},
    {nn::hid::NpadButton_LeftSR, PadButton::LeftSR, PadButton::R},
};

constexpr SingleMap kRightMap[] = {
    {nn::hid::NpadButton_X, PadButton::X, PadButton::A},
    {nn::hid::NpadButton_A, PadButton::A, PadButton::B},
    {nn::hid::NpadButton_B, PadButton::B, PadButton::Y},
    {nn::hid::NpadButton_Y, PadButton::Y, PadButton::X},
    {nn::hid::NpadButton_Plus, PadButton::Plus, PadButton::Plus},
    {nn::hid::NpadButton_StickR, PadButton::StickR, PadButton::StickL},
    {nn::hid::NpadButton_R, PadButton::R, -1},
    {nn::hid::NpadButton_ZR, PadButton::ZR, -1},
    {nn::hid::NpadButton_RightSL, PadButton::RightSL, PadButton::L},
    {nn::hid::NpadButton_RightSR, PadButton::RightSR, PadButton::R},
};

template <std::size_t M> u32 mapSingle(u64 buttons, const SingleMap (&map)[M], bool horizontal) {
    u32 hold = 0;
    for (const SingleMap& m : map) {
        const i32 bit = horizontal ? m.horizontal : m.vertical;
        if (bit >= 0 && has(buttons, m.console)) hold |= padButtonBit(u32(bit));
    }
    return hold;
}

// Position each device must report for its target to be bound.
template <class Style> u32 requiredPosition(int device) {
    if constexpr (std::is_same_v<Style, NpadJoyLeft>) return nn::hid::VibrationDevicePosition_Left;
    if constexpr (std::is_same_v<Style, NpadJoyRight>) return nn::hid::VibrationDevicePosition_Right;
    return device == 0 ? nn::hid::VibrationDevicePosition_Left : nn::hid::VibrationDevicePosition_Right;
}

// Handed out for every index without a device; cleared on each hand-out, so a caller's
// write does not leak to the next.
VibrationDevice* zeroVibrationDevice() {
    static VibrationDevice zero{};
    zero = VibrationDevice{};
    return &zero;
}

} // namespace

template <class Style> NpadController<Style>::NpadController(nn::hid::NpadIdType id) {
    npadId = std::is_same_v<Style, NpadHandheld> ? nn::hid::NpadId_Handheld : id;
    name = Style::name;
    connected = 0;
    std::memset(&raw, 0, sizeof(raw));
    std::memset(vibrationDevices, 0, sizeof(vibrationDevices));
    std::memset(sixAxisSensors, 0, sizeof(sixAxisSensors));
    markTick = 0;
    setup(); // this style's own set-up: the object is complete at this level
}

template <class Style> NpadController<Style>::~NpadController() {
    stopVibration();
    for (i32 i = 0; i < sixAxisSensorCount; ++i)
        nn::hid::StopSixAxisSensor(sixAxisSensors[i].handle);
    // The connections, targets, mixer and player unlink themselves as members.
}

template <class Style> void NpadController<Style>::setup() {
    nn::hid::VibrationDeviceHandle handles[N];
    vibrationDeviceCount = nn::hid::GetVibrationDeviceHandles(handles, N, npadId, Style::styleBit);
    vibrationDeviceCount = std::clamp(vibrationDeviceCount, 0, N);
    mixer.SetMixMode(nn::hid::VibrationMixMode_MaxAmplitude);
    connections[0].Connect(&player, &mixer);
    for (i32 i = 0; i < vibrationDeviceCount; ++i) {
        VibrationDevice& d = vibrationDevices[i];
        d.handle = handles[i];
        d.value = NeutralVibration;
        nn::hid::InitializeVibrationDevice(d.handle);
        nn::hid::GetVibrationDeviceInfo(&d.info, d.handle);
        if (d.info.position == requiredPosition<Style>(i)) targets[i].SetVibrationDeviceHandle(d.handle);
        connections[i + 1].Connect(&mixer, &targets[i]);
    }

    nn::hid::SixAxisSensorHandle sensors[N];
    sixAxisSensorCount = nn::hid::GetSixAxisSensorHandles(sensors, N, npadId, Style::styleBit);
    sixAxisSensorCount = std::clamp(sixAxisSensorCount, 0, N);
    for (i32 i = 0; i < sixAxisSensorCount; ++i) {
        SixAxisSensor& s = sixAxisSensors[i];
        s.handle = sensors[i];
        nn::hid::StartSixAxisSensor(s.handle);
        nn::hid::GetSixAxisSensorState(&s.state, s.handle);
        s.orientation = nn::util::Quaternion::ConstantIdentity;
        s.markSamplingNumber = 0;
        s.lossRatio = 0.0f;
    }
    frameCounter = 0;
}

template <class Style> void NpadController<Style>::update() {
    connected = (nn::hid::GetNpadStyleSet(npadId) & Style::styleBit) != 0 ? 1 : 0;
    if (connected != 0) {
        typename Style::State state;
        nn::hid::GetNpadState(&state, npadId);
        raw.buttons = state.buttons;
        raw.leftStickX = state.analogStickL.x;
        raw.leftStickY = state.analogStickL.y;
        raw.rightStickX = state.analogStickR.x;
        raw.rightStickY = state.analogStickR.y;
    } else {
        std::memset(&raw, 0, sizeof(raw));
    }
    for (i32 i = 0; i < vibrationDeviceCount; ++i)
        vibrationDevices[i].value = NeutralVibration;

    // Sample-loss estimate: a mark every 180 frames, a measurement 19 frames after each 20.
    const i32 n = frameCounter;
    const u64 now = u64(nn::os::GetSystemTick().GetInt64Value());
    if (n % 180 == 0) markTick = now;
    for (i32 i = 0; i < sixAxisSensorCount; ++i) {
        SixAxisSensor& s = sixAxisSensors[i];
        nn::hid::GetSixAxisSensorState(&s.state, s.handle);
        if (n % 180 == 0) s.markSamplingNumber = s.state.samplingNumber;
        if (n % 20 == 19) {
            const f64 seconds = f64(now - markTick) / f64(nn::os::GetSystemTickFrequency());
            const f32 measured = f32(f64(s.state.samplingNumber - s.markSamplingNumber) / seconds);
            const f32 expected = 1000.0f / f32(s.state.deltaTime / 1000000);
            f32 ratio = measured / expected;
            if (!(ratio >= 0.0f)) ratio = 0.0f; // no time passed yet (0/0) counts as nothing received
            s.lossRatio = 1.0f - std::min(ratio, 1.0f);
        }
    }
    ++frameCounter;
}

template <class Style> void NpadController<Style>::readState(PadState* state) {
    const u64 b = raw.buttons;
    if constexpr (std::is_same_v<Style, NpadJoyLeft> || std::is_same_v<Style, NpadJoyRight>) {
        constexpr bool left = std::is_same_v<Style, NpadJoyLeft>;
        const bool horizontal = nn::hid::GetNpadJoyHoldType() == nn::hid::NpadJoyHoldType_Horizontal;
        state->hold = left ? mapSingle(b, kLeftMap, horizontal) : mapSingle(b, kRightMap, horizontal);
        const f32 x = f32(left ? raw.leftStickX : raw.rightStickX);
        const f32 y = f32(left ? raw.leftStickY : raw.rightStickY);
        if (!horizontal) {
            state->leftStickX = x / StickScale;
            state->leftStickY = y / StickScale;
        } else if (left) {
            state->leftStickX = y / -StickScale;
            state->leftStickY = x / StickScale;
        } else {
            state->leftStickX = y / StickScale;
            state->leftStickY = x / -StickScale;
        }
        state->rightStickX = 0.0f;
        state->rightStickY = 0.0f;
    } else {
        u32 hold = 0;
        for (u32 i = 0; i < PadButton::Count; ++i)
            if (has(b, kDualMap[i])) hold |= padButtonBit(i);
        state->hold = hold;
        state->leftStickX = f32(raw.leftStickX) / StickScale;
        state->leftStickY = f32(raw.leftStickY) / StickScale;
        state->rightStickX = f32(raw.rightStickX) / StickScale;
        state->rightStickY = f32(raw.rightStickY) / StickScale;
    }
    state->valid = 1;
}

template <class Style> VibrationDevice* NpadController<Style>::getVibrationDevice(i32 index) {
    if (index < 0 || index >= vibrationDeviceCount) return zeroVibrationDevice();
    return &vibrationDevices[index];
}

template <class Style>
void NpadController<Style>::vibrate(i32 device, f32 amplitudeLow, f32 frequencyLow, f32 amplitudeHigh,
                                    f32 frequencyHigh) {
    const nn::hid::VibrationValue value{amplitudeLow, frequencyLow, amplitudeHigh, frequencyHigh};
    if (device < 0) {
        for (i32 i = 0; i < vibrationDeviceCount; ++i)
            sendVibrationValue(i, value);
    } else {
        sendVibrationValue(device, value);
    }
}

template <class Style> void NpadController<Style>::stopVibration() {
    player.Stop();
    for (i32 i = 0; i < vibrationDeviceCount; ++i)
        sendVibrationValue(i, NeutralVibration);
}

template <class Style> bool NpadController<Style>::loadVibration(const void* data, u64 size) {
    return player.Load(data, std::size_t(size)).IsSuccess();
}

template <class Style> void NpadController<Style>::playVibration() {
    player.SetCurrentPosition(0);
    player.Play();
}

template <class Style> void NpadController<Style>::stopVibrationPlayer() {
    player.Stop();
}

template <class Style> void NpadController<Style>::setVibrationGain(f32 gain) {
    for (i32 i = 0; i < vibrationDeviceCount; ++i)
        connections[i + 1].SetModulation({gain, 1.0f, gain, 1.0f});
}

template <class Style> SixAxisSensor* NpadController<Style>::getSixAxisSensor(i32 index) {
    if (index < 0 || index >= sixAxisSensorCount) {
        static SixAxisSensor zero{}; // handed out for every index without a sensor
        zero = SixAxisSensor{};
        return &zero;
    }
    return &sixAxisSensors[index];
}

template <class Style> void NpadController<Style>::updateQuaternion(i32 index) {
    if (index < 0 || index >= sixAxisSensorCount) return;
    sixAxisSensors[index].state.GetQuaternion(&sixAxisSensors[index].orientation);
}

template <class Style> bool NpadController<Style>::isSixAxisSensorAtRest(i32 index) {
    return nn::hid::IsSixAxisSensorAtRest(getSixAxisSensor(index)->handle);
}

template <class Style> void NpadController<Style>::sendVibrationValue(i32 index, const nn::hid::VibrationValue& value) {
    if (index < 0 || index >= vibrationDeviceCount) return;
    nn::hid::SendVibrationValue(vibrationDevices[index].handle, value);
    vibrationDevices[index].value = NeutralVibration;
}

template class NpadController<NpadFullKey>;
template class NpadController<NpadHandheld>;
template class NpadController<NpadJoyDual>;
template class NpadController<NpadJoyLeft>;
template class NpadController<NpadJoyRight>;

} // namespace ks::peripheral
