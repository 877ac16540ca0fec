#pragma once
// The unit detail's item menu: the bar of main categories, the list of the army's items of the
// chosen category with their owned and equipped counts, the resident item information window
// beside the list and the war funds. The detail's item command opens it; a cancel ends it.
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/MenuMainCategory.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

struct UNIT_PARAM;
class IOrganizeUnitDetailMenuMediator;
class MenuWarFund;

// How the item list reports to its menu.
class OrganizeItemListener {
public:
    virtual ~OrganizeItemListener() = default;
    virtual void OnListCancel() = 0;
    // The list has left (a cancel, five updates on): the category bar takes the pad, or the
    // menu closes when it is not kept open.
    virtual void OnListLeave() = 0;
    // The list takes the pad again (from the category bar).
    virtual void ActivateList() = 0;
    // The row under the cursor (-1: none) is shown in the item information window.
    virtual void ShowRowInfo(int row) = 0;
    // Left (-1) or right (+1) on the list steps the main category.
    virtual void StepMainCategory(int step) = 0;
    // A press on main category `index`: an empty one gives its help and is not taken.
    virtual void DecideMainCategory(int index) = 0;
    // The main category bar's entry under the pointer (-1: none).
    virtual int MainCategoryAtPointer(f32 x, f32 y) = 0;
    // Whether a row may be picked up to be moved.
    virtual bool CanArrange() = 0;
    // The row command menu is asked for at the cursor row (-1: none).
    virtual void OpenRowCommands(int row) = 0;
    // A command chosen in the row command menu.
    virtual void OnCommand(i32 id) = 0;
    // While a dialog of the list's is up the list and the information window take no pointer.
    virtual void SuspendListPointerInput() = 0;
    virtual void ResumeListPointerInput() = 0;
    // The shoulder buttons: the previous (-1) or next (+1) tab of the main category.
    virtual void StepTab(int step) = 0;
    // While a row is carried by the pointer the windows around the list take no pointer.
    virtual void SuspendCategoryPointerInput() = 0;
    virtual void ResumeCategoryPointerInput() = 0;
    // The list's command button: the item command window for the cursor row.
    virtual void OpenItemCommands() = 0;
};

// The item commands; each value is its menu text id.
namespace ItemCommand {
inline constexpr i32 Sort = 270, Sell = 271, TakeOffAll = 272, ViewCounts = 308, ViewPlain = 309;
// What the row command menu chooses to close the item menu.
inline constexpr i32 CloseMenu = 512;
} // namespace ItemCommand

struct ItemCommandEntry {
    i16 textId = 0;
    u16 value = 0;
    u8 enabled = 1;
    u8 mark = 0;
};

// Whether command 271 may sell `id`: not for id 0, an unlimited item or id 535, nor for an item
// (not an ability) of which no copy is free of the roster.
bool CanSellItemCommand(u16 id);
// The item command window's list for a row of `id` in `mode` (at most five): mode 5 gives an
// ability 270, 271 and an item 270, 309, 308, 271, 272, with 271 and 272 greyed by the row;
// other modes 270 alone.
int BuildItemCommandList(i32 mode, u16 id, ItemCommandEntry out[5]);
// The row command menu's entries for a row of main category `category` (its item category
// `itemCategory`), opened at a row (fromButton false) or from the command button; 271 and 272
// only for a row with an id, greyed as in the item command window; the two views marked by
// the view option.
int BuildRowCommandList(i32 category, u8 itemCategory, u16 id, u8 viewOption, bool fromButton, ItemCommandEntry out[5]);
// The funds the sell quantity window previews: choices 1 and 2 add (b - a), choice 0 adds
// (a - b), others keep them; within 0 and the funds cap.
u32 SellMoneyPreview(u32 funds, i32 a, i32 b, i32 choice);
// The help line of item command `command` for a row of `id` in mode 5 (0: none): 272 gives 5081
// for id 535, else 5098; 271 gives 5097 without an id, 5058 for an unlimited item or id 535,
// else 5005.
i32 ItemCommandHelpText(i32 command, u16 id);
// The sort kind of command 270 for a row: 6 for abilities (plus their ability flag), else 2.
int ItemSortKind(u16 id, u8 abilityFlag);

