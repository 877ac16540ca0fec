#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "ks/font/Font.h"
#include "ks/font/FontDataAccessor.h"
#include "ks/fw/FwTestSupport.h"
#include "ks/gfx/FilterRenderer.h"
#include "ks/gfx/GfxFixture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/Primitive.h"
#include "writers/BitmapFontWriter.h"
#include "support/RenderDevice.h"

namespace ks::font {
namespace {

using kivo::tools::BitmapFontWriter;
using kivo::tools::BitmapFontWriterGlyph;
using kivo::tools::Bytes;
using ks::fw::test::TestPool;

BitmapFontWriterGlyph bitmapGlyph(u32 code, u8 w, u8 h, u8 advance, u8 fill, i8 x = 0, i8 y = 0) {
    BitmapFontWriterGlyph g;
    g.codes[0] = code < 0x80 ? code : 0;
    g.codes[1] = code;
    g.codes[2] = kivo::tools::PackUtf8(code);
    g.width = w, g.height = h, g.advance = advance, g.xOffset = x, g.yOffset = y;
    g.image.assign(u64(w) * h, fill);
    return g;
}

// Glyph 0 is a filler: index 0 ends a request's string.
Bytes smallBitmapFont(u16 cell = 24) {
    BitmapFontWriter w;
    w.setCell(cell, cell);
    w.setAscent(static_cast<u16>(cell - 4));
    w.addGlyph(bitmapGlyph(0x7F, 4, 4, 4, 0x11));
    w.addGlyph(bitmapGlyph('A', 8, 12, 10, 0xA0));
    w.addGlyph(bitmapGlyph(' ', 0, 0, 6, 0));
    w.addGlyph(bitmapGlyph(0x3042, 12, 14, 14, 0x55, 1, 2));
    return w.build();
}

Bytes manyGlyphFont(u32 count, u16 cell) {
    BitmapFontWriter w;
    w.setCell(cell, cell);
    for (u32 i = 0; i < count; ++i)
        w.addGlyph(bitmapGlyph(0x4E00 + i, 2, 2, 3, 0x80));
    return w.build();
}

std::vector<u8> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kOutlineFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(EngineFontBitmapAccessor, ReadsTheCodeTableOfItsEncodingAndGivesEmptyImagesForBlankOrDamagedGlyphs) {
    const Bytes file = smallBitmapFont();
    struct Case {
        u32 encoding;
        u32 code; // U+3042 in that table
    } cases[] = {{1, 0x3042}, {2, kivo::tools::PackUtf8(0x3042)}};
    for (const Case& c : cases) {
        FontDataAccessorBitmap a(file.data(), file.size(), c.encoding);
        SCOPED_TRACE(c.encoding);
        ASSERT_TRUE(a.isOpen());
        EXPECT_EQ(a.getGlyphCount(), 4u);
        EXPECT_EQ(a.findGlyph(c.code), 3);
        EXPECT_EQ(a.findGlyph('A'), 1);
        // Absent, and no default code.
        EXPECT_EQ(a.findGlyph(0x1234), FontDataAccessor::NoGlyph);
    }
    FontDataAccessorBitmap a(file.data(), file.size(), 1);
    ASSERT_TRUE(a.selectGlyph(3));
    EXPECT_EQ(a.getFaceImage().width, 12);
    EXPECT_EQ(a.getFaceImage().height, 14);
    EXPECT_EQ(a.getFaceImage().pixels[0], 0x55);
    EXPECT_EQ(a.getMetrics(3)->xOffset, 1);
    ASSERT_TRUE(a.selectGlyph(2));
    EXPECT_EQ(a.getFaceImage().width, 0);
    const u8* blank = a.getBlankImage();
    for (u32 i = 0; i < 24u * 24u; ++i)
        ASSERT_EQ(blank[i], 0);

    // Damaged: every count and offset lies.
    for (u64 cut : {u64(8), u64(0x24 + 5), file.size() - 3}) {
        SCOPED_TRACE(cut);
        FontDataAccessorBitmap d(file.data(), cut, 1);
        EXPECT_FALSE(d.isOpen());
        EXPECT_EQ(d.getGlyphCount(), 0u);
        EXPECT_EQ(d.findGlyph('A'), FontDataAccessor::NoGlyph);
        EXPECT_TRUE(d.selectGlyph(1));
        EXPECT_EQ(d.getFaceImage().width, 0);
        EXPECT_EQ(d.getMetrics(1)->advance, 0);
    }
    // A cell of 65535 x 65515 texels: refused before its blank image is made.
    Bytes huge = file;
    huge[4] = huge[5] = 0xFF;
    huge[6] = 0xEB;
    huge[7] = 0xFF;
    FontDataAccessorBitmap h(huge.data(), huge.size(), 1);
    EXPECT_FALSE(h.isOpen());
    EXPECT_EQ(h.getGlyphCount(), 0u);
}

TEST(EngineFontFreeTypeAccessor, CellsGrowByTheOutlineMarginsAndTheSlant) {
    const std::vector<u8> font = readFile(kOutlineFont);
    ASSERT_FALSE(font.empty());
    struct Case {
        u8 outline;
        f32 slant;
        u16 cellWidth, cellHeight, slantWidth;
    } cases[] = {{1, 0.0f, 32, 32, 0}, {1, 0.25f, 40, 32, 8}, {0, 0.0f, 24, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slant);
        FreeTypeAccessorDesc d;
        d.data = font.data();
        d.size = static_cast<u32>(font.size());
        d.pixelWidth = d.pixelHeight = 24;
        d.outline = c.outline;
        d.outlineWidthX = d.outlineWidthY = 2;
        d.slant = c.slant;
        FontDataAccessorFreeType a(d);
        ASSERT_TRUE(a.isOpen());
        EXPECT_EQ(a.getCellWidth(), c.cellWidth);
        EXPECT_EQ(a.getCellHeight(), c.cellHeight);
        EXPECT_EQ(a.getSlantWidth(), c.slantWidth);
        EXPECT_EQ(a.getOutlineMarginX(), c.outline ? 4 : 0);
    }
}

TEST(EngineFontFreeTypeAccessor, MeasuresGlyphsAndCentresTheOutlineOnTheFace) {
    const std::vector<u8> font = readFile(kOutlineFont);
    ASSERT_FALSE(font.empty());
    FreeTypeAccessorDesc d;
    d.data = font.data();
    d.size = static_cast<u32>(font.size());
    d.pixelWidth = d.pixelHeight = 24;
    d.outline = 1;
    d.outlineWidthX = d.outlineWidthY = 2;
    d.defaultCode = '?';
    FontDataAccessorFreeType a(d);
    ASSERT_TRUE(a.isOpen());
    const u16 space = a.findGlyph(' ');
    EXPECT_EQ(a.getMetrics(space)->width, 0);
    EXPECT_EQ(a.getMetrics(space)->height, 0);
    EXPECT_GT(a.getMetrics(space)->advance, 0);
    EXPECT_EQ(a.getGlyphCode(space), u32(' '));
    // A code the face lacks takes the default glyph.
    EXPECT_EQ(a.findGlyph(0x10FFFD), a.findGlyph('?'));

    const u16 o = a.findGlyph('O');
    ASSERT_TRUE(a.selectGlyph(o));
    const FontDataAccessor::Image face = a.getFaceImage();
    const FontDataAccessor::Image outline = a.getOutlineImage();
    ASSERT_GT(face.width, 0);
    ASSERT_EQ(outline.glyph, o);
    // The outline grows by 2 on each side: an even difference, centred exactly.
    EXPECT_EQ((outline.width - face.width) % 2, 0);
    EXPECT_EQ(2 * (face.xOffset - outline.xOffset), outline.width - face.width);
    EXPECT_EQ(2 * (face.yOffset - outline.yOffset), outline.height - face.height);
    // The face fits its cell.
    EXPECT_LE(face.xOffset + a.getMetrics(o)->xOffset + face.width, a.getCellWidth() + 1);
}

TEST(EngineFontFreeTypeAccessor, ARefusedFaceGivesAnAccessorWithoutGlyphsAndNamesListItsFaces) {
    const u8 junk[64] = {1, 2, 3};
    FreeTypeAccessorDesc d;
    d.data = junk;
    d.size = sizeof junk;
    d.pixelWidth = 0; // below a pixel: clamped
    d.pixelHeight = 24;
    FontDataAccessorFreeType a(d);
    EXPECT_FALSE(a.isOpen());
    EXPECT_EQ(a.getGlyphCount(), 0u);
    EXPECT_EQ(a.findGlyph('A'), FontDataAccessor::NoGlyph);
    EXPECT_FALSE(a.selectGlyph(1));

    FontFaceNameList names;
    EXPECT_FALSE(names.read(junk, sizeof junk));
    EXPECT_FALSE(names.read(nullptr, 10));
    const std::vector<u8> font = readFile(kOutlineFont);
    ASSERT_TRUE(names.read(font.data(), font.size()));
    ASSERT_EQ(names.getCount(), 1u);
    EXPECT_EQ(names.getEntries()[0].family, "DejaVu Sans");
    EXPECT_EQ(names.getEntries()[0].style, "Book");
}

FontConstructInfo bitmapInfo(const Bytes& file, ks::memory::MemoryPool* pool, u16 page, u32 pages) {
    FontConstructInfo i;
    i.data = file.data();
    i.size = static_cast<u32>(file.size());
    i.type = 0;
    i.encoding = 1;
    i.pageWidth = i.pageHeight = page;
    i.pageCount = pages;
    i.allocator = pool;
    i.requestBufferSize = 4096;
    return i;
}

TEST(EngineFontPages, CellsSitOnTheirGridAndSmallFontsArePreloadedAndLocked) {
    TestPool pool;
    FontPage page;
    FontPage::Setup s;
    s.width = s.height = 512;
    s.cellWidth = s.cellHeight = 32;
    s.spacing = 1;
    page.setup(s, nullptr);
    ASSERT_EQ(page.getCellCount(), 225u);
    EXPECT_EQ(page.getCell(16).x, 34);
    EXPECT_EQ(page.getCell(16).y, 34);
    EXPECT_EQ(page.getFreeList().count, 225u);

    // 300 glyphs over two pages of 225 cells: all cached at construction, never aged.
    const Bytes many = manyGlyphFont(300, 32);
    Font font(bitmapInfo(many, pool.get(), 512, 2));
    EXPECT_EQ(font.getPage(0).getUsedList().count, 225u);
    EXPECT_EQ(font.getPage(1).getUsedList().count, 75u);
    for (u32 p = 0; p < 2; ++p) {
        EXPECT_TRUE(font.getPage(p).isLocked());
        EXPECT_EQ(font.getPage(p).getCell(0).state, FontCell::Pinned);
    }
    for (u32 f = 0; f < 3; ++f) {
        font.resetFrame();
        font.uploadPages();
    }
    EXPECT_EQ(font.getPage(1).findCell(299), 74);

    // Page sizes round up to powers of two for texture coordinates.
    const Bytes small = smallBitmapFont();
    Font odd(bitmapInfo(small, pool.get(), 300, 1));
    EXPECT_EQ(odd.getRoundedPageWidth(), 512.0f);
    Font even(bitmapInfo(small, pool.get(), 256, 1));
    EXPECT_EQ(even.getRoundedPageWidth(), 256.0f);
}

TEST(EngineFontPages, AGlyphLeavesItsCellTwoFramesAfterItsLastUse) {
    TestPool pool;
    // More glyphs than cells: no preload, the pages age.
    const Bytes many = manyGlyphFont(40, 32);
    Font font(bitmapInfo(many, pool.get(), 128, 1));
    FontPage& page = font.getPage(0);
    ASSERT_EQ(page.getCellCount(), 9u);
    ASSERT_FALSE(page.isLocked());
    const char16_t text[] = {0x4E05, 0};
    auto frame = [&](bool use) {
        font.resetFrame();
        if (use) {
            ASSERT_NE(font.buildRequest(reinterpret_cast<const char*>(text), FontDrawSettings{}), nullptr);
        }
        font.uploadPages();
    };
    frame(true); // frame 1
    const i32 cell = page.findCell(5);
    ASSERT_GE(cell, 0);
    EXPECT_EQ(page.getCell(cell).state, FontCell::InUse);
    EXPECT_EQ(page.getCell(cell).uploaded, 1);
    frame(false); // frame 2
    EXPECT_EQ(page.getCell(cell).state, FontCell::Expiring);
    font.resetFrame(); // frame 3: still found
    EXPECT_EQ(page.findCell(5), cell);
    font.uploadPages();
    EXPECT_EQ(page.findCell(5), -1);
    EXPECT_EQ(page.getCell(cell).state, FontCell::Free);
    EXPECT_EQ(page.getFreeList().count, 8u);
    frame(false); // frame 4
    EXPECT_EQ(page.getFreeList().count, 9u);
    EXPECT_EQ(page.getFreeList().tail, cell);

    // Every cell taken: a glyph no page can take is not drawn.
    font.resetFrame();
    std::u16string all;
    for (u32 i = 1; i <= 10; ++i)
        all.push_back(static_cast<char16_t>(0x4E00 + i));
    const FontDrawRequest* r = font.buildRequest(reinterpret_cast<const char*>(all.c_str()), FontDrawSettings{});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->entryCount, 11);
    EXPECT_GE(r->entries[8].cell, 0);
    EXPECT_EQ(r->entries[9].cell, -1);
    EXPECT_EQ(r->glyphs[10], 0);
    EXPECT_EQ(font.getQuadCount(), 10u);
}

// A blurred outline gets a target, a resting screen and the blur filter on every page; the blur
// runs on the frame new glyphs are written and the screen rests again on the next.
TEST(EngineFontPages, BlurredOutlinesRunTheirPageBlurOnTheFramesGlyphsArrive) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    TestPool pool; // outlives the graphics system, whose end disposes the late releases
    kivo::test::GfxCore core;
    const std::vector<u8> file = readFile(kOutlineFont);
    ASSERT_FALSE(file.empty());
    auto info = [&](u32 flags) {
        FontConstructInfo i;
        i.data = file.data();
        i.size = static_cast<u32>(file.size());
        i.type = 1;
        i.encoding = 2;
        i.pageWidth = i.pageHeight = 256;
        i.pageCount = 2;
        i.allocator = pool.get();
        i.requestBufferSize = 4096;
        i.flags = flags;
        i.pixelWidth = i.pixelHeight = 24;
        i.marginX = i.marginY = 4;
        i.outlineWidthX = i.outlineWidthY = 2;
        return i;
    };
    struct Case {
        u32 flags;
        bool blur;
    } cases[] = {{FontConstructInfo::FlagOutline | FontConstructInfo::FlagBlurredOutline, true},
                 {FontConstructInfo::FlagBlurredOutline, false}, // only with an outline
                 {FontConstructInfo::FlagOutline, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        i32 screenIds[2] = {-1, -1};
        {
            Font font(info(c.flags));
            ASSERT_EQ(font.getPageCount(), 2u);
            for (u32 p = 0; p < 2; ++p) {
                FontPage& page = font.getPage(p);
                EXPECT_EQ(page.hasBlurPass(), c.blur);
                if (!c.blur) {
                    EXPECT_EQ(page.getBlurTexture(), FontPage::NoTexture);
                    continue;
                }
                ASSERT_NE(page.getBlurTexture(), FontPage::NoTexture);
                const ks::gfx::Texture* t = ks::gfx::resolveTextureInstance(page.getBlurTexture());
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->getWidth(), 256u);
                ASSERT_NE(page.getBlurFilter(), nullptr);
                EXPECT_STREQ(page.getBlurFilter()->getName(), "font_blur");
                ASSERT_NE(page.getBlurScreen(), nullptr);
                EXPECT_EQ(page.getBlurScreen()->enabled, 0);
            }
            if (!c.blur) continue;
            FontPage& page = font.getPage(0);
            const char text[] = "AO";
            auto frame = [&](bool newGlyphs) {
                core.frame([&] {
                    font.resetFrame();
                    if (newGlyphs) {
                        ASSERT_NE(font.buildRequest(text, FontDrawSettings{}), nullptr);
                    }
                    font.uploadPages();
                });
            };
            frame(true);
            EXPECT_TRUE(page.isBlurSubmitted());
            EXPECT_EQ(page.getBlurScreen()->enabled, 1);
            EXPECT_FALSE(font.getPage(1).isBlurSubmitted()) << "a page without new glyphs does not blur";
            frame(false);
            EXPECT_FALSE(page.isBlurSubmitted());
            EXPECT_EQ(page.getBlurScreen()->enabled, 0);
            // Found on the screen manager while the font lives.
            for (u32 id = 0; id < ks::gfx::ScreenManager::SlotCount; ++id)
                for (u32 p = 0; p < 2; ++p)
                    if (core->getScreenManager()->getScreen(ks::gfx::makeScreenId(static_cast<i32>(id))) ==
                        font.getPage(p).getBlurScreen())
                        screenIds[p] = static_cast<i32>(id);
            EXPECT_GE(screenIds[0], 0);
            EXPECT_GE(screenIds[1], 0);
        }
        for (i32 id : screenIds)
            if (id >= 0) {
                EXPECT_EQ(core->getScreenManager()->getScreen(ks::gfx::makeScreenId(id)), nullptr);
            }
    }
}

