#include "kivo/application/battlewin/BattleSystemMenu.h"

#include <algorithm>
#include <initializer_list>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battlemenu/BattleActionHeader.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/ResponseManager.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

using Framework::MenuDrawObject;
using Framework::MenuWindow;
using Framework::WindowMsg;
namespace Id = Framework::WindowMsgId;

BattleSystemMenu* g_battleSystemMenu = nullptr;

namespace {

constexpr u64 SystemCommandEvent = 0x101C;
constexpr u32 CommandEventDecided = 2;
constexpr u64 AnswerAcceptKeepOpen = 2;
constexpr u32 RowStateFlags = 0x1C00000u;
constexpr u32 CommandListStyle = 0x1u | CommandStyle::InputWindow;
constexpr f32 ReleaseDelay = 3.0f;

MenuWindow* Layer0Root() {
    Framework::MenuLayerRoot* r = Framework::GetMenuRootWindow(0);
    return r != nullptr ? r->root : nullptr;
}

bool IsUsable(const MenuDrawObject* o) {
    return o != nullptr && !o->IsDummy() && o->pane != nullptr;
}

// Turns a pane's responses on or off; off also drops the pane from the pointer's hover, press
// and drag, and a pane that was pressed waits the release delay.
void SetPaneResponding(MenuDrawObject* o, bool on) {
    if (!IsUsable(o)) return;
    ks::lyt::PaneBase* pane = o->pane;
    pane->setResponseEnable(on);
    if (ks::lyt::Responder* r = pane->getResponder()) r->enabled = on ? 1 : 0;
    if (on) return;
    if (ks::lyt::ResponseManager* rm = ks::lyt::ResponseManager::getInstance()) {
        const bool wasPressed = rm->pressedTarget == pane;
        rm->forgetPane(pane);
        if (wasPressed) rm->dragTimer = ReleaseDelay;
    }
    pane->pressed = 0;
    pane->hovered = 0;
}

bool PointerMode() {
    return Framework::GetInputSource() == Framework::InputSourcePointer;
}

} // namespace

BattleSystemMenu* BattleSystemMenu::Create() {
    if (g_battleSystemMenu != nullptr) return g_battleSystemMenu;
    BattleSystemMenu* w = Framework::NewMenuWindow<BattleSystemMenu>();
    if (w == nullptr) return nullptr;
    g_battleSystemMenu = w;
    w->Open(0, nullptr);
    w->flags |= Framework::MenuWindowFlags::FromFactory;
    return w;
}

BattleSystemMenu::~BattleSystemMenu() {
    ReleaseCommandList();
    if (g_battleSystemMenu == this) g_battleSystemMenu = nullptr;
}

void BattleSystemMenu::ReleaseCommandList() {
    MenuCommand* list = commandList;
    commandList = nullptr;
    commandFlags &= ~CommandCloseMarked;
    // A list that a tree teardown has deleted already is not touched again.
    const bool live = list != nullptr && commandListRef.Get() == list;
    commandListRef.Reset();
    if (!live) return;
    if (list->ownerWindow == this) list->ownerWindow = nullptr;
    if (list->info.owner == this) list->info.owner = nullptr;
    if (list->info.rows == &row) {
        list->info.rows = nullptr;
        list->info.rowCount = 0;
    }
    Framework::RemoveInputWindow(list);
    CloseCommand(list, list->cursorRow, false, true);
}

void BattleSystemMenu::StrokeButton(u16 index) {
    if (index == 0 || index >= TouchAreaCount) return;
    const MenuDrawObject* area = areas[index];
    if (area == nullptr || (IsUsable(area) && (area->pane->getFlags() & ks::lyt::PaneBase::FlagResponses) == 0)) return;
    if (std::find(held.begin(), held.end(), index) != held.end()) return;
    held.push_back(index);
}

void BattleSystemMenu::OnTouchRelease(u16 index) {
    const auto it = std::find(held.begin(), held.end(), index);
    if (it != held.end()) held.erase(it);
}

void BattleSystemMenu::SetSidePanesVisible(bool visible) {
    for (u32 i : {3u, 4u, 5u})
        FindDrawObject(TouchAreaHashes[i])->SetVisible(visible, true);
    FindDrawObject(TouchAreaHashes[6])->SetVisible(visible, true);
}

void BattleSystemMenu::SetAreasResponding(bool on) {
    for (MenuDrawObject* area : areas)
        SetPaneResponding(area, on);
}

