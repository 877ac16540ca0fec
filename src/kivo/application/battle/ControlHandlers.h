#pragma once
// The handlers the player's control jobs call once a frame: the command menu's decision, the
// step after an action, the move destination, the target range, the teleport destination, the
// cancel check and the facing that ends the turn. Each reads the frame's menu input state and
// answers a control code.
#include "common/Types.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/CommandHandlers.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/cell/CellBitMap.h"

namespace Kivo::Application {

class Battle;
class UNIT;
struct TurnContext;

// Bits of Battle::controlFlags the handlers use.
namespace ControlBit {
constexpr u16 Moved = 1u << 0;
constexpr u16 Acted = 1u << 1;
constexpr u16 SecondAction = 1u << 2;
constexpr u16 FacingAfterAction = 1u << 3;
constexpr u16 TurnEnds = 1u << 6;
constexpr u16 Intervention = 1u << 7;
constexpr u16 KeepMenuClosed = 1u << 8;
constexpr u16 MenuRoot = 1u << 9;
constexpr u16 BackReturnsToFree = 1u << 10;
constexpr u16 PointerPlaced = 1u << 11;
constexpr u16 RangeCancelled = 1u << 12;
constexpr u16 TurnStarted = 0x2000; // also: the menu opens at the unit
constexpr u16 CursorOnMove = 0x4000;
} // namespace ControlBit

// A decision of the command menu: a command id (0 none, 1 closed) and its two parameters.
struct CommandDecision {
    i16 command = 0;
    i16 first = -1;
    i32 second = -1;
};

// The player's control state of a battle record.
struct PlayerControlState {
    i32 controlState = 0; // 1 command menu, 2 unit picked, 3 map point picked, 4 locked
    u8 menuShown = 0;
    u8 menuRequest = 0;
    u8 movingMenu = 0;
    u8 headerOpen = 0;
    u8 headerKind = 0;
    CellBitMap selectable;    // where a move or teleport may end
    CellBitMap range;         // the chosen action's range
    COMMAND_ID command;       // the command being chosen
    CommandDecision decision; // the command menu's newest decision, as the command root took it
    MoveStep path[32] = {};
    u8 pathCount = 0;
    u8 facings[4] = {};
    u8 facingCount = 0;
    u8 leaveSubstate = 0; // every move, range and teleport job finishes
    u8 subTurn = 0;
    u8 mapPointMenu = 0; // free mode's map-point menu is up
};

// The handlers. Results are ControlCode values (the command root's with FinishedMark or-ed in).
i32 CommandMenuDecision(Battle& battle, bool reopen);
i32 NextStepAfterAction(UNIT* unit, Battle& battle, TurnContext& turn, bool reopen);
i32 CommandRootHandler(Battle& battle, TurnContext& turn);
i32 MoveDestinationHandler(Battle& battle, TurnContext& turn);
i32 TargetRangeHandler(Battle& battle, TurnContext& turn);
i32 TeleportHandler(Battle& battle, TurnContext& turn);
// 5 after cancelling (the cancel handler has run), -1 otherwise.
i32 CancelCheck(Battle& battle);
void CancelHandler(Battle& battle);
// 1 when free mode opens the command menu (decide on the active unit), 0 to stay.
i32 FreeModeHandler(Battle& battle);
// The facing entry, the facing record, then the turn's pending record closed.
void FinishTurnWithFacing(Battle& battle, TurnContext& turn);
// The turn's pending record applied and cleared.
void ApplyTurnPending(TurnContext& turn);
// The unit's movement area becomes the selectable area.
void ShowMovementArea(Battle& battle, const UNIT* unit);
// The command's kind, parameters and range from the active unit's cell.
void SelectCommand(Battle& battle, i32 command, i32 first, i32 second);
void ShowActionHeader(Battle& battle, u8 kind);
void CloseActionHeader(Battle& battle);
// Puts the unit back where it stood before its move (the turn log's move entry and the move
// result removed, the area shown again).
void UndoBattleMove(Battle& battle, TurnContext& turn);

} // namespace Kivo::Application
