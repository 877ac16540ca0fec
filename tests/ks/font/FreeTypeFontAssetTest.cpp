// The FreeType font asset over the sample font (scripts/setup.sh installs fonts-dejavu-core).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "ks/font/FontCache.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FreeTypeFontAsset.h"
#include "ks/font/GlyphTextureSupport.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/fw/TextModule.h"
#include "ks/thread/JobProcessor.h"
#include "support/RenderDevice.h"

namespace ks::text::font::test {
namespace {

using ks::fw::test::TestPool;

std::vector<u8> readFont(const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FreeType's own view of a glyph, on a face of its own.
struct Reference {
    explicit Reference(const std::vector<u8>& bytes) {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    }
    ~Reference() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_GlyphSlot load(u32 code, u32 pixels, bool bold = false) {
        FT_Set_Pixel_Sizes(face, pixels, pixels);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FreeTypeFontAsset::loadFlags(0));
        if (bold) FT_Outline_EmboldenXY(&face->glyph->outline, FT_Pos(f32(64) * 1.2f), FT_Pos(f32(64) * 1.2f));
        return face->glyph;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Codes of `count` different glyphs of the face, from U+0100 up.
std::vector<u32> distinctCodes(FT_Face face, u32 count) {
    std::vector<u32> codes;
    std::vector<bool> seen(face->num_glyphs + 1, false);
    for (u32 c = 0x100; codes.size() < count && c < 0x10000; ++c) {
        const FT_UInt g = FT_Get_Char_Index(face, c);
        if (g == 0 || seen[g]) continue;
        seen[g] = true;
        codes.push_back(c);
    }
    return codes;
}

struct AssetTest : testing::Test {
    void SetUp() override {
        font = readFont();
        ASSERT_GT(font.size(), 1000u) << "DejaVuSans.ttf is missing";
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(GlyphTextures::ready()) << "no OpenGL 4.5 context";
    }
    void TearDown() override {
        if (asset != nullptr) asset->releaseReference();
        if (cache != nullptr) cache->releaseReference();
        if (texture != nullptr) texture->releaseReference();
    }
    void make(bool outline = true, bool shadow = true, const std::vector<u8>* bytes = nullptr, u32 replacement = 0x3F,
              u32 width = 256, u32 height = 128) {
        texture = textures.make(width, height, 1, outline, shadow);
        ASSERT_NE(texture, nullptr);
        FontCache::ConstructInfo info;
        info.texture = texture;
        info.pool = pool.get();
        cache = new (pool.get(), 16u) FontCache(info);
        cache->addReference();
        FreeTypeFontAssetDesc d;
        d.fontCache = cache;
        d.pool = pool.get();
        FreeTypeFaceSource s;
        const std::vector<u8>& b = bytes != nullptr ? *bytes : font;
        s.data = b.data();
        s.size = u32(b.size());
        s.replacementCode = replacement;
        s.name = "fixture face";
        asset = new (pool.get(), 16u) FreeTypeFontAsset(d, s);
        asset->addReference();
    }
    FontStyle style(i32 size, u8 outline = 0, u8 shadow = 0, u8 blur = 0, u8 bold = 0) {
        FontStyle st;
        st.width = st.height = size;
        st.outlineWidth = outline;
        st.shadow = shadow;
        st.blurRadius = blur;
        st.bold = bold;
        return st;
    }

    TestPool pool{32u << 20, "FONT"};
    GlyphTextures textures{pool.get()};
    std::vector<u8> font;
    FontTexture* texture = nullptr;
    FontCache* cache = nullptr;
    FreeTypeFontAsset* asset = nullptr;
};

TEST_F(AssetTest, StylesAreCappedToWhatTheTextureCanTake) {
    make(true, true);
    ASSERT_TRUE(asset->hasFace());
    asset->setStyle(style(24, 20, 1, 30));
    EXPECT_EQ(asset->getOutlineWidth(), 15);
    EXPECT_EQ(asset->getBlurRadius(), 15);
    FontStyle reduced = style(24);
    reduced.reduction = 0.5f;
    asset->setStyle(reduced);
    EXPECT_FALSE(asset->isEnlarged()) << "0.5 is taken as 1.0";
    EXPECT_EQ(asset->getSlot(0).cellHeight, 24 + 4);
    reduced.reduction = 2.0f;
    asset->setStyle(reduced);
    EXPECT_TRUE(asset->isEnlarged());
    EXPECT_EQ(asset->getSlot(0).cellHeight, 14) << "ceil(28 / 2)";
    EXPECT_FLOAT_EQ(asset->getScaleY(), 2.0f);
    EXPECT_FLOAT_EQ(asset->getLineHeight(), 28.0f);

    TearDown();
    asset = nullptr, cache = nullptr, texture = nullptr;
    make(false, false);
    asset->setStyle(style(24, 3, 1, 2));
    EXPECT_EQ(asset->getOutlineWidth(), 0) << "no outline texture";
    EXPECT_EQ(asset->getBlurRadius(), 0);
    EXPECT_FALSE(asset->getGlyphKey('A')->shadow());
}

TEST_F(AssetTest, GlyphKeysCarryTheStyleBits) {
    make();
    struct Case {
        FontStyle st;
        u32 code;
        u64 cell, outline, blur, shadow, bold;
    };
    const Case cases[] = {
        {style(24), 'A', 28, 0, 0, 0, 0},
        {style(24, 2), 'A', 28, 2, 0, 0, 0},
        {style(12, 0, 1, 3), 'g', 16, 0, 3, 1, 0},
        {style(12, 0, 0, 3), 'g', 16, 0, 0, 0, 0}, // blur only with shadow
        {style(30, 1, 0, 0, 1), 0xA0, 34, 1, 0, 0, 1},
    };
    FT_Face face = asset->getSlot(0).face;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        asset->setStyle(c.st);
        const GlyphKey key = *asset->getGlyphKey(c.code);
        const u32 code = c.code == 0xA0 ? 0x20 : c.code;
        const u64 want = u64(FT_Get_Char_Index(face, code)) | c.cell << 16 | c.cell << 24 | c.outline << 32 |
                         0xFFull << 36 | c.blur << 44 | c.shadow << 48 | c.bold << 49;
        EXPECT_EQ(key.word[0], want);
        EXPECT_EQ(key.word[1], 0u);
    }
    // A code the face lacks takes the replacement glyph ('?').
    asset->setStyle(style(24));
    EXPECT_EQ(asset->getGlyphKey(0xF8FF)->glyphIndex(), FT_Get_Char_Index(face, '?'));
    EXPECT_FALSE(asset->hasGlyph(0xF8FF, false, true));
    EXPECT_TRUE(asset->hasGlyph(0xF8FF, true, true));
    EXPECT_TRUE(asset->hasGlyph(0xA0, false, false));
    asset->addExcludedCode('A');
    EXPECT_FALSE(asset->hasGlyph('A', true, false));
}

TEST_F(AssetTest, MetricsFollowFreeTypesBoxAndAdvance) {
    make();
    Reference ref(font);
    asset->setStyle(style(24, 2));
    const i32 pixels = asset->getSlot(0).pixelHeight;
    EXPECT_EQ(pixels, 24);
    const f32 ascent = asset->getAscent();
    struct Case {
        u32 code;
        bool bold;
    } cases[] = {{'g', false}, {' ', false}, {'A', true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        FontStyle st = style(24, 2, 0, 0, c.bold ? 1 : 0);
        asset->setStyle(st);
        asset->getGlyphMetrics(c.code);
        const GlyphMetrics m = asset->getUnscaledMetrics();
        FT_GlyphSlot g = ref.load(c.code, u32(pixels), c.bold);
        FT_BBox box;
        FT_Outline_Get_CBox(&g->outline, &box);
        const i32 w = i32(((box.xMax + 63) & ~63) - (box.xMin & ~63)) / 64;
        const i32 h = i32(((box.yMax + 63) & ~63) - (box.yMin & ~63)) / 64;
        const i32 x0 = i32((box.xMin & ~63) / 64);
        const i32 extra = c.bold ? w - i32(((g->metrics.width + 63) & ~63) / 64) : 0;
        EXPECT_FLOAT_EQ(m.imageWidth, f32(w));
        EXPECT_FLOAT_EQ(m.imageHeight, f32(h));
        EXPECT_FLOAT_EQ(m.advance, f32(extra + g->advance.x / 64));
        EXPECT_FLOAT_EQ(m.extent, w == 0 ? m.advance : f32(extra + w + x0));
        EXPECT_FLOAT_EQ(m.left, f32(x0 - 2));
        EXPECT_FLOAT_EQ(m.top, ascent - f32(((box.yMax + 63) & ~63) / 64) - 2.0f);
        EXPECT_EQ(m.layout.cellWidth, 2 + w + 4);
        EXPECT_EQ(m.layout.imageX, 3);
        EXPECT_EQ(m.noImage, w == 0 ? 1 : 0);
    }
    // Twice the size in x through a scale (cell width clamped at 255), then the spacing words.
    asset->setStyle(style(24));
    const GlyphMetrics plain = *asset->getGlyphMetrics('g');
    FontStyle wide = style(24);
    wide.width = 2 * (255 - 4) + 4; // cell 510: twice 255
    wide.spacing[0] = 1.5f;
    wide.spacing[2] = 0.25f;
    asset->setStyle(wide);
    EXPECT_FLOAT_EQ(asset->getScaleX(), 2.0f);
    const GlyphMetrics s = *asset->getGlyphMetrics('g');
    const GlyphMetrics u = asset->getUnscaledMetrics();
    EXPECT_FLOAT_EQ(s.imageWidth, 2 * u.imageWidth);
    EXPECT_FLOAT_EQ(s.advance, 2 * u.advance + 1.75f);
    EXPECT_FLOAT_EQ(s.extent, 2 * u.extent + 1.75f);
    EXPECT_FLOAT_EQ(s.left, 2 * u.left + 1.5f);
    EXPECT_GT(plain.advance, 0.0f);
}

TEST_F(AssetTest, KerningComesFromTheTableElseFromTheFace) {
    make();
    Reference ref(font);
    asset->setStyle(style(24));
    FT_Set_Pixel_Sizes(ref.face, 24, 24);
    FT_Vector v{};
    FT_Get_Kerning(ref.face, FT_Get_Char_Index(ref.face, 'A'), FT_Get_Char_Index(ref.face, 'V'), FT_KERNING_DEFAULT,
                   &v);
    ASSERT_NE(v.x, 0);
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, f32(v.x) / 64.0f * asset->getScaleX());
    asset->addExcludedCode('A');
    asset->addExcludedCode('V');
    asset->addKerningPair('A', 'V', 5);
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, f32(v.x) / 64.0f) << "excluded codes still kern on the face";
    asset->addKerningPair('T', 'o', 3);
    EXPECT_FLOAT_EQ(asset->getKerning('T', 'o').x, 3.0f);
}

TEST_F(AssetTest, AgeingKeepsGlyphsOfTheLastFrameAndAFullCacheOfRecentGlyphsResets) {
    make();
    asset->setStyle(style(16));
    const std::vector<u32> codes = distinctCodes(asset->getSlot(0).face, 1100);
    ASSERT_EQ(codes.size(), 1100u);
    auto count = [&](u32 state) {
        u32 n = 0;
        for (u32 i = 0; i < FreeTypeFontAsset::GlyphRecords; ++i)
            n += asset->getRecords()[i].state == state;
        return n;
    };
    auto holds = [&](u32 code) {
        const u32 glyph = FT_Get_Char_Index(asset->getSlot(0).face, code);
        for (u32 i = 0; i < FreeTypeFontAsset::GlyphRecords; ++i)
            if (asset->getRecords()[i].state != FreeTypeFontAsset::Free &&
                asset->getRecords()[i].key.glyphIndex() == glyph)
                return true;
        return false;
    };
    // x is used, then unused for two passes; y is used in the last frame.
    asset->getGlyphMetrics('x');
    asset->ageGlyphCache();
    asset->getGlyphMetrics('y');
    asset->ageGlyphCache();
    EXPECT_EQ(count(FreeTypeFontAsset::Idle), 1u);
    EXPECT_EQ(count(FreeTypeFontAsset::UsedLastFrame), 1u);
    u32 next = 0;
    for (; next < 510; ++next)
        asset->getGlyphMetrics(codes[next]);
    EXPECT_EQ(count(FreeTypeFontAsset::Free), 0u);
    asset->getGlyphMetrics(codes[next++]); // the records are full: x is evicted
    EXPECT_FALSE(holds('x'));
    EXPECT_TRUE(holds('y'));
    EXPECT_EQ(count(FreeTypeFontAsset::UsedThisFrame), 511u);

    // 513 different glyphs within two frames find nothing idle: the cache resets and goes on.
    asset->ageGlyphCache();
    for (u32 i = 0; i < 513; ++i)
        asset->getGlyphMetrics(codes[next++]);
    EXPECT_FALSE(holds(codes[0])) << "used in the last frame, yet the reset dropped it";
    EXPECT_EQ(count(FreeTypeFontAsset::UsedLastFrame), 0u);
    EXPECT_EQ(count(FreeTypeFontAsset::UsedThisFrame), 512u);
    EXPECT_TRUE(holds(codes[next - 1]));
    EXPECT_FALSE(holds('y'));
    EXPECT_GT(asset->getGlyphMetrics('Q')->advance, 0.0f);
}

TEST_F(AssetTest, ATruncatedFontGivesAnAssetWithoutGlyphsAndNoJobs) {
    const u32 before = pool->getAllocationCount();
    std::vector<u8> cut(font.begin(), font.begin() + 300);
    testing::internal::CaptureStderr();
    make(true, true, &cut);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("font: \"fixture face\" (face 0 of 300 bytes) cannot be opened"), std::string::npos) << log;
    EXPECT_EQ(log.find("font:"), log.rfind("font:")) << "one line: " << log;
    EXPECT_FALSE(asset->hasFace());
    asset->setStyle(style(24, 2));
    EXPECT_FALSE(asset->hasGlyph('A', true, false));
    const GlyphMetrics m = *asset->getGlyphMetrics('A');
    EXPECT_FLOAT_EQ(m.advance, 0.0f);
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, 0.0f);
    u32 cell[2];
    EXPECT_FALSE(asset->renderGlyph(cell, *asset->getGlyphKey('A'), m.layout, false));
    EXPECT_EQ(texture->getPendingCount(), 0u);
    TearDown();
    asset = nullptr, cache = nullptr, texture = nullptr;
    EXPECT_EQ(pool->getAllocationCount(), before) << "FreeType gave every block back";
}

