// The graphics back-end's primitive merge: one frame of 2,000 four-vertex strips with unchanged
// state joined through Append into one primitive renderer and made, against the same strips as
// 2,000 separate primitive renderers each made into its own batch. Items are strips recorded,
// made and submitted. And the manager's Draw: 1,000 recorded quads (colour and position) with
// unchanged state converted and merged into one batch, against the same vertices already in
// the staged layout copied straight into one primitive renderer; items are vertices.
#include <benchmark/benchmark.h>

#include <new>
#include <vector>

#include "BenchDevice.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Primitive.h"
#include "ov/graphics/KestoGraphicsManager.h"
#include "ov/graphics/KiRenderers.h"

namespace {

constexpr u32 kStrips = 2000;

struct Core {
    Core() {
        pool = kivo::bench::BringUpBenchDevice();
        if (pool == nullptr) return;
        ks::gfx::GfxInitParam p;
        p.frameMemorySize = 8u << 20;
        gfx = ::new (pool->allocate(sizeof(ks::gfx::Gfx), 16)) ks::gfx::Gfx(pool, nullptr, p);
    }
    ks::memory::MemoryPool* pool = nullptr;
    ks::gfx::Gfx* gfx = nullptr;
};

Core& GetCore() {
    static Core core;
    return core;
}

std::vector<ks::gfx::StandardVertex> Strip(u32 i) {
    std::vector<ks::gfx::StandardVertex> v(4);
    const f32 x = static_cast<f32>(i % 64), y = static_cast<f32>(i / 64);
    const f32 corners[4][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
    for (u32 k = 0; k < 4; ++k) {
        v[k] = {{corners[k][0], corners[k][1], 0}, {0, 1, 0}, {255, 255, 255, 255}, {0, 0}};
    }
    return v;
}

template <class F> void RunFrames(benchmark::State& state, F&& frame) {
    Core& core = GetCore();
    if (core.gfx == nullptr) {
        state.SkipWithError("no render device");
        return;
    }
    std::vector<std::vector<ks::gfx::StandardVertex>> strips;
    for (u32 i = 0; i < kStrips; ++i)
        strips.push_back(Strip(i));
    for (auto _ : state) {
        state.PauseTiming();
        core.gfx->beginFrame();
        core.gfx->preDraw();
        state.ResumeTiming();
        frame(strips);
        state.PauseTiming();
        core.gfx->endFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStrips);
}

void MergedThroughAppend(benchmark::State& state) {
    RunFrames(state, [](const std::vector<std::vector<ks::gfx::StandardVertex>>& strips) {
        auto* r = Ov::Graphics::ksGraphics::NewFrameObject<Ov::Graphics::ksGraphics::KiPrimitiveRenderer>();
        r->noDepth = 1;
        r->SetData(4, strips[0].data(), 4, nullptr, 0);
        for (u32 i = 1; i < kStrips; ++i)
            r->Append(4, strips[i].data(), 4, nullptr, 0);
        r->Make({12, 128});
    });
}
BENCHMARK(MergedThroughAppend)->Unit(benchmark::kMillisecond);

void SeparateRenderers(benchmark::State& state) {
    RunFrames(state, [](const std::vector<std::vector<ks::gfx::StandardVertex>>& strips) {
        for (u32 i = 0; i < kStrips; ++i) {
            auto* r = Ov::Graphics::ksGraphics::NewFrameObject<Ov::Graphics::ksGraphics::KiPrimitiveRenderer>();
            if (r == nullptr) break;
            r->noDepth = 1;
            r->SetData(4, strips[i].data(), 4, nullptr, 0);
            r->Make({12, 128});
        }
    });
}
BENCHMARK(SeparateRenderers)->Unit(benchmark::kMillisecond);

constexpr u32 kQuads = 1000;

// Format 0x24: colour, then position.
struct RecordedVertex {
    u8 color[4];
    f32 position[3];
};

template <class F> void RunQuadFrames(benchmark::State& state, F&& frame) {
    Core& core = GetCore();
    if (core.gfx == nullptr) {
        state.SkipWithError("no render device");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        core.gfx->beginFrame();
        core.gfx->preDraw();
        state.ResumeTiming();
        frame();
        state.PauseTiming();
        core.gfx->endFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kQuads * 4);
}

void DrawThroughTheManager(benchmark::State& state) {
    std::vector<RecordedVertex> quads(kQuads * 4);
    for (u32 i = 0; i < kQuads * 4; ++i) {
        const ks::gfx::StandardVertex v = Strip(i / 4)[i % 4];
        quads[i] = {{255, 255, 255, 255}, {v.position[0], v.position[1], v.position[2]}};
    }
    Ov::Graphics::ksGraphics::KestoGraphicsManager manager(1920, 1080, 1920, 1080, GetCore().pool);
    manager.SetVertexFormat(0x24);
    RunQuadFrames(state, [&] {
        for (u32 i = 0; i < kQuads; ++i) {
            manager.SetVertexData(&quads[i * 4]);
            manager.Draw(4, 4);
        }
        manager.CloseRecordingList();
        manager.HandOverMakerLists();
        manager.MakeRenderList();
    });
}
BENCHMARK(DrawThroughTheManager)->Unit(benchmark::kMillisecond);

void StagedVerticesIntoOneRenderer(benchmark::State& state) {
    std::vector<ks::gfx::StandardVertex> staged;
    for (u32 i = 0; i < kQuads; ++i)
        for (const ks::gfx::StandardVertex& v : Strip(i))
            staged.push_back(v);
    RunQuadFrames(state, [&] {
        auto* r = Ov::Graphics::ksGraphics::NewFrameObject<Ov::Graphics::ksGraphics::KiPrimitiveRenderer>();
        r->noDepth = 1;
        r->SetData(4, staged.data(), staged.size(), nullptr, 0);
        r->Make({12, 128});
    });
}
BENCHMARK(StagedVerticesIntoOneRenderer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
