#pragma once
// The shop's item list window: a bar of main categories over the rows of what the shop sells
// (buy) or the army can sell (sell), a cursor over the rows, and the trade flow that a decided
// row starts: the quantity dialog, the funds shown moving while it counts, then the purchase
// or sale on the army and the owner's hooks.
#include <functional>
#include <string>
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/MenuMainCategory.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

class ShopCommon;
class ShopMenu;

struct ShopTradeEntry {
    u32 id = 0;
    i32 quantity = 0;
};

// Row flags: 0x8000 the stock is full, 0x4000 every copy is in use (sell), 0x2000 a
// one-of-a-kind item already held (buy), 0x1000 owned but not sold here (buy), 0x80 the funds do not reach the price, 0x01 the row
// is refused.
namespace ShopRowFlags {
inline constexpr u32 Refused = 0x1, Unaffordable = 0x80, NotSold = 0x1000, SingleHeld = 0x2000, AllInUse = 0x4000,
                     Full = 0x8000;
}

// The most rows a list holds.
inline constexpr u32 ShopListRowCapacity = 1846;

struct ShopListRow {
    u16 id = 0;
    i32 price = 0;
    i32 owned = 0;
    i32 sellable = 0;
    u32 flags = 0;
    u8 limited = 0;
    // Upgrade rows: the roster slot of the last unit wearing the item (-1 none) and the menu
    // text a refused row gives.
    i32 wearer = -1;
    i32 refusalText = -1;
};

// The pop menu's entries: every item (owned ones the shop does not sell too), only what is sold
// here, and the sort.
inline constexpr i16 ShopPopShowAll = 485, ShopPopSoldOnly = 486, ShopPopSort = 270;

// The list's pop menu: the chosen entry goes to the decide callback and the menu closes.
class ShopPopMenu : public Framework::MenuContextMenu {
public:
    bool OnSelect(u16 value) override;
    void OnExtra();
    i16 lastItem = -1;
    std::function<void(i16)> decideCallback;
    std::function<void()> extraCallback;
};

// Closes the pop menu a window made for itself, forgotten first so that its close finds none.
void DestroyOwnPop(ShopPopMenu*& pop);

// The entries of the pop menu for a list mode (3 buy, 4 sell) and main category: the show-all
// toggle only when buying outside the abilities and consumables, the entry of the current
// toggle state disabled; the count.
int BuildShopPopMenuItems(u32 mode, i32 group, bool showAll, Framework::ContextMenuInfo out[3]);
// The sort kind of a main category's list: the item criteria, the abilities' or the
// consumables' own.
i32 ShopSortKindOf(i32 group);

// The main categories the list shows, in bar order: weapons, armour, accessories, abilities,
// consumables (the item groups of the categories).
inline constexpr u32 ShopMainCategoryCount = 5;

// The rows of a mode (3 buy, 4 sell) in main category `group`, in id order, and which groups
// have any rows.
// With `showAll` a buy list also lists the owned items the shop does not sell (refused, price
// "---"). The rows follow the stored order of the group's sort kind.
void FillShopRows(u32 mode, i32 group, const ShopTables& tables, const ARMY& army, std::vector<ShopListRow>& out,
                  bool groupsWithRows[ShopMainCategoryCount], bool showAll = false);

// The rows of the restock tab: the restock row first while anything carried is short, then
// what units carry of the offered restock items.
void FillShopRestockRows(const ShopTables& t, const ARMY& army, std::vector<ShopListRow>& out);
inline constexpr i32 ShopRestockTabId = 102;

// The rows of the upgrade's lists: mode 6 the held upgraded weapons of upgradable bases, mode 7
// the others of `item`'s kind (a worn one refused with `checkEquipped`); a weapon at its cap is
// refused either way. `groups` marks the main categories of the mode-6 weapons.
void FillUpgradeRows(u32 mode, u16 item, bool checkEquipped, std::vector<ShopListRow>& out,
                     bool groups[ShopMainCategoryCount]);

// What the shopkeeper says to a refused row of a mode (3 buy, 4 sell): a shop notice (0 the
// funds, 1 full, 4 every copy in use, 27 one of a kind already held) or, with `menuText` set,
// a menu text instead; -1 for a row that is not refused.
i32 ShopRowRefusalNotice(u32 mode, const ShopListRow& row, i32* menuText);

