#include "kivo/application/battlewin/BattleSmallWindows.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/BattleInputLocks.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/hud/MENU_VALUE_PAIR.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;

SneakInMenu* g_sneakInMenu = nullptr;
SneakInCounter g_sneakInCounter;
void (*g_loadSneakInLayout)(SneakInMenu* window) = nullptr;

namespace {

void MoveCursorOntoUnit(Battle& battle, UNIT& unit, int, int) {
    battle.previousCursorCell = battle.cursorCell;
    battle.cursorCell = unit.cell;
}

// The packed colour of a value object: four colour-table indices kept as the object's colour.
u32 GetValueColor(const MenuDrawObject* object) {
    if (const auto* n = dynamic_cast<const Framework::MenuNumDrawObject*>(object)) return n->color;
    if (const auto* t = dynamic_cast<const Framework::MenuTextDrawObject*>(object)) return t->color;
    return 0;
}
void SetValueColor(MenuDrawObject* object, u32 packed) {
    if (auto* n = dynamic_cast<Framework::MenuNumDrawObject*>(object))
        n->color = packed;
    else if (auto* t = dynamic_cast<Framework::MenuTextDrawObject*>(object))
        t->color = packed;
}

} // namespace

void (*g_selectMapCursorUnit)(Battle& battle, UNIT& unit, int a, int b) = &MoveCursorOntoUnit;

