#include "kivo/application/battle/ControlHandlers.h"

#include "kivo/application/battle/BattlePointer.h"

#include <memory>

#include "kivo/application/battle/ActionCells.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleCamera.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/DropPlacement.h"
#include "kivo/application/battle/MapCursorInput.h"
#include "kivo/application/battle/MapPosition.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitTerrain.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/application/battlemenu/BattleCommandRequest.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/battlewin/BattleSystemMenu.h"
#include "kivo/application/hud/BattleCellPanel.h"
#include "kivo/application/hud/ActionForecastPanels.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/SoundEffects.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

using Kivo::Framework::g_menuInputState;
namespace Button = Kivo::Framework::MenuButton;

constexpr i32 DecideSound = 2;
constexpr i32 CancelSound = 3;
constexpr i32 CursorSound = 1;
constexpr i32 MenuSound = 26;
constexpr u8 MoveLogKind = 1;
constexpr u8 FacingLogKind = 6;
constexpr f32 MoveSpeed = 0.1f;
constexpr i32 FreeRow = 4;
constexpr i32 CommandRow = 5;
constexpr i32 MoveRow = 6;
constexpr i32 RangeRow = 8;
constexpr i16 CommandClose = 1;
constexpr i16 CommandMove = 2;
constexpr i16 CommandTakeBack = 3;
constexpr i16 CommandWait = 4;
constexpr i16 CommandFocusUnit = 17;
constexpr i16 CommandToActiveUnit = 48;
constexpr i16 CommandBack = 49;
constexpr i16 CommandBattleMenu = 50;
constexpr u8 TurnMenuKind = 0;
constexpr u8 MapPointMenuKind = 3;
constexpr i32 MapPointSound = 27;
constexpr u32 MenuInput = 0x400;      // the menu key (key slot 2)
constexpr u32 MapStatusInput = 0x100; // key slot 4
constexpr u32 TerrainNameWord = 30;

void Sound(i32 id) {
    Kivo::Framework::PlaySe(id, 0, true, 1.0f);
}

bool Triggered(u32 button) {
    return (g_menuInputState.trigger & button) != 0;
}

DirectionalInput PadDirections() {
    const u32 pressed = g_menuInputState.trigger | g_menuInputState.repeat;
    DirectionalInput d;
    d.up = (pressed & Button::Up) != 0;
    d.down = (pressed & Button::Down) != 0;
    d.left = (pressed & Button::Left) != 0;
    d.right = (pressed & Button::Right) != 0;
    return d;
}

UNIT* ActiveUnit(Battle& battle) {
    return battle.actingUnit;
}

// A headless run's record of the player's choice (verbose level 1), as the computer's is logged.
void LogPlayerAction(const UNIT& unit, const COMMAND_ID& command) {
    nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d): action %u:%u at (%d, %d)", unit.slot, unit.cell.SignedX(),
                         unit.cell.SignedY(), command.action.kind, command.action.id, command.target.SignedX(),
                         command.target.SignedY());
}

bool IsActionCommand(i32 id) {
    return (id >= 5 && id <= 9) || id == 12 || (id >= 19 && id <= 23) || id == 26 || id == 27;
}

// Moves the cursor by the pad's step; true when it moved.
bool MoveCursor(Battle& battle, const PointerPickOptions& pointerOptions = {}) {
    const u32 step = GetCursorStep(PadDirections(), 0, false, false, battle.cursorCell.SignedX(),
                                   battle.cursorCell.SignedY(), battle.MapWidth(), battle.MapHeight());
    if (step == 0) return MoveCursorByPointer(battle, pointerOptions);
    battle.cursorCell = PackedCell{static_cast<u16>(battle.cursorCell.SignedX() + CursorStepDx(step)),
                                   static_cast<u16>(battle.cursorCell.SignedY() + CursorStepDy(step))};
    battle.glideElapsed = 0;
    battle.glideLength = 10;
    Sound(CursorSound);
    return true;
}

void CursorToUnit(Battle& battle, const UNIT* unit) {
    if (unit == nullptr) return;
    battle.cursorCell = unit->cell;
    LookAtUnitByRule(battle, unit, 0, true, false);
}

