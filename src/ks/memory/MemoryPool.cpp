#include "ks/memory/MemoryPool.h"

#include <cstring>
#include <new>

#include "ks/fnd/BitSet.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPoolDl.h"
#include "ks/memory/MemoryPoolGlobal.h"
#include "ks/memory/MemoryPoolTlsf.h"
#include "ks/memory/PoolRegistry.h"
#include "nn/os/Mutex.h"

namespace ks::memory {
namespace {

// The 256 recursive mutexes that thread-safe pools share, and the one that guards the set.
struct ReusableMutexSet {
    struct Slot {
        nn::os::MutexType mutex;
        const char* owner;
    };

    Slot slots[256];
    Slot self;
    ks::fnd::StaticBitSet<256u> used;

    ReusableMutexSet() {
        std::memset(static_cast<void*>(slots), 0, sizeof(slots));
        self.owner = "reusableSelf";
        nn::os::InitializeMutex(&self.mutex, true, 0);
    }

    bool acquire(PoolMutex& m) {
        nn::os::LockMutex(&self.mutex);
        const auto r = used.setFirstZero(0);
        if (r.found) {
            Slot& s = slots[r.index];
            s.owner = "reusable";
            nn::os::InitializeMutex(&s.mutex, true, 0);
            m.slot = r.index;
            m.mutex = &s.mutex;
            m.enabled = 1;
        }
        nn::os::UnlockMutex(&self.mutex);
        return r.found;
    }

    void release(PoolMutex& m) {
        if (!m.enabled) return;
        nn::os::LockMutex(&self.mutex);
        nn::os::FinalizeMutex(m.mutex);
        slots[m.slot].owner = nullptr;
        used.reset(m.slot);
        nn::os::UnlockMutex(&self.mutex);
        m = PoolMutex{};
    }

