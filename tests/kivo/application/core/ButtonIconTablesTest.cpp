#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "kivo/application/core/ButtonIconTables.h"
#include "kivo/application/data/SystemDataManager.h"
#include "kivo/platform/FontRenderer.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;

namespace {

// Measures by code (a negative measure stands for a glyph the engine rounds to nothing); codes
// not listed have no glyph.
class MeasuredFont : public Ov::Graphics::TextFont {
public:
    explicit MeasuredFont(std::map<u32, i32> m) : measures(std::move(m)) {}
    void AddFontAsset(u32) override {}
    void InsertFontAssetFirst(u32) override {}
    i32 GetFontAssetForCode(u32) override { return 1; }
    bool HasGlyph(u32 code, bool) override { return measures.count(code) != 0; }
    u32 GetGlyphMetric(u32 code) override {
        const auto it = measures.find(code);
        return it != measures.end() ? static_cast<u32>(it->second) : 0;
    }
    u32 GetKerning(u32, u32) override { return 0; }
    void SetRenderParams(i32 x, i32, u8, u8, bool, bool, const Ov::Graphics::RenderParamOverride*, f32,
                         u32) override {
        preparedSize = static_cast<u32>(x);
    }
    std::map<u32, i32> measures;
    u32 preparedSize = 0;
};

struct ButtonIconTablesTest : ::testing::Test {
    void Load(const kivo::tools::SystemDataWriter& w) {
        const kivo::tools::Bytes bytes = w.build();
        ASSERT_TRUE(data.Load(bytes.data(), bytes.size()));
    }
    void TearDown() override { data.Release(); }
    SystemDataManager data;
    Kivo::Platform::BaseFontRenderer renderer;
};

} // namespace

TEST_F(ButtonIconTablesTest, KeepsTheWidestGlyphOfEachOffset) {
    kivo::tools::SystemDataWriter w;
    w.addIconCode(1, 4, 0, 2);
    w.setGlyphCode(0, 100, 2);
    w.setGlyphCode(1, 200, 2);
    w.setGlyphCode(2, 300, 1); // not a device button: never measured
    w.setGlyphCode(3, 400, 2);
    w.setGlyphCode(42, 0xE042, 0);
    w.setGlyphCode(43, 0xE043, 0);
    w.setGlyphCode(44, 0xE044, 0);
    Load(w);
    auto font = std::make_shared<MeasuredFont>(std::map<u32, i32>{
        {100, 10}, {200, 30}, {300, 99}, {400, 30},  // ties keep the earlier code
        {356, 5}, {456, 8},                          // c + 256
        {1380, -4}, {1480, -2}});                    // c + 1280: none positive
    renderer.SetFont(3, font);
    renderer.iconFonts[1] = 3;
    renderer.widestIconCodes[2] = 77;
    SetupButtonIcons(renderer, data);
    ASSERT_EQ(renderer.iconEntries.size(), 1u);
    EXPECT_EQ(renderer.iconEntries[0].glyph, 1);
    EXPECT_EQ(renderer.iconEntries[0].action, 4);
    EXPECT_EQ(renderer.iconEntries[0].defaultStyle, 2);
    ASSERT_EQ(renderer.iconGlyphCodes.size(), 45u);
    EXPECT_EQ(renderer.iconGlyphCodes[3].code, 400u);
    EXPECT_EQ(font->preparedSize, 64u * 4);
    EXPECT_EQ(renderer.widestIconCodes[0], 200u);
    EXPECT_EQ(renderer.widestIconCodes[1], 456u);
    EXPECT_EQ(renderer.widestIconCodes[2], 77u);
    // Key-configuration lists 28-30 of all four tables hold rows 42-44; the rest are empty.
    for (const auto& table : renderer.keyConfigIconTables) {
        ASSERT_EQ(table.size(), static_cast<size_t>(KeyConfigIconLists));
        EXPECT_EQ(table[28], (std::vector<u32>{0xE042}));
        EXPECT_EQ(table[29], (std::vector<u32>{0xE043}));
        EXPECT_EQ(table[30], (std::vector<u32>{0xE044}));
        for (int i = 0; i < 28; ++i)
            EXPECT_TRUE(table[i].empty());
    }
}

TEST_F(ButtonIconTablesTest, NoPositiveMeasureLeavesTheChosenCodes) {
    kivo::tools::SystemDataWriter w;
    w.setGlyphCode(0, 100, 2);
    Load(w);
    renderer.SetFont(0, std::make_shared<MeasuredFont>(std::map<u32, i32>{{100, -1}, {356, 0}}));
    renderer.iconFonts[0] = 0;
    renderer.widestIconCodes[0] = 5;
    renderer.widestIconCodes[1] = 6;
    renderer.widestIconCodes[2] = 7;
    SetupButtonIcons(renderer, data);
    EXPECT_EQ(renderer.widestIconCodes[0], 5u);
    EXPECT_EQ(renderer.widestIconCodes[1], 6u);
    EXPECT_EQ(renderer.widestIconCodes[2], 7u);
    // Rows 42-44 missing: the key-configuration lists stay empty.
    EXPECT_TRUE(renderer.keyConfigIconTables[0][28].empty());
}
