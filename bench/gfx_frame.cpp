// The graphics system's per-frame work: sorting a layer of 10,000 passes by its sort keys
// against std::stable_sort on the same keys, and frame-memory allocation of a frame's batches
// against malloc and free.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ks/gfx/Screen.h"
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

} // namespace

BENCHMARK_MAIN();
