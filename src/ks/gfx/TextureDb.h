#pragma once
// The graphics system's texture database: the instance table with its name index, the resource
// entries (texture groups over archives, each keeping the instances it created) and the texture
// factories. One byte lock guards instances, ids and the name index.
#include <atomic>

#include "common/Types.h"
#include "ks/archive/CompressibleData.h"
#include "ks/archive/NameMap.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

constexpr u32 kInvalidTextureId = 0xFFFFFFFFu;

using TextureRef = ks::fnd::IntrusiveRefCounter;

class Texture;
class TextureDb;

// The group an instance came from: a resource entry index (-1 = none) and its flags (bit 0:
// global, found by name whatever groups a request asks for).
struct TextureResourceHolder {
    i32 groupId;
    u32 groupFlags;
};
// {-1, 0}: not from a group.
const TextureResourceHolder& getDefaultResourceHolder();

// What getTextureInstance answers.
struct TextureInstance {
    Texture* texture;
    bool found;
};

// The groups a request searches: resource entry ids (-1 entries are skipped).
struct TextureGroupList {
    u32 count;
    const i32* groups;
};

// An archive findRes searches.
struct TextureGroupInfo {
    const void* archive;
    u64 archiveSize; // lookups never read past it
};

// The caller's description of a texture it wants.
struct TextureRequest {
    ks::archive::CompressibleData* resource; // already held: skips the archive search
    ks::memory::MemoryPool* pool;            // decompression
    const char* name;
    u32 flags;
    const TextureGroupList* groups;
    i32 size[2];
    u8 option;
};

// What a factory is handed.
struct TextureDescription {
    ks::archive::CompressibleData* resource;
    ks::memory::MemoryPool* pool;
    const char* name;
    u32 flags;
    const TextureGroupList* groups;
    i32 size[2];
    u8 option;
};

using TextureCreateFunction = TextureRef* (*)(const TextureDescription& description);
using TexturePredicate = bool (*)(const TextureDescription& description);

// A factory answers a texture holding one reference, which its caller takes over.
// Adds {create, predicate} at the end of the process-wide factory list (a null predicate
// accepts everything); a pair already listed is not added again. False when the list is full.
bool registerTextureFactory(TextureCreateFunction create, TexturePredicate predicate);
// Empties the factory list.
void clearTextureFactories();
// The texture of the first factory whose predicate accepts the description, or null.
TextureRef* createTextureFromFactories(const TextureDescription& description);

// The graphics system's database's texture of an id: {null, false} for -1, an empty slot, an id
// past the table, or without a graphics system.
TextureInstance getTextureInstance(const i32& id);
// Drops one use of an id; when that frees the instance, flags bit 0 hands its texture to the
// graphics system's delayed disposal (it goes two ticks later) instead of destroying it now.
void releaseTextureInstance(const i32& id, u32 flags);
// The same, then the id becomes -1 (an id of -1 is left alone).
void releaseTextureInstanceAndReset(i32& id, u32 flags);
// Always delayed, then the id becomes -1.
void releaseTextureInstanceHandle(i32& id);
// releaseTextureInstance on a given database.
void releaseTextureInstanceIn(TextureDb& db, i32 id, u32 flags);

class TextureDb : public ks::fnd::UnCopyable {
public:
    struct FindResult {
        const void* data;
        u32 size;
        bool found;
    };

    struct InstanceInfo {
        u32 id;
        i32 refCount;        // uses: how many holders own the id
        TextureRef* texture; // one counted reference
        i32 size[2];
        char* name; // copy, in the same block
        i32 groupId;
        u32 groupFlags;
        u32 nameHash; // of the name without its last extension
    };

    struct Capacities {
        u32 instances = 256;
        u32 resources = 1024;
    };

    // An archive registered as a texture group: {entry id, flags}; -1 when none.
    struct ResourceRegistration {
        i32 id;
        u32 flags; // bit 0: global
    };

    TextureDb() = default;
    ~TextureDb();

    // Takes every table from `pool`; false when it has not room for them.
    bool initialize(ks::memory::MemoryPool* pool, const Capacities& capacities);
    bool initialize(ks::memory::MemoryPool* pool) { return initialize(pool, Capacities{}); }
    // Releases each group's instances, then every table; instances still held elsewhere drop
    // their texture references last.
    void finalize();