struct OrganizeItemRow {
    u16 id = 0;
    i32 owned = 0;
    i32 equipped = 0;
};

inline constexpr int ItemMenuTabCount = 21;
// The tabs of a main category's rows: the all-items tab, then one per weapon or armour category
// (1-21) the rows hold, in the tab table's order. 0 (no bar) when no such category is held.
int BuildItemMenuTabs(const std::vector<OrganizeItemRow>& rows, MenuSubCategoryItemWork out[ItemMenuTabCount]);
// Keeps the rows of one tab: the all-items tab (or none) keeps every row.
void KeepTabRows(std::vector<OrganizeItemRow>& rows, i32 tabId);

// The rows of main category `group` (0 weapons, 1 armour, 2 accessories, 3 abilities,
// 4 consumables) from the army's stock, in the shop's order, and which groups hold any.
void FillOrganizeItemRows(i32 group, std::vector<OrganizeItemRow>& out, bool groupsWithRows[5]);

struct ORDER_LISTS;
// The saved order list an item id is arranged in: category 34 in list 3, ids 1000-1999 in
// list 2, the others in list 1; its searched length in `size`.
u16* ItemOrderList(ORDER_LISTS& orders, u16 id, int* size);
// The rows in their saved order; ids the list lacks follow in the order they came.
void SortBySavedOrder(ORDER_LISTS& orders, std::vector<OrganizeItemRow>& rows);
// Moves `moved` to the place of `target` in their saved order (mode 5; mode 10 keeps every
// order). False when the two are not in one list or either is missing from it.
bool CommitItemMove(ORDER_LISTS& orders, i32 mode, u16 moved, u16 target);

// The row command menu of the item list: it keeps the chosen command for the list to take
// once it has closed.
class OrgazieItemListCommand final : public Framework::MenuContextMenu {
public:
    bool OnSelect(u16 value) override;
    void OnCancel() override;
    void OnClosed() override;
    // Pops the entries up at (x, y); false without entries.
    bool OpenEntries(const ItemCommandEntry* entries, int count, i32 x, i32 y);
    bool Done() const;

    i16 chosen = 0;
    u8 closed = 1;
    Framework::ContextMenuInfo items[5];
};

// The auto-scroll of a pointer drag at the list's edges: a scroll at once on reaching an edge,
// the next after half a second held there, then one every 10 frames; leaving the edge resets it.
struct ItemDragScroll {
    static constexpr f32 FrameSeconds = 1.0f / 60.0f, FirstRepeat = 0.5f, Restart = 1.0f / 3.0f;
    enum Direction : u8 { None = 0, Up = 1, Down = 2 };
    // One frame with the floating row's unclamped top at `y`: answers -1 (up), +1 or 0 rows.
    int Step(f32 y, f32 upper, f32 lower, bool canUp, bool canDown);
    void Reset() {
        direction = None;
        timer = 0;
    }
    u8 direction = None;
    f32 timer = 0;
};

// The floating copy of the dragged row.
class OrganizeItemListDragDrop final : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 4;
    static constexpr u8 Priority = 68;
    static constexpr u32 BackSerial = 1206, NameSerial = 1207, CountSerial = 1208;
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Shows the row's texts moved `dy` down from the first row's place.
    void Place(const char* name, const char* counts, f32 dy);
    void Conceal();

    f32 baseY[3] = {};
    u8 based = 0;
};

