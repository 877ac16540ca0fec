// The input services over the host backend state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nn/hid/ControllerSupport.h"
#include "nn/hid/HidBackend.h"
#include "nn/hid/HidHost.h"
#include "nn/hid/Keyboard.h"
#include "nn/hid/Mouse.h"
#include "nn/swkbd/SwkbdHost.h"
#include "nn/hid/Npad.h"
#include "nn/hid/SixAxisSensor.h"
#include "nn/hid/TouchScreen.h"
#include "nn/os/Tick.h"

namespace nn::hid {

namespace detail {

Backend& GetBackend() {
    static Backend backend;
    return backend;
}

int StyleIndex(NpadStyleSet style) {
    switch (style) {
    case NpadStyleFullKey:
        return 0;
    case NpadStyleHandheld:
        return 1;
    case NpadStyleJoyDual:
        return 2;
    case NpadStyleJoyLeft:
        return 3;
    case NpadStyleJoyRight:
        return 4;
    default:
        return -1;
    }
}

int DeviceCountOfStyle(int styleIndex) {
    return styleIndex >= 3 ? 1 : 2;
}

bool DecodeHandle(u32 value, u32 tag, int* npad, int* style, int* device) {
    if ((value & 0xFFFF0000u) != tag) return false;
    const int n = int((value >> 8) & 0xFF);
    const int s = int((value >> 4) & 0xF);
    const int d = int(value & 0xF);
    if (n > HandheldIndex || s >= StyleCount || d >= DeviceCountOfStyle(s)) return false;
    *npad = n;
    *style = s;
    *device = d;
    return true;
}

void PushMouseSampleLocked(Backend& b, i32 dx, i32 dy, i32 wheel, u32 buttons) {
    MouseState s{};
    s.samplingNumber = b.mouseNow.samplingNumber + 1;
    s.x = b.mouseNow.x + dx;
    s.y = b.mouseNow.y + dy;
    s.deltaX = dx;
    s.deltaY = dy;
    s.wheelDelta = wheel;
    s.buttons = buttons & 0x1F;
    s.attributes = MouseAttribute_Transferable | (b.mouseConnected ? MouseAttribute_IsConnected : 0);
    b.mouseNow = s;
    const int keep = std::min(b.mouseCount, MouseStateCountMax - 1);
    std::memmove(&b.mouseHistory[1], &b.mouseHistory[0], sizeof(MouseState) * std::size_t(keep));
    b.mouseHistory[0] = s;
    b.mouseCount = keep + 1;
}

} // namespace detail

using detail::Backend;
using detail::GetBackend;

namespace {

// The buttons that each style carries.
constexpr NpadButtonSet kLeftButtons = NpadButtonBit(NpadButton_Up) | NpadButtonBit(NpadButton_Right) |
                                       NpadButtonBit(NpadButton_Down) | NpadButtonBit(NpadButton_Left) |
                                       NpadButtonBit(NpadButton_Minus) | NpadButtonBit(NpadButton_StickL) |
                                       NpadButtonBit(NpadButton_L) | NpadButtonBit(NpadButton_ZL) |
                                       NpadButtonBit(NpadButton_LeftSL) | NpadButtonBit(NpadButton_LeftSR);
constexpr NpadButtonSet kRightButtons = NpadButtonBit(NpadButton_A) | NpadButtonBit(NpadButton_B) |
                                        NpadButtonBit(NpadButton_X) | NpadButtonBit(NpadButton_Y) |
                                        NpadButtonBit(NpadButton_Plus) | NpadButtonBit(NpadButton_StickR) |
                                        NpadButtonBit(NpadButton_R) | NpadButtonBit(NpadButton_ZR) |
                                        NpadButtonBit(NpadButton_RightSL) | NpadButtonBit(NpadButton_RightSR);
constexpr NpadButtonSet kAllButtons = (NpadButtonSet(1) << NpadButton_Count) - 1;

void FillNpadState(NpadStateCommon* state, NpadIdType id, NpadStyleSet style) {
    std::memset(state, 0, sizeof(*state));
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    const int index = detail::NpadIndex(id);
    if (index < 0 || ((b.supportedIds >> index) & 1) == 0) return;
    const detail::Npad& n = b.npads[index];
    if ((n.styles & style & b.supportedStyles) == 0) return;
    state->samplingNumber = n.samplingNumber;
    state->attributes = NpadAttribute_IsConnected;
    switch (style) {
    case NpadStyleJoyLeft:
        state->buttons = n.buttons & kLeftButtons;
        state->analogStickL = n.stickL;
        break;
    case NpadStyleJoyRight:
        state->buttons = n.buttons & kRightButtons;
        state->analogStickR = n.stickR;
        break;
    default:
        // The full-key style has no side buttons.
        state->buttons = n.buttons & kAllButtons;
        if (style == NpadStyleFullKey)
            state->buttons &= ~(NpadButtonBit(NpadButton_LeftSL) | NpadButtonBit(NpadButton_LeftSR) |
                                NpadButtonBit(NpadButton_RightSL) | NpadButtonBit(NpadButton_RightSR));
        state->analogStickL = n.stickL;
        state->analogStickR = n.stickR;
        break;
    }
}

i32 ClampStick(i32 v) {
    return std::clamp(v, -AnalogStickMax, AnalogStickMax);
}

void ApplyScriptEventLocked(Backend& b, const host::InputScriptEvent& e) {
    detail::Npad& pad = b.npads[detail::HandheldIndex];
    switch (e.action) {
    case host::InputScriptAction::Press:
        pad.buttons |= e.buttons;
        ++pad.samplingNumber;
        break;
    case host::InputScriptAction::Release:
        pad.buttons &= ~e.buttons;
        ++pad.samplingNumber;
        break;
    case host::InputScriptAction::Stick: {
        AnalogStickState& s = e.stick == 0 ? pad.stickL : pad.stickR;
        s.x = ClampStick(i32(std::lround(double(e.x) * AnalogStickMax)));
        s.y = ClampStick(i32(std::lround(double(e.y) * AnalogStickMax)));
        ++pad.samplingNumber;
        break;
    }
    case host::InputScriptAction::Text:
        // One character per keyboard event, so the keyboard takes one a frame.
        for (std::size_t at = 0; at < e.text.size();) {
            std::size_t n = 1;
            while (at + n < e.text.size() && (static_cast<u8>(e.text[at + n]) & 0xC0) == 0x80)
                ++n;
            swkbd::host::OnTextInput(e.text.substr(at, n).c_str());
            at += n;
        }
        break;
    case host::InputScriptAction::KeyDown:
    case host::InputScriptAction::KeyUp:
        if (e.action == host::InputScriptAction::KeyDown && swkbd::host::IsTextInputActive()) {
            // A shown keyboard takes its editing keys, as it does from the window.
            bool taken = true;
            switch (e.value) {
            case 40: case 88: swkbd::host::OnKey(swkbd::host::Key::Return); break;
            case 41: swkbd::host::OnKey(swkbd::host::Key::Escape); break;
            case 42: swkbd::host::OnKey(swkbd::host::Key::Backspace); break;
            case 80: swkbd::host::OnKey(swkbd::host::Key::Left); break;
            case 79: swkbd::host::OnKey(swkbd::host::Key::Right); break;
            default: taken = false; break;
            }
            if (taken) break;
        }
        // A script that types on the keyboard has one from its first key on.
        b.keyboardConnected = true;
        b.keyboard.keys.Set(e.value, e.action == host::InputScriptAction::KeyDown);
        ++b.keyboard.samplingNumber;
        break;
    case host::InputScriptAction::MouseMove:
        b.mouseConnected = true;
        detail::PushMouseSampleLocked(b, e.value, e.value2, 0, b.mouseNow.buttons);
        break;
    case host::InputScriptAction::MouseTo:
        b.mouseConnected = true;
        detail::PushMouseSampleLocked(b, e.value - b.mouseNow.x, e.value2 - b.mouseNow.y, 0, b.mouseNow.buttons);
        break;
    case host::InputScriptAction::MousePress:
        b.mouseConnected = true;
        detail::PushMouseSampleLocked(b, 0, 0, 0, b.mouseNow.buttons | u32(e.buttons));
        break;
    case host::InputScriptAction::MouseRelease:
        b.mouseConnected = true;
        detail::PushMouseSampleLocked(b, 0, 0, 0, b.mouseNow.buttons & ~u32(e.buttons));
        break;
    case host::InputScriptAction::MouseWheel:
        b.mouseConnected = true;
        detail::PushMouseSampleLocked(b, 0, 0, e.value, b.mouseNow.buttons);
        break;
    }
}

void ResetLocked(Backend& b) {
    b.supportedStyles = NpadStyleAll;
    b.holdType = NpadJoyHoldType_Vertical;
    b.supportedIds = 0x1FF;
    for (detail::Npad& n : b.npads)
        n = detail::Npad{};
    b.npads[detail::HandheldIndex].styles = NpadStyleHandheld;
    b.keyboard = KeyboardState{};
    b.keyboardConnected = true;
    std::memset(b.mouseHistory, 0, sizeof(b.mouseHistory));
    b.mouseCount = 0;
    b.mouseNow = MouseState{};
    b.mouseConnected = false;
    b.touchCount = 0;
    b.touchSampling = 0;
    b.gestureCount = 0;
    b.gestureSampling = 0;
    b.appletAnswer = NpadId_Handheld;
    b.appletCount = 0;
    b.lastAppletArg = ControllerSupportArg{};
    for (auto& npad : b.vibration)
        for (auto& style : npad)
            for (auto& device : style)
                device = detail::SentVibration{};
    std::memset(b.sixAxisStarted, 0, sizeof(b.sixAxisStarted));
    b.frame = -1;
    b.script = host::InputScript{};
    b.scriptNext = 0;
}

struct BackendInit {
    BackendInit() {
        Backend& b = GetBackend();
        std::lock_guard lock(b.mutex);
        ResetLocked(b);
    }
};
const BackendInit g_backendInit;

} // namespace

// Npads.

void InitializeNpad() {
    detail::EnsureSdl();
}

void SetSupportedNpadStyleSet(NpadStyleSet styles) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.supportedStyles = styles & NpadStyleAll;
}