SneakInMenu* SneakInMenu::Create() {
    SneakInMenu* w = Framework::NewMenuWindow<SneakInMenu>();
    if (w == nullptr) return nullptr;
    g_sneakInMenu = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

SneakInMenu::~SneakInMenu() {
    if (g_sneakInMenu == this) g_sneakInMenu = nullptr;
}

MenuDrawObject* SneakInMenu::Number(u32 which) const {
    u32 seen = 0;
    for (u32 i = 0; drawObjects != nullptr && i < drawObjects->count; ++i) {
        MenuDrawObject* o = drawObjects->Get(i);
        MENU_VALUE_REF ref;
        ref.Init(o);
        if (ref.number == nullptr && ref.text == nullptr) continue;
        if (seen++ == which) return o;
    }
    return &Framework::DummyDrawObject();
}

void SetSneakInCounter(int current, int limit) {
    g_sneakInCounter = {current, limit};
    if (g_sneakInMenu == nullptr) {
        if (SneakInMenu::Create() == nullptr) return;
        if (g_loadSneakInLayout != nullptr) g_loadSneakInLayout(g_sneakInMenu);
    }
    MENU_VALUE_REF first;
    first.Init(g_sneakInMenu->Number(0));
    first.SetNumber(current);
    MenuDrawObject* value = g_sneakInMenu->Number(0);
    if (limit < current) {
        if (g_sneakInMenu->warned == 0) g_sneakInMenu->normalColor = GetValueColor(value);
        g_sneakInMenu->warned = 1;
        SetValueColor(value, SneakInWarningColor);
    } else if (g_sneakInMenu->warned != 0) {
        // Back within the limit: the warning would otherwise stay for good.
        g_sneakInMenu->warned = 0;
        SetValueColor(value, g_sneakInMenu->normalColor);
    }
    MENU_VALUE_REF second;
    second.Init(g_sneakInMenu->Number(1));
    second.SetNumber(limit);
}

WaitTurnListMenu* g_waitTurnListMenu = nullptr;

WaitTurnListMenu* WaitTurnListMenu::Create() {
    WaitTurnListMenu* w = Framework::NewMenuWindow<WaitTurnListMenu>();
    if (w == nullptr) return nullptr;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    g_waitTurnListMenu = w;
    return w;
}

WaitTurnListMenu::~WaitTurnListMenu() {
    if (g_waitTurnListMenu == this) g_waitTurnListMenu = nullptr;
}

u64 WaitTurnListMenu::Procedure(const Framework::WindowMsg& msg) {
    namespace Id = Framework::WindowMsgId;
    switch (msg.id) {
    case Id::Create:
        focusUnit = nullptr;
        visible = 1;
        cursor = 0;
        std::memset(static_cast<void*>(listEntries), 0, sizeof listEntries);
        unitList = MenuUnitList::CreateDefault();
        if (unitList != nullptr && unitList->list != nullptr) unitList->list->listener = this;
        flags &= ~Framework::MenuWindowFlags::Enabled;
        if (Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(0); r != nullptr && parent == nullptr)
            MenuWindow::AddChild(r->root, this);
        battle = GetCurrentBattle();
        return 0;
    case Id::Destroy:
        if (unitList != nullptr && MenuWindow::DestroyTree(unitList)) MenuWindow::Delete(unitList);
        unitList = nullptr;
        return 0;
    case Id::Update:
        // The battle's menus blocked: the list goes until the next open.
        if (MenuBlockFlags[8] != 0 && refreshPending != 0) {
            refreshPending = 0;
            if (unitList != nullptr) unitList->Close();
        }
        RefreshMarkers();
        return 0;
    case Id::OpenStarted:
        OpenFor(reinterpret_cast<UNIT*>(msg.param1), static_cast<int>(msg.param2));
        return 0;
    case Id::CloseStarted:
        if (unitList != nullptr) unitList->Close();
        return 0;
    default:
        return 0;
    }
}

namespace {

// Our turn order lists each unit once, so the list ends at its last listed unit rather than at
// slot 15.
int LastListed(const WaitTurnListMenu& w) {
    int last = -1;
    while (last + 1 < WaitTurnListMenu::ListSlots && w.listUnits[last + 1] != nullptr)
        ++last;
    return last;
}

} // namespace

void WaitTurnListMenu::OpenFor(UNIT* unit, int flag) {
    battle = GetCurrentBattle();
    focusUnit = unit != nullptr ? unit : battle != nullptr ? battle->currentUnit : nullptr;
    RefreshIfAllowed(flag);
    refreshPending = 1;
    // A list that was closed comes back with the entries it holds.
    if (MenuBlockFlags[8] != 0 || unitList == nullptr || unitList->list == nullptr) return;
    const Framework::MenuWindow* l = unitList->list;
    namespace F = Framework::MenuWindowFlags;
    if ((l->flags & (F::Open | F::Enabled)) != (F::Open | F::Enabled) || (l->flags & F::Active) == 0) {
        unitList->Open(MenuUnitListParam::TypeTurnOrder);
        FocusCursor();
    }
}

void WaitTurnListMenu::RebuildCheck(Battle* b, int) {
    Refresh(b);
    int n = 0;
    for (const WaitTurnEntry& e : entries) {
        if (n == ListSlots) break;
        if (listUnits[n] != e.unit) orderUnchanged = 0;
        listUnits[n++] = e.unit;
    }
    for (int i = n; i < ListSlots; ++i) {
        if (listUnits[i] != nullptr) orderUnchanged = 0;
        listUnits[i] = nullptr;
    }
}

void WaitTurnListMenu::FocusCursor() {
    int n = 0;
    while (n < ListSlots && listUnits[n] != nullptr)
        ++n;
    int at = 0;
    for (int i = 0; i < n; ++i)
        if (listUnits[i] == focusUnit) at = i;
    cursor = at;
    if (MenuUnitListParam* l = unitList != nullptr ? unitList->list : nullptr) {
        l->Select(at, true);
        l->SetEntryInfo(n > 0 ? &listEntries[at] : nullptr, n);
        // The cursor window and the marker go to the item at once.
        l->cursorDirty = 1;
        l->moveMs = 0;
    }
}

void WaitTurnListMenu::RefreshIfAllowed(int flag) {
    if (MenuBlockFlags[8] != 0 || unitList == nullptr) return;
    orderUnchanged = 1;
    RebuildCheck(battle, flag);
    if (orderUnchanged == 0) {
        int n = 0;
        while (n < ListSlots && listUnits[n] != nullptr) {
            UnitListEntry& le = listEntries[n];
            std::memset(static_cast<void*>(&le), 0, sizeof le);
            UNIT* u = listUnits[n];
            le.unit = &u->param;
            le.battleUnit = u;
            le.index = static_cast<u8>(n);
            le.rosterSlot = -1;
            le.battleSlot = static_cast<i8>(u->slot);
            le.number = static_cast<u8>(n + 1); // the order: 1 is the next turn
            le.mark = 99;
            ++n;
        }
        for (int i = n; i < ListSlots; ++i)
            std::memset(static_cast<void*>(&listEntries[i]), 0, sizeof listEntries[i]);
        unitList->SetEntries(listEntries, n, true);
        unitList->Open(MenuUnitListParam::TypeTurnOrder);
    }
    FocusCursor();
    if (orderUnchanged == 0 || focusUnit != loggedFocus) {
        loggedFocus = focusUnit;
        const int n = LastListed(*this) + 1;
        nn::diag::LogVerbose(1, "hud: turn-order list of %d units, unit %d first, cursor on unit %d", n,
                             n > 0 ? listUnits[0]->slot : -1, n > 0 ? listUnits[cursor]->slot : -1);
    }
}

bool WaitTurnListMenu::IsUnitListed(const UNIT* unit) const {
    if (unit == nullptr) return false;
    for (const UNIT* u : listUnits)
        if (u == unit) return true;
    return false;
}

void WaitTurnListMenu::RefreshMarkers() {
    for (UnitListEntry& e : listEntries) {
        if (e.unit == nullptr) break;
        const auto* unit = static_cast<const UNIT*>(e.battleUnit);
        const bool special = unit != nullptr && (unit->param.HasStatusBit(0) || unit->param.HasStatusBit(2));
        if (e.motion == ArmyListMotion && special)
            PrepareListEntrySprite(e);
        else if (e.motion != ArmyListMotion && !special)
            e.Refresh(ArmyListMotion, 1);
    }
}

namespace {

UNIT* MoveSwitchCursor(int step, bool wrap) {
    WaitTurnListMenu* w = g_waitTurnListMenu;
    if (w == nullptr) return nullptr;
    const int last = LastListed(*w);
    if (last < 0) return nullptr;
    int at = w->cursor + step;
    if (at < 0 || at > last) {
        if (!wrap) return nullptr;
        at = step > 0 ? 0 : last;
    }
    w->cursor = at;
    UNIT* unit = w->listUnits[at];
    // Panel 0 takes the unit afresh, and with it the list follows the new unit.
    g_hudPanelPositions[0].current.dirty = 1;
    HudPanelRequest request;
    request.unit = unit;
    ShowUnitPanel(request, 0);
    nn::diag::LogVerbose(1, "hud: unit switch to unit %u (list entry %d)", unit->slot, at);
    return unit;
}

} // namespace

UNIT* WaitTurnListMenu::SelectNext(bool wrap) {
    return MoveSwitchCursor(1, wrap);
}

UNIT* WaitTurnListMenu::SelectPrevious(bool wrap) {
    return MoveSwitchCursor(-1, wrap);
}

WaitTurnListMenu::SwitchKeys WaitTurnListMenu::ReadSwitchInput(const Framework::MenuInputState& input) {
    SwitchKeys keys;
    if (MenuBlockFlags[8] != 0 || input.source == Framework::InputSourcePointer) return keys;
    if (g_battleInputLocks.IsLocked(0) || g_battleInputLocks.IsLocked(1)) return keys;
    constexpr u32 L = 0x40, R = 0x80;
    keys.previousHeld = (input.repeat & L) != 0;
    keys.nextHeld = (input.repeat & R) != 0;
    keys.previous = (input.trigger & L) != 0;
    keys.next = (input.trigger & R) != 0;
    return keys;
}

UNIT* WaitTurnListMenu::SelectByInput(const UNIT* unit, bool previousHeld, bool previous, bool next) {
    if (unit == nullptr) return nullptr;
    WaitTurnListMenu* w = g_waitTurnListMenu;
    if (w == nullptr) return nullptr;
    if (!w->IsUnitListed(unit)) return w->listUnits[0];
    if (previousHeld || previous) return SelectPrevious(previous);
    return SelectNext(next);
}

void WaitTurnListMenu::OnUnitListCursor(UNIT_PARAM*, int index) {
    OnUnitListCursor(index);
}

void WaitTurnListMenu::Refresh(Battle* b) {
    battle = b;
    entries.clear();
    if (b == nullptr) return;
    for (UNIT& u : b->units)
        if (u.inUse != 0 && u.CanTakeTurn()) entries.push_back({&u, u.param.equipSum, 0, 0});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WaitTurnEntry& a, const WaitTurnEntry& b) { return a.value < b.value; });
}

void WaitTurnListMenu::OnUnitListCursor(int index) {
    if (battle == nullptr || index < 0 || static_cast<size_t>(index) >= entries.size()) return;
    UNIT* unit = entries[static_cast<size_t>(index)].unit;
    if (unit != nullptr && g_selectMapCursorUnit != nullptr) g_selectMapCursorUnit(*battle, *unit, 0, 1);
}

} // namespace Kivo::Application
