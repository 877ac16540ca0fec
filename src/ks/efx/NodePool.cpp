#include "ks/efx/NodePool.h"

#include <new>

#include "ks/efx/AssetUnit.h"
#include "ks/efx/TextureUnit.h"
#include "ks/efx/Base.h"
#include "ks/efx/Instance.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/fnd/Singleton.h"
#include "ks/memory/MemoryPool.h"

namespace ks::efx {

namespace {

// Objects link through their own list links while free: take from the head, give back at the
// tail.
// L is the class whose list links T uses.
template <class T, class L = T> class Pool {
public:
    static Pool* create(ks::memory::MemoryPool* from, u32 n) {
        auto* p = static_cast<Pool*>(from->allocate(sizeof(Pool), 8));
        if (p == nullptr) return nullptr;
        ::new (p) Pool();
        p->owner = from;
        if (n == 0) return p;
        // The element count leads the block, as an array new would keep it.
        u8* block = static_cast<u8*>(from->allocate(64 + u64(n) * sizeof(T), 64));
        if (block == nullptr) return p;
        *reinterpret_cast<u64*>(block) = n;
        p->block = block;
        p->elements = reinterpret_cast<T*>(block + 64);
        for (u32 i = 0; i < n; ++i)
            ::new (&p->elements[i]) T();
        p->capacity = n;
        for (u32 i = 0; i < n; ++i)
            p->free.pushBack(&p->elements[i]);
        return p;
    }

    static void destroy(Pool* p) {
        if (p == nullptr) return;
        p->free.clear();
        for (u32 i = p->capacity; i > 0; --i)
            p->elements[i - 1].~T();
        if (p->block != nullptr) p->owner->free(p->block);
        ks::memory::MemoryPool* from = p->owner;
        p->~Pool();
        from->free(p);
    }

    T* take() { return static_cast<T*>(free.popFront()); }
    void giveBack(T* object) { free.pushBack(object); }
    u32 usedCount() const { return capacity - static_cast<u32>(free.size()); }

    T* elements = nullptr;
    u32 capacity = 0;
    u8* block = nullptr;
    ks::fnd::IntrusiveList<L> free;
    ks::memory::MemoryPool* owner = nullptr;
};

class InstanceAllocator {
public:
    virtual void create(ks::memory::MemoryPool* pool, u32 count) = 0;
    virtual void destroy() = 0;
    virtual Base* take() = 0;
    virtual void giveBack(Base* node) = 0;
    virtual u32 capacity() const = 0;
    virtual u32 usedCount() const = 0;

protected:
    ~InstanceAllocator() = default;
};

InstanceAllocator* g_allocators[NodeKindCount] = {};

template <class T>
class InstanceAllocatorImpl : public InstanceAllocator, public ks::fnd::Singleton<InstanceAllocatorImpl<T>> {
public:
    InstanceAllocatorImpl() { g_allocators[T::StaticKind] = this; }
    ~InstanceAllocatorImpl() { destroy(); }

    void create(ks::memory::MemoryPool* from, u32 count) override {
        Pool<T, Base>* fresh = Pool<T, Base>::create(from, count);
        Pool<T, Base>::destroy(pool);
        pool = fresh;
    }
    void destroy() override {
        Pool<T, Base>::destroy(pool);
        pool = nullptr;
    }
    Base* take() override { return pool != nullptr ? pool->take() : nullptr; }
    void giveBack(Base* node) override {
        if (pool != nullptr) pool->giveBack(static_cast<T*>(node));
    }
    u32 capacity() const override { return pool != nullptr ? pool->capacity : 0; }
    u32 usedCount() const override { return pool != nullptr ? pool->usedCount() : 0; }

private:
    Pool<T, Base>* pool = nullptr;
};

Pool<Instance>* g_instancePool = nullptr;
Pool<TextureUnit>* g_textureUnitPool = nullptr;

InstanceAllocator* allocatorOf(u64 kind) {
    switch (kind) {
    case KindRoot: return &InstanceAllocatorImpl<Root>::getInstance();
    case KindEmitter: return &InstanceAllocatorImpl<Emitter>::getInstance();
    case KindParticle: return &InstanceAllocatorImpl<Particle>::getInstance();
    case KindGroup: return &InstanceAllocatorImpl<Group>::getInstance();
    default: return nullptr;
    }
}

// The pools of objects still in use at exit go with the program.
struct ExitRelease {
    ~ExitRelease() {
        Pool<Instance>::destroy(g_instancePool);
        g_instancePool = nullptr;
        Pool<TextureUnit>::destroy(g_textureUnitPool);
        g_textureUnitPool = nullptr;
    }
} g_exitRelease;

} // namespace

void createNodePool(u64 kind, ks::memory::MemoryPool* pool, u32 count) {
    if (InstanceAllocator* a = allocatorOf(kind)) a->create(pool, count);
}

void createPools(const SysInitParam& param, ks::memory::MemoryPool* pool) {
    Pool<Instance>* instances = Pool<Instance>::create(pool, param.rootCapacity);
    Pool<Instance>::destroy(g_instancePool);
    g_instancePool = instances;
    Pool<TextureUnit>* units = Pool<TextureUnit>::create(pool, param.particleCapacity * 16);
    Pool<TextureUnit>::destroy(g_textureUnitPool);
    g_textureUnitPool = units;
    createNodePool(KindRoot, pool, param.rootCapacity);
    createNodePool(KindEmitter, pool, param.emitterCapacity);
    createNodePool(KindParticle, pool, param.particleCapacity);
    createNodePool(KindGroup, pool, param.emitterCapacity);
}

void destroyInstancePool() {
    Pool<Instance>::destroy(g_instancePool);
    g_instancePool = nullptr;
}

void destroyNodePools() {
    for (u64 k : {KindRoot, KindEmitter, KindParticle, KindGroup})
        allocatorOf(k)->destroy();
}

void destroyTextureUnitPool() {
    Pool<TextureUnit>::destroy(g_textureUnitPool);
    g_textureUnitPool = nullptr;
}

Base* allocateNode(u64 kind) {
    InstanceAllocator* a = allocatorOf(kind);
    if (a == nullptr) return nullptr;
    SysLock lock;
    return a->take();
}

void releaseNode(Base* node) {
    if (node == nullptr) return;
    InstanceAllocator* a = allocatorOf(node->getKind());
    if (a == nullptr) return;
    SysLock lock;
    a->giveBack(node);
}

TextureUnit* takeTextureUnit() {
    SysLock lock;
    return g_textureUnitPool != nullptr ? g_textureUnitPool->take() : nullptr;
}

void returnTextureUnit(TextureUnit* unit) {
    if (unit == nullptr) return;
    SysLock lock;
    if (g_textureUnitPool != nullptr) g_textureUnitPool->giveBack(unit);
}

Instance* takeInstance() {
    return g_instancePool != nullptr ? g_instancePool->take() : nullptr;
}

void returnInstance(Instance* instance) {
    if (instance != nullptr && g_instancePool != nullptr) g_instancePool->giveBack(instance);
}

u32 nodeCapacity(u64 kind) {
    InstanceAllocator* a = allocatorOf(kind);
    return a != nullptr ? a->capacity() : 0;
}

u32 nodeUsedCount(u64 kind) {
    InstanceAllocator* a = allocatorOf(kind);
    return a != nullptr ? a->usedCount() : 0;
}

u32 instanceUsedCount() {
    return g_instancePool != nullptr ? g_instancePool->usedCount() : 0;
}

u32 textureUnitUsedCount() {
    return g_textureUnitPool != nullptr ? g_textureUnitPool->usedCount() : 0;
}

} // namespace ks::efx
