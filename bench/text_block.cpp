// A 200-character block at a width limit through the graphics manager's text block builder
// (measured, broken into lines, each line's glyphs found on the engine font's pages and queued
// as a draw request), against the engine's text parser laying the same string out and its
// formatter breaking it at the same width.
#include <benchmark/benchmark.h>

#include <new>
#include <string>

#include "BenchBitmapFont.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/font/Font.h"
#include "ks/text/TextFormatter.h"
#include "ov/graphics/TextBlock.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 Length = 200;
constexpr i32 WidthLimit = 240;
const char kGlyphs[] = "AB?0123456789- ";

std::string Block() {
    std::string s;
    for (u32 i = 0; i < Length; ++i)
        s += kGlyphs[i % (sizeof kGlyphs - 1)];
    return s;
}

struct Fixture {
    Fixture() : file(kivo::bench::FixedMetricsBitmapFont()), text(Block()) {
        font = kivo::bench::MakeBitmapEngineFont(file, pool.get());
        provider = new ks::text::test::FixedMetricsProvider(pool.get());
    }
    kivo::test::RegisteredPool pool{16u << 20, "bench text block"};
    kivo::tools::Bytes file;
    std::string text;
    ks::font::Font* font = nullptr;
    ks::text::test::FixedMetricsProvider* provider = nullptr;
};

// Kept to the end of the process, like the pools it uses.
Fixture& Get() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_BuildTextBlock(benchmark::State& state) {
    Fixture& f = Get();
    Ov::Graphics::TextBlockParams p;
    p.text = f.text.c_str();
    p.maxWidth = WidthLimit;
    p.glyphWidth = p.glyphHeight = 12;
    p.screen = -1; // queued, drawn nowhere
    for (auto _ : state) {
        f.font->resetFrame();
        Ov::Graphics::ksGraphics::BuildTextBlock(*f.font, p);
    }
    if (f.font->getRequestCount() < 2 || f.font->getQuadCount() != Length) state.SkipWithError("no wrapped block");
    state.SetItemsProcessed(state.iterations() * Length);
}
BENCHMARK(BM_BuildTextBlock)->Unit(benchmark::kMicrosecond);

void BM_TextParserCreateText(benchmark::State& state) {
    Fixture& f = Get();
    ks::text::TextFormatSettings wrap;
    wrap.wrapWidth = WidthLimit;
    ks::text::TextFormatter formatter;
    ks::text::TextParserSettings s;
    s.source = f.text.c_str();
    s.size[0] = s.size[1] = 12;
    const ks::fnd::RefPtr<ks::text::font::FontProvider> provider(f.provider->provider);
    u64 glyphs = 0;
    for (auto _ : state) {
        ks::fnd::RefPtr<ks::text::Text> t = f.provider->parser->createText(provider, s);
        if (t) {
            formatter.format(t.get(), wrap);
            glyphs = t->glyphs.size();
        }
        benchmark::DoNotOptimize(t.get());
    }
    if (glyphs < Length) state.SkipWithError("no text");
    state.SetItemsProcessed(state.iterations() * Length);
}
BENCHMARK(BM_TextParserCreateText)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
