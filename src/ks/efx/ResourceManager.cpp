#include "ks/archive/CompressibleData.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/gfx/model/Model.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/efx/ResourceManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ks/efx/ByteLoad.h"
#include "ks/efx/EffectLoader.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::efx {

void LoadedEffect::operator delete(void* p) {
    ks::memory::free(p);
}

bool walkArchiveEntries(const ks::fnd::DataBuf<void*>& buffer,
                        void (*fn)(void* user, u32 tag, const char* name, const u8* data, u8* payload, u32 size),
                        void* user) {
    u8* base = static_cast<u8*>(buffer.data);
    const u64 size = buffer.size;
    if (base == nullptr || size < 52 || std::memcmp(base, "ARC", 4) != 0 || load16(base + 4) != 0x0100) return false;
    const u32 entries = load16(base + 6);
    const u32 offsets = load16(base + 8);
    // The offset table follows the 48-byte header.
    const u64 tableAt = 48;
    if ((size - tableAt) / 4 < offsets) return true;
    u64 pos = (4ull * offsets + 79) & ~u64(31);
    for (u32 i = 0; i < entries; ++i) {
        if (pos > size || size - pos < 20) return true;
        const u8* e = base + pos;
        const u32 tag = load32(e);
        const u32 index = load16(e + 6);
        const u32 nameLength = e[14];
        if (size - pos - 20 < nameLength || nameLength == 0 || e[20 + nameLength - 1] != 0) return true;
        if (index >= offsets) return true;
        const u64 dataAt = load32(base + tableAt + 4ull * index);
        if (dataAt > size || size - dataAt < 8) return true;
        const u8* data = base + dataAt;
        const u32 payloadSize = load32(data);
        u64 alignment = load16(data + 4);
        if (alignment == 0) alignment = 1;
        const u64 payloadAt = dataAt + (8 + alignment - 1) / alignment * alignment;
        if (payloadAt > size || size - payloadAt < payloadSize) return true;
        fn(user, tag, reinterpret_cast<const char*>(e + 20), data, base + payloadAt, payloadSize);
        pos = (pos + nameLength + 51) & ~u64(31);
    }
    return true;
}

const void* findResourceEntry(const ResourceList* lists, u32 listCount, const ResourceReference& reference) {
    if (lists == nullptr || reference.entry < 0 || reference.list < 0 || u32(reference.list) >= listCount)
        return nullptr;
    const ResourceList& l = lists[reference.list];
    if (reference.entry < l.directCount) return l.direct[reference.entry];
    if (reference.entry >= l.total) return nullptr;
    const u8* e = static_cast<const u8*>(l.first);
    for (i32 i = 0; i < reference.entry && e != nullptr; ++i) {
        const void* next;
        std::memcpy(&next, e + 8, 8);
        e = static_cast<const u8*>(next);
    }
    return e;
}

bool ResourceManager::BufferList::push(ks::memory::MemoryPool* pool, const ks::fnd::DataBuf<void*>& b) {
    if (count == capacity) {
        const u32 grown = capacity == 0 ? 8 : capacity * 2;
        auto* fresh = static_cast<ks::fnd::DataBuf<void*>*>(pool->allocate(u64(grown) * sizeof(b), 8));
        if (fresh == nullptr) return false;
        for (u32 i = 0; i < count; ++i)
            fresh[i] = begin[i];
        if (begin != nullptr) ks::memory::free(begin);
        begin = fresh;
        capacity = grown;
    }
    begin[count++] = b;
    return true;
}

void ResourceManager::BufferList::removeAll(const ks::fnd::DataBuf<void*>& b) {
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
        if (!(begin[i] == b)) begin[kept++] = begin[i];
    count = kept;
}

void ResourceManager::operator delete(void* p) {
    ks::memory::free(p);
}

ResourceManager::ResourceManager(ks::memory::MemoryPool* pool_) : pool(pool_), transactor(pool_) {
    instanceResourceMap.reserve(TableBuckets, pool);
    modelTable.reserve(TableBuckets, pool);
    secondNameTable.reserve(TableBuckets, pool);
    textureTable.reserve(TableBuckets, pool);
    secondAddressTable.reserve(TableBuckets, pool);
}

ResourceManager::~ResourceManager() {
    while (instanceResources.count != 0) {
        const ks::fnd::DataBuf<void*> first = instanceResources.begin[0];
        removeInstanceResources(first);
    }
    while (assetCaches.count != 0) {
        const ks::fnd::DataBuf<void*> first = assetCaches.begin[0];
        removeAssetCaches(first);
    }
    secondAddressTable.clear();
    modelTable.clear();
    secondNameTable.clear();
    textureTable.clear();
    instanceResourceMap.clear();
    secondAddressTable.destroy();
    modelTable.destroy();
    secondNameTable.destroy();
    textureTable.destroy();
    instanceResourceMap.destroy();
    if (instanceResources.begin != nullptr) ks::memory::free(instanceResources.begin);
    if (assetCaches.begin != nullptr) ks::memory::free(assetCaches.begin);
    // The transactor leaves the registry and drops its listeners in its own destructor.
}

