// The graphics system's per-frame work: sorting a layer of 10,000 passes by its sort keys
// against std::stable_sort on the same keys, frame-memory allocation of a frame's batches
// against malloc and free, and preparing and sorting a layer of 10,000 batches on the two
// "gfx process" workers against the drawing thread alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <vector>

#include "ks/gfx/DrawContext.h"
#include "ks/gfx/DrawingBatch.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/Screen.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"
#include "ks/util/IncrementalMultiBuffer.h"

namespace {

constexpr u32 kPasses = 10000;

// Sub-layers of a busy layer and depths spread over the scene, many of them equal.
std::vector<ks::gfx::Pass> Passes() {
    std::vector<ks::gfx::Pass> passes(kPasses);
    u32 x = 12345;
    for (ks::gfx::Pass& p : passes) {
        x = x * 214013 + 2531011;
        const u8 sub = static_cast<u8>((x >> 16) % 4);
        const f32 depth = static_cast<f32>((x >> 8) % 512) - 64.0f;
        p.ascendingKey = ks::gfx::computeAscendingKey(sub, true, depth);
        p.descendingKey = ks::gfx::computeAscendingKey(static_cast<u8>(255 - sub), true, depth);
    }
    return passes;
}

void LayerSort(benchmark::State& state) {
    std::vector<ks::gfx::Pass> passes = Passes();
    std::vector<ks::gfx::Pass*> source(kPasses), in(kPasses), scratch(kPasses);
    for (u32 i = 0; i < kPasses; ++i)
        source[i] = &passes[i];
    for (auto _ : state) {
        in = source;
        benchmark::DoNotOptimize(ks::gfx::sortPasses(in.data(), scratch.data(), kPasses, 2));
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(LayerSort);

void StdStableSort(benchmark::State& state) {
    std::vector<ks::gfx::Pass> passes = Passes();
    std::vector<ks::gfx::Pass*> source(kPasses), in(kPasses);
    for (u32 i = 0; i < kPasses; ++i)
        source[i] = &passes[i];
    for (auto _ : state) {
        in = source;
        std::stable_sort(in.begin(), in.end(), [](const ks::gfx::Pass* a, const ks::gfx::Pass* b) {
            return a->descendingKey > b->descendingKey;
        });
        benchmark::DoNotOptimize(in.data());
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(StdStableSort);

// A frame's batches and passes: 10,000 blocks of 48 to 144 bytes.
constexpr u32 kBlocks = 10000;

void FrameAllocator(benchmark::State& state) {
    constexpr u32 kHalf = 4u << 20;
    void* storage = std::aligned_alloc(32, kHalf * 2);
    ks::util::IncrementalMultiBuffer<2> memory;
    memory.setUp(storage, kHalf, nullptr);
    for (auto _ : state) {
        memory.switchHalf();
        memory.resetCurrent();
        for (u32 i = 0; i < kBlocks; ++i)
            benchmark::DoNotOptimize(memory.allocate(48 + (i % 3) * 48, 16));
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
    memory.release();
    std::free(storage);
}
BENCHMARK(FrameAllocator);

void Malloc(benchmark::State& state) {
    std::vector<void*> blocks(kBlocks);
    for (auto _ : state) {
        for (u32 i = 0; i < kBlocks; ++i) {
            blocks[i] = std::malloc(48 + (i % 3) * 48);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (void* b : blocks)
            std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(Malloc);

// A bounding sphere tested against six planes: the culling vote of a typical drawable.
class SphereDrawable : public ks::gfx::Drawable {
public:
    explicit SphereDrawable(f32 x) : centre{x, x * 0.5f, -x} {}
    bool isCulled(ks::gfx::DrawContext&, ks::gfx::DrawingBatch&) override {
        static constexpr f32 kPlanes[6][4] = {{1, 0, 0, 500},  {-1, 0, 0, 500}, {0, 1, 0, 500},
                                              {0, -1, 0, 500}, {0, 0, 1, 500},  {0, 0, -1, 500}};
        for (const f32* p : kPlanes)
            if (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3] < -radius) return true;
        return false;
    }
    f32 centre[3];
    f32 radius = 2.0f;
};

// A model-like batch: two drawables voting and the distance to the eye as its depth.
class SceneBatch : public ks::gfx::DrawingBatch {
public:
    explicit SceneBatch(f32 x) : a(x), b(x + 1.0f) {
        flags = FlagParallel;
        attach(&a);
        attach(&b);
    }
    f32 getDepth(ks::gfx::DrawContext&) override {
        f32 d = 0.0f;
        for (u32 i = 0; i < 3; ++i)
            d += (a.centre[i] - 10.0f) * (a.centre[i] - 10.0f);
        return std::sqrt(d);
    }
    SphereDrawable a;
    SphereDrawable b;
};

struct PassLayer {
    explicit PassLayer(bool workers) : block(std::aligned_alloc(0x1000, kPoolSize)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block;
        desc.size = kPoolSize;
        desc.name = "gfx";
        desc.kind = ks::memory::MemoryPoolKindDl;
        desc.flags = ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe;
        pool = ks::memory::createMemoryPool(desc);
        if (workers)
            jobs.initialize(pool, "gfx process", ks::gfx::Gfx::JobCapacity, ks::gfx::Gfx::WorkerCount,
                            ks::gfx::Gfx::WorkerPriority, ks::gfx::Gfx::WorkerCoreMask, ks::gfx::Gfx::WorkerStackSize);
        ctx.jobProcessor = workers ? &jobs : nullptr;
        ctx.parallelPreparation = workers ? 1 : 0;
        layer.setUp(4, pool);
        for (u32 i = 0; i < kPasses; ++i)
            batches.push_back(std::make_unique<SceneBatch>(static_cast<f32>(i % 997)));
        passes.resize(kPasses);
        for (u32 i = 0; i < kPasses; ++i) {
            passes[i].layer = &layer;
            passes[i].batch = batches[i].get();
            passes[i].subLayer = static_cast<u8>(i % 4);
            passes[i].depthSort = 1;
            pointers.push_back(&passes[i]);
        }
        scratch.resize(kPasses);
        layer.passes = pointers.data();
        layer.count = layer.capacity = kPasses;
    }
    ~PassLayer() {
        jobs.finalize();
        batches.clear();
        pool->~MemoryPool();
        std::free(block);
    }
    // One frame of the layer: preparation (on the workers when there are any), then the sort.
    void frame() {
        for (auto& b : batches)
            b->flags &= ~ks::gfx::DrawingBatch::FrameFlags;
        layer.prepared = 0;
        layer.prepare(ctx);
        if (ctx.jobProcessor != nullptr) {
            ctx.jobProcessor->waitIdle();
            ctx.jobProcessor->dispatch();
        }
        order = pointers;
        benchmark::DoNotOptimize(ks::gfx::sortPasses(order.data(), scratch.data(), kPasses, layer.sortMode));
    }

    static constexpr u64 kPoolSize = 8u << 20;
    void* block;
    ks::memory::MemoryPool* pool = nullptr;
    ks::thread::JobProcessor jobs;
    ks::gfx::DrawContext ctx;
    ks::gfx::Layer layer;
    std::vector<std::unique_ptr<SceneBatch>> batches;
    std::vector<ks::gfx::Pass> passes;
    std::vector<ks::gfx::Pass*> pointers, order, scratch;
};

void PrepareAndSortOneThread(benchmark::State& state) {
    PassLayer l(false);
    for (auto _ : state)
        l.frame();
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(PrepareAndSortOneThread)->UseRealTime();

void PrepareAndSortTwoWorkers(benchmark::State& state) {
    PassLayer l(true);
    for (auto _ : state)
        l.frame();
    state.SetItemsProcessed(state.iterations() * kPasses);
}
BENCHMARK(PrepareAndSortTwoWorkers)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
