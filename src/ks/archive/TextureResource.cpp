// Archives registered with the texture database as texture sources (the layouts' own).
#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

bool TextureDb::initializeArchiveResources(u32 capacity) {
    if (capacity == 0) return true;
    archiveResources = static_cast<ArchiveResource*>(pool->allocateZeroed(sizeof(ArchiveResource) * u64(capacity), 16));
    if (archiveResources == nullptr) return false;
    archiveResourceCapacity = capacity;
    for (u32 i = capacity; i-- > 0;) {
        archiveResources[i].next = freeResources;
        freeResources = &archiveResources[i];
    }
    return true;
}

void TextureDb::finalizeArchiveResources() {
    if (archiveResources != nullptr) pool->free(archiveResources);
    if (listedResources != nullptr) pool->free(listedResources);
    archiveResources = nullptr;
    listedResources = nullptr;
    freeResources = usedResources = lastUsedResource = nullptr;
    archiveResourceCapacity = listedCount = listedCapacity = 0;
}

TextureDb::ResourceRegistration TextureDb::addResource(const void* archive, u64 archiveSize, bool listed) {
    if (archive == nullptr || !ks::archive::isValidArchive(archive, archiveSize)) return {-1, 0};
    Lock guard(lock);
    for (ArchiveResource* e = usedResources; e != nullptr; e = e->next) {
        if (e->archive == archive && e->archiveSize == archiveSize) {
            ++e->useCount;
            return {static_cast<i32>(e->index), e->flags};
        }
    }
    ArchiveResource* e = freeResources;
    if (e == nullptr) return {-1, 0};
    if (listed && listedCount == listedCapacity) {
        const u32 grown = listedCapacity == 0 ? 1 : listedCapacity * 2;
        auto** bigger = static_cast<ArchiveResource**>(pool->allocate(sizeof(ArchiveResource*) * u64(grown), 8));
        if (bigger == nullptr) return {-1, 0};
        for (u32 i = 0; i < listedCount; ++i)
            bigger[i] = listedResources[i];
        if (listedResources != nullptr) pool->free(listedResources);
        listedResources = bigger;
        listedCapacity = grown;
    }
    freeResources = e->next;
    e->index = static_cast<u32>(e - archiveResources);
    e->flags = (e->flags & ~1u) | (listed ? 1u : 0u);
    e->archive = archive;
    e->archiveSize = archiveSize;
    e->useCount = 1;
    e->owner = pool;
    e->next = nullptr;
    e->prev = lastUsedResource;
    if (lastUsedResource != nullptr)
        lastUsedResource->next = e;
    else
        usedResources = e;
    lastUsedResource = e;
    if (listed) listedResources[listedCount++] = e;
    return {static_cast<i32>(e->index), e->flags};
}

void TextureDb::releaseResource(const i32& id) {
    if (id < 0 || static_cast<u32>(id) >= archiveResourceCapacity) return;
    Lock guard(lock);
    ArchiveResource* e = &archiveResources[id];
    if (e->useCount == 0) return;
    if (--e->useCount != 0) return;
    if (e->prev != nullptr)
        e->prev->next = e->next;
    else
        usedResources = e->next;
    if (e->next != nullptr)
        e->next->prev = e->prev;
    else
        lastUsedResource = e->prev;
    for (u32 i = 0; i < listedCount; ++i) {
        if (listedResources[i] != e) continue;
        for (u32 k = i + 1; k < listedCount; ++k)
            listedResources[k - 1] = listedResources[k];
        --listedCount;
        break;
    }
    e->archive = nullptr;
    e->archiveSize = 0;
    e->prev = nullptr;
    e->next = freeResources;
    freeResources = e;
}

u32 TextureDb::getResourceUseCount(i32 id) {
    if (id < 0 || static_cast<u32>(id) >= archiveResourceCapacity) return 0;
    Lock guard(lock);
    return archiveResources[id].useCount;
}

bool TextureDb::getResourceArchive(i32 id, TextureGroupInfo* out) {
    if (out == nullptr || id < 0 || static_cast<u32>(id) >= archiveResourceCapacity) return false;
    Lock guard(lock);
    const ArchiveResource& e = archiveResources[id];
    if (e.useCount == 0 || e.archive == nullptr) return false;
    *out = {e.archive, e.archiveSize, {0, 0}};
    return true;
}

} // namespace ks::gfx
