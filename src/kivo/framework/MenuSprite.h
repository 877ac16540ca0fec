#pragma once
// How record draw objects put their sprites into a command list: each quad is one 96-byte
// block of four vertices {u, v, packed colour, x, y, 0} from the list's per-frame memory,
// top-left, top-right, bottom-left, bottom-right, drawn as a four-vertex strip. A chip
// texture with a palette for its current palette number draws through the palette look-up
// (the palette as uniform data); one without draws plain; no texture draws untextured (state
// flag 8 off). The graphics back-end reads a vertex format as the layout of its vertices, so
// all three record format 38, the float layout the blocks hold.
#include "common/Types.h"
#include "kivo/platform/RenderMath.h"
#include "kivo/framework/MenuDrawObject.h"

namespace Kivo::Framework {

struct ChipTexture;
struct PartsSprite;

inline constexpr i32 VertexFormatPalette = 38;
inline constexpr i32 VertexFormatSprite = 38;
inline constexpr i32 QuadPrimitive = 4;
inline constexpr u32 QuadBlockSize = 96;

MenuSpriteRect SpriteRect(const PartsSprite& sprite);
using Kivo::Platform::PackColor;

// Writes one quad block; corners and `colors` in vertex order.
void WriteQuadBlock(u8* block, const ChipTexture* chip, const MenuSpriteRect& rect, const f32 px[4], const f32 py[4],
                    const u32 colors[4]);
// The fixed palette of the darkening passes: entry 0 clear, every other black at alpha 48.
const u32* DarkenPalette();
inline constexpr int DarkenPasses = 8;

class SpriteBatch {
public:
    // Binds the chip texture and its palette and selects the vertex format. Corners go through
    // `matrix` (the draw state's screen transform) when there is one.
    SpriteBatch(Ov::Graphics::CommandContext& context, const ChipTexture* chip, u32 color,
                const f32* matrix = nullptr);
    void SetColor(u32 c);
    // One quad from the texel rectangle to the screen rectangle, at depth z.
    void Quad(const MenuSpriteRect& rect, f32 x0, f32 y0, f32 x1, f32 y1, f32 z);
    void Quad4(const MenuSpriteRect& rect, f32 x0, f32 y0, f32 x1, f32 y1, const u32 colors[4]);
    void QuadCorners(const MenuSpriteRect& rect, const f32 px[4], const f32 py[4], const u32 colors[4]);

private:
    Ov::Graphics::CommandContext& context;
    const ChipTexture* chip;
    u32 color;
    const f32* matrix;
};

// Corners through a row-vector transform (translation in elements 12 and 13); none for null.
void TransformCorners(const f32* m, f32 px[4], f32 py[4]);

} // namespace Kivo::Framework
