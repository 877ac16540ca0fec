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
    ~ShaderDb();

    bool initialize(ks::memory::MemoryPool* pool, u32 kindCount, u32 bucketCount = 32, u32 namesPerMap = 64);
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

    // The group registered under the name in the kind's map `variant`, instantiated on the first
    // request; null when no archive is registered there or it gives no group. The reference stays
    // the database's: a holder beyond the database adds its own.
    ShaderGroupRef* findGroup(u32 kind, const char* groupName, u32 variant);

private:
    using Map = ks::archive::NameMap<ArchiveEntry>;

    ks::memory::MemoryPool* pool = nullptr;
    Map* maps = nullptr;
    u32 mapCount = 0;
    InstantiateGroupFunction instantiateGroup = nullptr;
    void* instantiateContext = nullptr;
    ReleaseGroupFunction releaseGroup = nullptr;

    void release(ShaderGroupRef* group) const;
};

} // namespace ks::gfx
