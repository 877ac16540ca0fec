#pragma once
// The status lists of the unit detail screen share this base: a window over one list pane of
// the screen's layout with its row cursor, the highlight frame over the cursor row, the name
// plate beside it, and the translation of the list's events into focus jumps and mediator calls.
#include <functional>
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/OrganizeUnitDetailFocusJump.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListDrawObject;
class MenuListTable;
struct MenuInputState;
} // namespace Kivo::Framework

namespace Kivo::Application {

class IOrganizeUnitDetailMenuMediator;
class MenuNameWindow;
struct UNIT_PARAM;

// The constant record of one panel: its place in the panel table, the command its focus selects,
// its equipment slot kind (-1 for the display-only lists), its panel number and whether it acts
// on decide.
struct OrganizePanelInfo {
    i32 index;
    i32 command;
    i32 slotKind;
    i32 panel;
    u32 decide;
};
// Entry `index` (0-7) of the panel table; any other index gives the default record.
const OrganizePanelInfo& GetOrganizePanelInfo(int index);

// What the item information window is asked to show for a row.
struct OrganizeItemInfoRequest {
    u32 kind = 0; // 1-2 item, 3 ability, 4 skill (2048 none), 5-6 action
    i16 id = 0;   // 0: nothing
    i8 extra = 0;
};

namespace StatusListEvent {
// The list events past the list table's own: the pad pushed up or down past the list's ends,
// and the two unit switches.
enum : u64 { PushedUp = 9, PushedDown = 10, PreviousUnit = 13, NextUnit = 14 };
} // namespace StatusListEvent

// The name plate's offset from the cursor cell: panels 6-8 (26, -40); a window-relative plate
// (parentX + 56, parentY - 35); kinds 1 and 2 (98, -34); kind 6 (42, -35); else (0, 0).
struct NamePlateOffset {
    f32 x = 0, y = 0;
};
NamePlateOffset GetNamePlateOffset(i32 panel, u32 kind, bool windowRelative, f32 parentX, f32 parentY);

// The pop-up beside an equipment list's row: change, remove, optimize (arms and magic) and
// remove all. It only reports: the chosen value, then 5 once it has faded out (a cancel reports
// only 5).
class OrgEquipContextMenu : public Framework::MenuContextMenu {
public:
    struct Entry {
        i16 textId;
        u8 value;
    };
    // The entries of kind 0-4 (arms, item, skill, magic, finisher); count 0 for another kind.
    static const Entry* Entries(int kind, int* count);

    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void OnClosed() override;
    // Pops kind's entries up at (x, y); false for a kind above 4.
    bool OpenForKind(u8 menuKind, i32 x, i32 y);

    u8 kind = 0;
    std::function<void(u8)> onResult;
    u8 confirmState = 0;
    Framework::ContextMenuInfo items[4];
};

class OrganizeStatusListBase : public Framework::MenuWindowWrap, public IOrganizeFocusJump {
public:
    using UnitCallback = void (*)(int);

    ~OrganizeStatusListBase() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void FocusJumpIn(const FocusJumpInfo& target, UNIT_PARAM* unit) override;
    void FocusJumpOut() override;
    bool CanFocusJump() const override { return true; }

    virtual void RemoveCursorEntry() {}
    virtual void SetUnit(UNIT_PARAM* shown) { unit = shown; }
    virtual void Refresh() { SetUnit(unit); }
    virtual i32 GetCursorEntry() const = 0;
    virtual OrganizeItemInfoRequest GetItemInfo() const { return {}; }
    virtual OrganizeItemInfoRequest GetDetailInfo() const { return {}; }
    virtual void UpdateHelpText() = 0;
    // Panels 6-8 name their cursor row themselves; null for none.
    virtual const char* GetNamePlateText() const { return nullptr; }
    virtual void OnRowButtonDecide(u64) {}
    virtual void OnContextMenuResult(u8 result);
    virtual void OnContextMenuPress(bool) {}
    virtual bool IsHighlightFrameHidden() const { return false; }
    virtual bool IsValidIndex(int row) const { return row >= 0; }
    virtual void ChangeSelectedRow(int) {}
    // The pointer has rested on row `row`'s button: the list takes the focus there.
    virtual void OnItemSelect(int row);