// The provider's offset moves each glyph's outline within its cell; the face stays.
TEST(EngineFontPages, AnOutlineOffsetProviderMovesTheOutlineInItsCell) {
    KIVO_SKIP_WITHOUT_RENDER_DEVICE(kivo::test::GfxCore::deviceReady()) << "no OpenGL 4.5 context";
    TestPool pool; // outlives the graphics system, whose end disposes the late releases
    kivo::test::GfxCore core;
    const std::vector<u8> file = readFile(kOutlineFont);
    ASSERT_FALSE(file.empty());
    struct Shift final : FontOutlineOffsetProvider {
        mutable u32 askedFor = 0;
        void getOutlineOffset(u32 code, f32 offset[2]) const override {
            askedFor = code;
            offset[0] = 3.7f; // truncated to 3
            offset[1] = 2.0f;
        }
    } shift;
    struct Planes {
        std::vector<u8> face, outline;
    };
    auto written = [&](const FontOutlineOffsetProvider* provider) {
        FontConstructInfo i;
        i.data = file.data();
        i.size = static_cast<u32>(file.size());
        i.type = 1;
        i.encoding = 2;
        i.pageWidth = i.pageHeight = 256;
        i.pageCount = 1;
        i.allocator = pool.get();
        i.requestBufferSize = 4096;
        i.flags = FontConstructInfo::FlagOutline;
        i.pixelWidth = i.pixelHeight = 24;
        i.marginX = i.marginY = 8;
        i.outlineWidthX = i.outlineWidthY = 1;
        i.outlineOffsetProvider = provider;
        Font font(i);
        Planes out;
        core.frame([&] {
            font.resetFrame();
            ASSERT_NE(font.buildRequest("I", FontDrawSettings{}), nullptr);
            font.uploadPages();
        });
        FontPage& page = font.getPage(0);
        const FontCell& cell = page.getCell(static_cast<u32>(page.findCell(font.getAccessor()->findGlyph('I'))));
        const u32 cw = font.getAccessor()->getCellWidth(), ch = font.getAccessor()->getCellHeight();
        for (auto [id, plane] :
             {std::pair{page.getFaceTexture(), &out.face}, {page.getOutlineTexture(), &out.outline}}) {
            const auto* t = dynamic_cast<const ks::gfx::TextureCore*>(ks::gfx::resolveTextureInstance(id));
            if (t == nullptr || t->getSourceData() == nullptr) continue;
            for (u32 y = 0; y < ch; ++y)
                for (u32 x = 0; x < cw; ++x)
                    plane->push_back(t->getSourceData()[(cell.y + y) * 256u + cell.x + x]);
        }
        out.face.push_back(static_cast<u8>(cw));
        return out;
    };
    const Planes plain = written(nullptr);
    const Planes moved = written(&shift);
    ASSERT_FALSE(plain.outline.empty()) << "no CPU copy of the outline page";
    EXPECT_EQ(shift.askedFor, u32{'I'});
    EXPECT_EQ(plain.face, moved.face);
    const u32 cw = plain.face.back(), ch = static_cast<u32>(plain.outline.size()) / cw;
    u32 inked = 0;
    for (u32 y = 0; y < ch; ++y)
        for (u32 x = 0; x < cw; ++x) {
            const u8 was = plain.outline[y * cw + x];
            if (was == 0) continue;
            ++inked;
            if (x + 3 < cw && y + 2 < ch) {
                EXPECT_EQ(moved.outline[(y + 2) * cw + x + 3], was) << x << "," << y;
            }
        }
    EXPECT_GT(inked, 20u);
}

