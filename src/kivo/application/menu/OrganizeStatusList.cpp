#include "kivo/application/menu/OrganizeStatusList.h"

#include "kivo/application/menu/OrganizeItemInfo.h"

#include <algorithm>

#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;
namespace Flags = Framework::MenuWindowFlags;

constexpr const char* LayoutName = "mn_organize_unit_detail";
constexpr const char* FrameOpen = "HighlightFrameOpen";
constexpr const char* FrameClose = "HighlightFrameClose";
constexpr i32 SeHover = 101, SeSelect = 1, SeDecide = 2, SeRefused = 4;
constexpr u32 PreviousUnitButton = 0x40, NextUnitButton = 0x80, ContextMenuButton = 0x400;
constexpr int PlateCloseCountdown = 0;

constexpr OrganizePanelInfo PanelTable[8] = {
    {0, 2, 0, 1, 1}, {1, 3, 1, 2, 1},  {2, 6, 2, 4, 1},  {3, 4, 3, 3, 1},
    {4, 7, 4, 5, 1}, {5, 1, -1, 6, 0}, {6, 0, -1, 7, 0}, {7, 0, -1, 8, 0},
};
constexpr OrganizePanelInfo DefaultPanel = {0, 2, -1, 1, 0};

// The unit lists' army view: the full organize modes.
bool ArmyView() {
    const u8 mode = GetUnitListMode();
    return mode == 0 || mode == 10;
}

bool PointerMode() {
    return Framework::g_menuInputState.source == Framework::InputSourcePointer;
}

// Whether the touch of the previous status-list input was a touch, shared by every list.
u8 g_lastInputTouch = 0;

} // namespace

const OrgEquipContextMenu::Entry* OrgEquipContextMenu::Entries(int kind, int* count) {
    static constexpr Entry Arms[] = {{55, 0}, {56, 1}, {57, 2}, {58, 3}};
    static constexpr Entry Item[] = {{492, 0}, {493, 1}, {494, 3}};
    static constexpr Entry Skill[] = {{82, 0}, {85, 1}, {86, 3}};
    static constexpr Entry Magic[] = {{488, 0}, {489, 1}, {490, 2}, {491, 3}};
    static constexpr Entry Finisher[] = {{495, 0}, {496, 1}, {497, 3}};
    static constexpr const Entry* Tables[5] = {Arms, Item, Skill, Magic, Finisher};
    static constexpr int Counts[5] = {4, 3, 3, 4, 3};
    const bool known = kind >= 0 && kind < 5;
    if (count != nullptr) {
        *count = known ? Counts[kind] : 0;
    }
    return known ? Tables[kind] : nullptr;
}

bool OrgEquipContextMenu::OnSelect(u16 value) {
    if (!onResult) {
        return true;
    }
    StartClose(false);
    onResult(static_cast<u8>(value & 0xFF));
    return true;
}

void OrgEquipContextMenu::OnCancel() {
    StartClose(false);
}

void OrgEquipContextMenu::OnClosed() {
    LetGoOrganizeContextMenu(this);
    if (onResult) {
        onResult(5);
    }
}

bool OrgEquipContextMenu::OpenForKind(u8 menuKind, i32 x, i32 y) {
    kind = menuKind;
    confirmState = 0;
    int count = 0;
    const Entry* entries = Entries(menuKind, &count);
    if (entries == nullptr) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Framework::ContextMenuInfo& item = items[i];
        item.Clear();
        item.kind = Framework::ContextMenuInfo::KindMenuText;
        item.textId = entries[i].textId;
        item.value = entries[i].value;
        item.enabled = 1;
        item.disabledTextId = -1;
    }
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    Popup(items, static_cast<i16>(count), x, y);
    nn::diag::LogVerbose(0, "kivo: status list: the equipment context menu opens for kind %u with %d entries",
                         unsigned(menuKind), count);
    return true;
}

const OrganizePanelInfo& GetOrganizePanelInfo(int index) {
    return index >= 0 && index < 8 ? PanelTable[index] : DefaultPanel;
}