#ifdef KIVO_FONT_FIXTURE_DIR
TEST_F(AssetTest, TheReplacementGlyphIsTheGivenCodesElseQuestionMarkElseNone) {
    const std::vector<u8> capitals = readFont(KIVO_FONT_FIXTURE_DIR "/Capitals.ttf");
    const std::vector<u8> handful = readFont(KIVO_FONT_FIXTURE_DIR "/Handful.ttf");
    ASSERT_GT(capitals.size(), 100u);
    ASSERT_GT(handful.size(), 100u);
    struct Case {
        const std::vector<u8>* bytes;
        u32 replacement;
        bool hasReplacement; // a glyph other than glyph 0
        bool missingDrawn;   // 'x' with the replacement allowed
    };
    const Case cases[] = {
        {&capitals, 0x3F, false, false}, // neither the code nor '?'
        {&capitals, 'B', true, true},    // the given code
        {&handful, 0x4E00, true, true},  // '?' stands in for a code the face lacks
        {&font, 0x3F, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes->size() << " bytes, replacement " << c.replacement);
        make(false, false, c.bytes, c.replacement);
        ASSERT_TRUE(asset->hasFace());
        Reference ref(*c.bytes);
        const u32 expected =
            c.hasReplacement ? FT_Get_Char_Index(ref.face, c.replacement != 0x4E00 ? c.replacement : '?') : 0;
        EXPECT_EQ(asset->getReplacementGlyph(), expected);
        EXPECT_EQ(asset->getReplacementGlyph() != 0, c.hasReplacement);
        asset->setStyle(style(24));
        const u32 missing = c.bytes == &font ? 0x4E00 : 'x';
        EXPECT_FALSE(asset->hasGlyph(missing, false, false));
        EXPECT_EQ(asset->hasGlyph(missing, true, false), c.missingDrawn);
        EXPECT_TRUE(asset->hasGlyph('A', false, false));
        TearDown();
        asset = nullptr, cache = nullptr, texture = nullptr;
    }
}