u32 ResourceManager::addInstanceResources(const ks::fnd::DataBuf<void*>& buffer, NodeCallback* callback) {
    struct Add {
        ResourceManager* self;
        NodeCallback* callback;
        const void* archive;
        u32 added = 0;
    } add{this, callback, buffer.data};
    const bool isArchive = walkArchiveEntries(
        buffer,
        [](void* user, u32 tag, const char* name, const u8*, u8* payload, u32 size) {
            auto& a = *static_cast<Add*>(user);
            if (tag != TagEfx) return;
            ResourceManager& m = *a.self;
            if (m.instanceResourceMap.find(payload).node != nullptr) return;
            // Relocating one payload must not rewrite another one already checked.
            if (m.overlapsRegistered(a.archive, payload, size)) {
                nn::diag::LogVerbose(0, "efx: archive entry \"%s\" overlaps an effect of the same archive", name);
                return;
            }
            const LoadResult loaded = loadEffectPayload(payload, size, a.callback);
            if (loaded.error != nullptr) {
                nn::diag::LogVerbose(0, "efx: archive entry \"%s\" is not a usable effect: %s", name, loaded.error);
                return;
            }
            LoadedEffect* effect = new (m.pool, 8u) LoadedEffect();
            if (effect == nullptr) return;
            effect->payload = payload;
            effect->payloadSize = size;
            effect->archive = a.archive;
            effect->effect = loaded.effect;
            effect->name = name;
            effect->nodeCount = loaded.nodeCount;
            if (!m.instanceResourceMap.insert(payload, effect)) {
                delete effect;
                return;
            }
            ++a.added;
            nn::diag::LogVerbose(1, "efx: registered effect \"%s\" (%u node records)", name, loaded.nodeCount);
        },
        &add);
    if (!isArchive) {
        nn::diag::LogVerbose(0, "efx: the buffer registered as effects is not an archive");
        return 0;
    }
    instanceResources.push(pool, buffer);
    return add.added;
}

void ResourceManager::removeInstanceResources(const ks::fnd::DataBuf<void*>& buffer) {
    walkArchiveEntries(
        buffer,
        [](void* user, u32 tag, const char*, const u8*, u8* payload, u32) {
            if (tag != TagEfx) return;
            auto& m = *static_cast<ResourceManager*>(user);
            m.transactor.dispatch([payload](ResourceEventHandler& h) { h.onResourceRemoved(payload); });
            m.instanceResourceMap.erase(payload);
        },
        this);
    removeLeftovers(buffer.data);
    instanceResources.removeAll(buffer);
}

bool ResourceManager::overlapsRegistered(const void* archive, const u8* payload, u64 size) const {
    for (u32 b = 0; b < instanceResourceMap.getBucketCount(); ++b)
        for (auto* n = instanceResourceMap.getBucket(b)->first; n != nullptr; n = n->next) {
            const auto* e = static_cast<const LoadedEffect*>(n->value);
            if (e == nullptr || e->archive != archive) continue;
            const u8* p = static_cast<const u8*>(e->payload);
            if (payload < p + e->payloadSize && p < payload + size) return true;
        }
    return false;
}

void ResourceManager::removeLeftovers(const void* archive) {
    for (;;) {
        const void* left = nullptr;
        for (u32 b = 0; b < instanceResourceMap.getBucketCount() && left == nullptr; ++b)
            for (auto* n = instanceResourceMap.getBucket(b)->first; n != nullptr; n = n->next) {
                const auto* e = static_cast<const LoadedEffect*>(n->value);
                if (e != nullptr && e->archive == archive) {
                    left = e->payload;
                    break;
                }
            }
        if (left == nullptr) return;
        transactor.dispatch([left](ResourceEventHandler& h) { h.onResourceRemoved(left); });
        instanceResourceMap.erase(left);
    }
}