struct Drawn {
    std::vector<ks::gfx::StandardVertex> vertices;
    std::vector<u16> indices;
    Font::Streams streams{};
    explicit Drawn(u32 quads) : vertices(4 * quads), indices(6 * quads) {
        streams.vertices = reinterpret_cast<u8*>(vertices.data());
        streams.indices = indices.data();
        streams.quadCapacity = quads;
    }
    u32 alpha(u32 quad) const { return vertices[4 * quad].color[3]; }
};

TEST(EngineFontRequests, GlyphQuadsFollowPitchAlignmentAndInlineCommands) {
    TestPool pool;
    const Bytes file = smallBitmapFont(24);
    Font font(bitmapInfo(file, pool.get(), 256, 1));
    const char16_t text[] = {'A', 'A', 0};
    const char* str = reinterpret_cast<const char*>(text);

    // Fixed pitch: advance 10 in a 24-pixel cell is drawn 7 pixels right of the cursor.
    FontDrawSettings fixed;
    fixed.proportional = false;
    fixed.glyphWidth = 24;
    fixed.glyphHeight = 24;
    FontDrawRequest* r = font.buildRequest(str, fixed);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->boxWidth, 48.0f);
    Drawn fixedDrawn(2);
    font.drawRequest(*r, fixedDrawn.streams);
    ASSERT_EQ(fixedDrawn.streams.vertex, 8u);
    const f32 cursor0 = -24.0f; // -(box width / 2)
    EXPECT_FLOAT_EQ(fixedDrawn.vertices[0].position[0], cursor0 + 7);
    EXPECT_FLOAT_EQ(fixedDrawn.vertices[4].position[0], cursor0 + 24 + 7);
    EXPECT_FLOAT_EQ(fixedDrawn.vertices[1].position[0] - fixedDrawn.vertices[0].position[0], 8);
    // Texture coordinates from the glyph's cell over the 256 page.
    const FontCell& cell = font.getPage(0).getCell(static_cast<u32>(r->entries[0].cell));
    EXPECT_NEAR(fixedDrawn.vertices[0].texCoord[0], cell.x / 256.0f, 1e-5);
    EXPECT_NEAR(fixedDrawn.vertices[3].texCoord[1], (cell.y + 12) / 256.0f, 1e-6);
    EXPECT_EQ(fixedDrawn.indices[4], 3);
    EXPECT_EQ(fixedDrawn.indices[6], 4); // the same batch counts on

    // Alignment: the anchor moves by half the box; right alignment puts its right edge there.
    struct Align {
        u8 alignX, alignY;
        f32 boxEdgeX; // local x of the box edge that lands on the anchor
        f32 boxEdgeY;
    } aligns[] = {{0, 0, -100.0f, -12.0f}, {2, 2, 100.0f, 12.0f}, {1, 1, 0.0f, 0.0f}};
    for (const Align& a : aligns) {
        SCOPED_TRACE(int(a.alignX));
        FontDrawRequest copy = *r;
        copy.x = 300;
        copy.y = 50;
        copy.boxWidth = 200;
        copy.alignX = a.alignX;
        copy.alignY = a.alignY;
        f32 anchor[2];
        font.anchorOf(copy, anchor);
        EXPECT_FLOAT_EQ(anchor[0] + a.boxEdgeX, 300.0f);
        // Local y grows downwards: the box's top is -height / 2.
        EXPECT_FLOAT_EQ(anchor[1] + a.boxEdgeY, 50.0f);
    }

    // Inline colour commands apply to their glyph only.
    struct Command {
        u8 type, pad[3];
        u32 value;
    };
    struct Table {
        u8 header[2][4];
        Command commands[2];
    } table{};
    const u16 offset0 = offsetof(Table, commands) - 0, offset1 = offsetof(Table, commands) + 8 - 4;
    table.header[0][0] = 1;
    std::memcpy(&table.header[0][2], &offset0, 2);
    table.header[1][0] = 1;
    std::memcpy(&table.header[1][2], &offset1, 2);
    table.commands[0] = {0, {}, 0x80112233u}; // alpha 128: transparent
    table.commands[1] = {0, {}, 0xFF00FF00u}; // green, the request's alpha
    FontDrawSettings coloured;
    coloured.color = 0xC0FFFFFFu;
    coloured.commands = reinterpret_cast<const u8*>(&table);
    FontDrawRequest* c = font.buildRequest(str, coloured);
    ASSERT_NE(c, nullptr);
    Drawn cd(2);
    font.drawRequest(*c, cd.streams);
    EXPECT_EQ(cd.alpha(0), 0u);
    EXPECT_EQ(cd.vertices[0].color[0], 0x33);
    EXPECT_EQ(cd.vertices[4].color[0], 0);
    EXPECT_EQ(cd.vertices[4].color[1], 255);
    EXPECT_EQ(cd.alpha(1), 0xC0u);

    // Streams sized for fewer quads than the request holds: the glyphs beyond are dropped.
    Drawn shortDrawn(1);
    font.drawRequest(*r, shortDrawn.streams);
    EXPECT_EQ(shortDrawn.streams.vertex, 4u);
    EXPECT_EQ(shortDrawn.streams.index, 6u);
}

