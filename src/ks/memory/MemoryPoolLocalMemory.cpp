#include "ks/memory/MemoryPoolLocalMemory.h"

#include <new>

#include "ks/memory/Allocation.h"

namespace ks::memory {

struct MemoryPoolLocalMemory::Manager {
    u32 liveCount = 0;
    u64 base = 0;
    u32 size = 0;
    u32 alignment = 1;
    u64 bytesInUse = 0;
    BlockNode firstNode{};
    // Records of nodes with free bytes, oldest first.
    FreeRecord* freeHead = nullptr;
    FreeRecord* freeTail = nullptr;
    FreeRecord* spare = nullptr;
    BlockNode* nodes = nullptr;
    ks::fnd::DynamicBitSet nodesInUse;
    FreeRecord* freeRecords = nullptr;
    AllocRecord* allocRecords = nullptr;
    AllocRecord* allocHead = nullptr;
    AllocRecord* allocSpare = nullptr;
    u32 maxBlocks = 0;

    FreeRecord* takeSpare() {
        FreeRecord* r = spare;
        if (r) spare = r->next;
        return r;
    }

    void pushFree(BlockNode* node) {
        FreeRecord* r = takeSpare();
        if (!r) return;
        r->node = node;
        r->next = nullptr;
        if (freeTail)
            freeTail->next = r;
        else
            freeHead = r;
        freeTail = r;
    }

    // Moves the record after `prev` (or the head when `prev` is null) to the spare list.
    void retireFree(FreeRecord* prev, FreeRecord* r) {
        (prev ? prev->next : freeHead) = r->next;
        if (freeTail == r) freeTail = prev;
        r->next = spare;
        r->node = nullptr;
        spare = r;
    }
};

MemoryPoolLocalMemory::MemoryPoolLocalMemory(const Desc& desc)
    : base(desc.base), size(desc.size), alignment(desc.alignment ? desc.alignment : 1) {
    MemoryPool* pool = desc.bookkeeping;
    if (!pool) return;
    void* m = allocateFromPool(pool, sizeof(Manager), 16);
    if (!m) return;
    Manager* mg = ::new (m) Manager();
    mg->base = base;
    mg->size = size;
    mg->alignment = alignment;
    mg->maxBlocks = desc.maxBlocks;

    // One free-list record more than store nodes: the first node may need one as well.
    const u64 n = desc.maxBlocks;
    mg->nodes = static_cast<BlockNode*>(allocateFromPool(pool, (n ? n : 1) * sizeof(BlockNode), 16));
    mg->freeRecords = static_cast<FreeRecord*>(allocateFromPool(pool, (n + 1) * sizeof(FreeRecord), 16));
    mg->allocRecords = static_cast<AllocRecord*>(allocateFromPool(pool, (n ? n : 1) * sizeof(AllocRecord), 16));
    const bool bitsOk = mg->nodesInUse.initialize(desc.maxBlocks, pool);
    if (!mg->nodes || !mg->freeRecords || !mg->allocRecords || !bitsOk) {
        manager = mg;
        releaseManager();
        return;
    }
    for (u64 i = 0; i <= n; ++i) {
        mg->freeRecords[i].next = i < n ? &mg->freeRecords[i + 1] : nullptr;
        mg->freeRecords[i].node = nullptr;
    }
    mg->spare = mg->freeRecords;
    for (u64 i = 0; i < n; ++i) {
        mg->allocRecords[i].next = i + 1 < n ? &mg->allocRecords[i + 1] : nullptr;
        mg->allocRecords[i].index = static_cast<u32>(i);
        mg->allocRecords[i].node = nullptr;
    }
    mg->allocSpare = n ? mg->allocRecords : nullptr;

    mg->firstNode = BlockNode{base, size, 0, size, nullptr, nullptr};
    mg->pushFree(&mg->firstNode);
    manager = mg;
}

MemoryPoolLocalMemory::~MemoryPoolLocalMemory() {
    releaseManager();
}

void MemoryPoolLocalMemory::releaseManager() {
    if (!manager) return;
    ks::memory::free(manager->nodes);
    ks::memory::free(manager->freeRecords);
    ks::memory::free(manager->allocRecords);
    manager->~Manager();
    ks::memory::free(manager);
    manager = nullptr;
}

void* MemoryPoolLocalMemory::allocate(u64 request, u32) {
    Manager* mg = manager;
    if (!mg) return nullptr;
    if (request == 0) request = 1;
    if (request > size) return nullptr;
    const u64 rounded = (request + alignment - 1) / alignment * alignment;
    if (rounded > size) return nullptr;

    FreeRecord* prev = nullptr;
    for (FreeRecord* r = mg->freeHead; r; prev = r, r = r->next) {
        BlockNode* old = r->node;
        if (old->freeBytes < rounded) continue;
        // A full node store or allocation list is the caller's limit: refuse.
        if (!mg->allocSpare) return nullptr;
        const auto slot = mg->nodesInUse.setFirstZero(0);
        if (!slot.found) return nullptr;

        BlockNode* node = &mg->nodes[slot.index];
        node->address = old->address + old->usedBytes;
        node->size = old->freeBytes;
        node->usedBytes = static_cast<u32>(rounded);
        node->freeBytes = old->freeBytes - static_cast<u32>(rounded);
        old->size = old->usedBytes;
        old->freeBytes = 0;
        node->prev = old;
        node->next = old->next;
        if (old->next) old->next->prev = node;
        old->next = node;

        mg->retireFree(prev, r);
        if (node->freeBytes) mg->pushFree(node);

        ++mg->liveCount;
        mg->bytesInUse += rounded;
        AllocRecord* a = mg->allocSpare;
        mg->allocSpare = a->next;
        a->node = node;
        a->next = mg->allocHead;
        mg->allocHead = a;
        return reinterpret_cast<void*>(node->address);
    }
    return nullptr;
}

bool MemoryPoolLocalMemory::free(void* ptr) {
    Manager* mg = manager;
    if (!mg || !ptr) return false;
    const u64 address = reinterpret_cast<u64>(ptr);
    AllocRecord* prevA = nullptr;
    AllocRecord* a = mg->allocHead;
    while (a && a->node->address != address) {
        prevA = a;
        a = a->next;
    }
    if (!a) return false;
    (prevA ? prevA->next : mg->allocHead) = a->next;
    BlockNode* node = a->node;
    a->node = nullptr;
    a->next = mg->allocSpare;
    mg->allocSpare = a;

    --mg->liveCount;
    mg->bytesInUse -= node->usedBytes;

    BlockNode* prev = node->prev;
    if (prev->freeBytes == 0) mg->pushFree(prev);
    if (node->freeBytes) {
        FreeRecord* before = nullptr;
        for (FreeRecord* r = mg->freeHead; r; before = r, r = r->next) {
            if (r->node == node) {
                mg->retireFree(before, r);
                break;
            }
        }
    }
    prev->size += node->size;
    prev->freeBytes += node->size;
    prev->next = node->next;
    if (node->next) node->next->prev = prev;
    mg->nodesInUse.reset(static_cast<u32>(node - mg->nodes));
    *node = BlockNode{};
    return true;
}

u64 MemoryPoolLocalMemory::getTotalFreeSize() const {
    return manager ? size - manager->bytesInUse : 0;
}

u32 MemoryPoolLocalMemory::getAllocationCount() const {
    return manager ? manager->liveCount : 0;
}

bool MemoryPoolLocalMemory::contains(const void* ptr) const {
    const u64 p = reinterpret_cast<u64>(ptr);
    return base <= p && p < base + size;
}

} // namespace ks::memory
