// A frame of 10,000 geometry renderers of one built-in geometry (the sphere) with one render
// state: the render-state cache sends nothing after the first, against the same renderers with
// the cache cleared before each, so that every state group goes to the device again.
#include <benchmark/benchmark.h>

#include <new>

#include "BenchDevice.h"
#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Screen.h"
#include "support/ContentShaderGroups.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 kRenderers = 10000;

class ClearingRenderer : public ks::gfx::GeometryRenderer {
public:
    void setupRenderState(ks::gfx::DrawContext& ctx) override {
        if (ctx.renderStateCache != nullptr) *ctx.renderStateCache = ks::gfx::RenderStateCache{};
        GeometryRenderer::setupRenderState(ctx);
    }
};

struct Scene {
    ks::memory::MemoryPool* graphics = kivo::bench::BringUpBenchDevice();
    kivo::test::RegisteredPool pool{256u << 20, "geometry-renderers", ks::memory::PoolAttrRegistered};
    ks::gfx::Gfx* gfx = nullptr;
    bool ok = false;

    Scene() {
        if (graphics == nullptr) return;
        ks::gfx::GfxInitParam p;
        p.frameMemorySize = 32u << 20;
        gfx = ::new (pool->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(pool.get(), nullptr, p);
        ok = kivo::test::RegisterShapeMaterials(*gfx->getShaderDb()) && gfx->getBuiltinGeometrySet() != nullptr &&
             gfx->getBuiltinGeometrySet()->get(0) != nullptr;
    }

    template <class R> void frame() {
        gfx->beginFrame();
        gfx->preDraw();
        ks::gfx::Geometry* sphere = gfx->getBuiltinGeometrySet()->get(0);
        for (u32 i = 0; i < kRenderers; ++i) {
            void* m = gfx->allocateFrameMemory(sizeof(R), 16);
            if (m == nullptr) break;
            R* r = ::new (m) R();
            r->setGeometry(sphere);
            // Behind the camera: the draws are recorded and sent, the rasteriser has nothing to fill.
            const f32 world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<f32>(i % 100), 0, 5000, 1};
            r->setWorldMatrix(world);
            r->flags |= ks::gfx::DrawingBatch::FlagKeepDepth;
            ks::gfx::submitDrawingBatch(r, ks::gfx::LayerPosition{4, 0}, ks::gfx::makeScreenId(0));
        }
        gfx->endFrame();
        drawn = gfx->getStatistics().words[ks::gfx::FrameStatistics::PassesDrawn];
    }
    u32 drawn = 0;
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

template <class R> void run(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no render device or no material programs");
        return;
    }
    s.frame<R>();
    for (auto _ : state)
        s.frame<R>();
    state.SetItemsProcessed(state.iterations() * kRenderers);
    state.counters["drawn"] = s.drawn;
}

void BM_CachedRenderState(benchmark::State& state) {
    run<ks::gfx::GeometryRenderer>(state);
}
BENCHMARK(BM_CachedRenderState)->Unit(benchmark::kMillisecond);

void BM_RenderStateSentEveryTime(benchmark::State& state) {
    run<ClearingRenderer>(state);
}
BENCHMARK(BM_RenderStateSentEveryTime)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
