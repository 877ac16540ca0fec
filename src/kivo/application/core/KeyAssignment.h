#pragma once
// The player's control assignment as the system save data keeps it. Word 0's low byte says
// whether the button glyphs were built (not stored); words 1-24 are the primary keys and
// 25-48 the secondary keys of the keyboard actions, with actions 19 and 20 in each other's
// word; 49 and 50 hold action 24 of each set; 51-62 the pad buttons of the twelve system
// actions.
#include "common/Types.h"

namespace Kivo::Application {

struct SaveReadCursor;
struct SaveWriteStream;

struct KEY_ASSIGN_DATA {
    static constexpr int SlotCount = 25;
    static constexpr int ActionCount = 25;
    static constexpr int PadMaskCount = 12;
    static constexpr int WordCount = 63;
    static constexpr int FirstPadMaskWord = 51;
    static constexpr u32 Marker = 0x1A1B2C2D;
    // Stored format versions at which the key block changed.
    static constexpr u32 FirstStoredVersion = 0x01000010;
    static constexpr u32 ExtraKeysVersion = 0x01000019;

    u32 words[WordCount] = {};

    // Key code of a slot (0 = none); slot 24 sits apart from the other slots.
    u32 Primary(int slot) const { return slot < 24 ? words[1 + slot] : words[49]; }
    u32 Secondary(int slot) const { return slot < 24 ? words[25 + slot] : words[50]; }
    u32 PadMask(int index) const { return words[FirstPadMaskWord + index]; }
    u8 Flag() const { return u8(words[0]); }
    bool glyphsBuilt() const { return (words[0] & 0xFF) != 0; }

    // The word of keyboard action `action` in set `set` (bit 0), -1 outside 0..24.
    static int KeyWord(int set, int action) {
        if (action < 0 || action >= ActionCount) return -1;
        const int slot = action == 19 ? 20 : action == 20 ? 19 : action;
        return slot == 24 ? 49 + (set & 1) : 1 + 24 * (set & 1) + slot;
    }
    // The key of an action in set 0 or 1; 0 for an action outside 0..24.
    u32 GetKey(int set, int action) const {
        const int w = KeyWord(set, action);
        return w < 0 ? 0 : words[w];
    }
    // The key-configuration screen's form: either flag picks set 1.
    u32 GetKey(bool secondary, int action, bool alsoSecondary) const {
        return GetKey(secondary || alsoSecondary ? 1 : 0, action);
    }
    // An action outside 0..24 is ignored.
    void SetKey(int set, int action, u32 key) {
        if (const int w = KeyWord(set, action); w >= 0) words[w] = key;
    }
    u32 GetSystemButton(int action) const {
        return action >= 0 && action < PadMaskCount ? words[FirstPadMaskWord + action] : 0;
    }
    void SetSystemButton(int action, u32 button) {
        if (action >= 0 && action < PadMaskCount) words[FirstPadMaskWord + action] = button;
    }

    // By keyboard action; 0 = no key.
    static constexpr u32 DefaultKeys[2][ActionCount] = {
        {23, 19, 1, 4, 0, 113, 77, 83, 107, 9, 11, 10, 12, 111, 3, 62, 64, 80, 37, 17, 5, 26, 24, 38, 40},
        {95, 89, 91, 93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124, 73, 63, 65, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    static constexpr u32 DefaultButtons[PadMaskCount] = {0x200, 0x400, 0x100,  0x800,  0x2,     0x1,
                                                         0x40,  0x80,  0x4000, 0x8000, 0x10000, 0x20000};

    // Words 1-62 to their defaults; with `confirmBackSwapped` the decide and cancel buttons trade.
    void SetDefaultWords(bool confirmBackSwapped) {
        for (int set = 0; set < 2; ++set)
            for (int action = 0; action < ActionCount; ++action)
                SetKey(set, action, DefaultKeys[set][action]);
        for (int i = 0; i < PadMaskCount; ++i)
            words[FirstPadMaskWord + i] = DefaultButtons[i];
        if (confirmBackSwapped) {
            words[FirstPadMaskWord] = DefaultButtons[1];
            words[FirstPadMaskWord + 1] = DefaultButtons[0];
        }
    }
    // The defaults, the glyph flag kept; once the glyphs were built they follow.
    void Reset(bool confirmBackSwapped);
    // Rebuilds the controller glyphs and both keyboard sets and tells the open windows.
    void Apply() const;
    // Same keys, extra keys and buttons; the glyph flag is not compared.
    bool Equals(const KEY_ASSIGN_DATA& other) const {
        for (int i = 1; i < WordCount; ++i)
            if (words[i] != other.words[i]) return false;
        return true;
    }

    // The stored form of `version`: below FirstStoredVersion nothing is stored and the defaults
    // apply; older forms lack the two extra keys and button 11. Decide and cancel always end up
    // with a button.
    void Read(u32 version, SaveReadCursor& in, bool confirmBackSwapped);
    // The current form: 48 key words, the two extra keys, a marker, the twelve buttons, a marker.
    void Write(SaveWriteStream& out) const;

    static KEY_ASSIGN_DATA Defaults(bool confirmBackSwapped = false) {
        KEY_ASSIGN_DATA k;
        k.SetDefaultWords(confirmBackSwapped);
        return k;
    }
};
static_assert(sizeof(KEY_ASSIGN_DATA) == 252);

using KeyAssignment = KEY_ASSIGN_DATA;

} // namespace Kivo::Application
