#pragma once
// The graphics system's per-frame memory: three double-buffered bump allocators that are reset,
// never freed, once per frame, and a scratch area of 64-byte records.
//   A: drawing batches, passes and layer arrays (the frame allocator; one thread at a time);
//   B: vertex and index data generated each frame (taken under the graphics system's spin lock);
//   C: frame streams in GPU memory (holder 0); it hands out pool addresses, not CPU pointers.
#include "common/Types.h"
#include "ks/util/IncrementalMultiBuffer.h"

namespace ks::gfx {
struct GpuMemoryHolder;
}

namespace ks::fnd {

struct HolderAllocation {
    ks::gfx::GpuMemoryHolder* holder = nullptr;
    void* pointer = nullptr;
    u64 length = 0;
    bool ok = false;
};

// `length` bytes at the holder's alignment from its allocator; all fields 0 when the holder has
// no allocator or it has no room. The name is for the reader only.
HolderAllocation AllocateFromHolder(ks::gfx::GpuMemoryHolder* holder, u64 length, const char* name);

} // namespace ks::fnd

namespace ks::gfx {

struct FrameMemorySizes {
    u32 frameMemorySize = 0;
    u32 primitiveMemorySize = 0;
    u32 scratchRecordCount = 0;
    u32 gpuFrameMemorySize = 0;
};

class FrameMemory {
public:
    static constexpr u32 ScratchRecordSize = 64;

    struct Scratch {
        u8* start = nullptr;
        u8* current = nullptr;
        u8* end = nullptr;
        u32 recordCount = 0;
    };

    FrameMemory() = default;
    ~FrameMemory();
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    // Takes A and B (2 x size each) and the scratch area from `pool`, C from holder 0 of
    // `holders` (left empty when that fails). A repeated set-up first releases what it had.
    void setUp(ks::memory::MemoryPool* pool, const FrameMemorySizes& sizes, GpuMemoryHolder* holders);
    // Gives every block back; C goes back to the holder it came from.
    void release();

    // The other half of A, B and C becomes current; then those halves and the scratch area are
    // emptied. The caller holds the frame-memory lock.
    void switchHalves();
    void resetHalves();

    ks::util::IncrementalMultiBuffer<2>& getA() { return a; }
    ks::util::IncrementalMultiBuffer<2>& getB() { return b; }
    ks::util::IncrementalMultiBuffer<2>& getC() { return c; }
    const ks::fnd::HolderAllocation& getCAllocation() const { return cAllocation; }
    const Scratch& getScratch() const { return scratch; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    ks::util::IncrementalMultiBuffer<2> a;
    ks::util::IncrementalMultiBuffer<2> b;
    ks::util::IncrementalMultiBuffer<2> c;
    ks::fnd::HolderAllocation cAllocation;
    Scratch scratch;
};

} // namespace ks::gfx
