#include "kivo/application/core/ButtonGlyphs.h"

#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/core/KeyAssignment.h"
#include "ov/input/InputManager.h"

using namespace Kivo::Application;

namespace {

int g_broadcasts = 0;

// Key id k: value 1000 + k, alternative 500 + k, glyph row k % 40; glyph row r has code 0x100 + r.
struct Tables {
    Tables() {
        for (u32 k = 1; k <= 130; ++k)
            keys.push_back({1000 + k, 500 + k, u8(k % 40)});
        for (u32 r = 0; r < 40; ++r)
            glyphs.push_back(0x100 + r);
        remap.assign(140, 0);
        remap[5] = 500 + 9;   // key 5 is drawn as key 9 on this layout
        remap[130] = 500 + 2; // above 129: not looked at
        GlyphTables t;
        t.keys = keys.data();
        t.keyCount = u32(keys.size());
        t.glyphs = glyphs.data();
        t.glyphCount = u32(glyphs.size());
        t.remap = remap.data();
        t.remapCount = u32(remap.size());
        SetGlyphTables(t);
        SetInputDeviceBroadcast([] { ++g_broadcasts; });
    }
    ~Tables() {
        SetGlyphTables({});
        SetInputDeviceBroadcast(nullptr);
    }
    std::vector<KEY_GLYPH_ROW> keys;
    std::vector<u32> glyphs;
    std::vector<u32> remap;
};

u64 Code(u32 key) {
    return u64(1000 + key) << 32 | (0x100 + key % 40);
}

TEST(ButtonGlyphsTest, PadRowsAndKeyCodes) {
    Tables tables;
    const std::pair<u32, u32> rows[] = {{0x800, 1},   {0x200, 2},    {0x400, 3}, {0x100, 4},   {0x40, 9},
                                        {0x4000, 10}, {0x10000, 11}, {0x80, 12}, {0x8000, 13}, {0x20000, 14},
                                        {0x1, 17},    {0x2, 18},     {0x4, 0},   {0, 0},       {0x600, 0}};
    for (auto [button, row] : rows)
        EXPECT_EQ(GetPadGlyphRow(button), row) << button;
    EXPECT_EQ(GetKeyGlyphCode(0), 0u);
    EXPECT_EQ(GetKeyGlyphCode(7), Code(7));
    EXPECT_EQ(GetKeyGlyphCode(5), Code(9));     // the layout's remap
    EXPECT_EQ(GetKeyGlyphCode(130), Code(130)); // low byte above 129
    EXPECT_EQ(GetKeyGlyphCode(131), 0u);        // past the key table
}

TEST(ButtonGlyphsTest, TheFirstControllerReportBuildsTheGlyphs) {
    Tables tables;
    GlyphArgumentRecords& r = GetGlyphArgumentRecords();
    r = GlyphArgumentRecords{};
    KEY_ASSIGN_DATA keys = KEY_ASSIGN_DATA::Defaults();
    keys.SetKey(1, 13, 0); // slot 0 of set 1 holds key 0
    keys.Reset(false);     // before the first report: glyphs untouched
    keys.SetKey(1, 13, 0);
    EXPECT_TRUE(r.slots[PadGlyphs][0].empty());

    g_broadcasts = 0;
    Ov::Input::Pad pad;
    pad.padType = 2;
    SetPadTypeChangedEventHandler(keys, pad);
    EXPECT_TRUE(keys.glyphsBuilt());
    EXPECT_EQ(GetCurrentPadType(), 1);
    EXPECT_EQ(g_broadcasts, 1);
    EXPECT_EQ(r.slots[PadGlyphs][0], (std::vector<u64>{0x100 + 2})); // decide: 0x200, row 2
    EXPECT_EQ(r.slots[PadGlyphs][2], (std::vector<u64>{0x100 + 24}));
    EXPECT_TRUE(r.slots[PadGlyphs][17].empty());
    EXPECT_EQ(r.slots[KeyboardGlyphs0][2], (std::vector<u64>{Code(keys.GetKey(0, 0))}));
    EXPECT_EQ(r.slots[KeyboardGlyphs1][0], (std::vector<u64>{0}));
    EXPECT_EQ(r.slots[KeyboardGlyphs0][6], (std::vector<u64>{Code(keys.GetKey(0, 0)), Code(keys.GetKey(0, 1))}));
    EXPECT_EQ(r.slots[KeyboardGlyphs1][7], (std::vector<u64>{Code(keys.GetKey(1, 2)), Code(keys.GetKey(1, 3))}));

    // Later reports only change the pad type; changes of the assignment rebuild at once.
    const std::pair<int, int> styles[] = {{1, 0}, {5, 4}, {0, 3}, {6, 3}};
    for (auto [style, type] : styles) {
        pad.padType = style;
        pad.padTypeChanged(pad);
        EXPECT_EQ(GetCurrentPadType(), type) << style;
    }
    EXPECT_EQ(g_broadcasts, 1);
    keys.SetSystemButton(0, 0x800);
    keys.Apply();
    EXPECT_EQ(g_broadcasts, 2);
    EXPECT_EQ(r.slots[PadGlyphs][0], (std::vector<u64>{0x100 + 1}));
    keys.Reset(false);
    EXPECT_EQ(g_broadcasts, 3);
    EXPECT_EQ(r.slots[PadGlyphs][0], (std::vector<u64>{0x100 + 2}));
    EXPECT_TRUE(keys.Equals(KEY_ASSIGN_DATA::Defaults())); // the glyph flag is not compared
}

} // namespace
