#pragma once
// The coloured panels the battle lays over map cells (move ranges, areas, marked cells) and the
// small vector helpers the battle camera picks its ground point with.
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Graphics {
class CommandContext;
class Texture;
} // namespace Ov::Graphics

namespace Kivo::Application {

struct PanelAnimCounters;

// One vertex of a cell panel: texture coordinates, then the world position.
struct PanelVertex {
    f32 u, v, x, y, z;
};
static_assert(sizeof(PanelVertex) == 20);
constexpr u32 PanelVerticesPerCell = 6;
constexpr i32 PanelTrianglePrimitive = 18;
constexpr i32 PanelVertexFormat = 0x22; // f32 u, v, then f32 x, y, z
constexpr i32 PanelTextureFlag = 0x08;  // the state switch that samples the bound texture

// The part of the kind's overlay texture a cell shows this frame: kind 0 a scrolling strip whose
// phase follows the cell, 1 and 2 the rows of their ping-pong sequences (mirrored on the way
// back), 3 the whole texture.
struct PanelFrame {
    f32 u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
PanelFrame GetPanelFrame(u32 kind, i32 cx, i32 cy, const PanelAnimCounters& counters);

// The vertices of one cell's two triangles at the cell's terrain height plus `heightOffset`.
void BuildCellPanel(PanelVertex out[PanelVerticesPerCell], PackedCell cell, f32 height, const PanelFrame& frame);

// Panels over `count` cells in one draw of count x 6 vertices from the list's frame memory: the
// kind's texture, the colour (its alpha halved while the panels do not animate, kind 3 aside),
// depth written on request. Nothing for a count of 0 or less, or without frame memory.
void DrawCellPanels(Ov::Graphics::CommandContext& list, const PackedCell* cells, i32 count, u32 colour, bool depthWrite,
                    u32 kind, f32 heightOffset, Ov::Graphics::Texture* texture);

// Four panels of one cell about its centre, alike but for their texture frame: kind 0 the strip
// a quarter apart, kinds 1 and 2 this frame's row, kind 3 the whole texture. Single panels draw
// one of them by their cell's phase.
struct PanelQuads {
    const PanelVertex* quads[4] = {};
};
// The kind's render state (its texture, the colour, depth written on request) and the four
// quads in the list's frame memory; false without memory.
bool BuildPanelQuads(PanelQuads& quads, Ov::Graphics::CommandContext& list, u32 colour, bool depthWrite, u32 kind,
                     Ov::Graphics::Texture* texture);
// One panel at the cell, `heightOffset` over its ground: quad (cx + cy) & 3, or the panel
// renderer's outline `extra` when `useExtra` is set. Leaves the cell's translation in place.
void DrawPanelAt(Ov::Graphics::CommandContext& list, const PanelQuads& quads, i32 cx, i32 cy, u32 extra, bool useExtra,
                 f32 heightOffset);

// m x (v.x, v.y, v.z, 0) for a column-major matrix.
Vec4 TransformDirection(const f32 m[16], const Vec4& v);
// (a - b) with a's w.
Vec4 SubtractPoints(const Vec4& a, const Vec4& b);
// The point where the ray meets the plane: false (out unchanged) for a ray parallel to it.
bool IntersectRayPlane(Vec4& out, const Vec4& origin, const Vec4& direction, const Vec4& planePoint,
                       const Vec4& normal);

} // namespace Kivo::Application
