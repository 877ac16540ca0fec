#pragma once
// Two small battle windows: the sneak-in counter (a current value and its limit, the value in
// the warning colour once it is over the limit) and the list of units waiting for their turn,
// whose cursor selects the unit on the map.
#include <vector>

#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/menu/MenuUnitList.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

class UNIT;
class Battle;

constexpr u32 SneakInWarningColor = 0xFF0000FFu;

class SneakInMenu : public Framework::MenuWindowWrap {
public:
    static SneakInMenu* Create();
    SneakInMenu() = default;
    ~SneakInMenu() override;
    u64 Procedure(const Framework::WindowMsg&) override { return 0; }
    // The first and second number objects of the window (the dummy without them).
    Framework::MenuDrawObject* Number(u32 which) const;

    // The first number's own colour while it shows the warning, put back once the count is
    // within the limit again.
    u32 normalColor = 0;
    u8 warned = 0;
};
extern SneakInMenu* g_sneakInMenu;

// The counter's two values, kept across windows.
struct SneakInCounter {
    i32 current = 0;
    i32 limit = 0;
};
extern SneakInCounter g_sneakInCounter;

// The battle menu root gives the counter window its layout part; without it the window has
// none (null: no loader yet).
extern void (*g_loadSneakInLayout)(SneakInMenu* window);

// Stores both values, makes the window when there is none, and shows them.
void SetSneakInCounter(int current, int limit);

// One entry of the turn list.
struct WaitTurnEntry {
    UNIT* unit = nullptr;
    i32 value = 0; // turn-order value
    u8 busy = 0;
    u8 mark = 0;
};

class WaitTurnListMenu : public Framework::MenuWindowWrap, public MenuUnitListEventListener {
public:
    static constexpr int ListSlots = 16;
    static WaitTurnListMenu* Create();
    WaitTurnListMenu() = default;
    ~WaitTurnListMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The units of the battle that can take a turn, by turn-order value, the lower slot first.
    void Refresh(Battle* battle);
    // The list cursor moved: selects the entry's unit on the map (nothing outside a battle).
    void OnUnitListCursor(int index);
    void OnUnitListCursor(UNIT_PARAM* unit, int index) override;
    // Rebuilds the 16 listed units from the battle's turn order; any unit that is not the one
    // listed before clears `orderUnchanged`.
    void RebuildCheck(Battle* battle, int flag);
    // Unless menu block word 8 is set: the order rebuilt; only a changed order is handed to the
    // unit list and opens it again. The cursor follows the focus unit either way.
    void RefreshIfAllowed(int flag);
    // The open step: the focus unit (none: the battle's current unit) and the rebuilt list,
    // opened when it is not on the screen.
    void OpenFor(UNIT* unit, int flag);
    bool IsUnitListed(const UNIT* unit) const;
    // The list's cursor on the focus unit's entry (the first when it is not listed).
    void FocusCursor();
    // The list's units in a special state (status 0 or 2) leave the list's looping motion,
    // the others take it up again.
    void RefreshMarkers();

    // The cursor to the next or previous listed unit, which panel 0 then shows; past the last
    // listed unit (or before the first) only with `wrap`. None without the window or a unit.
    static UNIT* SelectNext(bool wrap);
    static UNIT* SelectPrevious(bool wrap);
    // The shoulder keys that switch units: L and R repeating, L and R pressed. All clear while
    // the battle's menus are blocked, under the pointer or while the battle's input is locked.
    struct SwitchKeys {
        bool previousHeld = false;
        bool nextHeld = false;
        bool previous = false;
        bool next = false;
        bool Any() const { return previousHeld || nextHeld || previous || next; }
    };
    static SwitchKeys ReadSwitchInput(const Framework::MenuInputState& input);
    // The unit the keys switch to from `unit`: L goes back (wrapping when pressed), otherwise
    // forward (wrapping when R is pressed); a unit not listed gets the list's first unit.
    static UNIT* SelectByInput(const UNIT* unit, bool previousHeld, bool previous, bool next);

    std::vector<WaitTurnEntry> entries;
    Battle* battle = nullptr; // the battle map context
    MenuUnitList* unitList = nullptr;
    UNIT* focusUnit = nullptr;
    UnitListEntry listEntries[ListSlots];
    UNIT* listUnits[ListSlots] = {};
    const UNIT* loggedFocus = nullptr; // the focus unit the log last named
    u8 orderUnchanged = 1;
    u8 refreshPending = 0;
    u8 visible = 0;
    i32 cursor = 0;
};
extern WaitTurnListMenu* g_waitTurnListMenu;

// The map cursor's selection of a unit (arguments 0 and 1); the battle flow installs its own,
// until then the battle's cursor moves onto the unit's cell.
extern void (*g_selectMapCursorUnit)(Battle& battle, UNIT& unit, int a, int b);

} // namespace Kivo::Application
