#include "kivo/application/core/KeyAssignment.h"

#include "kivo/application/save/SaveStream.h"

namespace Kivo::Application {

namespace {

// By keyboard action; 0 = no key.
constexpr u32 DefaultKeys[2][KEY_ASSIGN_DATA::ActionCount] = {
    {23, 19, 1, 4, 0, 113, 77, 83, 107, 9, 11, 10, 12, 111, 3, 62, 64, 80, 37, 17, 5, 26, 24, 38, 40},
    {95, 89, 91, 93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124, 73, 63, 65, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr u32 DefaultButtons[KEY_ASSIGN_DATA::PadMaskCount] = {0x200, 0x400, 0x100,  0x800,  0x2,     0x1,
                                                               0x40,  0x80,  0x4000, 0x8000, 0x10000, 0x20000};

} // namespace

void KEY_ASSIGN_DATA::SetDefaultWords(bool confirmBackSwapped) {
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

bool KEY_ASSIGN_DATA::Equals(const KEY_ASSIGN_DATA& other) const {
    for (int i = 1; i < WordCount; ++i)
        if (words[i] != other.words[i]) return false;
    return true;
}

void KEY_ASSIGN_DATA::Read(u32 version, SaveReadCursor& in, bool confirmBackSwapped) {
    if (version < FirstStoredVersion) {
        Reset(confirmBackSwapped);
        return;
    }
    // A block cut short keeps the values the words had.
    auto word = [&](u32& w) {
        if (in.Remaining() >= 4)
            w = in.U32();
        else
            in.Skip(4);
    };
    const bool extras = version >= ExtraKeysVersion;
    for (int w = 1; w <= 48; ++w)
        word(words[w]);
    if (extras) {
        word(words[49]);
        word(words[50]);
    } else {
        words[49] = words[50] = 0;
    }
    in.Skip(4);
    for (int i = 0; i < 11; ++i)
        word(words[FirstPadMaskWord + i]);
    if (extras)
        word(words[FirstPadMaskWord + 11]);
    else
        words[FirstPadMaskWord + 11] = DefaultButtons[11];
    in.Skip(4);
    if (words[FirstPadMaskWord] == 0 || words[FirstPadMaskWord + 1] == 0) {
        words[FirstPadMaskWord] = DefaultButtons[confirmBackSwapped ? 1 : 0];
        words[FirstPadMaskWord + 1] = DefaultButtons[confirmBackSwapped ? 0 : 1];
    }
}

void KEY_ASSIGN_DATA::Write(SaveWriteStream& out) const {
    for (int w = 1; w <= 50; ++w)
        out.U32(words[w]);
    out.U32(Marker);
    for (int i = 0; i < PadMaskCount; ++i)
        out.U32(words[FirstPadMaskWord + i]);
    out.U32(Marker);
}

} // namespace Kivo::Application
