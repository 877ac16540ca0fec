// One frame of an emitter of 65,536 GPU particles (its update passes and its draw, on Mesa's
// software rasteriser) against the same number of particles advanced on the CPU and drawn as
// view-plane quads by the particle renderer (four emitters of 16,384, the most one batch of
// 16-bit indices holds). Both go through the graphics system's frame: batches on screen 0, the
// screen's draw, the device's replay.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "BenchDevice.h"
#include "EfxBenchRecord.h"
#include "ks/efx/Base.h"
#include "ks/efx/GpuParticle.h"
#include "ks/efx/Renderer.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderDb.h"
#include "shaders/ShaderTool.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 Particles = 65536;
constexpr u32 CpuEmitters = 4;

using kivo::bench::putF;
using kivo::bench::putU;

// Particles thrown up from a point, `count` a frame, living `life` frames.
std::vector<u64> record(f32 count, f32 life, bool gpu) {
    std::vector<u64> w = kivo::bench::baseEmitterRecord();
    putF(w, 796, 1.0f); // up
    putF(w, 768, 20.0f);
    putF(w, 656, count);
    putF(w, 1596, life);
    putF(w, 7912 + 344, 5.0f); // speed
    putF(w, 7912 + 292, 0.1f); // size
    putU(w, 1624, 3);
    putU(w, 1648, 1);
    if (gpu) {
        putU(w, 1632, 1);
        putU(w, 10292, Particles);
    }
    return w;
}

struct Scene {
    ks::memory::MemoryPool* graphics = kivo::bench::BringUpBenchDevice();
    kivo::test::RegisteredPool pool{256u << 20, "efx-gpu", ks::memory::PoolAttrRegistered};
    ks::gfx::Gfx* gfx = nullptr;
    ks::efx::Sys sys;
    ks::efx::Root root;
    u32 seed = 1;
    ks::efx::ParentTransform parent;
    ks::efx::UpdateContext update;
    std::vector<u64> gpuWords = record(1000.0f, 64.0f, true);
    std::vector<u64> cpuWords = record(Particles / CpuEmitters, 1e9f, false);
    ks::efx::Emitter gpu;
    ks::efx::Emitter cpu[CpuEmitters];
    ks::gfx::Camera camera;
    bool ok = false;

    Scene() {
        if (graphics == nullptr) return;
        ks::gfx::GfxInitParam p;
        p.frameMemorySize = 8u << 20;
        p.primitiveMemorySize = 128u << 20;
        gfx = ::new (pool->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(pool.get(), nullptr, p);
        for (const kivo::tools::ShaderArchiveSpec& g :
             kivo::tools::readShaderGroups(KIVO_CONTENT_SOURCE_DIR "/shaders/groups.txt")) {
            if (g.groupName != "efx_gpu" && g.groupName != "efx_particle") continue;
            auto* bytes = new kivo::tools::Bytes(kivo::tools::shaderArchive(g));
            gfx->getShaderDb()->registerArchive(8, bytes->data(), 0, false, bytes->size());
        }
        sys.initialize(ks::efx::SysInitParam{8, 16, Particles}, pool.get());
        const f32 view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -5, -40, 1};
        camera.setViewMatrix(view);
        sys.camera = &camera;
        const ks::efx::NodeContext context = kivo::bench::bindEffectRoot(root, seed, parent, update);
        root.accumulatedFrames = 1.0f;
        gpu.attach(context, reinterpret_cast<const ks::efx::NodeRecord*>(gpuWords.data()), nullptr);
        gpu.start(context, 1);
        for (ks::efx::Emitter& e : cpu) {
            e.attach(context, reinterpret_cast<const ks::efx::NodeRecord*>(cpuWords.data()), nullptr);
            e.start(context, 1);
            e.update(update);
            e.update(update); // every particle made in the first frame
        }
        ok = gpu.gpu.isActive();
    }

    template <class F> void frame(F&& submit) {
        gfx->beginFrame();
        gfx->updateTime(1.0f / 60.0f);
        gfx->preDraw();
        submit();
        gfx->endFrame();
    }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

void BM_GpuParticles(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no render device or no GPU particle pair");
        return;
    }
    auto one = [&] {
        s.frame([&] {
            s.gpu.update(s.update);
            ks::efx::DrawContext dc;
            dc.camera = &s.camera;
            ks::efx::GpuParticleRenderer::submitBatches(s.gpu, dc, 13, 0);
        });
    };
    // 64 frames of 1,000 a frame fill the 65,536 slots.
    for (u32 i = 0; i < 70; ++i)
        one();
    for (auto _ : state)
        one();
    state.SetItemsProcessed(state.iterations() * Particles);
}

void BM_CpuParticles(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no render device");
        return;
    }
    for (auto _ : state) {
        s.frame([&] {
            for (ks::efx::Emitter& e : s.cpu) {
                e.update(s.update);
                ks::efx::DrawContext dc;
                dc.camera = &s.camera;
                if (ks::gfx::DrawingBatch* b = ks::efx::createRenderer(3, dc, s.root, e))
                    ks::gfx::submitDrawingBatch(b, ks::gfx::LayerPosition{13, 0}, ks::gfx::makeScreenId(0));
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * Particles);
}

BENCHMARK(BM_GpuParticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuParticles)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
