#include "kivo/application/hud/BattleHudUnitPanel.h"

#include <cstring>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/battlewin/BattleSmallWindows.h"
#include "kivo/application/battlewin/BattleSystemMenu.h"
#include "kivo/application/hud/BattleCellPanel.h"
#include "kivo/application/battle/OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/hud/HudLayerRoot.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Kivo::Framework::MenuWindow;
using Kivo::Framework::MenuWindowAnim;

HudPanelPosition g_hudPanelPositions[HudPanelPositions];

namespace {

constexpr int PanelBlockWord = 10;

MenuWindow* MakePanel0() {
    return MenuSStatus::Open(0, 0);
}

MenuWindow* MakePanel1() {
    return MenuSStatus::Open(1, 0);
}

// The transition word: the low byte the slide flag, the next the fade byte, the high half the
// length in milliseconds.
void SetOpenTransition(MenuSStatus* panel, u8 displayMode) {
    u32 word = 0;
    i16 slide = 0;
    switch (displayMode) {
    case MenuSStatus::Plain:
    case MenuSStatus::WithForecast:
        word = PanelOpenWordSlide;
        slide = panel->panelIndex == 1 ? 20 : -20;
        break;
    case MenuSStatus::Timed:
        word = PanelOpenWordTimed;
        break;
    case MenuSStatus::FadeOnly:
        word = PanelOpenWordLog;
        break;
    default:
        return;
    }
    MenuWindowAnim& t = panel->transition;
    t.kind = static_cast<u16>(((word & 0xFFu) != 0 ? MenuWindowAnim::KindSlide : 0) |
                              (((word >> 8) & 0x80u) != 0 ? MenuWindowAnim::KindFade : 0));
    t.durationMs = static_cast<u16>(word >> 16);
    t.slideX = slide;
    t.slideY = 0;
}

bool PanelShowsAnother(const MenuSStatus* panel, const MenuSStatusOpenParam& record) {
    if (panel->unitParam != record.unitParam) return true;
    return panel->displayMode == MenuSStatus::FadeOnly;
}

bool PanelOpen(const MenuSStatus* panel) {
    return (panel->flags & Kivo::Framework::MenuWindowFlags::Open) != 0;
}

// The open record of a request; false when it has nothing to show.
bool BuildOpenRecord(const HudPanelRequest& r, MenuSStatusOpenParam& out) {
    out = MenuSStatusOpenParam{};
    out.displayMode = r.displayMode;
    out.noTerrain = static_cast<u8>(r.noTerrain != 0);
    out.indicator = static_cast<i8>(r.handed[1] == 255 ? -1 : r.handed[1]);
    out.forecastValue = r.forecastValue;
    for (int i = 0; i < 3; ++i)
        out.forecast[i] = {r.forecast[i].kind, r.forecast[i].value};
    if (r.unit != nullptr) {
        // The unit stands on the map too: the page reads its cell through it.
        out.unitParam = &r.unit->param;
        out.mapObject = r.unit;
        return true;
    }
    if (r.object != nullptr) {
        out.mapObject = r.object;
        return true;
    }
    if (r.target == nullptr) return false;
    if (r.target->IsUnit() != 0) {
        out.unitParam = &static_cast<UNIT*>(r.target)->param;
        out.mapObject = r.target;
        return true;
    }
    if (r.target->IsMapObject() != 0) {
        out.mapObject = r.target;
        return true;
    }
    return false;
}

void LogShown(int position, const HudPanelRequest& r) {
    const OBJECT* shown = r.unit != nullptr ? r.unit : r.object != nullptr ? r.object : r.target;
    if (shown == nullptr) return;
    if (shown->IsUnit() != 0) {
        const UNIT* u = static_cast<const UNIT*>(shown);
        nn::diag::LogVerbose(1, "hud: panel %d shows unit %u at (%d, %d) (mode %u, hit points %d of %d)", position,
                             u->slot, u->cell.SignedX(), u->cell.SignedY(), r.displayMode, u->param.pool0,
                             u->param.derived[0]);
    } else {
        nn::diag::LogVerbose(1, "hud: panel %d shows the object at (%d, %d) (mode %u)", position, shown->cell.SignedX(),
                             shown->cell.SignedY(), r.displayMode);
    }
}

} // namespace