    // The list takes the focus at `row` (below 0: its cursor stays where it is).
    void EnterList(UNIT_PARAM* shown, i16 row, bool scrollOnly);
    void LeaveList(bool notify);
    void UpdateNamePlate();
    void ShowHighlightFrame();
    void HideHighlightFrame(bool immediate);
    // The pointer is on the button of a valid row on the list's page.
    bool HitTestItems() const;
    // The selected row moves by `delta`: with wrap past either end to the other, without it held
    // at row 0 and left alone past the last.
    void MoveSelectedRowBy(int delta, bool wrap);
    void ShowItemInfoForCursor();
    void ShowSelectedMark(int row);
    // The equipment context menu for `kind` at (x, y), in the army view only.
    void OpenContextMenu(u8 kind, i16 x, i16 y);
    // The name plate of the cursor row closes (hidden at once with `immediate`).
    void ClosePopupAtCursor(bool immediate);
    // The list table's cursor row; -1 in its no-selection state or without a table.
    int CursorRow() const;
    // The highlight frame has played its closing to the end (or has nothing to play).
    bool HighlightAtEnd() const;
    void SetListTable(Framework::MenuListTable* table);
    bool HoldsInput() const;

    const OrganizePanelInfo* panelInfo = &GetOrganizePanelInfo(-1);
    Framework::MenuListDrawObject* listObject = nullptr;
    Framework::MenuListTable* listTable = nullptr;
    u32 active = 0;
    u32 lastCursorRow = 0;
    UNIT_PARAM* unit = nullptr;
    u8 itemInfoShown = 0;
    UnitCallback previousUnit = nullptr;
    UnitCallback nextUnit = nullptr;
    std::vector<MenuNameWindow*> namePlates;
    IFocusJumpMediator* jumps = nullptr;
    i32 panelNumber = 0;
    i32 slotKind = -1;
    IOrganizeUnitDetailMenuMediator* mediator = nullptr;
    OrgEquipContextMenu* contextMenu = nullptr;
    u8 touchInput = 1;
    u8 contextMenuOpen = 0;
    u32 itemButtonHash = 0;
    Framework::MenuDrawObject* listButton = nullptr;
    Framework::MenuDrawObject* selectedMark = nullptr;
    i16 selectedRow = -1;
    Framework::MenuDrawObject* highlightFrame = nullptr;
    u8 cursorActive = 0;
    u16 deselectCountdown = 0;
    u8 highlightClosing = 0;
    f32 selectedMarkBaseX = 0, selectedMarkBaseY = 0;
    f32 frameBaseX = 0, frameBaseY = 0;

protected:
    // The create message's part after the subclass has bound its panes.
    void OnCreateBase();
    void RequestFocusJump(i32 direction);
    void OnListDecide(int row);
    void OnListEvent(u64 code, i64 row);
    void TakeInput();
    void CloseAllNamePlates();
    void RebuildNamePlates();
    void DestroyNamePlates();
    void CloseHighlightFrameAnim();
};

// The coloured frames laid over the screen's lists while a touch decide picks a command: one of
// six frames shows at a time.
class OrganizeHighlightFilter : public Framework::MenuWindowWrap {
public:
    static constexpr u32 FramePanes[6] = {0xAD7661A9u, 0x3AA4B821u, 0x4DA388B7u,
                                          0x1F5263D0u, 0x68555346u, 0xF15C02FCu};
    struct Entry {
        i32 command = 0;
        i32 frame = 0;
    };
    u64 Procedure(const Framework::WindowMsg&) override { return 0; }
    void Setup();
    // Shows frame `entry.frame` alone (0-5; another index hides them all) and opens a closed
    // filter.
    void Show(const Entry& entry);

    Framework::MenuDrawObject* frames[6] = {};
    Entry shown{};
};

// The filter entry of command 1-7 (conditions, arms, items, magic, skills, finishers); false for
// a command that has none.
bool GetHighlightFilterEntry(i32 command, OrganizeHighlightFilter::Entry* out);

// The screen's layout and the framework's window making, shared by its sub-windows.
void PrepareUnitDetailPart(Framework::MenuWindowWrap* w, int part, u8 priority);

} // namespace Kivo::Application
