#include "kivo/application/menu/OrganizeUnitDetailMediator.h"

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/OrganizeEquipSelectDialog.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/menu/OrganizeStatusEquip.h"
#include "kivo/application/menu/OrganizeStatusList.h"
#include "kivo/application/menu/OrganizeStatusParam.h"
#include "kivo/application/menu/OrganizeStatusVariousInfo.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeUnitDetail.h"
#include "kivo/application/menu/SystemMessage.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr i32 SeChangeUnit = 48, SeRefused = 4;

bool PadInput() {
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    return in == nullptr || in->source != Framework::InputSourcePointer;
}

} // namespace

// The panels and dialogs that the other operations address come with their own windows; until
// the screen holds one, its part of an operation is skipped.
OrganizeStatusListBase* OrganizeUnitDetailMenuMediator::GetEquipStatusList(int kind) {
    if (owner == nullptr || kind < 0 || kind >= 5) return nullptr;
    return owner->equipLists[kind];
}

void OrganizeUnitDetailMenuMediator::SetUnit(UNIT_PARAM* unit) {
    if (owner != nullptr) owner->RefreshForUnit(unit);
}

void OrganizeUnitDetailMenuMediator::OnStatusListFocusIn(OrganizeStatusListBase* list) {
    // The command of the list's panel takes the command window's cursor.
    if (list != nullptr && owner->command != nullptr && !owner->DialogOpen()) {
        for (int i = 0; i < owner->commandCount; ++i) {
            if (owner->commandRows[i].command != list->panelInfo->command) continue;
            if (owner->command->table != nullptr) owner->command->table->SetCursor(i, true);
            break;
        }
    }
    focusedList = list;
}

void OrganizeUnitDetailMenuMediator::OnStatusListFocusOut(OrganizeStatusListBase* list) {
    if (list == focusedList && !owner->DialogOpen() && owner->command != nullptr)
        owner->command->UpdateCursorHighlight();
    focusedList = nullptr;
}

void OrganizeUnitDetailMenuMediator::OnStatusListCursor(OrganizeStatusListBase* list) {
    if (list != nullptr && list != focusedList) OnStatusListFocusIn(list);
    RefreshItemInfo();
}

void OrganizeUnitDetailMenuMediator::OpenEquipSelect(OrganizeStatusListBase* list, int kind) {
    owner->CloseDialogsFor(UnitDetailCommand::Arms);
    equipOpener = list;
    OrganizeEquipSelectDialog* dialog = owner->equipSelect;
    if (dialog == nullptr || list == nullptr || kind < 0 || kind > 4) return;
    EquipSelectOpenInfo info;
    info.slot = static_cast<u8>(list->GetCursorEntry());
    info.kind = static_cast<u32>(kind);
    info.category = -1;
    info.unit = list->unit != nullptr ? list->unit : owner->CurrentUnit();
    // The list keeps its selected mark but takes no input while the dialog is up.
    list->active = 0;
    dialog->Open(info);
    HideStatusLists(kind, true);
    owner->SetListsPointerInputForEquip(kind, false);
}

void OrganizeUnitDetailMenuMediator::HideStatusLists(int kind, bool hide) {
    // The dialog covers the lists beside the arms, or the arms beside the others.
    for (int k = 0; k < 5; ++k) {
        OrganizeStatusListBase* list = owner->equipLists[k];
        if (list == nullptr || (kind == 0 ? k == 0 : k != 0)) continue;
        if (kind < 0 || kind > 4) continue;
        Framework::MenuWindow::SetEnable(list, !hide);
    }
}

void OrganizeUnitDetailMenuMediator::OnEquipSelectEnd(int kind) {
    HideStatusLists(kind, false);
    owner->SetListsPointerInputForEquip(kind, true);
    owner->RefreshForUnit(owner->CurrentUnit());
    if (OrganizeStatusListBase* list = equipOpener) {
        equipOpener = nullptr;
        list->active = 1;
        list->selectedRow = -1;
        if (list->selectedMark != nullptr) list->selectedMark->SetVisible(false, true);
        list->SetUnit(owner->CurrentUnit());
        if (PadInput()) {
            list->ShowHighlightFrame();
            list->UpdateNamePlate();
        }
    }
    if (!PadInput() && owner->command != nullptr) owner->command->UpdateCursorHighlight();
}

void OrganizeUnitDetailMenuMediator::RefreshEquipSelect() {
    OrganizeEquipSelectDialog* dialog = owner != nullptr ? owner->equipSelect : nullptr;
    if (dialog != nullptr && !dialog->IsClosed()) dialog->Refresh(true, false);
}

bool OrganizeUnitDetailMenuMediator::IsEquipSelectClosed() {
    return owner == nullptr || owner->equipSelect == nullptr || owner->equipSelect->IsClosed();
}

void OrganizeUnitDetailMenuMediator::RefreshUnit() {
    owner->RefreshForUnit(owner->CurrentUnit());
    RefreshItemInfo();
}

void OrganizeUnitDetailMenuMediator::OnHighlightClosed(OrganizeStatusListBase* list) {
    if (list != nullptr) list->active = 0;
    RefreshItemInfo();
}

