#include "kivo/framework/MenuContextMenu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kivo/application/battlemenu/BattleConfirm.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/CameraRecord.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/ButtonPane.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

using Kivo::Application::MenuHelp;
namespace Pane = ContextMenuPane;

namespace {

constexpr u8 MenuPriority = 50;
constexpr int HelpSlotText = 0, HelpSlotGameData = 2;
constexpr const char* FadeIn = "MenuFadeIn";
constexpr const char* FadeOut = "MenuFadeOut";
// Guide rows of the menu navigation table.
constexpr i32 GuideUnder = 38, GuideCloseHovered = 39, GuideSubMenu = 40, GuideTopMenu = 41;
constexpr u8 ButtonNormal = 0, ButtonHover = 1, ButtonSelected = 2;

bool PointerMode() {
    return GetInputSource() == InputSourcePointer;
}

// The pointer space is the layout space, as the window positions and pane rectangles are.
f32 PointerX() {
    return g_menuInputState.pointer.x;
}
f32 PointerY() {
    return g_menuInputState.pointer.y;
}

// Game-data texts by id are not loaded by anything yet: the help line is empty.
const char* GameDataText(i32) {
    return "";
}

// The first or second text of a menu text id; "" outside -999..19999.
const char* MenuText(i32 id, int which) {
    if (id < -999 || id >= Kivo::Application::MenuTextIdLimit) return "";
    return Kivo::Application::GetMenuText(id, which);
}

void SetObjectText(MenuDrawObject* o, const char* text) {
    SetDrawObjectText(o, text);
}

void SetButtonState(MenuDrawObject* button, u8 s, bool keepPressed) {
    if (button == nullptr || button->pane == nullptr) return;
    if (keepPressed && button->pane->pressed != 0) return;
    button->pane->hovered = s == ButtonHover ? 1 : 0;
    button->pane->setState(s);
}

// Half alpha for a disabled item.
void SetEnabledLook(MenuDrawObject* o, bool enabled) {
    o->SetAlpha(enabled ? 255 : 128);
}

} // namespace

bool AnyQuickMenuOpen() {
    const Kivo::Application::MenuSystemButton* w = Kivo::Application::MenuSystemButton::Get();
    if (w == nullptr) return false;
    for (const MenuDrawObject* b : {w->buttonA, w->buttonB, w->buttonC, w->buttonD})
        if (b != nullptr && b->IsVisible() && b->pane != nullptr && b->pane->pressed != 0) return true;
    return false;
}

MenuContextMenu::MenuContextMenu() = default;

MenuContextMenu::~MenuContextMenu() = default;

MenuWindow* MenuContextMenu::TopWindow() {
    const MenuModalStack& m = g_menuSystem.modal;
    if (m.count != 0) return m.top;
    return CurrentFocusStack().focus;
}

void MenuContextMenu::SetState(u8 s) {
    prevState = state;
    state = s;
}

f32 MenuContextMenu::GetDrawObjectWidth(u32 hash) const {
    return FindDrawObject(hash)->GetPaneRect(false).w;
}

f32 MenuContextMenu::RowPitch() const {
    if (listObject != nullptr && !listObject->IsDummy() && list != nullptr && list->itemHeight != 0)
        return static_cast<f32>(list->itemHeight);
    return GetDrawObjectWidth(Pane::BorderLeft);
}

MenuDrawObject* MenuContextMenu::RowChild(int row, u32 hash) const {
    auto* lo = dynamic_cast<MenuListDrawObject*>(listObject);
    if (lo == nullptr || drawObjects == nullptr || row < 0) return nullptr;
    ks::lyt::PaneBase* pane = lo->FindItemChild(static_cast<u32>(row), hash);
    if (pane == nullptr) return nullptr;
    for (u32 i = 0; i < drawObjects->count; ++i)
        if (drawObjects->objects[i] != nullptr && drawObjects->objects[i]->pane == pane) return drawObjects->objects[i];
    return nullptr;
}

