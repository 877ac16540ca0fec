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

    // Where the value comes from: nowhere (found by the symbol's binding), the field itself,
    // or the pointer the field holds.
    enum SourceMode : u8 { NoSource = 0, Direct = 1, Indirect = 2 };

    const char* name;
    u16 type;  // the built-in id (0 for plain parameters): selects how the value is brought up to date
    i32 field; // byte offset in the state values; -1 for textures and the bone palettes
    u16 size;  // bytes of the field
    u8 textureSource = NoTexture;
    u8 textureIndex = 0; // the unit, morph target or texture slot
    // 0 plain, 1 light array of the vertex table, 2 palette, 3 texture, 4 alpha test, 5 fog.
    u16 category = 0;
    u8 mode = Direct;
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
// Material and morph textures take the slot of the symbol's binding.
const TextureCoreBase* const* resolveBuiltinTexture(const BuiltinSymbol& symbol, const RenderStateBlock& state,
                                                    u32 binding);
// Where the device's state keeps the pointer an indirect built-in reads through; null for the others.
const f32* const* resolveBuiltinIndirect(const BuiltinSymbol& symbol, const RenderStateBlock& state);
// The table a stage's symbols are bound from: the vertex table for the vertex and geometry
// stages, the fragment table for the fragment stage.
constexpr u32 builtinSymbolMapOfStage(u32 stage) {
    return stage == 2 ? 1u : 0u;
}

} // namespace ks::gfx
