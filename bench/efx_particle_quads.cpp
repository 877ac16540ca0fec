// The particle renderer's CPU vertex build: 8,192 view-plane particles of one emitter into four
// vertices and six indices each, against writing the same 32,768 vertices from corners worked
// out beforehand in a plain loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "EfxBenchRecord.h"
#include "ks/efx/Base.h"
#include "ks/efx/Renderer.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 Particles = 8192;

using kivo::bench::putF;
using kivo::bench::putU;

// A view-plane emitter that throws all its particles in its first frame over a sphere.
std::vector<u64> record() {
    std::vector<u64> w = kivo::bench::baseEmitterRecord();
    putF(w, 800, 1.0f);
    putF(w, 656, static_cast<f32>(Particles)); // count
    putF(w, 680, 1e9f);                        // interval
    putU(w, 808, 2);                           // sphere
    putF(w, 816, 5.0f);
    putF(w, 836, 360.0f);
    putF(w, 844, 180.0f);
    putU(w, 1624, 3); // view-plane quads
    return w;
}

struct Scene {
    kivo::test::RegisteredPool pool{96u << 20, "efx-quads", ks::memory::PoolAttrRegistered};
    ks::efx::Sys sys;
    ks::efx::Root root;
    u32 seed = 1;
    ks::efx::ParentTransform parent;
    ks::efx::UpdateContext update;
    std::vector<u64> words = record();
    ks::efx::Emitter emitter;
    ks::gfx::Camera camera;
    std::vector<ks::efx::ParticleVertex> vertices = std::vector<ks::efx::ParticleVertex>(4 * Particles);
    std::vector<u16> indices = std::vector<u16>(6 * Particles);

    Scene() {
        sys.initialize(ks::efx::SysInitParam{8, 4, Particles}, pool.get());
        sys.camera = &camera;
        const ks::efx::NodeContext context = kivo::bench::bindEffectRoot(root, seed, parent, update);
        emitter.attach(context, reinterpret_cast<const ks::efx::NodeRecord*>(words.data()), nullptr);
        emitter.start(context, 1);
        emitter.update(update);
        emitter.update(update); // running
    }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

void BM_ParticleRendererViewPlaneQuads(benchmark::State& state) {
    Scene& s = scene();
    ks::efx::DrawContext dc;
    dc.camera = &s.camera;
    ks::efx::ParticleRenderer renderer(dc, s.root, s.emitter);
    u32 quads = 0;
    for (auto _ : state) {
        quads = renderer.buildQuads(s.vertices.data(), s.indices.data(), Particles);
        benchmark::DoNotOptimize(s.vertices.data());
    }
    if (quads != Particles) state.SkipWithError("not every particle was drawn");
    state.SetItemsProcessed(state.iterations() * Particles);
}
BENCHMARK(BM_ParticleRendererViewPlaneQuads);

void BM_PlainLoopFromPrecomputedCorners(benchmark::State& state) {
    Scene& s = scene();
    std::vector<f32> corners(4 * 3 * Particles);
    for (u32 i = 0; i < corners.size(); ++i)
        corners[i] = static_cast<f32>(i % 97) * 0.1f;
    for (auto _ : state) {
        for (u32 p = 0; p < Particles; ++p) {
            for (u32 k = 0; k < 4; ++k) {
                ks::efx::ParticleVertex& v = s.vertices[4 * p + k];
                std::memcpy(v.position, &corners[12 * p + 3 * k], 12);
                v.color0[0] = v.color0[1] = v.color0[2] = v.color0[3] = 1.0f;
                v.texcoord[0][0] = static_cast<f32>(k & 1);
                v.texcoord[0][1] = static_cast<f32>(k >> 1);
                std::memset(v.colorWord, 0xFF, 4);
            }
            const u16 b = static_cast<u16>(4 * p);
            const u16 order[6] = {b,
                                  static_cast<u16>(b + 1),
                                  static_cast<u16>(b + 2),
                                  static_cast<u16>(b + 1),
                                  static_cast<u16>(b + 3),
                                  static_cast<u16>(b + 2)};
            std::memcpy(&s.indices[6 * p], order, sizeof order);
        }
        benchmark::DoNotOptimize(s.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * Particles);
}
BENCHMARK(BM_PlainLoopFromPrecomputedCorners);

} // namespace

BENCHMARK_MAIN();
