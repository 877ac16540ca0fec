#pragma once
// The touch screen (1280 by 720 points) and the gestures recognised on it.
#include "common/Types.h"

namespace nn::hid {

constexpr int TouchStateCountMax = 16;
constexpr int TouchScreenWidth = 1280;
constexpr int TouchScreenHeight = 720;

constexpr u32 TouchAttribute_Start = 0x1; // the finger arrived in this sample
constexpr u32 TouchAttribute_End = 0x2;   // the finger left in this sample

struct TouchState {
    i64 deltaTime;
    u32 attributes;
    i32 fingerId;
    i32 x;
    i32 y;
    i32 diameterX;
    i32 diameterY;
    i32 rotationAngle;
};

template <int N> struct TouchScreenState {
    static_assert(N >= 1 && N <= TouchStateCountMax);
    i64 samplingNumber;
    i32 count; // touches in use, at most N
    TouchState touches[N];
};

namespace detail {
// Fills up to maxCount touches, the rest zeroed; returns the count in use.
int GetTouchScreenState(i64* samplingNumber, TouchState* touches, int maxCount);
} // namespace detail

void InitializeTouchScreen();

template <int N> void GetTouchScreenState(TouchScreenState<N>* state) {
    state->count = detail::GetTouchScreenState(&state->samplingNumber, state->touches, N);
}

enum GestureType : i32 {
    GestureType_Idle = 0,
    GestureType_Complete = 1,
    GestureType_Cancel = 2,
    GestureType_Touch = 3,
    GestureType_Press = 4,
    GestureType_Tap = 5,
    GestureType_Pan = 6,
    GestureType_Swipe = 7,
    GestureType_Pinch = 8,
    GestureType_Rotate = 9,
};

constexpr int GesturePointCountMax = 4;
constexpr int GestureStateCountMax = 16;

struct GesturePoint {
    i32 x;
    i32 y;
};

struct GestureState {
    i64 samplingNumber; // first field: grows by one per recorded gesture state
    i64 contextNumber;
    i32 type;
    i32 direction;
    i32 x;
    i32 y;
    i32 deltaX;
    i32 deltaY;
    float velocityX;
    float velocityY;
    u32 attributes;
    float scale;         // pinch: the scale of this step
    float rotationAngle; // rotate: degrees of this step
    i32 pointCount;      // at most GesturePointCountMax
    GesturePoint points[GesturePointCountMax];
};

void InitializeGesture();
// Newest first; returns how many were written (at most count and GestureStateCountMax).
int GetGestureStates(GestureState* states, int count);

} // namespace nn::hid