void InstallRow(Battle& battle, i32 row) {
    if (const BattleControlMode* mode = GetBattleControlMode(row)) battle.controlMode = *mode;
}

bool CanOpenMenuFor(const UNIT* unit) {
    if (unit == nullptr || unit->inUse == 0) return false;
    LastingStatusFlags lasting;
    GetLastingStatusFlags(lasting, *unit);
    return lasting.computerControlled == 0;
}

// The drop items under units on the field carry their covered mark, the others not.
void RefreshCoveredMarks(Battle& battle) {
    for (DROP_ITEM& d : battle.dropItems)
        if (d.inUse != 0) d.covered = 0;
    for (const UNIT& u : battle.units)
        if (IsUnitOnField(&u)) MarkDropItemAtCell(battle.dropItems, u.cell);
}

// The closing step of the command menu: code 4 with the finished mark.
i32 ClosingStep(Battle&) {
    CloseCommandMenu();
    return ControlCode::MenuClosed | ControlCode::FinishedMark;
}

// The turn's command panel for the active unit, placed at it.
void OpenTurnMenu(Battle& battle, UNIT* unit, u16 extraFlags) {
    RequestCommandMenu(battle, unit, static_cast<u16>(battle.controlFlags | extraFlags), TurnMenuKind, false, -1.0f,
                       -1.0f);
}

UNIT* UnitOnCursorCell(Battle& battle) {
    const PackedCell c = battle.cursorCell;
    if (!battle.InsideMap(c.SignedX(), c.SignedY())) return nullptr;
    OBJECT* shown = battle.grid.At(c.x, c.y).shown;
    if (shown == nullptr || shown->IsUnit() == 0 || !IsUnitOnField(static_cast<UNIT*>(shown))) return nullptr;
    return static_cast<UNIT*>(shown);
}

void ShowCursorTerrainName(Battle& battle) {
    const PackedCell c = battle.cursorCell;
    if (!battle.InsideMap(c.SignedX(), c.SignedY())) return;
    const u8 attribute = battle.grid.At(c.x, c.y).attribute;
    const DataRow row = GetTerrainRow(attribute);
    const char* name = GetBattleTextByIndex(row.U16(TerrainNameWord));
    Sound(MapPointSound);
    MenuHelp::SetText(nullptr, 0, name, 255, true);
    nn::diag::LogVerbose(1, "battle: cell (%d, %d) is %s (terrain %u)", c.SignedX(), c.SignedY(), name, attribute);
}

// The map-point menu (kind 3) pops up at the cursor cell's place on the HUD.
void OpenMapPointMenu(Battle& battle) {
    u8 valid = 0;
    const Vec4 p = CellToWorldChecked(battle.cursorCell, &valid);
    f32 hud[2] = {-1.0f, -1.0f};
    if (valid != 0) ProjectToHud(hud, p);
    Sound(MapPointSound);
    RequestCommandMenu(battle, nullptr, battle.controlFlags, MapPointMenuKind, false, hud[0], hud[1]);
    battle.player.mapPointMenu = 1;
}

// The map-point menu's decision: the cursor commands move the cursor, a close goes back to
// free mode; what a deeper window would answer is not available yet.
i32 StepMapPointMenu(Battle& battle) {
    PlayerControlState& p = battle.player;
    CommandDecision d;
    if (!TakeCommandMenuDecision(d)) {
        if (!IsCommandMenuBusy()) p.mapPointMenu = 0; // closed without a decision
        return 0;
    }
    p.mapPointMenu = 0;
    switch (d.command) {
    case CommandClose:
    case CommandBack:
        break;
    case CommandFocusUnit: {
        UNIT* target = d.first >= 0 && d.first < BattleUnitCount ? &battle.units[d.first] : nullptr;
        if (target != nullptr && target->inUse != 0) CursorToUnit(battle, target);
        break;
    }
    case CommandToActiveUnit:
        CursorToUnit(battle, ActiveUnit(battle));
        break;
    case BattleCommand::FortuneRing:
        // The ring's tree already rewound the battle or put its moment back.
        break;
    default:
        nn::diag::LogVerbose(0, "battle: command %d is not available", d.command);
        break;
    }
    CloseCommandMenu();
    return 0;
}

} // namespace

