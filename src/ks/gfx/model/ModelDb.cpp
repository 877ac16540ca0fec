#include "ks/gfx/model/ModelDb.h"

#include <cstring>
#include <new>

#include "ks/archive/NameHash.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

ModelDb::ModelDb(ks::memory::MemoryPool* p, u32 cap) : pool(p) {
    if (pool == nullptr || cap == 0 || cap > 0xFFFF) return;
    void* m = pool->allocateZeroed(sizeof(Entry) * u64{cap}, 16);
    if (m == nullptr) return;
    if (!used.initialize(cap, pool)) {
        pool->free(m);
        return;
    }
    entries = static_cast<Entry*>(m);
    for (u32 i = 0; i < cap; ++i)
        entries[i].id = -1;
    capacity = cap;
}

ModelDb::~ModelDb() {
    for (u32 i = 0; i < capacity; ++i)
        if (used.test(i)) {
            Entry& e = entries[i];
            Model* m = e.model;
            unlink(e);
            used.reset(i);
            e = Entry{nullptr, -1, 0, nullptr, 0, nullptr, nullptr, nullptr};
            if (m != nullptr) releaseModel(m, 0);
        }
    if (entries != nullptr) pool->free(entries);
}

bool ModelDb::addFormat(const ModelFormat& format) {
    if (formatCount >= FormatCapacity || format.test == nullptr || format.create == nullptr) return false;
    formats[formatCount++] = format;
    return true;
}

Model* ModelDb::createThroughFormats(const ModelCreateDesc& desc) const {
    for (u32 i = 0; i < formatCount; ++i)
        if (formats[i].test(desc)) return formats[i].create(desc);
    return nullptr;
}

ModelDb::Entry* ModelDb::entryOf(i32 id) const {
    if (id < 0) return nullptr;
    const u32 slot = static_cast<u32>(id) & 0xFFFFu;
    if (slot >= capacity || !used.test(slot) || entries[slot].id != id) return nullptr;
    return &entries[slot];
}

void ModelDb::unlink(Entry& e) {
    (e.prev != nullptr ? e.prev->next : first) = e.next;
    (e.next != nullptr ? e.next->prev : last) = e.prev;
    e.prev = e.next = nullptr;
}

i32 ModelDb::instantiate(const ModelCreateDesc& desc) {
    if (!isModelResource(desc)) return -1;
    Model* model = Model::createAndSetup(desc, -1);
    if (model == nullptr) return -1;
    const i32 id = add(model, desc);
    releaseModel(model); // the entry holds its own
    return id;
}

i32 ModelDb::findByResource(const ModelCreateDesc& desc) const {
    const u32 hash = desc.name != nullptr ? ks::archive::calcNameHash(desc.name) : 0;
    for (const Entry* e = first; e != nullptr; e = e->next) {
        if (desc.name != nullptr) {
            if (e->name != nullptr && e->nameHash == hash && std::strcmp(e->name, desc.name) == 0) return e->id;
        } else if (e->resource == desc.resource) {
            return e->id;
        }
    }
    return -1;
}

i32 ModelDb::add(Model* model, const ModelCreateDesc& desc) {
    if (model == nullptr || entries == nullptr) return -1;
    const ks::fnd::BitSet::SearchResult free = used.findFirstZero(0);
    if (!free.found || free.index >= capacity) return -1;
    serial = (serial + 1) & 0x7FFFu;
    const i32 id = static_cast<i32>(free.index | serial << 16);
    model->addReference();
    Entry& e = entries[free.index];
    e = Entry{model, id, 0, desc.name, desc.name != nullptr ? ks::archive::calcNameHash(desc.name) : 0,
              desc.resource, last, nullptr};
    (last != nullptr ? last->next : first) = &e;
    last = &e;
    used.set(free.index);
    ++count;
    return id;
}

i32 ModelDb::findByKey(const Model* model) const {
    if (model == nullptr) return -1;
    for (const Entry* e = first; e != nullptr; e = e->next)
        if (e->model == model) return e->id;
    return -1;
}

ModelDb::Found ModelDb::get(i32 id) const {
    if (id < 0 || (static_cast<u32>(id) & 0xFFFFu) >= capacity || !used.test(static_cast<u32>(id) & 0xFFFFu))
        return {nullptr, false};
    return {entries[static_cast<u32>(id) & 0xFFFFu].model, true};
}

i32 ModelDb::getUseCount(i32 id) const {
    const Entry* e = entryOf(id);
    return e != nullptr ? e->useCount : -1;
}

Model* ModelDb::useForSharing(i32 id) {
    Entry* e = entryOf(id);
    if (e == nullptr || e->model == nullptr) return nullptr;
    ++e->useCount;
    e->model->addReference();
    return e->model;
}

bool ModelDb::release(i32& id) {
    Entry* e = entryOf(id);
    id = -1;
    if (e == nullptr || e->useCount != 1) {
        if (e != nullptr && e->useCount > 1) --e->useCount;
        return false;
    }
    e->useCount = 0;
    Model* m = e->model;
    const u32 slot = static_cast<u32>(e->id) & 0xFFFFu;
    unlink(*e);
    *e = Entry{nullptr, -1, 0, nullptr, 0, nullptr, nullptr, nullptr};
    used.reset(slot);
    --count;
    if (m != nullptr) releaseModel(m);
    return true;
}

} // namespace ks::gfx