class OrganizeItemListMenu final : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 2;
    static constexpr u32 VisibleRows = 8;
    static constexpr u8 Priority = 83;
    // Layout serials of part 2 of "mn_organize_unit_detail_lists".
    static constexpr u32 CountSerial = 1279, NameSerial = 1280, NumberSerial = 1290, CursorSerial = 1278,
                         EmptySerial = 1299, FundAnchorSerial = 1298;
    static constexpr i32 EmptyText = 5097;
    static constexpr i32 SePickUp = 49, SeCommit = 50, SeCancel = 3;
    enum State : u8 { Inactive = 0, Activating = 1, Browse = 2, Arranging = 3, RowCommands = 5, Leaving = 6 };
    static constexpr i32 ActivateCountdown = 4;
    // The pad's menu button, as on the unit detail's lists.
    static constexpr u32 CommandButton = 0x400;
    // The shoulder buttons step the tab bar.
    static constexpr u32 PreviousTabButton = 0x40, NextTabButton = 0x80;
    static constexpr u32 TabAnchorSerial = 1209, CategoryBarAnchorSerial = 1269;
    // The command button at the list's foot.
    static constexpr u32 CommandButtonSerial = 1262;
    // The column header: the name column's label stands in the layout, the counts' is set.
    static constexpr u32 HeaderSerial = 1265, HeaderCountsSerial = 1267;
    static constexpr i32 HeaderOwned = 8406, HeaderStock = 8011;

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The rows of `group` under the tab `tabId` (the tab's category; 0 or the all-items tab
    // for every row); the cursor on the first.
    void Fill(i32 group, i32 tabId = 0);
    void Draw();
    // The list's kind for a main category and tab: the counts' header is 8406, or 8011 for
    // consumables outside the all-items tab (255) and category 32.
    void SetListKind(i32 mainCategory, i32 listMode, i32 tabId);
    void SetHeader(i32 textId);
    void MoveCursor(int to);
    // Pad arranging: pick the cursor row up, carry it, put it down (committing the move) or
    // cancel back to the order before the pick-up.
    void PickUp(int row);
    void MoveArrangedRow(int to);
    void PutDown();
    void CancelArrange();
    // The list takes input again on the fifth update from now; input before it is ignored.
    void Activate();
    // A cancel: the list lets the pad go and tells its listener on the fifth update from now.
    void Leave();
    // The row command menu beside the cursor row (flag 0) or the command button (flag 1).
    void OpenRowCommandMenu(int flag, i32 x, i32 y);
    // Once the row command menu has closed: its command goes to the listener.
    void TakeRowCommand();
    // The pointer's arranging: a press on a row picks it up under a floating copy, holding it
    // carries it (scrolling at the edges), the release puts it down; without a row it cancels.
    void TakePointerDrag(const Framework::MenuInputState& in);
    void EndPointerDrag();
    // The row under the pointer, or -1.
    int RowAtPointer(f32 px, f32 py);
    int CursorRow() const { return cursor < static_cast<int>(rows.size()) ? cursor : -1; }
    Framework::MenuDrawObject* Pane(u32 serial);

    OrganizeItemListener* listener = nullptr;
    std::vector<OrganizeItemRow> rows;
    // Every row of the group, before the tab keeps its own.
    std::vector<OrganizeItemRow> groupRows;
    bool groupsWithRows[5] = {};
    i32 group = 0;
    i32 tab = 0;
    int cursor = 0;
    int top = 0;
    u8 active = 0;
    u8 state = Browse;
    i32 mode = 5;
    int source = -1;
    std::vector<OrganizeItemRow> backup;
    OrgazieItemListCommand* commandMenu = nullptr;
    OrganizeItemListDragDrop* dragWindow = nullptr;
    ItemDragScroll dragScroll;
    u8 pointerDrag = 0;
    f32 grabOffset = 0;
    i32 countdown = 0;
    char numbers[VisibleRows][24] = {};
    char countText[24] = {};
    i32 headerText = 0;
};

class MenuCommand;

class OrganizeItemMenu final : public Framework::MenuWindowWrap, public OrganizeItemListener {
public:
    static constexpr i32 FundPriorityBase = -30;
    static constexpr u8 CommandWindowPriority = 62;
    // Where the item command window's layout stands: its rows end above the command button.
    static constexpr f32 CommandWindowX = -760, CommandWindowY = 80;
    static constexpr i32 CategoryNames[5] = {7105, 7106, 7107, 7430, 7108};
    static constexpr i32 CategoryHelp[5] = {5016, 5017, 5019, 5021, 5022};

