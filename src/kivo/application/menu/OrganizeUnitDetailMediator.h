#pragma once
// The unit detail screen's mediator: its windows report to it and never call each other; it
// decides which other window reacts. It also hears the unit list, the system button and the
// select help for the screen.
#include "common/Types.h"
#include "kivo/application/menu/MenuSelectHelpListener.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/application/menu/MenuUnitList.h"

namespace Kivo::Application {

class OrganizeUnitDetail;
class OrganizeStatusListBase;
struct OrganizeItemInfoRequest;
struct UNIT_PARAM;
struct ARMY_UNIT_SLOT;

class IOrganizeUnitDetailMenuMediator {
public:
    virtual ~IOrganizeUnitDetailMenuMediator() = default;
    // Kinds 0-4: the arms, item, skill, magic and finisher lists; null for any other kind.
    virtual OrganizeStatusListBase* GetEquipStatusList(int kind) = 0;
    virtual void SetUnit(UNIT_PARAM* unit) = 0;
    virtual void OnStatusListFocusIn(OrganizeStatusListBase* list) = 0;
    virtual void OnStatusListFocusOut(OrganizeStatusListBase* list) = 0;
    virtual void OnStatusListCursor(OrganizeStatusListBase* list) = 0;
    virtual void OpenEquipSelect(OrganizeStatusListBase* list, int kind) = 0;
    virtual void OnEquipSelectEnd(int kind) = 0;
    virtual void RefreshUnit() = 0;
    virtual void OnHighlightClosed(OrganizeStatusListBase* list) = 0;
    virtual void ReturnToCommand(OrganizeStatusListBase* list) = 0;
    virtual void PreviewParam(UNIT_PARAM* before, UNIT_PARAM* after) = 0;
    virtual void PreviewParam2(UNIT_PARAM* before, UNIT_PARAM* after) = 0;
    virtual void OnClassChangeEnd(bool restore) = 0;
    virtual void PreviewCharm(const ARMY_UNIT_SLOT* changed) = 0;
    virtual void OnCharmEnd() = 0;
    virtual void OnItemMenuEnd() = 0;
    virtual void OpenContextMenuAt(i32 x, i32 y) = 0;
    virtual void RebuildLists(bool immediate) = 0;
    virtual void ShowMessage(i32 id, const char* arg) = 0;
    virtual void ShowClassInfo(i32 value, const void* record) = 0;
    virtual bool IsPointFree(i16 x, i16 y) = 0;
    virtual bool SelectUnitForAction(UNIT_PARAM* unit, bool showMessage, bool special) = 0;
    virtual bool IsUnitListScrollable() = 0;
    virtual void RefreshEquipSelect() = 0;
    virtual bool IsEquipSelectClosed() = 0;
    virtual void UpdateFinisherPanes(i32 id) = 0;
    virtual const f32* GetSpriteAnchor() = 0;
    virtual const void* GetVariousInfoRecord() = 0;
    // The place of locator `index` (0-6); false without it.
    virtual bool GetPopupPosition(int index, f32* x, f32* y) = 0;
    virtual void ChangeUnit(UNIT_PARAM* unit) = 0;
    virtual void HideListCursors() = 0;
    virtual void SetEquipListsHidden(bool hide) = 0;
    virtual void CloseFocusedHighlight() = 0;
    virtual void OnSystemButton() = 0;
    virtual void OnSelectHelpOpen() = 0;
    virtual void OnSelectHelpClose() = 0;
    virtual void CloseSubDialogs() = 0;
    virtual void SuspendForLeave() = 0;
    virtual void ResumeAfterLeave() = 0;
};

// The item information window's three reports.
class OrganizeInfoListener {
public:
    virtual ~OrganizeInfoListener() = default;
    virtual void OnInfoHideListCursors() = 0;
    virtual void OnInfoSetEquipListsHidden(bool hide) = 0;
    virtual void OnInfoCloseFocusedHighlight() = 0;
};

class OrganizeUnitDetailMenuMediator final : public IOrganizeUnitDetailMenuMediator,
                                             public OrganizeInfoListener,
                                             public MenuUnitListEventListener,
                                             public MenuSystemButtunEventListener,
                                             public MenuSelectHelpListener {
public:
    explicit OrganizeUnitDetailMenuMediator(OrganizeUnitDetail* screen) : owner(screen) {}

    OrganizeStatusListBase* GetEquipStatusList(int kind) override;
    void SetUnit(UNIT_PARAM* unit) override;
    void OnStatusListFocusIn(OrganizeStatusListBase* list) override;
    void OnStatusListFocusOut(OrganizeStatusListBase* list) override;
    void OnStatusListCursor(OrganizeStatusListBase* list) override;
    void OpenEquipSelect(OrganizeStatusListBase* list, int kind) override;
    void OnEquipSelectEnd(int kind) override;
    void RefreshUnit() override;
    void OnHighlightClosed(OrganizeStatusListBase* list) override;
    void ReturnToCommand(OrganizeStatusListBase* list) override;
    void PreviewParam(UNIT_PARAM* before, UNIT_PARAM* after) override;
    void PreviewParam2(UNIT_PARAM* before, UNIT_PARAM* after) override { PreviewParam(before, after); }
    void OnClassChangeEnd(bool restore) override;
    void PreviewCharm(const ARMY_UNIT_SLOT* changed) override;
    void OnCharmEnd() override;
    void OnItemMenuEnd() override;
    void OpenContextMenuAt(i32 x, i32 y) override;
    void RebuildLists(bool immediate) override;
    void ShowMessage(i32 id, const char* arg) override;
    void ShowClassInfo(i32 value, const void* record) override;
    bool IsPointFree(i16 x, i16 y) override;
    bool SelectUnitForAction(UNIT_PARAM* unit, bool showMessage, bool special) override;
    bool IsUnitListScrollable() override;
    void RefreshEquipSelect() override;
    bool IsEquipSelectClosed() override;
    void UpdateFinisherPanes(i32 id) override;
    const f32* GetSpriteAnchor() override;
    const void* GetVariousInfoRecord() override { return nullptr; }
    bool GetPopupPosition(int index, f32* x, f32* y) override;
    void ChangeUnit(UNIT_PARAM* unit) override;
    void HideListCursors() override;
    void SetEquipListsHidden(bool hide) override;
    void CloseFocusedHighlight() override;
    void OnSystemButton() override;
    void OnSelectHelpOpen() override;
    void OnSelectHelpClose() override;
    void CloseSubDialogs() override;
    void SuspendForLeave() override;
    void ResumeAfterLeave() override;

    void OnInfoHideListCursors() override { HideListCursors(); }
    void OnInfoSetEquipListsHidden(bool hide) override { SetEquipListsHidden(hide); }
    void OnInfoCloseFocusedHighlight() override { CloseFocusedHighlight(); }
    void OnUnitListCursor(UNIT_PARAM* unit, int index) override;
    void OnSystemButtonNotice() override { OnSystemButton(); }
    void OnSystemButtonDecide() override {}
    void OnSelectHelpOpened() override { OnSelectHelpOpen(); }
    void OnSelectHelpClosed() override { OnSelectHelpClose(); }

    // The item information of the focused list, or of the first list with a selected row.
    void RefreshItemInfo();
    // What RefreshItemInfo shows: the focused list's cursor row, replaced by the selected row of
    // the first list holding one.
    OrganizeItemInfoRequest ItemInfoRequest() const;
    // The status lists in focus order (0-7): arms, items, magic, skills, finishers, conditions,
    // buff cards, arms skills; null where the screen has none.
    OrganizeStatusListBase* StatusListInOrder(int i) const;
    // The pad's focused list, or the pointer's list under it; null when none.
    OrganizeStatusListBase* FocusedStatusList() const;
    // The status lists the equipment dialog of `kind` covers, hidden or shown again.
    void HideStatusLists(int kind, bool hide);
    // The current unit becomes the organize menu's chosen unit and the visit ends with 4.
    void ChooseCurrentUnit();

    OrganizeUnitDetail* owner;
    OrganizeStatusListBase* focusedList = nullptr;
    OrganizeStatusListBase* equipOpener = nullptr;
};

} // namespace Kivo::Application
