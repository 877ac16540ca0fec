// 4,096 buffers of 16 bytes handed out by the GPU slot pool (16 chunks of 4096 bytes) against
// 4,096 separate 16-byte allocations from the shader-code pool's allocator, made as the render
// device makes it (1024-byte granules), then everything given back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "ks/gfx/GpuSlotPool.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemoryPoolLocalMemory.h"

namespace {

constexpr u32 Buffers = 4096;
constexpr u32 Base = 0x100000;
constexpr u32 Granule = 1024;

struct CodePool {
    CodePool() {
        ks::memory::MemoryPoolDesc d;
        block = std::aligned_alloc(4096, 8u << 20);
        d.memory = block;
        d.size = 8u << 20;
        d.name = "bench book";
        d.flags = ks::memory::PoolAttrRegistered;
        book = ks::memory::createMemoryPool(d);
        ks::memory::MemoryPoolLocalMemory::Desc a;
        a.base = Base;
        a.size = Buffers * Granule;
        a.alignment = Granule;
        a.maxBlocks = Buffers;
        a.bookkeeping = book;
        allocator.emplace(a);
        nn::os::InitializeMutex(&record.mutex, false, 0);
        record.allocator = &*allocator;
        record.allocatorBase = Base;
        record.granule = Granule;
    }
    ~CodePool() {
        allocator.reset();
        nn::os::FinalizeMutex(&record.mutex);
        book->~MemoryPool();
        std::free(block);
    }
    void* block = nullptr;
    ks::memory::MemoryPool* book = nullptr;
    std::optional<ks::memory::MemoryPoolLocalMemory> allocator; // in place: pools are never deleted
    ks::gfx::GpuPoolRecord record;
};

void BM_SlotPool(benchmark::State& state) {
    CodePool code;
    ks::gfx::GpuSlotPool slots;
    for (auto _ : state) {
        slots.attach(code.book, &code.record, &code.record);
        for (u32 i = 0; i < Buffers; ++i) {
            const ks::gfx::GpuSlot s = slots.allocate();
            if (!s.valid) state.SkipWithError("slot pool exhausted");
            benchmark::DoNotOptimize(s.offset);
        }
        slots.releaseAll();
    }
}
BENCHMARK(BM_SlotPool)->Unit(benchmark::kMicrosecond);

void BM_SeparateAllocations(benchmark::State& state) {
    CodePool code;
    std::vector<void*> blocks(Buffers);
    for (auto _ : state) {
        for (u32 i = 0; i < Buffers; ++i) {
            nn::os::LockMutex(&code.record.mutex);
            blocks[i] = code.allocator->allocate(16, Granule);
            nn::os::UnlockMutex(&code.record.mutex);
            if (blocks[i] == nullptr) state.SkipWithError("pool exhausted");
        }
        for (u32 i = 0; i < Buffers; ++i) {
            nn::os::LockMutex(&code.record.mutex);
            code.allocator->free(blocks[i]);
            nn::os::UnlockMutex(&code.record.mutex);
        }
    }
}
BENCHMARK(BM_SeparateAllocations)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
