#pragma once
// The engine's key codes (1-129, by key legend) and the keyboard device of the sampler.
#include "common/Types.h"
#include "nn/hid/Keyboard.h"

namespace ks::peripheral {

enum KeyCode : u8 {
    KeyCode_None = 0,
    KeyCode_A = 1, // letters A to Z are 1 to 26
    KeyCode_Z = 26,
    KeyCode_0 = 27, // digits 0 to 9 are 27 to 36
    KeyCode_9 = 36,
    KeyCode_F1 = 37, // F1 to F24 are 37 to 60
    KeyCode_F24 = 60,
    KeyCode_LeftShift = 62,
    KeyCode_RightShift = 63,
    KeyCode_LeftControl = 64,
    KeyCode_RightControl = 65,
    KeyCode_LeftAlt = 66,
    KeyCode_RightAlt = 67,
    KeyCode_LeftGui = 68,
    KeyCode_RightGui = 69,
    KeyCode_Application = 70,
    KeyCode_Backslash = 72,
    KeyCode_Backspace = 73,
    KeyCode_CapsLock = 74,
    KeyCode_Comma = 75,
    KeyCode_Delete = 76,
    KeyCode_Down = 77,
    KeyCode_End = 78,
    KeyCode_Equals = 79,
    KeyCode_Escape = 80,
    KeyCode_Home = 81,
    KeyCode_Insert = 82,
    KeyCode_Left = 83,
    KeyCode_LeftBracket = 84,
    KeyCode_Minus = 85,
    KeyCode_Keypad0 = 87,
    KeyCode_Keypad1 = 88, // keypad 1 to 9 are 88 to 96
    KeyCode_Keypad9 = 96,
    KeyCode_KeypadPlus = 97,
    KeyCode_KeypadPeriod = 98,
    KeyCode_KeypadSlash = 99,
    KeyCode_KeypadEnter = 100,
    KeyCode_KeypadAsterisk = 101,
    KeyCode_KeypadMinus = 102,
    KeyCode_PageDown = 103,
    KeyCode_PageUp = 104,
    KeyCode_Period = 105,
    KeyCode_Right = 107,
    KeyCode_RightBracket = 108,
    KeyCode_Semicolon = 109,
    KeyCode_Slash = 110,
    KeyCode_Space = 111,
    KeyCode_Tab = 112,
    KeyCode_Up = 113,
    KeyCode_Pause = 114,
    KeyCode_NumLock = 115,
    KeyCode_Kana = 116,
    KeyCode_Colon = 117,
    KeyCode_AtSign = 118,
    KeyCode_Yen = 119,
    KeyCode_Apostrophe = 120,
    KeyCode_Grave = 121,
    KeyCode_Caret = 122,
    KeyCode_NonUsBackslash = 123,
    KeyCode_Enter = 124,
    KeyCode_PrintScreen = 125,
    KeyCode_ScrollLock = 126,
    KeyCode_Conversion = 127,
    KeyCode_NonConversion = 128,
    KeyCode_HalfFullWidth = 129,
};

constexpr int KeyLabelCount = 130;

struct KeyboardLayout {
    static constexpr u8 General = 0;
    static constexpr u8 Japanese = 1;
};

struct KeyboardLanguage {
    static constexpr u8 Japanese = 0;
    static constexpr u8 Other = 1;
    static constexpr u8 French = 2;
    static constexpr u8 German = 3;
    static constexpr u8 Spanish = 4;
};

// The key code of a console key usage (0-255) in a layout column; 0 for no key.
u8 getKeyCodeFromUsage(u32 usage, u8 layout);

// The keyboard as the sampler keeps it.
class KeyboardDevice {
public:
    KeyboardDevice();

    nn::hid::KeyboardState current;
    nn::hid::KeyboardState previous;
    u8 layout;
    u8 language;
    u16 keyLabel[KeyLabelCount];
};

} // namespace ks::peripheral