void ShowMovementArea(Battle& battle, const UNIT* unit) {
    if (unit == nullptr || !IsUnitOnField(unit)) return;
    BestCostTable best;
    BuildUnitReachArea(battle.grid, *unit, best, battle.player.selectable);
    battle.player.range = CellBitMap{};
}

void ShowActionHeader(Battle& battle, u8 kind) {
    battle.player.headerOpen = 1;
    battle.player.headerKind = kind;
    // Kind 9 brings back the action last shown; the move and facing headers' texts come with
    // their text tables.
    if (kind == 9) ShowBattleActionHeader(GetBattleActionHeaderText(), GetBattleActionHeaderIcon(), false, true);
}

void CloseActionHeader(Battle& battle) {
    battle.player.headerOpen = 0;
    HideBattleActionHeader();
}

void ApplyTurnPending(TurnContext& turn) {
    // The unit's share of the record comes with the unit parameters' turn rules; here it is
    // closed.
    turn.pending[0] = turn.pending[1] = 0;
}

i32 CommandMenuDecision(Battle& battle, bool) {
    PlayerControlState& p = battle.player;
    p.menuRequest = 1;
    if (p.controlState == 4) return ControlCode::Nothing;
    UNIT* unit = ActiveUnit(battle);
    if (p.controlState == 2 || p.controlState == 3)
        p.menuShown = 0;
    else if (battle.cameraSkip == 0)
        CursorToUnit(battle, unit);
    if (IsFacingStep(battle.controlFlags)) return ControlCode::ChooseFacing;
    if (!IsCommandMenuBusy()) Sound(MenuSound);
    if (!CanOpenMenuFor(unit)) return ControlCode::MenuOpened;
    OpenTurnMenu(battle, unit, 0);
    battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::TurnStarted);
    if ((battle.controlFlags & ControlBit::KeepMenuClosed) != 0) return ControlCode::MenuOpened;
    ShowMovementArea(battle, unit);
    if (p.controlState == 1) p.menuShown = 1;
    return ControlCode::MenuOpened;
}

i32 NextStepAfterAction(UNIT* unit, Battle& battle, TurnContext& turn, bool reopen) {
    RefreshCoveredMarks(battle);
    if ((battle.controlFlags & ControlBit::TurnEnds) != 0 || (unit != nullptr && unit->inUse == 0)) {
        ApplyTurnPending(turn);
        battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::TurnEnds);
        return ControlCode::TurnOver;
    }
    return CommandMenuDecision(battle, reopen);
}

void SelectCommand(Battle& battle, i32 command, i32 first, i32 second) {
    PlayerControlState& p = battle.player;
    UNIT* unit = ActiveUnit(battle);
    p.command = COMMAND_ID{};
    p.command.action.Set(CommandActionKind(command), static_cast<u16>(first), static_cast<u16>(second));
    if (command == 11) p.command.action.spare = 1;
    p.range = CellBitMap{};
    if (unit == nullptr) return;
    p.command.target = unit->cell;
    auto list = std::make_unique<TargetCellList>();
    ShowActionRange(*list, p.range, battle, p.command.action, *unit);
}

