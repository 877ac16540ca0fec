#pragma once
// The keyboard: one state with a 256-bit key set indexed by USB HID keyboard usage.
#include "common/Types.h"

namespace nn::hid {

// Modifier bits.
constexpr u32 KeyboardModifier_Control = 1u << 0;
constexpr u32 KeyboardModifier_Shift = 1u << 1;
constexpr u32 KeyboardModifier_LeftAlt = 1u << 2;
constexpr u32 KeyboardModifier_RightAlt = 1u << 3;
constexpr u32 KeyboardModifier_Gui = 1u << 4;
constexpr u32 KeyboardModifier_CapsLock = 1u << 8;
constexpr u32 KeyboardModifier_ScrollLock = 1u << 9;
constexpr u32 KeyboardModifier_NumLock = 1u << 10;

constexpr u32 KeyboardAttribute_IsConnected = 0x1;

struct KeyboardKeySet {
    u64 words[4];

    bool Test(int usage) const { return usage >= 0 && usage < 256 && ((words[usage >> 6] >> (usage & 63)) & 1) != 0; }
    void Set(int usage, bool down) {
        if (usage < 0 || usage >= 256) return;
        const u64 bit = u64(1) << (usage & 63);
        if (down)
            words[usage >> 6] |= bit;
        else
            words[usage >> 6] &= ~bit;
    }
};

struct KeyboardState {
    i64 samplingNumber;
    u32 modifiers;
    u32 attributes;
    KeyboardKeySet keys;
};

void InitializeKeyboard();
void GetKeyboardState(KeyboardState* state);

} // namespace nn::hid
