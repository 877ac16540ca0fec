// Texts over a bitmap font of fixed metrics: glyph records and kerning from createText, lines
// from the formatter, glyph quads, one page renderer per glyph page, and a text drawn
// off-screen through the graphics core.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ks/font/FontAsset.h"
#include "ks/memory/Allocation.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FontTexture.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Shader.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/StateBatches.h"
#include "ks/gfx/TextureDb.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/Text.h"
#include "ks/text/TextDrawer.h"
#include "ks/text/TextEffectWorkSet.h"
#include "ks/text/TextFormatter.h"
#include "ks/lyt/LytFilterRenderer.h"
#include "ks/gfx/Camera.h"
#include "ks/util/ShelfAllocator.h"
#include "ks/text/TextRenderer.h"
#include "ks/thread/JobProcessor.h"
#include "ks/util/StringParser.h"
#include "nn/vi/Vi.h"
#include "shaders/ShaderTool.h"
#include "support/ContentShaderGroups.h"
#include "support/RegisteredPool.h"
#include "support/RenderDevice.h"

namespace {

using namespace ks::text;
using namespace ks::text::font;
using ks::text::test::FixedMetricsProvider;

struct TextLayoutTest : testing::Test {
    kivo::test::RegisteredPool pool{8u << 20, "text-layout"};
    FixedMetricsProvider font{pool.get()};
};

TEST_F(TextLayoutTest, CreateTextGivesOneRecordPerCharacterWithKerningAndLineBreaks) {
    font.assets[0]->addKerningPair('A', 'B', -2);
    ks::fnd::RefPtr<Text> t = font.make("AB\nA", 0x80FF4020u);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->glyphs.size(), 4u);
    const TextGlyph& a = t->glyphs[0];
    const TextGlyph& b = t->glyphs[1];
    EXPECT_EQ(a.code, u32{'A'});
    EXPECT_FLOAT_EQ(a.y, 2.0f);
    EXPECT_FLOAT_EQ(a.width, 8.0f);
    EXPECT_FLOAT_EQ(a.advance, 8.0f) << "10 with the pair's -2";
    EXPECT_FLOAT_EQ(a.extent, 6.0f);
    EXPECT_EQ(a.color, 0x80FF4020u);
    EXPECT_FLOAT_EQ(a.alpha, 1.0f);
    EXPECT_EQ(a.flags & TextGlyphProportional, TextGlyphProportional);
    EXPECT_EQ(b.texelX, 8);
    EXPECT_EQ(b.texelWidth, 6);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_TRUE(t->glyphs[2].isLineBreak());
    EXPECT_FLOAT_EQ(t->glyphs[2].lineAdvance, 12.0f);
    EXPECT_TRUE(t->pages.contains(0));
    EXPECT_FALSE(t->pages.contains(1));
    EXPECT_EQ(t->getFontProvider(), font.provider);

    // The formatter: the pen on the line, two lines 12 apart.
    ASSERT_EQ(t->lines.size(), 2u);
    EXPECT_EQ(t->lines[0].firstGlyph, 0u);
    EXPECT_EQ(t->lines[0].glyphCount, 3u);
    EXPECT_EQ(t->lines[1].firstGlyph, 3u);
    EXPECT_EQ(t->lines[1].glyphCount, 1u);
    EXPECT_FLOAT_EQ(b.offsetX, 8.0f);
    EXPECT_FLOAT_EQ(t->lines[0].boxWidth, 15.0f) << "B ends at 8 + 1 + 6";
    EXPECT_FLOAT_EQ(t->lines[1].originY, 12.0f);
    EXPECT_FLOAT_EQ(t->bounds[2], 15.0f);
    EXPECT_FLOAT_EQ(t->bounds[3], 24.0f);

    TextFormatSettings centred;
    centred.horizontalMode = 1;
    centred.verticalMode = 2;
    centred.boxWidth = 40;
    centred.boxHeight = 30;
    ASSERT_TRUE(TextFormatter().format(t.get(), centred));
    EXPECT_FLOAT_EQ(t->lines[0].originX, 12.5f);
    EXPECT_FLOAT_EQ(t->lines[1].originX, 16.0f) << "A alone is 8 wide";
    EXPECT_FLOAT_EQ(t->lines[0].originY, 6.0f);
    EXPECT_EQ(t->lines.size(), 2u) << "formatting again rebuilds the lines";
    EXPECT_FLOAT_EQ(t->glyphs[1].offsetX, 8.0f);
}

