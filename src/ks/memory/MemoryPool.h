#pragma once
// Memory pools: each manages one contiguous address range and hands out blocks from it. A pool
// object sits in the first 256 bytes of its own block; pools made from a parent register their
// range with it, so a release by address can descend to the innermost owner.
#include <new>

#include "common/Types.h"
#include "ks/fnd/BinaryTree.h"
#include "ks/fnd/UnCopyable.h"

namespace nn::os {
struct MutexType;
void LockMutex(MutexType* mutex);
void UnlockMutex(MutexType* mutex);
} // namespace nn::os

namespace ks::memory {

class MemoryPool;

// Bytes at the start of every pool block that hold the pool object itself.
constexpr u64 PoolObjectSize = 256;

// Attribute (area flag) bits a pool looks at.
constexpr u32 PoolAttrThreadSafe = 0x20;
constexpr u32 PoolAttrCHeap = 0x2000;
constexpr u32 PoolAttrRegistered = 0x1000000;

enum MemoryPoolKind : i32 {
    MemoryPoolKindDl = 0,
    MemoryPoolKindTlsf = 1,
    MemoryPoolKindGlobal = 2,
};

class MemoryPoolVisitor {
public:
    virtual void visit(MemoryPool* pool) = 0;

protected:
    ~MemoryPoolVisitor() = default;
};

class MemoryPool : public ks::fnd::UnCopyable {
public:
    MemoryPool() = default;
    virtual ~MemoryPool();

    virtual void* allocate(u64 size, u32 alignment) = 0;
    virtual void* allocate(u64 size, u32 alignment, const void* tag) = 0;
    virtual void* allocate(u64 size, const void* tag) = 0;
    virtual void* allocateZeroed(u64 size, u32 alignment) = 0;
    virtual void* allocateZeroed(u64 size, u32 alignment, const void* tag) = 0;
    virtual void* allocateZeroed(u64 size, const void* tag) = 0;
    virtual void* reallocate(void* ptr, u64 size) = 0;
    virtual bool free(void* ptr) = 0;
    virtual void freeAll() = 0;
    virtual u64 getMaxFreeSize() const = 0;
    virtual u64 getTotalFreeSize() const = 0;
    virtual void* getBase() const = 0;
    virtual u64 getSize() const = 0;
    virtual u32 getAllocationCount() const = 0;
    virtual MemoryPool* getParent() const = 0;
    virtual const char* getName() const = 0;
    virtual u32 getAttributes() const = 0;
    virtual bool contains(const void* ptr) const = 0;
    virtual void checkLeaks(u32 flags) = 0;
    virtual void onAllocationFailure(int code) = 0;
    virtual void forEachChild(MemoryPoolVisitor& visitor) = 0;
    virtual void registerChild(MemoryPool* pool) = 0;
    virtual MemoryPool* unregisterChild(MemoryPool* pool) = 0;
    virtual MemoryPool* findOwner(const void* ptr) = 0;

    // `delete pool` destroys the pool, then hands its block back: to the parent it came from,
    // else by address. Pools over caller memory are ended with an explicit destructor call.
    static void operator delete(MemoryPool* pool, std::destroying_delete_t);
};

// One slot of the shared mutex set, or none.
struct PoolMutex {
    u32 slot = 0;
    nn::os::MutexType* mutex = nullptr;
    u8 enabled = 0;
};

using PoolChildMap = ks::util::BinaryTree<MemoryPool*, ks::util::Interval<unsigned long>>;

// The common implementation: locking, the child map and the registry entry. Kinds supply the
// back end through the do* slots.
class MemoryPoolBase : public MemoryPool {
public:
    // `base`/`size` are the managed range (after the pool object). Registers the pool with its
    // parent, or in the pool registry when `attributes` has PoolAttrRegistered.
    MemoryPoolBase(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent);
    ~MemoryPoolBase() override;

    void* allocate(u64 size, u32 alignment) override;
    void* allocate(u64 size, u32 alignment, const void* tag) override;
    void* allocate(u64 size, const void* tag) override;
    void* allocateZeroed(u64 size, u32 alignment) override;
    void* allocateZeroed(u64 size, u32 alignment, const void* tag) override;
    void* allocateZeroed(u64 size, const void* tag) override;
    void* reallocate(void* ptr, u64 size) override;
    bool free(void* ptr) override;
    void freeAll() override;
    void* getBase() const override { return base; }
    u64 getSize() const override { return size; }
    u32 getAllocationCount() const override { return allocationCount; }
    MemoryPool* getParent() const override { return parent; }
    const char* getName() const override { return name; }
    u32 getAttributes() const override { return attributes; }
    bool contains(const void* ptr) const override;
    void checkLeaks(u32 flags) override;
    void onAllocationFailure(int code) override;
    void forEachChild(MemoryPoolVisitor& visitor) override;
    void registerChild(MemoryPool* pool) override;
    MemoryPool* unregisterChild(MemoryPool* pool) override;
    MemoryPool* findOwner(const void* ptr) override;

    virtual void* doAllocate(u64 size, u32 alignment) = 0;
    virtual void* doReallocate(void* ptr, u64 size) = 0;
    virtual void doFree(void* ptr) = 0;
    // (Re)creates the back end over the whole managed range.
    virtual void doFreeAll() = 0;
    virtual void doWalk() = 0;

    void* getBackend() const { return backend; }
    // The pool's lock: a slot of the shared set, or disabled.
    const PoolMutex& getPoolMutex() const { return poolMutex; }
    const PoolMutex& getMapMutex() const { return mapMutex; }

protected:
    // For back-end reads outside the locked slots (free-space walks); recursive, so they nest.
    void lockPool() const {
        if (poolMutex.enabled) nn::os::LockMutex(poolMutex.mutex);
    }
    void unlockPool() const {
        if (poolMutex.enabled) nn::os::UnlockMutex(poolMutex.mutex);
    }

    // Kinds call this from their destructors before the base unregisters.
    void discardBackend() { backend = nullptr; }

    const char* name;
    u8* base;
    u64 size;
    u32 allocationCount = 0;
    u32 attributes;
    MemoryPool* parent;
    PoolChildMap children;
    PoolMutex poolMutex;
    PoolMutex mapMutex;
    void* backend = nullptr;
};

struct MemoryPoolDesc {
    void* memory = nullptr;
    u64 size = 0;
    const char* name = "";
    MemoryPool* parent = nullptr;
    i32 kind = MemoryPoolKindDl;
    u32 flags = 0;
};

// With a parent: takes size + 256 bytes from it and manages `size` bytes. Without: `memory` is
// the block of `size` bytes, of which the pool manages all but the first 256. Null when the
// block is missing or the kind is unknown.
MemoryPool* createMemoryPool(const MemoryPoolDesc& desc);

// Number of the 256 shared pool mutexes in use (a thread-safe pool holds two).
u32 getSharedMutexesInUse();

} // namespace ks::memory