void MenuContextMenu::LoadLayout() {
    if (layoutLoaded != 0) return;
    layoutLoaded = 1;
    // A window that already holds a layout keeps it; a layout without one of the panes works
    // through the dummy.
    if (drawObjects == nullptr) {
        const int layoutId = GetLayoutIdByName(LayoutName);
        if (layoutId < 0 || !MenuWindow::LoadLayout(layoutId, 0))
            nn::diag::LogVerbose(2, "menu: no layout %s; the context menu runs without its panes", LayoutName);
    }
    listObject = FindDrawObject(Pane::List);
    auto* lo = dynamic_cast<MenuListDrawObject*>(listObject);
    list = lo != nullptr ? lo->table : nullptr;
    if (list != nullptr && list->listPane != nullptr) {
        // The layout's list table knows no cells of its own: one column of rows as wide as the
        // list pane, one row pitch high, so that cursor moves, scrolls and the pad cursor land
        // on the rows.
        list->columnCount = 1;
        list->itemWidth = static_cast<u16>(std::max(listObject->GetPaneRect(false).w, 1.0f));
        list->itemHeight = static_cast<u16>(std::max(lo->GetItemPitch(), 1.0f));
        list->halfCellHeight = static_cast<u8>(list->itemHeight / 2);
        list->flags |= ListFlag::HandlesInput | ListFlag::DrivesMenuCursor;
    }
    if (list == nullptr) {
        // Without the layout's list the menu keeps a list of its own, one column of rows.
        ListTableParams p;
        p.owner = this;
        p.columns = 1;
        p.cellWidth = 1;
        p.cellHeight = static_cast<i32>(std::max(GetDrawObjectWidth(Pane::BorderLeft), 1.0f));
        list = MenuListTable::Create(p);
        if (list != nullptr) MenuWindow::AddChild(this, list->listWindow);
    }
    frameObject = FindDrawObject(Pane::Frame);
    closeButton = FindDrawObject(Pane::CloseButton);
    if (list != nullptr) {
        list->pointerSelect = 1;
        list->listWindow->SetActive(true);
        MenuWindow::SetEnable(list->listWindow, true);
        list->followOwner = 1;
        list->SetCursorObject(FindDrawObject(Pane::ListCursor));
    }
    SetPriority(MenuPriority);
    SetObjectText(FindDrawObject(Pane::Title), "");
}

void MenuContextMenu::SetTitle(const char* text) {
    LoadLayout();
    SetObjectText(FindDrawObject(Pane::Title), text);
}

void MenuContextMenu::SetActive(bool active) {
    MenuWindow::SetActive(active);
    if (list != nullptr) list->SetShowCursorObject(active && !PointerMode());
}

void MenuContextMenu::Popup(const ContextMenuInfo* source, i16 count, i32 x, i32 y) {
    // A battle question left pending does not outlive a new pop-up (unless flag 1972 keeps it).
    const Kivo::Application::BattleConfirmReset reset{};
    Kivo::Application::ResetBattleConfirm(&reset);
    LoadLayout();
    inputEnabled = 1;
    SetActive(true);
    activateOnOpen = 1;
    selectedIndex = -1;
    releaseHelpOnDecide = 1;
    if (count <= 0 || source == nullptr) {
        OnCancel();
        return;
    }
    SetState(Opening);
    posX = x;
    posY = y;
    createMenuList(source, count);
    scrollBars = list != nullptr && list->ScrollBarTopIndex() >= 0 ? 1 : 0;
    Kivo::Application::g_inputLatch.Clear();
    stateFlags &= ~MenuWindowState::Parked;
    if (MenuLayerRoot* root = GetMenuRootWindow(0)) MenuWindow::Open(root->root, this, nullptr);
    SetActive(false);
    if (list != nullptr) list->SetShowCursorObject(false);
    PushModalWindow(g_menuSystem.modal, this);
    if (holdOnOutside != 1 && parentMenu == nullptr)
        PlayMenuSe(altOpenSound != 0 ? MenuSe::OpenMenuAlt : MenuSe::OpenMenu);
}

bool MenuContextMenu::IsUnderPointer() const {
    if (!PointerMode()) return true;
    if ((flags & MenuWindowFlags::Active) != 0 && frameObject != nullptr && !frameObject->IsDummy()) {
        const MenuDrawObject::Rect f = frameObject->GetPaneRect(false);
        const f32 px = PointerX(), py = PointerY();
        if (px > x && px < x + f.w && py > y && py < y + f.h) return true;
    }
    return closeButton != nullptr && closeButton->pane != nullptr && closeButton->pane->hovered != 0 && IsTop();
}

void MenuContextMenu::UpdateButtonGuide() {
    i32 row;
    if (IsUnderPointer()) {
        const bool closeHovered = closeButton != nullptr && closeButton->pane != nullptr && closeButton->pane->hovered;
        row = closeHovered ? GuideCloseHovered : GuideUnder;
    } else {
        const auto& nav = Kivo::Application::g_menuNavigation;
        if (holdOnOutside == 1 && (nav.category[0] == 7 || nav.category[1] == 7)) return;
        row = parentMenu != nullptr ? GuideSubMenu : GuideTopMenu;
    }
    Kivo::Application::RequestPointerShape(row, 0);
}

