#include "ks/lyt/ResourceManager.h"

#include <cstring>

#include "ks/archive/NameHash.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

void ResourceManager::operator delete(void* p) {
    ks::memory::free(p);
}

ResourceManager::ResourceManager(ks::memory::MemoryPool* pool_) : pool(pool_), events(pool_) {
    if (pool == nullptr) return;
    for (Kind& k : kinds) {
        k.table = static_cast<Entry**>(pool->allocateZeroed(TableBuckets * sizeof(Entry*), 8));
        k.store = static_cast<Entry*>(pool->allocateZeroed(StoreEntries * sizeof(Entry), 8));
        k.map = static_cast<Entry**>(pool->allocateZeroed(MapBuckets * sizeof(Entry*), 8));
        if (k.table == nullptr || k.store == nullptr || k.map == nullptr) return;
    }
    valid = 1;
}

ResourceManager::~ResourceManager() {
    if (pool == nullptr) return;
    releaseMenuStore();
    for (Kind& k : kinds) {
        if (k.table != nullptr) pool->free(k.table);
        if (k.store != nullptr) pool->free(k.store);
        if (k.map != nullptr) pool->free(k.map);
        k = Kind{};
    }
}

u32 ResourceManager::mapBucket(const void* data) {
    const u64 v = reinterpret_cast<uintptr_t>(data);
    return static_cast<u32>((v >> 4) ^ (v >> 16)) % MapBuckets;
}

const ResourceManager::Entry* ResourceManager::add(u32 kind, const char* name, const void* data, u64 size) {
    if (!valid || kind >= KindCount || name == nullptr || name[0] == '\0') return nullptr;
    const size_t length = std::strlen(name);
    if (length > MaxNameLength) return nullptr;
    Kind& k = kinds[kind];
    if (const Entry* existing = find(kind, name)) {
        if (existing->data != data) return nullptr;
        ++const_cast<Entry*>(existing)->refCount;
        return existing;
    }
    Entry* slot = nullptr;
    for (u32 i = 0; i < StoreEntries && slot == nullptr; ++i)
        if (k.store[i].refCount == 0) slot = &k.store[i];
    if (slot == nullptr) return nullptr;
    const u32 hash = ks::archive::calcNameHash(name);
    std::memcpy(slot->name, name, length + 1);
    slot->data = data;
    slot->size = size;
    slot->hash = hash;
    slot->refCount = 1;
    Entry*& bucket = k.table[hash % TableBuckets];
    slot->nextInTable = bucket;
    bucket = slot;
    Entry*& mapped = k.map[mapBucket(data)];
    slot->nextInMap = mapped;
    mapped = slot;
    ++k.count;
    events.dispatch([&](ResourceEventHandler& h) { h.onResourceAdded(kind, slot->name, data); });
    return slot;
}

const ResourceManager::Entry* ResourceManager::find(u32 kind, const char* name) const {
    if (!valid || kind >= KindCount || name == nullptr) return nullptr;
    const u32 hash = ks::archive::calcNameHash(name);
    for (const Entry* e = kinds[kind].table[hash % TableBuckets]; e != nullptr; e = e->nextInTable)
        if (e->hash == hash && std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

const ResourceManager::Entry* ResourceManager::findByData(u32 kind, const void* data) const {
    if (!valid || kind >= KindCount) return nullptr;
    for (const Entry* e = kinds[kind].map[mapBucket(data)]; e != nullptr; e = e->nextInMap)
        if (e->data == data) return e;
    return nullptr;
}

void ResourceManager::unlink(Kind& k, Entry* e) {
    for (Entry** p = &k.table[e->hash % TableBuckets]; *p != nullptr; p = &(*p)->nextInTable)
        if (*p == e) {
            *p = e->nextInTable;
            break;
        }
    for (Entry** p = &k.map[mapBucket(e->data)]; *p != nullptr; p = &(*p)->nextInMap)
        if (*p == e) {
            *p = e->nextInMap;
            break;
        }
}

bool ResourceManager::release(u32 kind, const char* name) {
    Entry* e = const_cast<Entry*>(find(kind, name));
    if (e == nullptr) return false;
    if (--e->refCount > 0) return true;
    Kind& k = kinds[kind];
    unlink(k, e);
    --k.count;
    events.dispatch([&](ResourceEventHandler& h) { h.onResourceRemoved(kind, e->name, e->data); });
    std::memset(static_cast<void*>(e), 0, sizeof(Entry));
    return true;
}

} // namespace ks::lyt
