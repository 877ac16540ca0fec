#pragma once
// The mouse: a history of samples, newest first.
#include "common/Types.h"

namespace nn::hid {

enum MouseButton : u32 {
    MouseButton_Left = 0,
    MouseButton_Right = 1,
    MouseButton_Middle = 2,
    MouseButton_Forward = 3,
    MouseButton_Back = 4,
};

constexpr u32 MouseAttribute_Transferable = 0x1;
constexpr u32 MouseAttribute_IsConnected = 0x2;

constexpr int MouseStateCountMax = 16;

struct MouseState {
    i64 samplingNumber;
    i32 x; // position in the window (or the scripted position)
    i32 y;
    i32 deltaX; // movement since the previous sample
    i32 deltaY;
    i32 wheelDelta;           // vertical wheel: the first wheel field; positive away from the user
    i32 wheelDeltaHorizontal; // horizontal wheel
    u32 buttons;              // MouseButton bits
    u32 attributes;
};

void InitializeMouse();
// Newest first; returns how many were written.
int GetMouseStates(MouseState* states, int count);
void GetMouseState(MouseState* state);

} // namespace nn::hid
