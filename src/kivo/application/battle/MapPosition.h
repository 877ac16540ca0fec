#pragma once
// Conversions between map cells, world positions and the 480 x 270 HUD space; the point of an
// object the camera and the HUD aim at; the projection of the map's bounds for the overhead
// views. Matrices are column-major: element (row r, column c) is m[4c + r].
#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Kivo::Application {

constexpr f32 HudWidth = 480.0f;
constexpr f32 HudHeight = 270.0f;

// The current map's width and depth in cells.
int GetMapWidth();
int GetMapHeight();
// The cell's world position when it lies on the current map (valid 1); else (0, 0, 0, 0) and
// valid 0.
Vec4 CellToWorldChecked(PackedCell cell, u8* valid);
// A height-table value in world units.
f32 CellWorldHeight(const i16 table[32][32], int x, int y);

// Projects `pos` through the battle camera's view-projection; false (and `out` untouched)
// without `out` or when the point lies behind the camera.
bool ProjectToHud(f32 out[2], const Vec4& pos);
// The same through a given view-projection.
bool ProjectToHud(f32 out[2], const Vec4& pos, const f32 viewProjection[16]);
// The point in the 1920 x 1080 layout space: the HUD projection times 4, (0, 0) when the
// point does not project.
void GetObjectPosition4(f32 out[2], const Vec4& pos);
// How far the cell's centre lies outside the safe area given by the view's margins (shares of
// the HUD width and height); false when the cell projects behind the camera.
bool ScreenEdgeOffset(f32 marginX, f32 marginY, i16 out[2], PackedCell cell);
// Kind 0 ground under the object, 1 as it stands, 2 one height step up, 3 three, 4 its own
// height, 5 its top less one step (half a step for low objects), 6 its sprite's offset.
Vec4 GetObjectRenderPosition(const OBJECT& object, int kind);
// HUD rectangle (left, right, top, bottom) of the map's bounding box with corners a and b.
void ProjectMapBounds(f32 rect[4], const Vec4& a, const Vec4& b, const f32 matrix[16]);
// How far the map's HUD rectangle may still move before an empty border shows.
void MapViewSlack(f32* slackX, f32* slackY, const f32 rect[4]);
// For each of `count` points in normalised device coordinates: the world point at `height` on
// the line of sight through it (left as it is where the line runs level).
void UnprojectToHeight(Vec4* out, const Vec4* ndc, const f32 matrix[16], f32 count, f32 height);

} // namespace Kivo::Application
