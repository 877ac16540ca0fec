#pragma once
// The battle cursor under a pointer: a ray pick through the collision world tells which cell,
// unit or map object lies under the pointer and how far the cursor moves; the capture that drags
// the cursor, pan mode, the route the pick asks about, the cell-from-hit rule, the edge scroll's
// steps and the grid look-ups the pick uses.
#include <memory>
#include <vector>

#include "common/Types.h"
#include "kivo/application/battle/OBJECT.h"

namespace Ov::Collision {
class KiCollision;
class KiCollisionResult;
} // namespace Ov::Collision

namespace Kivo::Application {

class Battle;
class MapGrid;
class UNIT;
struct CellBitMap;

struct BattlePointerControl {
    // 0 idle, 1 cursor moved by a click on a cell, 2 acting unit or object confirmed, 3 set by the
    // control job, 4 over the acting unit, 5 pan mode, 7 another unit confirmed, 8 cancel.
    i32 state = 0;
    f32 dragX = 0.0f, dragY = 0.0f;
    f32 scrollX = 0.0f, scrollY = 0.0f; // HUD pixels x 4 still to scroll
    u8 moved = 0;
    u8 onTarget = 0;
    u8 panEnded = 0;
    u8 hintShown = 0;
    u8 hover = 0;
    i16 hoverCell[2] = {};
    f32 hoverHeight = 0.0f;
    u8 hoverValid = 0;
    i16 lastHoverCell[2] = {};
    u32 hoverWord = 0;
    i16 lastUnitCell[2] = {};
    i16 unitCell[2] = {};
    f32 pressX = 0.0f, pressY = 0.0f;
    u8 captured = 0;
};

// The battle's pointer-input record: the speed a click sets, and the value the option set-up
// reads.
struct BattlePointerInput {
    f32 speed = 10.0f;
    u32 optionValue = 0;
};
extern BattlePointerInput g_battlePointerInput;
void SetPointerInputValue(u32 value);

struct PointerPickOptions {
    u8 allowCancel = 0;
    u8 surfaceOnly = 0;
    // The route the pick asks about: the cells the route object may go to.
    const CellBitMap* route = nullptr;
    const UNIT* routeUnit = nullptr;
    u8 confirmOnClick = 0;
};

// One hit of the ray pick: the body's kind bits and its index (a unit's slot, an object's list
// index), the point, the surface normal and the distance along the ray.
struct PointerHit {
    u32 kind = 0;
    u32 index = 0;
    f32 point[4] = {};
    f32 normal[4] = {};
    f32 distance = 0.0f;
};

namespace PointerHitKind {
inline constexpr u32 Surface = 0x1, Unit = 0x2, MapObject = 0x4, Cell = 0x8, SeenThrough = 0x20, DropItem = 0x40;
inline constexpr u32 SurfaceMask = 9, EveryMask = 79;
} // namespace PointerHitKind

struct HitCell {
    bool valid = false;
    i32 x = 0, y = 0;
};

// The cell a surface hit falls on, each side clamped into the map; a steep hit (a wall) below
// its cell's top is not a cell.
HitCell CellFromHit(const PointerHit& hit, const Battle& battle);
void SortHitsByDistance(std::vector<PointerHit>& hits);

// A cell with bit 15 set, a negative coordinate or one past the grid gives null.
OBJECT* GetCellObject(const MapGrid& grid, PackedCell cell);
OBJECT* GetUnitAtCell(const MapGrid& grid, PackedCell cell);

struct CellChoice {
    PackedCell cell;
    u8 enabled = 0;
    Vec4 position;
};
// The enabled choice nearest to the cell's world position (the first on a tie); 4 for none.
int NearestOfFourCells(const CellChoice choices[4], PackedCell cell);

// Whether the pointer has nothing queued: always so without a pointer in use.
bool IsPointerIdle(bool ignoreFlag);
// The pointer takes hold of the battle cursor: the grab shape until the capture ends.
void CapturePointer(BattlePointerControl& ctrl);
// Ends the capture; the drag's offset comes off the drawn pointer.
void ReleasePointerCapture(BattlePointerControl& ctrl);
// While in pan mode the pointer's moves pan the battle camera.
void EnterPanMode(BattlePointerControl& ctrl, Battle& battle);
void LeavePanMode(BattlePointerControl& ctrl, Battle& battle);
// State 4 while the pointer lies over the sprite standing at `pos`, else 0.
void IsOverActingUnit(BattlePointerControl& ctrl, const f32 pos[4]);
// Glues the drawn pointer to the dragged cursor at `cell` (nudged towards the hit at wx, wz);
// `pointer` is where the pointer is drawn, in the 1920 x 1080 space.
void DragCursor(BattlePointerControl& ctrl, PackedCell cell, const f32 pointer[2], f32 wx, f32 wz);
// Whether the route takes the cell: inside the route's cells, with a path from its unit.
bool ProbeRoute(Battle& battle, PackedCell cell, const CellBitMap* route, int mode, const UNIT* routeUnit);
// The pointer's shape from the battle: unless a feature's shape (9-11) shows, shape `n` when
// none was asked, a lower one was, or the default forces it.
void ApplyBattlePointerShape(i32 n);
// A window of the menus lies under the pointer (a pane that takes it) or holds its press.
bool MenusHoldPointer();
void ResetHover(BattlePointerControl& ctrl, bool keep);
// Sets the edge scroll from a cell near the screen's edge; the offset test's answer.
bool EdgeScrollFromCell(BattlePointerControl& ctrl, PackedCell cell);
// Pans the battle camera by at most the view's limit of what is left to scroll.
void EdgeScrollStep(BattlePointerControl& ctrl);

// The pick over a given hit list (nearest first once sorted): the cursor move it asks for,
// dy << 16 | dx as 16-bit values, or 0. `pointerMoved`/`click`/`cancel`/`held` come from the
// pointer's buttons this frame.
struct PointerButtons {
    bool click = false;
    bool cancel = false;
    bool held = false;
    bool menusHold = false; // the battle's menus hold the pointer (`MenusHoldPointer`)
};
// `firstKind`, when given, takes the kind bits of the nearest hit (0 for none).
u32 PickFromHits(BattlePointerControl& ctrl, Battle& battle, PackedCell cursor, const PointerPickOptions& options,
                 std::vector<PointerHit> hits, const PointerButtons& buttons, u32* firstKind = nullptr);
// The collision world's screen ray test (at the service's own screen point) seen through the
// active battle camera: the graphics manager's view and projection are the camera's for the test
// and are put back after it, whatever the frame's last draw list left there.
std::shared_ptr<Ov::Collision::KiCollisionResult> RayTestThroughBattleCamera(Ov::Collision::KiCollision& collision,
                                                                             f32 x, f32 y, u32 mask);
// The pick under the pointer: the collision world's ray test at the pointer's position, then
// `PickFromHits`. Nothing while the input is not the pointer's.
u32 PickUnderPointer(BattlePointerControl& ctrl, Battle* battle, PackedCell cursor, const PointerPickOptions& options,
                     u32* firstKind = nullptr);

// The player's pointer in the battle's cursor handlers, each frame: a click moves the cursor onto
// the cell picked under it; a press on the acting unit takes hold of the cursor, which then
// follows the pointer (scrolling the camera at the screen's edge) until the release; a press
// beside the map pans the camera until the release. True when the cursor moved.
bool MoveCursorByPointer(Battle& battle, const PointerPickOptions& options = {});

extern BattlePointerControl g_battlePointer;

} // namespace Kivo::Application
