#include "kivo/application/menu/EquipSelectList.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/application/menu/MenuTextEntry.h"

namespace Kivo::Application {

namespace {

// The group byte is the low byte of the group word. The equipment dialog's tab modes use rows
// 0-18; the shop's lists show tabs of the later rows too (category 34 has none of its own).
constexpr EquipSubCategoryRow Table[EquipSubCategoryTableRows] = {
    {1, 0, 0, 168},  {2, 0, 0, 169},  {3, 0, 0, 170},  {4, 0, 0, 171},  {5, 0, 0, 172},  {7, 0, 0, 174},
    {8, 0, 0, 175},  {10, 0, 0, 177}, {11, 0, 0, 178}, {12, 0, 0, 179}, {14, 0, 0, 181}, {15, 0, 0, 182},
    {16, 0, 0, 183}, {17, 1, 0, 184}, {18, 1, 0, 185}, {19, 1, 0, 186}, {20, 1, 0, 187}, {21, 1, 0, 188},
    {22, 2, 0, 189}, {23, 2, 0, 190}, {24, 2, 0, 191}, {25, 2, 0, 192}, {26, 2, 0, 193}, {27, 2, 0, 194},
    {28, 2, 0, 195}, {29, 2, 0, 196}, {34, 3, 0, 0},   {32, 4, 0, 197}, {33, 4, 0, 198}, {35, 4, 0, 200},
    {36, 4, 0, 201}, {37, 4, 0, 202},
};

// The categories that equipment slots 2-5 take.
constexpr u16 AccessoryCategories[] = {23, 24, 25, 26, 27, 28};

void SetEntry(MenuSubCategoryItemWork& e, i32 id, int mode, u16 menuRow) {
    e = MenuSubCategoryItemWork{};
    e.id = id;
    MenuCommandRow row;
    if (GetMenuCommandRow(menuRow, row)) {
        e.iconRow = row.iconRow;
        e.name = GetMenuText(row.nameTextId, 0);
    }
    e.ownerData[0] = static_cast<u8>(mode);
    const i32 r = menuRow;
    std::memcpy(e.ownerData + 4, &r, sizeof r);
}

} // namespace

const EquipSubCategoryRow* GetEquipSubCategoryTable() { return Table; }

int GetCategoriesOfGroup(u16* out, int group) {
    int n = 0;
    auto rows = [&](int count) {
        for (int i = 0; i < count; ++i) {
            out[n++] = static_cast<u16>(Table[i].category);
        }
    };
    if (group == 9) {
        rows(19);
    } else if (group == 10) {
        rows(18);
    } else if (group == 6) {
        for (u16 c : AccessoryCategories) {
            out[n++] = c;
        }
    } else {
        for (const EquipSubCategoryRow& r : Table) {
            if ((r.group & 0xFF) == group) {
                out[n++] = static_cast<u16>(r.category);
            }
        }
    }
    return n;
}

int EquipSlotBuilderMode(int slot) {
    if (slot == 1) return 9;
    if (slot >= 2 && slot <= 5) return 6;
    if (slot == 6) return 7;
    return 10;
}

bool HasStockOfCategory(const ARMY& army, int category) {
    if (category < 0 || category > 255) return false;
    u16 out[2];
    return CollectOwnedByCategory(army, out, 2, static_cast<u8>(category), false, false) > 0;
}

int BuildItemSubCategories(MenuSubCategoryItemWork* entries, int mode, const std::function<bool(int)>& holds) {
    if (entries == nullptr || (mode != 9 && mode != 10)) return 0;
    const int last = mode == 9 ? 18 : 17;
    SetEntry(entries[0], AllItemsSubCategoryId, mode, AllItemsMenuRow);
    int n = 1;
    for (int r = 0; r <= last; ++r)
        if (holds && holds(Table[r].category)) SetEntry(entries[n++], Table[r].category, mode, Table[r].menuRow);
    return n > 1 ? n : 0;
}

i32 SubCategoryMenuRow(const MenuSubCategoryItemWork& entry) {
    i32 r;
    std::memcpy(&r, entry.ownerData + 4, sizeof r);
    return r;
}

int SubCategoryBuilderMode(const MenuSubCategoryItemWork& entry) { return entry.ownerData[0]; }

void EquipListFill::Reset() {
    std::memset(ready, 0, sizeof ready);
    filled = 0;
    position = -1;
}

void EquipListFill::FillRange(int from, int to, const std::function<void(int)>& fillRow) {
    from = std::max(from, 0);
    to = std::min(to, EquipSelectListRows);
    for (int row = from; row < to; ++row) {
        if (ready[row] != 0) continue;
        ready[row] = 1;
        ++filled;
        fillRow(row);
    }
}

void EquipListFill::FillVisibleRows(const EquipListView& view, const std::function<void(int)>& fillRow) {
    const int n = std::min(view.count, EquipSelectListRows);
    const int p = view.perPage;
    if (n <= 0 || p <= 0 || !fillRow) return;
    if (view.hasCursor) {
        const int t = view.top;
        FillRange(t, std::min(n, t + p), fillRow);
        FillRange(t + p, std::min(n, t + 2 * p), fillRow);
        FillRange(t - p, std::min(n, t), fillRow);
    }
    const int h = view.firstVisible;
    FillRange(h, std::min(n, h + p), fillRow);
    FillRange(h + p, std::min(n, h + 2 * p), fillRow);
    FillRange(h - p, std::min(n, h), fillRow);
    if (h == 0) FillRange(n - p, n, fillRow);
    if (position < 0) position = h + 2 * p;
    FillRange(position, std::min(n, position + p), fillRow);
    position = (position + p) % n;
}

} // namespace Kivo::Application
