// The shop item list's upgrade modes: 6 lists the upgradable weapons of a main category, 7 the
// materials for one chosen weapon; the decided row goes to the upgrade sequence's hook.
#include <algorithm>
#include <cstdio>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/menu/EquipSelectList.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/shop/ItemUpgradeSequence.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuLayer.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr u32 MaxUpgradeRows = 64, MaxUpgradeBases = 16;

u8 UpgradeCategoryOf(u16 id) {
    return GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
}

ShopListRow MakeUpgradeRow(const ITEM_INSTANCES& upgrades, u16 id) {
    ShopListRow r;
    r.id = id;
    r.owned = static_cast<i32>(GetStock(g_army.stock, id));
    r.wearer = LastUpgradeWearer(g_army, id);
    if (IsUpgradeMaxed(upgrades, id)) {
        r.flags = ShopRowFlags::Refused;
        r.refusalText = ShopCommon::MaxedText;
    }
    return r;
}

} // namespace

void FillUpgradeRows(u32 listMode, u16 item, bool checkEquipped, std::vector<ShopListRow>& out,
                     bool groups[ShopMainCategoryCount]) {
    out.clear();
    std::fill(groups, groups + ShopMainCategoryCount, false);
    const ITEM_INSTANCES* upgrades = ArmyUpgrades();
    if (upgrades == nullptr) {
        return;
    }
    u16 bases[MaxUpgradeBases];
    const u32 baseCount = CollectUpgradableBases(g_army, *upgrades, bases, MaxUpgradeBases);
    u16 ids[MaxUpgradeRows];
    // The bar's entries are the groups of the upgradable weapons in either mode.
    const u32 weapons = CollectUpgradeWeapons(g_army, *upgrades, bases, baseCount, 0, ids, MaxUpgradeRows);
    for (u32 i = 0; i < weapons; ++i) {
        const i32 g = GetItemGroup(UpgradeCategoryOf(ids[i]));
        if (g >= 0 && g < static_cast<i32>(ShopMainCategoryCount)) {
            groups[g] = true;
        }
    }
    if (listMode == ShopCommon::UpgradeByCategory) {
        for (u32 i = 0; i < weapons; ++i) {
            out.push_back(MakeUpgradeRow(*upgrades, ids[i]));
        }
        return;
    }
    // The others of the weapon's kind, never the weapon itself; a worn one is refused when the
    // list checks what is worn.
    const u32 n = CollectUpgradeWeapons(g_army, *upgrades, nullptr, 0, item, ids, MaxUpgradeRows);
    for (u32 i = 0; i < n; ++i) {
        ShopListRow r = MakeUpgradeRow(*upgrades, ids[i]);
        if ((r.flags & ShopRowFlags::Refused) == 0 && checkEquipped && r.wearer >= 0) {
            r.flags = ShopRowFlags::Refused;
            r.refusalText = ShopCommon::EquippedText;
        }
        out.push_back(r);
    }
}

void ShopCommon::FillUpgradeSourceList(u16 item, bool check) {
    upgradeItem = item;
    checkEquipped = check ? 1 : 0;
    FillUpgradeRows(UpgradeSource, item, check, rows, groupsWithRows);
}

void ShopCommon::StartUpgradeCategory(i32 wanted, u32 listMode, bool keep) {
    const i32 groupBefore = group;
    mode = listMode;
    selectedId = -1;
    bool groups[ShopMainCategoryCount];
    FillUpgradeRows(listMode, upgradeItem, checkEquipped != 0, rows, groups);
    std::copy(groups, groups + ShopMainCategoryCount, groupsWithRows);
    // The material list stands under the weapon's own main category.
    const i32 g = PickGroup(listMode == UpgradeSource ? GetItemGroup(UpgradeCategoryOf(upgradeItem)) : wanted, groups);
    group = g;
    if (listMode == UpgradeByCategory) {
        std::erase_if(rows, [g](const ShopListRow& r) { return GetItemGroup(UpgradeCategoryOf(r.id)) != g; });
        if (g != groupBefore) {
            subCategory = AllItemsSubCategoryId;
        }
        const i16 tabsBefore = subCount;
        CollectSubCategories();
        if (!keep || subCount != tabsBefore || g != groupBefore) {
            OpenSubCategoryBar();
        }
        if (subCategory != AllItemsSubCategoryId) {
            std::erase_if(rows, [this](const ShopListRow& r) { return UpgradeCategoryOf(r.id) != subCategory; });
        }
    } else {
        // One item's materials have no tabs.
        subCount = 0;
        OpenSubCategoryBar();
    }
    const i32 n = ShowRows(keep);
    char list[200] = {};
    RowIdsText(list, sizeof list);
    if (listMode == UpgradeByCategory) {
        nn::diag::LogVerbose(0, "kivo: shop: the upgrade list shows main category %d with %d weapon(s): %s",
                             static_cast<int>(group), static_cast<int>(n), list);
    } else {
        nn::diag::LogVerbose(0, "kivo: shop: the material list for %u%s shows %d row(s): %s", unsigned(upgradeItem),
                             checkEquipped != 0 ? " (worn ones refused)" : "", static_cast<int>(n), list);
    }
    Draw();
}