void OrganizeUnitDetailMenuMediator::ReturnToCommand(OrganizeStatusListBase* list) {
    owner->NoteCancelTaken();
    if (list != nullptr) list->LeaveList(true);
    if (list == focusedList) focusedList = nullptr;
    owner->state = 1;
    owner->RestoreTabList(true);
    nn::diag::LogVerbose(0, "kivo: unit detail: the commands take the focus back from list %d",
                         list != nullptr ? int(list->panelNumber) : 0);
}

void OrganizeUnitDetailMenuMediator::PreviewParam(UNIT_PARAM* before, UNIT_PARAM* after) {
    OrganizeStatusParam* panel = owner != nullptr ? owner->paramPanel : nullptr;
    if (panel == nullptr || after == nullptr) return;
    // The current unit stays in block 0; the candidate's numbers go beside it.
    if (before != nullptr) panel->FillBlock(*before, 0);
    panel->showChanges = 1;
    panel->SetUnit(after, 1);
    if (OrganizeStatusVariousInfo* info = owner->variousInfo) {
        info->firstRecord = before != nullptr ? FindRosterSlotOf(before) : nullptr;
        info->secondRecord = nullptr;
        info->ShowParams(before, after);
        info->ShowClassValue(before, after);
        info->ShowExperience(info->firstRecord, nullptr);
    }
}

void OrganizeUnitDetailMenuMediator::OnClassChangeEnd(bool restore) {
    if (!restore) return;
    if (owner->command != nullptr) owner->command->UpdateCursorHighlight();
    if (PadInput()) owner->FocusBackToCommand(true);
    owner->state = owner->stateDetail = 1;
}

void OrganizeUnitDetailMenuMediator::PreviewCharm(const ARMY_UNIT_SLOT* changed) {
    UNIT_PARAM* unit = owner != nullptr ? owner->CurrentUnit() : nullptr;
    if (changed == nullptr || unit == nullptr) return;
    // The unit as the charm would leave it, beside the unit as it is.
    PreviewParam(unit, const_cast<UNIT_PARAM*>(&changed->param));
    if (OrganizeStatusVariousInfo* info = owner->variousInfo) info->SetUnitPair(FindRosterSlotOf(unit), changed);
}

void OrganizeUnitDetailMenuMediator::OnCharmEnd() {
    if (owner->command != nullptr) owner->command->UpdateCursorHighlight();
    if (PadInput()) owner->FocusBackToCommand(true);
    owner->state = owner->stateDetail = 1;
}

void OrganizeUnitDetailMenuMediator::OnItemMenuEnd() {
    owner->NoteCancelTaken();
    owner->FocusBackToCommand(true);
    if (owner->command != nullptr) owner->command->UpdateCursorHighlight();
    owner->state = 1;
}

void OrganizeUnitDetailMenuMediator::OpenContextMenuAt(i32 x, i32 y) {
    if (!IsPointFree(static_cast<i16>(x), static_cast<i16>(y))) return;
    owner->OpenContextMenuAt(x, y);
}

void OrganizeUnitDetailMenuMediator::RebuildLists(bool immediate) {
    RefreshItemInfo();
    // The lists that hold no cursor show no highlight.
    for (OrganizeStatusEquipBase* list : owner->equipLists)
        if (list != nullptr && list->active == 0 && !list->HighlightAtEnd()) list->HideHighlightFrame(immediate);
}

void OrganizeUnitDetailMenuMediator::ShowMessage(i32 id, const char* arg) {
    owner->ShowMessageAtLocator(id, arg);
}

void OrganizeUnitDetailMenuMediator::ShowClassInfo(i32, const void*) {}

bool OrganizeUnitDetailMenuMediator::IsPointFree(i16 x, i16 y) {
    // Only the item information window's button takes the point from the context menu.
    return !OrganizeItemInfo::HitTestButton(static_cast<f32>(x), static_cast<f32>(y));
}

bool OrganizeUnitDetailMenuMediator::SelectUnitForAction(UNIT_PARAM* unit, bool showMessage, bool special) {
    return owner->SelectUnitForAction(unit, showMessage, special);
}

bool OrganizeUnitDetailMenuMediator::IsUnitListScrollable() {
    return false;
}

void OrganizeUnitDetailMenuMediator::UpdateFinisherPanes(i32) {}

const f32* OrganizeUnitDetailMenuMediator::GetSpriteAnchor() {
    return owner != nullptr && owner->variousInfo != nullptr ? owner->variousInfo->spriteAnchor : nullptr;
}

bool OrganizeUnitDetailMenuMediator::GetPopupPosition(int index, f32* x, f32* y) {
    if (owner->locator == nullptr || index < 0 || index >= 7) return false;
    Framework::MenuDrawObject* o = owner->locator->locators[index];
    if (o == nullptr || o->IsDummy()) return false;
    const Framework::MenuVec2 p = o->GetLocalPosition();
    if (x != nullptr) *x = p.x;
    if (y != nullptr) *y = p.y;
    return true;
}

