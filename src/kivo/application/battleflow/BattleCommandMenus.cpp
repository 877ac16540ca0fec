#include "kivo/application/battleflow/BattleCommandMenus.h"

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/CommandHandlers.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battlemenu/BattleActionMenu.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/fortunering/FortuneRingTreeMenu.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputState.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u16 AtUnitBit = 0x2000;

// The unit array the menus were made for: when the battle's units go, so do the menus, which
// hold pointers into them.
const UNIT* g_menuUnits = nullptr;

// The panels' unit switch: the turn-order list's shoulder keys, and the switched-to unit's
// slot as the decision's value.
void InstallUnitSwitch() {
    g_battleMenuHooks.switchUnit = [](const UNIT* unit) {
        return UnitSwitchShortcut(unit, Framework::g_menuInputState);
    };
    g_battleMenuHooks.unitSlot = [](const UNIT* unit) { return unit != nullptr ? static_cast<int>(unit->slot) : 0; };
    InstallFortuneRingMenuHooks();
}

} // namespace

UNIT* UnitSwitchShortcut(const UNIT* unit, const Framework::MenuInputState& input) {
    const WaitTurnListMenu::SwitchKeys keys = WaitTurnListMenu::ReadSwitchInput(input);
    if (!keys.Any()) return nullptr;
    return WaitTurnListMenu::SelectByInput(unit, keys.previousHeld, keys.previous, keys.next);
}

void PlaceCommandMenu(BattleCommandRequest& request, u16 flags, f32 x, f32 y) {
    CommandMenuPlacement placement;
    placement.controlFlags = flags;
    placement.unit = request.unit;
    placement.menuKind = request.kind;
    placement.hasMapPoint = x >= 0.0f && y >= 0.0f;
    placement.mapPoint[0] = x;
    placement.mapPoint[1] = y;
    // Bit 13 asks for the unit's place even under the pointer.
    const bool atUnit = request.unit != nullptr && (flags & AtUnitBit) != 0;
    placement.pointerInput = !atUnit && Framework::GetInputSource() == Framework::InputSourcePointer;
    if (placement.pointerInput) {
        placement.pointer[0] = Framework::g_menuInputState.pointer.x;
        placement.pointer[1] = Framework::g_menuInputState.pointer.y;
        f32 size[4];
        ContextMenu::MeasureMenu(request, size);
        placement.menuSize[0] = size[2];
        placement.menuSize[1] = size[3];
    }
    f32 out[2];
    GetCommandMenuPosition(placement, out);
    request.positionX = out[0];
    request.positionY = out[1];
}

void RequestCommandMenu(Battle& battle, UNIT* unit, u16 flags, u8 kind, bool blocked, f32 x, f32 y) {
    if (g_contextMenu == nullptr) {
        ContextMenu::Create();
        if (g_contextMenu == nullptr) return;
        g_menuUnits = g_battleManager.GetCurrentUnits();
        InstallUnitSwitch();
    }
    BattleCommandRequest request = BattleCommandRequest::FromFlags(unit, kind, flags, blocked);
    request.unitIsCurrent = unit != nullptr && unit == battle.actingUnit ? 1 : 0;
    PlaceCommandMenu(request, flags, x, y);
    ContextMenu::Submit(request);
}

bool IsCommandMenuBusy() {
    return g_contextMenu != nullptr && g_contextMenu->state != ContextMenu::StateIdle;
}

bool TakeCommandMenuDecision(CommandDecision& out) {
    CommandRef ref;
    if (g_contextMenu == nullptr || !g_contextMenu->TakeDecided(ref)) return false;
    out.command = ref.command;
    out.first = ref.value;
    out.second = ref.param;
    nn::diag::LogVerbose(1, "battle: command %d handed back to the player's turn (value %d)", ref.command, ref.value);
    return true;
}

void CloseCommandMenu() {
    ContextMenu* c = g_contextMenu;
    if (c == nullptr) return;
    if (c->state == ContextMenu::StateIdle) {
        // A decision a panel stored on its own (by pointer, while no request waited) is not for
        // the next turn either.
        c->handedBack = 1;
        return;
    }
    if (c->usesMain != 0 || c->state == ContextMenu::StateWaiting) {
        if (g_battleCommandMain != nullptr && g_battleCommandMain->openState != Framework::MenuCommandPanel::Closed)
            g_battleCommandMain->CloseNow();
    }
    if (c->usesMain == 0 && g_battleActionMenu != nullptr) g_battleActionMenu->Close();
    c->state = ContextMenu::StateIdle;
    // What was open goes without a decision to hand back.
    c->handedBack = 1;
}

void DestroyBattleCommandMenus() {
    if (g_contextMenu == nullptr) return;
    ContextMenu::Destroy();
    g_menuUnits = nullptr;
    g_battleMenuHooks.switchUnit = nullptr;
    g_battleMenuHooks.unitSlot = nullptr;
}

void StepBattleCommandMenus() {
    if (g_contextMenu == nullptr) return;
    if (Battle* battles = g_battleManager.GetBattles(); battles != nullptr) StepFortuneRingTree(battles[0]);
    if (g_battleManager.GetCurrentUnits() == g_menuUnits) return;
    DestroyBattleCommandMenus();
    nn::diag::LogVerbose(0, "kivo: battle command menus destroyed with their battle");
}

} // namespace Kivo::Application