i32 ShopCommon::DecideUpgradeRow(i32 index) {
    const ShopListRow& r = rows[static_cast<size_t>(index)];
    if ((r.flags & ShopRowFlags::Refused) != 0) {
        nn::diag::LogVerbose(0, "kivo: shop: upgrade row %u is refused: help %d", unsigned(r.id),
                             static_cast<int>(r.refusalText));
        if (owner != nullptr) {
            MenuHelp::SetText(owner, 2, GetMenuText(r.refusalText), 255, false);
        }
        return 1;
    }
    selectedId = r.id;
    nn::diag::LogVerbose(0, "kivo: shop: the %s list decides %u", mode == UpgradeByCategory ? "upgrade" : "material",
                         unsigned(r.id));
    if (upgradeDecided) {
        upgradeDecided(static_cast<i32>(r.id));
    }
    return 0;
}

void ShopCommon::SetCategoryBarPositions(i16 x, i16 y, i16 x2, i16 y2) {
    // (x, y) is where the bar's body goes; the bar's window moves by what that is from home.
    if (bar != nullptr && bar->HasLayout()) {
        x = static_cast<i16>(x - static_cast<i32>(bar->body.x - bar->x));
        y = static_cast<i16>(y - static_cast<i32>(bar->body.y - bar->y));
    }
    PlaceCategoryBars(x, y, x2, y2);
}

void ShopCommon::PlaceCategoryBars(i16 x, i16 y, i16 x2, i16 y2) {
    barX = x, barY = y, subX = x2, subY = y2;
    // Bars already up move at once.
    if (bar != nullptr) {
        SetupMainCategoryBar();
    }
    if (subBar != nullptr && subCount > 0) {
        OpenSubCategoryBar();
    }
}

void ShopCommon::RestoreCategoryBarPositions() {
    PlaceCategoryBars(savedBarX, savedBarY, savedSubX, savedSubY);
    nn::diag::LogVerbose(0, "kivo: shop: the category bars go back to their places (main %d %d, tabs %d %d)",
                         static_cast<int>(barX), static_cast<int>(barY), static_cast<int>(subX),
                         static_cast<int>(subY));
}

void ShopCommon::FollowTabBar() {
    const Framework::MenuDrawObject* frame = ShopPaneBySerial(this, FrameSerial);
    const i32 fx = frame != nullptr && !frame->IsDummy() ? static_cast<i32>(frame->x) : 0;
    const i32 fy = frame != nullptr && !frame->IsDummy() ? static_cast<i32>(frame->y) : 0;
    SetPositionOffset(fx + subX - savedSubX, fy + subY - savedSubY);
    nn::diag::LogVerbose(0, "kivo: shop: the %s list stands at (%d, %d) under its tab bar, its main category bar at "
                            "(%d, %d)",
                         mode == UpgradeSource ? "material" : "upgrade", static_cast<int>(x + fx), static_cast<int>(y + fy),
                         static_cast<int>(bar != nullptr ? bar->body.x : 0), static_cast<int>(bar != nullptr ? bar->body.y : 0));
}

void ShopCommon::SetPositionOffset(i32 px, i32 py) {
    const Framework::MenuDrawObject* frame = ShopPaneBySerial(this, FrameSerial);
    const i32 ox = frame != nullptr && !frame->IsDummy() ? static_cast<i32>(frame->x) : 0;
    const i32 oy = frame != nullptr && !frame->IsDummy() ? static_cast<i32>(frame->y) : 0;
    Framework::MenuWindow::SetScreenPosition(this, px - ox, py - oy);
}

void ShopCommon::MoveCursorToId(u32 id) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) {
            const i32 at = static_cast<i32>(i);
            const i32 top = std::clamp(Top(), std::max(0, at - static_cast<i32>(VisibleRows) + 1), at);
            SetView(top, at);
            Draw();
            return;
        }
    }
}

void ShopCommon::SetMainCategoryExtraCallback(std::function<void(MenuMainCategoryItemWork*)> f) {
    if (bar != nullptr) {
        bar->decideExtraCallback = std::move(f);
    }
}

void ShopCommon::SetInputActive(bool on) {
    // The list leaves the windows that take the input (its modal place), so the windows beside it
    // (the preview's buttons) get the pointer.
    if (!on) {
        ReleaseFocus();
        barFocus = 0;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
    } else if ((stateFlags & Framework::MenuWindowState::OnModalStack) == 0) {
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    }
    MenuWindow::SetActive(on);
    SetLayoutInput(on);
    if (oneItem == 0 || !on) {
        if (bar != nullptr) {
            bar->SetCurrentPlateActive(on);
        }
    }
    if (on) {
        TakeFocus();
    }
    nn::diag::LogVerbose(0, "kivo: shop: the %s list %s the input", mode == UpgradeSource ? "material" : "upgrade",
                         on ? "takes" : "leaves");
}

void ShopCommon::DrawUpgradeRowColumns(const ShopListRow& r, Framework::MenuDrawObject* price,
                                       Framework::MenuDrawObject* owned) {
    const bool worn = r.wearer >= 0 && r.wearer < static_cast<i32>(ArmyRosterSlots);
    Framework::SetDrawObjectText(price, worn ? UnitDisplayName(g_army.roster[r.wearer].param).c_str() : "");
    Framework::SetDrawObjectText(owned, "");
}

void ShopCommon::UpgradeRowHelp(const ShopListRow& r, char* text, size_t size) {
    const char* name = GetItemName(static_cast<ITEM_ID>(r.id), true, false);
    if ((r.flags & ShopRowFlags::Refused) != 0) {
        std::snprintf(text, size, "%s: %s", name, GetMenuText(r.refusalText));
    } else if (r.wearer >= 0 && r.wearer < static_cast<i32>(ArmyRosterSlots)) {
        std::snprintf(text, size, "%s: worn by %s", name, UnitDisplayName(g_army.roster[r.wearer].param).c_str());
    } else {
        std::snprintf(text, size, "%s: not worn", name);
    }
}

} // namespace Kivo::Application