    // Looks for a texture of that name in the group's archive ("tex" entries, name without
    // extension), then in its texture packs ("pac"/"BMT" entries holding an archive at their
    // alignment; the first pack in directory order that holds the name wins).
    FindResult findRes(const TextureGroupInfo& group, const char* name);

    // An instance of that name from a group the request names, or a global one, gains a use;
    // otherwise the data is found in the request's groups, then the global groups, the texture
    // is created through the factories and registered. The caller owns one use of the answer;
    // an instance made from a group also holds one use of that group's, which goes when the group
    // is released. kInvalidTextureId when there is none.
    u32 findOrCreate(const TextureRequest& request);

    // Registers a texture under a name (copied); the instance holds one reference to it and
    // starts with one use. kInvalidTextureId when no id or memory is free. The lowest free id is
    // taken; the name index keeps the first of equal names and leaves a name unindexed when it is
    // full.
    u32 addInstance(TextureRef* texture, const char* name, const i32 size[2]);
    u32 addInstance(TextureRef* texture, const char* name, const TextureResourceHolder& holder);
    // Drops one use of an instance; the last one frees it (and its texture reference) and
    // removes its name from the index. True when this call freed it.
    bool unrefInstance(u32 id);
    // The texture of an instance, no reference taken: {null, false} for -1, an empty slot or an
    // id past the table.
    TextureInstance getTextureInstance(i32 id);
    // The instance indexed under that whole name; kInvalidTextureId when none.
    u32 findInstanceByName(const char* name);
    // One more use of a live instance; false for an id of none or a free entry.
    bool addInstanceReference(u32 id);
    const InstanceInfo* getInstance(u32 id) const;
    // The texture of an instance, read under the lock (no reference taken); null for an id of
    // none or a free entry.
    TextureRef* findInstanceTexture(u32 id);

    // Registers an archive as a texture group (global: searched by every name look-up); the
    // same archive (pointer and size) again gains a use and answers the same id. {-1, 0} for no
    // archive or no free entry.
    ResourceRegistration addResource(const void* archive, u64 archiveSize, bool global);
    // Drops one use; the last one unlists the group and drops one use of every instance it
    // created (instances also held elsewhere stay).
    void releaseResource(const i32& id);
    u32 getResourceUseCount(i32 id);
    // The archive of a group; false for -1 and free entries.
    bool getResourceArchive(i32 id, TextureGroupInfo* out);
    // How many instances a group has created; 0 for -1 and free entries.
    u32 getResourceInstanceCount(i32 id);

private:
    class Lock {
    public:
        explicit Lock(std::atomic<u8>& byte);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        std::atomic<u8>& byte;
    };

    // A texture group: an archive and the instances made from it.
    struct ResourceEntry {
        ResourceEntry* next;
        ResourceEntry* prev;
        const void* archive;
        u64 archiveSize;
        i32 id;  // -1: free
        u8 flags; // bit 0: listed as global
        i32 refCount;
        i32* instanceIds;
        u32 instanceCount;
        u32 instanceCapacity;
    };

    bool initializeResources(u32 capacity);
    void finalizeResources();
    bool groupArchive(i32 id, TextureGroupInfo* out);
    bool recordGroupInstance(i32 group, u32 instanceId);
    void unlink(ResourceEntry*& head, ResourceEntry*& tail, ResourceEntry* e);
    void append(ResourceEntry*& head, ResourceEntry*& tail, ResourceEntry* e);

    ResourceEntry* resources = nullptr;
    u32 resourceCapacity = 0;
    ResourceEntry* activeHead = nullptr;
    ResourceEntry* activeTail = nullptr;
    ResourceEntry* freeHead = nullptr;
    ResourceEntry* freeTail = nullptr;
    ResourceEntry** globalResources = nullptr;
    u32 globalCount = 0;
    u32 globalCapacity = 0;

    ks::memory::MemoryPool* pool = nullptr;
    ks::archive::NameMap<InstanceInfo*> instanceNames;
    InstanceInfo** instances = nullptr;
    ks::fnd::DynamicBitSet instanceIds;
    u32 instanceCapacity = 0;
    std::atomic<u8> lock{0};
    std::atomic<u8> lookUpLock{0};
};

} // namespace ks::gfx
