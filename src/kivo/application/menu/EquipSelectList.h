#pragma once
// The list side of the equipment selection dialog: the sub-category tabs of one equipment slot
// and the page-at-a-time fill of the dialog's long item list.
#include <functional>

#include "common/Types.h"

namespace Kivo::Application {

struct ARMY;
struct MenuSubCategoryItemWork;

inline constexpr int EquipSelectListRows = 1846;
inline constexpr i32 AllItemsSubCategoryId = 0xFF;
inline constexpr u16 AllItemsMenuRow = 167;

struct EquipSubCategoryRow {
    i16 category;
    u16 group;
    i16 extra;
    u16 menuRow;
};
inline constexpr int EquipSubCategoryTableRows = 32;
// The tabs use rows 0-18 (mode 9 all of them, mode 10 rows 0-17); every row has its group.
const EquipSubCategoryRow* GetEquipSubCategoryTable();
// The item categories of a group into `out` (room for EquipSubCategoryTableRows): group 9 the
// tab rows 0-18, group 10 rows 0-17, group 6 the accessory categories, any other group the rows
// whose group byte is it, in row order. Answers the count; 0 for a group no row carries.
int GetCategoriesOfGroup(u16* out, int group);

// The tab builder mode of equipment slot 1-6: 1 -> 9, 2-5 -> 6, 6 -> 7, anything else -> 10.
int EquipSlotBuilderMode(int slot);

// The army holds at least one item of the item category.
bool HasStockOfCategory(const ARMY& army, int category);

// Fills `entries` (room for EquipSubCategoryTableRows + 1) for a builder mode: for modes 9 and 10
// the all-items tab, then one tab per table row whose category `holds` answers true for. The
// tab's builder mode is ownerData[0], its menu row the i32 at ownerData[4]. Answers the count,
// or 0 when only the all-items tab would be left (no bar). Other modes answer 0: their tabs come
// from the shared item sub-category builder.
int BuildItemSubCategories(MenuSubCategoryItemWork* entries, int mode, const std::function<bool(int)>& holds);
// The menu row and builder mode a tab was built with.
i32 SubCategoryMenuRow(const MenuSubCategoryItemWork& entry);
int SubCategoryBuilderMode(const MenuSubCategoryItemWork& entry);

// What the list shows: rows per page (visible rows x visible columns), the item count, the
// cursor's top index and the first visible index.
struct EquipListView {
    int perPage = 0;
    int count = 0;
    int top = 0;
    int firstVisible = 0;
    bool hasCursor = false;
};

// Which of the list's rows have their list item built. Building every row of a long list at once
// costs too much for one frame, so each frame builds the pages around the cursor and the view,
// then one more page of a rolling position that wraps through the whole list.
class EquipListFill {
public:
    // Every row unbuilt, the rolling fill not started.
    void Reset();
    // Builds the rows not yet built through `fillRow` (row index); nothing for an empty list.
    void FillVisibleRows(const EquipListView& view, const std::function<void(int)>& fillRow);
    bool Ready(int row) const { return row >= 0 && row < EquipSelectListRows && ready[row] != 0; }
    int FilledCount() const { return filled; }
    i32 RollingPosition() const { return position; }

private:
    void FillRange(int from, int to, const std::function<void(int)>& fillRow);

    u8 ready[EquipSelectListRows] = {};
    int filled = 0;
    i32 position = -1;
};

} // namespace Kivo::Application