void MenuContextMenu::Place() {
    const MenuDrawObject::Rect safe =
        FindDrawObject(holdOnOutside == 1 ? Pane::SafeAreaBattle : Pane::SafeArea)->GetPaneRect(false);
    const MenuDrawObject::Rect frame =
        frameObject != nullptr ? frameObject->GetPaneRect(false) : MenuDrawObject::Rect{};
    if (listObject != nullptr && !listObject->IsDummy() && frameObject != nullptr && !frameObject->IsDummy())
        posY += static_cast<i32>(frame.y - listObject->GetPaneRect(false).y);
    const f32 left = safe.x, right = safe.x + safe.w, top = safe.y, bottom = safe.y + safe.h;
    const bool parentActive = parentMenu != nullptr && (parentMenu->flags & MenuWindowFlags::Active) != 0;
    f32 px = static_cast<f32>(posX);
    if (px < left) {
        px = left;
    } else if (px + frame.w <= right && (!parentActive || parentMenu->x < px)) {
        // It fits where it was asked for.
    } else if (parentActive) {
        px = std::max(parentMenu->x - frame.w + SubMenuOverlap, left);
    } else if (autoDecide != 0) {
        px = right - frame.w + 70;
    } else if (PointerMode()) {
        const f32 pointer = PointerX();
        px = pointer;
        if (px + frame.w > right) px = (pointer > right ? right : pointer) - frame.w;
    } else {
        px = right - frame.w;
    }
    f32 py = std::min(static_cast<f32>(posY), bottom);
    if (py + frame.h > bottom) {
        if (parentMenu != nullptr)
            py = std::max(py - (frame.h - RowPitch()), top);
        else
            py = bottom - frame.h;
    }
    py = std::max(py, top);
    posX = static_cast<i32>(px);
    posY = static_cast<i32>(py);
    MenuWindow::SetScreenPosition(this, posX, posY);
}

void MenuContextMenu::SetRowButtonStates(int row) {
    const bool pointer = PointerMode();
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        SetButtonState(RowChild(i, Pane::RowButton), i == row && pointer ? ButtonSelected : ButtonNormal, false);
}

void MenuContextMenu::SelectRow(int row, bool showHelp) {
    if (showHelp) ShowItemHelp(row, true);
    if (list != nullptr && RowValid(row) && list->CurrentIndex() != row) list->SetCursorImmediate(row, false);
    SetRowButtonStates(row);
}

bool MenuContextMenu::UpdateItemHover(int row) {
    MenuDrawObject* button = RowChild(row, Pane::RowButton);
    if (button == nullptr) return false;
    const MenuDrawObject::Rect r = button->GetPaneRect(true);
    const f32 px = PointerX(), py = PointerY();
    const bool inside = px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
    SetButtonState(button, inside ? ButtonHover : ButtonNormal, false);
    return inside;
}

void MenuContextMenu::ShowItemHelp(int index, bool onlyWhenPointerInside) {
    if (!RowValid(index)) return;
    if (onlyWhenPointerInside && !IsUnderPointer()) {
        if (parentMenu == nullptr || !parentMenu->IsUnderPointer()) MenuHelp::Release(this);
        return;
    }
    const ContextMenuInfo& item = items[static_cast<size_t>(index)];
    if (item.helpTextId != -1) {
        MenuHelp::SetText(this, HelpSlotGameData, GameDataText(item.helpTextId), 255, false);
        return;
    }
    const char* text = nullptr;
    if (item.helpText != nullptr) {
        text = item.helpText;
    } else if (item.kind == ContextMenuInfo::KindCommand) {
        Kivo::Application::MenuCommandRow row;
        if (!Kivo::Application::GetMenuCommandRow(item.textId, row)) return;
        text = MenuText(row.nameTextId, 1);
    } else {
        if (item.textId == -1) return;
        text = MenuText(item.textId, 1);
    }
    MenuHelp::SetText(this, HelpSlotText, text, 255, false);
}

void MenuContextMenu::ShowDisabledText(const ContextMenuInfo& item) {
    if (item.disabledTextId == -1) {
        if (item.disabledText != nullptr) MenuHelp::SetText(this, HelpSlotGameData, item.disabledText, 255, false);
        return;
    }
    const Kivo::Application::MenuTextLabels labels = Kivo::Application::FindMenuTextEntry(item.disabledTextId);
    const char* text = labels.second != nullptr ? MenuText(item.disabledTextId, 1) : GameDataText(item.disabledTextId);
    MenuHelp::SetText(this, HelpSlotGameData, text, 255, false);
}

