#pragma once
// The rules of the unit command menu's handlers: where the menu opens, what kind of action a
// command id selects, the facing chosen with the pad or the pointer, and the cells a
// teleport of target kind 4 may end on.
#include "common/Types.h"
#include "kivo/application/battle/MapCursorInput.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct CellBitMap;

// The codes a handler answers to the control job.
namespace ControlCode {
constexpr i32 MenuClosed = 4;
constexpr i32 MenuOpened = 5;
constexpr i32 Cancel = 5;
constexpr i32 ChooseMove = 6;
constexpr i32 MoveConfirmed = 7;
constexpr i32 ChooseRange = 8;
constexpr i32 ChooseTeleport = 9;
constexpr i32 TargetConfirmed = 10;
constexpr i32 ChooseFacing = 16;
constexpr i32 TurnOver = 18;
constexpr i32 ReopenRoot = 26;
constexpr i32 BackToFree = 27;
constexpr i32 Nothing = 29;
constexpr i32 FinishedMark = 1 << 16; // or-ed into the command root's code
} // namespace ControlCode

// Bits of the battle's control flags.
namespace ControlFlag {
constexpr u16 NoMenuAfterAction = 1u << 8;
constexpr u16 PointerPlaced = 1u << 11;
} // namespace ControlFlag

// Bits 0 and 1 and bit 2 or 3: the turn is in its facing step.
bool IsFacingStep(u16 controlFlags);

// The kind of the battle's current action reference that a command id selects.
u8 CommandActionKind(i32 commandId);

// Keeps a menu of `width` by `height` on the 1920 x 1080 screen.
void ClampMenuPosition(f32& x, f32& y, f32 width, f32 height);

// What the command menu's position is chosen from.
struct CommandMenuPlacement {
    bool pointerInput = false;
    u16 controlFlags = 0;
    f32 pointer[2] = {}; // 1920 x 1080 screen
    f32 menuSize[2] = {};
    const UNIT* unit = nullptr;
    u8 menuKind = 0;
    bool hasMapPoint = false;
    f32 mapPoint[2] = {}; // the map point's HUD position
};
// The pointer (clamped) unless bit 8 or 11 of the control flags keeps it; else over the unit's
// head (its HUD projection times 4, x + 80; (80, 0) when it projects behind the camera);
// else a map point of menu kind 3; else (1040, 480).
void GetCommandMenuPosition(const CommandMenuPlacement& placement, f32 out[2]);

// The facing from the pad: in a swapped view (2, or 0 with the reverse-cursor setting) up 2,
// down 0, left 1, right 3; otherwise up 3, down 1, left 2, right 0; no input keeps `current`.
u8 FacingFromPad(const DirectionalInput& input, u8 view, bool reverseCursor, u8 current);
// The facing toward the pointer (1920 x 1080, scaled to the HUD) from the unit's head at HUD
// position `head`; `heightOffset` is the map's height offset (1 counts as none). -1 keeps the
// facing.
i32 FacingFromPointer(const f32 head[2], const f32 pointer[2], u8 view, i32 heightOffset);

// The cells a unit may teleport to beside `target` (target kind 4): its four neighbours inside
// the map that hold no unit and whose terrain the mover can enter.
void BuildNeighbourTeleportArea(const Battle& battle, const UNIT& mover, const UNIT& target, CellBitMap& out);

} // namespace Kivo::Application