    u32 inUse() {
        nn::os::LockMutex(&self.mutex);
        u32 n = 0;
        for (u32 i = 0; i < 256; ++i)
            n += used.test(i) ? 1 : 0;
        nn::os::UnlockMutex(&self.mutex);
        return n;
    }
};

// Kept for the whole process: pools that live until exit still lock through it.
ReusableMutexSet& reusableMutexes() {
    alignas(ReusableMutexSet) static unsigned char storage[sizeof(ReusableMutexSet)];
    static ReusableMutexSet* set = ::new (static_cast<void*>(storage)) ReusableMutexSet();
    return *set;
}

class Lock {
public:
    explicit Lock(const PoolMutex& m) : mutex(m.enabled ? m.mutex : nullptr) {
        if (mutex) nn::os::LockMutex(mutex);
    }
    ~Lock() {
        if (mutex) nn::os::UnlockMutex(mutex);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    nn::os::MutexType* mutex;
};

unsigned long addressOf(const void* p) {
    return reinterpret_cast<unsigned long>(p);
}

} // namespace

u32 getSharedMutexesInUse() {
    return reusableMutexes().inUse();
}

MemoryPool::~MemoryPool() = default;

void MemoryPool::operator delete(MemoryPool* pool, std::destroying_delete_t) {
    // The parent is asked directly: it need not be one that a release by address can find.
    MemoryPool* parent = pool->getParent();
    pool->~MemoryPool();
    if (parent && parent->contains(pool))
        parent->free(pool);
    else
        ks::memory::free(pool);
}

MemoryPoolBase::MemoryPoolBase(const char* name, void* base, u64 size, u32 attributes, MemoryPool* parent)
    : name(name), base(static_cast<u8*>(base)), size(size), attributes(attributes), parent(parent), children(this) {
    if (attributes & PoolAttrThreadSafe) {
        reusableMutexes().acquire(poolMutex);
        reusableMutexes().acquire(mapMutex);
    }
    Lock lock(poolMutex);
    if (parent) {
        parent->registerChild(this);
    } else if (attributes & PoolAttrRegistered) {
        getPoolRangeMap().insert(addressOf(this->base), addressOf(this->base) + size, this);
    }
}

MemoryPoolBase::~MemoryPoolBase() {
    {
        Lock lock(poolMutex);
        if (parent) {
            parent->unregisterChild(this);
        } else if (attributes & PoolAttrRegistered) {
            getPoolRangeMap().remove(addressOf(base), addressOf(base) + size);
        }
    }
    reusableMutexes().release(poolMutex);
    reusableMutexes().release(mapMutex);
    // Nodes of kinds whose blocks live in the managed range go with the back end; kinds that
    // allocate elsewhere clear the map in their own destructor.
    children.root = nullptr;
    children.count = 0;
}

void* MemoryPoolBase::allocate(u64 size, u32 alignment) {
    Lock lock(poolMutex);
    return doAllocate(size, alignment);
}

void* MemoryPoolBase::allocate(u64 size, u32 alignment, const void*) {
    return allocate(size, alignment);
}

void* MemoryPoolBase::allocate(u64 size, const void* tag) {
    return allocate(size, 16, tag);
}

void* MemoryPoolBase::allocateZeroed(u64 size, u32 alignment) {
    Lock lock(poolMutex);
    void* p = doAllocate(size, alignment);
    if (p) std::memset(p, 0, size);
    return p;
}

void* MemoryPoolBase::allocateZeroed(u64 size, u32 alignment, const void*) {
    return allocateZeroed(size, alignment);
}

void* MemoryPoolBase::allocateZeroed(u64 size, const void* tag) {
    return allocateZeroed(size, 16, tag);
}

void* MemoryPoolBase::reallocate(void* ptr, u64 size) {
    Lock lock(poolMutex);
    return doReallocate(ptr, size);
}

bool MemoryPoolBase::free(void* ptr) {
    Lock lock(poolMutex);
    doFree(ptr);
    return ptr != nullptr;
}

void MemoryPoolBase::freeAll() {
    Lock lock(poolMutex);
    doFreeAll();
    allocationCount = 0;
}

bool MemoryPoolBase::contains(const void* ptr) const {
    const auto p = addressOf(ptr);
    return addressOf(base) <= p && p <= addressOf(base) + size;
}

void MemoryPoolBase::checkLeaks(u32 flags) {
    if (allocationCount != 0 && (flags & 1)) onAllocationFailure(0);
}

void MemoryPoolBase::onAllocationFailure(int) {}

void MemoryPoolBase::forEachChild(MemoryPoolVisitor& visitor) {
    Lock lock(mapMutex);
    children.forEach([&visitor](MemoryPool* pool) { visitor.visit(pool); });
}

void MemoryPoolBase::registerChild(MemoryPool* pool) {
    if (!pool) return;
    Lock lock(mapMutex);
    const auto start = addressOf(pool->getBase());
    children.insert(start, start + pool->getSize(), pool);
}

MemoryPool* MemoryPoolBase::unregisterChild(MemoryPool* pool) {
    if (!pool) return nullptr;
    Lock lock(mapMutex);
    const auto start = addressOf(pool->getBase());
    return children.remove(start, start + pool->getSize());
}

MemoryPool* MemoryPoolBase::findOwner(const void* ptr) {
    Lock lock(mapMutex);
    if (MemoryPool* child = children.find(addressOf(ptr))) return child->findOwner(ptr);
    return this;
}

MemoryPool* createMemoryPool(const MemoryPoolDesc& desc) {
    static_assert(sizeof(MemoryPoolDl) <= PoolObjectSize);
    static_assert(sizeof(MemoryPoolGlobal) <= PoolObjectSize);
    static_assert(sizeof(MemoryPoolTlsf) <= PoolObjectSize);

    const bool cHeap = (desc.flags & PoolAttrCHeap) ||
                       (desc.parent && (desc.parent->getAttributes() & PoolAttrCHeap)) ||
                       desc.kind == MemoryPoolKindGlobal;
    if (!cHeap && desc.kind != MemoryPoolKindDl && desc.kind != MemoryPoolKindTlsf) return nullptr;

    u8* block = nullptr;
    u64 managed = 0;
    if (desc.parent) {
        if (desc.size > ~u64(0) - PoolObjectSize) return nullptr;
        block = static_cast<u8*>(allocateFromPool(desc.parent, desc.size + PoolObjectSize, 16));
        if (!block) {
            desc.parent->onAllocationFailure(0);
            return nullptr;
        }
        managed = desc.size;
    } else {
        // The pool object needs its own alignment and the block must hold it.
        if (!desc.memory || desc.size < PoolObjectSize || addressOf(desc.memory) % alignof(MemoryPoolBase) != 0)
            return nullptr;
        block = static_cast<u8*>(desc.memory);
        managed = desc.size - PoolObjectSize;
    }
    u8* const base = block + PoolObjectSize;

    if (cHeap) {
        const u32 attributes = (desc.flags & ~PoolAttrRegistered) | PoolAttrCHeap;
        return ::new (block) MemoryPoolGlobal(desc.name, base, managed, attributes, desc.parent);
    }
    MemoryPoolBase* pool = nullptr;
    if (desc.kind == MemoryPoolKindTlsf)
        pool = ::new (block) MemoryPoolTlsf(desc.name, base, managed, desc.flags, desc.parent);
    else
        pool = ::new (block) MemoryPoolDl(desc.name, base, managed, desc.flags, desc.parent);
    pool->freeAll();
    return pool;
}

} // namespace ks::memory
