// 256 characters through the engine's parse-parameter form of the text parser and the request
// form of the formatter (glyph records, line records, aligned lines), against a plain loop that
// decodes the same bytes and writes one quad's corners per character with fixed advances. A
// second pair: createText over the UTF-8 itself, the formatter's line records and the text
// renderer's glyph quads (the vertices and indices its batches carry). Both over a bitmap font
// asset of the font provider.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ks/font/FontAsset.h"
#include "ks/font/FontProvider.h"
#include "ks/font/FontTexture.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/text/StandardTextParser.h"
#include "ks/text/TextFormatter.h"
#include "ks/text/Text.h"
#include "ks/text/TextParser.h"
#include "ks/text/TextRenderer.h"
#include "ks/util/StringParser.h"

namespace {

using namespace ks::text;

// 256 characters: ASCII words, a few two- and three-byte characters and four line breaks.
std::string sampleText() {
    std::string s;
    const char* pieces[] = {"The road to the river town is open. ", "\xC3\xA9t\xC3\xA9 ",
                            "\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x88\xE3\x82\x8A ", "\n"};
    u32 chars = 0;
    const u32 lengths[] = {36, 4, 5, 1};
    for (u32 i = 0; chars + lengths[i % 4] <= 256; ++i) {
        s += pieces[i % 4];
        chars += lengths[i % 4];
    }
    while (chars < 256) {
        s += 'x';
        ++chars;
    }
    return s;
}

struct Pool {
    Pool() : block(std::aligned_alloc(4096, Size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block;
        desc.size = Size;
        desc.name = "bench text";
        desc.flags = ks::memory::PoolAttrRegistered; // so the text objects free back into it
        pool = ks::memory::createMemoryPool(desc);
    }
    ~Pool() {
        pool->~MemoryPool();
        std::free(block);
    }
    static constexpr u64 Size = 4u << 20;
    void* block;
    ks::memory::MemoryPool* pool;
};

// A provider over one bitmap asset (page 0) with a glyph for every code of the sample text.
struct BitmapProvider {
    explicit BitmapProvider(ks::memory::MemoryPool* pool) {
        using namespace ks::text::font;
        FontProviderDesc d;
        d.pool = pool;
        provider = new (pool, 16u) FontProvider(d);
        provider->addReference();
        FontTexture* t = FontTexture::make(pool);
        provider->getTextures()->set(0, t);
        BitmapFontAssetDesc a;
        a.texture = t;
        a.pool = pool;
        a.lineHeight = 30;
        a.glyphWidth = a.glyphHeight = 24;
        a.glyphCount = 128;
        auto* asset = new (pool, 16u) BitmapFontAsset(a);
        u32 index = 0;
        auto add = [&](u32 code, i16 width) {
            const i16 x = static_cast<i16>(index % 40 * 24), y = static_cast<i16>(index / 40 * 24);
            asset->setGlyph(index++, code, BitmapGlyph{x, y, width, 24, 0, 0, width, 20});
        };
        for (u32 c = 0x20; c < 0x7F; ++c)
            add(c, 12);
        for (u32 c : {0xE9u, 0x304Au, 0x304Bu, 0x3048u, 0x308Au})
            add(c, 24);
        provider->getAssets()->set(0, asset);
        auto* font = new (pool, 16u) Font(pool);
        font->appendAsset(0);
        provider->getFonts()->set(0, font);
        t->releaseReference();
    }
    ~BitmapProvider() { provider->releaseReference(); }
    ks::text::font::FontProvider* provider;
};

// Decoded once: the parse-parameter form takes code points.
std::vector<u32> sampleCodes() {
    const std::string text = sampleText();
    ks::util::UTF8Parser decoder;
    return decodeCodes(decoder, text.c_str());
}

void BM_ParseAndFormat(benchmark::State& state) {
    Pool p;
    BitmapProvider fonts(p.pool);
    auto* decoder = new (p.pool, 16u) ks::util::UTF8Parser();
    ks::fnd::RefPtr<StandardTextParser> parser(new (p.pool, 16u) StandardTextParser(p.pool, u32{' '}, decoder));
    const ks::fnd::RefPtr<ks::text::font::FontProvider> provider(fonts.provider);
    TextParseParam param;
    param.glyphWidth = param.glyphHeight = 24;
    param.color = 0xFFFFFFFFu;
    TextFormatter formatter;
    TextFormatRequest request;
    request.horizontalAlignment = TextAlignCenter;
    request.lineWidth = 1280;
    request.layoutGlyphs = 1;
    const std::vector<u32> codes = sampleCodes();
    for (auto _ : state) {
        ks::fnd::RefPtr<Text> laid = ks::text::parse(*parser, provider, codes.data(), param);
        formatter.format(laid.get(), request);
        if (laid->lines.empty()) state.SkipWithError("nothing laid out");
        benchmark::DoNotOptimize(laid->lines.data());
    }
    state.counters["chars_per_ms"] =
        benchmark::Counter(256.0 * f64(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndFormat);

void BM_CreateTextAndQuads(benchmark::State& state) {
    Pool p;
    BitmapProvider fonts(p.pool);
    auto* decoder = new (p.pool, 16u) ks::util::UTF8Parser();
    ks::fnd::RefPtr<StandardTextParser> parser(new (p.pool, 16u) StandardTextParser(p.pool, u32{' '}, decoder));
    const std::string text = sampleText();
    TextParserSettings settings;
    settings.source = text.c_str();
    settings.size[0] = settings.size[1] = 24;
    TextFormatter formatter;
    TextFormatSettings box;
    box.horizontalMode = 1;
    box.boxWidth = 1280;
    std::vector<TextVertex> vertices(256 * 4);
    std::vector<u16> indices(256 * 6);
    TextRenderer renderer;
    const ks::fnd::RefPtr<ks::text::font::FontProvider> provider(fonts.provider);
    for (auto _ : state) {
        ks::fnd::RefPtr<Text> laid = parser->createText(provider, settings);
        formatter.format(laid.get(), box);
        renderer.text = laid.get();
        TextRenderer::Context c;
        c.vertices = c.pageVertices = vertices.data();
        c.indices = c.pageIndices = indices.data();
        c.texelScale[0] = c.texelScale[1] = 1.0f / 1024;
        for (const TextLine& line : laid->lines) {
            c.line = &line;
            for (u32 i = 0; i < line.glyphCount; ++i)
                renderer.emitGlyphQuad(c, laid->glyphs[line.firstGlyph + i]);
        }
        renderer.text = nullptr;
        benchmark::DoNotOptimize(c.vertices);
        benchmark::ClobberMemory();
    }
    state.counters["chars_per_ms"] =
        benchmark::Counter(256.0 * f64(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreateTextAndQuads);

u32 decodeOne(const u8*& p) {
    const u8 c = *p++;
    if (c < 0x80) return c;
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    u32 code = c & (0x3Fu >> extra);
    for (int i = 0; i < extra && *p != 0; ++i)
        code = (code << 6) | (*p++ & 0x3Fu);
    return code;
}

void BM_PlainDecodeAndQuads(benchmark::State& state) {
    const std::string text = sampleText();
    std::vector<f32> quads(256 * 8);
    for (auto _ : state) {
        f32 x = 0, y = 0;
        u32 n = 0;
        for (const u8* p = reinterpret_cast<const u8*>(text.c_str()); *p != 0 && n < 256;) {
            const u32 c = decodeOne(p);
            if (c == '\n') {
                x = 0;
                y += 30;
                continue;
            }
            const f32 w = c < 0x80 ? 12.0f : 24.0f;
            f32* q = &quads[n++ * 8];
            q[0] = x, q[1] = y, q[2] = x + w, q[3] = y, q[4] = x, q[5] = y + 24, q[6] = x + w, q[7] = y + 24;
            x += w;
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::ClobberMemory();
    }
    state.counters["chars_per_ms"] =
        benchmark::Counter(256.0 * f64(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainDecodeAndQuads);

} // namespace

BENCHMARK_MAIN();
