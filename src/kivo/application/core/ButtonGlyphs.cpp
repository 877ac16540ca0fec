#include "kivo/application/core/ButtonGlyphs.h"

#include "kivo/application/core/KeyAssignment.h"
#include "ov/input/InputManager.h"

namespace Kivo::Application {

namespace {

GlyphTables g_tables;
GlyphArgumentRecords g_records;
void (*g_broadcast)() = nullptr;
u8 g_currentPadType = 3;

// The controller record's slots: a system action (>= 0) or a fixed glyph row (-row), 0: none.
struct PadSlot {
    int action;
    int row;
};
constexpr PadSlot PadSlots[GlyphSlotCount] = {
    {0, 0},   {1, 0},   {-1, 24}, {-1, 25}, {-1, 22}, {-1, 23}, {-1, 19}, {-1, 20}, {6, 0},
    {7, 0},   {4, 0},   {5, 0},   {2, 0},   {3, 0},   {8, 0},   {9, 0},   {10, 0},  {-1, -1},
    {-1, 36}, {-1, 37}, {-1, 35}, {-1, 34}, {-1, 32}, {-1, 33}, {-1, 30}, {-1, 31}, {11, 0},
};
// The keyboard records' slots: the keyboard action of the record's set (slots 6 and 7 apart).
constexpr int KeySlots[GlyphSlotCount] = {13, 14, 0,  1, 2, 3, -1, -1, 19, 20, 17, 18, 15, 16,
                                          21, 22, 23, 4, 5, 6, 8,  7,  9,  10, 11, 12, 24};

} // namespace

void SetGlyphTables(const GlyphTables& tables) {
    g_tables = tables;
}

GlyphArgumentRecords& GetGlyphArgumentRecords() {
    return g_records;
}

u32 GetPadGlyphRow(u32 button) {
    switch (button) {
    case 0x800:
        return 1;
    case 0x200:
        return 2;
    case 0x400:
        return 3;
    case 0x100:
        return 4;
    case 0x40:
        return 9;
    case 0x4000:
        return 10;
    case 0x10000:
        return 11;
    case 0x80:
        return 12;
    case 0x8000:
        return 13;
    case 0x20000:
        return 14;
    case 0x1:
        return 17;
    case 0x2:
        return 18;
    default:
        return 0;
    }
}

u32 GetPadGlyphCode(u32 row) {
    return g_tables.glyphs != nullptr && row < g_tables.glyphCount ? g_tables.glyphs[row] : 0;
}

u64 GetKeyGlyphCode(u32 keyId) {
    if (keyId == 0 || g_tables.keys == nullptr || keyId > g_tables.keyCount) return 0;
    const KEY_GLYPH_ROW* row = &g_tables.keys[keyId - 1];
    const u32 low = keyId & 0xFF;
    if (low <= 129 && g_tables.remap != nullptr && keyId < g_tables.remapCount) {
        if (const u32 alternative = g_tables.remap[keyId]; alternative != 0)
            for (u32 i = 0; i < g_tables.keyCount; ++i)
                if (g_tables.keys[i].alternative == alternative) {
                    row = &g_tables.keys[i];
                    break;
                }
    }
    return u64(row->keyValue) << 32 | GetPadGlyphCode(row->glyphRow);
}

void ApplyPadGlyphs(const KEY_ASSIGN_DATA& keys) {
    for (int s = 0; s < GlyphSlotCount; ++s) {
        const PadSlot& p = PadSlots[s];
        if (p.action < 0 && p.row < 0) continue; // slot 17 is not filled
        const u32 code = p.action >= 0 ? GetPadGlyphCode(GetPadGlyphRow(keys.GetSystemButton(p.action)))
                                       : GetPadGlyphCode(u32(p.row));
        g_records.slots[PadGlyphs][s] = {u64(code)};
    }
}

void ApplyButtonGlyphs(const KEY_ASSIGN_DATA& keys, int set) {
    const int record = (set & 1) != 0 ? KeyboardGlyphs1 : KeyboardGlyphs0;
    for (int s = 0; s < GlyphSlotCount; ++s)
        if (KeySlots[s] >= 0) g_records.slots[record][s] = {GetKeyGlyphCode(keys.GetKey(set & 1, KeySlots[s]))};
    for (int r = 0; r < 2; ++r) {
        const int rec = r == 0 ? KeyboardGlyphs0 : KeyboardGlyphs1;
        g_records.slots[rec][6] = {GetKeyGlyphCode(keys.GetKey(r, 0)), GetKeyGlyphCode(keys.GetKey(r, 1))};
        g_records.slots[rec][7] = {GetKeyGlyphCode(keys.GetKey(r, 2)), GetKeyGlyphCode(keys.GetKey(r, 3))};
    }
}

void RebuildButtonGlyphs(const KEY_ASSIGN_DATA& keys) {
    ApplyPadGlyphs(keys);
    ApplyButtonGlyphs(keys, 1);
    ApplyButtonGlyphs(keys, 0);
    if (g_broadcast != nullptr) g_broadcast();
}

void SetInputDeviceBroadcast(void (*broadcast)()) {
    g_broadcast = broadcast;
}

u8 GetCurrentPadType() {
    return g_currentPadType;
}

void SetCurrentPadType(u8 type) {
    g_currentPadType = type;
}

void SetPadTypeChangedEventHandler(KEY_ASSIGN_DATA& keys, Ov::Input::Pad& pad) {
    KEY_ASSIGN_DATA* k = &keys;
    pad.padTypeChanged = [k](Ov::Input::Pad& p) {
        SetCurrentPadType(p.padType >= 1 && p.padType <= 5 ? u8(p.padType - 1) : 3);
        if (!k->glyphsBuilt()) RebuildButtonGlyphs(*k);
        k->words[0] = (k->words[0] & ~0xFFu) | 1u;
    };
    pad.padTypeChanged(pad);
}

} // namespace Kivo::Application