// The button guide over the list's columns: pane A names the rows, B the price column, C the
// owned column. A pane may keep its text and still not be drawn (the third draw flag).
struct ShopGuidePane {
    bool visible = false;
    bool flag3 = false;
    i32 text = -1;
    bool Drawn() const { return visible && !flag3; }
};
struct ShopGuideLook {
    ShopGuidePane a, b, c;
    // An empty list's guide line (list kind 1).
    ShopGuidePane empty;
};
// What SetButtonGuide(textA, textC, number, textB) makes of the panes in list kind 0 (rows),
// 1 (an empty list) and 2 (neither); `look` holds the panes as they stand.
void ApplyShopButtonGuide(ShopGuideLook& look, u8 listKind, i32 textA, i32 textC, i32 number, i32 textB);
// The guide's texts: the rows' head, the owned column of most lists and of consumables (which
// only count what is carried), the price column.
inline constexpr i32 ShopGuideItemText = 8072, ShopGuideOwnedText = 8406, ShopGuideCarriedText = 8329,
                     ShopGuidePriceText = 8074, ShopGuideNumber = 5;
// True when the guide of a main category entry (kind, id) over its first `count` rows counts
// what is carried: a consumable category, or a whole group (kind 4, id 255) whose rows are all
// consumables.
bool ShopGuideCountsCarried(i32 kind, i32 id, const std::vector<ShopListRow>& rows, i32 count);

using ShopTradeHook = void (*)(ShopCommon* list, const ShopTradeEntry* entry);

// The list's modes: 3 buy, 4 sell, 5 blend.
inline constexpr u32 ShopListModeBlend = 5;
// The mode's name in log lines.
const char* ShopListName(u32 mode);

// The blend list: its main categories are the item groups with a product (abilities have
// none), its rows the products of a group in the stored order, each refused when it is held
// in full (or one of a kind is held) or cannot be made now.
void CollectBlendCategories(const ShopTables& t, const ARMY& army, bool groupsWithRows[ShopMainCategoryCount]);
void FillShopBlendRows(i32 group, const ShopTables& t, const ARMY& army, std::vector<ShopListRow>& out);
u32 EvaluateBlendRow(const ShopTables& t, const ARMY& army, u16 id);

class ShopCommon : public Framework::MenuWindowWrap {
public:
    // 0 opening, 1 taking input, 2 a refusal shown, 3 finished (the sequence leaves).
    enum State : u8 { Opening = 0, Active = 1, Refusing = 2, Finished = 3 };
    enum TradeStep : u8 { TradeNone = 0, TradeOpenSort = 3, TradeWaitSort = 4, TradeOpenDialog = 5, TradeWaitDialog = 6 };
    static constexpr u32 VisibleRows = 8;
    static constexpr u8 Priority = 75, BlendPriority = 82;
    // Panes of the list's part by serial.
    static constexpr u32 FrameSerial = 3101, TitleSerial = 3102, CursorSerial = 3106, HelpSerial = 3107,
                         EmptySerial = 3108, NameSerial = 3120, PriceSerial = 3130, OwnedSerial = 3140,
                         PictureSerial = 3160, GuideASerial = 3150, GuideBSerial = 3151, GuideCSerial = 3152;

    // The item-icon overlay's value for a row's picture (its mark shown).
    static constexpr u64 FilledRowOverlay = 717;

    // At most this many rows stay counted by the list table once the list has closed.
    static constexpr i32 ClosedListCapacity = 300;