bool SameHudPanelRequest(const HudPanelRequest& a, const HudPanelRequest& b) {
    if (a.unit != b.unit || a.object != b.object || a.target != b.target) return false;
    if (a.displayMode != b.displayMode || a.forecastByte != b.forecastByte) return false;
    if (a.forecastValue != b.forecastValue) return false;
    for (int i = 0; i < 3; ++i)
        if (a.forecast[i].kind != b.forecast[i].kind || a.forecast[i].value != b.forecast[i].value) return false;
    return std::memcmp(a.block, b.block, sizeof a.block) == 0;
}

void InstallBattleHudPanels() {
    BattleResidentWindow* slots = g_battleHudWindows.slots;
    slots[0].create = &MakePanel0;
    slots[1].create = &MakePanel1;
    slots[CellPanelSlot].create = &CreateCellPanelWindow;
    slots[CellPanelBackgroundSlot].create = &CreateCellPanelBackground;
    slots[StepWindowSlot].create = &CreateStepWindow;
    slots[TouchOverlaySlot].create = [] { return static_cast<MenuWindow*>(BattleSystemMenu::Create()); };
    slots[WaitTurnListSlot].create = [] { return static_cast<MenuWindow*>(WaitTurnListMenu::Create()); };
    for (int i : {0, 1, CellPanelSlot, CellPanelBackgroundSlot, StepWindowSlot})
        slots[i].closedForMenus = 1;
    for (HudPanelPosition& p : g_hudPanelPositions)
        p = HudPanelPosition{};
}

void OpenWaitTurnList(UNIT* unit, int value) {
    WaitTurnListMenu* w = g_waitTurnListMenu;
    if (w == nullptr || MenuBlockFlags[8] != 0) return;
    w->OpenFor(unit, value);
    // The overlay's side areas come and go with the list.
    if (g_battleSystemMenu != nullptr) g_battleSystemMenu->SetSidePanesVisible(true);
}

void CloseWaitTurnList() {
    WaitTurnListMenu* w = g_waitTurnListMenu;
    if (g_battleSystemMenu != nullptr) g_battleSystemMenu->SetSidePanesVisible(false);
    if (w == nullptr || w->unitList == nullptr) return;
    w->refreshPending = 0;
    w->unitList->Close();
}

void SetWaitTurnListUnit(UNIT* unit) {
    WaitTurnListMenu* w = g_waitTurnListMenu;
    if (w == nullptr || w->unitList == nullptr || w->unitList->list == nullptr) return;
    for (int i = 0; i < WaitTurnListMenu::ListSlots; ++i)
        if (unit != nullptr && w->listUnits[i] == unit) {
            w->cursor = i;
            w->unitList->list->Select(i, false);
            w->unitList->list->cursorDirty = 1;
            w->unitList->list->moveMs = 0;
            return;
        }
}

bool IsWaitTurnListIdle() {
    const WaitTurnListMenu* w = g_waitTurnListMenu;
    return w == nullptr || w->unitList == nullptr || !w->unitList->IsBusy();
}

void RefreshWaitTurnList(int value) {
    if (WaitTurnListMenu* w = g_waitTurnListMenu) w->RefreshIfAllowed(value);
}

namespace {

// The turn-order list follows what the panels show: a new unit or target reopens it.
void KeepTurnListInStep(const HudPanelRequest& request, int position, const HudPanelRequest& current, bool dirty) {
    const bool changed = request.unit != current.unit || request.target != current.target;
    if (changed || position == 1 || dirty) {
        if ((request.unit != nullptr || request.target != nullptr) && request.hidden == 0) {
            if (position == 1) {
                OpenWaitTurnList(nullptr, 0);
                SetWaitTurnListUnit(request.unit);
            } else {
                // The list stays on the screen: only its cursor moves to the new unit.
                OpenWaitTurnList(request.unit, 0);
            }
        }
        return;
    }
    if (position == 2 || request.object != current.object) {
        if (request.object == nullptr)
            CloseWaitTurnList();
        else if (IsWaitTurnListIdle())
            OpenWaitTurnList(nullptr, 0);
        else
            RefreshWaitTurnList(0);
    }
}

} // namespace

int HudPanelItemMark() {
    const HudPanelPosition& p = g_hudPanelPositions[0];
    if (p.shown == 0 || p.current.object == nullptr || p.current.unit != nullptr) return -1;
    return p.current.object->IsDropItem() != 0 ? 1 : 0;
}

namespace {
// The battle log's panel lives with the log's windows, which may go before the HUD does.
Kivo::Framework::MenuWindowRef g_logPanel;
} // namespace

