#pragma once
// The player's turn and the battle command menus: the turn asks for the command panel through
// the context-menu controller, learns whether a menu is still open, takes the decided command
// and closes the menus when the turn moves on. The controller is made on the first request and
// goes with the battle whose units it points into.
#include "common/Types.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

class Battle;
class UNIT;
struct BattleCommandRequest;
struct CommandDecision;

// Builds the request from the battle's control flags (bits 0, 1, 2, 7, 8, 10 and 14), places
// it and submits it. Dropped while a request is pending or `blocked` is set.
void RequestCommandMenu(Battle& battle, UNIT* unit, u16 flags, u8 kind, bool blocked, f32 x, f32 y);
// Where a request's menu goes on the 1920 x 1080 screen: at the pointer (fitted with the
// measured menu size), over the unit, at the map point (`x`, `y` in HUD units) or (1040, 480).
void PlaceCommandMenu(BattleCommandRequest& request, u16 flags, f32 x, f32 y);
// The unit the shoulder keys of `input` switch to from `unit` in the turn-order list; none
// without a press.
UNIT* UnitSwitchShortcut(const UNIT* unit, const Framework::MenuInputState& input);
// A request is waiting for its menu or a menu is open.
bool IsCommandMenuBusy();
// The decision the controller fetched, once; false while there is none.
bool TakeCommandMenuDecision(CommandDecision& out);
// Closes whichever menu is open without a decision and makes the controller idle.
void CloseCommandMenu();
// The controller and its menus destroyed (with the battle).
void DestroyBattleCommandMenus();
// Once a frame after the battle's menu layer update: the menus go when their battle's units do.
void StepBattleCommandMenus();

} // namespace Kivo::Application