void BattleSystemMenu::OnCreate() {
    LoadLayout(Framework::GetLayoutIdByName("mn_bt_touch_area"), 0);

    alwaysArea = FindDrawObject(TouchAreaHashes[0]);
    if (IsUsable(alwaysArea)) {
        alwaysArea->pane->setResponseEnable(true);
        if (ks::lyt::Responder* r = alwaysArea->pane->getResponder()) r->enabled = 1;
    }
    for (u32 i = 0; i < TouchAreaCount; ++i) {
        MenuDrawObject* area = FindDrawObject(TouchAreaHashes[i]);
        areas[i] = area;
        if (IsUsable(area)) {
            const u16 index = static_cast<u16>(i);
            area->pane->onPushCallback = {[this, pane = area->pane](unsigned long, unsigned long bound) {
                                              if (pane->pressed)
                                                  StrokeButton(static_cast<u16>(bound));
                                              else
                                                  OnTouchRelease(static_cast<u16>(bound));
                                          },
                                          {0, index}};
        }
        area->SetVisible(false, true);
        area->flags = static_cast<u16>(area->flags & ~MenuDrawObject::FlagPatternOff);
    }
    FindDrawObject(TouchOverlayHash)->SetVisible(true, true);
    for (u32 i : {0u, 7u, 8u})
        areas[i]->SetVisible(true, true);

    row.Clear();
    row.value = 0;
    row.enabled = 1;
    Framework::SetContextMenuInfoFromCommand(row, SystemCommandRow);
    row.stateFlags = RowStateFlags;
    openInfo = MenuCommandOpenInfo{};
    openInfo.styleFlags = CommandListStyle;
    openInfo.owner = this;
    openInfo.rows = &row;
    openInfo.rowCount = 1;
    openInfo.displayedRows = 1;
    commandList = CreateMenuCommand(&openInfo);
    if (commandList != nullptr) commandFlags |= CommandCloseMarked;
    commandListRef = commandList;

    Framework::AddInputWindow(this);
    ShowTargetButtons(false);
    ShowNoTargetButton(false);
    ShowPanel1Buttons(false);
    SetSidePanesVisible(false);

    stateFlags &= ~Framework::MenuWindowState::Parked;
    MenuWindow::Open(Layer0Root(), this, nullptr);
}

void BattleSystemMenu::OnUpdate() {
    const bool logOpen = g_battleLogState == 1;
    if (static_cast<u8>(logOpen) != lastLogOpen) {
        lastLogOpen = logOpen;
        SetCommandListInputActive(commandList, !logOpen);
    }
    const Battle* battle = GetCurrentBattle();
    const u8 blocked = battle != nullptr ? battle->touchBlocked : 0;
    if (blocked != lastTouchBlocked) {
        lastTouchBlocked = blocked;
        SetAreasResponding(blocked == 0);
        nn::diag::LogVerbose(1, "battle overlay: the touch areas %s", blocked != 0 ? "rest" : "answer again");
    }
}

u64 BattleSystemMenu::Procedure(const WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        OnCreate();
        return 0;
    case Id::Update:
        OnUpdate();
        return 0;
    case Id::CloseStarted:
        Framework::RemoveInputWindow(this);
        return 0;
    case Id::Destroy:
        ReleaseCommandList();
        return 0;
    case SystemCommandEvent:
        if (msg.param1 == CommandEventDecided) {
            commandFlags = (commandFlags & ~0x7u) | CommandDecided;
            commandActive = 1;
            return AnswerAcceptKeepOpen;
        }
        return 0;
    default:
        return 0;
    }
}

bool IsTouchControlFree() {
    return IsTouchControlFree(HudPanelItemMark());
}

bool IsTouchControlFree(int mark) {
    const BattleSystemMenu* m = g_battleSystemMenu;
    if (m == nullptr || !PointerMode() || m->HeldAreas().empty()) return true;
    for (u16 area : m->HeldAreas()) {
        if (mark == 1 && area >= 3 && area <= 8) return false;
        if (mark != 1 && (area == 7 || area == 8)) return false;
    }
    return true;
}

void CloseSystemCommand(bool onlyIfMarked) {
    BattleSystemMenu* m = g_battleSystemMenu;
    if (m == nullptr || m->commandList == nullptr || m->commandList->live == 0) return;
    if (onlyIfMarked && (m->commandFlags & BattleSystemMenu::CommandCloseMarked) == 0) return;
    m->commandList->keepCursor = 1;
    CloseCommand(m->commandList, 0, false, false);
    m->commandFlags &= ~BattleSystemMenu::CommandCloseMarked;
}

void ResetSystemCommand() {
    BattleSystemMenu* m = g_battleSystemMenu;
    if (m == nullptr || m->commandList == nullptr || m->commandList->live == 0) return;
    m->commandFlags &= ~BattleSystemMenu::CommandResetBit;
    m->commandActive = 0;
}

namespace {

void ShowOverlayPanes(std::initializer_list<u32> hashes, bool visible) {
    BattleSystemMenu* m = g_battleSystemMenu;
    if (m == nullptr) return;
    for (u32 h : hashes)
        m->FindDrawObject(h)->SetVisible(visible, true);
}

} // namespace

void ShowTargetButtons(bool visible) {
    ShowOverlayPanes({0xFA005713u, 0xA15D25E1u}, visible);
}

void ShowNoTargetButton(bool visible) {
    ShowOverlayPanes({0xE301B3ECu}, visible);
}

void ShowPanel1Buttons(bool visible) {
    ShowOverlayPanes({0x483E80D4u, 0xAF86ADD3u}, visible);
}

void SetCommandListInputActive(MenuCommand* list, bool active) {
    if (list == nullptr) return;
    if (list->table != nullptr)
        list->table->flags = active ? (list->table->flags | 0x3u) : (list->table->flags & ~0x3u);
    SetPaneResponding(list->rowButton, active);
    if (list->list != nullptr && list->list != list->rowButton) SetPaneResponding(list->list, active);
    if ((list->info.styleFlags & CommandStyle::InputWindow) != 0) {
        if (active)
            Framework::AddInputWindow(list);
        else
            Framework::RemoveInputWindow(list);
    }
}

} // namespace Kivo::Application