bool MenuContextMenu::DecideByIndex(int index, bool byPointer) {
    if (index == -1 || inputEnabled == 0 || !IsTop() || !RowValid(index)) return false;
    SetRowButtonStates(index);
    const ContextMenuInfo item = items[static_cast<size_t>(index)];
    const bool pointer = PointerMode();
    int result;
    if (item.enabled != 0) {
        selectedIndex = index;
        // Open sub-menus below this one close first, the deepest first, without the fade.
        MenuContextMenu* chain[16];
        int depth = 0;
        for (MenuWindow* w = subWindow; w != nullptr && depth < 16;) {
            auto* sub = dynamic_cast<MenuContextMenu*>(w);
            if (sub == nullptr) break;
            chain[depth++] = sub;
            w = sub->subWindow;
        }
        for (int i = depth - 1; i >= 0; --i)
            if (chain[i]->state != Closed && chain[i]->state != Closing) chain[i]->StartClose(true);
        const bool closing = OnSelect(item.value);
        if (pointer && byPointer && item.decideSound != 0) PlayMenuSe(MenuSe::Decide);
        for (MenuContextMenu* p = parentMenu; p != nullptr; p = p->parentMenu)
            p->skipNextInput = 1;
        result = closing || (holdOnOutside != 1 && closeOnSelect != 0) ? 0 : 2;
    } else {
        ShowDisabledText(item);
        OnDisabledItem(index);
        result = 1;
    }
    if (result == 0 && subWindow != nullptr) {
        if (MenuDrawObject* mark = RowChild(index, Pane::MarkGroup); mark != nullptr && mark->pane != nullptr)
            mark->pane->setResponseEnable(true);
        if (item.hasSubMenu == 0) RemoveModalWindow(g_menuSystem.modal, this);
    }
    if (result != 1 && pointer && releaseHelpOnDecide != 0) MenuHelp::Release(this);
    return result != 1;
}

bool MenuContextMenu::OnSelect(u16 value) {
    if (onSelect) onSelect(static_cast<i16>(value));
    if (closeOnSelect != 0) StartClose(false);
    return state == Closing;
}

void MenuContextMenu::OnCancel() {
    if (parentMenu != nullptr) parentMenu->ResetEntryPanes();
    if (onCancel) onCancel();
    StartClose(false);
}

void MenuContextMenu::OnClosed() {
    if (onClosed) onClosed();
}

bool MenuContextMenu::AcceptsPadCursor() {
    if (PointerMode() || !IsTop()) return false;
    return restoreCursor == -1 || autoDecide == 0;
}

void MenuContextMenu::CancelByPointer() {
    const bool pointer = PointerMode();
    if (pointer) MenuHelp::Release(this);
    OnCancel();
    for (MenuContextMenu* p = parentMenu; p != nullptr; p = p->parentMenu) {
        p->skipNextInput = 1;
        p->hoverSound = 0;
    }
    hoverSound = 0;
    PlayMenuSe(MenuSe::Cancel);
    if (pointer && parentMenu != nullptr) {
        parentMenu->UpdateItemHover(parentMenu->selectedIndex);
        parentMenu->selectedIndex = -1;
    }
}

void MenuContextMenu::CancelByButton() {
    for (MenuContextMenu* p = parentMenu; p != nullptr; p = p->parentMenu) {
        p->skipNextInput = 1;
        p->hoverSound = 0;
    }
    hoverSound = 0;
    OnCancel();
    PlayMenuSe(MenuSe::Cancel);
}

void MenuContextMenu::CancelChain() {
    OnCancel();
    if (parentMenu != nullptr && cancelClosesParents != 0) parentMenu->CancelChain();
}

void MenuContextMenu::MarkChain(bool on) {
    if (parentMenu == nullptr) return;
    parentMenu->MarkChain(on);
    parentMenu->cancelSeen = on ? 1 : 0;
}

int MenuContextMenu::GetPressedEntryIndex() const {
    auto* lo = dynamic_cast<MenuListDrawObject*>(listObject);
    if (lo == nullptr) return -1;
    const int count = lo->GetItemCount();
    for (int i = 0; i < count; ++i) {
        ks::lyt::PaneBase* p = lo->FindItemChild(static_cast<u32>(i), Pane::RowButton);
        if (p == nullptr || p->getType() != static_cast<u32>(ks::lyt::PaneType::Button)) continue;
        if (static_cast<ks::lyt::ButtonPane*>(p)->getButtonState() == ks::lyt::ButtonPressed) return i;
    }
    return -1;
}