NamePlateOffset GetNamePlateOffset(i32 panel, u32 kind, bool windowRelative, f32 parentX, f32 parentY) {
    if (panel >= 6 && panel <= 8) {
        return {26, -40};
    }
    if (windowRelative) {
        return {parentX + 56, parentY - 35};
    }
    if (kind == 1 || kind == 2) {
        return {98, -34};
    }
    if (kind == 6) {
        return {42, -35};
    }
    return {0, 0};
}

void PrepareUnitDetailPart(Framework::MenuWindowWrap* w, int part, u8 priority) {
    if (!w->LoadLayout(Framework::GetLayoutIdByName(LayoutName), part)) {
        nn::diag::LogVerbose(1, "kivo: unit detail: no part %d of %s", part, LayoutName);
    }
    w->SetOpenAnimName("");
    w->SetCloseAnimName("");
    w->SetPriority(priority);
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) {
        Framework::MenuWindow::AddChild(root->root, w);
    }
}

OrganizeStatusListBase::~OrganizeStatusListBase() {
    DestroyNamePlates();
}

void OrganizeStatusListBase::SetListTable(Framework::MenuListTable* table) {
    listTable = table;
    if (listTable == nullptr) {
        return;
    }
    listTable->owner = this;
    // The list takes its input from the list's own input message.
    listTable->flags &= ~Framework::ListFlag::HandlesInput;
    listTable->flags |= Framework::ListFlag::Sounds;
}

int OrganizeStatusListBase::CursorRow() const {
    if (listTable == nullptr || listTable->cursorHidden != 0) {
        return -1;
    }
    const int columns = std::max<int>(listTable->columnCount, 1);
    return (listTable->cursorColumn + listTable->scrollColumn) +
           (listTable->cursorRow + listTable->scrollRow) * columns;
}

bool OrganizeStatusListBase::HighlightAtEnd() const {
    if (highlightFrame == nullptr || highlightFrame->IsDummy()) {
        return true;
    }
    return highlightClosing != 0 || !highlightFrame->IsVisible();
}

bool OrganizeStatusListBase::HoldsInput() const {
    const Framework::MenuSystem& s = Framework::g_menuSystem;
    if (s.modal.count != 0) {
        return s.modal.top == this;
    }
    return const_cast<OrganizeStatusListBase*>(this) == Framework::CurrentFocusStack().focus;
}

void OrganizeStatusListBase::OnCreateBase() {
    active = 0;
    lastCursorRow = 0;
    touchInput = 1;
    contextMenuOpen = 0;
    cursorActive = 0;
    deselectCountdown = 0;
    highlightClosing = 0;
    selectedRow = -1;
    if (contextMenu == nullptr) {
        contextMenu = Framework::NewMenuWindow<OrgEquipContextMenu>();
        if (contextMenu != nullptr) {
            contextMenu->Open(0, nullptr);
            // Its rows are layout buttons: the layout has to see the pointer for a click.
            contextMenu->flags |= Flags::FromFactory | Flags::LayoutPointer;
            contextMenu->onResult = [this](u8 result) { OnContextMenuResult(result); };
        }
    }
    RebuildNamePlates();
    if (listTable != nullptr) {
        // The indicator follows the unit list's mode: shown in the army and presentation views.
        const u8 mode = GetUnitListMode();
        listTable->cursorOption = (mode == 0 || mode == 4 || mode == 6 || mode == 7 || mode >= 9) ? 1 : 0;
        listTable->keepIndexWhenHidden = 1;
    }
    if (listObject != nullptr && itemButtonHash != 0) {
        listObject->SetEachItemSelectCallback(
            [this](unsigned long, unsigned long row) { OnItemSelect(static_cast<int>(row)); }, itemButtonHash, this, 0);
    }
    if (selectedMark != nullptr && !selectedMark->IsDummy()) {
        const Framework::MenuVec2 p = selectedMark->GetLocalPosition();
        selectedMarkBaseX = p.x;
        selectedMarkBaseY = p.y;
        selectedMark->SetVisible(false, true);
    }
    if (highlightFrame != nullptr && !highlightFrame->IsDummy()) {
        const Framework::MenuVec2 p = highlightFrame->GetLocalPosition();
        frameBaseX = p.x;
        frameBaseY = p.y;
        highlightFrame->SetVisible(false, true);
    }
    SetOpenAnimName("");
    SetCloseAnimName("");
    flags |= Flags::AcceptsInput;
}

