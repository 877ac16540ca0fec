// The texture database's look-up and creation path. It lives with the archive code because
// everything it does is searching archives and inflating what it finds.
#include <algorithm>
#include <cstring>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/MemoryPool.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "nn/os/Thread.h"

namespace ks::gfx {
namespace {

struct TextureFactory {
    TextureCreateFunction create;
    TexturePredicate predicate;
};

constexpr u32 kFactoryCapacity = 32;

struct FactoryList {
    TextureFactory entries[kFactoryCapacity];
    u32 count;
    std::atomic<u8> lock;
};

// Built on first use.
FactoryList& factories() {
    static FactoryList list{};
    return list;
}

void spinLock(std::atomic<u8>& byte) {
    while (byte.exchange(1, std::memory_order_acquire) != 0)
        nn::os::YieldThread();
}
void spinUnlock(std::atomic<u8>& byte) {
    byte.store(0, std::memory_order_release);
}

// Looks into the texture packs of an archive ("pac" and "BMT" entries): the nested archive
// starts at the first multiple of the pack's 16-bit alignment (at byte 4) at or after byte 8.
// The first pack that holds the name stops the walk.
class Traverser_texture : public ks::archive::ArchiveAccessor::Traverser {
public:
    explicit Traverser_texture(const char* name) : name(name) {}

    bool match(const ks::archive::ArchiveRecord& record, const ks::archive::ArchiveEntryHeader& header) override {
        if (record.type != ks::archive::kTypePac && record.type != ks::archive::kTypeBMT) return false;
        if (header.payload == nullptr || header.size < 8) return false;
        const u8* pack = static_cast<const u8*>(header.payload);
        const u64 step = std::max<u64>(ks::util::loadLE16(pack + 4), 1);
        const u64 at = (8 + step - 1) / step * step;
        if (at >= header.size) return false;
        const u64 nestedSize = header.size - at;
        if (!ks::archive::isValidArchive(pack + at, nestedSize)) return false;
        ks::archive::FoundEntry inner{};
        if (!ks::archive::findByName(pack + at, inner, name, ks::archive::kTypeTex, false, 0, nestedSize)) return false;
        data = inner.data;
        size = inner.size;
        return true;
    }