    ShopCommon();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The cursor row (-1: none) and the view's top row, as the list table holds them.
    i32 Cursor() const { return listTable.CurrentIndex(); }
    i32 Top() const { return listTable.scrollRow; }
    // The view from row `top` with the cursor on row `cursorIndex` (-1: no row).
    void SetView(i32 top, i32 cursorIndex);
    // The list table counts `count` rows.
    void SetListCount(i32 count);
    // The rows' cells: one column of the row panes' width and pitch.
    void SetupListTable();
    // Refills the rows of a mode in main category `group` (-1: the first with rows); with
    // `keep` the scroll position and cursor stay where they were.
    void StartCategory(i32 group, u32 listMode, bool keep);
    // The same for the blend's products (mode 5).
    void StartBlendCategory(i32 group, bool keep);
    // The tabs of main category `g` once its rows are filled: another category than
    // `groupBefore` starts on every item; the bar opens again unless `keep` finds the same tabs.
    void FollowGroupTabs(i32 g, i32 groupBefore, i16 tabsBefore, bool keep);
    // The filled rows shown with the cursor and view kept; answers their count.
    i32 ShowRows(bool keep);
    // The main category to show: `wanted` (or the current one when below 0) when it has rows,
    // else the first that has; -1 when none has.
    i32 PickGroup(i32 wanted, const bool groups[ShopMainCategoryCount]) const;
    // The rows' ids for a log line into `out`.
    void RowIdsText(char* out, size_t size) const;
    // Puts the cursor on `id`'s row, the top row at `top` when it keeps the cursor visible.
    void SyncCursor(u32 id, i32 top, i32 cursorIndex);
    // 1 when the decide is refused or ignored, 0 when the trade starts.
    i32 DecideRow(i32 index);
    void UpdateTrade();
    // The closed dialog's answer: a negative quantity changes nothing; a purchase the funds no
    // longer reach buys nothing.
    void FinishTrade(i32 quantity, i32 unitPrice);
    void EndTrade(bool refocus);
    bool ExecuteTrade(bool buy, ShopTradeEntry* entry);
    static void OnQuantityCount(i32 remaining, i32 total, u8 kind, void* owner);
    void TakeInput(const Framework::MenuInputState& in);
    // Cancel from outside (the back button): the list finishes.
    void CancelList();
    // The list, then its category bar and the bar's current plate, take or leave the input.
    void SetListActive(bool on);
    // Who holds the pad: the main category bar when a list opens with one (not by the
    // pointer); its decide hands the pad to the rows and a cancel in the rows hands it back.
    void GiveFirstFocus();
    // The bar, with the list's select, decide and cancel handlers bound.
    void CreateMainCategory();
    // The tab bar over the rows: every item of the main category first, then one tab per item
    // category among its rows; the shoulder buttons step it while the rows hold the pad.
    void CreateSubCategory();
    // Fills the tabs of the shown main category (none without rows), keeping the chosen tab's
    // category when it is still there.
    void CollectSubCategories();
    // The shoulder buttons (15 the previous tab, else the next); at the first or last tab only
    // with `wrap`. True when the tab changed.
    bool OnShoulder(u32 msg, bool wrap);
    void OnSubCategorySelect();
    void OpenSubCategoryBar();
    // The tab under the pointer, or -1.
    i32 TabAtPointer(f32 px, f32 py) const;
    static constexpr u32 SubCategoryCapacity = 22;
    static constexpr u32 ShoulderPrev = 15, ShoulderNext = 16;
    void TakeFocus();
    void ReleaseFocus();
    bool BarHoldsInput() const { return barFocus != 0 && bar != nullptr; }
    void OnMainCategoryDecide();
    void OnMainCategoryCancel();
    // The rows' cancel: back to the bar when there is one (not for the pointer), else the list
    // finishes.
    void OnCancel();
    // A refused decide waits (state 2) until its notice has been put away and the shop's
    // message window is gone.
    void WaitForNotice();
    void Draw();
    // The row's item picture (hidden for no id or no picture) with the item-icon overlay over it.
    static void DrawRowPicture(Framework::MenuDrawObject* picture, u16 id);
    const ShopListRow* CurrentRow() const;
    // The pop menu at the cursor's row, or at (x, y) when given; false when it cannot open (a
    // trade runs, no list).
    bool OpenPopMenu(i32 x = -1, i32 y = -1);
    // A pop menu entry chosen, or -1 when it closed without one.
    void OnPopMenuSelect(i16 id);
    // The pop menu's cancel: true when a pop menu was open and is now closing.
    bool CancelPopMenu();
    bool PopMenuOpen() const { return pop != nullptr; }
    void BeginSort(i32 kind);
    void RefreshAfterSort();
    // The pointer lies inside the list's frame.
    bool HitTestList(f32 x, f32 y) const;
    // The visible row under the pointer (a list index), or -1.
    i32 RowAtPointer(f32 x, f32 y) const;
    // The main category bar's entry under the pointer, or -1.
    i32 CategoryAtPointer(f32 x, f32 y);
    // The bar's entries follow the groups with rows, its cursor the shown group.
    void SetupMainCategoryBar(bool openPlate = false);
    // A bar entry chosen: its group is shown when it has rows.
    void OnMainCategorySelect(MenuMainCategoryItemWork* item);
    // The rows' pointer buttons: reset, decide (the row under the pointer becomes the cursor
    // row and, with `decideNow`, is decided) or release, over every row (index < 0) or one.
    enum ButtonsAction : u8 { ButtonsReset = 0, ButtonsDecide = 1, ButtonsRelease = 2 };
    void ButtonsControl(ButtonsAction action, bool decideNow, i32 index);
    void SetButtonGuide(i32 textA, i32 textC, i32 number, i32 textB);
    void UpdateButtonGuideForCategory(i32 kind, i32 id, i32 count);
    // The cursor of a list shown anew: on no row while the pointer is the input, else the
    // first.
    void ResetListCursor();

