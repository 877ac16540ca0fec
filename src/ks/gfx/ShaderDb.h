#pragma once
// Shader archive registration by group name, and the render device's shader clock.
#include "common/Types.h"
#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/NameMap.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Shader;

// The families of shader groups, each with one variant scheme.
enum shader_kind : u8 {
    shader_kind_builtin = 0,
    shader_kind_builtin_pbr = 1,
    shader_kind_custom = 8,
};
inline constexpr u32 kShaderKindLimit = 16;
inline constexpr u32 kShaderStageCount = 3;

// The name debug names print for a kind ("unkown" as the engine spells it).
const char* shaderKindName(u32 kind);

// kind << 28 | stage << 24 | variant key (kinds 0 and 1) or registry index (kind 8).
using ShaderId = u32;
inline constexpr ShaderId kNoShaderId = 0xFFFFFFFFu;
constexpr ShaderId makeShaderId(u32 kind, u32 stage, u32 key) {
    return (kind << 28) | ((stage & 0xFu) << 24) | (key & 0xFFFFFFu);
}

using ShaderGroupRef = ks::fnd::IntrusiveRefCounter;

// The clock shaders animate with: seconds scaled by the graphics core's time scale, kept in
// [0, 100000].
struct ShaderClock {
    f32 clock = 0.0f;
    f32 lastDelta = 0.0f;

    void advance(f32 deltaSeconds, f32 timeScale);
};

class ShaderDb : public ks::fnd::UnCopyable {
public:
    // What a registered archive leaves in its map.
    struct ArchiveEntry {
        const void* payload; // the "SARC" payload
        u64 value;
        const void* archive;
        u64 archiveSize;
        ShaderGroupRef* group; // the database's one counted reference, or null
        bool refused;          // instantiation failed once; not tried again
    };

    // Builds a shader group from an archive and hands over its one reference, which the database
    // keeps; null when it cannot.
    using InstantiateGroupFunction = ShaderGroupRef* (*)(void* context, u32 kind, const void* archive, u64 archiveSize);
    // Drops the database's reference (the graphics system delays it by a display frame); without
    // one the reference is dropped at once.
    using ReleaseGroupFunction = void (*)(ShaderGroupRef* group);

    static constexpr u32 kMapsPerKind = 3;
    // Offset in the "SARC" payload of the byte that picks one of a kind's maps.
    static constexpr u64 kMapSelectorOffset = 264;

    ShaderDb() = default;
    // Finalises, then frees the adopted archives.
    ~ShaderDb();

    // The custom kind's maps (kind 8) hold `customGroupCapacity` groups (namesPerMap when 0),
    // every other map namesPerMap.
    bool initialize(ks::memory::MemoryPool* pool, u32 kindCount, u32 bucketCount = 32, u32 namesPerMap = 64,
                    u32 customGroupCapacity = 0);
    // Releases the groups and the maps. Adopted archives stay until the destructor, since
    // released groups may wait in delayed disposal and still point into them.
    void finalize();

    void setInstantiateGroup(InstantiateGroupFunction f, void* context = nullptr) {
        instantiateGroup = f;
        instantiateContext = context;
    }
    void setReleaseGroup(ReleaseGroupFunction f) { releaseGroup = f; }

    // Enters the archive under its group name (the zero-terminated text the "SARC" id 0 payload
    // starts with) in map kind * 3 + the payload's byte 264. A name already there stays as it
    // is. False when the archive has no such entry or the payload is too short for it.
    bool registerArchive(u32 kind, const void* archive, u64 value, bool instantiate, u64 archiveSize);

    const ArchiveEntry* find(u32 kind, u32 map, const char* groupName) const;

    // Room for an archive's bytes that the database is to keep (alignment 16); null when the
    // pool has none. Hand it to adoptArchive, or back with discardArchive.
    void* allocateArchive(u64 size);
    void discardArchive(void* bytes);
    // registerArchive over bytes from allocateArchive; when they went into a map the database
    // keeps them until it is destroyed (its groups point into them), otherwise they are freed
    // at once. False when the archive was refused or its name was taken already.
    bool adoptArchive(u32 kind, void* bytes, u64 size, bool instantiate);
    u32 getAdoptedArchiveCount() const { return adoptedCount; }
    // Keeps bytes from allocateArchive until the database goes, whatever points into them.
    void keepArchive(void* bytes);
    ks::memory::MemoryPool* getPool() const { return pool != nullptr ? pool : archivePool; }

    // The group registered under the name in the kind's map `variant`, instantiated on the first
    // request; null when no archive is registered there or it gives no group. The reference stays
    // the database's: a holder beyond the database adds its own.
    ShaderGroupRef* findGroup(u32 kind, const char* groupName, u32 variant);

    // Stores the shader under the id: the kind's registries are made on first use, the index
    // goes into the index map once and, below 65536, into the direct slot; the shader's data
    // address is remembered so it is never registered twice. False when there is no room.
    bool addShader(const ShaderId& id, Shader* shader, const void* data);
    // Registers a shader of a group: kinds 0 and 1 under their variant key (data registered
    // before answers its first id), kind 8 under the lowest free index of its stage's registry.
    // kNoShaderId for other kinds, a full registry or no room.
    ShaderId registerShader(u32 kind, u32 stage, u32 variantKey, const void* data, Shader* shader);
    // Index = id AND the registry's variant mask AND 0xFFFFFF, so key bits the archive does not
    // know are dropped. Null for an unknown id.
    Shader* getShader(ShaderId id) const;
    ShaderId findShaderId(const void* data) const;
    // The feature mask of the archive that filled the registry; 0xFFFFFFFF before.
    u32 getVariantMask(u32 kind, u32 stage) const;
    void setVariantMask(u32 kind, u32 stage, u32 mask);
    u32 getShaderCount(u32 kind, u32 stage) const;
    u32 getShaderCount() const;

private:
    using Map = ks::archive::NameMap<ArchiveEntry>;

    static constexpr u32 kDirectSlots = 65536;
    static constexpr u32 kIndexBuckets = 1024;
    static constexpr u32 kDataBuckets = 2048;
    struct IndexNode {
        IndexNode* next;
        u32 index;
        Shader* shader;
    };
    struct Registry {
        u64 used[kDirectSlots / 64];
        Shader* slots[kDirectSlots];
        IndexNode* byIndex[kIndexBuckets];
        u32 variantMask;
        u32 count;
    };
    struct DataNode {
        DataNode* next;
        u64 hash;
        u64 address;
        ShaderId id;
    };

    bool makeRegistries(u32 kind);
    Registry* registry(u32 kind, u32 stage) const {
        return kind < kShaderKindLimit && stage < kShaderStageCount ? registries[kind][stage] : nullptr;
    }
    void releaseRegistries();

    Registry* registries[kShaderKindLimit][kShaderStageCount] = {};
    DataNode** dataToId = nullptr;

    ks::memory::MemoryPool* pool = nullptr;
    Map* maps = nullptr;
    u32 mapCount = 0;
    InstantiateGroupFunction instantiateGroup = nullptr;
    void* instantiateContext = nullptr;
    ReleaseGroupFunction releaseGroup = nullptr;
    // Adopted archives, each behind a link to the next.
    struct AdoptedArchive {
        AdoptedArchive* next;
        u64 pad;
    };
    static_assert(sizeof(AdoptedArchive) == 16);
    ks::memory::MemoryPool* archivePool = nullptr;
    AdoptedArchive* adopted = nullptr;
    u32 adoptedCount = 0;

    void release(ShaderGroupRef* group) const;
};

} // namespace ks::gfx
