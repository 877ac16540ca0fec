// One frame of 2,000 glyphs (20 lines of 100) through the engine font's draw requests (each line
// built from its string, glyphs looked up on the pages, then the frame's quads written and cut
// into page batches), against the text renderer's batches for the same lines laid out once.
// Both file their batches nowhere, so only the building is timed.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchBitmapFont.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/font/Font.h"
#include "ks/gfx/Gfx.h"
#include "ks/memory/Allocation.h"
#include "ks/text/TextRenderer.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 Lines = 20;
constexpr u32 LineLength = 100;
const char kGlyphs[] = "AB?0123456789-";

std::string line(u32 n) {
    std::string s;
    for (u32 i = 0; i < LineLength; ++i)
        s += kGlyphs[(n + i) % (sizeof kGlyphs - 1)];
    return s;
}

struct Fixture {
    Fixture() {
        graphics = kivo::bench::BringUpBenchDevice();
        if (graphics == nullptr) return;
        ks::gfx::GfxInitParam p;
        p.frameMemorySize = 8u << 20;
        p.primitiveMemorySize = 4u << 20;
        gfx = ::new (graphics->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(graphics, nullptr, p);
        file = kivo::bench::FixedMetricsBitmapFont();
        font = kivo::bench::MakeBitmapEngineFont(file, pool.get());
        provider = new ks::text::test::FixedMetricsProvider(pool.get(), gfx->getTextureDb());
        std::string all;
        for (u32 n = 0; n < Lines; ++n) {
            lines.push_back(line(n));
            all += lines.back();
            if (n + 1 < Lines) all += '\n';
        }
        text = provider->make(all.c_str());
    }
    kivo::test::RegisteredPool pool{16u << 20, "bench font"};
    ks::memory::MemoryPool* graphics = nullptr;
    ks::gfx::Gfx* gfx = nullptr;
    kivo::tools::Bytes file;
    ks::font::Font* font = nullptr;
    ks::text::test::FixedMetricsProvider* provider = nullptr;
    std::vector<std::string> lines;
    ks::fnd::RefPtr<ks::text::Text> text;
};

// Kept to the end of the process: the device and its pools outlive every benchmark.
Fixture& Get() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_EngineFontRequests(benchmark::State& state) {
    Fixture& f = Get();
    if (f.gfx == nullptr) {
        state.SkipWithError("no graphics system");
        return;
    }
    ks::font::FontDrawSettings s;
    s.screen = -1; // built, filed nowhere
    s.glyphWidth = s.glyphHeight = 12;
    for (auto _ : state) {
        state.PauseTiming();
        f.gfx->beginFrame();
        f.font->resetFrame();
        state.ResumeTiming();
        for (u32 n = 0; n < Lines; ++n) {
            s.y = 14.0f * n;
            f.font->buildRequest(f.lines[n].c_str(), s);
        }
        f.font->draw();
    }
    if (f.font->getQuadCount() != Lines * LineLength) state.SkipWithError("glyphs went missing");
    state.SetItemsProcessed(state.iterations() * Lines * LineLength);
}
BENCHMARK(BM_EngineFontRequests)->Unit(benchmark::kMicrosecond);

class Unfiled final : public ks::text::TextRenderer {
public:
    u32 filed = 0;

protected:
    void submit(ks::text::TextGeometryRenderer*, u32) override { ++filed; }
};

void BM_TextRendererBatches(benchmark::State& state) {
    Fixture& f = Get();
    if (f.gfx == nullptr || !f.text || f.text->glyphs.size() < Lines * LineLength) {
        state.SkipWithError("no graphics system or no text");
        return;
    }
    Unfiled r;
    for (auto _ : state) {
        state.PauseTiming();
        f.gfx->beginFrame();
        state.ResumeTiming();
        r.text = f.text.get();
        r.buildBatches();
        r.text = nullptr;
    }
    if (r.filed == 0) state.SkipWithError("no batch built");
    state.SetItemsProcessed(state.iterations() * Lines * LineLength);
}
BENCHMARK(BM_TextRendererBatches)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
