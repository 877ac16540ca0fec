#pragma once
// Key-code maps: the character that a keyboard usage (USB HID usage number) types under the
// board's layout and a modifier set.
#include "common/Types.h"

namespace nn::kpr {

constexpr u16 KeyCodeAttribute_IsPrintable = 0x1;

// A character (UTF-16 unit) with its attributes. Dead keys give a combining mark and are not
// printable; keys that type nothing give 0.
struct KeyCode {
    u16 code;
    u16 attributes;
};

struct KeyCodeMap {
    u8 layout; // host::KeyboardLayout
    u16 plain[256];
    u16 shifted[256];
};

// The map of the board in use.
void GetKeyCodeMap(KeyCodeMap* map);
// Modifiers as nn::hid's KeyboardModifier bits: Shift (or Caps Lock on letters) takes the
// shifted column, Num Lock turns the keypad into digits. Usages outside 0-255 give 0.
KeyCode GetKeyCode(int usage, u32 modifiers, const KeyCodeMap& map);

} // namespace nn::kpr

namespace nn::kpr::host {

enum KeyboardLayout : u8 {
    KeyboardLayout_UnitedStates = 0,
    KeyboardLayout_German = 1,
    KeyboardLayout_French = 2,
    KeyboardLayout_Spanish = 3,
    KeyboardLayout_Japanese = 4,
    KeyboardLayout_Count
};

// The board in use: the one set here, else the one that goes with the desired language
// ("ja", "de", "fr"/"fr-CA", "es"/"es-419"; anything else a United States board).
void SetKeyboardLayout(KeyboardLayout layout);
void ClearKeyboardLayout();
KeyboardLayout GetKeyboardLayout();

} // namespace nn::kpr::host
