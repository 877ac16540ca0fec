#include "ks/lyt/ResourceManager.h"

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void ResourceManager::operator delete(void* p) {
    ks::memory::free(p);
}

ResourceManager::ResourceManager(ks::memory::MemoryPool* pool_) : pool(pool_), events(pool_) {
    if (pool == nullptr) return;
    layoutEntries.initialize(pool, PointerBuckets);
    archiveTextures.initialize(pool, PointerBuckets);
}

ResourceManager::~ResourceManager() {
    if (pool == nullptr) return;
    releaseMenuStore();
    layoutEntries.finalize();
    archiveTextures.finalize();
}

} // namespace ks::lyt