NpadStyleSet GetSupportedNpadStyleSet() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.supportedStyles;
}

void SetNpadJoyHoldType(NpadJoyHoldType holdType) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.holdType = holdType == NpadJoyHoldType_Horizontal ? NpadJoyHoldType_Horizontal : NpadJoyHoldType_Vertical;
}

NpadJoyHoldType GetNpadJoyHoldType() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.holdType;
}

void SetSupportedNpadIdType(const NpadIdType* ids, int count) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    u32 mask = 0;
    for (int i = 0; ids != nullptr && i < count; ++i) {
        const int index = detail::NpadIndex(ids[i]);
        if (index >= 0) mask |= 1u << index;
    }
    b.supportedIds = mask;
}

NpadStyleSet GetNpadStyleSet(NpadIdType id) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    const int index = detail::NpadIndex(id);
    if (index < 0 || ((b.supportedIds >> index) & 1) == 0) return 0;
    return b.npads[index].styles & b.supportedStyles;
}

void GetNpadState(NpadFullKeyState* state, NpadIdType id) {
    FillNpadState(state, id, NpadStyleFullKey);
}
void GetNpadState(NpadHandheldState* state, NpadIdType id) {
    FillNpadState(state, id, NpadStyleHandheld);
}
void GetNpadState(NpadJoyDualState* state, NpadIdType id) {
    FillNpadState(state, id, NpadStyleJoyDual);
}
void GetNpadState(NpadJoyLeftState* state, NpadIdType id) {
    FillNpadState(state, id, NpadStyleJoyLeft);
}
void GetNpadState(NpadJoyRightState* state, NpadIdType id) {
    FillNpadState(state, id, NpadStyleJoyRight);
}

