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
        ShaderGroupRef* group; // one counted reference, or null
    };

    // Builds a shader group from an archive; null when it cannot.
    using InstantiateGroupFunction = ShaderGroupRef* (*)(u32 kind, const void* archive, u64 archiveSize);

    static constexpr u32 kMapsPerKind = 3;
    // Offset in the "SARC" payload of the byte that picks one of a kind's maps.
    static constexpr u64 kMapSelectorOffset = 264;

    ShaderDb() = default;
    ~ShaderDb();

    bool initialize(ks::memory::MemoryPool* pool, u32 kindCount, u32 bucketCount = 32, u32 namesPerMap = 64);
    void finalize();

    void setInstantiateGroup(InstantiateGroupFunction f) { instantiateGroup = f; }

    // Enters the archive under its group name (the zero-terminated text the "SARC" id 0 payload
    // starts with) in map kind * 3 + the payload's byte 264. A name already there stays as it
    // is. False when the archive has no such entry or the payload is too short for it.
    bool registerArchive(u32 kind, const void* archive, u64 value, bool instantiate, u64 archiveSize);

    const ArchiveEntry* find(u32 kind, u32 map, const char* groupName) const;

private:
    using Map = ks::archive::NameMap<ArchiveEntry>;

    ks::memory::MemoryPool* pool = nullptr;
    Map* maps = nullptr;
    u32 mapCount = 0;
    InstantiateGroupFunction instantiateGroup = nullptr;
};

} // namespace ks::gfx
