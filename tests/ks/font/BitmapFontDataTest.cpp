#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "ks/font/BitmapFontData.h"
#include "ks/font/FontAsset.h"
#include "ks/fw/FwTestSupport.h"
#include "writers/BitmapFontWriter.h"

namespace ks::text::font {
namespace {

using kivo::tools::BitmapFontWriter;
using kivo::tools::BitmapFontWriterGlyph;
using kivo::tools::Bytes;
using ks::fw::test::TestPool;

BitmapFontWriterGlyph glyph(u32 code, u8 w, u8 h, i8 x, i8 y, u8 advance, u8 fill) {
    BitmapFontWriterGlyph g;
    g.codes[0] = code < 0x80 ? code : 0;
    g.codes[1] = code;
    g.codes[2] = kivo::tools::PackUtf8(code);
    g.width = w, g.height = h, g.xOffset = x, g.yOffset = y, g.advance = advance;
    g.image.assign(u64(w) * h, fill);
    return g;
}

// Three glyphs in 8 x 10 cells: 'A', a blank space and U+3042.
BitmapFontWriter smallFont() {
    BitmapFontWriter w;
    w.setCell(8, 10);
    w.setAscent(8);
    w.addGlyph(glyph('A', 6, 8, 1, 0, 7, 0xA0));
    w.addGlyph(glyph(' ', 0, 0, 0, 0, 4, 0));
    w.addGlyph(glyph(0x3042, 8, 9, 0, 1, 8, 0x55));
    return w;
}

struct AssetOver {
    AssetOver(ks::memory::MemoryPool* pool, u32 count, u32 width, u32 height) {
        BitmapFontAssetDesc d;
        d.pool = pool;
        d.lineHeight = height;
        d.glyphWidth = width;
        d.glyphHeight = height;
        d.glyphCount = count;
        asset = new (pool, 16u) BitmapFontAsset(d);
        asset->addReference();
    }
    ~AssetOver() { asset->releaseReference(); }
    BitmapFontAsset* asset;
};

TEST(BitmapFontData, WrittenGlyphsLoadIntoTheAssetAtTheirCellsInEachEncoding) {
    TestPool pool;
    const Bytes file = smallFont().build();
    struct Case {
        u32 encoding;
        u32 code; // U+3042 in that encoding
    } cases[] = {{1, 0x3042}, {2, 0xE38182}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        BitmapFontData data;
        ASSERT_EQ(data.open(file.data(), file.size(), c.encoding), BitmapFontError::None);
        EXPECT_EQ(data.getGlyphCount(), 3u);
        EXPECT_EQ(data.getAscent(), 8u);
        {
            AssetOver a(pool.get(), 3, 8, 10);
            ASSERT_EQ(data.loadInto(*a.asset, 2), BitmapFontError::None);
            FontStyle style;
            style.width = 16;
            style.height = 20;
            a.asset->setStyle(style);
            ASSERT_TRUE(a.asset->hasGlyph(c.code, false, false));
            const GlyphMetrics m = *a.asset->getGlyphMetrics(c.code);
            EXPECT_EQ(m.texel[0], 0);
            EXPECT_EQ(m.texel[1], 10); // glyph 2: second row of a two-column grid
            EXPECT_EQ(m.texel[2], 8);
            EXPECT_EQ(m.texel[3], 9);
            EXPECT_FLOAT_EQ(m.advance, 16.0f);
            EXPECT_FLOAT_EQ(m.top, 2.0f);
            EXPECT_FLOAT_EQ(m.ascent, 16.0f);
            EXPECT_EQ(a.asset->getGlyphKey(c.code)->glyphIndex(), 2u);
            const GlyphMetrics space = *a.asset->getGlyphMetrics(0xA0);
            EXPECT_EQ(space.texel[0], 8);
            EXPECT_FLOAT_EQ(space.advance, 8.0f);
            EXPECT_TRUE(a.asset->hasGlyph('A', false, false));
            EXPECT_FALSE(a.asset->hasGlyph('B', false, false));
        }
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
    // Shift_JIS holds ASCII only here: U+3042 is not mapped.
    BitmapFontData sjis;
    ASSERT_EQ(sjis.open(file.data(), file.size(), 0), BitmapFontError::None);
    AssetOver a(pool.get(), 3, 8, 10);
    ASSERT_EQ(sjis.loadInto(*a.asset, 4), BitmapFontError::None);
    EXPECT_FALSE(a.asset->hasGlyph(0x3042, false, false));
    EXPECT_EQ(a.asset->getGlyphMetrics('A')->texel[0], 0);
}

TEST(BitmapFontData, TheTextureHoldsEachImageAtItsCell) {
    const Bytes file = smallFont().build();
    BitmapFontData data;
    ASSERT_EQ(data.open(file.data(), file.size(), 1), BitmapFontError::None);
    std::vector<u8> plane(16 * 20, 0);
    EXPECT_FALSE(data.composeTexture(plane.data(), 15, 20, 2)) << "two columns need 16 bytes a row";
    EXPECT_FALSE(data.composeTexture(plane.data(), 16, 19, 2));
    ASSERT_TRUE(data.composeTexture(plane.data(), 16, 20, 2));
    EXPECT_EQ(plane[0], 0xA0);
    EXPECT_EQ(plane[7 * 16 + 5], 0xA0);
    EXPECT_EQ(plane[7 * 16 + 6], 0) << "'A' is 6 wide";
    EXPECT_EQ(plane[8], 0) << "the space has no image";
    EXPECT_EQ(plane[10 * 16 + 0], 0x55);
    EXPECT_EQ(plane[18 * 16 + 7], 0x55);
    EXPECT_EQ(plane[19 * 16 + 0], 0) << "U+3042 is 9 tall";
}

TEST(BitmapFontData, DamagedFilesAreRefusedWithTheirReason) {
    const Bytes good = smallFont().build();
    auto with = [&](u64 at, u32 value, u32 bytes) {
        Bytes b = good;
        for (u32 i = 0; i < bytes; ++i)
            b[at + i] = u8(value >> (8 * i));
        return b;
    };
    BitmapFontWriter badIndex = smallFont();
    badIndex.setCodeGlyph(1, 3);
    BitmapFontWriter tooWide;
    tooWide.setCell(4, 10);
    tooWide.addGlyph(glyph('A', 5, 2, 0, 0, 5, 1));
    BitmapFontWriter overCount = smallFont();
    overCount.setStoredCount(4);
    const u64 metrics2 = 0x24 + 2 * 12;
    Bytes paletteEntries = with(0x1A, 0xFFFF, 2);
    paletteEntries[0x0C] = 0x24;
    struct Case {
        const char* what;
        Bytes bytes;
        u32 encoding;
        BitmapFontError error;
    } cases[] = {
        {"empty", {}, 1, BitmapFontError::Truncated},
        {"header cut", Bytes(good.begin(), good.begin() + 0x23), 1, BitmapFontError::Truncated},
        {"metrics cut", Bytes(good.begin(), good.begin() + 0x24 + 20), 1, BitmapFontError::Truncated},
        {"last table cut", Bytes(good.begin(), good.begin() + 0x24 + 36 + 24 * 3 - 1), 2, BitmapFontError::Truncated},
        {"last image cut", Bytes(good.begin(), good.end() - 1), 1, BitmapFontError::ImageOutOfRange},
        {"no glyphs", with(0, 0, 4), 1, BitmapFontError::BadHeader},
        {"too many glyphs", with(0, 0x10001, 4), 1, BitmapFontError::BadHeader},
        {"empty cell", with(4, 0, 2), 1, BitmapFontError::BadHeader},
        {"table too small", with(8, 23, 4), 1, BitmapFontError::BadHeader},
        {"count past the code table", overCount.build(), 1, BitmapFontError::BadHeader},
        {"image area past the end", with(0x10, 0xFFFFFFF0u, 4), 1, BitmapFontError::ImageOutOfRange},
        {"image offset past the end", with(metrics2, 0xFFFFFFFFu, 4), 1, BitmapFontError::ImageOutOfRange},
        {"palette past the end", with(0x0C, u32(good.size() + 1), 4), 1, BitmapFontError::ImageOutOfRange},
        {"palette entries past the end", paletteEntries, 1, BitmapFontError::ImageOutOfRange},
        {"glyph wider than the cell", tooWide.build(), 1, BitmapFontError::GlyphTooLarge},
        {"code naming no glyph", badIndex.build(), 1, BitmapFontError::GlyphIndexOutOfRange},
        {"encoding 3", good, 3, BitmapFontError::BadEncoding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapFontData data;
        EXPECT_EQ(data.open(c.bytes.data(), c.bytes.size(), c.encoding), c.error);
        EXPECT_FALSE(data.isOpen());
        EXPECT_STRNE(describe(c.error), describe(BitmapFontError::None));
    }
}

TEST(BitmapFontData, LoadingRefusesAnAssetOrGridThatCannotHoldTheFont) {
    TestPool pool;
    const Bytes file = smallFont().build();
    BitmapFontData data;
    ASSERT_EQ(data.open(file.data(), file.size(), 1), BitmapFontError::None);
    {
        AssetOver small(pool.get(), 2, 8, 10);
        EXPECT_EQ(data.loadInto(*small.asset, 2), BitmapFontError::AssetTooSmall);
        EXPECT_FALSE(small.asset->hasGlyph('A', false, false)) << "nothing registered";
        AssetOver a(pool.get(), 3, 8, 10);
        EXPECT_EQ(data.loadInto(*a.asset, 0), BitmapFontError::TextureTooLarge);
        EXPECT_EQ(data.loadInto(*a.asset, 5000), BitmapFontError::TextureTooLarge);
        BitmapFontData closed;
        EXPECT_EQ(closed.loadInto(*a.asset, 2), BitmapFontError::BadHeader);
        EXPECT_FALSE(closed.composeTexture(nullptr, 0, 0, 1));
    }
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST(BitmapFontData, TheSampleFontRasterisesIntoAFileTheReaderTakes) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const Bytes ttf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(ttf.size(), 4096u) << "scripts/setup.sh installs fonts-dejavu-core";
    std::vector<u32> codes;
    for (u32 c = 0x20; c <= 0x7E; ++c)
        codes.push_back(c);
    codes.push_back(0x3042); // not in the font: left out
    BitmapFontWriter writer;
    std::string error;
    ASSERT_TRUE(kivo::tools::RasteriseBitmapFont(ttf, 16, codes, writer, error)) << error;
    EXPECT_EQ(writer.glyphCount(), 95u);
    const Bytes file = writer.build();
    BitmapFontData data;
    ASSERT_EQ(data.open(file.data(), file.size(), 2), BitmapFontError::None);
    EXPECT_GE(data.getCellHeight(), 16u);
    EXPECT_LT(data.getAscent(), data.getCellHeight());
    TestPool pool;
    AssetOver a(pool.get(), data.getGlyphCount(), data.getCellWidth(), data.getCellHeight());
    ASSERT_EQ(data.loadInto(*a.asset, 16), BitmapFontError::None);
    a.asset->setStyle(FontStyle{});
    const GlyphMetrics space = *a.asset->getGlyphMetrics(' ');
    EXPECT_EQ(space.texel[2], 0);
    EXPECT_GT(space.advance, 0.0f);
    const GlyphMetrics m = *a.asset->getGlyphMetrics('M');
    EXPECT_GT(m.texel[2], 8);
    EXPECT_GT(m.texel[3], 8);
    EXPECT_EQ(m.texel[0], i16((('M' - 0x20) % 16) * data.getCellWidth()));
    EXPECT_FALSE(a.asset->hasGlyph(0x3042, false, false));
    EXPECT_FALSE(kivo::tools::RasteriseBitmapFont(Bytes(64, 0), 16, codes, writer, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace ks::text::font