// Six-axis sensors.

void SixAxisSensorState::GetQuaternion(nn::util::Quaternion* q) const {
    // Rotation matrix (rows are the sensor's axes) to a unit quaternion.
    const float m00 = direction.x.x, m01 = direction.x.y, m02 = direction.x.z;
    const float m10 = direction.y.x, m11 = direction.y.y, m12 = direction.y.z;
    const float m20 = direction.z.x, m21 = direction.z.y, m22 = direction.z.z;
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        *q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        *q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        *q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else if (m22 > 0.0f || m00 != 0.0f || m11 != 0.0f) {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        *q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    } else {
        *q = nn::util::Quaternion::ConstantIdentity; // an all-zero (stopped) state
    }
}

int GetSixAxisSensorHandles(SixAxisSensorHandle* handles, int count, NpadIdType id, NpadStyleSet style) {
    const int npad = detail::NpadIndex(id);
    const int s = detail::StyleIndex(style);
    if (handles == nullptr || npad < 0 || s < 0 || count <= 0) return 0;
    const int n = std::min(count, detail::DeviceCountOfStyle(s));
    for (int i = 0; i < n; ++i)
        handles[i].value = detail::MakeHandle(detail::SixAxisHandleTag, npad, s, i);
    return n;
}

void StartSixAxisSensor(SixAxisSensorHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::SixAxisHandleTag, &n, &s, &d)) return;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (!b.sixAxisStarted[n][s][d]) {
        b.sixAxisStarted[n][s][d] = true;
        b.sixAxisStartNs[n][s][d] = nn::os::GetSystemTick().GetInt64Value();
    }
}

