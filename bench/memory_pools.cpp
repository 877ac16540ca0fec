// The pool kinds against the allocators a user would pick, on the game's size mix (mostly small
// blocks of 16-256 bytes, some of 4-64 KiB), on small blocks alone, and with two threads sharing
// one pool. Blocks are released in a shuffled order; seeds are fixed.
//
// jemalloc is linked and so is this process's malloc; glibc's allocator is still reached through
// its own entry points, and mimalloc is opened locally so that it replaces nothing.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jemalloc/jemalloc.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "ks/memory/MemoryPool.h"

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void __libc_free(void* ptr);

namespace {

constexpr std::size_t BatchSize = 4096;
constexpr std::size_t PoolBlockSize = 256 << 20;

struct Mix {
    std::vector<u32> sizes;
    std::vector<u32> freeOrder;

    Mix(u32 seed, bool withLarge) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<u32> small(16, 256);
        std::uniform_int_distribution<u32> large(4096, 65536);
        for (std::size_t i = 0; i < BatchSize; ++i)
            sizes.push_back(withLarge && rng() % 16 == 0 ? large(rng) : small(rng));
        for (u32 i = 0; i < BatchSize; ++i)
            freeOrder.push_back(i);
        std::shuffle(freeOrder.begin(), freeOrder.end(), rng);
    }
};

// One mix per thread slot, so two threads never walk the same order in step.
const Mix& gameMix(int slot) {
    static const Mix m[2] = {Mix(20240601, true), Mix(20240602, true)};
    return m[slot];
}
const Mix& smallMix(int slot) {
    static const Mix m[2] = {Mix(20240611, false), Mix(20240612, false)};
    return m[slot];
}

struct Mimalloc {
    void* (*alloc)(std::size_t) = nullptr;
    void (*release)(void*) = nullptr;

    Mimalloc() {
        void* lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        alloc = reinterpret_cast<void* (*)(std::size_t)>(dlsym(lib, "mi_malloc"));
        release = reinterpret_cast<void (*)(void*)>(dlsym(lib, "mi_free"));
    }
};

const Mimalloc& mimalloc() {
    static const Mimalloc m;
    return m;
}

struct PoolHolder {
    u8* block = nullptr;
    ks::memory::MemoryPool* pool = nullptr;

    PoolHolder(i32 kind, u32 flags) {
        block = static_cast<u8*>(std::aligned_alloc(4096, PoolBlockSize));
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block;
        desc.size = PoolBlockSize;
        desc.name = "bench";
        desc.kind = kind;
        desc.flags = flags;
        pool = ks::memory::createMemoryPool(desc);
    }
    ~PoolHolder() {
        if (pool) pool->~MemoryPool();
        std::free(block);
    }
};

template <class Alloc, class Free> void runBatch(const Mix& m, std::vector<void*>& blocks, Alloc& alloc, Free& release) {
    for (std::size_t i = 0; i < BatchSize; ++i)
        blocks[i] = alloc(m.sizes[i]);
    benchmark::DoNotOptimize(blocks.data());
    for (u32 i : m.freeOrder)
        release(blocks[i]);
}

// Threads: 1 runs the batch on the benchmark's thread; 2 runs it on two threads at once, each
// with its own mix, every iteration. The second thread lives for the whole run and meets the
// first at a barrier before and after each batch.
template <class Alloc, class Free>
void runMix(benchmark::State& state, const Mix& (*mix)(int), int threads, Alloc alloc, Free release) {
    std::vector<void*> blocks[2] = {std::vector<void*>(BatchSize), std::vector<void*>(BatchSize)};
    if (threads == 1) {
        for (auto _ : state)
            runBatch(mix(0), blocks[0], alloc, release);
    } else {
        std::barrier sync(2);
        std::atomic<bool> done{false};
        std::thread other([&] {
            for (;;) {
                sync.arrive_and_wait();
                if (done.load()) return;
                runBatch(mix(1), blocks[1], alloc, release);
                sync.arrive_and_wait();
            }
        });
        for (auto _ : state) {
            sync.arrive_and_wait();
            runBatch(mix(0), blocks[0], alloc, release);
            sync.arrive_and_wait();
        }
        done.store(true);
        sync.arrive_and_wait();
        other.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * BatchSize * threads));
}

const Mix& (*mixOf(benchmark::State& state))(int) {
    return state.range(0) == 0 ? gameMix : smallMix;
}

void BM_Glibc(benchmark::State& state) {
    runMix(
        state, mixOf(state), static_cast<int>(state.range(1)), [](u32 size) { return __libc_malloc(size); },
        [](void* p) { __libc_free(p); });
}

void BM_Mimalloc(benchmark::State& state) {
    const Mimalloc& mi = mimalloc();
    if (!mi.alloc || !mi.release) {
        state.SkipWithError("libmimalloc.so.2 could not be opened");
        return;
    }
    runMix(
        state, mixOf(state), static_cast<int>(state.range(1)), [&mi](u32 size) { return mi.alloc(size); },
        [&mi](void* p) { mi.release(p); });
}

void BM_Jemalloc(benchmark::State& state) {
    runMix(
        state, mixOf(state), static_cast<int>(state.range(1)), [](u32 size) { return mallocx(size, 0); },
        [](void* p) { dallocx(p, 0); });
}

// A pool shared by two threads must be a thread-safe one; one thread runs the plain pool.
void poolMix(benchmark::State& state, i32 kind, u32 alignment) {
    const int threads = static_cast<int>(state.range(1));
    PoolHolder holder(kind, threads > 1 ? ks::memory::PoolAttrThreadSafe : 0);
    if (!holder.pool) {
        state.SkipWithError("pool creation failed");
        return;
    }
    ks::memory::MemoryPool* pool = holder.pool;
    runMix(
        state, mixOf(state), threads, [pool, alignment](u32 size) { return pool->allocate(size, alignment); },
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

// Arguments: mix (0 the game's, 1 small blocks only), threads (1 or 2).
void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mix", "threads"});
    b->Args({0, 1})->Args({1, 1})->Args({0, 2});
    b->UseRealTime();
}

} // namespace

BENCHMARK(BM_Glibc)->Apply(Cases);
BENCHMARK(BM_Mimalloc)->Apply(Cases);
BENCHMARK(BM_Jemalloc)->Apply(Cases);
BENCHMARK(BM_PoolDl)->Apply(Cases);
BENCHMARK(BM_PoolTlsf)->Apply(Cases);
BENCHMARK(BM_PoolDlAlign16)->Apply(Cases);
BENCHMARK(BM_PoolTlsfAlign16)->Apply(Cases);

BENCHMARK_MAIN();
