#pragma once
// The graphics core's built-in one-texel textures that renderers bind where a texture is
// missing: 0 "white", 1 "black", 2 "gray", 4 "transparencyWhite".
#include "common/Types.h"

namespace ks::gfx {

class BuiltinTextureManager {
public:
    static constexpr u32 White = 0;
    static constexpr u32 Black = 1;
    static constexpr u32 Gray = 2;
    static constexpr u32 TransparencyWhite = 4;
    static constexpr u32 Count = 9;

    // The texture instance id of built-in texture `index`, made in the graphics system's
    // texture database on first use; -1 for an index without a 2D texture, without a
    // graphics system or device, or when the database is full.
    static i32 getTextureId(u32 index);
    // The name of built-in texture `index`; null for an index without one.
    static const char* getName(u32 index);
};

} // namespace ks::gfx
