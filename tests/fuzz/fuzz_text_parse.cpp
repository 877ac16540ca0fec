// The engine text parsers over arbitrary bytes. First byte even: the rest is UTF-8 (tags and
// broken sequences included) for the standard parser. Odd: four choice bytes (decimal character,
// decimal advance, group advance, leading-zero layer), then a number string for the number
// parser. The text goes through createText over a bitmap font asset (ASCII only, so most codes
// fall back to '?'), the formatter's line records in one of its five modes (or its request form)
// and the glyph quads, and must give its memory back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "ks/font/FontAsset.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/text/NumberTextParser.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/Text.h"
#include "ks/text/TextFormatter.h"
#include "ks/text/TextRenderer.h"
#include "ks/util/StringParser.h"
#include "ov/text/TextTestSupport.h"

namespace {

volatile float g_sink;

struct Parsers {
    Parsers()
        : area(4u << 20) {
        standard = new (area.get(), 16u)
            ks::text::StandardTextParser(area.get(), u32{' '}, new (area.get(), 16u) ks::util::UTF8Parser());
        number = new (area.get(), 16u) ks::text::NumberTextParser(area.get());
        using namespace ks::text::font;
        FontProviderDesc d;
        d.pool = area.get();
        provider = new (area.get(), 16u) FontProvider(d);
        FontTexture* t = FontTexture::make(area.get());
        provider->getTextures()->set(0, t);
        BitmapFontAssetDesc a;
        a.texture = t;
        a.pool = area.get();
        a.lineHeight = 20;
        a.glyphWidth = a.glyphHeight = 16;
        a.glyphCount = 96;
        auto* asset = new (area.get(), 16u) BitmapFontAsset(a);
        for (u32 c = 0x20; c < 0x7F; ++c)
            asset->setGlyph(c - 0x20, c, BitmapGlyph{static_cast<i16>(c % 16 * 16), 0, 8, 16, -1, 0, 9, 14});
        provider->getAssets()->set(0, asset);
        auto* font = new (area.get(), 16u) Font(area.get());
        font->appendAsset(0);
        provider->getFonts()->set(0, font);
        t->releaseReference();
    }
    texttest::LayoutArea area;
    ks::fnd::RefPtr<ks::text::StandardTextParser> standard;
    ks::fnd::RefPtr<ks::text::NumberTextParser> number;
    ks::fnd::RefPtr<ks::text::font::FontProvider> provider;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Parsers* p = new Parsers();
    if (size < 1) return 0;
    const bool numbers = (data[0] & 1) != 0;
    size_t at = 1;
    if (numbers) {
        if (size < 5) return 0;
        p->number->decimalChar = data[1];
        p->number->decimalAdvance = static_cast<i8>(data[2]);
        p->number->groupAdvance = static_cast<i8>(data[3]);
        p->number->leadingZeroLayer = data[4] & 1;
        at = 5;
    }
    std::vector<char> text(data + at, data + size);
    text.push_back(0);
    const u32 before = p->area.allocations();
    {
        ks::text::TextParserSettings settings;
        settings.source = text.data();
        settings.size[0] = settings.size[1] = 16 + (data[0] >> 4);
        settings.proportional = (data[0] >> 1) & 1;
        settings.italic = (data[0] >> 2) & 1;
        ks::text::TextParser& parser = numbers ? static_cast<ks::text::TextParser&>(*p->number) : *p->standard;
        ks::fnd::RefPtr<ks::text::Text> laid = parser.createText(p->provider, settings);
        if (laid) {
            if ((data[0] & 0x80) != 0) {
                ks::text::TextFormatRequest request;
                request.horizontalAlignment = data[0] % 4;
                request.lineWidth = 200;
                request.layoutGlyphs = 1;
                // Alignment 3 is refused and leaves the text unformatted.
                if (!ks::text::TextFormatter().format(laid.get(), request)) request.horizontalAlignment = 0;
                if (!ks::text::TextFormatter().format(laid.get(), request)) std::abort();
            } else {
                ks::text::TextFormatSettings box;
                box.horizontalMode = data[0] % 5;
                box.verticalMode = (data[0] >> 3) % 3;
                box.boxWidth = 200;
                box.wrapWidth = (data[0] & 0x40) != 0 ? 64 : 0;
                ks::text::TextFormatter().format(laid.get(), box);
            }
            std::vector<ks::text::TextVertex> vertices(4 * laid->glyphs.size() + 4);
            std::vector<u16> indices(6 * laid->glyphs.size() + 6);
            ks::text::TextRenderer renderer;
            renderer.text = laid.get();
            ks::text::TextRenderer::Context c;
            c.vertices = c.pageVertices = vertices.data();
            c.indices = c.pageIndices = indices.data();
            u64 glyphs = 0;
            for (const ks::text::TextLine& line : laid->lines) {
                c.line = &line;
                for (u32 i = 0; i < line.glyphCount; ++i)
                    renderer.emitGlyphQuad(c, laid->glyphs[line.firstGlyph + i]);
                glyphs += line.glyphCount;
            }
            // Every record is on exactly one line, and no more quads than records.
            if (glyphs != laid->glyphs.size() || c.vertices - vertices.data() > static_cast<i64>(4 * glyphs))
                std::abort();
            g_sink = laid->bounds[2];
        }
    }
    if (p->area.allocations() != before) std::abort();
    return 0;
}