// A model of an archive as an entry of the graphics system's model database, when there is one:
// the particles of model emitters make their models from it and share its meshes.
static void makeModelEntry(NamedAsset& asset, ks::memory::MemoryPool* pool, const u8* data, u32 size) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::ModelDb* db = gfx != nullptr ? gfx->getModelDb() : nullptr;
    if (db == nullptr || data == nullptr || size == 0) return;
    ks::gfx::ModelCreateDesc desc;
    desc.resource = data;
    desc.resourceSize = size;
    desc.name = asset.name;
    desc.pool = pool;
    i32 id = db->findByResource(desc);
    if (id == -1) id = db->instantiate(desc);
    // The asset holds one use of the entry; its release gives it back.
    if (ks::gfx::Model* shared = id != -1 ? db->useForSharing(id) : nullptr)
        shared->releaseReference();
    else
        id = -1;
    asset.modelId = id;
    asset.modelData = data;
    asset.modelSize = size;
    nn::diag::LogVerbose(1, "efx: model entry %s: model database entry %d", asset.name, id);
}

// A picture of an archive as a texture of the graphics system, when there is one.
static i32 makeTexture(ks::memory::MemoryPool* pool, const char* name, const u8* data, u32 size) {
    ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance();
    ks::gfx::TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (db == nullptr || data == nullptr || size == 0 || !ks::gfx::RenderDev::getInstance().isReady()) return -1;
    ks::archive::CompressibleData resource({data, size}, true, pool);
    ks::gfx::TextureBtx* t = ks::gfx::createTextureBtx({&resource, pool, 0, 15, name});
    if (t == nullptr) return -1;
    t->addReference();
    const i32 extent[2] = {static_cast<i32>(t->getWidth()), static_cast<i32>(t->getHeight())};
    const u32 id = db->addInstance(t, name, extent);
    t->forgetSourceData();
    t->releaseReference();
    return id != ks::gfx::kInvalidTextureId ? static_cast<i32>(id) : -1;
}

const NamedAsset* ResourceManager::modelOf(const char* name) const {
    const NameTable::Position at = modelTable.find(name);
    return at.node != nullptr ? static_cast<const NamedAsset*>(at.node->value) : nullptr;
}

i32 ResourceManager::textureIdOf(const char* name) const {
    const NameTable::Position at = textureTable.find(name);
    return at.node != nullptr ? static_cast<const NamedAsset*>(at.node->value)->textureId : -1;
}

u32 ResourceManager::addAssetCaches(const ks::fnd::DataBuf<void*>& buffer) {
    struct Add {
        ResourceManager* self;
        u32 added = 0;
    } add{this};
    walkArchiveEntries(
        buffer,
        [](void* user, u32 tag, const char* name, const u8*, u8* payload, u32 size) {
            auto& a = *static_cast<Add*>(user);
            NameTable* table = tag == TagTex                    ? &a.self->textureTable
                               : tag == TagMdl || tag == TagAnm ? &a.self->modelTable
                                                                : nullptr;
            if (table == nullptr) return;
            if (const NameTable::Position at = table->find(name); at.node != nullptr) {
                ++static_cast<NamedAsset*>(at.node->value)->useCount;
                return;
            }
            NamedAsset* asset = NamedAsset::create(a.self->pool, name);
            if (asset == nullptr) return;
            asset->useCount = 1;
            if (tag == TagTex) asset->textureId = makeTexture(a.self->pool, name, payload, size);
            if (tag == TagMdl) makeModelEntry(*asset, a.self->pool, payload, size);
            if (tag == TagAnm) asset->modelData = payload, asset->modelSize = size;
            asset->addReference();
            if (table->insert(asset->name, asset)) ++a.added;
            asset->releaseReference();
        },
        &add);
    assetCaches.push(pool, buffer);
    return add.added;
}

void ResourceManager::removeAssetCaches(const ks::fnd::DataBuf<void*>& buffer) {
    walkArchiveEntries(
        buffer,
        [](void* user, u32 tag, const char* name, const u8*, u8*, u32) {
            auto& m = *static_cast<ResourceManager*>(user);
            if (tag == TagTex) m.textureTable.releaseByName(name);
            if (tag == TagMdl || tag == TagAnm) m.modelTable.releaseByName(name);
        },
        this);
    assetCaches.removeAll(buffer);
}

const LoadedEffect* ResourceManager::findEffect(const void* payload) const {
    const AddressTable::Position at = instanceResourceMap.find(payload);
    return at.node != nullptr ? static_cast<const LoadedEffect*>(at.node->value) : nullptr;
}

const void* ResourceManager::findPayloadByName(const char* name) const {
    if (name == nullptr) return nullptr;
    for (u32 b = 0; b < instanceResourceMap.getBucketCount(); ++b)
        for (auto* n = instanceResourceMap.getBucket(b)->first; n != nullptr; n = n->next) {
            const auto* e = static_cast<const LoadedEffect*>(n->value);
            if (e != nullptr && e->name != nullptr && std::strcmp(e->name, name) == 0) return e->payload;
        }
    return nullptr;
}

} // namespace ks::efx