TEST(EngineFontRequests, TheRequestBufferRefusesWhatDoesNotFitAndTheFrameEmptiesIt) {
    TestPool pool;
    const Bytes file = smallBitmapFont();
    FontConstructInfo info = bitmapInfo(file, pool.get(), 256, 1);
    info.requestBufferSize = 512;
    Font font(info);
    std::u16string longText(200, u'A');
    EXPECT_EQ(font.buildRequest(reinterpret_cast<const char*>(longText.c_str()), FontDrawSettings{}), nullptr);
    const char16_t a[] = {'A', 0};
    FontDrawRequest* first = font.buildRequest(reinterpret_cast<const char*>(a), FontDrawSettings{});
    FontDrawRequest* second = font.buildRequest(reinterpret_cast<const char*>(a), FontDrawSettings{});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(font.getFirstRequest(), first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(font.getRequestCount(), 2u);
    EXPECT_EQ(font.getQuadCount(), 2u);
    // Cells in use count each use; the preloaded font's are pinned and do not count.
    EXPECT_EQ(font.getPage(0).getCell(static_cast<u32>(first->entries[0].cell)).state, FontCell::Pinned);
    font.resetFrame();
    EXPECT_EQ(font.getRequestCount(), 0u);
    EXPECT_EQ(font.getQuadCount(), 0u);
    EXPECT_EQ(font.getFirstRequest(), nullptr);
    EXPECT_NE(font.buildRequest(reinterpret_cast<const char*>(a), FontDrawSettings{}), nullptr);
}

} // namespace
} // namespace ks::font
