#include "ks/efx/Resource.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::efx {

void Resource::operator delete(void* p) {
    ks::memory::free(p);
}

void ResourceManager::operator delete(void* p) {
    ks::memory::free(p);
}

ResourceManager::ResourceManager(ks::memory::MemoryPool* pool_, u32 capacity_) : pool(pool_) {
    if (pool == nullptr || capacity_ == 0) return;
    table = static_cast<Resource**>(pool->allocateZeroed(u64(capacity_) * sizeof(Resource*), 8));
    if (table != nullptr) capacity = capacity_;
}

ResourceManager::~ResourceManager() {
    clear();
    if (table != nullptr) pool->free(table);
}

bool ResourceManager::add(Resource* resource) {
    if (resource == nullptr || count == capacity || find(resource->getId()) != nullptr) return false;
    resource->addReference();
    table[count++] = resource;
    return true;
}

Resource* ResourceManager::find(u32 id) const {
    for (u32 i = 0; i < count; ++i)
        if (table[i]->getId() == id) return table[i];
    return nullptr;
}

bool ResourceManager::remove(u32 id) {
    for (u32 i = 0; i < count; ++i) {
        if (table[i]->getId() != id) continue;
        Resource* r = table[i];
        table[i] = table[--count];
        table[count] = nullptr;
        r->releaseReference();
        return true;
    }
    return false;
}

void ResourceManager::clear() {
    while (count != 0) {
        Resource* r = table[--count];
        table[count] = nullptr;
        r->releaseReference();
    }
}

} // namespace ks::efx
