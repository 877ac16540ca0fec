// One frame of 200 unchanged texts with a blurred shadow drawn through the small text cache
// (every picture found: only the composite and the face are filed), against the same frame with
// every text marked changed, so each is drawn into a new cell and blurred again (the cache
// bypassed). Both file their batches to an off-screen screen that is not drawn, so only the
// building is timed.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "ks/font/FixedMetricsProvider.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderTexture.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/memory/Allocation.h"
#include "ks/text/TextDrawer.h"
#include "ks/text/TextEffectWorkSet.h"
#include "shaders/ShaderTool.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 Texts = 200;
const char* const kWords[] = {"AB12", "B?3A", "9-AB", "0123"};

struct Fixture {
    Fixture() {
        graphics = kivo::bench::BringUpBenchDevice();
        if (graphics == nullptr) return;
        ks::gfx::GfxInitParam p;
        p.frameMemorySize = 16u << 20;
        p.primitiveMemorySize = 16u << 20;
        gfx = ::new (graphics->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(graphics, nullptr, p);
        for (const kivo::tools::ShaderArchiveSpec& g :
             kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt")) {
            static const std::vector<std::string> wanted = {
                "geometry",    "text",        "text_shadow",       "downsample2",           "gaus_x_font",
                "gaus_y_font", "text_composit", "text_compositblur", "text_composit_separate"};
            bool take = false;
            for (const std::string& w : wanted)
                take = take || g.groupName == w;
            if (!take) continue;
            auto* bytes = new kivo::tools::Bytes(kivo::tools::shaderArchive(g));
            gfx->getShaderDb()->registerArchive(8, bytes->data(), 0, false, bytes->size());
        }
        ks::gfx::RenderTextureDesc d;
        d.width = d.height = 256;
        d.name = "bench_text_screen";
        d.flags = ks::gfx::RenderTexture::FlagNoDepthStencil;
        target = new (graphics, 16u) ks::gfx::RenderTexture(d, graphics, gfx->getTextureDb());
        target->addReference();
        auto* screen = ::new (graphics->allocate(sizeof(ks::gfx::Screen), 16)) ks::gfx::Screen(graphics, target, 0);
        screenId = gfx->getScreenManager()->addScreen(screen);
        set.initialize(pool.get(), 256, 0);
        ks::text::TextDrawer::setCaches(&set, nullptr);
        provider = new ks::text::test::FixedMetricsProvider(pool.get(), gfx->getTextureDb());
        for (u32 i = 0; i < Texts; ++i) {
            ks::fnd::RefPtr<ks::text::Text> t = provider->make(kWords[i % 4]);
            t->shadowOn = 1;
            t->shadowBlur = 4;
            t->shadowOffset[0] = t->shadowOffset[1] = 2;
            texts.push_back(t);
        }
        state.screen = screenId.value;
        state.layer = 12;
        // The pictures filed once; this screen is never shown, so they are taken as drawn.
        frame();
        set.beginFrame();
        ok = set.getFreeCount() == 256 - Texts;
        for (u32 i = 256 - Texts; i < 256 && ok; ++i)
            set.getSlot(i)->rendered = 1;
    }
    void frame() {
        begin();
        drawAll();
    }
    void begin() {
        gfx->beginFrame();
        gfx->updateTime(1.0f / 60.0f);
        gfx->preDraw();
    }
    void drawAll() {
        ks::text::TextDrawer drawer;
        for (u32 i = 0; i < Texts; ++i) {
            state.world[12] = static_cast<f32>(i % 8) * 30.0f;
            state.world[13] = static_cast<f32>(i / 8) * 10.0f;
            drawer.drawText(*texts[i], state);
        }
    }
    kivo::test::RegisteredPool pool{32u << 20, "bench text cache"};
    ks::memory::MemoryPool* graphics = nullptr;
    ks::gfx::Gfx* gfx = nullptr;
    ks::gfx::RenderTexture* target = nullptr;
    ks::gfx::ScreenId screenId{};
    ks::text::TextEffectWorkSet set;
    ks::text::test::FixedMetricsProvider* provider = nullptr;
    std::vector<ks::fnd::RefPtr<ks::text::Text>> texts;
    ks::text::TextDrawState state;
    bool ok = false;
};

// Kept to the end of the process: the device and its pools outlive every benchmark.
Fixture& Get() {
    static Fixture* f = new Fixture;
    return *f;
}

// Frames of the 200 texts; `changed` marks every text changed before each frame.
void runFrames(benchmark::State& state, bool changed) {
    Fixture& f = Get();
    if (f.gfx == nullptr || !f.ok) {
        state.SkipWithError("no graphics system or no cache");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (changed)
            for (auto& t : f.texts)
                t->changed = 1;
        f.begin();
        state.ResumeTiming();
        f.drawAll();
        state.PauseTiming();
        f.set.beginFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<i64>(state.iterations()) * Texts);
    if (!changed && f.set.getFreeCount() != 256 - Texts) state.SkipWithError("pictures were drawn again");
}

void BM_TextCacheFound(benchmark::State& state) {
    runFrames(state, false);
}
BENCHMARK(BM_TextCacheFound)->Unit(benchmark::kMicrosecond);

void BM_TextCacheBypassed(benchmark::State& state) {
    runFrames(state, true);
}
BENCHMARK(BM_TextCacheBypassed)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
