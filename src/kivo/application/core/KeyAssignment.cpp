#include "kivo/application/core/KeyAssignment.h"

#include "kivo/application/core/ButtonGlyphs.h"
#include "kivo/application/save/SaveStream.h"

namespace Kivo::Application {

void KEY_ASSIGN_DATA::Reset(bool confirmBackSwapped) {
    SetDefaultWords(confirmBackSwapped);
    if (glyphsBuilt()) RebuildButtonGlyphs(*this);
}

void KEY_ASSIGN_DATA::Apply() const {
    RebuildButtonGlyphs(*this);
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
        words[FirstPadMaskWord + 11] = KEY_ASSIGN_DATA::DefaultButtons[11];
    in.Skip(4);
    if (words[FirstPadMaskWord] == 0 || words[FirstPadMaskWord + 1] == 0) {
        words[FirstPadMaskWord] = KEY_ASSIGN_DATA::DefaultButtons[confirmBackSwapped ? 1 : 0];
        words[FirstPadMaskWord + 1] = KEY_ASSIGN_DATA::DefaultButtons[confirmBackSwapped ? 0 : 1];
    }
    // Before the first controller report the glyphs are left alone.
    if (glyphsBuilt()) RebuildButtonGlyphs(*this);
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