i32 CommandRootHandler(Battle& battle, TurnContext&) {
    PlayerControlState& p = battle.player;
    battle.controlFlags = static_cast<u16>(battle.controlFlags & ~(ControlBit::KeepMenuClosed | 0x7000u));
    p.decision = CommandDecision{};
    i32 result = ControlCode::Nothing;
    UNIT* unit = ActiveUnit(battle);
    CommandDecision d;
    if (TakeCommandMenuDecision(d)) {
        p.decision = d;
        switch (d.command) {
        case CommandClose:
        case CommandBack:
            battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::PointerPlaced);
            result = ClosingStep(battle);
            if (p.subTurn != 0 || (battle.controlFlags & ControlBit::BackReturnsToFree) != 0)
                result = ControlCode::BackToFree;
            if (unit != nullptr && battle.cursorCell == unit->cell) ShowMovementArea(battle, unit);
            battle.rowByte = FreeRow;
            break;
        case CommandMove:
            ShowActionHeader(battle, 6);
            ShowMovementArea(battle, unit);
            p.movingMenu = 1;
            battle.rowByte = MoveRow;
            result = ControlCode::ChooseMove;
            break;
        case CommandTakeBack:
            // The move chain unwinds and takes the move back; the menu opens on the move.
            CloseCommandMenu();
            p.controlState = 1;
            battle.controlFlags =
                static_cast<u16>((battle.controlFlags & ~ControlBit::Moved) | ControlBit::CursorOnMove);
            result = ControlCode::ReopenRoot;
            break;
        case CommandWait:
            battle.FinishActingContext();
            ShowActionHeader(battle, 16);
            result = ControlCode::ChooseFacing;
            break;
        case CommandFocusUnit: {
            UNIT* target = d.first >= 0 && d.first < BattleUnitCount ? &battle.units[d.first] : nullptr;
            if (target != nullptr && target->inUse != 0) CursorToUnit(battle, target);
            result = ClosingStep(battle);
            break;
        }
        case CommandToActiveUnit:
            CursorToUnit(battle, unit);
            ShowMovementArea(battle, unit);
            result = ClosingStep(battle);
            break;
        case CommandBattleMenu:
            // Without the battle menu root the decision records are only reset.
            battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::PointerPlaced);
            battle.rowByte = FreeRow;
            result = ClosingStep(battle);
            break;
        default:
            if (IsActionCommand(d.command) || d.command == 11) {
                SelectCommand(battle, d.command, d.first, d.second);
                p.movingMenu = 1;
                battle.rowByte = RangeRow;
                result = ControlCode::ChooseRange;
            } else {
                // The battle menu root, automatic battle and the unit's mode are not available
                // yet: the player gets the panel back where it was.
                nn::diag::LogVerbose(0, "battle: command %d is not available", d.command);
                OpenTurnMenu(battle, unit, ControlBit::KeepMenuClosed);
            }
            break;
        }
    }
    if (!IsCommandMenuBusy()) p.menuRequest = 0;
    if (result != ControlCode::Nothing && result != ControlCode::ReopenRoot)
        battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::CursorOnMove);
    // A menu that went without a decision: open it again while the turn has begun, else the
    // command root ends.
    if (result == ControlCode::Nothing && (battle.controlFlags & ControlBit::MenuRoot) == 0 && !IsCommandMenuBusy()) {
        if ((battle.controlFlags & (ControlBit::Moved | ControlBit::Acted | ControlBit::SecondAction)) != 0 &&
            CanOpenMenuFor(unit))
            OpenTurnMenu(battle, unit, 0);
        else
            result = ClosingStep(battle);
    }
    return result;
}

i32 CancelCheck(Battle& battle) {
    // The header's button dismisses the shown action as cancel does.
    if (!Triggered(Kivo::Framework::MenuButton::Cancel) && !IsBattleActionHeaderDismissed()) return -1;
    CancelHandler(battle);
    return ControlCode::Cancel;
}

void CancelHandler(Battle& battle) {
    PlayerControlState& p = battle.player;
    p.movingMenu = 0;
    InstallRow(battle, CommandRow);
    UNIT* unit = ActiveUnit(battle);
    if (unit != nullptr) {
        battle.cursorCell = unit->cell;
        if (battle.cameraSkip == 0) LookAtUnitByRule(battle, unit, 0, true, false);
    }
    battle.controlFlags |= ControlBit::KeepMenuClosed;
    p.controlState = 1;
    ShowMovementArea(battle, unit);
}

