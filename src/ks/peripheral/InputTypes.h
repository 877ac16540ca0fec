#pragma once
// The engine's per-frame input records.
#include "common/Types.h"

namespace ks::peripheral {

struct InputOption {
    static constexpr u32 JoySingle = 0x10000;    // also accept single left and right Joy-Cons
    static constexpr u32 Mouse = 0x20000;        // create the mouse device
    static constexpr u32 Keyboard = 0x40000;     // create the keyboard device
    static constexpr u32 SinglePlayer = 0x80000; // one slot is selected and read
};

struct InputConfig {
    u32 playerCount; // player slots besides the handheld slot, at most 8
    u32 options;     // InputOption bits
};

struct InputUpdateFlag {
    static constexpr u32 Pad = 1;
    static constexpr u32 Mouse = 2;
    static constexpr u32 Keyboard = 4;
    static constexpr u32 Touch = 8;
};

// Bit numbers of the pad words, the same for every controller style. Directions and face
// buttons both run clockwise from the top.
struct PadButton {
    enum : u32 {
        Minus = 0,
        Plus = 1,
        Up = 2,
        Right = 3,
        Down = 4,
        Left = 5,
        L = 6,
        R = 7,
        X = 8,
        A = 9,
        B = 10,
        Y = 11,
        ZL = 12,
        ZR = 13,
        StickL = 14,
        StickR = 15,
        LeftSL = 16,
        LeftSR = 17,
        RightSL = 18,
        RightSR = 19,
        Count = 20
    };
};
constexpr u32 padButtonBit(u32 button) {
    return 1u << button;
}

constexpr int PadCount = 8;
constexpr int MaxPlayerCount = 8;

struct PadState {
    u32 hold;
    u32 trigger;
    u32 release;
    u32 repeat;
    u32 previousHold;
    f32 leftStickX;
    f32 leftStickY;
    f32 rightStickX;
    f32 rightStickY;
    u8 valid;
};

struct PadStateSet {
    PadState raw[PadCount];
    PadState processed[PadCount];
    PadState merged;
    PadState empty;
    f32 repeatTimers[PadCount][PadButton::Count];
    f32 repeatDelay;
    f32 repeatInterval;
};

constexpr f32 MouseWidth = 1920.0f;
constexpr f32 MouseHeight = 1080.0f;

struct MouseState {
    f32 x;
    f32 y;
    i32 wheel;
    u32 buttons; // bit 0 left, 1 right, 2 middle, 3 forward, 4 back
    u32 trigger;
    u32 release;
    u32 valid;
};

struct MouseStatePair {
    MouseState current;
    MouseState pending; // keeps its position from frame to frame
};

struct KeyState {
    u8 held;
    u8 pressed;
    u8 released;
};

constexpr int KeyTableSize = 256;

constexpr int TouchPointCount = 16;
constexpr int TouchFrameCount = 5;

struct TouchPoint {
    u32 reserved;
    f32 x;
    f32 y;
    f32 diameterX;
    f32 diameterY;
    u8 started;
    u8 touching;
    u8 ended;
};

// gestureFlags bits.
struct GestureFlag {
    static constexpr u8 Tap = 0x01;
    static constexpr u8 Pinch = 0x02;
    static constexpr u8 Pan = 0x04;
    static constexpr u8 Swipe = 0x08;
    static constexpr u8 Rotate = 0x10;
    static constexpr u8 Press = 0x20;
};

struct TouchFrame {
    TouchPoint points[TouchPointCount];
    i32 pointCount;
    i32 pinchDirection;
    u8 gestureFlags;
};

struct TouchStateSet {
    TouchFrame frames[TouchFrameCount];
};

} // namespace ks::peripheral