void OrganizeStatusListBase::OnItemSelect(int row) {
    EnterList(nullptr, static_cast<i16>(row), false);
    deselectCountdown = 0;
    Framework::PlayMenuSe(SeHover);
}

void OrganizeStatusListBase::FocusJumpIn(const FocusJumpInfo& target, UNIT_PARAM* shown) {
    EnterList(shown, static_cast<i16>(target.cell), false);
}

void OrganizeStatusListBase::FocusJumpOut() {
    LeaveList(true);
    active = 0;
}

void OrganizeStatusListBase::EnterList(UNIT_PARAM* shown, i16 row, bool scrollOnly) {
    itemInfoShown = 0;
    active = 1;
    if (shown != nullptr) {
        SetUnit(shown);
    }
    Framework::MenuWindow::SetEnable(this, true);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    if (listTable != nullptr) {
        if (scrollOnly) {
            listTable->SetCursor(row, true);
        } else if (row >= 0) {
            listTable->SetCursor(row, false);
        } else {
            const int current = CursorRow();
            listTable->SetCursor(current < 0 ? 0 : current, false);
        }
        cursorActive = 1;
        const int at = CursorRow();
        if (IsValidIndex(at)) {
            ShowHighlightFrame();
        }
        UpdateNamePlate();
    }
    nn::diag::LogVerbose(1, "kivo: status list %d: takes the focus at row %d", int(panelNumber), CursorRow());
}

void OrganizeStatusListBase::LeaveList(bool notify) {
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    cursorActive = 0;
    CloseAllNamePlates();
    if (listTable != nullptr) {
        listTable->cursorObject = nullptr;
    }
    CloseHighlightFrameAnim();
    if (notify && mediator != nullptr) {
        mediator->OnHighlightClosed(this);
    }
}

void OrganizeStatusListBase::CloseHighlightFrameAnim() {
    if (highlightFrame == nullptr || highlightFrame->IsDummy()) {
        return;
    }
    if (highlightFrame->IsVisible() && highlightClosing == 0) {
        if (HasAnim(FrameClose, true)) {
            PlayLayoutAnim(FrameClose, true);
        }
        highlightFrame->SetVisible(false, true);
    }
    highlightClosing = 1;
}

void OrganizeStatusListBase::ShowHighlightFrame() {
    if (highlightFrame == nullptr || highlightFrame->IsDummy() || listTable == nullptr) {
        return;
    }
    // The frame sits on the cursor cell.
    const int row = CursorRow();
    if (row >= 0) {
        const int columns = std::max<int>(listTable->columnCount, 1);
        highlightFrame->SetPosition(frameBaseX + static_cast<f32>((row % columns) * listTable->itemWidth),
                                    frameBaseY + static_cast<f32>((row / columns) * listTable->itemHeight));
    }
    if (highlightFrame->IsVisible() && highlightClosing == 0) {
        return;
    }
    highlightFrame->SetVisible(true, true);
    highlightFrame->SetAlpha(255);
    if (HasAnim(FrameOpen, true)) {
        PlayLayoutAnim(FrameOpen, true);
    }
    highlightClosing = 0;
}

void OrganizeStatusListBase::HideHighlightFrame(bool immediate) {
    if (highlightFrame != nullptr && !highlightFrame->IsDummy() && highlightClosing == 0 &&
        highlightFrame->IsVisible()) {
        if (!immediate && HasAnim(FrameClose, true)) {
            PlayLayoutAnim(FrameClose, true);
        }
        highlightFrame->SetVisible(false, true);
    }
    highlightClosing = 1;
    if (listTable != nullptr) {
        listTable->cursorObject = nullptr;
    }
}