i32 MoveDestinationHandler(Battle& battle, TurnContext& turn) {
    PlayerControlState& p = battle.player;
    if (CancelCheck(battle) != -1) {
        battle.rowByte = 255;
        Sound(CancelSound);
        return ControlCode::Cancel;
    }
    // The pointer asks the move's route about the cells it passes over.
    PointerPickOptions route;
    route.route = &p.selectable;
    route.routeUnit = ActiveUnit(battle);
    MoveCursor(battle, route);
    ShowActionHeader(battle, 6);
    if (!Triggered(Button::Decide)) return ControlCode::Nothing;
    battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::KeepMenuClosed);
    UNIT* unit = ActiveUnit(battle);
    const PackedCell goal = battle.cursorCell;
    if (unit == nullptr || goal == unit->cell || !TestCellBit(p.selectable, goal)) return ControlCode::Nothing;
    p.pathCount = static_cast<u8>(FindUnitMovePath(battle.grid, p.path, 32, *unit, goal, 255, nullptr, 0));
    if (p.pathCount == 0) return ControlCode::Nothing;
    Sound(DecideSound);
    SaveMoveUndo(battle.moveUndo, *unit, battle);
    ++battle.moveUndoCount;
    turn.turnLog.Append(MoveLogKind, static_cast<i16>(goal.y * 32 + goal.x));
    MoveParams move;
    move.steps = p.path;
    move.count = p.pathCount;
    move.speed = MoveSpeed;
    const u16 kind = GetUnitMoveKind(*unit);
    move.moveKind = static_cast<u8>(kind & 0xFF);
    move.moveKindHigh = static_cast<u8>(kind >> 8);
    nn::diag::LogVerbose(1, "kivo: unit %u at (%d, %d): move to (%d, %d)", unit->slot, unit->cell.SignedX(),
                         unit->cell.SignedY(), goal.SignedX(), goal.SignedY());
    LogUnitMovePath(*unit, p.path, p.pathCount);
    unit->SetPerform(PerformMove, &move);
    battle.controlFlags |= ControlBit::Moved;
    CloseCommandMenu(); // it opens again with what is left to do
    p.movingMenu = 0;
    p.menuShown = 1;
    return ControlCode::MoveConfirmed;
}

namespace {

// The area the aimed action would affect; a refused aim has none.
void UpdateAimedArea(Battle& battle, const UNIT& unit, u32 refusal) {
    TargetCellList& area = battle.areaCells;
    if (refusal != 0) {
        area.count = 0;
        area.aim = PackedCell{0xFFFF, 0xFFFF};
        return;
    }
    const PackedCell before = area.aim;
    u8 facing = static_cast<u8>(unit.facing & 3);
    CollectAreaForAim(battle, battle.player.command.action, battle.cursorCell, unit, facing);
    if (!(area.aim == before))
        nn::diag::LogVerbose(1, "battle: aimed at (%d, %d): the area holds %d cells%s", area.aim.SignedX(),
                             area.aim.SignedY(), area.count, area.shown != 0 ? ", shown" : "");
}

} // namespace

i32 TargetRangeHandler(Battle& battle, TurnContext& turn) {
    PlayerControlState& p = battle.player;
    if (CancelCheck(battle) != -1) {
        Sound(CancelSound);
        CloseActionHeader(battle);
        HideUnitPanel(1);
        battle.rowByte = CommandRow;
        p.menuShown = 2;
        battle.controlFlags |= ControlBit::RangeCancelled;
        return ControlCode::Cancel;
    }
    MoveCursor(battle);
    UNIT* unit = ActiveUnit(battle);
    if (unit == nullptr) return ControlCode::Nothing;
    p.command.target = battle.cursorCell;
    const u32 refusal = CheckActionTargetCell(battle, battle.cursorCell, p.command.action, true, *unit, unit->cell);
    UpdateAimedArea(battle, *unit, refusal);
    if (!Triggered(Button::Decide)) return ControlCode::Nothing;
    battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::KeepMenuClosed);
    if (refusal != 0) return ControlCode::Nothing;
    Sound(DecideSound);
    CloseCommandMenu();
    CloseActionHeader(battle);
    HideUnitPanel(1);
    const u8 targetKind = p.command.action.kind;
    const bool teleport = targetKind == 4 || targetKind == 5;
    if (teleport && FindActiveUnitAtCell(battle.cursorCell.SignedX(), battle.cursorCell.SignedY()) != nullptr) {
        const UNIT* target = FindActiveUnitAtCell(battle.cursorCell.SignedX(), battle.cursorCell.SignedY());
        p.selectable = CellBitMap{};
        BuildNeighbourTeleportArea(battle, *unit, *target, p.selectable);
        return ControlCode::ChooseTeleport;
    }
    turn.command = p.command;
    LogPlayerAction(*unit, turn.command);
    BeginCommand(battle, unit, turn.pending, turn.action, &turn.turnLog, turn.command, false);
    battle.controlFlags |= ControlBit::Acted;
    return ControlCode::TargetConfirmed;
}

