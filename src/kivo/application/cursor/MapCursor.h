#pragma once
// Map cursor picking: which cell of the battle map lies under the pointer, through ray tests of
// the collision service against the map's bodies; and the battle's cursor and view operations
// that the picking drives (committing a cell, the neighbour step, the camera scroll).
#include "common/Types.h"
#include "kivo/application/battle/Battle.h"

namespace Kivo::Application {

// Collision groups of the map's bodies.
constexpr u32 MapCellBodyMask = 0x01;
constexpr u32 MapLayeredCellBodyMask = 0x20;
constexpr u32 MapGroundBodyMask = 0x10;

// The pointer lives on a 1920 x 1080 layout screen.
constexpr f32 LayoutWidth = 1920.0f;
constexpr f32 LayoutHeight = 1080.0f;
// Edge hits are moved this far inside the map.
constexpr f32 MapEdgeInset = 0.001f;

struct MapCursorRecord {
    f32 own[2] = {};     // the cursor's own position
    f32 offsetA[2] = {}; // first offset vector
    f32 offsetB[2] = {}; // second offset vector
};

// Directions of the neighbour step, in the order the picking tries the neighbours.
enum CursorNeighbour : int { CursorDown = 0, CursorUp = 1, CursorLeft = 2, CursorRight = 3 };

// The battle view as the cursor moves it.
struct BattleCursorView {
    Vec4 cameraTarget;     // where the camera looks
    Vec4 cursorReference;  // the cursor position the camera follows
    f32 zoom = 1.0f;
    u8 cameraMoved = 0;
    u8 layeredBodies = 0;  // the map's cell bodies are in the layered group
    PackedCell committed;  // the cell last committed to the cursor
    u32 commitCount = 0;
    int lastNeighbourStep = -1;
    u32 neighbourSteps = 0;
};
extern BattleCursorView g_battleCursorView;

// What the picking leaves for the menu layer.
struct MenuCursorTarget {
    u8 valid = 0;
    f32 x = 0.0f;
    f32 height = 0.0f;
    f32 z = 0.0f;
    f32 scale = 0.0f;
    f32 own[2] = {};
};
struct MenuCursorLink {
    f32 pendingCameraOffset[2] = {};
    MenuCursorTarget target;
    u8 cameraMoved = 0;
};
extern MenuCursorLink g_menuCursorLink;

// The cursor's cell becomes `cell`.
void CommitCursorCell(MapCursorRecord& cursor, PackedCell cell);
// One step to a neighbour of the cursor's cell.
void StepCursorToNeighbour(MapCursorRecord& cursor, int direction);
// Scrolls the camera by the difference between the cursor's new and old reference positions.
void ScrollCameraToCursor(const Vec4& cursorPosition);
// Moves the camera target by (dx, dz).
void MoveCamera(f32 dx, f32 dz);

// Picks the cell under `pointer` (layout pixels): keeps `cell` when the ray meets its body,
// else moves to the ground hit's cell (a neighbour) or, off the map, to the nearest edge cell
// and scrolls the camera; `world` gets the cursor's world position. Nothing changes without a
// collision service, a map or a hit.
void PickMapCell(MapCursorRecord& cursor, const Battle* context, const f32 pointer[2], PackedCell& cell,
                 f32 world[4]);

} // namespace Kivo::Application