void SetLogPanelWindow(MenuSStatus* panel) {
    g_logPanel = panel;
}

MenuSStatus* HudPanelWindow(int position) {
    if (position == 2) return g_logPanel.As<MenuSStatus>();
    if (position < 0 || position > 1) return nullptr;
    return static_cast<MenuSStatus*>(g_battleHudWindows.slots[position].window);
}

void ShowUnitPanelFor(MenuSStatus* panel, const MenuSStatusOpenParam& record) {
    if (panel == nullptr) return;
    if (PanelOpen(panel) && PanelShowsAnother(panel, record) && record.displayMode != MenuSStatus::Timed)
        MenuWindow::SoftClose(panel, false);
    SetOpenTransition(panel, record.displayMode);
    const Kivo::Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(&record), 0};
    MenuWindow* root = HudLayerRoot();
    if (root == nullptr) return;
    // A panel that stays open (the same unit with new values) starts no transition: it takes
    // the record all the same.
    if (!MenuWindow::Open(root, panel, &arg)) panel->Send(Kivo::Framework::WindowMsgId::OpenStarted, arg.param1);
}

void ShowUnitPanelFor2(MenuSStatus* panel, const MenuSStatusOpenParam& record) {
    if (panel == nullptr) return;
    if (PanelOpen(panel) && PanelShowsAnother(panel, record) && record.displayMode != MenuSStatus::Timed)
        MenuWindow::Hide(panel, false);
    SetOpenTransition(panel, record.displayMode);
    const Kivo::Framework::MenuWindowArg arg{0, reinterpret_cast<u64>(&record), 0};
    MenuWindow* root = HudLayerRoot();
    if (root == nullptr) return;
    MenuWindow::OpenWithParam(root, panel, &arg);
}

void ShowUnitPanel(const HudPanelRequest& request, int position) {
    if (position < 0 || position >= HudPanelPositions) return;
    HudPanelPosition& pos = g_hudPanelPositions[position];
    MenuSStatus* panel = HudPanelWindow(position);
    if (MenuBlockFlags[PanelBlockWord] != 0 || panel == nullptr || pos.disabled != 0) return;
    // The root may have closed the panel behind our back (a full-screen menu): show it afresh.
    if (g_battleHudWindows.panels[position].open == 0) pos.shown = 0;
    HudUnitPanel& slot = g_battleHudWindows.panels[position];
    KeepTurnListInStep(request, position, pos.current, pos.current.dirty != 0 || pos.shown == 0);
    pos.current.dirty = 0;
    if (pos.shown != 0 && SameHudPanelRequest(request, pos.current)) return;
    MenuSStatusOpenParam record;
    if (!BuildOpenRecord(request, record)) return;
    const bool sameShown = pos.shown != 0 && request.unit == pos.current.unit && request.target == pos.current.target;
    pos.current = request;
    pos.current.dirty = 0;
    if (PanelOpen(panel) && !sameShown) {
        if (request.displayMode == MenuSStatus::Timed)
            MenuWindow::Hide(panel, false);
        else
            MenuWindow::SoftClose(panel, false);
    }
    record.forecastSkill = request.forecastSkill;
    record.forecastGrade = request.forecastByte;
    ShowUnitPanelFor(panel, record);
    pos.shown = 1;
    slot.open = 1;
    slot.record.shown = request.unit != nullptr     ? request.unit
                        : request.object != nullptr ? request.object
                                                    : request.target;
    LogShown(position, request);
}

void HideUnitPanel(int position) {
    if (position < 0 || position >= HudPanelPositions) return;
    HudPanelPosition& pos = g_hudPanelPositions[position];
    MenuSStatus* panel = HudPanelWindow(position);
    const bool wasShown = pos.shown != 0;
    pos.current = HudPanelRequest{};
    pos.shown = 0;
    if (position < HudPanelPositions) {
        g_battleHudWindows.panels[position].open = 0;
        g_battleHudWindows.panels[position].record = HudPanelRecord{};
    }
    if (panel != nullptr && PanelOpen(panel)) MenuWindow::SoftClose(panel, false);
    if (wasShown) nn::diag::LogVerbose(1, "hud: panel %d hidden", position);
}

void SetHudPanelDisabled(int position, bool disabled) {
    if (position < 0 || position >= HudPanelPositions) return;
    g_hudPanelPositions[position].disabled = disabled ? 1 : 0;
}

} // namespace Kivo::Application
