// The texture database's groups: archives registered as texture sources, each keeping the ids of
// the instances made from it until the group is released.
#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

bool TextureDb::initializeResources(u32 capacity) {
    if (capacity == 0) return true;
    resources = static_cast<ResourceEntry*>(pool->allocateZeroed(sizeof(ResourceEntry) * u64(capacity), 16));
    if (resources == nullptr) return false;
    resourceCapacity = capacity;
    for (u32 i = 0; i < capacity; ++i) {
        resources[i].id = -1;
        append(freeHead, freeTail, &resources[i]);
    }
    return true;
}

void TextureDb::finalizeResources() {
    if (resources != nullptr) {
        // In array order, each group gives up the uses it holds.
        for (u32 i = 0; i < resourceCapacity; ++i) {
            ResourceEntry& e = resources[i];
            for (u32 k = 0; k < e.instanceCount; ++k)
                unrefInstance(static_cast<u32>(e.instanceIds[k]));
            if (e.instanceIds != nullptr) pool->free(e.instanceIds);
            e.instanceIds = nullptr;
            e.instanceCount = e.instanceCapacity = 0;
            e.id = -1;
            e.refCount = 0;
        }
    }
    if (globalResources != nullptr) pool->free(globalResources);
    if (resources != nullptr) pool->free(resources);
    resources = nullptr;
    globalResources = nullptr;
    activeHead = activeTail = freeHead = freeTail = nullptr;
    resourceCapacity = globalCount = globalCapacity = 0;
}

void TextureDb::unlink(ResourceEntry*& head, ResourceEntry*& tail, ResourceEntry* e) {
    (e->prev != nullptr ? e->prev->next : head) = e->next;
    (e->next != nullptr ? e->next->prev : tail) = e->prev;
    e->next = e->prev = nullptr;
}

void TextureDb::append(ResourceEntry*& head, ResourceEntry*& tail, ResourceEntry* e) {
    e->next = nullptr;
    e->prev = tail;
    (tail != nullptr ? tail->next : head) = e;
    tail = e;
}

TextureDb::ResourceRegistration TextureDb::addResource(const void* archive, u64 archiveSize, bool global) {
    if (archive == nullptr || !ks::archive::isValidArchive(archive, archiveSize)) return {-1, 0};
    Lock guard(lock);
    for (ResourceEntry* e = activeHead; e != nullptr; e = e->next) {
        if (e->archive == archive && e->archiveSize == archiveSize) {
            ++e->refCount;
            return {e->id, e->flags};
        }
    }
    ResourceEntry* e = freeHead;
    if (e == nullptr) return {-1, 0};
    if (global && globalCount == globalCapacity) {
        const u32 grown = globalCapacity == 0 ? 4 : globalCapacity * 2;
        auto** bigger = static_cast<ResourceEntry**>(pool->allocate(sizeof(ResourceEntry*) * u64(grown), 8));
        if (bigger == nullptr) return {-1, 0};
        for (u32 i = 0; i < globalCount; ++i)
            bigger[i] = globalResources[i];
        if (globalResources != nullptr) pool->free(globalResources);
        globalResources = bigger;
        globalCapacity = grown;
    }
    unlink(freeHead, freeTail, e);
    append(activeHead, activeTail, e);
    e->id = static_cast<i32>(e - resources);
    e->flags = global ? 1u : 0u;
    e->archive = archive;
    e->archiveSize = archiveSize;
    e->refCount = 1;
    if (global) globalResources[globalCount++] = e;
    return {e->id, e->flags};
}

void TextureDb::releaseResource(const i32& id) {
    if (id < 0 || static_cast<u32>(id) >= resourceCapacity) return;
    ResourceEntry* e = &resources[id];
    i32* ids = nullptr;
    u32 count = 0;
    {
        Lock guard(lock);
        if (e->id == -1) return;
        if (--e->refCount > 0) return;
        if ((e->flags & 1u) != 0) {
            for (u32 i = 0; i < globalCount; ++i) {
                if (globalResources[i] != e) continue;
                for (u32 k = i + 1; k < globalCount; ++k)
                    globalResources[k - 1] = globalResources[k];
                --globalCount;
                break;
            }
        }
        unlink(activeHead, activeTail, e);
        append(freeHead, freeTail, e);
        ids = e->instanceIds;
        count = e->instanceCount;
        *e = ResourceEntry{e->next, e->prev, nullptr, 0, -1, 0, 0, nullptr, 0, 0};
    }
    // Instances also held elsewhere keep their other uses.
    u32 freed = 0;
    for (u32 k = 0; k < count; ++k)
        freed += unrefInstance(static_cast<u32>(ids[k])) ? 1u : 0u;
    nn::diag::LogVerbose(1, "gfx: texture group %d released: %u of its %u textures go with it", id, freed, count);
    if (ids != nullptr) pool->free(ids);
}

bool TextureDb::recordGroupInstance(i32 group, u32 instanceId) {
    if (group < 0 || static_cast<u32>(group) >= resourceCapacity) return false;
    Lock guard(lock);
    ResourceEntry& e = resources[group];
    if (e.id == -1) return false;
    if (e.instanceCount == e.instanceCapacity) {
        const u32 grown = e.instanceCapacity == 0 ? 8 : e.instanceCapacity * 2;
        auto* bigger = static_cast<i32*>(pool->allocate(sizeof(i32) * u64(grown), 4));
        if (bigger == nullptr) return false;
        for (u32 i = 0; i < e.instanceCount; ++i)
            bigger[i] = e.instanceIds[i];
        if (e.instanceIds != nullptr) pool->free(e.instanceIds);
        e.instanceIds = bigger;
        e.instanceCapacity = grown;
    }
    if (instanceId >= instanceCapacity || instances[instanceId] == nullptr) return false;
    e.instanceIds[e.instanceCount++] = static_cast<i32>(instanceId);
    ++instances[instanceId]->refCount;
    return true;
}

u32 TextureDb::getResourceUseCount(i32 id) {
    if (id < 0 || static_cast<u32>(id) >= resourceCapacity) return 0;
    Lock guard(lock);
    return resources[id].id == -1 ? 0u : static_cast<u32>(resources[id].refCount);
}

u32 TextureDb::getResourceInstanceCount(i32 id) {
    if (id < 0 || static_cast<u32>(id) >= resourceCapacity) return 0;
    Lock guard(lock);
    return resources[id].id == -1 ? 0u : resources[id].instanceCount;
}

bool TextureDb::groupArchive(i32 id, TextureGroupInfo* out) {
    if (id < 0 || static_cast<u32>(id) >= resourceCapacity) return false;
    Lock guard(lock);
    const ResourceEntry& e = resources[id];
    if (e.id == -1 || e.archive == nullptr) return false;
    *out = {e.archive, e.archiveSize};
    return true;
}

bool TextureDb::getResourceArchive(i32 id, TextureGroupInfo* out) {
    return out != nullptr && groupArchive(id, out);
}

} // namespace ks::gfx
