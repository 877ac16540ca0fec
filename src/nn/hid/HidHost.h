#pragma once
// The host side of the input services: where controller, keyboard, mouse and touch samples
// come from, the frame counter that drives recorded input, and a direct-control API for tests.
//
// Sources: with SDL (a window, or a real controller), game controllers are player npads in
// the order they were attached (full-key style), keyboard and mouse follow the window.
// Without them, one virtual handheld pad (npad 0x20) is always attached and, like the
// keyboard and the mouse, moves only by the recorded input script or this API.
#include <string>
#include "common/Types.h"
#include "nn/hid/ControllerSupport.h"
#include "nn/hid/Keyboard.h"
#include "nn/hid/Mouse.h"
#include "nn/hid/Npad.h"
#include "nn/hid/TouchScreen.h"
#include "nn/hid/Vibration.h"

namespace nn::hid::host {

struct InputScript;

// Called once per display frame by the frame loop, at the start of the pass before input is
// read: counts the frame (the first call starts frame 0), applies the recorded input of that
// frame and takes one sample of SDL's devices.
void AdvanceFrame();
// The frame AdvanceFrame last started; -1 before the first call.
i64 GetFrame();

// Parses the script file and installs it for this run; false with "FILE:LINE: reason" in
// *error. A run with a script reads no real devices.
bool LoadInputScript(const std::string& path, std::string* error);
void SetInputScript(const InputScript& script);

// Back to the start state with SDL left out: the virtual handheld pad attached and idle, no
// keys, the mouse and the keyboard in their scripted start state, no touches or gestures, the
// frame counter at -1, no script, the applet's answer the handheld id, vibration neutral.
// Tests call it first.
void ResetForTest();
// True once SDL's controller subsystem is in use.
bool IsUsingSdl();

// Npads (the virtual pad is the handheld id).
void SetNpadStyleSet(NpadIdType id, NpadStyleSet styles);
void SetNpadButtons(NpadIdType id, NpadButtonSet buttons);
void PressNpadButtons(NpadIdType id, NpadButtonSet buttons);
void ReleaseNpadButtons(NpadIdType id, NpadButtonSet buttons);
// stick 0 left, 1 right; values clamped to +-32767.
void SetNpadStick(NpadIdType id, int stick, i32 x, i32 y);

// Controller-support applet: the npad it reports as chosen, and how often it was shown.
void SetControllerSupportAnswer(NpadIdType id);
int GetControllerSupportShowCount();
ControllerSupportArg GetLastControllerSupportArg();

// Keyboard (usage numbers 0-255).
void SetKey(int usage, bool down);
void SetKeyboardModifiers(u32 modifiers);
void SetKeyboardConnected(bool connected);

// Mouse: each call adds one sample with this movement; the position follows the deltas.
void PushMouseSample(i32 deltaX, i32 deltaY, i32 wheel, u32 buttons);
void SetMouseConnected(bool connected);
u32 GetMouseButtons();

// Touch: the fingers down now (start and end attributes are worked out between samples).
struct Finger {
    i32 id;
    i32 x;
    i32 y;
};
void SetTouches(const Finger* fingers, int count);

// Gestures: records one state (its sampling number is assigned).
void PushGesture(const GestureState& state);

// The vibration device's last value and how many values were sent to it.
VibrationValue GetSentVibrationValue(VibrationDeviceHandle handle);
int GetSentVibrationCount(VibrationDeviceHandle handle);

} // namespace nn::hid::host
