#include "ks/gfx/FrameMemory.h"

#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fnd {

HolderAllocation AllocateFromHolder(ks::gfx::GpuMemoryHolder* holder, u64 length, const char*) {
    HolderAllocation r;
    if (holder == nullptr || holder->allocator == nullptr || length == 0) return r;
    void* p = holder->allocator->allocate(length, holder->alignment);
    if (p == nullptr) return r;
    r.holder = holder;
    r.pointer = p;
    r.length = length;
    r.ok = true;
    return r;
}

} // namespace ks::fnd

namespace ks::gfx {

FrameMemory::~FrameMemory() {
    release();
}

void FrameMemory::setUp(ks::memory::MemoryPool* graphicsPool, const FrameMemorySizes& sizes, GpuMemoryHolder* holders) {
    release();
    pool = graphicsPool;
    if (pool == nullptr) return;
    auto doubleBlock = [&](ks::util::IncrementalMultiBuffer<2>& m, u32 half) {
        void* storage = half != 0 ? pool->allocate(u64{half} * 2, 32) : nullptr;
        m.setUp(storage, half, storage != nullptr ? pool : nullptr);
    };
    doubleBlock(a, sizes.frameMemorySize);
    doubleBlock(b, sizes.primitiveMemorySize);

    const u64 scratchSize = u64{sizes.scratchRecordCount} * ScratchRecordSize;
    if (scratchSize != 0) {
        if (auto* s = static_cast<u8*>(pool->allocate(scratchSize, 16))) {
            scratch.start = scratch.current = s;
            scratch.end = s + scratchSize;
        }
    }

    cAllocation = ks::fnd::AllocateFromHolder(holders, u64{sizes.gpuFrameMemorySize} * 2, "DblBuf");
    // Not owned by C: the block goes back to the holder.
    c.setUp(cAllocation.ok ? cAllocation.pointer : nullptr, sizes.gpuFrameMemorySize, nullptr);
}

void FrameMemory::release() {
    if (scratch.start != nullptr && pool != nullptr) pool->free(scratch.start);
    scratch = Scratch{};
    b.release();
    a.release();
    c.release();
    if (cAllocation.ok && cAllocation.holder->allocator != nullptr)
        cAllocation.holder->allocator->free(cAllocation.pointer);
    cAllocation = ks::fnd::HolderAllocation{};
    pool = nullptr;
}

void FrameMemory::switchHalves() {
    a.switchHalf();
    b.switchHalf();
    c.switchHalf();
}

void FrameMemory::resetHalves() {
    a.resetCurrent();
    b.resetCurrent();
    c.resetCurrent();
    scratch.current = scratch.start;
    scratch.recordCount = 0;
}

} // namespace ks::gfx
