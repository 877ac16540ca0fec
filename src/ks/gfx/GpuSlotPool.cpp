#include "ks/gfx/GpuSlotPool.h"

#include <cstdint>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPoolLocalMemory.h"

namespace ks::gfx {

void GpuSlotPool::attach(ks::memory::MemoryPool* recordPool, GpuPoolRecord* from, const GpuPoolRecord* named) {
    releaseAll();
    records = recordPool;
    source = from;
    reported = named;
}

void GpuSlotPool::detach() {
    first = last = nullptr;
    count = 0;
    records = nullptr;
    source = nullptr;
    reported = nullptr;
}

GpuSlot GpuSlotPool::allocate() {
    GpuSlot slot = findFreeSlot();
    if (slot.valid) return slot;
    addChunk();
    return findFreeSlot();
}

GpuSlot GpuSlotPool::findFreeSlot() {
    for (Chunk* c = first; c != nullptr; c = c->next) {
        const ks::fnd::BitSet::SearchResult r = c->used.setFirstZero(0);
        if (r.found) return {reported, static_cast<u64>(c->offset) + static_cast<u64>(SlotBytes) * r.index, SlotBytes, true};
    }
    return {};
}

void GpuSlotPool::addChunk() {
    if (source == nullptr) return;
    nn::os::LockMutex(&source->mutex);
    void* block = source->allocator != nullptr ? source->allocator->allocate(ChunkBytes, source->granule > 0 ? source->granule : 1) : nullptr;
    nn::os::UnlockMutex(&source->mutex);
    if (block == nullptr) return;
    const u32 address = static_cast<u32>(reinterpret_cast<std::uintptr_t>(block));
    void* record = records != nullptr ? records->allocate(sizeof(Chunk), 16) : nullptr;
    if (record == nullptr) {
        // No record to keep the chunk in: it goes back to the GPU pool, and the caller sees the
        // pool as full.
        nn::os::LockMutex(&source->mutex);
        source->allocator->free(block);
        nn::os::UnlockMutex(&source->mutex);
        return;
    }
    Chunk* chunk = ::new (record) Chunk();
    chunk->offset = address - source->allocatorBase;
    chunk->next = first;
    first = chunk;
    if (last == nullptr) last = chunk;
    ++count;
}

void GpuSlotPool::releaseAll() {
    while (first != nullptr) {
        Chunk* chunk = first;
        unlinkChunk(chunk);
        if (source != nullptr) {
            nn::os::LockMutex(&source->mutex);
            void* block = reinterpret_cast<void*>(static_cast<std::uintptr_t>(chunk->offset + source->allocatorBase));
            if (source->allocator != nullptr && source->allocator->contains(block)) source->allocator->free(block);
            nn::os::UnlockMutex(&source->mutex);
        }
        chunk->~Chunk();
        ks::memory::free(chunk);
    }
}

void GpuSlotPool::unlinkChunk(Chunk* chunk) {
    if (chunk == nullptr || first == nullptr) return;
    if (first == chunk) {
        first = chunk->next;
        if (first == nullptr) last = nullptr;
    } else {
        Chunk* before = first;
        while (before->next != nullptr && before->next != chunk)
            before = before->next;
        if (before->next != chunk) return;
        before->next = chunk->next;
        if (last == chunk) last = before;
    }
    --count;
    chunk->next = nullptr;
}

} // namespace ks::gfx
