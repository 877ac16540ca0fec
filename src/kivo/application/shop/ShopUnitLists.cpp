#include "kivo/application/shop/ShopUnitLists.h"

#include <algorithm>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/army/ItemListEntry.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuSubCategory.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "kivo/application/unit/UNIT_PARAM.h"

namespace Kivo::Application {

namespace {

constexpr i32 AllTabId = 0xFF;
constexpr u16 AllTabRow = 167;
constexpr u32 SkillKindByte = 2;
constexpr u8 SkillKindCount = 5;

struct CategoryTab {
    u8 category;
    u16 row; // the menu-data row of the tab's label and icon; 0 none
};
// The item categories in the shop's category-table order with their tab rows.
constexpr CategoryTab CategoryTable[] = {
    {1, 168},  {2, 169},  {3, 170},  {4, 171},  {5, 172},  {7, 174},  {8, 175},  {10, 177},
    {11, 178}, {12, 179}, {14, 181}, {15, 182}, {16, 183}, {17, 184}, {18, 185}, {19, 186},
    {20, 187}, {21, 188}, {22, 189}, {23, 190}, {24, 191}, {25, 192}, {26, 193}, {27, 194},
    {28, 195}, {29, 196}, {34, 0},   {32, 197}, {33, 198}, {35, 200}, {36, 201}, {37, 202},
};

void SetTab(MenuSubCategoryItemWork& tab, i32 id, u16 menuRow) {
    tab = MenuSubCategoryItemWork{};
    tab.id = id;
    MenuCommandRow row;
    if (menuRow != 0 && GetMenuCommandRow(menuRow, row)) {
        tab.iconRow = row.iconRow;
        tab.name = GetMenuText(row.nameTextId, 0);
    }
    const i32 r = menuRow;
    std::memcpy(tab.ownerData + 4, &r, sizeof r);
}

u8 CategoryOfItem(u16 id) {
    return id == 0 ? 0 : GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
}

bool InUse(const ARMY& army, int slot) {
    return slot >= 0 && slot < static_cast<int>(ArmyRosterSlots) && army.roster[slot].inUse != 0;
}

} // namespace

int ExpandEquipKind(u8 kind, u8 out[7]) {
    if (kind != AllSkillKinds) {
        out[0] = kind;
        return 1;
    }
    constexpr u8 All[] = {3, 1, 2, 4, 5};
    std::copy(std::begin(All), std::end(All), out);
    return 5;
}

int BuildUnitEquipTabs(MenuSubCategoryItemWork* tabs, const UNIT_PARAM& unit) {
    if (tabs == nullptr) return 0;
    SetTab(tabs[0], AllTabId, AllTabRow);
    int n = 1;
    const u16 weapons[2] = {GetEquipmentIdBySlotKind(unit, 0), GetEquipmentIdBySlotKind(unit, 7)};
    for (const CategoryTab& c : CategoryTable) {
        if (n >= UnitTabCapacity) break;
        for (u16 w : weapons) {
            if (w != 0 && CategoryOfItem(w) == c.category && CanClassEquip(w, unit.classId)) {
                SetTab(tabs[n++], c.category, c.row);
                break;
            }
        }
    }
    return n > 1 ? n : 0;
}

bool UnitKnowsSkillOfKind(const ARMY& army, int slot, u8 kind) {
    if (!InUse(army, slot)) return false;
    const DataTable skills = g_battleDataManager.abilityKindTable();
    const u32 rows = std::min<u32>(AbilityRows, static_cast<u32>(std::max<i32>(skills.Count(), 0)));
    for (u32 s = 1; s < rows; ++s) {
        if (skills.Row(s).U8(SkillKindByte) == kind && CanUnitUseSkill(army, slot, static_cast<u16>(s), nullptr)) {
            return true;
        }
    }
    return false;
}

int BuildUnitSkillTabs(MenuSubCategoryItemWork* tabs, const ARMY& army, int slot) {
    if (tabs == nullptr) return 0;
    SetTab(tabs[0], AllSkillKinds, AllTabRow);
    int n = 1;
    // The skill kinds have no tab rows of their own: their tabs carry the kind only.
    for (u8 kind = 1; kind <= SkillKindCount && n < UnitTabCapacity; ++kind) {
        if (UnitKnowsSkillOfKind(army, slot, kind)) SetTab(tabs[n++], kind, 0);
    }
    return n > 1 ? n : 0;
}

int BuildUnitSkillItems(ItemListEntry* items, int capacity, u8 kind, const ARMY& army, int slot) {
    if (items == nullptr || capacity <= 0 || !InUse(army, slot)) return 0;
    u8 kinds[7];
    const int kindCount = ExpandEquipKind(kind, kinds);
    const DataTable skills = g_battleDataManager.abilityKindTable();
    const u32 rows = std::min<u32>(AbilityRows, static_cast<u32>(std::max<i32>(skills.Count(), 0)));
    static u16 ids[AbilityRows];
    int n = 0;
    for (u32 s = 1; s < rows && n < capacity; ++s) {
        const u8 k = skills.Row(s).U8(SkillKindByte);
        if (std::find(kinds, kinds + kindCount, k) == kinds + kindCount) continue;
        if (CanUnitUseSkill(army, slot, static_cast<u16>(s), nullptr)) ids[n++] = static_cast<u16>(s);
    }
    if (n > 1) {
        // The saved skill order; skills it does not list keep their table order after it.
        static u16 place[AbilityRows];
        std::fill(std::begin(place), std::end(place), static_cast<u16>(0xFFFF));
        const u16* order = GetProgressRecord().work.orders.list4;
        for (int i = 0; i < ORDER_LISTS::List4Searched; ++i) {
            const u16 id = order[i] & 0x7FFF;
            if (id < AbilityRows && place[id] == 0xFFFF) place[id] = static_cast<u16>(i);
        }
        std::stable_sort(ids, ids + n, [](u16 a, u16 b) { return place[a] < place[b]; });
    }
    for (int i = 0; i < n; ++i) {
        ItemListEntry& e = items[i];
        e = ItemListEntry{};
        e.id = ids[i] & 0x7FFF;
        if ((ids[i] & 0x8000) != 0) e.flags |= 0x80000;
        e.labelKind = 3;
        e.helpKind = 3;
        e.labelText =
            e.id != 0 ? g_battleDataManager.GetAbilityName(static_cast<u16>(e.id)) : GetMenuText(EmptySkillText, 0);
        e.helpText =
            e.id != 0 ? g_battleDataManager.GetAbilityHelp(static_cast<u16>(e.id)) : GetMenuText(EmptySkillText, 1);
        e.ownedCount = 1;
    }
    return n;
}

} // namespace Kivo::Application