bool OrganizeStatusListBase::HitTestItems() const {
    if (listObject == nullptr || listTable == nullptr) {
        return false;
    }
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    const int page = std::max<int>(listTable->columnCount, 1) * std::max<int>(listTable->VisibleRows(), 0);
    const int rows = std::min(page, listObject->GetItemCount());
    for (int row = 0; row < rows; ++row) {
        if (!IsValidIndex(row)) {
            continue;
        }
        ks::lyt::PaneBase* button = listObject->FindItemChild(static_cast<u32>(row), itemButtonHash);
        if (button == nullptr) {
            continue;
        }
        if (button->hitTest(static_cast<f32>(in.pointer.x), static_cast<f32>(in.pointer.y))) {
            return true;
        }
    }
    return false;
}

void OrganizeStatusListBase::MoveSelectedRowBy(int delta, bool wrap) {
    if (listTable == nullptr || selectedRow < 0) {
        return;
    }
    const int n = selectedRow + delta;
    const int count = listTable->itemCount;
    int to;
    if (n >= count) {
        if (!wrap) {
            return;
        }
        to = 0;
    } else if (n < 0) {
        to = wrap ? count - 1 : 0;
    } else {
        to = n;
    }
    if (to == selectedRow) {
        return;
    }
    listTable->SetCursor(to, true);
    ChangeSelectedRow(to);
}

void OrganizeStatusListBase::ShowItemInfoForCursor() {
    const OrganizeItemInfoRequest r = GetItemInfo();
    if (r.id == 0) {
        OrganizeItemInfo::Close(false);
        return;
    }
    OrganizeItemInfo::ShowItem(static_cast<int>(r.kind), r.id, r.extra, unit);
    OrganizeItemInfo::SetUnitListScrollable(mediator != nullptr && mediator->IsUnitListScrollable());
    if (!ArmyView()) {
        OrganizeItemInfo::SetSubPanelVisible(true);
    }
}

void OrganizeStatusListBase::OpenContextMenu(u8 kind, i16 x, i16 y) {
    if (contextMenu == nullptr || !ArmyView()) {
        return;
    }
    (void)contextMenu->OpenForKind(kind, x, y);
}

void OrganizeStatusListBase::ShowSelectedMark(int row) {
    if (selectedMark == nullptr || selectedMark->IsDummy() || listTable == nullptr) {
        return;
    }
    const int columns = std::max<int>(listTable->columnCount, 1);
    const f32 x = static_cast<f32>((row % columns) * listTable->itemWidth) + selectedMarkBaseX;
    const f32 y = static_cast<f32>((row / columns) * listTable->itemHeight) + selectedMarkBaseY;
    selectedMark->SetPosition(x, y);
    selectedMark->SetVisible(true, true);
}

void OrganizeStatusListBase::ClosePopupAtCursor(bool immediate) {
    const int row = CursorRow();
    if (row < 0 || row >= static_cast<int>(namePlates.size()) || namePlates[row] == nullptr) {
        return;
    }
    if (immediate) {
        Framework::MenuWindow::Hide(namePlates[row], false);
        namePlates[row]->closed = 1;
        return;
    }
    MenuNameWindow::PutAway(namePlates[row]);
}

void OrganizeStatusListBase::CloseAllNamePlates() {
    for (MenuNameWindow* p : namePlates) {
        MenuNameWindow::PutAway(p);
    }
}

void OrganizeStatusListBase::RebuildNamePlates() {
    DestroyNamePlates();
    const int count = listTable != nullptr ? listTable->itemCount : 0;
    for (int i = 0; i < count; ++i) {
        namePlates.push_back(MenuNameWindow::Create(79, false));
    }
}

void OrganizeStatusListBase::DestroyNamePlates() {
    for (MenuNameWindow* p : namePlates) {
        if (p != nullptr && (p->flags & Flags::ClosedForGood) == 0) {
            Framework::MenuWindow::Destroy(p);
        }
    }
    namePlates.clear();
}