// A pair of characters from two assets kerns through the asset whose shared code set holds one
// of them (the later asset first); otherwise the first keeps its box plus the spacing.
TEST_F(TextLayoutTest, PairsAcrossAssetsKernThroughTheSharedCodeSet) {
    struct Case {
        const char* what;
        u32 setOfAsset0; // 0: none
        u32 setOfAsset1;
        f32 advance; // of 'C': advance 6, extent 4 + 6 * 0 = its box
    } cases[] = {
        {"neither set: the box", 0, 0, 4.0f},
        {"the later asset names the second code", 'A', 0, 3.0f},
        {"the later asset names the first code", 'C', 0, 3.0f},
        {"only the earlier asset names one", 0, 'C', 5.0f},
        {"both: the later asset wins", 'A', 'A', 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixedMetricsProvider fresh{pool.get()};
        fresh.assets[0]->addKerningPair('C', 'A', -3);
        fresh.assets[1]->addKerningPair('C', 'A', -1);
        if (c.setOfAsset0 != 0) fresh.assets[0]->addSecondSetCode(c.setOfAsset0);
        if (c.setOfAsset1 != 0) fresh.assets[1]->addSecondSetCode(c.setOfAsset1);
        ks::fnd::RefPtr<Text> t = fresh.make("CA");
        ASSERT_TRUE(t);
        ASSERT_EQ(t->glyphs.size(), 2u);
        EXPECT_FLOAT_EQ(t->glyphs[0].advance, c.advance);
    }
}

TEST_F(TextLayoutTest, SourcesGiveTheirRecords) {
    struct Case {
        const char* source;
        std::vector<u32> codes; // control records as 0, 1 (line break)
    } cases[] = {
        {"", {}},
        {"A\r\nB", {'A', 1, 1, 'B'}},
        {"AZ", {'A', '?'}},             // no glyph: '?'
        {"CA", {'C', 'A'}},             // the second asset of the font
        {"A\xC3\x28", {'A', '?', '?'}}, // a broken sequence decodes to U+FFFD: '?'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ks::fnd::RefPtr<Text> t = font.make(c.source);
        ASSERT_TRUE(t);
        std::vector<u32> codes;
        for (const TextGlyph& g : t->glyphs)
            codes.push_back(g.code);
        EXPECT_EQ(codes, c.codes);
        EXPECT_GE(t->lines.capacity(), 4u);
    }
    ks::fnd::RefPtr<Text> empty = font.make("");
    EXPECT_TRUE(empty->lines.empty());
    EXPECT_FALSE(font.parser->createText({}, TextParserSettings{})) << "no provider";
    ks::fnd::RefPtr<Text> two = font.make("CA");
    EXPECT_TRUE(two->pages.contains(0) && two->pages.contains(1));
    EXPECT_EQ(two->glyphs[0].page, 1);
    EXPECT_EQ(two->glyphs[0].font, 1);
}

TEST_F(TextLayoutTest, FixedAdvancesAndCellsAndTintFollowTheStacks) {
    TextParserSettings s;
    s.proportional = 0;
    ks::fnd::RefPtr<Text> cells = font.make("B", 0xFFFFFFFFu, s);
    EXPECT_FLOAT_EQ(cells->glyphs[0].x, 1.0f) << "6 wide centred in an 8 cell";
    EXPECT_FLOAT_EQ(cells->glyphs[0].advance, 8.0f);
    s.cellWidth = 12;
    s.spacing[0] = 1;
    cells = font.make("B", 0xFFFFFFFFu, s);
    EXPECT_FLOAT_EQ(cells->glyphs[0].x, 3.0f);
    EXPECT_FLOAT_EQ(cells->glyphs[0].advance, 13.0f);

    // A page whose character tint is off draws white glyphs with the stack's alpha.
    font.textures[0]->characterTint = 0;
    ks::fnd::RefPtr<Text> white = font.make("A", 0x80102030u);
    EXPECT_EQ(white->glyphs[0].color, 0x80FFFFFFu);
    EXPECT_EQ(white->translucentGlyph, 1);
}

TEST_F(TextLayoutTest, TheFormatterPlacesLinesByItsModes) {
    // "AB|A": line widths 17 and 8 (A 10 + B 1 + 6), the block 17 wide, in a 40 x 30 box.
    struct Case {
        i32 horizontal, vertical;
        u32 fixedAdvance, wrap;
        f32 x0, x1, y0, y1;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 12},         {1, 0, 0, 0, 11.5f, 16, 0, 12},    {2, 0, 0, 0, 23, 32, 0, 12},
        {3, 1, 0, 0, 11.5f, 11.5f, 3, 15}, {4, 2, 0, 0, 11.5f, 20.5f, 6, 18}, {0, 0, 20, 0, 0, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.horizontal << "/" << c.vertical);
        ks::fnd::RefPtr<Text> t = font.make("AB\nA");
        TextFormatSettings box;
        box.horizontalMode = c.horizontal;
        box.verticalMode = c.vertical;
        box.boxWidth = 40;
        box.boxHeight = 30;
        box.fixedLineAdvance = c.fixedAdvance;
        ASSERT_TRUE(TextFormatter().format(t.get(), box));
        ASSERT_EQ(t->lines.size(), 2u);
        EXPECT_FLOAT_EQ(t->lines[0].originX, c.x0);
        EXPECT_FLOAT_EQ(t->lines[1].originX, c.x1);
        EXPECT_FLOAT_EQ(t->lines[0].originY, c.y0);
        EXPECT_FLOAT_EQ(t->lines[1].originY, c.y1);
        EXPECT_FLOAT_EQ(t->firstBaseline, 10.0f);
    }
    // A wrap width breaks before the glyph that would pass it.
    ks::fnd::RefPtr<Text> t = font.make("AAA");
    TextFormatSettings wrap;
    wrap.wrapWidth = 25;
    ASSERT_TRUE(TextFormatter().format(t.get(), wrap));
    ASSERT_EQ(t->lines.size(), 2u);
    EXPECT_EQ(t->lines[0].glyphCount, 2u);
    EXPECT_FLOAT_EQ(t->glyphs[2].offsetX, 0.0f);
}

// A parser of its own that puts a placeholder between its characters.
class PlaceholderParser final : public StandardTextParser {
public:
    using StandardTextParser::StandardTextParser;

protected:
    void interpretCodes(const u32* text) override {
        for (const u32* c = text; *c != 0; ++c) {
            emitChar(*c);
            emitPlaceholder();
        }
    }
};

TEST_F(TextLayoutTest, PlaceholdersFallBackToTheQuestionMarkWithoutAdvanceOrAlpha) {
    ks::fnd::RefPtr<PlaceholderParser> parser(
        new (pool.get(), 16u) PlaceholderParser(pool.get(), ' ', new (pool.get(), 16u) ks::util::UTF8Parser()));
    TextParserSettings s;
    s.source = "A";
    s.size[0] = s.size[1] = 8;
    ks::fnd::RefPtr<Text> t = parser->createText(ks::fnd::RefPtr<FontProvider>(font.provider), s);
    ASSERT_EQ(t->glyphs.size(), 2u);
    EXPECT_EQ(t->glyphs[1].code, u32{' '}) << "this font has a space";
    // Without a space glyph the placeholder is a '?' that keeps its line metrics only.
    BitmapFontAsset* page0 = font.assets[0];
    page0->addExcludedCode(' ');
    font.provider->getFonts()->get(0)->invalidateCache();
    t = parser->createText(ks::fnd::RefPtr<FontProvider>(font.provider), s);
    ASSERT_EQ(t->glyphs.size(), 2u);
    const TextGlyph& p = t->glyphs[1];
    EXPECT_EQ(p.code, u32{'?'});
    EXPECT_FLOAT_EQ(p.advance, 0.0f);
    EXPECT_FLOAT_EQ(p.alpha, 0.0f);
    EXPECT_FLOAT_EQ(p.width, 0.0f);
    EXPECT_FLOAT_EQ(p.lineAdvance, 12.0f);
    EXPECT_FLOAT_EQ(p.baseline, 10.0f);
}