bool MenuContextMenu::CopyEntry(ContextMenuInfo* out, int index) const {
    if (out == nullptr || !RowValid(index)) return false;
    *out = items[static_cast<size_t>(index)];
    return true;
}

void MenuContextMenu::ResetEntryPanes() {
    auto* lo = dynamic_cast<MenuListDrawObject*>(listObject);
    if (lo == nullptr) return;
    const int count = lo->GetItemCount();
    for (int i = 0; i < count; ++i) {
        ks::lyt::PaneBase* p = lo->FindItemChild(static_cast<u32>(i), Pane::MarkGroup);
        if (p != nullptr && p->getType() == static_cast<u32>(ks::lyt::PaneType::Group)) p->setResponseEnable(false);
    }
}

void MenuContextMenu::SetOpenCursor(i32 item, bool immediate) {
    restoreTop = 0;
    restoreCursor = item;
    autoDecide = immediate ? 1 : 0;
}

void MenuContextMenu::ReselectCursorEntry() {
    if (list == nullptr) return;
    SelectRow(list->CurrentIndex(), true);
}

void MenuContextMenu::SetInputAndActive(bool on) {
    inputEnabled = on ? 1 : 0;
    MenuWindow::SetActive(on);
}

void MenuContextMenu::DeactivateChain() {
    for (MenuContextMenu* m = this; m != nullptr; m = m->parentMenu) {
        MenuHelp::Release(m);
        m->OnCancel();
        m->SetActive(false);
    }
}

MenuContextMenu::ListPosition MenuContextMenu::GetListPosition() const {
    if (list == nullptr) return {};
    return {list->GetTopIndex(), list->CurrentIndex()};
}

void MenuContextMenu::UpdateScrollBarsFromList() {
    if (list == nullptr) return;
    const bool owner = AcceptsPadCursor();
    list->flags = owner ? (list->flags | ListFlag::DrivesMenuCursor) : (list->flags & ~ListFlag::DrivesMenuCursor);
    // The bars follow the scroll panes: a list scrolled by its bar (or the wheel) takes the row
    // the panes stand on, before the cursor rectangle is handed over.
    const i32 top = list->ScrollBarTopIndex();
    if (top >= 0 && top != scrollTop) scrollTop = top;
    if (owner && list->showCursorObject != 0 && state == Active) list->UpdateCursor(false, false);
}

void MenuContextMenu::StartClose(bool noFade) {
    const ListPosition at = GetListPosition();
    closedTop = at.top;
    closedCursor = at.cursor;
    Kivo::Application::ResetBattleConfirmAndHud();
    StopLayoutAnim(FadeIn, true);
    if (!noFade) {
        if (list != nullptr) list->SetShowCursorObject(false);
        StartLayoutAnim(FadeOut, true);
    }
    RemoveModalWindow(g_menuSystem.modal, this);
    SetState(Closing);
    restoreTop = 0;
    restoreCursor = -1;
    autoDecide = 0;
    Kivo::Application::g_inputLatch.Reset();
    Kivo::Application::EndPointerCapture(*Kivo::Application::g_pointerCapture, listObject);
    selectedIndex = -1;
    pendingFadeNotice = 0;
    if (parentMenu == nullptr) HideMenuCursor();
}

void MenuContextMenu::Dismiss() {
    SetActive(false);
    if (list != nullptr) list->SetShowCursorObject(false);
    RemoveModalWindow(g_menuSystem.modal, this);
    StopLayoutAnim(FadeOut, true);
    MenuWindow::SoftClose(this, false);
}

bool MenuContextMenu::Close() {
    RemoveModalWindow(g_menuSystem.modal, this);
    RemoveFromFocusStack(CurrentFocusStack(), this, false);
    const bool result = MenuWindow::Close(this);
    RemoveModalWindow(g_menuSystem.modal, this);
    if (MenuWindow* sub = subWindow) {
        subWindow = nullptr;
        auto* menu = dynamic_cast<MenuContextMenu*>(sub);
        if (menu != nullptr && menu->parentMenu == this) menu->parentMenu = nullptr;
        const bool closed = menu != nullptr ? menu->Close() : MenuWindow::Close(sub);
        if (closed && MenuWindow::DestroyTree(sub)) MenuWindow::Delete(sub);
    }
    return result;
}