    // Opens the menu for `unit` in `mode` (5 or 10), made on first use.
    static void Open(UNIT_PARAM* unit, i32 mode, IOrganizeUnitDetailMenuMediator* mediator);
    static bool IsOpen();
    static OrganizeItemMenu* Instance();
    static void Destroy();
    ~OrganizeItemMenu() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void OnListCancel() override;
    void OnListLeave() override;
    void ActivateList() override;
    void ShowRowInfo(int row) override;
    void StepMainCategory(int step) override;
    void DecideMainCategory(int index) override;
    int MainCategoryAtPointer(f32 x, f32 y) override;
    bool CanArrange() override;
    void OpenRowCommands(int row) override;
    void OnCommand(i32 id) override;
    void SuspendListPointerInput() override;
    void ResumeListPointerInput() override;
    void StepTab(int step) override;
    void SuspendCategoryPointerInput() override;
    void ResumeCategoryPointerInput() override;
    void OpenItemCommands() override;
    // The pointer-input flag of the list and the resident information window together; cleared,
    // their layouts also forget the pointer.
    void SetPointerInput(bool on);
    // The item command window for the command target: its list by mode and row (271 and 272
    // greyed by the row), opened with the focus; the list and the information window lose the
    // pointer meanwhile.
    void BuildItemCommands();
    void CloseItemCommands();
    // The window the pad goes back to: the open item command window, else the list.
    Framework::MenuWindow* PadFocusWindow();
    // The item command window's events: a decide runs its command, a cancel gives the list back,
    // a greyed command tells why on the help line.
    u64 OnCommandWindowEvent(u32 code);
    void SelectMainCategory(i32 index);
    // The tab bar rebuilt for the listed main category and opened on its remembered tab (or
    // the first); hidden when the category has nothing to pick between.
    void RefreshTabs();
    // A tab chosen on the bar: remembered for the main category, the list shows its rows.
    void OnTabChosen(MenuSubCategoryItemWork* tab);
    void Close();
    // The point lies on the item list, or (unless listOnly) on the category bar or the item
    // information window's frame.
    bool HitTest(bool listOnly, f32 x, f32 y);

    // The command state machine: steps 1 and 4 the confirm window, 6 and 7 the sort dialog,
    // 8 and 9 the sell quantity window; 0 idle. True only for the two views.
    bool RunCommand(i32 id);
    void EndCommand(bool resume);
    void UpdateCommand();
    // Command 272's accepted confirm: the row's item comes off every unit; sound 14 always.
    void TakeOffAllUnits();
    // The list again for the current category with the cursor kept on the target's row.
    void RefreshCategory();

    enum CommandStep : u8 {
        Idle = 0,
        ConfirmOpen = 1,
        ConfirmWait = 4,
        SortOpen = 6,
        SortWait = 7,
        SellOpen = 8,
        SellWait = 9
    };
    static constexpr i32 TakeOffConfirm = 2002, SeTakenOff = 14;

    OrganizeItemListMenu* list = nullptr;
    MenuMainCategory* bar = nullptr;
    MenuWarFund* fund = nullptr;
    MenuSubCategory* tabBar = nullptr;
    MenuSubCategoryItemWork tabs[ItemMenuTabCount] = {};
    SubCategoryOpenInfo tabInfo;
    int tabCount = 0;
    // The tab id chosen last in each main category; -1 none.
    i32 rememberedTab[5] = {-1, -1, -1, -1, -1};
    MenuMainCategoryItemWork categories[5] = {};
    IOrganizeUnitDetailMenuMediator* mediator = nullptr;
    UNIT_PARAM* unit = nullptr;
    i32 mode = -1;
    u8 opened = 0;
    u8 step = Idle;
    i32 messageId = 0;
    OrganizeItemRow target;
    u8 hasTarget = 0;
    i32 sortKind = 2;
    i32 confirmAnswer = -1;
    MenuCommand* commandWindow = nullptr;
    Framework::ContextMenuInfo commandInfos[5];
    ItemCommandEntry itemCommands[5];
    char commandLabels[5][64] = {};
    char commandHelps[5][160] = {};
    int itemCommandCount = 0;
    // A command started from the item command window opens that window again when it ends.
    u8 commandsNeedRebuild = 0;
    // The pointer-input flag last given to the windows of SetPointerInput.
    u8 pointerInput = 1;
    // The category bar holds the pad (the list has left).
    u8 barFocused = 0;
    // Which of the tab bar, the item information and the category bar took input before a
    // pointer drag suspended them (bits 0-2); each gets back what it had.
    u8 categoryInputSuspended = 0;
};

} // namespace Kivo::Application