void StopSixAxisSensor(SixAxisSensorHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::SixAxisHandleTag, &n, &s, &d)) return;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.sixAxisStarted[n][s][d] = false;
}

bool IsSixAxisSensorStarted(SixAxisSensorHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::SixAxisHandleTag, &n, &s, &d)) return false;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.sixAxisStarted[n][s][d];
}

void GetSixAxisSensorState(SixAxisSensorState* state, SixAxisSensorHandle handle) {
    std::memset(state, 0, sizeof(*state));
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::SixAxisHandleTag, &n, &s, &d)) return;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (!b.sixAxisStarted[n][s][d]) return;
    // Lying still, face up: gravity along -z, axes aligned, one sample per interval.
    const i64 elapsed = nn::os::GetSystemTick().GetInt64Value() - b.sixAxisStartNs[n][s][d];
    state->deltaTime = SixAxisSensorSampleIntervalNs;
    state->samplingNumber = elapsed / SixAxisSensorSampleIntervalNs;
    state->acceleration = {0.0f, 0.0f, -1.0f};
    state->direction = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    state->attributes = SixAxisSensorAttribute_IsConnected;
}

bool IsSixAxisSensorAtRest(SixAxisSensorHandle) {
    return true;
}

// Touch screen and gestures.

void InitializeTouchScreen() {}

int detail::GetTouchScreenState(i64* samplingNumber, TouchState* touches, int maxCount) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    *samplingNumber = b.touchSampling;
    const int count = std::min(b.touchCount, maxCount);
    for (int i = 0; i < maxCount; ++i) {
        TouchState t{};
        if (i < count) {
            const TouchEntry& e = b.touches[i];
            t.attributes = e.attributes;
            t.fingerId = e.id;
            t.x = e.x;
            t.y = e.y;
            t.diameterX = 15;
            t.diameterY = 15;
        }
        touches[i] = t;
    }
    return count;
}

void InitializeGesture() {}

int GetGestureStates(GestureState* states, int count) {
    if (states == nullptr || count <= 0) return 0;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    const int n = std::min({count, b.gestureCount, GestureStateCountMax});
    for (int i = 0; i < n; ++i)
        states[i] = b.gestures[i];
    return n;
}

// Mouse.

void InitializeMouse() {
    detail::EnsureSdl();
}