void MenuContextMenu::FinishClose() {
    OnClosed();
    SetState(Closed);
    skipNextInput = 0;
    if ((flags & MenuWindowFlags::ClosedForGood) != 0) return;
    flags &= ~MenuWindowFlags::DestroyOnClose;
    SetActive(false);
    MenuWindow::SoftClose(this, false);
}

void MenuContextMenu::Update() {
    const bool top = IsTop();
    const bool pointer = PointerMode();
    if (list != nullptr) {
        // The list's owner bit.
        list->focused = top ? 1 : 0;
        if (scrollBars != 0 && inputEnabled != 0) {
            if (useMenuCursor != 0 && inputActive != 0) list->SetShowCursorObject(AcceptsPadCursor());
            UpdateScrollBarsFromList();
        } else if (useMenuCursor != 0 && inputActive != 0) {
            list->SetShowCursorObject(AcceptsPadCursor());
            if (top && !pointer && state == Active) list->UpdateCursor(false, pointer);
        }
    }
    if ((flags & MenuWindowFlags::Active) != 0 && holdOnOutside != 1 && Kivo::Application::g_selectHelpRequest != 0 &&
        state != Closed) {
        DeactivateChain();
        FinishClose();
        return;
    }
    switch (state) {
    case Opening: {
        if (restoreCursor != -1 || parentMenu == nullptr) {
            if (list != nullptr) list->SetShowCursorObject(false);
            HideMenuCursor();
        }
        if (holdOnOutside == 1 && (Kivo::Application::MenuBlockFlags[0] != 0 ||
                                   Kivo::Application::MenuBlockFlags[1] != 0 || BattleCamera().IsMovingOrZooming()))
            return;
        if (!(holdOnOutside == 1 && restoreCursor != -1)) {
            scrollTop = 0;
            Place();
        }
        if (autoDecide == 0 && IsUnderPointer() && list != nullptr) {
            const i32 cursor = list->CurrentIndex();
            MenuDrawObject* button = RowChild(cursor, Pane::RowButton);
            if (!pointer || (button != nullptr && button->pane != nullptr && button->pane->hovered != 0))
                ShowItemHelp(cursor, false);
        }
        SetActive(activateOnOpen != 0);
        if (restoreCursor == -1) {
            if (!pointer) SelectRow(0, autoDecide == 0);
        } else if (list != nullptr) {
            list->MoveCursorTo(restoreTop, restoreCursor, true);
            scrollTop = restoreTop;
            SelectRow(restoreCursor, autoDecide == 0 && !pointer);
        }
        // A faded close's last frame (alpha 0) would hold over the new open.
        StopLayoutAnim(FadeOut, true);
        if (noFadeIn == 0) StartLayoutAnim(FadeIn, true);
        SetState(FadingIn);
        if (useMenuCursor != 0 && list != nullptr) list->UpdateCursor(false, pointer);
        UpdateButtonGuide();
        break;
    }
    case FadingIn:
        UpdateButtonGuide();
        if (HasAnim(FadeIn, true)) break;
        SetState(Active);
        if (autoDecide != 0 && list != nullptr) {
            DecideByIndex(list->CurrentIndex(), false);
            list->SetCursorImmediate(list->CurrentIndex(), false);
        }
        if (pointer && autoDecide == 0)
            for (int i = 0; i < static_cast<int>(items.size()); ++i)
                UpdateItemHover(i);
        restoreTop = 0;
        restoreCursor = -1;
        break;
    case Active:
        if (top) UpdateButtonGuide();
        OnActiveUpdate();
        break;
    case Closing:
        if (inputEnabled == 0 || (flags & MenuWindowFlags::Active) == 0) {
            FinishClose();
        } else if (!HasAnim(FadeOut, true)) {
            OnClosed();
            SetActive(false);
            if (list != nullptr) list->SetShowCursorObject(false);
            SetState(Closed);
            MenuWindow::SoftClose(this, false);
        }
        break;
    default:
        break;
    }
}