i32 TeleportHandler(Battle& battle, TurnContext& turn) {
    PlayerControlState& p = battle.player;
    if (Triggered(Button::Cancel)) {
        Sound(CancelSound);
        ShowActionHeader(battle, 9);
        return ControlCode::ChooseRange;
    }
    MoveCursor(battle);
    if (!Triggered(Button::Decide) || !TestCellBit(p.selectable, battle.cursorCell)) return ControlCode::Nothing;
    UNIT* unit = ActiveUnit(battle);
    if (unit == nullptr) return ControlCode::Nothing;
    Sound(DecideSound);
    p.command.second = battle.cursorCell;
    turn.command = p.command;
    LogPlayerAction(*unit, turn.command);
    BeginCommand(battle, unit, turn.pending, turn.action, &turn.turnLog, turn.command, false);
    battle.controlFlags |= ControlBit::Acted;
    return ControlCode::TargetConfirmed;
}

namespace {

// The map-status press flips the battle's map-status flag; the caption follows at once.
void ToggleMapStatus(Battle& battle) {
    battle.mapStatus = battle.mapStatus != 0 ? 0 : 1;
    nn::diag::LogVerbose(1, "battle: the map status is %s", battle.mapStatus != 0 ? "on" : "off");
    if (battle.mapStatus != 0)
        OpenMapStatus();
    else
        CloseMapStatus();
}

} // namespace

i32 FreeModeHandler(Battle& battle) {
    // The menu input opens the map-point menu at the cursor.
    PlayerControlState& p = battle.player;
    if (p.mapPointMenu != 0) return StepMapPointMenu(battle);
    if (Triggered(MenuInput) && !IsCommandMenuBusy()) {
        // The battle's pop-up menus wait while block words 0 and 1 are set; one opened then would
        // neither place itself nor take input.
        if (MenuBlockFlags[0] != 0 || MenuBlockFlags[1] != 0) {
            nn::diag::LogVerbose(1, "battle: the map-point menu waits: the battle's menus are blocked (%u, %u)",
                                 MenuBlockFlags[0], MenuBlockFlags[1]);
            return 0;
        }
        OpenMapPointMenu(battle);
        return 0;
    }
    if (Triggered(MapStatusInput)) ToggleMapStatus(battle);
    // A finger on one of the overlay's buttons is not a touch on the map.
    if (!IsTouchControlFree()) return 0;
    // The panels over the cursor's cell follow it from the battle's frame step.
    MoveCursor(battle);
    UNIT* unit = ActiveUnit(battle);
    if (!Triggered(Button::Decide)) return 0;
    if (unit == nullptr || !IsUnitOnField(unit) || battle.cursorCell != unit->cell) {
        // Another cell: its terrain's name in the help line (a unit there blocks it).
        if (UnitOnCursorCell(battle) == nullptr) ShowCursorTerrainName(battle);
        return 0;
    }
    HideCellPanels();
    battle.player.controlState = 1;
    return 1;
}

void FinishTurnWithFacing(Battle& battle, TurnContext& turn) {
    PlayerControlState& p = battle.player;
    turn.turnLog.Append(FacingLogKind, 0);
    if (p.facingCount < 4 && turn.unit != nullptr) p.facings[p.facingCount++] = turn.unit->facing;
    ApplyTurnPending(turn);
}

void UndoBattleMove(Battle& battle, TurnContext& turn) {
    // Nothing saved (a move chain left before its move was confirmed): nothing to take back.
    if (battle.moveUndoCount == 0) return;
    (void)RemoveLastMoveStep(turn.turnLog);
    UNIT* unit = ActiveUnit(battle);
    if (unit == nullptr) return;
    UndoUnitMove(battle.moveUndo, *unit, battle);
    if (battle.moveUndoCount > 0) --battle.moveUndoCount;
    battle.grid.Rebuild(battle.objects);
    battle.cursorCell = unit->cell;
    LookAtUnitByRule(battle, unit, 0, false, false);
    ShowMovementArea(battle, unit);
    battle.controlFlags = static_cast<u16>(battle.controlFlags & ~ControlBit::Moved);
}

} // namespace Kivo::Application
