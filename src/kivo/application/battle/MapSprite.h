#pragma once
// Map sprites: the current frame of an object's sprite animation as camera-facing quads in world
// space. Every part of the frame gives an upright quad (what lies above the sprite's ground
// line) and a ground quad hinged at its lower edge (what lies below).
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
}

namespace Kivo::Application {

class MenuDynamicTexture;

// The camera's axes in world space that sprites face.
struct SpriteViewBasis {
    Vec4 right{1.0f, 0.0f, 0.0f, 0.0f};
    Vec4 up{0.0f, 1.0f, 0.0f, 0.0f};
    Vec4 forward{0.0f, 0.0f, -1.0f, 0.0f};
};
extern SpriteViewBasis g_spriteViewBasis;

// The axes of a camera pitched down by `pitch` and turned by `yaw` about the vertical.
void SetupViewBasis(f32 pitch, f32 yaw, SpriteViewBasis& basis = g_spriteViewBasis);
// The axes of a view matrix (row vectors, translation in the last row), as the scene draw
// hands it on: sprites then face the camera the frame is drawn with.
void SetViewBasisFromView(const f32 view[16], SpriteViewBasis& basis = g_spriteViewBasis);

void CopyMatrix44(f32 out[16], const f32 in[16]);
// Row-vector rotations of `m` by `angle` radians about x (pitch) and y (yaw).
void RotateMatrixPitch(f32 m[16], f32 angle);
void RotateMatrixYaw(f32 m[16], f32 angle);

// The host's 36-byte world vertex (format 256): position, w 1.0, two unused words, colour, u, v.
struct MapSpriteVertex {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 1.0f;
    f32 unused[2] = {};
    u32 colour = 0;
    f32 u = 0.0f;
    f32 v = 0.0f;
};
static_assert(sizeof(MapSpriteVertex) == 36);

constexpr i32 MapSpriteVertexFormat = 256;
constexpr u32 MapSpriteVerticesPerPart = 8;
// The ground quad's depth in sprite pixels before the view's factor.
constexpr f32 MapSpriteGroundDepth = 8.0f;

// The display's current frame record (its header at least inside the data); null otherwise.
const u8* SpriteFrameRecord(const ObjectDisplay& display);
// The part count of the display's current frame and its first part record; 0 and null when the
// frame record or its part table lies outside the animation data.
u32 SpriteFrameParts(const ObjectDisplay& display, const u8** parts);

// Eight vertices per part (upright strip, then ground strip) relative to the anchor, into `out`
// (room for 8 x parts). The ground quad's depth is 8 x f pixels, f = 2 x `viewTilt` clamped to
// [0.08, 1]. Answers the vertices written.
u32 BuildSpriteQuads(const ObjectDisplay& display, MapSpriteVertex* out, i32 textureWidth, i32 textureHeight, i32 uBase,
                     i32 vBase, f32 viewTilt = 0.5f, const SpriteViewBasis& basis = g_spriteViewBasis);
// The same with a fixed ground depth of `depth` pixels.
u32 BuildSpriteQuadsWithDepth(const ObjectDisplay& display, MapSpriteVertex* out, i32 textureWidth, i32 textureHeight,
                              i32 uBase, i32 vBase, i32 depth, const SpriteViewBasis& basis = g_spriteViewBasis);

// The world matrix at the anchor plus the display's offset, the depth, format 256 and two strips
// per part.
void DrawSpriteQuads(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, const Vec4& anchor,
                     const MapSpriteVertex* vertices, u32 vertexCount);
// Builds the quads in the frame's memory and draws them; nothing for a size of 0 or a frame
// without parts. Answers the parts drawn.
u32 DrawSpriteWithDepth(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, const Vec4& anchor,
                        i32 textureWidth, i32 textureHeight, i32 uBase, i32 vBase, i32 depth);

// The display's current frame at the anchor for a texture of `textureWidth` x `textureHeight`:
// the quads in the frame's memory, drawn as `DrawSpriteQuads` does. Nothing without animation
// data, for a size of 0, a frame without parts or when the frame memory is used up. Answers
// the parts drawn.
u32 DrawSpriteAnimFrame(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, const Vec4& position,
                        i32 textureWidth, i32 textureHeight, i32 uBase = 0, i32 vBase = 0);

// Dynamic texture slots of the battle's object sprites.
constexpr int ShadowSpriteTexture = 3;
constexpr int OverlaySpriteTexture = 5;
constexpr int GroundShadowTexture = 16;
// The fixed matrix the shadow sprite is laid on the ground with: the sprite's height falls
// straight down onto the ground, halved, so the shadow lies behind the feet.
extern const f32 ShadowSpriteBase[16];

// The draw state of every map sprite.
void SetMapSpriteDrawState(Ov::Graphics::CommandContext& context);
// The second sort word when non-zero, else the first.
i32 GetSpriteSortWord(const ObjectDisplay& display);
// The centre of the current frame's first part from the anchor, along the camera's right and up.
Vec4 GetSpriteCentreOffset(const ObjectDisplay& display, const SpriteViewBasis& basis = g_spriteViewBasis);
// The ground-plane offset under a sprite shifted by its pixel offsets.
Vec4 GetShadowOffset(const ObjectDisplay& display);

// Stencil presets of the outline passes (the back-end's opcode 0x3B).
constexpr i32 OutlineFillPresets[4] = {2, 3, 0, 1};
constexpr i32 OutlineRingPreset = 5;
constexpr i32 OutlineEndPreset = 6;
// The outline of a map sprite: with `withFill`, the sprite four times under presets 2, 3, 0, 1
// at its rounded position, then eight times under preset 5 moved by 2 / k pixels around it,
// then preset 6; both colours are `colour` meanwhile. Nothing for a disabled display or a size
// of 0. Answers the draws made.
u32 DrawSpriteOutline(ObjectDisplay& display, Ov::Graphics::CommandContext& context, const u32 colour[2], i32 width,
                      i32 height, i32 uBase, i32 vBase, bool withFill);
// The same passes in screen space, one pixel around, through DrawSpriteScreen at (x, y) with
// `scale`; the colour set before and white after.
u32 DrawSpriteOutlineSmall(ObjectDisplay& display, Ov::Graphics::CommandContext& context, u32 colour, i32 x, i32 y,
                           f32 scale);

// The current frame as screen rectangles (format 97, two corners each) at (x + ox, y + oy):
// each part and its texel window grown alike by a margin of 8 x scale texels (cut at the
// sheet's first row and column), mirrored with the display. Answers the parts drawn; nothing
// without data or when the frame memory is used up.
u32 DrawSpriteScreen(const ObjectDisplay& display, Ov::Graphics::CommandContext& context, i32 x, i32 y, f32 ox, f32 oy,
                     f32 scale, i32 uBase = 0, i32 vBase = 0);

// What a sprite entry of an order table carries.
struct SpriteDrawEntry {
    const ObjectDisplay* display = nullptr;
    const MenuDynamicTexture* texture = nullptr;
    Vec4 anchor;          // w = 0
    i32 value = 0;        // the depth value the frame draws with
    i16 paletteSlot = -1; // a palette slot the colours come from instead of the texture's own
    u8 ghost = 0;
    u8 alternate = 0;
};
constexpr i32 SpriteEntryMode = 152;
constexpr i32 SpriteEntryAlternateMode = 154;
// An entry of game order table `table` at the anchor, drawn by DrawSpriteEntry; false when
// the table is absent or full.
bool AddSpriteDrawEntry(const ObjectDisplay& display, const MenuDynamicTexture* texture, u32 table, const Vec4& anchor,
                        i32 value, bool ghost, bool alternate, i16 paletteSlot = -1);
// The entry's frame with its texture and palette (the palette slot's colours when it names a
// slot that holds some); a ghost entry draws it once more at 0.3.
void DrawSpriteEntry(Ov::Graphics::CommandContext& context, const SpriteDrawEntry& entry);

} // namespace Kivo::Application