void OrganizeUnitDetailMenuMediator::OnUnitListCursor(UNIT_PARAM* unit, int index) {
    // A unit picked on the strip: the screen's own cursor follows it.
    if (owner == nullptr || unit == nullptr) return;
    nn::diag::LogVerbose(0, "kivo: unit detail: the unit strip picks item %d", index);
    for (u8 i = 0; i < owner->entryCount; ++i) {
        if (owner->entries[i].unit != unit) continue;
        owner->cursor = i;
        owner->MarkShownArtsKnown();
        break;
    }
    ChangeUnit(unit);
}

void OrganizeUnitDetailMenuMediator::ChangeUnit(UNIT_PARAM* unit) {
    Framework::PlayMenuSe(SeChangeUnit);
    // The organize top follows the unit shown.
    if (OrganizeTop* top = OrganizeTopInstance; top != nullptr && top->unitEntries != nullptr)
        top->currentEntry = FindOrganizeEntry(top->unitEntries, top->unitCount, unit);
    SetUnit(unit);
    // A unit that may not be edited is taken over while a dialog is open: the dialog goes.
    if (owner->DialogOpen() && SelectUnitForAction(unit, false, false)) {
        owner->CloseDialogsFor(0);
        RefreshItemInfo();
        Framework::PlayMenuSe(SeRefused);
    }
    if (focusedList != nullptr) RefreshItemInfo();
}

void OrganizeUnitDetailMenuMediator::HideListCursors() {}

void OrganizeUnitDetailMenuMediator::SetEquipListsHidden(bool) {}

void OrganizeUnitDetailMenuMediator::CloseFocusedHighlight() {}

void OrganizeUnitDetailMenuMediator::OnSystemButton() {
    if (!owner->DialogOpen()) {
        (void)owner->Back(true);
        return;
    }
    owner->CloseDialogsFor(0);
}

void OrganizeUnitDetailMenuMediator::OnSelectHelpOpen() {
    owner->OnSelectHelpOpen();
}

void OrganizeUnitDetailMenuMediator::OnSelectHelpClose() {
    owner->OnSelectHelpClose();
}

void OrganizeUnitDetailMenuMediator::CloseSubDialogs() {
    if (!owner->DialogOpen()) {
        (void)owner->Back(true);
        return;
    }
    owner->CloseDialogsFor(0);
}

void OrganizeUnitDetailMenuMediator::SuspendForLeave() {
    owner->OnSelectHelpOpen();
}

void OrganizeUnitDetailMenuMediator::ResumeAfterLeave() {
    owner->OnSelectHelpClose();
}

void OrganizeUnitDetailMenuMediator::RefreshItemInfo() {
    if (owner == nullptr || owner->DialogOpen()) return;
    if (GetSystemMessage() != nullptr) {
        OrganizeItemInfo::Close(false);
        return;
    }
    const OrganizeItemInfoRequest r = ItemInfoRequest();
    if (r.id == 0) {
        OrganizeItemInfo::Close(false);
        return;
    }
    OrganizeItemInfo::ShowItem(static_cast<int>(r.kind), r.id, r.extra, owner->CurrentUnit());
    OrganizeItemInfo::SetUnitListScrollable(IsUnitListScrollable());
}

OrganizeItemInfoRequest OrganizeUnitDetailMenuMediator::ItemInfoRequest() const {
    // The focused list's cursor row, unless a list holds a selected row: the first such list's.
    OrganizeStatusListBase* focused = FocusedStatusList();
    OrganizeItemInfoRequest r = focused != nullptr ? focused->GetItemInfo() : OrganizeItemInfoRequest{};
    for (int i = 0; i < 8; ++i) {
        OrganizeStatusListBase* list = StatusListInOrder(i);
        if (list != nullptr && list->selectedRow >= 0) return list->GetDetailInfo();
    }
    return r;
}

OrganizeStatusListBase* OrganizeUnitDetailMenuMediator::StatusListInOrder(int i) const {
    // Arms, items, magic, skills, finishers, conditions, buff cards, arms skills.
    static constexpr int EquipOrder[5] = {0, 1, 3, 2, 4};
    if (owner == nullptr || i < 0 || i >= 8) return nullptr;
    if (i < 5) return owner->equipLists[EquipOrder[i]];
    return owner->DisplayList(i == 5 ? 2 : i - 6);
}

OrganizeStatusListBase* OrganizeUnitDetailMenuMediator::FocusedStatusList() const {
    // The pad's focus is the list window's focus flag; the pointer's the list under it.
    const bool pad = PadInput();
    for (int i = 0; i < 8; ++i) {
        OrganizeStatusListBase* list = StatusListInOrder(i);
        if (list == nullptr) continue;
        if (pad ? (list->flags & Framework::MenuWindowFlags::HasFocus) != 0 : list->HitTestItems()) return list;
    }
    return nullptr;
}

void OrganizeUnitDetailMenuMediator::ChooseCurrentUnit() {
    OrganizeLastUnit = owner->CurrentUnit();
    owner->Finish(OrganizeUnitDetail::FinishedChosen, true, false);
}

} // namespace Kivo::Application
