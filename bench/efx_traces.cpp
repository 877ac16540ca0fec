// Traces: 64 traces of 4 chain points (three rings each), 32 samples and 4 interpolation steps,
// each updated (a new sample, the rings' attributes and the points between samples) and its strips
// written every frame, against writing the same ribbon vertices from sample positions worked out
// beforehand in a plain loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ks/efx/Trace.h"
#include "ks/efx/TraceManager.h"
#include "support/RegisteredPool.h"

namespace {

constexpr u32 Traces = 64, Points = 4, Samples = 32, Steps = 4;
constexpr u32 Rings = Points - 1;
// 2 + 2 x 31 intervals + 2 x 31 x 3 points between samples.
constexpr u32 StripVertices = 2 + 2 * (Samples - 1) + 2 * (Samples - 1) * (Steps - 1);

struct Scene {
    kivo::test::RegisteredPool pool{16u << 20, "efx-traces", ks::memory::PoolAttrRegistered};
    ks::efx::TraceManager traces{pool.get(), Traces, 0, nullptr};
    std::vector<ks::gfx::StandardVertex> vertices = std::vector<ks::gfx::StandardVertex>(StripVertices);

    Scene() {
        ks::efx::TraceSettings s;
        s.pointCount = Points;
        s.capacity = Samples;
        s.interpolationSteps = Steps;
        for (u32 i = 0; i < Traces; ++i)
            traces.createTrace(s);
        // Full rings before the first measured frame.
        for (u32 f = 0; f < Samples; ++f)
            traces.advance(1.0f / 60.0f);
    }
};

Scene& scene() {
    static Scene* s = new Scene();
    return *s;
}

void BM_TracesUpdatedAndBuilt(benchmark::State& state) {
    Scene& s = scene();
    u32 written = 0;
    for (auto _ : state) {
        s.traces.advance(1.0f / 60.0f);
        written = 0;
        for (ks::efx::Trace& t : s.traces.getList())
            for (u32 r = 0; r < t.getRingCount(); ++r)
                written += t.writeStrip(r, s.vertices.data(), StripVertices);
        benchmark::DoNotOptimize(s.vertices.data());
    }
    if (written != Traces * Rings * StripVertices) state.SkipWithError("not every strip was written whole");
    state.SetItemsProcessed(state.iterations() * Traces);
}
BENCHMARK(BM_TracesUpdatedAndBuilt);

void BM_PlainLoopFromPrecomputedSamples(benchmark::State& state) {
    Scene& s = scene();
    const u32 pairs = StripVertices / 2;
    std::vector<f32> positions(Traces * Rings * pairs * 6);
    for (u32 i = 0; i < positions.size(); ++i)
        positions[i] = static_cast<f32>(i % 89) * 0.1f;
    for (auto _ : state) {
        const f32* p = positions.data();
        for (u32 t = 0; t < Traces * Rings; ++t)
            for (u32 k = 0; k < pairs; ++k, p += 6) {
                const f32 v = static_cast<f32>(k) / static_cast<f32>(pairs - 1);
                ks::gfx::StandardVertex* out = &s.vertices[2 * k];
                std::memcpy(out[0].position, p, 12);
                std::memcpy(out[1].position, p + 3, 12);
                std::memset(out[0].color, 0xFF, 4);
                std::memset(out[1].color, 0xFF, 4);
                out[0].texCoord[0] = 0.0f;
                out[1].texCoord[0] = 1.0f;
                out[0].texCoord[1] = out[1].texCoord[1] = v;
            }
        benchmark::DoNotOptimize(s.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * Traces);
}
BENCHMARK(BM_PlainLoopFromPrecomputedSamples);

} // namespace

BENCHMARK_MAIN();