void OrganizeStatusListBase::UpdateNamePlate() {
    const OrganizeItemInfoRequest r = GetItemInfo();
    const char* text = nullptr;
    bool windowRelative = true;
    if (r.id != 0 && r.kind >= 1 && r.kind <= 6) {
        switch (r.kind) {
        case 1:
        case 2:
            text = GetItemName(static_cast<ITEM_ID>(r.id), true, false);
            windowRelative = false;
            break;
        case 3:
            text = GetItemName(static_cast<ITEM_ID>(r.id), true, false);
            break;
        case 4:
            if (r.id != 2048) {
                text = g_battleDataManager.GetAbilityName(static_cast<u16>(r.id));
            }
            break;
        case 5:
        case 6:
            // The spells are ability ids here; the finishing moves actions.
            text = IsAbilityId(static_cast<ITEM_ID>(r.id)) ? GetItemName(static_cast<ITEM_ID>(r.id), true, false)
                                                           : g_battleDataManager.GetActionName(static_cast<u16>(r.id));
            windowRelative = r.kind == 5;
            break;
        default:
            break;
        }
    } else if (r.kind == 1 || r.kind == 2) {
        windowRelative = false;
    }
    f32 parentX = 0, parentY = 0;
    if (listTable != nullptr && listTable->listWindow != nullptr && listTable->listWindow->parent != nullptr) {
        parentX = listTable->listWindow->parent->x;
        parentY = listTable->listWindow->parent->y;
    }
    const NamePlateOffset d = GetNamePlateOffset(panelNumber, r.kind, windowRelative, parentX, parentY);
    if (panelNumber >= 6 && panelNumber <= 8) {
        text = GetNamePlateText();
    }
    const int row = CursorRow();
    const bool show = text != nullptr && text[0] != '\0' && (ArmyView() || row != selectedRow);
    if (!show) {
        CloseAllNamePlates();
    } else if (row >= 0 && row < static_cast<int>(namePlates.size()) && namePlates[row] != nullptr &&
               listTable != nullptr && listTable->listWindow != nullptr) {
        MenuNameWindow* plate = namePlates[row];
        plate->SetName(text);
        const f32 x = d.x + listTable->listWindow->x + static_cast<f32>(listTable->cursorColumn * listTable->itemWidth);
        const f32 y = d.y + listTable->listWindow->y + static_cast<f32>(listTable->cursorRow * listTable->itemHeight);
        plate->SetPosition(static_cast<short>(x), static_cast<short>(y), false, false);
        for (MenuNameWindow* p : namePlates) {
            if (p != plate) {
                MenuNameWindow::PutAway(p);
            }
        }
        plate->StartMoveOpen(PlateCloseCountdown);
        nn::diag::LogVerbose(1, "kivo: status list %d: names row %d \"%s\" at (%d, %d)", int(panelNumber), row, text,
                             int(x), int(y));
    }
    UpdateHelpText();
}

void OrganizeStatusListBase::OnContextMenuResult(u8 result) {
    contextMenuOpen = 0;
    if (mediator != nullptr) {
        mediator->RebuildLists(result == 1);
    }
}

void OrganizeStatusListBase::RequestFocusJump(i32 direction) {
    const int row = CursorRow();
    const FocusJumpRequest request{panelNumber, static_cast<u8>(row < 0 ? 255 : row), direction};
    if (jumps != nullptr) {
        jumps->RequestJump(request);
    }
}

void OrganizeStatusListBase::OnListDecide(int row) {
    if ((panelInfo->decide & 0xFF) == 0 || !ArmyView()) {
        return;
    }
    Refresh();
    ClosePopupAtCursor(false);
    if (CursorRow() != -1 && mediator != nullptr &&
        mediator->SelectUnitForAction(unit, true, panelNumber == 1 && GetCursorEntry() == 6)) {
        contextMenuOpen = 1;
        Framework::PlayMenuSe(SeRefused);
        return;
    }
    const bool closed = mediator == nullptr || mediator->IsEquipSelectClosed();
    if (mediator != nullptr) {
        mediator->OpenEquipSelect(this, slotKind);
    }
    ShowSelectedMark(row);
    selectedRow = static_cast<i16>(row);
    if (PointerMode()) {
        Framework::PlayMenuSe(SeDecide);
        return;
    }
    CloseHighlightFrameAnim();
    if (listTable != nullptr) {
        listTable->cursorObject = nullptr;
    }
    Framework::PlayMenuSe(closed ? SeDecide : SeSelect);
}