int GetMouseStates(MouseState* states, int count) {
    if (states == nullptr || count <= 0) return 0;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (b.mouseCount == 0) {
        // Before the first sample the mouse still reports where it is.
        states[0] = b.mouseNow;
        states[0].attributes = MouseAttribute_Transferable | (b.mouseConnected ? MouseAttribute_IsConnected : 0);
        return 1;
    }
    const int n = std::min(count, b.mouseCount);
    for (int i = 0; i < n; ++i)
        states[i] = b.mouseHistory[i];
    return n;
}

void GetMouseState(MouseState* state) {
    GetMouseStates(state, 1);
}

// Keyboard.

void InitializeKeyboard() {
    detail::EnsureSdl();
}

void GetKeyboardState(KeyboardState* state) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    *state = b.keyboard;
    state->attributes = b.keyboardConnected ? KeyboardAttribute_IsConnected : 0;
    if (!b.keyboardConnected) {
        state->keys = KeyboardKeySet{};
        state->modifiers = 0;
    }
}

// Controller-support applet.

void ControllerSupportArg::SetDefault() {
    playerCountMin = 0;
    playerCountMax = 4;
    enableTakeOverConnection = true;
    enableLeftJustify = true;
    enablePermitJoyDual = true;
    enableSingleMode = false;
    enableIdentificationColor = false;
}

Result ShowControllerSupport(ControllerSupportResultInfo* result, const ControllerSupportArg& arg) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    ++b.appletCount;
    b.lastAppletArg = arg;
    NpadIdType chosen = b.appletAnswer;
    // A real controller is the one to play with: the first attached player pad.
    for (int i = 0; i < detail::HandheldIndex; ++i)
        if (b.npads[i].controller != nullptr) {
            chosen = NpadIdType(i);
            break;
        }
    if (result != nullptr) {
        result->playerCount = 1;
        result->selectedId = chosen;
    }
    return ResultSuccess();
}

} // namespace nn::hid

namespace nn::hid::host {

using detail::Backend;
using detail::GetBackend;

void AdvanceFrame() {
    Backend& b = GetBackend();
    {
        std::lock_guard lock(b.mutex);
        ++b.frame;
        while (b.scriptNext < b.script.events.size() && b.script.events[b.scriptNext].frame <= b.frame)
            ApplyScriptEventLocked(b, b.script.events[b.scriptNext++]);
    }
    detail::RefreshSdl();
}

i64 GetFrame() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.frame;
}

bool LoadInputScript(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) *error = path + ": cannot open the input script";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        if (error != nullptr) *error = path + ": cannot read the input script";
        return false;
    }
    InputScript script;
    if (!ParseInputScript(text.str(), path, &script, error)) return false;
    SetInputScript(script);
    return true;
}

void SetInputScript(const InputScript& script) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.script = script;
    b.scriptNext = 0;
    // The script is the only source: real devices would make the run unrepeatable.
    b.scripted = true;
}

void ResetForTest() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.scripted = true;
    ResetLocked(b);
}

bool IsUsingSdl() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.sdlActive && !b.scripted;
}

namespace {
detail::Npad* FindNpad(Backend& b, NpadIdType id) {
    const int index = detail::NpadIndex(id);
    return index < 0 ? nullptr : &b.npads[index];
}
} // namespace

void SetNpadStyleSet(NpadIdType id, NpadStyleSet styles) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (detail::Npad* n = FindNpad(b, id)) n->styles = styles & NpadStyleAll;
}

void SetNpadButtons(NpadIdType id, NpadButtonSet buttons) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (detail::Npad* n = FindNpad(b, id)) {
        n->buttons = buttons;
        ++n->samplingNumber;
    }
}

void PressNpadButtons(NpadIdType id, NpadButtonSet buttons) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (detail::Npad* n = FindNpad(b, id)) {
        n->buttons |= buttons;
        ++n->samplingNumber;
    }
}

