#pragma once
// Sixteen-byte GPU buffers without a pool allocation each: 4096-byte chunks of the device's
// shader-code pool, 256 slots a chunk, each chunk's used slots in a bit set. Slots are never
// given back one by one; every chunk goes back when the device goes.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "nn/os/Mutex.h"

namespace ks::memory {
class MemoryPool;
class MemoryPoolLocalMemory;
} // namespace ks::memory
namespace nvn {
class MemoryPool;
} // namespace nvn

namespace ks::gfx {

// One of the render device's GPU memory pools: the graphics API's pool, the allocator handing
// out its address range (addresses start at `allocatorBase`) and the mutex its users take.
struct GpuPoolRecord {
    nvn::MemoryPool* pool = nullptr;
    u32 allocatorBase = 0x100000;
    u8* storage = nullptr;
    u32 size = 0;
    u32 flags = 0;
    u32 granule = 0;
    ks::memory::MemoryPoolLocalMemory* allocator = nullptr;
    nn::os::MutexType mutex;
    const char* name = "noname";
};

// What an allocation answers: the pool and byte offset to place a buffer at, 16 bytes; all
// zero and not valid when none could be had.
struct GpuSlot {
    const GpuPoolRecord* pool = nullptr;
    u64 offset = 0;
    u32 size = 0;
    bool valid = false;
};

class GpuSlotPool {
public:
    static constexpr u32 ChunkBytes = 4096;
    static constexpr u32 SlotBytes = 16;
    static constexpr u32 SlotsPerChunk = ChunkBytes / SlotBytes;

    struct Chunk {
        Chunk* next = nullptr;
        u32 offset = 0;
        ks::fnd::StaticBitSet<SlotsPerChunk> used;
    };

    GpuSlotPool() = default;
    GpuSlotPool(const GpuSlotPool&) = delete;
    GpuSlotPool& operator=(const GpuSlotPool&) = delete;
    // The owner gives the chunks back (releaseAll) while their pool still exists.
    ~GpuSlotPool() = default;

    // `records` holds the chunk records; the chunks come from `source`, and `reported` is the
    // pool every slot names (the device passes its shader-code pool for both). Empty after.
    void attach(ks::memory::MemoryPool* records, GpuPoolRecord* source, const GpuPoolRecord* reported);
    // Forgets the chunks without freeing anything: at exit their pools may be gone already.
    void detach();

    GpuSlot allocate();
    // The first free slot of the chunks there are, newest chunk first.
    GpuSlot findFreeSlot();
    void addChunk();
    void releaseAll();
    void unlinkChunk(Chunk* chunk);

    Chunk* firstChunk() const { return first; }
    u32 chunkCount() const { return count; }

private:
    ks::memory::MemoryPool* records = nullptr;
    GpuPoolRecord* source = nullptr;
    const GpuPoolRecord* reported = nullptr;
    Chunk* first = nullptr;
    Chunk* last = nullptr;
    u32 count = 0;
};

} // namespace ks::gfx
