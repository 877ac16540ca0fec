#pragma once
// The graphics system's texture database, as far as finding textures by name goes: loaded names
// with their resource entries, the instance table, the texture groups with their archives, the
// extra archive list and the texture factories. One byte lock guards the tables.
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

// One group a request searches: its id and its index in the group table (-1 skips it).
struct TextureGroupRef {
    u32 groupId;
    u32 groupIndex;
};

struct TextureGroupList {
    u32 count;
    const TextureGroupRef* groups;
};

// An entry of the group table (and of the extra archive list): the archive its textures come
// from and the size pair given to textures made from it.
struct TextureGroupInfo {
    const void* archive;
    u64 archiveSize; // lookups never read past it
    i32 size[2];
};

// What the database knows of a loaded name.
struct ResourceEntry {
    u32 groupId;
    u8 flags; // bit 0: shared with requests of every group
    u32 instanceId;

    static constexpr u8 kAnyGroup = 0x01;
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
        u32 groups = 16;
        u32 extraArchives = 8;
        u32 nameBuckets = 64;
        u32 names = 256;
        u32 archiveResources = 32;
    };

    // An archive registered as a texture source: {entry index, flags}; -1 when none.
    struct ResourceRegistration {
        i32 id;
        u32 flags; // bit 0: listed
    };

    TextureDb() = default;
    ~TextureDb();

    // Takes every table from `pool`; false when it has not room for them.
    bool initialize(ks::memory::MemoryPool* pool, const Capacities& capacities);
    bool initialize(ks::memory::MemoryPool* pool) { return initialize(pool, Capacities{}); }
    void finalize();

    // Looks for a texture of that name in the group's archive ("tex" entries, name without
    // extension), then in its texture packs ("pac"/"BMT" entries holding an archive at their
    // alignment; the first pack in directory order that holds the name wins).
    FindResult findRes(const TextureGroupInfo& group, const char* name);

    // A loaded texture of that name when the request may share it; otherwise finds the data in
    // the request's groups (then the extra archives), creates the texture through the factories
    // and registers it. kInvalidTextureId when there is none.
    u32 findOrCreate(const TextureRequest& request);

    // Registers a texture under a name (copied) with a size pair; the instance holds one
    // reference to it and starts with a count of 1. kInvalidTextureId when no id or memory is free.
    // The lowest free id is taken; the name index keeps the first of equal names and leaves a name
    // unindexed when it is full.
    u32 addInstance(TextureRef* texture, const char* name, const i32 size[2]);
    u32 addInstance(TextureRef* texture, const char* name, const TextureResourceHolder& holder);
    // Drops one use of an instance; the last one frees it (and its texture reference) and
    // removes its name from the index. True when this call freed it.
    bool unrefInstance(u32 id);
    void releaseInstance(u32 id) { unrefInstance(id); }
    // The texture of an instance, no reference taken: {null, false} for -1, an empty slot or an
    // id past the table.
    TextureInstance getTextureInstance(i32 id);
    // The instance indexed under that whole name; kInvalidTextureId when none.
    u32 findInstanceByName(const char* name);
    // One more reference of a live instance; false for an id of none or a free entry.
    bool addInstanceReference(u32 id);
    const InstanceInfo* getInstance(u32 id) const;
    // The texture of an instance, read under the lock (no reference taken); null for an id of
    // none or a free entry.
    TextureRef* findInstanceTexture(u32 id);

    // The table slot `index` (false when out of range).
    bool setGroup(u32 index, const TextureGroupInfo& info);
    bool addExtraArchive(const TextureGroupInfo& info);

    // Registers an archive as a texture source; the same archive (pointer and size) again
    // gains a use and answers the same id. {-1, 0} for no archive or no free entry.
    ResourceRegistration addResource(const void* archive, u64 archiveSize, bool listed);
    // Drops one use; the last one frees the entry.
    void releaseResource(const i32& id);
    u32 getResourceUseCount(i32 id);
    // The archive of a registered texture source, as a group findRes searches (size pair 0);
    // false for -1 and entries not in use.
    bool getResourceArchive(i32 id, TextureGroupInfo* out);

    // Records a loaded name: its group, the any-group flag and its instance (kept by pointer).
    bool registerName(const char* name, u32 groupId, bool anyGroup, u32 instanceId);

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

    bool groupByIndex(u32 index, TextureGroupInfo* out);
    bool initializeArchiveResources(u32 capacity);
    void finalizeArchiveResources();

    struct ArchiveResource {
        ArchiveResource* next;
        ArchiveResource* prev;
        const void* archive;
        u64 archiveSize;
        u32 index;
        u32 flags;
        u32 useCount;
        ks::memory::MemoryPool* owner;
    };
    ArchiveResource* archiveResources = nullptr;
    u32 archiveResourceCapacity = 0;
    ArchiveResource* freeResources = nullptr;
    ArchiveResource* usedResources = nullptr;
    ArchiveResource* lastUsedResource = nullptr;
    ArchiveResource** listedResources = nullptr;
    u32 listedCount = 0;
    u32 listedCapacity = 0;

    ks::memory::MemoryPool* pool = nullptr;
    ks::archive::NameMap<ResourceEntry*> names;
    ks::archive::NameMap<InstanceInfo*> instanceNames;
    ResourceEntry* resourceEntries = nullptr;
    u32 resourceEntryCapacity = 0;
    u32 resourceEntryCount = 0;
    InstanceInfo** instances = nullptr;
    ks::fnd::DynamicBitSet instanceIds;
    u32 instanceCapacity = 0;
    TextureGroupInfo* groups = nullptr;
    u32 groupCapacity = 0;
    TextureGroupInfo* extraArchives = nullptr;
    u32 extraArchiveCapacity = 0;
    u32 extraArchiveCount = 0;
    std::atomic<u8> lock{0};
    std::atomic<u8> lookUpLock{0};
};

} // namespace ks::gfx