void OrganizeStatusListBase::OnListEvent(u64 code, i64 row) {
    switch (code) {
    case Framework::ListEvent::CursorMoved: {
        if (itemInfoShown != 0) {
            ShowItemInfoForCursor();
        }
        if (!IsValidIndex(static_cast<int>(row))) {
            ClosePopupAtCursor(false);
            CloseHighlightFrameAnim();
            if (listTable != nullptr) {
                listTable->cursorObject = nullptr;
            }
        } else {
            UpdateNamePlate();
            if (!IsHighlightFrameHidden()) {
                ShowHighlightFrame();
            }
            cursorActive = 1;
        }
        if (mediator != nullptr) {
            mediator->OnStatusListCursor(this);
        }
        lastCursorRow = static_cast<u32>(row);
        nn::diag::LogVerbose(1, "kivo: status list %d: cursor on row %d", int(panelNumber), int(row));
        break;
    }
    case Framework::ListEvent::Decide:
        OnListDecide(static_cast<int>(row));
        break;
    case Framework::ListEvent::Cancel:
        if (mediator != nullptr) {
            mediator->ReturnToCommand(this);
        }
        break;
    case Framework::ListEvent::PushedLeft:
        RequestFocusJump(FocusJumpDirection::Left);
        break;
    case Framework::ListEvent::PushedRight:
        RequestFocusJump(FocusJumpDirection::Right);
        break;
    case StatusListEvent::PushedUp:
        RequestFocusJump(FocusJumpDirection::Up);
        break;
    case StatusListEvent::PushedDown:
        RequestFocusJump(FocusJumpDirection::Down);
        break;
    case StatusListEvent::PreviousUnit:
    case StatusListEvent::NextUnit: {
        if (contextMenuOpen != 0) {
            break;
        }
        UnitCallback callback = code == StatusListEvent::PreviousUnit ? previousUnit : nextUnit;
        const int arg = row == 0 ? 0 : (code == StatusListEvent::PreviousUnit ? 10 : 11);
        if (callback != nullptr) {
            callback(arg);
        }
        if (itemInfoShown != 0) {
            ShowItemInfoForCursor();
        }
        UpdateNamePlate();
        break;
    }
    default:
        break;
    }
}

void OrganizeStatusListBase::TakeInput() {
    if (listTable == nullptr) {
        return;
    }
    const Framework::MenuInputState& in = Framework::g_menuInputState;
    const bool touch = in.source == Framework::InputSourcePointer;
    touchInput = touch ? 1 : 0;
    if (g_lastInputTouch == 0 && touch) {
        // The pad's display goes: no frame and no plate until the pointer lands on a row.
        CloseHighlightFrameAnim();
        listTable->cursorObject = nullptr;
        ClosePopupAtCursor(false);
    }
    g_lastInputTouch = touch ? 1 : 0;
    if (touch && (in.pointer.trigger & Framework::PointerButton::Left) != 0 && !HitTestItems()) {
        return;
    }
    // The context-menu press: the pointer's right button, or the pad's menu button.
    const bool press =
        touch ? (in.pointer.trigger & Framework::PointerButton::Right) != 0 : (in.trigger & ContextMenuButton) != 0;
    if (press && ArmyView()) {
        if (touch && !HitTestItems()) {
            return;
        }
        if (contextMenuOpen == 0 && (panelInfo->decide & 0xFF) != 0) {
            contextMenuOpen = 1;
            if (CursorRow() != -1 && mediator != nullptr &&
                mediator->SelectUnitForAction(unit, true, panelNumber == 1 && GetCursorEntry() == 6)) {
                Framework::PlayMenuSe(SeRefused);
            } else {
                OnContextMenuPress(touch);
            }
            if (!touch) {
                return;
            }
        }
    }
    // The shoulder buttons switch units; the pad's pushes past the list's ends leave it.
    if ((in.trigger & PreviousUnitButton) != 0) {
        OnListEvent(StatusListEvent::PreviousUnit, 0);
        return;
    }
    if ((in.trigger & NextUnitButton) != 0) {
        OnListEvent(StatusListEvent::NextUnit, 0);
        return;
    }
    const int row = CursorRow();
    const int columns = std::max<int>(listTable->columnCount, 1);
    if ((in.trigger & Framework::MenuButton::Up) != 0 && row >= 0 && row < columns) {
        OnListEvent(StatusListEvent::PushedUp, row);
        return;
    }
    if ((in.trigger & Framework::MenuButton::Down) != 0 && row >= 0 && row + columns >= listTable->itemCount) {
        OnListEvent(StatusListEvent::PushedDown, row);
        return;
    }
    // A list of several columns moves along its line; past either end of the line the push
    // leaves the list.
    const u32 sideways = in.trigger & (Framework::MenuButton::Left | Framework::MenuButton::Right);
    if (columns > 1 && sideways != 0 && row >= 0) {
        const bool right = (sideways & Framework::MenuButton::Right) != 0;
        const bool atEdge =
            right ? (row % columns == columns - 1 || row + 1 >= listTable->itemCount) : row % columns == 0;
        if (atEdge) {
            OnListEvent(right ? Framework::ListEvent::PushedRight : Framework::ListEvent::PushedLeft, row);
            return;
        }
        listTable->SendEvent(Framework::ListEvent::Navigated, row);
        listTable->MoveCursorBy(right ? 1 : -1);
        return;
    }
    // Rows that hold nothing the cursor may take are stepped over.
    const int before = row;
    listTable->TakeInput(in);
    const int after = CursorRow();
    if (after != before && after >= 0 && !IsValidIndex(after)) {
        const int step = after > before ? columns : -columns;
        int next = after + step;
        while (next >= 0 && next < listTable->itemCount && !IsValidIndex(next)) {
            next += step;
        }
        if (next >= 0 && next < listTable->itemCount) {
            listTable->SetCursor(next, false);
        }
    }
}