    ShopMenu* owner = nullptr;
    std::vector<ShopListRow> rows;
    // The rows' list table: their count, the view's top row (its scroll row), the cursor row
    // (hidden while no row is chosen) and the cursor-visible and active bits.
    Framework::MenuListTable listTable;
    bool groupsWithRows[ShopMainCategoryCount] = {};
    i32 group = -1;
    u32 mode = 3;
    u8 state = Opening;
    u8 tradeStep = TradeNone;
    i32 tradeRow = -1;
    i32 tradeKind = 0;
    ShopTradeHook tradeCallback = nullptr;
    ShopTradeHook rowCallback = nullptr;
    // Whom the hooks answer (the blend's sequence).
    void* hookUser = nullptr;
    // The id of the row last decided in the blend or upgrade list; -1 none.
    i32 selectedId = -1;
    ShopPopMenu* pop = nullptr;
    Framework::ContextMenuInfo popItems[3] = {};
    u8 showAll = 0;
    u8 noticeDismissed = 0;
    u8 pointerMode = 0;
    i32 hoveredCategory = -1;
    MenuMainCategory* bar = nullptr;
    MenuMainCategoryItemWork barItems[ShopMainCategoryCount] = {};
    ShopGuideLook guide;
    std::string guideLogged;
    // A row was decided or moved to by the pointer in the last ButtonsControl.
    u8 buttonFired = 0;
    // The main category bar holds the pad; the rows' cursor is hidden meanwhile.
    u8 barFocus = 0;
    MenuSubCategory* subBar = nullptr;
    MenuSubCategoryItemWork subItems[SubCategoryCapacity] = {};
    i16 subCount = 0;
    // The chosen tab's item category (255 every item of the main category).
    i32 subCategory = 255;
    i32 hoveredTab = -1;

    // --- The upgrade's lists: mode 6 the upgradable weapons of a main category, mode 7 the
    // materials for one chosen weapon.
    static constexpr u32 UpgradeByCategory = 6, UpgradeSource = 7;
    static constexpr i32 MaxedText = 5123, EquippedText = 5115, UpgradeTitle = 16100, MaterialTitle = 16101;
    static bool IsUpgradeMode(u32 m) { return m == UpgradeByCategory || m == UpgradeSource; }
    // Modes 6 and 7 of StartCategory.
    void StartUpgradeCategory(i32 wanted, u32 listMode, bool keep);
    // Mode 7's rows: the others of the weapon's kind; with `checkEquipped` a worn one is refused.
    void FillUpgradeSourceList(u16 item, bool checkEquipped);
    // A decided upgrade row: a refused one says why (1), else the row hook gets its id (0).
    i32 DecideUpgradeRow(i32 index);
    // An upgrade row's price and owned columns: who wears it, nothing to pay.
    static void DrawUpgradeRowColumns(const ShopListRow& r, Framework::MenuDrawObject* price,
                                      Framework::MenuDrawObject* owned);
    static void UpgradeRowHelp(const ShopListRow& r, char* text, size_t size);
    // The places the two bars open at (the screen places of the main bar's body and of the tab
    // bar); the upgrade moves them beside its panel and puts them back where they stood when the
    // list was made.
    void SetCategoryBarPositions(i16 x, i16 y, i16 x2, i16 y2);
    void RestoreCategoryBarPositions();
    // The bars' windows at these places (the main bar's offset from its layout, the tab bar's own).
    void PlaceCategoryBars(i16 x, i16 y, i16 x2, i16 y2);
    // The list moved as far as its tab bar has moved from where it stood when the list was made.
    void FollowTabBar();
    // The window at its home place moved by (x, y) less its frame's origin.
    void SetPositionOffset(i32 x, i32 y);
    void MoveCursorToId(u32 id);
    // The bar's decide-extra slot: called with the entry before the list follows it.
    void SetMainCategoryExtraCallback(std::function<void(MenuMainCategoryItemWork*)> f);
    // Off: the list and its bars leave the input (the cursor hidden); on: they take it again.
    void SetInputActive(bool on);
    // The row hook of modes 6 and 7: the decided id.
    std::function<void(i32)> upgradeDecided;
    u16 upgradeItem = 0;
    u8 checkEquipped = 0;
    // Mode 7 lists for one item: the bars' plates stay as they are when the list is switched on.
    u8 oneItem = 0;
    // The bars' open places: the main bar's window offset from its layout's place, the tab bar's
    // own place (over the list's frame); and those the list was made with.
    i16 barX = 0, barY = 0, subX = 92, subY = 78;
    i16 savedBarX = 0, savedBarY = 0, savedSubX = 92, savedSubY = 78;

private:
    // The top row that keeps `cursorIndex` in the view of `count` rows.
    static i32 TopKeepingCursor(i32 top, i32 cursorIndex, i32 count);
    void ShowRowHelp();
    void TakeBarInput(const Framework::MenuInputState& in);
};

} // namespace Kivo::Application
