#pragma once
// A font provider over bitmap assets of fixed metrics (two pages, one font), the parser that lays
// texts out over it, and the face fills that put glyph texels into its textures.
#include <cstring>
#include <new>
#include <stdexcept>

#include "ks/font/FontAsset.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontRenderingQueue.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/Text.h"
#include "ks/text/TextFormatter.h"
#include "ks/thread/JobProcessor.h"
#include "ks/util/StringParser.h"

namespace ks::text::test {

using namespace ks::text::font;

// A finished rendering that fills a rectangle of the face with one value and, when asked, the
// whole rectangle of the outline kind.
class FillJob : public FontRenderingJob {
public:
    FillJob(ks::memory::MemoryPool* pool, FontTexture* t, const GlyphRect& r, u8 value, bool outline = false)
        : FontRenderingJob(pool, t, nullptr) {
        const u32 size = u32(r.width) * r.height;
        u8* block = allocatePixels(size == 0 ? 2 : 2 * size);
        // The right half of every row stays empty, so a sampled texture shows.
        for (u32 y = 0; y < r.height; ++y)
            std::memset(block + y * r.width, value, r.width / 2);
        images[FontTextureFace] = {FontTextureFace, block, r};
        if (outline) {
            std::memset(block + size, value, size);
            images[FontTextureOutline] = {FontTextureOutline, block + size, r};
        }
    }
    void render(u8*, u32) override {}
};

// Native 8 x 8 glyphs (drawn at size 8, so unscaled), line height 12:
// Each glyph's texels are covered in their left half.
//   'A' texels (0, 0) 8 x 8, left 0, top 2, advance 10;  'B' texels (8, 0) 6 x 8, left 1, advance 9;
//   '?' texels (16, 0) 8 x 8, advance 10;  ' ' no image, advance 5;
//   '0'-'9' and '-' 4 (3) wide;  'C' on a second page, texels (0, 0) 4 x 4, advance 6.
// With `outline` the pages have an outline kind, covered over each glyph's whole texels.
class FixedMetricsProvider {
public:
    explicit FixedMetricsProvider(ks::memory::MemoryPool* pool, ks::gfx::TextureDb* registry = nullptr,
                                  bool outline = false)
        : pool(pool) {
        FontProviderDesc d;
        d.textureCapacity = 2;
        d.fontCapacity = 2;
        d.pool = pool;
        provider = new (pool, 16u) FontProvider(d);
        provider->addReference();
        for (u32 page = 0; page < 2; ++page) {
            FontTexture* t = FontTexture::make(pool);
            if (registry != nullptr) {
                FontTextureDesc td;
                td.objectPool = pool;
                td.registry = registry;
                td.outline = outline ? 1 : 0;
                if (!t->create(64, 16, td)) throw std::runtime_error("no font texture");
            }
            provider->getTextures()->set(page, t);
            textures[page] = t;
            BitmapFontAssetDesc a;
            a.texture = t;
            a.pool = pool;
            a.lineHeight = 12;
            a.glyphWidth = a.glyphHeight = 8;
            a.glyphCount = 16;
            auto* asset = new (pool, 16u) BitmapFontAsset(a);
            if (page == 0) {
                asset->setGlyph(0, 'A', BitmapGlyph{0, 0, 8, 8, 0, 2, 10, 10});
                asset->setGlyph(1, 'B', BitmapGlyph{8, 0, 6, 8, 1, 2, 9, 10});
                asset->setGlyph(2, '?', BitmapGlyph{16, 0, 8, 8, 0, 2, 10, 10});
                asset->setGlyph(3, ' ', BitmapGlyph{0, 0, 0, 0, 0, 0, 5, 10});
                // Digits and the minus sign: 4 wide, no texels of their own.
                for (u32 d = 0; d < 10; ++d)
                    asset->setGlyph(4 + d, '0' + d, BitmapGlyph{0, 8, 4, 8, 0, 2, 5, 10});
                asset->setGlyph(14, '-', BitmapGlyph{0, 8, 3, 8, 0, 2, 4, 10});
            } else {
                asset->setGlyph(0, 'C', BitmapGlyph{0, 0, 4, 4, 0, 6, 6, 10});
            }
            provider->getAssets()->set(page, asset);
            assets[page] = asset;
            t->releaseReference();
        }
        auto* font = new (pool, 16u) Font(pool);
        font->appendAsset(0);
        font->appendAsset(1);
        provider->getFonts()->set(0, font);
    }
    ~FixedMetricsProvider() { provider->releaseReference(); }
    FixedMetricsProvider(const FixedMetricsProvider&) = delete;
    FixedMetricsProvider& operator=(const FixedMetricsProvider&) = delete;

    ks::fnd::RefPtr<Text> make(const char* source, u32 color = 0xFFFFFFFFu, TextParserSettings s = {}) {
        s.source = source;
        s.size[0] = s.size[1] = 8;
        s.color = color;
        ks::fnd::RefPtr<Text> t = parser->createText(ks::fnd::RefPtr<FontProvider>(provider), s);
        if (t) TextFormatter().format(t.get(), TextFormatSettings{});
        return t;
    }

    // Fills each glyph's texels of a page with coverage 255 (the next texture update copies them).
    void fillFace(u32 page, ks::thread::JobProcessor& processor) {
        const GlyphRect rects[2][3] = {{{0, 0, 8, 8}, {8, 0, 6, 8}, {16, 0, 8, 8}},
                                       {{0, 0, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
        for (const GlyphRect& r : rects[page])
            if (r.width != 0) textures[page]->addPending(
                    new (pool, 16u) FillJob(pool, textures[page], r, 255, textures[page]->hasOutlineTexture()));
        textures[page]->update(processor);
    }

    ks::memory::MemoryPool* pool;
    FontProvider* provider = nullptr;
    FontTexture* textures[2] = {};
    BitmapFontAsset* assets[2] = {};
    ks::fnd::RefPtr<StandardTextParser> parser{
        new (pool, 16u) StandardTextParser(pool, ' ', new (pool, 16u) ks::util::UTF8Parser())};
};

} // namespace ks::text::test