void MenuContextMenu::TakeInput(const WindowMsg& msg) {
    if (state != Active || (flags & MenuWindowFlags::Active) == 0 || inputActive == 0) return;
    if (prevState != Active) {
        prevState = Active;
        return;
    }
    MenuInputState in = g_menuInputState;
    const bool pointer = in.source == InputSourcePointer;
    const bool top = IsTop();
    if (top) {
        if (pointer && lastDeviceMode != InputSourcePointer) {
            int under = -1;
            for (int i = 0; i < static_cast<int>(items.size()); ++i)
                if (UpdateItemHover(i) && under < 0) under = i;
            if (under >= 0) {
                if (list != nullptr) list->SetCursorImmediate(under, false);
                ShowItemHelp(under, false);
            } else {
                MenuHelp::Release(this);
            }
        }
        lastDeviceMode = in.source;
    }
    if (Kivo::Application::IsMenuCursorActive()) in.trigger = 0;
    if (skipNextInput != 0) {
        skipNextInput = 0;
        return;
    }
    if (list != nullptr) {
        list->SetDecideSound(true);
        list->SetErrorSound(true);
        list->SetCancelSound(false);
        const bool press = (in.trigger & MenuButton::Decide) != 0 || (pointer && in.pointer.trigger != 0);
        if (press) {
            const i32 row = list->CurrentIndex();
            const bool sounds = RowValid(row) && items[static_cast<size_t>(row)].enabled != 0 &&
                                items[static_cast<size_t>(row)].decideSound != 0 && (top || pointer);
            if (!sounds) list->SetDecideSound(false);
        }
        const MenuInputState saved = g_menuInputState;
        g_menuInputState = in;
        list->Procedure(msg);
        g_menuInputState = saved;
        list->SetShowCursorObject(!pointer && top);
    }
    if (top && state == Active) {
        const bool held = Kivo::Application::MenuSystemButton::IsBusy(false);
        const bool cancel =
            (in.trigger & MenuButton::Cancel) != 0 || (pointer && (in.pointer.trigger & PointerButton::Right) != 0);
        const bool leftKey = (in.trigger & (MenuButton::Left | MenuButton::LeftStickLeft)) != 0;
        const bool rightKey = (in.trigger & (MenuButton::Right | MenuButton::LeftStickRight)) != 0;
        const bool press = pointer && (in.pointer.trigger & PointerButton::Left) != 0;
        if (cancel || (leftKey && parentMenu != nullptr)) {
            CancelByPointer();
        } else if (press) {
            const bool closeHovered =
                closeButton != nullptr && closeButton->pane != nullptr && closeButton->pane->hovered;
            if (closeHovered) {
                CancelByPointer();
            } else if (!IsUnderPointer()) {
                if (parentMenu != nullptr && parentMenu->IsUnderPointer()) {
                    CancelByPointer();
                } else if (holdOnOutside == 1) {
                    if (!held) {
                        PlayMenuSe(MenuSe::Cancel);
                        CancelChain();
                    }
                } else if (held) {
                    DeactivateChain();
                } else {
                    CancelChain();
                    PlayMenuSe(MenuSe::Cancel);
                }
            }
        } else if (rightKey && list != nullptr) {
            const i32 row = list->CurrentIndex();
            if (RowValid(row) && items[static_cast<size_t>(row)].enabled != 0 &&
                items[static_cast<size_t>(row)].hasSubMenu != 0) {
                PlayMenuSe(MenuSe::Decide);
                DecideByIndex(row, true);
            }
        }
    }
    OnInputHandled(in);
}

u64 MenuContextMenu::Procedure(const WindowMsg& msg) {
    if (inputEnabled == 0) return 0;
    switch (msg.id) {
    case WindowMsgId::Update:
        Update();
        break;
    case WindowMsgId::OpenStarted:
        lastDeviceMode = GetInputSource();
        break;
    case WindowMsgId::Input:
        TakeInput(msg);
        break;
    case WindowMsgId::FocusGained:
        if (!PointerMode()) {
            selectedIndex = -1;
            for (int i = 0; i < static_cast<int>(items.size()); ++i)
                SetButtonState(RowChild(i, Pane::RowButton), ButtonNormal, true);
        }
        break;
    case WindowMsgId::ListEvent:
        if (msg.param1 == ListEvent::Decide)
            return DecideByIndex(static_cast<int>(static_cast<i64>(msg.param2)), true) ? 0 : 1;
        if (msg.param1 == ListEvent::PreviousHalfWay && IsTop() && list != nullptr)
            SelectRow(list->CurrentIndex(), true);
        break;
    default:
        break;
    }
    return 0;
}