    const char* name;
    const void* data = nullptr;
    u32 size = 0;
};

bool requestHasGroup(const TextureGroupList* list, i32 groupId) {
    if (list == nullptr || list->groups == nullptr || groupId < 0) return false;
    for (u32 i = 0; i < list->count; ++i)
        if (list->groups[i] == groupId) return true;
    return false;
}

} // namespace

bool registerTextureFactory(TextureCreateFunction create, TexturePredicate predicate) {
    FactoryList& list = factories();
    if (create == nullptr) return false;
    spinLock(list.lock);
    bool listed = false;
    for (u32 i = 0; i < list.count && !listed; ++i)
        listed = list.entries[i].create == create && list.entries[i].predicate == predicate;
    const bool room = listed || list.count < kFactoryCapacity;
    if (!listed && room) list.entries[list.count++] = {create, predicate};
    spinUnlock(list.lock);
    return room;
}

void clearTextureFactories() {
    FactoryList& list = factories();
    spinLock(list.lock);
    list.count = 0;
    spinUnlock(list.lock);
}

TextureRef* createTextureFromFactories(const TextureDescription& description) {
    FactoryList& list = factories();
    spinLock(list.lock);
    TextureFactory chosen{nullptr, nullptr};
    for (u32 i = 0; i < list.count; ++i) {
        const TextureFactory& f = list.entries[i];
        if (f.predicate == nullptr || f.predicate(description)) {
            chosen = f;
            break;
        }
    }
    spinUnlock(list.lock);
    return chosen.create != nullptr ? chosen.create(description) : nullptr;
}

TextureDb::Lock::Lock(std::atomic<u8>& b) : byte(b) {
    spinLock(byte);
}
TextureDb::Lock::~Lock() {
    spinUnlock(byte);
}

TextureDb::~TextureDb() {
    finalize();
}

bool TextureDb::initialize(ks::memory::MemoryPool* p, const Capacities& c) {
    finalize();
    if (p == nullptr || c.instances == 0) return false;
    pool = p;
    bool ok = instanceNames.initialize(p, c.instances, c.instances);
    if (ok) instances = static_cast<InstanceInfo**>(p->allocateZeroed(sizeof(InstanceInfo*) * u64(c.instances), 16));
    ok = ok && instances != nullptr && instanceIds.initialize(c.instances, p);
    if (ok) instanceCapacity = c.instances;
    ok = ok && initializeResources(c.resources);
    if (!ok) {
        finalize();
        return false;
    }
    return true;
}

void TextureDb::finalize() {
    if (pool == nullptr) return;
    finalizeResources();
    instanceNames.finalize();
    if (instances != nullptr) {
        for (u32 i = 0; i < instanceCapacity; ++i) {
            InstanceInfo* info = instances[i];
            if (info == nullptr) continue;
            if (info->texture != nullptr) info->texture->releaseReference();
            pool->free(info);
        }
        pool->free(instances);
    }
    instances = nullptr;
    instanceCapacity = 0;
    instanceIds.finalize();
    pool = nullptr;
}

TextureDb::FindResult TextureDb::findRes(const TextureGroupInfo& group, const char* name) {
    Lock guard(lookUpLock);
    if (name == nullptr || !ks::archive::isValidArchive(group.archive, group.archiveSize)) return {nullptr, 0, false};
    ks::archive::FoundEntry e{};
    if (ks::archive::findByName(group.archive, e, name, ks::archive::kTypeTex, false, 0, group.archiveSize))
        return {e.data, e.size, true};
    Traverser_texture nested(name);
    ks::archive::ArchiveAccessor::find(group.archive, e, nested, group.archiveSize);
    if (nested.data != nullptr) return {nested.data, nested.size, true};
    return {nullptr, 0, false};
}

const TextureResourceHolder& getDefaultResourceHolder() {
    static const TextureResourceHolder holder{-1, 0};
    return holder;
}

u32 TextureDb::addInstance(TextureRef* texture, const char* name, const i32 size[2]) {
    const u32 id = addInstance(texture, name, getDefaultResourceHolder());
    if (id != kInvalidTextureId) {
        Lock guard(lock);
        instances[id]->size[0] = size != nullptr ? size[0] : 0;
        instances[id]->size[1] = size != nullptr ? size[1] : 0;
    }
    return id;
}

u32 TextureDb::addInstance(TextureRef* texture, const char* name, const TextureResourceHolder& holder) {
    if (pool == nullptr || texture == nullptr) return kInvalidTextureId;
    const u64 nameBytes = name != nullptr ? std::strlen(name) + 1 : 0;
    Lock guard(lock);
    const auto slot = instanceIds.setFirstZero(0);
    if (!slot.found) return kInvalidTextureId;
    auto* info = static_cast<InstanceInfo*>(pool->allocate(sizeof(InstanceInfo) + nameBytes, 16));
    if (info == nullptr) {
        instanceIds.reset(slot.index);
        return kInvalidTextureId;
    }
    info->id = slot.index;
    info->refCount = 1;
    info->texture = texture;
    texture->addReference();
    info->size[0] = info->size[1] = 0;
    info->name = nullptr;
    info->groupId = holder.groupId;
    info->groupFlags = holder.groupFlags;
    info->nameHash = 0;
    if (name != nullptr) {
        info->name = reinterpret_cast<char*>(info + 1);
        std::memcpy(info->name, name, nameBytes);
        // The hash leaves the last extension out; the index keys the whole name.
        char* dot = std::strrchr(info->name, '.');
        if (dot != nullptr) *dot = '\0';
        info->nameHash = ks::archive::calcNameHash(info->name);
        if (dot != nullptr) *dot = '.';
        instanceNames.insert(info->name, info);
    }
    instances[slot.index] = info;
    return slot.index;
}

bool TextureDb::unrefInstance(u32 id) {
    InstanceInfo* dead = nullptr;
    {
        Lock guard(lock);
        if (id >= instanceCapacity || instances[id] == nullptr) return false;
        if (--instances[id]->refCount > 0) return false;
        dead = instances[id];
        // The first entry of that name goes, whichever instance it names.
        if (dead->name != nullptr) instanceNames.remove(dead->name);
        instances[id] = nullptr;
        instanceIds.reset(id);
    }
    // The texture may run arbitrary teardown: outside the lock.
    if (dead->texture != nullptr) dead->texture->releaseReference();
    pool->free(dead);
    return true;
}

u32 TextureDb::findInstanceByName(const char* name) {
    Lock guard(lock);
    const auto* node = instanceNames.find(name);
    return node != nullptr ? node->value->id : kInvalidTextureId;
}

bool TextureDb::addInstanceReference(u32 id) {
    Lock guard(lock);
    if (id >= instanceCapacity || instances[id] == nullptr) return false;
    ++instances[id]->refCount;
    return true;
}

const TextureDb::InstanceInfo* TextureDb::getInstance(u32 id) const {
    if (id >= instanceCapacity) return nullptr;
    return instances[id];
}

TextureRef* TextureDb::findInstanceTexture(u32 id) {
    Lock guard(lock);
    if (id >= instanceCapacity || instances[id] == nullptr) return nullptr;
    return instances[id]->texture;
}

u32 TextureDb::findOrCreate(const TextureRequest& request) {
    if (pool == nullptr) return kInvalidTextureId;

    // 1. An instance of that name from a group the request asks for, or a global one.
    if (request.name != nullptr) {
        Lock guard(lock);
        if (const auto* node = instanceNames.find(request.name)) {
            InstanceInfo* info = node->value;
            if ((info->groupFlags & 1u) != 0 || requestHasGroup(request.groups, info->groupId)) {
                ++info->refCount;
                return info->id;
            }
        }
    }

    // 2. Find the data: the request's own resource, else its groups, then the global ones.
    ks::archive::CompressibleData working({nullptr, 0}, false, nullptr);
    ks::archive::CompressibleData* resource = request.resource;
    TextureResourceHolder holder = getDefaultResourceHolder();
    if (resource == nullptr && request.name != nullptr) {
        auto tryGroup = [&](i32 group) {
            TextureGroupInfo info;
            if (!groupArchive(group, &info)) return false;
            const FindResult hit = findRes(info, request.name);
            if (!hit.found) return false;
            working.reset({hit.data, hit.size}, request.pool);
            resource = &working;
            holder = {group, 0};
            return true;
        };
        bool found = false;
        if (request.groups != nullptr && request.groups->groups != nullptr)
            for (u32 i = 0; i < request.groups->count && !found; ++i)
                found = tryGroup(request.groups->groups[i]);
        for (u32 i = 0; !found; ++i) {
            i32 group;
            {
                Lock guard(lock);
                if (i >= globalCount) break;
                group = globalResources[i]->id;
            }
            found = tryGroup(group);
            if (found) holder.groupFlags = 1;
        }
    }
    // 3. Nothing found: the working resource releases what it owns on the way out.
    if (resource == nullptr) return kInvalidTextureId;

    // 4. Create; the factory hands over one reference.
    const TextureDescription description{resource,       request.pool,
                                         request.name,   request.flags,
                                         request.groups, {request.size[0], request.size[1]},
                                         request.option};
    TextureRef* texture = createTextureFromFactories(description);
    if (texture == nullptr) return kInvalidTextureId;

    // 5. Register, and let the group hold a use of its own.
    const u32 id = addInstance(texture, request.name, holder);
    if (id != kInvalidTextureId) {
        {
            Lock guard(lock);
            instances[id]->size[0] = request.size[0];
            instances[id]->size[1] = request.size[1];
        }
        if (holder.groupId != -1 && recordGroupInstance(holder.groupId, id))
            nn::diag::LogVerbose(2, "gfx: texture \"%s\" is instance %u of texture group %d", request.name, id,
                                 holder.groupId);
    }
    texture->releaseReference();
    return id;
}

} // namespace ks::gfx
