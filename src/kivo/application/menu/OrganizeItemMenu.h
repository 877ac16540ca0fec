#pragma once
// The unit detail's item menu: the bar of main categories, the list of the army's items of the
// chosen category with their owned and equipped counts, the resident item information window
// beside the list and the war funds. The detail's item command opens it; a cancel ends it.
#include <vector>

#include "common/Types.h"
#include "kivo/application/menu/MenuMainCategory.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Application {

struct UNIT_PARAM;
class IOrganizeUnitDetailMenuMediator;
class MenuWarFund;

// How the item list reports to its menu.
class OrganizeItemListener {
public:
    virtual ~OrganizeItemListener() = default;
    virtual void OnListCancel() = 0;
    // The row under the cursor (-1: none) is shown in the item information window.
    virtual void ShowRowInfo(int row) = 0;
    // Left (-1) or right (+1) on the list steps the main category.
    virtual void StepMainCategory(int step) = 0;
    // A press on main category `index`: an empty one gives its help and is not taken.
    virtual void DecideMainCategory(int index) = 0;
    // Whether a row may be picked up to be moved.
    virtual bool CanArrange() = 0;
};

struct OrganizeItemRow {
    u16 id = 0;
    i32 owned = 0;
    i32 equipped = 0;
};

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

class OrganizeItemListMenu final : public Framework::MenuWindowWrap {
public:
    static constexpr int LayoutPart = 2;
    static constexpr u32 VisibleRows = 8;
    static constexpr u8 Priority = 83;
    // Layout serials of part 2 of "mn_organize_unit_detail_lists".
    static constexpr u32 CategorySerial = 1271, CategoryMarkSerial = 1276, CountSerial = 1279, NameSerial = 1280,
                         NumberSerial = 1290, CursorSerial = 1278, EmptySerial = 1299, FundAnchorSerial = 1298;
    static constexpr i32 EmptyText = 5097;
    static constexpr i32 SePickUp = 49, SeCommit = 50, SeCancel = 3;
    enum State : u8 { Browse = 2, Arranging = 3 };

    u64 Procedure(const Framework::WindowMsg& msg) override;
    // The rows of `group`; the cursor on the first.
    void Fill(i32 group);
    void Draw();
    void MoveCursor(int to);
    // Pad arranging: pick the cursor row up, carry it, put it down (committing the move) or
    // cancel back to the order before the pick-up.
    void PickUp(int row);
    void MoveArrangedRow(int to);
    void PutDown();
    void CancelArrange();
    // The row (or main category) under the pointer, or -1.
    int RowAtPointer(f32 px, f32 py);
    int CategoryAtPointer(f32 px, f32 py);
    int CursorRow() const { return cursor < static_cast<int>(rows.size()) ? cursor : -1; }
    Framework::MenuDrawObject* Pane(u32 serial);

    OrganizeItemListener* listener = nullptr;
    std::vector<OrganizeItemRow> rows;
    bool groupsWithRows[5] = {};
    i32 group = 0;
    int cursor = 0;
    int top = 0;
    u8 active = 0;
    u8 state = Browse;
    i32 mode = 5;
    int source = -1;
    std::vector<OrganizeItemRow> backup;
    char numbers[VisibleRows][24] = {};
    char countText[24] = {};
};

class OrganizeItemMenu final : public Framework::MenuWindowWrap, public OrganizeItemListener {
public:
    static constexpr i32 FundPriorityBase = -30;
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
    void ShowRowInfo(int row) override;
    void StepMainCategory(int step) override;
    void DecideMainCategory(int index) override;
    bool CanArrange() override;
    void SelectMainCategory(i32 index);
    void Close();

    OrganizeItemListMenu* list = nullptr;
    MenuMainCategory* bar = nullptr;
    MenuWarFund* fund = nullptr;
    MenuMainCategoryItemWork categories[5] = {};
    IOrganizeUnitDetailMenuMediator* mediator = nullptr;
    UNIT_PARAM* unit = nullptr;
    i32 mode = -1;
    u8 opened = 0;
};

} // namespace Kivo::Application