TEST_F(AssetTest, AHandfulOfGlyphsKeepsItsKerningAndMetrics) {
    const std::vector<u8> handful = readFont(KIVO_FONT_FIXTURE_DIR "/Handful.ttf");
    make(false, false, &handful);
    asset->setStyle(style(32));
    Reference ref(handful);
    FT_Set_Pixel_Sizes(ref.face, 32 - 4, 32 - 4);
    FT_Vector delta{};
    ASSERT_EQ(FT_Get_Kerning(ref.face, FT_Get_Char_Index(ref.face, 'A'), FT_Get_Char_Index(ref.face, 'V'),
                             FT_KERNING_DEFAULT, &delta),
              0);
    EXPECT_NE(asset->getKerning('A', 'V').x, 0.0f) << "the cut face keeps its kerning table";
    EXPECT_FLOAT_EQ(asset->getKerning('A', 'V').x, f32(delta.x) / 64.0f * asset->getScaleX());
    EXPECT_TRUE(asset->hasGlyph('a', false, false));
    EXPECT_FALSE(asset->hasGlyph('b', false, false));
}
#endif

// Also the ThreadSanitizer run of the rendering queue (scripts/sanitize.sh names it): two
// processors render many glyphs at once, each on its own face slot, allocating from one pool.
TEST_F(AssetTest, TwoProcessorsRenderManyGlyphsAtOnceEachAsFreeTypeDoes) {
    FontRenderingQueueDesc qd;
    qd.processorCount = 2;
    FontRenderingQueue queue(pool.get(), qd);
    make(true, true, nullptr, 0x3F, 512, 256);
    ks::thread::JobProcessor copier;
    copier.initialize(pool.get(), "TextModule Job", 128, 2, 16, 6, 0x10000);
    Reference ref(font);
    struct Rendered {
        u32 code;
        u32 cell[2];
        GlyphCellLayout layout;
    };
    std::vector<Rendered> rendered;
    for (u32 pass = 0; pass < 2; ++pass) {
        asset->setStyle(style(22, u8(pass * 2), u8(pass), u8(pass * 2)));
        for (u32 code = 'A'; code <= 'z'; ++code) {
            if (code > 'Z' && code < 'a') continue;
            const GlyphKey key = *asset->getGlyphKey(code);
            const GlyphMetrics m = *asset->getGlyphMetrics(code);
            Rendered r{code, {}, m.layout};
            ASSERT_TRUE(asset->renderGlyph(r.cell, key, m.layout, false)) << char(code);
            if (pass == 0) rendered.push_back(r);
        }
    }
    queue.synchronize();
    EXPECT_EQ(asset->getReferenceCount(), 1) << "every job handed over";
    EXPECT_EQ(texture->update(copier), 0b111u);
    const std::vector<u8> face = textures.read(*texture, FontTextureFace, 0);
    ASSERT_FALSE(face.empty());
    const u32 pixels = u32(asset->getSlot(0).pixelHeight);
    for (const Rendered& r : rendered) {
        SCOPED_TRACE(char(r.code));
        FT_GlyphSlot g = ref.load(r.code, pixels);
        ASSERT_EQ(FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL), 0);
        const GlyphCellLayout& l = r.layout;
        u32 wrong = 0;
        for (i32 y = 0; y < l.cellHeight; ++y)
            for (i32 x = 0; x < l.cellWidth; ++x) {
                const i32 bx = x - l.imageX, by = y - l.imageY;
                const u8 want = bx >= 0 && by >= 0 && bx < i32(g->bitmap.width) && by < i32(g->bitmap.rows)
                                    ? g->bitmap.buffer[by * g->bitmap.pitch + bx]
                                    : 0;
                wrong += face[(r.cell[1] + y) * 512 + r.cell[0] + x] != want ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(AssetTest, RenderedGlyphsReachTheTextureAtTheNextSynchronisation) {
    FontRenderingQueueDesc qd;
    qd.processorCount = 2;
    FontRenderingQueue queue(pool.get(), qd);
    make(true, true);
    ASSERT_EQ(asset->getSlotCount(), 3u);
    ks::thread::JobProcessor copier;
    copier.initialize(pool.get(), "TextModule Job", 128, 2, 16, 6, 0x10000);
    Reference ref(font);

    asset->setStyle(style(24));
    const GlyphKey plainKey = *asset->getGlyphKey('R');
    const GlyphMetrics plain = *asset->getGlyphMetrics('R');
    asset->setStyle(style(24, 2));
    const GlyphKey outlinedKey = *asset->getGlyphKey('R');
    const GlyphMetrics outlined = *asset->getGlyphMetrics('R');
    u32 cellA[2] = {}, cellB[2] = {};
    ASSERT_TRUE(asset->renderGlyph(cellA, plainKey, plain.layout, false));
    ASSERT_TRUE(asset->renderGlyph(cellB, outlinedKey, outlined.layout, false));
    EXPECT_NE(cellA[0] + 1000 * cellA[1], cellB[0] + 1000 * cellB[1]);
    EXPECT_EQ(asset->getReferenceCount(), 3) << "each queued job holds the asset";
    queue.synchronize();
    EXPECT_EQ(asset->getReferenceCount(), 1);
    EXPECT_EQ(texture->update(copier), 0b011u);

    const std::vector<u8> face = textures.read(*texture, FontTextureFace, 0);
    const std::vector<u8> outline = textures.read(*texture, FontTextureOutline, 0);
    ASSERT_FALSE(face.empty());
    // The plain glyph: FreeType's own coverage at the slot's pixel size, at the image's place.
    FT_GlyphSlot g = ref.load('R', u32(asset->getSlot(0).pixelHeight));
    ASSERT_EQ(FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL), 0);
    const GlyphCellLayout& l = plain.layout;
    for (i32 y = 0; y < l.cellHeight; ++y)
        for (i32 x = 0; x < l.cellWidth; ++x) {
            const i32 bx = x - l.imageX, by = y - l.imageY;
            const u8 want = bx >= 0 && by >= 0 && bx < i32(g->bitmap.width) && by < i32(g->bitmap.rows)
                                ? g->bitmap.buffer[by * g->bitmap.pitch + bx]
                                : 0;
            ASSERT_EQ(face[(cellA[1] + y) * 256 + cellA[0] + x], want) << x << "," << y;
        }
    // The outlined glyph: the outline covers the face and reaches past it on every side.
    i32 fx0 = 999, fy0 = 999, fx1 = -1, fy1 = -1, ox0 = 999, oy0 = 999, ox1 = -1, oy1 = -1;
    const GlyphCellLayout& o = outlined.layout;
    for (i32 y = 0; y < o.cellHeight; ++y)
        for (i32 x = 0; x < o.cellWidth; ++x) {
            const u64 at = (cellB[1] + y) * 256 + cellB[0] + x;
            if (face[at] != 0) {
                EXPECT_GT(outline[at], 0) << x << "," << y;
                fx0 = std::min(fx0, x), fy0 = std::min(fy0, y), fx1 = std::max(fx1, x), fy1 = std::max(fy1, y);
            }
            if (outline[at] != 0)
                ox0 = std::min(ox0, x), oy0 = std::min(oy0, y), ox1 = std::max(ox1, x), oy1 = std::max(oy1, y);
        }
    ASSERT_GE(fx1, 0);
    EXPECT_LT(ox0, fx0);
    EXPECT_LT(oy0, fy0);
    EXPECT_GT(ox1, fx1);
    EXPECT_GT(oy1, fy1);

    // Found again: no second job.
    u32 again[2] = {};
    EXPECT_TRUE(asset->renderGlyph(again, plainKey, plain.layout, false));
    EXPECT_EQ(again[0], cellA[0]);
    queue.synchronize();
    EXPECT_EQ(texture->getPendingCount(), 0u);
    copier.finalize();
}

TEST_F(AssetTest, AShadowIsTheBlurredFace) {
    make(true, true);
    ks::thread::JobProcessor copier; // no queue and no workers: everything runs here
    asset->setStyle(style(20, 0, 1, 3));
    const GlyphKey key = *asset->getGlyphKey('o');
    const GlyphMetrics m = *asset->getGlyphMetrics('o');
    u32 cell[2];
    ASSERT_TRUE(asset->renderGlyph(cell, key, m.layout, false));
    EXPECT_EQ(texture->getPendingCount(), 1u) << "rendered at once without a rendering queue";
    EXPECT_EQ(texture->update(copier), 0b101u);
    const std::vector<u8> face = textures.read(*texture, FontTextureFace, 0);
    const std::vector<u8> shadow = textures.read(*texture, FontTextureShadow, 0);
    u64 faceSum = 0, shadowSum = 0, spread = 0;
    for (i32 y = 0; y < m.layout.cellHeight; ++y)
        for (i32 x = 0; x < m.layout.cellWidth; ++x) {
            const u64 at = (cell[1] + y) * 256 + cell[0] + x;
            faceSum += face[at];
            shadowSum += shadow[at];
            spread += face[at] == 0 && shadow[at] != 0;
        }
    EXPECT_GT(faceSum, 0u);
    EXPECT_NEAR(f64(shadowSum), f64(faceSum), 0.1 * f64(faceSum)) << "a normalised kernel keeps the ink";
    EXPECT_GT(spread, 0u) << "the blur reaches past the face";
}

// The text module's job hook: the renderings reach their textures, the glyph records and the
// partitions age, in one pass per frame.
TEST(TextModuleGlyphsTest, TheJobHookBringsTheProvidersTexturesUpToDate) {
    const std::vector<u8> font = readFont();
    ASSERT_GT(font.size(), 1000u);
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(GlyphTextures::ready()) << "no OpenGL 4.5 context";
    TestPool pool(48u << 20, "FONT");
    GlyphTextures textures(pool.get());
    ks::fw::TextModuleDesc md;
    md.pool = pool.get();
    auto* text = new (pool.get(), 16u) ks::fw::TextModule(md);
    text->initialize();
    ASSERT_NE(text->getRenderingQueue(), nullptr);
    {
        FontProviderDesc pd;
        pd.pool = pool.get();
        pd.textureCapacity = 1;
        pd.fontCapacity = 1;
        auto* provider = new (pool.get(), 16u) FontProvider(pd);
        provider->addReference();
        FontTexture* texture = textures.make(128, 64);
        ASSERT_NE(texture, nullptr);
        provider->getTextures()->set(0, texture);
        FontCache::ConstructInfo info;
        info.texture = texture;
        info.pool = pool.get();
        auto* cache = new (pool.get(), 16u) FontCache(info);
        cache->addReference();
        FreeTypeFontAssetDesc d;
        d.fontCache = cache;
        d.pool = pool.get();
        FreeTypeFaceSource s;
        s.data = font.data();
        s.size = u32(font.size());
        auto* asset = new (pool.get(), 16u) FreeTypeFontAsset(d, s);
        provider->getAssets()->set(0, asset);
        EXPECT_EQ(asset->getSlotCount(), text->getRenderingQueue()->getProcessorCount() + 1);
        EXPECT_EQ(asset->getTextureId(), 0u);
        FontStyle st;
        st.width = st.height = 20;
        asset->setStyle(st);
        const GlyphKey key = *asset->getGlyphKey('K');
        const GlyphMetrics m = *asset->getGlyphMetrics('K');
        u32 cell[2];
        ASSERT_TRUE(asset->renderGlyph(cell, key, m.layout, false));
        text->syncJobs();
        EXPECT_EQ(texture->getPendingCount(), 0u);
        u64 ink = 0;
        const std::vector<u8> face = textures.read(*texture, FontTextureFace, 0);
        for (i32 y = 0; y < m.layout.cellHeight; ++y)
            for (i32 x = 0; x < m.layout.cellWidth; ++x)
                ink += face[(cell[1] + y) * 128 + cell[0] + x];
        EXPECT_GT(ink, 0u) << "the glyph is in the texture after one pass";
        EXPECT_EQ(cache->find(key)->state, u32(FontCache::UsedLastFrame));
        text->syncJobs();
        EXPECT_EQ(cache->find(key)->state, u32(FontCache::Idle));
        cache->releaseReference();
        texture->releaseReference();
        provider->releaseReference();
    }
    EXPECT_FALSE(text->isBusy());
    delete text;
}

} // namespace
} // namespace ks::text::font::test