void MenuContextMenu::OnItemHoverIn(int row) {
    if (inputEnabled == 0 || !RowValid(row)) return;
    const bool top = IsTop();
    auto* sub = dynamic_cast<MenuContextMenu*>(subWindow);
    const bool subHolds = !top && subWindow != nullptr && (subWindow->flags & MenuWindowFlags::Active) != 0 &&
                          (sub == nullptr || sub->IsUnderPointer());
    if (!subHolds) {
        MenuDrawObject* button = RowChild(row, Pane::RowButton);
        if (top || (button != nullptr && button->pane != nullptr)) ShowItemHelp(row, true);
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            SetButtonState(RowChild(i, Pane::RowButton), i == row ? ButtonHover : ButtonNormal, false);
    }
    if (hoverSound != 0 && PointerMode() && (top || state == Active))
        PlayMenuSe(MenuSe::Hover);
    else
        hoverSound = 1;
    if (list != nullptr && list->CurrentIndex() != row) list->SetCursorImmediate(row, true);
}

void MenuContextMenu::OnItemHoverOut(int row) {
    if (inputEnabled == 0 || !RowValid(row) || row == selectedIndex) return;
    auto* sub = dynamic_cast<MenuContextMenu*>(subWindow);
    if (!IsTop() && subWindow != nullptr && (subWindow->flags & MenuWindowFlags::Active) != 0 &&
        (sub == nullptr || sub->IsUnderPointer()))
        return;
    SetButtonState(RowChild(row, Pane::RowButton), ButtonNormal, false);
}

void MenuContextMenu::OnListPointerLeave() {
    if (IsTop() && state == Active && prevState == Active) MenuHelp::Release(this);
}

void MenuContextMenu::OnCloseDecide() {
    OnCancel();
    PlayMenuSe(MenuSe::Cancel);
}

void MenuContextMenu::PlaceBesideItem(i32 position[2], u16 value, bool touchClamp, bool fullWidth) {
    int row = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (items[static_cast<size_t>(i)].value == value) {
            row = i;
            break;
        }
    MenuDrawObject* button = RowChild(row, Pane::RowButton);
    const MenuDrawObject::Rect b = button != nullptr ? button->GetPaneRect(false)
                                                     : MenuDrawObject::Rect{x, y + RowPitch() * std::max(row, 0), 0, 0};
    const f32 frameW = frameObject != nullptr ? frameObject->GetPaneRect(false).w : 0.0f;
    const bool pointer = PointerMode();
    f32 px = b.x + (fullWidth ? frameW : frameW * 0.5f) - 70.0f;
    if (pointer && touchClamp && px <= PointerX()) px = PointerX();
    const f32 right = [&] {
        const MenuDrawObject::Rect s =
            FindDrawObject(holdOnOutside == 1 ? Pane::SafeAreaBattle : Pane::SafeArea)->GetPaneRect(false);
        return s.x + s.w;
    }();
    if (px + frameW > right) {
        px = b.x - frameW * 0.5f;
        if (pointer && PointerX() >= px && PointerX() < px + frameW) px = PointerX() - frameW;
    }
    position[0] = static_cast<i32>(px);
    position[1] = static_cast<i32>(b.y);
}

void MenuContextMenu::SetSubLabel(MenuDrawObject* object, u16 padTextId, u16 pointerTextId) {
    if (object == nullptr) return;
    if (PointerMode() && pointerTextId != 0) {
        object->SetVisible(true, true);
        SetObjectText(object, MenuText(pointerTextId, 0));
    } else {
        object->SetVisible(padTextId != 0, true);
        if (padTextId != 0) SetObjectText(object, MenuText(padTextId, 0));
    }
}

void MenuContextMenu::OnInputDeviceChanged(const WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const ContextMenuInfo& item = items[static_cast<size_t>(i)];
        if (item.kind != ContextMenuInfo::KindCommand) continue;
        Kivo::Application::MenuCommandRow row;
        if (!Kivo::Application::GetMenuCommandRow(item.textId, row)) continue;
        MenuDrawObject* sub = FindDrawObject(Pane::SubLabel);
        SetSubLabel(sub, row.padSubLabel, row.pointerSubLabel);
        SetEnabledLook(sub, item.enabled != 0);
        if (MenuDrawObject* target = RowChild(i, Pane::SubLabel)) {
            target->SetVisible(sub->IsVisible(), true);
            target->SetAlpha(sub->alpha);
        }
    }
}

MenuContextMenu* CreateContextMenuWindow(u64 owner, const MenuWindowArg* createArg) {
    auto* menu = NewMenuWindow<MenuContextMenu>();
    if (menu == nullptr) return nullptr;
    menu->Open(owner, createArg);
    menu->flags |= MenuWindowFlags::FromFactory;
    return menu;
}

} // namespace Kivo::Framework
