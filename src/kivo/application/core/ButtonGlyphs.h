#pragma once
// The button glyphs that texts show for the control assignment: three glyph-argument records
// of 27 slots (the controller's, and the keyboard's of key sets 0 and 1), each slot a list of
// 64-bit glyph codes, rebuilt from the key assignment once the platform has reported its
// controller, and the kind of controller whose art is drawn.
#include <vector>

#include "common/Types.h"

namespace Ov::Input {
class Pad;
}

namespace Kivo::Application {

struct KEY_ASSIGN_DATA;

// Game-data rows the glyphs come from; until the game data provides them the tables are empty
// and every code is 0.
struct KEY_GLYPH_ROW {
    u32 keyValue;
    u32 alternative;
    u8 glyphRow;
};
struct GlyphTables {
    const KEY_GLYPH_ROW* keys = nullptr; // key id k at row k - 1
    u32 keyCount = 0;
    const u32* glyphs = nullptr; // glyph codes by row
    u32 glyphCount = 0;
    const u32* remap = nullptr; // the platform keyboard layout's alternative numbers, by key id
    u32 remapCount = 0;
};
void SetGlyphTables(const GlyphTables& tables);

constexpr int GlyphSlotCount = 27;
enum GlyphRecord : int { PadGlyphs = 0, KeyboardGlyphs0 = 1, KeyboardGlyphs1 = 2 };
struct GlyphArgumentRecords {
    std::vector<u64> slots[3][GlyphSlotCount];
};
GlyphArgumentRecords& GetGlyphArgumentRecords();

// The controller glyph row of a button bit (0 for any other value).
u32 GetPadGlyphRow(u32 button);
u32 GetPadGlyphCode(u32 row);
// (key value << 32) | glyph code; 0 for key id 0.
u64 GetKeyGlyphCode(u32 keyId);

void ApplyPadGlyphs(const KEY_ASSIGN_DATA& keys);
// The keyboard record of `set` (bit 0) and the two-glyph slots 6 and 7 of both records.
void ApplyButtonGlyphs(const KEY_ASSIGN_DATA& keys, int set);
// Controller, set 1, set 0, then every open window is told (the installed broadcast).
void RebuildButtonGlyphs(const KEY_ASSIGN_DATA& keys);
void SetInputDeviceBroadcast(void (*broadcast)());

// 0-4 for controller styles 1-5, 3 otherwise.
u8 GetCurrentPadType();
void SetCurrentPadType(u8 type);
// Registers the controller-type callback on `pad` and runs it once: the pad type follows the
// style, and the first report builds the glyphs and sets the glyph flag.
void SetPadTypeChangedEventHandler(KEY_ASSIGN_DATA& keys, Ov::Input::Pad& pad);

} // namespace Kivo::Application
