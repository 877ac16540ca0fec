#pragma once
// The built-in shader symbols: names a program's symbols may carry that read the device's
// shader-visible state instead of a caller's value (matrices by index, the scene vectors, the
// texture slots). Two maps: 36 names in the first, 63 in the second.
#include "common/Types.h"

namespace ks::gfx {

struct RenderStateValues;
struct RenderStateBlock;
class TextureCoreBase;

struct BuiltinSymbol {
    // Where a built-in texture is bound in the device's state.
    enum TextureSource : u8 { NoTexture = 0, MaterialTexture = 1, MorphTexture = 2, TextureSlot = 3 };

    const char* name;
    u16 type;  // the built-in type number (0 where none is given)
    i32 field; // byte offset in the state values; -1 for textures and the bone palettes
    u16 size;  // bytes of the field
    u8 textureSource = NoTexture;
    u8 textureIndex = 0; // the unit, morph target or texture slot
};

constexpr u32 kBuiltinSymbolMaps = 2;
constexpr u16 kBuiltinTypePalette = 36; // "mPallet"

u32 getBuiltinSymbolCount(u32 map);
const BuiltinSymbol* getBuiltinSymbol(u32 map, u32 index);
// The entry of `name` in `map`, or null.
const BuiltinSymbol* findBuiltinSymbol(u32 map, const char* name);
// The state value a built-in reads: null for textures, the palettes and unknown names.
const void* resolveBuiltinSymbol(const BuiltinSymbol& symbol, const RenderStateValues& state);
// Where the device's state keeps the texture of a built-in texture name; null for the others.
const TextureCoreBase* const* resolveBuiltinTexture(const BuiltinSymbol& symbol, const RenderStateBlock& state);

} // namespace ks::gfx
