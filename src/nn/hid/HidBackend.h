#pragma once
// Shared state of the host's input services (internal to nn::hid).
#include <mutex>
#include "common/Types.h"
#include "nn/hid/InputScript.h"
#include "nn/hid/Keyboard.h"
#include "nn/hid/Mouse.h"
#include "nn/hid/Npad.h"
#include "nn/hid/TouchScreen.h"
#include "nn/hid/Vibration.h"
#include "nn/hid/ControllerSupport.h"

struct _SDL_GameController;

namespace nn::hid::detail {

constexpr int HandheldIndex = 8;
constexpr int StyleCount = 5;
constexpr int DevicesPerStyle = 2;

// Npad id to index 0-8 (8 is the handheld), -1 for an unknown id.
inline int NpadIndex(NpadIdType id) {
    if (id == NpadId_Handheld) return HandheldIndex;
    return id <= NpadId_No8 ? int(id) : -1;
}
inline NpadIdType NpadIdOf(int index) {
    return index == HandheldIndex ? NpadId_Handheld : NpadIdType(index);
}
// Style bit to index 0-4, -1 unless exactly one style bit.
int StyleIndex(NpadStyleSet style);
// How many vibration devices (and six-axis sensors) the style has.
int DeviceCountOfStyle(int styleIndex);

// Handles: a tag, the npad index, the style index and the device number.
constexpr u32 VibrationHandleTag = 0x10000;
constexpr u32 SixAxisHandleTag = 0x20000;
inline u32 MakeHandle(u32 tag, int npad, int style, int device) {
    return tag | (u32(npad) << 8) | (u32(style) << 4) | u32(device);
}
// False for a handle that no device has.
bool DecodeHandle(u32 value, u32 tag, int* npad, int* style, int* device);

struct Npad {
    NpadStyleSet styles = 0;
    NpadButtonSet buttons = 0;
    AnalogStickState stickL{0, 0};
    AnalogStickState stickR{0, 0};
    i64 samplingNumber = 0;
    _SDL_GameController* controller = nullptr;
    i32 joystickId = -1;
    u16 rumbleLow = 0;
    u16 rumbleHigh = 0;
    i64 rumbleSentNs = 0;
};

struct SentVibration {
    VibrationValue value = VibrationValue::Make();
    int count = 0;
};

struct TouchEntry {
    i32 id;
    i32 x;
    i32 y;
    u32 attributes;
};

struct Backend {
    std::mutex mutex;

    bool scripted = false; // no SDL: tests and runs with a script
    bool sdlTried = false;
    bool sdlActive = false;

    NpadStyleSet supportedStyles = NpadStyleAll;
    NpadJoyHoldType holdType = NpadJoyHoldType_Vertical;
    u32 supportedIds = 0x1FF; // bit per npad index
    Npad npads[9];

    KeyboardState keyboard{};
    bool keyboardConnected = true;

    MouseState mouseHistory[MouseStateCountMax]{}; // newest first
    int mouseCount = 0;
    MouseState mouseNow{};
    bool mouseConnected = false;

    TouchEntry touches[TouchStateCountMax * 2]{};
    int touchCount = 0;
    i64 touchSampling = 0;

    GestureState gestures[GestureStateCountMax]{}; // newest first
    int gestureCount = 0;
    i64 gestureSampling = 0;

    NpadIdType appletAnswer = NpadId_Handheld;
    int appletCount = 0;
    ControllerSupportArg lastAppletArg{};

    SentVibration vibration[9][StyleCount][DevicesPerStyle];
    bool sixAxisStarted[9][StyleCount][DevicesPerStyle]{};
    i64 sixAxisStartNs[9][StyleCount][DevicesPerStyle]{};

    i64 frame = -1;
    nn::hid::host::InputScript script;
    std::size_t scriptNext = 0;
};

Backend& GetBackend();

// With the lock held: one mouse sample with this movement.
void PushMouseSampleLocked(Backend& b, i32 dx, i32 dy, i32 wheel, u32 buttons);
// Starts SDL's controller subsystem once, unless the backend is scripted.
void EnsureSdl();
// One sample of SDL's devices; called without the lock.
void RefreshSdl();
// Passes the npad's vibration to its SDL controller (lock held).
void UpdateRumbleLocked(Backend& b, int npad);

} // namespace nn::hid::detail
