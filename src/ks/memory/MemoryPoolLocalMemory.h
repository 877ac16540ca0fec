#pragma once
// A first-fit pool for address ranges the CPU does not touch through it: every piece of
// bookkeeping lives in another pool, none inside the managed range.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/memory/MemoryPool.h"

namespace ks::memory {

class MemoryPoolLocalMemory : public MemoryPool {
public:
    struct Desc {
        u64 base = 0;
        u32 size = 0;
        u32 alignment = 1;
        u32 maxBlocks = 0;
        MemoryPool* bookkeeping = nullptr;
    };

    struct BlockNode {
        u64 address;
        u32 size;
        u32 usedBytes;
        u32 freeBytes;
        BlockNode* prev;
        BlockNode* next;
    };
    struct FreeRecord {
        FreeRecord* next;
        BlockNode* node;
    };
    struct AllocRecord {
        AllocRecord* next;
        u32 index;
        BlockNode* node;
    };
    struct Manager;

    explicit MemoryPoolLocalMemory(const Desc& desc);
    ~MemoryPoolLocalMemory() override;

    void* allocate(u64 size, u32 alignment) override;
    void* allocate(u64, u32, const void*) override { return nullptr; }
    void* allocate(u64, const void*) override { return nullptr; }
    void* allocateZeroed(u64, u32) override { return nullptr; }
    void* allocateZeroed(u64, u32, const void*) override { return nullptr; }
    void* allocateZeroed(u64, const void*) override { return nullptr; }
    void* reallocate(void*, u64) override { return nullptr; }
    bool free(void* ptr) override;
    void freeAll() override {}
    u64 getMaxFreeSize() const override { return 0; }
    u64 getTotalFreeSize() const override;
    void* getBase() const override { return reinterpret_cast<void*>(base); }
    u64 getSize() const override { return size; }
    u32 getAllocationCount() const override;
    MemoryPool* getParent() const override { return nullptr; }
    // The pool answers no name through the interface; `name` is for debuggers.
    const char* getName() const override { return nullptr; }
    u32 getAttributes() const override { return 0; }
    bool contains(const void* ptr) const override;
    void checkLeaks(u32) override {}
    void onAllocationFailure(int) override {}
    void forEachChild(MemoryPoolVisitor&) override {}
    void registerChild(MemoryPool*) override {}
    MemoryPool* unregisterChild(MemoryPool*) override { return nullptr; }
    MemoryPool* findOwner(const void*) override { return nullptr; }

    // False when the bookkeeping pool could not supply the manager or its arrays.
    bool isValid() const { return manager != nullptr; }

private:
    void releaseManager();

    [[maybe_unused]] const char* name = "local-memory-pool";
    Manager* manager = nullptr;
    u64 base;
    u32 size;
    u32 alignment;
};

} // namespace ks::memory
