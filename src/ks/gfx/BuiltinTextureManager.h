#pragma once
// The graphics system's twelve built-in 2 x 2 textures that shaders and materials bind where a
// model or sprite supplies none, registered in the texture database as "_builtin_" + short name.
// The default environment cube stays bound to texture unit 76.
#include "common/Types.h"
#include "ks/archive/NameMap.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Gfx;
class MutableTexture;

class BuiltinTextureManager : public ks::fnd::UnCopyable {
public:
    static constexpr u32 White = 0;
    static constexpr u32 Black = 1;
    static constexpr u32 Gray = 2;
    static constexpr u32 NormalMapDefault = 3;
    static constexpr u32 TransparencyWhite = 4;
    static constexpr u32 TransparencyBlack = 5;
    static constexpr u32 EnvironmentCubeDefault = 6;
    static constexpr u32 White3D = 7;
    static constexpr u32 Black3D = 8;
    static constexpr u32 Gray3D = 9;
    static constexpr u32 TransparencyWhite3D = 10;
    static constexpr u32 TransparencyBlack3D = 11;
    static constexpr u32 Count = 12;
    static constexpr u32 EnvironmentCubeUnit = 76;

    struct InstanceInfo {
        i32 id = -1;
        MutableTexture* texture = nullptr; // one reference held
    };

    // Creates the twelve textures in the graphics system's texture database from `pool` and
    // binds the environment cube to unit 76. A texture that cannot be made keeps the id -1.
    BuiltinTextureManager(Gfx& gfx, ks::memory::MemoryPool* pool);
    ~BuiltinTextureManager();

    // The id of built-in texture `index`; -1 when it could not be made or past the table.
    i32 getTextureId(u32 index) const { return index < Count ? ids[index] : -1; }
    // By short name ("white"); -1 for a name it does not have.
    i32 findTextureId(const char* shortName) const;
    // The short name of built-in texture `index`; null past the table.
    static const char* getName(u32 index);

private:
    void createTexture(u32 index, const char* name, u32 width, u32 height, const u8 texel[4], u32 flags, u32 depth);

    Gfx& gfx;
    ks::memory::MemoryPool* pool;
    ks::archive::NameMap<InstanceInfo*> names;
    InstanceInfo infos[Count];
    i32 ids[Count] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The id of built-in texture `index` of the graphics system's manager; -1 without one.
i32 getBuiltinTextureId(u32 index);

// Binds an instance's texture to a device texture unit, or unbinds the unit when the id names
// no texture.
void bindTextureToUnit(Gfx& gfx, const i32& id, u32 unit);

} // namespace ks::gfx
