#pragma once
// The player's control assignment as the system save data stores it: a flag word, the primary
// keys of slots 0-23, their secondary keys, slot 24's pair, then twelve pad button masks.
#include "common/Types.h"

namespace Kivo::Application {

struct KeyAssignment {
    static constexpr int SlotCount = 25;
    static constexpr int PadMaskCount = 12;
    static constexpr int WordCount = 63;
    static constexpr int FirstPadMaskWord = 51;

    u32 words[WordCount] = {};

    // Key code of a slot (0 = none); slot 24 sits apart from the other slots.
    u32 Primary(int slot) const { return slot < 24 ? words[1 + slot] : words[49]; }
    u32 Secondary(int slot) const { return slot < 24 ? words[25 + slot] : words[50]; }
    u32 PadMask(int index) const { return words[FirstPadMaskWord + index]; }
    u8 Flag() const { return u8(words[0]); }

    // The key of an action as the key-configuration screen numbers them: actions 19 and 20
    // address each other's slots.
    u32 GetKey(bool secondary, int action, bool alsoSecondary) const {
        if (action < 0 || action > 24) return 0;
        const int slot = action == 19 ? 20 : action == 20 ? 19 : action;
        return secondary || alsoSecondary ? Secondary(slot) : Primary(slot);
    }

    // Words 1-62 to their defaults; with `confirmBackSwapped` the decide and cancel masks trade.
    void SetDefaultWords(bool confirmBackSwapped) {
        static constexpr u32 primaries[24] = {23, 19,  1, 4,  0,  113, 77, 83, 107, 9,  11, 10,
                                              12, 111, 3, 62, 64, 80,  37, 5,  17,  26, 24, 38};
        static constexpr u32 padMasks[PadMaskCount] = {0x200, 0x400, 0x100,  0x800,  0x2,     0x1,
                                                       0x40,  0x80,  0x4000, 0x8000, 0x10000, 0x20000};
        for (int i = 0; i < 24; ++i) {
            words[1 + i] = primaries[i];
            words[25 + i] = 0;
        }
        words[25 + 0] = 95;
        words[25 + 1] = 89;
        words[25 + 2] = 91;
        words[25 + 3] = 93;
        words[25 + 13] = 124;
        words[25 + 14] = 73;
        words[25 + 15] = 63;
        words[25 + 16] = 65;
        words[49] = 40;
        words[50] = 0;
        for (int i = 0; i < PadMaskCount; ++i)
            words[FirstPadMaskWord + i] = padMasks[i];
        if (confirmBackSwapped) {
            words[51] = 0x400;
            words[52] = 0x200;
        }
    }

    static KeyAssignment Defaults(bool confirmBackSwapped = false) {
        KeyAssignment k;
        k.SetDefaultWords(confirmBackSwapped);
        return k;
    }
};
static_assert(sizeof(KeyAssignment) == 252);

} // namespace Kivo::Application
