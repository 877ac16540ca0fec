#pragma once
// What panes hand the layout renderers: the 32-byte layout vertex and the drawables (plain and
// nine-slice sprites) whose quads the renderers turn into one indexed triangle list.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/gfx/DrawingBatch.h"

namespace ks::gfx {
struct VertexLayout;
}

namespace ks::lyt {

struct LytVertex {
    f32 position[3];
    u32 color; // RGBA8, red in the low byte
    f32 texCoord[2];
    f32 localPosition[2];
};
static_assert(sizeof(LytVertex) == 32);

// Position, colour and one four-float attribute carrying texCoord and localPosition.
constexpr u32 kLytVertexFormatMask = 0x221;
const ks::gfx::VertexLayout& lytVertexLayout();

// clamp(c, 0, 1) x 255 per channel, rounded to nearest (ties to even).
u32 packLytColor(const f32 rgba[4]);

// The six indices of the quad whose first vertex is k: k, k+1, k+2, k+2, k+1, k+3.
inline void writeQuadIndices(u16* out, u32 k) {
    out[0] = static_cast<u16>(k);
    out[1] = static_cast<u16>(k + 1);
    out[2] = static_cast<u16>(k + 2);
    out[3] = static_cast<u16>(k + 2);
    out[4] = static_cast<u16>(k + 1);
    out[5] = static_cast<u16>(k + 3);
}

class LytDrawable : public ks::gfx::Drawable, public ks::fnd::IntrusiveRefCounter {
public:
    static constexpr u32 FlagMirrorY = 0x1;
    static constexpr u32 FlagHidden = 0x2;
    static constexpr u32 FlagDrawTransparent = 0x4; // drawn even when every corner alpha is 0
    static constexpr u32 FlagQuarterTurn = 0x8;
    static constexpr u32 FlagCachedValid = 0x20;
    static constexpr u32 FlagMirrorU = 0x40;
    static constexpr u32 FlagMirrorV = 0x80;

    // Drawn only through a layout renderer.
    void draw(ks::gfx::DrawContext&) override {}

    u32 flags = 0;
    f32 pivot[2] = {0.0f, 0.0f};
    f32 offset[2] = {0.0f, 0.0f};
    f32 rotation = 0.0f; // radians
    f32 depth = 0.0f;
    f32 size[2] = {0.0f, 0.0f};
    f32 uvOffset[2] = {0.0f, 0.0f};
    f32 cornerPositions[4][2] = {};
    u8 useCornerPositions = 0;
    u8 dirty = 1;
    // Top left, top right, bottom left, bottom right.
    f32 cornerColors[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    i32 textureId = -1;

    // Writes the four vertices of the local rectangle (x0, y0)-(x1, y1) with the texture
    // rectangle (uA, vA, uB, vB), applying the drawable's flags, pivot, offset, rotation, depth and
    // corner colours (interpolated over the drawable's whole size).
    void writeQuad(LytVertex* out, const f32 rect[4], const f32 uv[4]) const;
    bool anyCornerVisible() const;
};

// One textured quad of the drawable's size, with up to two textures.
class LytSprite final : public LytDrawable {
public:
    f32 texRect[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // uA, vA, uB, vB
    i32 secondTextureId = -1;
};

// Nine quads: corners at their natural texel size, edges and centre stretched. `offset` is the
// position, `pivot` the centre, `cornerPositions` the custom outer corners (relative to the
// centre), all four slices of a row or column sharing `cornerColors`.
class LytNineSliceSprite final : public LytDrawable {
public:
    f32 sliceUvRects[9][4]; // row by row from the top left
    f32 textureSize[2] = {0.0f, 0.0f};
    u16 samplerWords[2] = {0, 0};
    u32 vertexCount = 0;
    LytVertex cachedVertices[36];

    LytNineSliceSprite();
    // The width and height slice 0-8 takes in a sprite of this size.
    void sliceSize(u32 slice, f32 out[2]) const;
    // Writes slice 0-8's four vertices into the kept vertices.
    void buildSlice(u32 slice);
    // Every slice again; the kept vertices are then valid and the sprite clean.
    void rebuildCache();
};

// A row of character cells cut from one texture (digits 0-9 and eleven symbols). Its `size` is
// the cell size; the row is laid out from `offset` and moved by the horizontal alignment.
class LytNumberTexture final : public LytDrawable {
public:
    static constexpr u32 CellCount = 21;
    static constexpr u32 MaxCharacters = 63;

    struct InitParam {
        i32 textureId = -1;
        const f32 (*cellRects)[4] = nullptr; // CellCount rectangles
        u32 flags = 0;
        f32 cellSize[2] = {0.0f, 0.0f};
    };

    void initialize(const InitParam& init);
    // Width of the first k characters (k capped at the count); -spacing for none.
    f32 measure(u32 k) const;
    // 0-20, or -1 for a character that draws nothing.
    static i32 cellIndexOf(char c);
    // The quad of character `index`: 4 vertices, or 0 when its cell is outside the table.
    u32 writeVertices(LytVertex* out, u32 index) const;
    u32 characterCount() const { return characterLength; }
    // Cut to MaxCharacters.
    void setCharacters(const char* text);
    const char* getCharacters() const { return characters; }

    f32 alternateCornerColors[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    f32 spacing = 0.0f;
    f32 lineSpacing = 0.0f;
    i32 alignment[2] = {0, 1}; // horizontal, vertical: 0 start, 1 centre, 2 end
    u32 alternateColorCount = 0;
    f32 cellRects[CellCount][4] = {};
    char narrowCharacter = 0;
    f32 narrowWidth = 0.0f;
    f32 narrowHeight = 0.0f;
    i32 textureSize[2] = {0, 0};
    // The first and second sampler words, each two sampler values low byte first.
    u16 samplerWords[2] = {0, 0};

private:
    char characters[MaxCharacters + 1] = {};
    u32 characterLength = 0;
};

// The sprite's quad; 4.
u32 buildSpriteQuad(const LytSprite& sprite, LytVertex* out);
// The four vertices of slice 0-8; 4, or 0 (nothing written) for an index above 8.
u32 buildNineSliceQuad(const LytNineSliceSprite& sprite, LytVertex* out, u32 slice);

} // namespace ks::lyt
