#pragma once
// Effect resources (the data effects are built from) and the manager that keeps them loaded.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

// Reference counted; the last release frees it to the pool it came from.
class Resource : public ks::fnd::IntrusiveRefCounter {
public:
    explicit Resource(u32 id) : id(id) {}
    static void operator delete(void* p);

    u32 getId() const { return id; }

private:
    u32 id;
};

class ResourceManager : public ks::fnd::UnCopyable {
public:
    static constexpr u32 DefaultCapacity = 256;

    explicit ResourceManager(ks::memory::MemoryPool* pool, u32 capacity = DefaultCapacity);
    // Drops every reference it holds.
    ~ResourceManager();
    static void operator delete(void* p);

    // Holds one reference; false when the table is full, the resource is null or its id is taken.
    bool add(Resource* resource);
    Resource* find(u32 id) const;
    // Drops its reference to the resource of that id; false when there is none.
    bool remove(u32 id);
    void clear();

    u32 getCount() const { return count; }
    u32 getCapacity() const { return capacity; }

private:
    ks::memory::MemoryPool* pool;
    Resource** table = nullptr;
    u32 capacity = 0;
    u32 count = 0;
};

} // namespace ks::efx