u64 OrganizeStatusListBase::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Destroy:
        DestroyNamePlates();
        if (contextMenu != nullptr) {
            contextMenu->onResult = nullptr;
            contextMenu->StartClose(true);
            contextMenu = nullptr;
        }
        break;
    case Id::Update:
        if (deselectCountdown != 0 && --deselectCountdown == 0) {
            CloseHighlightFrameAnim();
            if (listTable != nullptr) {
                listTable->cursorObject = nullptr;
                listTable->SetCursor(-1, false);
            }
        }
        break;
    case Id::CloseStarted:
        ClosePopupAtCursor(false);
        break;
    case Id::Input:
        if (active != 0) {
            TakeInput();
        }
        break;
    case Id::FocusLost:
        if (PointerMode()) {
            MenuHelp::Release(this);
        }
        ClosePopupAtCursor(false);
        break;
    case Id::ListEvent:
        OnListEvent(msg.param1, static_cast<i64>(msg.param2));
        break;
    default:
        break;
    }
    return 0;
}

void OrganizeHighlightFilter::Setup() {
    PrepareUnitDetailPart(this, 18, 81);
    for (int i = 0; i < 6; ++i) {
        frames[i] = FindDrawObject(FramePanes[i]);
    }
    shown = {};
    SetOpenAnimName("HighlightFilterOpen");
    SetCloseAnimName("HighlightFilterClose");
    Framework::MenuWindow::SetEnable(this, false);
}

void OrganizeHighlightFilter::Show(const Entry& entry) {
    shown = entry;
    for (Framework::MenuDrawObject* f : frames) {
        if (f != nullptr) {
            f->SetVisible(false, true);
        }
    }
    if (entry.frame >= 0 && entry.frame < 6 && frames[entry.frame] != nullptr) {
        frames[entry.frame]->SetVisible(true, true);
    }
    if ((flags & Flags::Enabled) == 0) {
        RefreshLayout(true);
        Framework::MenuWindow::SetEnable(this, true);
    }
    nn::diag::LogVerbose(0, "kivo: status list: the highlight filter shows frame %d for command %d", int(entry.frame),
                         int(entry.command));
}

bool GetHighlightFilterEntry(i32 command, OrganizeHighlightFilter::Entry* out) {
    // Conditions, arms, items, magic, skills and finishers each have a frame; the item bag none.
    static constexpr i32 Frames[8] = {-1, 0, 1, 2, 3, -1, 4, 5};
    if (command < 1 || command > 7 || Frames[command] < 0) {
        return false;
    }
    if (out != nullptr) {
        *out = {command, Frames[command]};
    }
    return true;
}

} // namespace Kivo::Application
