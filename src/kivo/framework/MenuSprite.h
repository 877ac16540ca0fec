#pragma once
// How draw objects without a layout pane of their own put their sprites into a command list:
// every operation turns a rectangle or quad into one vertex block of the frame's memory and one
// draw command, with the vertex format of its layout:
//   102  float u, v, colour, float x, y, z     (textured, coloured)
//    97  u16 u, v, float x, y, z               (textured, constant colour)
//   100  colour, float x, y, z                 (coloured)
//    96  float x, y, z                         (plain)
// Primitive 6 is an axis-aligned rectangle from two corners, 4 a four-vertex strip. This
// host's shaders sample in 0..1, so the float texture coordinates are the texel rectangle
// divided by the bound chip texture's size; the 16-bit ones stay texels.
#include "common/Types.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/platform/RenderMath.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Framework {

struct ChipTexture;
struct PartsSprite;
struct MenuDrawState;

inline constexpr i32 SpriteFormatTexturedColored = 102;
inline constexpr i32 SpriteFormatTextured = 97;
inline constexpr i32 SpriteFormatColored = 100;
inline constexpr i32 SpriteFormatPlain = 96;
// What the binding selects before the operation's own format: textured and coloured, minus 1
// without a texture, minus 4 without colours.
inline constexpr i32 SpriteBindFormat = 85;
inline constexpr i32 SpritePrimitiveRect = 6;
inline constexpr i32 SpritePrimitiveQuad = 4;

// Column-major 4 x 4 (element (r, c) at 4c + r), the corners the draw objects pass to
// DrawQuadVertices, the colour of sprites without vertex colours and the two alpha bytes the
// draw objects multiply into theirs.
struct MenuSpriteContext {
    f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 corners[4][3] = {};
    u32 defaultColor = 0xFFFFFFFFu;
    u8 alpha[2] = {255, 255};
};

// The context of a window's draw state: its screen transform (identity without one), its
// modulated colour and its alpha and brightness.
MenuSpriteContext SpriteContextOf(const MenuDrawState& state);

struct SpriteCorner {
    f32 x = 0, y = 0, z = 0, w = 1;
};
// The shared scratch corners: the operations write x and y; z and w are the draw objects'.
SpriteCorner* SpriteCorners();

struct SpriteTextureBinding {
    const ChipTexture* slot = nullptr;
    i32 sampler = -1; // -1 keeps the current sampler
};

// Texels, left, top, right, bottom.
struct SpriteUv {
    u16 uL = 0, vT = 0, uR = 0, vB = 0;
};
inline SpriteUv SpriteUvOf(const MenuSpriteRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

// Entries 0-3 belong to the texture corners (uL, vT), (uL, vB), (uR, vT), (uR, vB).
struct SpriteColors {
    u32 c[4] = {};
};
inline SpriteColors SpriteColorsOf(u32 color) {
    return {{color, color, color, color}};
}

void BindSpriteTexture(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                       const SpriteTextureBinding* binding, const SpriteColors* colors);
void DrawTexturedRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                      const SpriteColors& colors);
void DrawTexturedRectNoBind(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                            const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                            const SpriteColors& colors);
void DrawColorRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context, i32 x0, i32 y0, i32 x1, i32 y1,
                   const SpriteColors& colors);
// Corners (x0, y0), (x0, y1), (x1, y0), (x1, y1) take (uL, vB), (uL, vT), (uR, vB), (uR, vT):
// y0 is the picture's lower edge.
void DrawTexturedQuad(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, i32 x0, i32 y0, i32 x1, i32 y1,
                      const SpriteColors& colors);
// Positions as given (no transform): p0-p3 are the corners of (uL, vT), (uL, vB), (uR, vT),
// (uR, vB). Without a binding nothing is bound; without colours the default colour is the
// constant colour.
// False when the frame had no room for the vertices (nothing drawn).
bool DrawQuadVertices(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, const f32 corners[4][3],
                      const SpriteColors* colors);

struct SpriteBox {
    i32 x = 0, y = 0, w = 0, h = 0;
};
void DrawTexturedRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, const SpriteBox& box,
                      const SpriteColors& colors);
void DrawTexturedRectNoBind(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                            const SpriteTextureBinding* binding, const SpriteUv& uv, const SpriteBox& box,
                            const SpriteColors& colors);
void DrawColorRect(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context, const SpriteBox& box,
                   const SpriteColors& colors);
void DrawTexturedQuad(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context,
                      const SpriteTextureBinding* binding, const SpriteUv& uv, const SpriteBox& box,
                      const SpriteColors& colors);

void ResetSpriteState(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context);
void SetSpriteStateMode(MenuSpriteContext& sprite, Ov::Graphics::CommandContext& context);

// The chip's palette for its current palette number as the draw's uniform data; nothing when
// the chip has none for it.
bool BindChipPalette(Ov::Graphics::CommandContext& context, const ChipTexture* chip);
// What a draw object's sprites bind: a loaded chip with its palette bound (in `storage`), or
// null with texturing off.
const SpriteTextureBinding* ChipBinding(Ov::Graphics::CommandContext& context, const ChipTexture* chip,
                                        SpriteTextureBinding& storage);

MenuSpriteRect SpriteRect(const PartsSprite& sprite);
using Kivo::Platform::PackColor;

// The fixed palette of the darkening passes: entry 0 clear, every other black at alpha 48.
const u32* DarkenPalette();
inline constexpr int DarkenPasses = 8;

// Corners through a row-vector transform (translation in elements 12 and 13); none for null.
void TransformCorners(const f32* m, f32 px[4], f32 py[4]);

} // namespace Kivo::Framework