// The quads a glyph gives, written straight into a block.
TEST_F(TextLayoutTest, GlyphQuadsTakeTheLineOriginTexelsColoursAndClip) {
    ks::fnd::RefPtr<Text> t = font.make("AB", 0xC0FF4020u);
    ASSERT_EQ(t->lines.size(), 1u);
    t->lines[0].originX = 100;
    t->lines[0].originY = 50;
    TextRenderer r;
    r.text = t.get();
    TextVertex v[8];
    u16 idx[12];
    TextRenderer::Context c;
    c.vertices = c.pageVertices = v;
    c.indices = c.pageIndices = idx;
    c.line = &t->lines[0];
    c.texelScale[0] = 1.0f / 64;
    c.texelScale[1] = 1.0f / 16;
    TextDrawState clipped;
    clipped.clip[2] = 112; // through B
    clipped.vertexColor[0] = 0.5f;
    r.state = &clipped;
    for (const TextGlyph& g : t->glyphs)
        r.emitGlyphQuad(c, g);
    ASSERT_EQ(c.vertices - v, 8);
    ASSERT_EQ(c.indices - idx, 12);
    EXPECT_EQ(std::vector<u16>(idx, idx + 12), (std::vector<u16>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
    // A: (100, 52) to (108, 60), its whole 8 x 8 texels.
    EXPECT_FLOAT_EQ(v[0].position[0], 100.0f);
    EXPECT_FLOAT_EQ(v[0].position[1], 52.0f);
    EXPECT_FLOAT_EQ(v[3].position[0], 108.0f);
    EXPECT_FLOAT_EQ(v[3].position[1], 60.0f);
    EXPECT_FLOAT_EQ(v[3].texCoord[0], 8.0f / 64);
    EXPECT_FLOAT_EQ(v[3].texCoord[1], 0.5f);
    EXPECT_EQ(v[0].color, 0xC0FF4020u);
    EXPECT_EQ(v[0].vertexColor, 0xFFFFFF80u);
    EXPECT_FLOAT_EQ(v[0].tint, 1.0f);
    // B at pen 10 + left 1: 111 to 117, cut at 112; its texels cut by the same 5 pixels while
    // every vertex keeps the whole texel rectangle.
    EXPECT_FLOAT_EQ(v[4].position[0], 111.0f);
    EXPECT_FLOAT_EQ(v[5].position[0], 112.0f);
    EXPECT_FLOAT_EQ(v[4].texCoord[0], 8.0f / 64);
    EXPECT_FLOAT_EQ(v[5].texCoord[0], 9.0f / 64);
    EXPECT_FLOAT_EQ(v[5].texelRect[2], 14.0f / 64);

    // Gone: clipped away entirely, hidden by the layer mask, transparent, or a control record.
    TextDrawState away;
    away.clip[0] = 200;
    TextDrawState layered;
    t->glyphs[0].layerMask = 4;
    layered.layerMask = 6;
    for (const TextDrawState* s : {&away, &layered}) {
        r.state = s;
        c.vertices = v;
        c.indices = idx;
        r.emitGlyphQuad(c, t->glyphs[0]);
        EXPECT_EQ(c.vertices - v, 0);
    }
    r.state = nullptr;
    TextGlyph faded = t->glyphs[1];
    faded.alpha = 0;
    r.emitGlyphQuad(c, faded);
    EXPECT_EQ(c.vertices - v, 0);

    // Slant 0.2 on a 20-high glyph whose baseline is its bottom: the top moves 4 right.
    TextGlyph slanted = t->glyphs[1];
    slanted.flags |= TextGlyphSlanted;
    slanted.height = 20;
    slanted.baseline = slanted.y + 20;
    t->slant = 0.2f;
    r.emitGlyphQuad(c, slanted);
    ASSERT_EQ(c.vertices - v, 4);
    EXPECT_FLOAT_EQ(v[0].position[0], 115.0f);
    EXPECT_FLOAT_EQ(v[2].position[0], 111.0f);
}

TEST(TextRenderCodeTest, CoveragePagesTakeTheTextGroupsAndOtherFormatsTheEmojiGroups) {
    const struct { u32 format, set; } cases[] = {{16, 0}, {17, 0}, {0, 1}, {10, 1}, {15, 1}, {18, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(textShaderSet(c.format), c.set) << c.format;
    EXPECT_STREQ(TextShaderDatabase::row(0, 0).name, "text");
    EXPECT_STREQ(TextShaderDatabase::row(1, 0).name, "text_emoji");
}

TEST(TextRenderCodeTest, CodesAboveTwentyTakeSixteen) {
    EXPECT_EQ(textRenderCode(0), 16);
    EXPECT_EQ(textRenderCode(1), 1);
    EXPECT_EQ(textRenderCode(2), 17);
    EXPECT_EQ(textRenderCode(20), 20);
    EXPECT_EQ(textRenderCode(21), 16);
    EXPECT_EQ(textRenderCode(255), 16);
    EXPECT_EQ(sizeof(TextVertex), 68u);
    EXPECT_EQ(textVertexLayout().stride, 68u);
}

// Page renderers as the text renderer files them.
class RecordingRenderer : public TextRenderer {
public:
    struct Filed {
        TextGeometryRenderer* renderer;
        u32 page;
    };
    std::vector<Filed> filed;

protected:
    void submit(TextGeometryRenderer* r, u32 page) override { filed.push_back({r, page}); }
};

class TextDrawTest : public testing::Test {
protected:
    void SetUp() override {
        KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
        processor.initialize(pool.get(), "TextModule Job", 128, 0, 16, 6, 0x10000);
        font = std::make_unique<FixedMetricsProvider>(pool.get(), core->getTextureDb());
        font->fillFace(0, processor);
        font->fillFace(1, processor);
    }
    void TearDown() override {
        font.reset();
        processor.finalize();
    }
    template <class F> void frame(F&& f) {
        core.frame(std::forward<F>(f));
        ks::gfx::RenderDev& dev = ks::gfx::RenderDev::getInstance();
        if (dev.getRecordedFrames() != 0) {
            dev.present();
            dev.measureGpuTime();
        }
    }

    // The pool outlives the graphics system, whose end disposes the textures released late.
    kivo::test::RegisteredPool pool{16u << 20, "text-draw"};
    kivo::test::GfxCore core;
    ks::thread::JobProcessor processor;
    std::unique_ptr<FixedMetricsProvider> font;
};

TEST_F(TextDrawTest, EachPageGetsOneRendererInAscendingOrder) {
    frame([&] {
        RecordingRenderer r;
        ks::fnd::RefPtr<Text> empty = font->make("");
        r.draw(empty.get(), nullptr);
        EXPECT_TRUE(r.filed.empty()) << "an empty text submits nothing";

        ks::fnd::RefPtr<Text> t = font->make("CACA B");
        r.draw(t.get(), nullptr);
        ASSERT_EQ(r.filed.size(), 2u);
        EXPECT_EQ(r.filed[0].page, 0u);
        EXPECT_EQ(r.filed[1].page, 1u);
        const TextGeometryRenderer& a = *r.filed[0].renderer;
        const TextGeometryRenderer& c = *r.filed[1].renderer;
        EXPECT_EQ(a.vertexCount, 12u) << "A, A and B; the space has no image";
        EXPECT_EQ(a.indexCount, 18u);
        EXPECT_EQ(c.vertexCount, 8u);
        EXPECT_EQ(c.indexData[0], 0) << "each page's indices start at its own first vertex";
        EXPECT_EQ(c.indexData[11], 6);
        EXPECT_EQ(c.vertexData, a.vertexData + 12);
        EXPECT_EQ(a.params.shaderSet, 0u) << "an 8-bit page: the \"text\" family";
        EXPECT_EQ(a.textureIdCount, 1u);
        EXPECT_EQ(a.params.shadowOn, 0);
        EXPECT_EQ(a.renderCode, 16u);
        EXPECT_EQ(r.text, nullptr) << "the draw leaves no text or state behind";
        EXPECT_EQ(r.state, nullptr);

        TextDrawState clippedAway;
        clippedAway.clip[0] = 1000;
        r.filed.clear();
        r.draw(t.get(), &clippedAway);
        EXPECT_TRUE(r.filed.empty()) << "every glyph clipped: nothing submitted";
    });
}

TEST_F(TextDrawTest, ShadowsReverseGlyphsAgainstTheirOffsetAndTakeTheirTexture) {
    frame([&] {
        ks::fnd::RefPtr<Text> t = font->make("AB\nBA");
        t->shadowOn = 1;
        t->shadowOffset[0] = -2;
        t->shadowOffset[1] = 3;
        RecordingRenderer r;
        r.draw(t.get(), nullptr);
        ASSERT_EQ(r.filed.size(), 1u);
        const TextGeometryRenderer& g = *r.filed[0].renderer;
        ASSERT_EQ(g.vertexCount, 16u);
        // Written B, A (line 1) then A, B (line 2): B's texels start at 8, shifted 2 for the shadow.
        const f32 firstTexel[4] = {6.0f, -2.0f, -2.0f, 6.0f};
        for (u32 q = 0; q < 4; ++q)
            EXPECT_FLOAT_EQ(g.vertexData[4 * q].texCoord[0] * 64, firstTexel[q]) << "quad " << q;
        EXPECT_EQ(g.params.shadowOn, 1);
        EXPECT_FLOAT_EQ(g.params.shadowOffset[0], -2.0f / 64);
        EXPECT_EQ(g.textureIdCount, 3u) << "blur 0: the face stands in for the shadow";
        EXPECT_EQ(g.textureIds[2], g.textureIds[0]);
        // The quad grew 2 pixels left and 3 down.
        EXPECT_FLOAT_EQ(g.vertexData[4].position[0], -2.0f);
        EXPECT_FLOAT_EQ(g.vertexData[7].position[1], 13.0f);

        TextDrawState forward;
        forward.glyphOrder = 1;
        r.filed.clear();
        r.draw(t.get(), &forward);
        ASSERT_EQ(r.filed.size(), 1u);
        EXPECT_FLOAT_EQ(r.filed[0].renderer->vertexData[0].texCoord[0] * 64, -2.0f) << "A first";

        t->shadowBlur = 1.5f;
        r.filed.clear();
        r.draw(t.get(), nullptr);
        ASSERT_EQ(r.filed.size(), 1u);
        EXPECT_EQ(r.filed[0].renderer->params.shadowOn, 0) << "a blurred shadow needs a shadow texture";
        EXPECT_EQ(r.filed[0].renderer->textureIdCount, 1u);
    });
}

// Puts a content shader group's archive into the graphics core's shader database, which keeps it.
bool RegisterTextGroup(kivo::test::GfxCore& core, const char* name) {
    ks::gfx::ShaderDb* db = core->getShaderDb();
    for (const kivo::tools::Bytes& arc : kivo::test::StageArchives(kivo::test::ContentShaderGroup(name))) {
        void* bytes = db->allocateArchive(arc.size());
        if (bytes == nullptr) return false;
        std::memcpy(bytes, arc.data(), arc.size());
        if (!db->adoptArchive(8, bytes, arc.size(), false)) return false;
    }
    return true;
}

// Every row of both sets finds its group, both stages build through GL, and the uniforms its
// features take are all found (and those it lacks stay absent).
TEST_F(TextDrawTest, EveryTextShaderGroupLoadsLinksAndFindsItsUniforms) {
    for (u32 set = 0; set < TextShaderDatabase::Sets; ++set)
        for (u32 v = 0; v < TextShaderDatabase::Variants; ++v)
            ASSERT_TRUE(RegisterTextGroup(core, TextShaderDatabase::row(set, v).name))
                << TextShaderDatabase::row(set, v).name;
    // The uniforms by feature: 0 always, 1 outline, 2 shadow, 3 mask, 4 effect.
    const u8 feature[TextUniformCount] = {1, 3, 3, 3, 3, 2, 2, 2, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    TextShaderDatabase database;
    database.load(core->getShaderDb());
    for (u32 set = 0; set < TextShaderDatabase::Sets; ++set)
        for (u32 v = 0; v < TextShaderDatabase::Variants; ++v) {
            const TextShaderRow& row = TextShaderDatabase::row(set, v);
            SCOPED_TRACE(row.name);
            const TextShaderEntry* e = database.find(core->getShaderDb(), set, v);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->vertex->getProgram().isReady());
            EXPECT_TRUE(e->fragment->getProgram().isReady());
            const bool has[5] = {true, row.outline != 0, row.shadow != 0, row.mask != 0, row.effect != 0};
            for (u32 u = 0; u < TextUniformCount; ++u)
                EXPECT_EQ(e->uniforms[u] != TextShaderEntry::None, has[feature[u]]) << textUniformName(u);
        }
}

// A 32 x 16 render texture of its own as screen, cleared to opaque black, its pixels read back.
struct OffscreenScreen {
    explicit OffscreenScreen(kivo::test::GfxCore& core) : core(core) {
        targets.initialize(targetPool.get());
        ks::gfx::RenderTextureDesc d;
        d.width = 32;
        d.height = 16;
        d.name = "text_target";
        d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
        target = new (targetPool.get(), 16u) ks::gfx::RenderTexture(d, targetPool.get(), &targets);
        target->addReference();
        std::fill(target->clearColor, target->clearColor + 3, 0.0f);
        target->clearColor[3] = 1.0f;
        target->clearMask = 1;
        auto* screen =
            ::new (core->getPool()->allocate(sizeof(ks::gfx::Screen), 16)) ks::gfx::Screen(core->getPool(), target, 0);
        id = core->getScreenManager()->addScreen(screen);
    }
    ~OffscreenScreen() {
        core->getScreenManager()->removeScreen(id);
        target->releaseReference();
        targets.finalize();
    }
    void clear() { ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, id); }
    void readBack() {
        pixels.resize(32 * 16 * 4);
        target->readBack(pixels.data(), pixels.size());
    }
    std::string pixel(u32 x, u32 y) const {
        const u8* q = pixels.data() + (y * 32 + x) * 4;
        char s[16];
        std::snprintf(s, sizeof s, "%02x%02x%02x%02x", q[0], q[1], q[2], q[3]);
        return std::string(s);
    }

    kivo::test::GfxCore& core;
    kivo::test::RegisteredPool targetPool{4u << 20, "text-target"};
    ks::gfx::TextureDb targets;
    ks::gfx::RenderTexture* target = nullptr;
    ks::gfx::ScreenId id{};
    std::vector<u8> pixels;
};

// An outlined 'A' whose outline kind covers its whole cell: the face where the face has
// coverage, the outline colour (the state's vertex colour) around it.
TEST_F(TextDrawTest, AnOutlinedTextDrawsItsOutlineColourAroundTheFace) {
    ASSERT_TRUE(RegisterTextGroup(core, "text"));
    ASSERT_TRUE(RegisterTextGroup(core, "text_outline"));
    FixedMetricsProvider outlined(pool.get(), core->getTextureDb(), true);
    outlined.fillFace(0, processor);
    ASSERT_TRUE(outlined.textures[0]->hasOutlineTexture());
    OffscreenScreen out(core);
    ks::fnd::RefPtr<Text> t = outlined.make("A", 0xFF2040FFu);
    struct Case {
        const char* what;
        u8 outlineOn, suppress;
        const char* around;
    };
    const Case cases[] = {
        {"outline on", 1, 0, "00ff00ff"},
        {"outline off", 0, 0, "000000ff"},
        {"outline suppressed by the state", 1, 1, "000000ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->outlineOn = c.outlineOn;
        TextDrawState state;
        state.screen = out.id.value;
        state.layer = 12;
        state.world[12] = 4; // 4 pixels right, 3 down: the quad covers x 4-11, y 5-12
        state.world[13] = 3;
        state.vertexColor[0] = state.vertexColor[2] = 0.0f;
        state.suppressOutline = c.suppress;
        frame([&] {
            out.clear();
            TextRenderer r;
            r.draw(t.get(), &state);
        });
        out.readBack();
        EXPECT_EQ(out.pixel(6, 8), "ff4020ff") << "the face keeps its own colour";
        EXPECT_EQ(out.pixel(10, 8), c.around) << "the face has no coverage on the right half";
        EXPECT_EQ(out.pixel(10, 12), c.around);
        EXPECT_EQ(out.pixel(13, 8), "000000ff") << "outside the glyph's texels";
        EXPECT_EQ(out.pixel(6, 3), "000000ff");
    }
}

// A drop shadow 2 pixels right of the face, read from the face (no shadow kind, blur 0): the
// shadow colour where the shifted face has coverage and the face itself does not.
TEST_F(TextDrawTest, ADropShadowDrawsItsColourBesideTheFace) {
    ASSERT_TRUE(RegisterTextGroup(core, "text_shadow"));
    OffscreenScreen out(core);
    ks::fnd::RefPtr<Text> t = font->make("A", 0xFF2040FFu);
    t->shadowOn = 1;
    t->shadowOffset[0] = 2;
    t->shadowColor[0] = t->shadowColor[1] = 0;
    t->shadowColor[2] = 255;
    TextDrawState state;
    state.screen = out.id.value;
    state.layer = 12;
    state.world[12] = 4;
    state.world[13] = 3;
    frame([&] {
        out.clear();
        TextRenderer r;
        r.draw(t.get(), &state);
    });
    out.readBack();
    EXPECT_EQ(out.pixel(5, 8), "ff4020ff") << "face only";
    EXPECT_EQ(out.pixel(7, 8), "ff4020ff") << "the face over its shadow";
    EXPECT_EQ(out.pixel(8, 8), "0000ffff") << "shadow only";
    EXPECT_EQ(out.pixel(9, 8), "0000ffff");
    EXPECT_EQ(out.pixel(11, 8), "000000ff") << "the shifted face's empty half";
}

// The text shaders in the shader database, drawn into an off-screen screen.
TEST_F(TextDrawTest, DrawnTextPutsItsGlyphsIntoTheFrame) {
    ASSERT_TRUE(RegisterTextGroup(core, "text"));
    kivo::test::RegisteredPool targetPool{4u << 20, "text-target"};
    ks::gfx::TextureDb targets;
    ASSERT_TRUE(targets.initialize(targetPool.get()));
    ks::gfx::RenderTextureDesc d;
    d.width = 32;
    d.height = 16;
    d.name = "text_target";
    d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
    auto* target = new (targetPool.get(), 16u) ks::gfx::RenderTexture(d, targetPool.get(), &targets);
    target->addReference();
    std::fill(target->clearColor, target->clearColor + 3, 0.0f);
    target->clearColor[3] = 1.0f;
    target->clearMask = 1;
    auto* screen =
        ::new (core->getPool()->allocate(sizeof(ks::gfx::Screen), 16)) ks::gfx::Screen(core->getPool(), target, 0);
    const ks::gfx::ScreenId id = core->getScreenManager()->addScreen(screen);

    ks::fnd::RefPtr<Text> t = font->make("AB", 0xFF2040FFu);
    TextDrawState state;
    state.screen = id.value;
    state.layer = 12;
    state.world[12] = 4; // 4 pixels right, 3 down
    state.world[13] = 3;
    frame([&] {
        ks::gfx::submitDrawingBatch(ks::gfx::SurfaceClearBatch::create(target), {1, 0}, id);
        TextRenderer r;
        r.draw(t.get(), &state);
    });
    std::vector<u8> p(32 * 16 * 4);
    target->readBack(p.data(), p.size());
    auto pixel = [&](u32 x, u32 y) {
        const u8* q = p.data() + (y * 32 + x) * 4;
        char s[16];
        std::snprintf(s, sizeof s, "%02x%02x%02x%02x", q[0], q[1], q[2], q[3]);
        return std::string(s);
    };
    EXPECT_EQ(pixel(6, 8), "ff4020ff") << "inside A's left half: x 4-7, y 5-12";
    EXPECT_EQ(pixel(10, 8), "000000ff") << "A's right half has no coverage";
    EXPECT_EQ(pixel(16, 10), "ff4020ff") << "inside B's left half: x 15-17";
    EXPECT_EQ(pixel(13, 8), "000000ff") << "between A and B";
    EXPECT_EQ(pixel(6, 3), "000000ff") << "above the glyphs";
    EXPECT_EQ(pixel(28, 8), "000000ff");

    core->getScreenManager()->removeScreen(id);
    target->releaseReference();
    targets.finalize();
}

// ---- the text caches ----

struct TextEffectWorkSetTest : testing::Test {
    kivo::test::RegisteredPool pool{16u << 20, "text-effect"};
};

TEST_F(TextEffectWorkSetTest, EachSetBuildsItsGridStackAndFirstRegion) {
    struct Case {
        u32 set, columns, rows;
    } cases[] = {{0, 62, 191}, {1, 414, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TextEffectWorkSet w;
        w.initialize(pool.get(), 256, c.set);
        EXPECT_EQ(w.getColumns(), c.columns);
        EXPECT_EQ(w.getRows(), c.rows);
        ASSERT_EQ(w.getFreeCount(), 256u);
        for (u32 i = 0; i < 256; ++i)
            ASSERT_EQ(w.getFreeStack()[i], i);
        ASSERT_NE(w.getSlot(255), nullptr);
        EXPECT_EQ(w.getSlot(0)->regionCell, TextEffectSlot::NoCell);
        EXPECT_EQ(w.getSlot(0)->subRegionCells[7], TextEffectSlot::NoCell);

        // 100 x 40 texels: (64 + 100) / 32 up = 6 columns, 2 rows, at the grid's first cell.
        i32 at[2] = {};
        const i32 size[2] = {100, 40};
        ASSERT_TRUE(w.reserveSlot(this, 7, at, size));
        EXPECT_EQ(w.getCurrentSlot(), 255) << "the top of the stack";
        EXPECT_EQ(at[0], 64);
        EXPECT_EQ(at[1], 32);
        const TextEffectSlot& s = *w.getSlot(255);
        EXPECT_EQ(s.inUse, 1u);
        EXPECT_EQ(s.regionCell, 0u);
        const f32 region[4] = {64, 32, 228, 72};
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(s.region[k], region[k]) << k;
        EXPECT_EQ(w.getFreeCount(), 255u);
        EXPECT_EQ(w.findSlot(this, 7), 255);
        EXPECT_EQ(w.findSlot(this, 8), -1) << "the serial is part of the owner";
    }
}

// 32 x 32 texels take (64 + 32) / 32 = 3 cells across and 1 down: two such regions lie three
// cells apart on one shelf.
TEST_F(TextEffectWorkSetTest, ACellRequestAddsTheMarginToItsWidth) {
    TextEffectWorkSet w;
    w.initialize(pool.get(), 4, 0);
    const i32 size[2] = {32, 32};
    i32 a[2], b[2];
    ASSERT_TRUE(w.reserveSlot(&w, 1, a, size));
    ASSERT_TRUE(w.reserveSlot(&w, 2, b, size));
    EXPECT_EQ(b[0] - a[0], 3 * 32);
    EXPECT_EQ(b[1], a[1]);
    // A sub-region takes cells by the same rule, with its rectangle.
    i32 c[2];
    ASSERT_TRUE(w.reserveSubRegion(static_cast<u32>(w.getCurrentSlot()), 2, c, size));
    EXPECT_EQ(c[0] - b[0], 3 * 32);
    EXPECT_EQ(w.getSlot(static_cast<u32>(w.getCurrentSlot()))->subRegions[2][2], static_cast<f32>(c[0] + 96));
}

TEST_F(TextEffectWorkSetTest, FailuresLeaveTheSetAsItWas) {
    TextEffectWorkSet w;
    w.initialize(pool.get(), 2, 0);
    i32 at[2] = {5, 6};
    // Taller than the atlas: no room, the stack untouched.
    const i32 tall[2] = {10, 7000};
    EXPECT_FALSE(w.reserveSlot(&w, 1, at, tall));
    EXPECT_EQ(at[0], 0x10000);
    EXPECT_EQ(at[1], 0x10000);
    EXPECT_EQ(w.getFreeCount(), 2u);
    EXPECT_EQ(w.findSlot(&w, 1), -1);
    const i32 small[2] = {10, 10};
    ASSERT_TRUE(w.reserveSlot(&w, 1, at, small));
    ASSERT_TRUE(w.reserveSlot(&w, 2, at, small));
    at[0] = at[1] = 9;
    EXPECT_FALSE(w.reserveSlot(&w, 3, at, small)) << "no free slot";
    EXPECT_EQ(at[0], 9) << "the position is left alone";
    EXPECT_EQ(at[1], 9);
    // Grid counts: margin 64 in a 2048 atlas, and the degenerate cells.
    EXPECT_EQ(TextEffectWorkSet::gridCount(2048, 64, 32), 62);
    EXPECT_EQ(TextEffectWorkSet::gridCount(2048, 64, -1), 64 - 2048);
    EXPECT_EQ(TextEffectWorkSet::gridCount(2048, 64, 0), 0);
}

// A released slot is free again with its cells; the frame hook releases the slots no text
// drew in the frame before and keeps the others.
TEST_F(TextEffectWorkSetTest, ReleasedAndUndrawnSlotsComeBack) {
    TextEffectWorkSet w;
    w.initialize(pool.get(), 3, 0);
    const i32 size[2] = {40, 20};
    i32 first[2], again[2];
    ASSERT_TRUE(w.reserveSlot(&w, 1, first, size));
    const u32 slot = static_cast<u32>(w.getCurrentSlot());
    w.releaseSlot(slot);
    EXPECT_EQ(w.getFreeCount(), 3u);
    EXPECT_EQ(w.findSlot(&w, 1), -1);
    EXPECT_EQ(w.getOwnerCount(), 0u);
    EXPECT_EQ(w.getSlot(slot)->regionCell, TextEffectSlot::NoCell);
    ASSERT_TRUE(w.reserveSlot(&w, 2, again, size));
    EXPECT_EQ(again[0], first[0]) << "the cells were freed";
    EXPECT_EQ(again[1], first[1]);

    i32 other[2];
    ASSERT_TRUE(w.reserveSlot(&w, 3, other, size));
    w.getSlot(static_cast<u32>(w.findSlot(&w, 3)))->state = 2; // drawn this frame
    EXPECT_EQ(w.beginFrame(), 1u) << "the undrawn one goes";
    EXPECT_EQ(w.findSlot(&w, 2), -1);
    EXPECT_GE(w.findSlot(&w, 3), 0);
    EXPECT_EQ(w.beginFrame(), 1u) << "not drawn in the frame since";
    EXPECT_EQ(w.getFreeCount(), 3u);
}

TEST(TextDrawerTest, TheCacheFollowsTheScaledWidthAndItsImageSize) {
    struct Case {
        f32 width, scale;
        u32 cache;
    } cases[] = {{1920, 1, 0}, {1921, 1, 1}, {960, 2, 0}, {961, 2, 1}, {0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TextDrawer::chooseCache(c.width, c.scale), c.cache) << c.width << " x " << c.scale;
    f32 size[2];
    TextDrawer::cacheImageSize(0, size);
    EXPECT_EQ(size[0], 2048.0f);
    EXPECT_EQ(size[1], 6144.0f);
    TextDrawer::cacheImageSize(1, size);
    EXPECT_EQ(size[0], 13312.0f);
    EXPECT_EQ(size[1], 160.0f);

    // Margin int(widest quad x 0.3) + 10, the cell the scaled, rounded-up bounds plus twice it.
    Text t;
    EXPECT_EQ(TextDrawer::cacheMargin(t), 10) << "no glyphs";
    TextGlyph g;
    g.width = 24;
    t.glyphs.push_back(g);
    g.width = 41;
    t.glyphs.push_back(g);
    EXPECT_EQ(TextDrawer::cacheMargin(t), 22);
    t.bounds[0] = 0.5f;
    t.bounds[1] = 0;
    t.bounds[2] = 30.7f;
    t.bounds[3] = 12;
    const f32 scale[2] = {1.5f, 1};
    i32 cell[2];
    TextDrawer::cellSize(t, scale, 22, cell);
    EXPECT_EQ(cell[0], 47 + 44) << "ceil(1.5 x ceil(30.2))";
    EXPECT_EQ(cell[1], 12 + 44);
}

// The two caches over the test's graphics system, the drawer's while the fixture lives.
struct CacheSets {
    explicit CacheSets(ks::memory::MemoryPool* pool) {
        for (u32 i = 0; i < 2; ++i)
            sets[i].initialize(pool, 8, i);
        TextDrawer::setCaches(&sets[0], &sets[1]);
    }
    ~CacheSets() { TextDrawer::setCaches(nullptr, nullptr); }
    TextEffectWorkSet sets[2];
};

// What a cached draw files, in order: C<n> camera n, T the cache's atlas, G the cell's clear,
// X a text page, F the blur chain, D the screen's targets, R the 2D matrices reset, K the
// blurred composite.
std::string cacheBatches(ks::gfx::Screen& screen, const TextEffectWorkSet& set) {
    std::string out;
    for (u32 layer : {1u, 12u}) {
        ks::gfx::Layer& l = screen.getLayer(layer);
        for (u32 i = 0; i < l.count; ++i) {
            ks::gfx::DrawingBatch* b = l.passes[i]->batch;
            if (auto* c = dynamic_cast<ks::gfx::ActivateCameraBatch*>(b))
                out += "C" + std::to_string(c->cameraIndex);
            else if (auto* t = dynamic_cast<ks::gfx::ActivateRenderTargetGroupBatch*>(b))
                out += t->groupA.count != 0 && t->groupA.colors[0] == set.getAtlasSurface() ? "T" : "t";
            else if (dynamic_cast<ks::gfx::ActivateDefaultRenderTargetGroupBatch*>(b) != nullptr)
                out += "D";
            else if (dynamic_cast<ks::gfx::ResetProjViewMatrix2D*>(b) != nullptr)
                out += "R";
            else if (dynamic_cast<ks::lyt::LytFilterRenderer*>(b) != nullptr)
                out += "F";
            else if (dynamic_cast<TextGeometryRenderer*>(b) != nullptr)
                out += "X";
            else if (auto* g = dynamic_cast<ks::gfx::GeometryRenderer*>(b))
                out += g->shaderInstance != nullptr ? "K" : "G";
            else
                out += "?";
        }
        out += layer == 1 ? "|" : "";
    }
    return out;
}

// The programs the cached path draws with.
bool RegisterCacheGroups(kivo::test::GfxCore& core) {
    for (const char* name : {"text", "text_shadow", "downsample2", "gaus_x_font", "gaus_y_font", "text_compositblur",
                             "text_compositglow", "text_composit", "text_composit_separate"})
        if (!RegisterTextGroup(core, name)) return false;
    return true;
}

TextDrawState cachedState(const OffscreenScreen& out) {
    TextDrawState state;
    state.screen = out.id.value;
    state.layer = 12;
    state.world[12] = 4;
    state.world[13] = 3;
    return state;
}

void blurShadow(Text& t) {
    t.shadowOn = 1;
    t.shadowBlur = 4;
    t.shadowOffset[0] = 8;
    t.shadowColor[0] = t.shadowColor[1] = 0;
    t.shadowColor[2] = 255;
}

// One unchanged text over two frames is rendered into its cache once; changed, it is rendered
// again under a new serial after its old slot was given back. A camera of 2D scale (1, 1)
// files no camera batches, one of (1.5, 1.5) camera 2 before and camera 1 after.
TEST_F(TextDrawTest, ACachedTextIsRenderedOnceUntilItChanges) {
    ASSERT_TRUE(RegisterCacheGroups(core));
    OffscreenScreen out(core);
    CacheSets caches(pool.get());
    ks::fnd::RefPtr<Text> t = font->make("A", 0xFF2040FFu);
    blurShadow(*t);
    const TextDrawState state = cachedState(out);
    ks::gfx::Screen* screen = core->getScreenManager()->getScreen(out.id);
    ASSERT_NE(screen, nullptr);
    const TextEffectWorkSet& small = caches.sets[0];
    std::string batches[3];
    u64 serials[3];
    bool drawRequested[3] = {};
    for (u32 f = 0; f < 3; ++f) {
        if (f == 2) t->changed = 1;
        nn::vi::host::EndRecordedFrame();
        frame([&] {
            TextDrawer().drawText(*t, state);
            batches[f] = cacheBatches(*screen, small);
            drawRequested[f] = nn::vi::host::IsRecordedFrameDrawRequested();
        });
        serials[f] = t->serial;
        caches.sets[0].beginFrame();
    }
    nn::vi::host::EndRecordedFrame();
    EXPECT_EQ(batches[0], "TGXFD|RKX");
    EXPECT_EQ(batches[1], "|RKX") << "found: nothing rendered into the cache";
    EXPECT_EQ(batches[2], "TGXFD|RKX");
    // A frame that fills a cell must reach the GPU, or later frames show an empty picture when
    // the host draws only the frames it captures.
    EXPECT_TRUE(drawRequested[0]);
    EXPECT_FALSE(drawRequested[1]) << "a found picture needs no drawn frame";
    EXPECT_TRUE(drawRequested[2]);
    EXPECT_EQ(serials[0], serials[1]);
    EXPECT_GT(serials[2], serials[1]);
    EXPECT_EQ(small.findSlot(t.get(), serials[1]), -1) << "the old entry went first";
    EXPECT_GE(small.findSlot(t.get(), serials[2]), 0);
    EXPECT_EQ(small.getFreeCount(), 7u);
    EXPECT_EQ(caches.sets[1].getFreeCount(), 8u) << "a narrow text uses the small cache";

    ks::gfx::Camera* camera = screen->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    camera->scale2D[0] = camera->scale2D[1] = 1.5f;
    t->changed = 1;
    std::string scaled;
    frame([&] {
        TextDrawer().drawText(*t, state);
        scaled = cacheBatches(*screen, small);
    });
    camera->scale2D[0] = camera->scale2D[1] = 1.0f;
    EXPECT_EQ(scaled, "C2TGXFDC1|RKX");

    // A text without a blurred shadow goes straight to its layer.
    t->shadowBlur = 0;
    std::string plain;
    frame([&] {
        TextDrawer().drawText(*t, state);
        plain = cacheBatches(*screen, small);
    });
    EXPECT_EQ(plain, "|X");
}

// A cache without room for the cell draws the text directly that frame and says so once.
TEST_F(TextDrawTest, AFullCacheDrawsTheTextDirectly) {
    ASSERT_TRUE(RegisterCacheGroups(core));
    OffscreenScreen out(core);
    CacheSets caches(pool.get());
    TextEffectWorkSet& small = caches.sets[0];
    // Every column but one of the whole grid: no cell three wide is left.
    i32 at[2];
    const i32 all[2] = {61 * 32 - 64, 191 * 32};
    ASSERT_TRUE(small.reserveSlot(&small, 1, at, all));
    ks::fnd::RefPtr<Text> t = font->make("A", 0xFF2040FFu);
    blurShadow(*t);
    const TextDrawState state = cachedState(out);
    ks::gfx::Screen* screen = core->getScreenManager()->getScreen(out.id);
    std::string batches;
    testing::internal::CaptureStderr();
    for (u32 f = 0; f < 2; ++f)
        frame([&] {
            TextDrawer().drawText(*t, state);
            batches = cacheBatches(*screen, small);
        });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(batches, "|X");
    EXPECT_EQ(small.findSlot(t.get(), t->serial), -1);
    EXPECT_EQ(small.getFreeCount(), 7u);
    const std::string line = "the small text cache has no room";
    const size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
}

// The blurred shadow read back: 2 texels beyond the shadow's glyph it is fainter than at its
// core and still above the background; the face keeps its colour.
TEST_F(TextDrawTest, ABlurredShadowIsSoftAroundItsGlyph) {
    ASSERT_TRUE(RegisterCacheGroups(core));
    OffscreenScreen out(core);
    CacheSets caches(pool.get());
    ks::fnd::RefPtr<Text> t = font->make("A", 0xFF2040FFu);
    blurShadow(*t);
    const TextDrawState state = cachedState(out);
    frame([&] {
        out.clear();
        TextDrawer().drawText(*t, state);
    });
    out.readBack();
    auto blue = [&](u32 x, u32 y) { return out.pixels[(y * 32 + x) * 4 + 2]; };
    // The face covers x 4-7, its shadow x 12-15, both y 5-12.
    EXPECT_EQ(out.pixel(6, 8), "ff4020ff") << "the face over its shadow's spread";
    EXPECT_GT(blue(13, 8), blue(17, 8)) << "the core against 2 texels out";
    EXPECT_GT(blue(17, 8), 0) << "the background is black";
    EXPECT_EQ(blue(29, 8), 0) << "far from the shadow";
}

} // namespace
