// The pool kinds against the process allocator on one size mix: mostly small blocks of
// 16-256 bytes, some of 4-64 KiB, released in a shuffled order. Fixed seed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "ks/memory/MemoryPool.h"

namespace {

constexpr std::size_t BatchSize = 4096;
constexpr std::size_t PoolBlockSize = 256 << 20;

struct Mix {
    std::vector<u32> sizes;
    std::vector<u32> freeOrder;

    Mix() {
        std::mt19937 rng(20240601);
        std::uniform_int_distribution<u32> small(16, 256);
        std::uniform_int_distribution<u32> large(4096, 65536);
        for (std::size_t i = 0; i < BatchSize; ++i)
            sizes.push_back(rng() % 16 == 0 ? large(rng) : small(rng));
        for (u32 i = 0; i < BatchSize; ++i)
            freeOrder.push_back(i);
        std::shuffle(freeOrder.begin(), freeOrder.end(), rng);
    }
};

const Mix& mix() {
    static const Mix m;
    return m;
}

struct PoolHolder {
    u8* block = nullptr;
    ks::memory::MemoryPool* pool = nullptr;

    explicit PoolHolder(i32 kind) {
        block = static_cast<u8*>(std::aligned_alloc(4096, PoolBlockSize));
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block;
        desc.size = PoolBlockSize;
        desc.name = "bench";
        desc.kind = kind;
        pool = ks::memory::createMemoryPool(desc);
    }
    ~PoolHolder() {
        if (pool) pool->~MemoryPool();
        std::free(block);
    }
};

template <class Alloc, class Free> void runMix(benchmark::State& state, Alloc&& alloc, Free&& release) {
    const Mix& m = mix();
    std::vector<void*> blocks(BatchSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < BatchSize; ++i)
            blocks[i] = alloc(m.sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (u32 i : m.freeOrder)
            release(blocks[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BatchSize));
}

void BM_GlibcMalloc(benchmark::State& state) {
    runMix(
        state, [](u32 size) { return std::malloc(size); }, [](void* p) { std::free(p); });
}

void poolMix(benchmark::State& state, i32 kind, u32 alignment) {
    PoolHolder holder(kind);
    if (!holder.pool) {
        state.SkipWithError("pool creation failed");
        return;
    }
    ks::memory::MemoryPool* pool = holder.pool;
    runMix(
        state, [pool, alignment](u32 size) { return pool->allocate(size, alignment); },
        [pool](void* p) { pool->free(p); });
}

void BM_PoolDl(benchmark::State& state) {
    poolMix(state, ks::memory::MemoryPoolKindDl, 8);
}
void BM_PoolTlsf(benchmark::State& state) {
    poolMix(state, ks::memory::MemoryPoolKindTlsf, 8);
}
// Alignment 16 is what operator new and most engine calls ask for.
void BM_PoolDlAlign16(benchmark::State& state) {
    poolMix(state, ks::memory::MemoryPoolKindDl, 16);
}
void BM_PoolTlsfAlign16(benchmark::State& state) {
    poolMix(state, ks::memory::MemoryPoolKindTlsf, 16);
}

} // namespace

BENCHMARK(BM_GlibcMalloc);
BENCHMARK(BM_PoolDl);
BENCHMARK(BM_PoolTlsf);
BENCHMARK(BM_PoolDlAlign16);
BENCHMARK(BM_PoolTlsfAlign16);

BENCHMARK_MAIN();