void ReleaseNpadButtons(NpadIdType id, NpadButtonSet buttons) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (detail::Npad* n = FindNpad(b, id)) {
        n->buttons &= ~buttons;
        ++n->samplingNumber;
    }
}

void SetNpadStick(NpadIdType id, int stick, i32 x, i32 y) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (detail::Npad* n = FindNpad(b, id)) {
        AnalogStickState& s = stick == 0 ? n->stickL : n->stickR;
        s = {ClampStick(x), ClampStick(y)};
        ++n->samplingNumber;
    }
}

void SetControllerSupportAnswer(NpadIdType id) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.appletAnswer = id;
}

int GetControllerSupportShowCount() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.appletCount;
}

ControllerSupportArg GetLastControllerSupportArg() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.lastAppletArg;
}

void SetKey(int usage, bool down) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.keyboard.keys.Set(usage, down);
    ++b.keyboard.samplingNumber;
}

void SetKeyboardModifiers(u32 modifiers) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.keyboard.modifiers = modifiers;
}

void SetKeyboardConnected(bool connected) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    b.keyboardConnected = connected;
}

void PushMouseSample(i32 deltaX, i32 deltaY, i32 wheel, u32 buttons) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    detail::PushMouseSampleLocked(b, deltaX, deltaY, wheel, buttons);
}

void SetMouseConnected(bool connected) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    if (b.mouseConnected == connected) return;
    b.mouseConnected = connected;
    // The change is a sample of its own, so the newest state carries it.
    detail::PushMouseSampleLocked(b, 0, 0, 0, connected ? b.mouseNow.buttons : 0);
}

u32 GetMouseButtons() {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.mouseNow.buttons;
}

void SetTouches(const Finger* fingers, int count) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    count = fingers == nullptr ? 0 : std::clamp(count, 0, TouchStateCountMax);
    detail::TouchEntry next[TouchStateCountMax * 2];
    int n = 0;
    auto wasDown = [&](i32 id) {
        for (int i = 0; i < b.touchCount; ++i)
            if (b.touches[i].id == id && (b.touches[i].attributes & TouchAttribute_End) == 0) return true;
        return false;
    };
    for (int i = 0; i < count; ++i)
        next[n++] = {fingers[i].id, fingers[i].x, fingers[i].y, wasDown(fingers[i].id) ? 0u : TouchAttribute_Start};
    // Fingers that left are reported once more, with the end attribute.
    for (int i = 0; i < b.touchCount && n < TouchStateCountMax; ++i) {
        const detail::TouchEntry& old = b.touches[i];
        if ((old.attributes & TouchAttribute_End) != 0) continue;
        bool still = false;
        for (int k = 0; k < count; ++k)
            still = still || fingers[k].id == old.id;
        if (!still) next[n++] = {old.id, old.x, old.y, TouchAttribute_End};
    }
    std::memcpy(b.touches, next, sizeof(detail::TouchEntry) * std::size_t(n));
    b.touchCount = n;
    ++b.touchSampling;
}

void PushGesture(const GestureState& state) {
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    GestureState s = state;
    s.samplingNumber = ++b.gestureSampling;
    s.pointCount = std::clamp(s.pointCount, 0, GesturePointCountMax);
    const int keep = std::min(b.gestureCount, GestureStateCountMax - 1);
    std::memmove(&b.gestures[1], &b.gestures[0], sizeof(GestureState) * std::size_t(keep));
    b.gestures[0] = s;
    b.gestureCount = keep + 1;
}

VibrationValue GetSentVibrationValue(VibrationDeviceHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::VibrationHandleTag, &n, &s, &d)) return VibrationValue::Make();
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.vibration[n][s][d].value;
}

int GetSentVibrationCount(VibrationDeviceHandle handle) {
    int n, s, d;
    if (!detail::DecodeHandle(handle.value, detail::VibrationHandleTag, &n, &s, &d)) return 0;
    Backend& b = GetBackend();
    std::lock_guard lock(b.mutex);
    return b.vibration[n][s][d].count;
}

} // namespace nn::hid::host
