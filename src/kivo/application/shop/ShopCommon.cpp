#include "kivo/application/shop/ShopCommon.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/EquipSelectList.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIcon.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/menu/OrganizeSort.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/application/shop/ShopBlend.h"
#include "kivo/application/shop/ShopBuySell.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuFocusOwner.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

constexpr int ShopLayout = 8, ListEntry = 1;
constexpr i32 BuyTitle = 8075, SellTitle = 8076, BlendTitle = 16200, EmptyHelp = 5097,
              CategoryNames[ShopMainCategoryCount] = {7105, 7106, 7107, 7430, 7108};
// A name plate's height and a gap.
constexpr u8 RefusedAlpha = 110;
// The pop menu opens beside the cursor's row.
constexpr i32 PopMenuX = 1240;
// The menu button of the input record: opens the pop menu.
constexpr u32 MenuKey = 0x400;
// The shoulder buttons of the input record: the previous and the next tab.
constexpr u32 ShoulderLeft = 0x40, ShoulderRight = 0x80;
// Up to five tabs show, clear of the funds window.
constexpr i16 TabsVisible = 5;
// The restock tab's name row and the restock row's name.
constexpr u16 RestockMenuRow = 204;
constexpr i32 RestockName = 6263;

u8 CategoryOf(u16 id) {
    return GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
}

u32 BuyRowFlags(u32 buyFlags) {
    switch (buyFlags) {
    case 0x8003u:
        return ShopRowFlags::Full | ShopRowFlags::Refused;
    case 0xA003u:
        return ShopRowFlags::SingleHeld | ShopRowFlags::Refused;
    case 0x83u:
        return ShopRowFlags::Unaffordable | ShopRowFlags::Refused;
    default:
        return 0;
    }
}

ShopListRow MakeBuyRow(const ShopTables& t, const ARMY& army, u16 id) {
    ShopListRow r;
    r.id = id;
    r.price = static_cast<i32>(GetItemBuyPrice(id));
    r.owned = static_cast<i32>(GetStock(army.stock, id));
    r.flags = BuyRowFlags(ShopBuyFlags(army, id, static_cast<u32>(r.price)));
    r.limited = IsLimitedShopStockOnly(t, id) ? 1 : 0;
    return r;
}

void AddRow(std::vector<ShopListRow>& out, bool groups[ShopMainCategoryCount], i32 group, const ShopListRow& row) {
    const i32 g = GetItemGroup(CategoryOf(row.id));
    if (g < 0 || g >= static_cast<i32>(ShopMainCategoryCount)) {
        return;
    }
    groups[g] = true;
    if (g == group) {
        out.push_back(row);
    }
}

// The rows in the stored order of the group's sort kind.
void SortRows(std::vector<ShopListRow>& out, i32 group) {
    std::vector<u16> ids;
    for (const ShopListRow& r : out) {
        ids.push_back(r.id);
    }
    SortIdListByKind(ids.data(), static_cast<int>(ids.size()), ShopSortKindOf(group));
    std::vector<ShopListRow> sorted;
    sorted.reserve(out.size());
    for (u16 id : ids) {
        for (const ShopListRow& r : out) {
            if (r.id == id) {
                sorted.push_back(r);
                break;
            }
        }
    }
    out.swap(sorted);
}

} // namespace

i32 ShopSortKindOf(i32 group) {
    return group == 3 ? 6 : group == 4 ? 7 : 2;
}

int BuildShopPopMenuItems(u32 mode, i32 group, bool showAll, Framework::ContextMenuInfo out[3]) {
    int n = 0;
    auto add = [&](i16 row, bool enabled) {
        Framework::ContextMenuInfo& item = out[n++];
        item.Clear();
        Framework::SetContextMenuInfoFromCommand(item, row);
        item.value = static_cast<u16>(row);
        item.enabled = enabled ? 1 : 0;
    };
    if (mode == 3 && group != 3 && group != 4) {
        add(ShopPopShowAll, !showAll);
        add(ShopPopSoldOnly, showAll);
    }
    add(ShopPopSort, true);
    return n;
}

bool ShopPopMenu::OnSelect(u16 value) {
    lastItem = static_cast<i16>(value);
    if (decideCallback) {
        decideCallback(lastItem);
    }
    StartClose(false);
    return true;
}

void ShopPopMenu::OnExtra() {
    if (extraCallback) {
        extraCallback();
    }
}

void DestroyOwnPop(ShopPopMenu*& pop) {
    ShopPopMenu* closing = pop;
    pop = nullptr;
    if (closing != nullptr) {
        (void)closing->Close();
    }
}

void FillShopRows(u32 mode, i32 group, const ShopTables& t, const ARMY& army, std::vector<ShopListRow>& out,
                  bool groups[ShopMainCategoryCount], bool showAll) {
    out.clear();
    for (u32 g = 0; g < ShopMainCategoryCount; ++g) {
        groups[g] = false;
    }
    if (mode == 3) {
        std::vector<u8> every;
        for (u8 c = 1; c <= 37; ++c) {
            every.push_back(c);
        }
        std::vector<u16> ids;
        (void)BuildShopBuyList(t, ids, 255, every, false);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (u16 id : ids) {
            AddRow(out, groups, group, MakeBuyRow(t, army, id));
        }
        if (showAll) {
            // What the army holds that is not for sale here: shown, never bought.
            auto held = [&](u32 id) {
                if (GetStock(army.stock, id) == 0 || std::binary_search(ids.begin(), ids.end(), static_cast<u16>(id))) {
                    return;
                }
                ShopListRow r;
                r.id = static_cast<u16>(id);
                r.owned = static_cast<i32>(GetStock(army.stock, id));
                r.flags = ShopRowFlags::NotSold | ShopRowFlags::Refused;
                AddRow(out, groups, group, r);
            };
            for (u32 id = 1; id <= 760; ++id) {
                held(id);
            }
            for (u32 id = 1000; id <= 1999; ++id) {
                held(id);
            }
        }
        SortRows(out, group);
        return;
    }
    auto add = [&](u32 id) {
        if (GetStock(army.stock, id) == 0) {
            return;
        }
        ShopListRow r;
        r.id = static_cast<u16>(id);
        r.price = static_cast<i32>(GetItemValue(static_cast<ITEM_ID>(id)));
        r.owned = static_cast<i32>(GetStock(army.stock, id));
        r.sellable = static_cast<i32>(SellableCount(army, static_cast<ITEM_ID>(id)));
        // Every copy worn: nothing of it can go.
        if (r.sellable == 0) {
            r.flags = ShopRowFlags::Refused | ShopRowFlags::AllInUse;
        }
        AddRow(out, groups, group, r);
    };
    for (u32 id = 1; id <= 760; ++id) {
        add(id);
    }
    for (u32 id = 1000; id <= 1999; ++id) {
        add(id);
    }
    SortRows(out, group);
}

void FillShopRestockRows(const ShopTables& t, const ARMY& army, std::vector<ShopListRow>& out) {
    out.clear();
    std::vector<u16> ids;
    (void)CollectRestockIds(t, army, ids, true, false);
    for (u16 id : ids) {
        if (id != ReplenishAllId) {
            out.push_back(MakeBuyRow(t, army, id));
            continue;
        }
        // The restock row: its price is what every missing copy costs, held as its count too.
        ShopListRow r;
        r.id = id;
        r.price = r.owned = static_cast<i32>(RestockTotal(t, army));
        r.flags = static_cast<u32>(r.price) > army.money ? ShopRowFlags::Unaffordable | ShopRowFlags::Refused : 0;
        out.push_back(r);
    }
}

i32 ShopRowRefusalNotice(u32 mode, const ShopListRow& r, i32* menuText) {
    if (menuText != nullptr) {
        *menuText = -1;
    }
    if ((r.flags & ShopRowFlags::Refused) == 0) {
        return -1;
    }
    if (mode == ShopListModeBlend) {
        // Held in full (or one of a kind held), else it cannot be made now.
        return (r.flags & (ShopRowFlags::Full | ShopRowFlags::SingleHeld)) != 0 ? 1 : 3;
    }
    if (mode == 3) {
        if ((r.flags & ShopRowFlags::NotSold) != 0) {
            return 35;
        }
        if ((r.flags & ShopRowFlags::SingleHeld) != 0) {
            return 27;
        }
        if ((r.flags & ShopRowFlags::Full) != 0) {
            return 1;
        }
        return 0;
    }
    if ((r.flags & ShopRowFlags::AllInUse) != 0) {
        return 4;
    }
    if (menuText != nullptr) {
        *menuText = EmptyHelp;
    }
    return -1;
}

const char* ShopListName(u32 mode) {
    switch (mode) {
    case 3:
        return "buy";
    case 4:
        return "sell";
    case ShopListModeBlend:
        return "blend";
    case ShopCommon::UpgradeByCategory:
        return "upgrade";
    case ShopCommon::UpgradeSource:
        return "material";
    default:
        return "item";
    }
}

// The blend list (mode 5).

namespace {

// Consumables count only what is held; other products show the copies in use beside it.
bool CountsOnlyHeld(u8 category) {
    return category == 33 || category == 35 || category == 36 || category == 37;
}

void DrawBlendRowCounts(Framework::MenuDrawObject* usedPane, Framework::MenuDrawObject* ownedPane,
                        const ShopListRow& r) {
    char text[32];
    const bool onlyHeld = CountsOnlyHeld(CategoryOf(r.id));
    usedPane->SetVisible(!onlyHeld, true);
    if (!onlyHeld) {
        std::snprintf(text, sizeof text, "%d in use", static_cast<int>(r.owned - r.sellable));
        Framework::SetDrawObjectText(usedPane, text);
    }
    std::snprintf(text, sizeof text, "x%d", static_cast<int>(r.owned));
    Framework::SetDrawObjectText(ownedPane, text);
}

void BlendRowHelp(char* text, size_t size, const ShopListRow& r) {
    const char* name = GetItemName(static_cast<ITEM_ID>(r.id), true, false);
    if ((r.flags & ShopRowFlags::Refused) == 0) {
        std::snprintf(text, size, "%s: %d held", name, static_cast<int>(r.owned));
    } else if ((r.flags & (ShopRowFlags::Full | ShopRowFlags::SingleHeld)) != 0) {
        std::snprintf(text, size, "%s: %d held, no more can be carried", name, static_cast<int>(r.owned));
    } else {
        std::snprintf(text, size, "%s: %d held, cannot be made now", name, static_cast<int>(r.owned));
    }
}

} // namespace

u32 EvaluateBlendRow(const ShopTables& t, const ARMY& army, u16 id) {
    // The buy rule's full and one-of-a-kind marks; the price never refuses a blend.
    const u32 held = BuyRowFlags(ShopBuyFlags(army, id, 0));
    if (held != 0) {
        return held;
    }
    // A material whose linked item is held can be blended from the recipe tree first.
    if (HasLinkedMaterial(army, id)) {
        return 0;
    }
    // A product that cannot be made outright may still be made from a unit's worn material.
    if (!CanBlendItem(t, army, id) && GetBlendEquipState(t, army, id) != 0) {
        return ShopRowFlags::Refused;
    }
    return 0;
}

void CollectBlendCategories(const ShopTables&, const ARMY&, bool groups[ShopMainCategoryCount]) {
    std::fill(groups, groups + ShopMainCategoryCount, false);
    std::vector<u16> ids(ShopListRowCapacity);
    const u32 n = CollectBlendProducts(ids.data(), ShopListRowCapacity);
    for (u32 k = 0; k < n; ++k) {
        const i32 g = GetItemGroup(CategoryOf(ids[k]));
        // The abilities are never blended.
        if (g >= 0 && g < static_cast<i32>(ShopMainCategoryCount) && g != 3) {
            groups[g] = true;
        }
    }
}

void FillShopBlendRows(i32 group, const ShopTables& t, const ARMY& army, std::vector<ShopListRow>& out) {
    out.clear();
    std::vector<u16> ids(ShopListRowCapacity);
    const u32 n = CollectBlendProducts(ids.data(), ShopListRowCapacity);
    for (u32 k = 0; k < n; ++k) {
        if (GetItemGroup(CategoryOf(ids[k])) != group || group == 3) {
            continue;
        }
        ShopListRow r;
        r.id = ids[k];
        r.owned = static_cast<i32>(GetStock(army.stock, r.id));
        r.sellable = GetFreeCount(army, r.id);
        r.flags = EvaluateBlendRow(t, army, r.id);
        out.push_back(r);
    }
    SortRows(out, group);
}

void ShopCommon::FollowGroupTabs(i32 g, i32 groupBefore, i16 tabsBefore, bool keep) {
    if (g != groupBefore) {
        // Another main category: its tabs start on every item, their places forgotten.
        subCategory = AllItemsSubCategoryId;
        for (MenuSubCategoryItemWork& e : subItems) {
            e.rememberedTop = e.rememberedCursor = 0;
        }
    }
    CollectSubCategories();
    if (!keep || subCount != tabsBefore || g != groupBefore) {
        OpenSubCategoryBar();
    }
}

void ShopCommon::StartBlendCategory(i32 wanted, bool keep) {
    const i32 groupBefore = group;
    const i16 tabsBefore = subCount;
    mode = ShopListModeBlend;
    // Under the blend's dimming, with its windows and the obtained-item window over it.
    SetPriority(BlendPriority);
    const ShopTables t = CurrentShopTables();
    bool groups[ShopMainCategoryCount];
    CollectBlendCategories(t, g_army, groups);
    const i32 g = PickGroup(wanted, groups);
    group = g;
    std::copy(groups, groups + ShopMainCategoryCount, groupsWithRows);
    if (g >= 0) {
        FillShopBlendRows(g, t, g_army, rows);
    } else {
        rows.clear();
    }
    FollowGroupTabs(g, groupBefore, tabsBefore, keep);
    if (subCategory != AllItemsSubCategoryId) {
        std::erase_if(rows, [this](const ShopListRow& r) { return CategoryOf(r.id) != subCategory; });
    }
    const i32 n = ShowRows(keep);
    char list[160] = {};
    RowIdsText(list, sizeof list);
    nn::diag::LogVerbose(0, "kivo: shop: the blend list shows category %d (%s) with %d row(s): %s",
                         static_cast<int>(group), group >= 0 ? GetMenuText(CategoryNames[group]) : "none",
                         static_cast<int>(n), list);
    // The blend's guide heads only the held column.
    guide.a.visible = guide.b.visible = false;
    guide.c = ShopGuidePane{true, false, ShopGuideOwnedText};
    const std::pair<u32, const ShopGuidePane*> panes[] = {
        {GuideASerial, &guide.a}, {GuideBSerial, &guide.b}, {GuideCSerial, &guide.c}};
    for (const auto& [serial, pane] : panes) {
        Framework::MenuDrawObject* o = ShopPaneBySerial(this, serial);
        o->SetVisible(pane->Drawn() && n > 0, true);
        if (pane->Drawn()) {
            Framework::SetDrawObjectText(o, GetMenuText(pane->text));
        }
    }
    Draw();
}

ShopCommon::ShopCommon() {
    listTable.columnCount = 1;
    listTable.viewRows = static_cast<u8>(VisibleRows);
    listTable.cursorHidden = 0;
    listTable.focused = 1;
}

const ShopListRow* ShopCommon::CurrentRow() const {
    const i32 cursor = Cursor();
    return cursor >= 0 && cursor < static_cast<i32>(rows.size()) ? &rows[static_cast<size_t>(cursor)] : nullptr;
}

void ShopCommon::SetView(i32 newTop, i32 cursorIndex) {
    // One column: the scroll row is the top row and the cursor row counts from it.
    listTable.scrollColumn = listTable.cursorColumn = 0;
    listTable.scrollRow = static_cast<i16>(std::max(0, newTop));
    listTable.cursorHidden = cursorIndex < 0 ? 1 : 0;
    listTable.cursorRow = static_cast<i16>(cursorIndex < 0 ? 0 : cursorIndex - listTable.scrollRow);
    listTable.topIndex = listTable.scrollRow;
    listTable.cursorIndex = cursorIndex;
}

void ShopCommon::SetListCount(i32 count) {
    const i32 keepTop = Top(), keepCursor = Cursor();
    listTable.SetItemCount(count);
    SetView(keepTop, keepCursor);
}

void ShopCommon::SetupListTable() {
    const Framework::MenuDrawObject* band = ShopPaneBySerial(this, CursorSerial);
    const Framework::MenuDrawObject* first = ShopPaneBySerial(this, NameSerial);
    const Framework::MenuDrawObject* second = ShopPaneBySerial(this, NameSerial + 1);
    if (band == nullptr || band->IsDummy() || first == nullptr || first->IsDummy() || second == nullptr ||
        second->IsDummy()) {
        return;
    }
    listTable.itemWidth = static_cast<u16>(band->w);
    listTable.itemHeight = static_cast<u16>(std::max(1.0f, second->y - first->y));
    listTable.originX = band->x;
    listTable.originY = first->y;
    nn::diag::LogVerbose(1, "kivo: shop: the list table of the rows: 1 column of %u x %u, %u row(s) in view",
                         unsigned(listTable.itemWidth), unsigned(listTable.itemHeight), unsigned(listTable.viewRows));
}

i32 ShopCommon::TopKeepingCursor(i32 t, i32 cursorIndex, i32 n) {
    t = std::clamp(t, 0, std::max(0, n - static_cast<i32>(VisibleRows)));
    if (cursorIndex >= 0 && cursorIndex < t) {
        t = cursorIndex;
    }
    if (cursorIndex >= t + static_cast<i32>(VisibleRows)) {
        t = cursorIndex - static_cast<i32>(VisibleRows) + 1;
    }
    return t;
}

// The filled rows shown: the count, the cursor kept on a row (past the new end on the last; an
// empty list keeps none, and the pointer's list none until the pointer is over a row), the view
// around it. Without `keep` the cursor and the main bar start again. Answers the count.
i32 ShopCommon::ShowRows(bool keep) {
    const i32 n = static_cast<i32>(rows.size());
    if (!keep) {
        ResetListCursor();
        SetupMainCategoryBar();
    }
    SetListCount(n);
    i32 cursor = Cursor();
    if (n == 0) {
        cursor = -1;
    } else if (cursor >= 0 || pointerMode == 0) {
        cursor = std::clamp(cursor, 0, n - 1);
    }
    SetView(TopKeepingCursor(Top(), cursor, n), cursor);
    return n;
}

i32 ShopCommon::PickGroup(i32 wanted, const bool groups[ShopMainCategoryCount]) const {
    const i32 g = wanted >= 0 ? wanted : group;
    if (g >= 0 && g < static_cast<i32>(ShopMainCategoryCount) && groups[g]) {
        return g;
    }
    for (u32 k = 0; k < ShopMainCategoryCount; ++k) {
        if (groups[k]) {
            return static_cast<i32>(k);
        }
    }
    return -1;
}

// The rows' ids for the log, a refused one marked "(x)", as many as fit.
void ShopCommon::RowIdsText(char* out, size_t size) const {
    int at = 0;
    out[0] = '\0';
    for (size_t i = 0; i < rows.size() && at < static_cast<int>(size) - 16; ++i) {
        at += std::snprintf(out + at, size - static_cast<size_t>(at), "%s%u%s", i == 0 ? "" : " ", unsigned(rows[i].id),
                            (rows[i].flags & ShopRowFlags::Refused) != 0 ? "(x)" : "");
    }
}

void ShopCommon::StartCategory(i32 wanted, u32 listMode, bool keep) {
    if (listMode == ShopListModeBlend) {
        StartBlendCategory(wanted, keep);
        return;
    }
    if (IsUpgradeMode(listMode)) {
        StartUpgradeCategory(wanted, listMode, keep);
        return;
    }
    const i32 groupBefore = group;
    const i16 tabsBefore = subCount;
    mode = listMode;
    const ShopTables t = CurrentShopTables();
    bool groups[ShopMainCategoryCount];
    FillShopRows(mode, 0, t, g_army, rows, groups, showAll != 0);
    const i32 g = PickGroup(wanted, groups);
    group = g;
    std::copy(groups, groups + ShopMainCategoryCount, groupsWithRows);
    if (g >= 0) {
        FillShopRows(mode, g, t, g_army, rows, groups, showAll != 0);
    } else {
        rows.clear();
    }
    FollowGroupTabs(g, groupBefore, tabsBefore, keep);
    if (subCategory == ShopRestockTabId) {
        FillShopRestockRows(t, g_army, rows);
    } else if (subCategory != AllItemsSubCategoryId) {
        std::erase_if(rows, [this](const ShopListRow& r) { return CategoryOf(r.id) != subCategory; });
    }
    const i32 n = ShowRows(keep);
    char list[160] = {};
    RowIdsText(list, sizeof list);
    char tab[48] = "";
    if (subCategory != AllItemsSubCategoryId) {
        std::snprintf(tab, sizeof tab, " (tab of item category %d)", static_cast<int>(subCategory));
    }
    nn::diag::LogVerbose(1, "kivo: shop: the %s list shows category %d (%s)%s with %d row(s): %s", ShopListName(mode),
                         static_cast<int>(group), group >= 0 ? GetMenuText(CategoryNames[group]) : "none", tab,
                         static_cast<int>(n), list);
    // A main category here is a whole item group: the guide counts what is carried when every
    // row is a consumable.
    SetButtonGuide(ShopGuideItemText, ShopGuideOwnedText, ShopGuideNumber, ShopGuidePriceText);
    UpdateButtonGuideForCategory(4, 255, n);
    if (n > 0) {
        char heads[160];
        std::snprintf(heads, sizeof heads, "\"%s\" \"%s\" \"%s\"", GetMenuText(guide.a.text),
                      guide.b.Drawn() ? GetMenuText(guide.b.text) : "", guide.c.Drawn() ? GetMenuText(guide.c.text) : "");
        if (guideLogged != heads) {
            guideLogged = heads;
            nn::diag::LogVerbose(1, "kivo: shop: the guide reads %s", heads);
        }
    }
    Draw();
}

void ApplyShopButtonGuide(ShopGuideLook& look, u8 listKind, i32 textA, i32 textC, i32 number, i32 textB) {
    if (listKind == 1) {
        look.empty.text = textC;
        return;
    }
    if (listKind != 0) {
        return;
    }
    look.a.text = textA;
    look.a.visible = true;
    look.b.visible = false;
    if (textC < 0) {
        look.c.visible = false;
    } else {
        look.c.text = textC;
        look.c.visible = true;
        if (textB != 0) {
            look.b.text = textB;
            look.b.visible = true;
        }
    }
    look.a.flag3 = false;
    look.b.flag3 = number < 0;
}

bool ShopGuideCountsCarried(i32 kind, i32 id, const std::vector<ShopListRow>& rows, i32 count) {
    const auto consumable = [](i32 category) {
        return category == 33 || category == 35 || category == 36 || category == 37;
    };
    if (consumable(id)) {
        return true;
    }
    if (kind != 4 || id != 255) {
        return false;
    }
    const i32 n = std::min(count, static_cast<i32>(rows.size()));
    for (i32 i = 0; i < n; ++i) {
        if (!consumable(CategoryOf(rows[static_cast<size_t>(i)].id))) {
            return false;
        }
    }
    return true;
}

void ShopCommon::SetButtonGuide(i32 textA, i32 textC, i32 number, i32 textB) {
    ApplyShopButtonGuide(guide, rows.empty() ? 1 : 0, textA, textC, number, textB);
    const std::pair<u32, const ShopGuidePane*> panes[] = {
        {GuideASerial, &guide.a}, {GuideBSerial, &guide.b}, {GuideCSerial, &guide.c}};
    for (const auto& [serial, pane] : panes) {
        Framework::MenuDrawObject* o = ShopPaneBySerial(this, serial);
        o->SetVisible(pane->Drawn(), true);
        if (pane->Drawn()) {
            Framework::SetDrawObjectText(o, GetMenuText(pane->text));
        }
    }
}

void ShopCommon::UpdateButtonGuideForCategory(i32 kind, i32 id, i32 count) {
    if (ShopGuideCountsCarried(kind, id, rows, count)) {
        SetButtonGuide(ShopGuideItemText, ShopGuideCarriedText, ShopGuideNumber, ShopGuidePriceText);
    }
}

void ShopCommon::ResetListCursor() {
    pointerMode = Framework::GetInputSource() == Framework::InputSourcePointer ? 1 : 0;
    SetView(0, pointerMode != 0 ? -1 : 0);
}

bool ShopCommon::HitTestList(f32 x, f32 y) const {
    const Framework::MenuDrawObject* frame = ShopPaneBySerial(const_cast<ShopCommon*>(this), FrameSerial);
    if (frame == nullptr || frame->IsDummy()) {
        return false;
    }
    const Framework::MenuDrawObject::Rect r = frame->GetPaneRect(false);
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

i32 ShopCommon::RowAtPointer(f32 x, f32 y) const {
    auto* self = const_cast<ShopCommon*>(this);
    const Framework::MenuDrawObject* band = ShopPaneBySerial(self, CursorSerial);
    if (band == nullptr || band->IsDummy()) {
        return -1;
    }
    // A row reaches across the list as the cursor does, at the height of its name.
    const Framework::MenuDrawObject::Rect across = band->GetPaneRect(false);
    if (x < across.x || x >= across.x + across.w) {
        return -1;
    }
    for (u32 k = 0; k < VisibleRows; ++k) {
        const i32 i = Top() + static_cast<i32>(k);
        if (i >= static_cast<i32>(rows.size()) || i >= listTable.itemCount) {
            break;
        }
        const Framework::MenuDrawObject::Rect r = ShopPaneBySerial(self, NameSerial + k)->GetPaneRect(false);
        if (y >= r.y && y < r.y + r.h) {
            return i;
        }
    }
    return -1;
}

i32 ShopCommon::CategoryAtPointer(f32 x, f32 y) {
    return bar != nullptr ? bar->ItemAtPointer(x, y) : -1;
}

void ShopCommon::SetupMainCategoryBar(bool openPlate) {
    if (bar == nullptr) {
        return;
    }
    for (u32 k = 0; k < ShopMainCategoryCount; ++k) {
        MenuMainCategoryItemWork& e = barItems[k];
        e.id = static_cast<i32>(k);
        e.helpText = e.disabledHelpText = CategoryNames[k];
        e.iconRow = static_cast<u16>(k + 1);
        e.enabled = groupsWithRows[k] ? 1 : 0;
    }
    const MainCategoryOpenInfo info{barItems, static_cast<u16>(ShopMainCategoryCount),
                                    static_cast<u16>(ShopMainCategoryCount), barX, barY};
    (void)bar->FindIndexById(group);
    bar->Setup(info, openPlate, false);
}

void ShopCommon::SetListActive(bool on) {
    MenuWindow::SetActive(on);
    SetLayoutInput(on);
    if (bar != nullptr) {
        bar->MenuWindow::SetActive(on);
        bar->inactive = on ? 0 : 1;
        bar->SetCurrentPlateActive(on);
    }
    nn::diag::LogVerbose(1, "kivo: shop: the list and its category bar are %s", on ? "active" : "inactive");
}

void ShopCommon::CreateMainCategory() {
    const MainCategoryOpenInfo info{barItems, static_cast<u16>(ShopMainCategoryCount),
                                    static_cast<u16>(ShopMainCategoryCount), 0, 0};
    bar = CreateMenuMainCategory(&info);
    if (bar == nullptr) {
        return;
    }
    bar->selectCallback = [this](MenuMainCategoryItemWork* item) { OnMainCategorySelect(item); };
    bar->decideCallback = [this](MenuMainCategoryItemWork*) { OnMainCategoryDecide(); };
    bar->cancelCallback = [this](MenuMainCategoryItemWork*) { OnMainCategoryCancel(); };
}

void ShopCommon::CreateSubCategory() {
    for (u32 i = 0; i < SubCategoryCapacity; ++i) {
        subItems[i] = MenuSubCategoryItemWork{};
        subItems[i].id = static_cast<i32>(i);
    }
    SubCategoryOpenInfo info;
    info.items = subItems;
    info.count = static_cast<u16>(SubCategoryCapacity);
    info.visible = static_cast<i16>(SubCategoryCapacity);
    subBar = MenuSubCategory::Create(&info);
    subCount = 0;
    subCategory = AllItemsSubCategoryId;
    if (subBar != nullptr) {
        subBar->selectCallback = [this](MenuSubCategoryItemWork*) { OnSubCategorySelect(); };
    }
}

void ShopCommon::CollectSubCategories() {
    std::vector<u8> categories;
    for (const ShopListRow& r : rows) {
        categories.push_back(CategoryOf(r.id));
    }
    std::sort(categories.begin(), categories.end());
    categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
    const EquipSubCategoryRow* table = GetEquipSubCategoryTable();
    auto fill = [&](MenuSubCategoryItemWork& e, i32 id, u16 menuRow) {
        const i16 savedTop = e.id == id ? e.rememberedTop : 0, savedCursor = e.id == id ? e.rememberedCursor : 0;
        e = MenuSubCategoryItemWork{};
        e.id = id;
        e.rememberedTop = savedTop;
        e.rememberedCursor = savedCursor;
        MenuCommandRow row;
        if (menuRow != 0 && GetMenuCommandRow(menuRow, row)) {
            e.iconRow = row.iconRow;
            e.name = GetMenuText(row.nameTextId, 0);
        }
    };
    subCount = 0;
    if (categories.empty()) {
        subCategory = AllItemsSubCategoryId;
        return;
    }
    fill(subItems[subCount++], AllItemsSubCategoryId, AllItemsMenuRow);
    bool chosenKept = subCategory == AllItemsSubCategoryId;
    for (u8 c : categories) {
        if (subCount >= static_cast<i16>(SubCategoryCapacity)) {
            break;
        }
        u16 menuRow = 0;
        for (int r = 0; r < EquipSubCategoryTableRows; ++r) {
            if (table[r].category == c) {
                menuRow = table[r].menuRow;
            }
        }
        fill(subItems[subCount++], c, menuRow);
        chosenKept = chosenKept || c == subCategory;
    }
    // Buying consumables, the restock tab follows when units carry what the shop sells.
    std::vector<u16> restock;
    if (mode == 3 && group == 4 && subCount < static_cast<i16>(SubCategoryCapacity) &&
        CollectRestockIds(CurrentShopTables(), g_army, restock, true, false) > 0) {
        fill(subItems[subCount++], ShopRestockTabId, RestockMenuRow);
        chosenKept = chosenKept || subCategory == ShopRestockTabId;
    }
    if (!chosenKept) {
        subCategory = AllItemsSubCategoryId;
    }
}

void ShopCommon::OpenSubCategoryBar() {
    if (subBar == nullptr) {
        return;
    }
    if (subCount == 0) {
        Framework::MenuWindow::Hide(subBar, false);
        return;
    }
    SubCategoryOpenInfo info;
    info.items = subItems;
    info.count = static_cast<u16>(subCount);
    info.visible = std::min(subCount, TabsVisible);
    info.x = subX;
    info.y = subY;
    subBar->SetInitialIndexById(subCount, subCategory);
    subBar->Open(info, false, false);
    Framework::MenuWindow::SetEnable(subBar, true);
    char names[160] = {};
    int at = 0;
    for (i16 i = 0; i < subCount && at < static_cast<int>(sizeof names) - 24; ++i) {
        const char* name = subItems[i].name;
        at += std::snprintf(names + at, sizeof names - static_cast<size_t>(at), "%s%s", i == 0 ? "" : ", ",
                            name != nullptr ? name : "?");
    }
    nn::diag::LogVerbose(1, "kivo: shop: the tab bar shows %d tab(s): %s; tab %d is chosen", static_cast<int>(subCount),
                         names, subBar->CurrentIndex());
}

i32 ShopCommon::TabAtPointer(f32 px, f32 py) const {
    if (subBar == nullptr || subBar->listObject == nullptr || subCount == 0 || !subBar->HitTest(px, py)) {
        return -1;
    }
    for (i16 i = 0; i < subCount; ++i) {
        const Framework::MenuDrawObject* tab = subBar->listObject->FindItemChildObject(
            subBar->drawObjects, static_cast<u32>(i), MenuSubCategory::TabButtonHash);
        if (tab == nullptr || tab->IsDummy()) {
            continue;
        }
        const Framework::MenuDrawObject::Rect r = tab->GetPaneRect(false);
        if (px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h) {
            return i;
        }
    }
    return -1;
}

bool ShopCommon::OnShoulder(u32 msg, bool wrap) {
    if (subBar == nullptr || subCount <= 1) {
        return false;
    }
    const i32 at = subBar->CurrentIndex();
    const bool prev = msg == ShoulderPrev;
    if (!wrap && ((prev && at <= 0) || (!prev && at >= subCount - 1))) {
        return false;
    }
    if (at >= 0 && at < subCount) {
        subItems[at].rememberedTop = static_cast<i16>(Top());
        subItems[at].rememberedCursor = static_cast<i16>(Cursor());
    }
    if (!(prev ? subBar->SelectPrev() : subBar->SelectNext())) {
        return false;
    }
    OnSubCategorySelect();
    return true;
}

void ShopCommon::OnSubCategorySelect() {
    const MenuSubCategoryItemWork* tab = subBar != nullptr ? subBar->GetSelectedData() : nullptr;
    if (tab == nullptr) {
        return;
    }
    subCategory = tab->id;
    // A pointer's list without a cursor row keeps none.
    SetView(tab->rememberedTop, pointerMode == 0 || Cursor() >= 0 ? tab->rememberedCursor : -1);
    nn::diag::LogVerbose(0, "kivo: shop: tab %d (%s) is chosen", subBar->CurrentIndex(),
                         tab->name != nullptr ? tab->name : "?");
    StartCategory(group, mode, true);
}

void ShopCommon::GiveFirstFocus() {
    pointerMode = Framework::GetInputSource() == Framework::InputSourcePointer ? 1 : 0;
    if (pointerMode == 0 && bar != nullptr && group >= 0) {
        ReleaseFocus();
        barFocus = 1;
        nn::diag::LogVerbose(1, "kivo: shop: the main category bar holds the input");
        Draw();
        return;
    }
    TakeFocus();
}

void ShopCommon::TakeFocus() {
    const bool fromBar = barFocus != 0;
    barFocus = 0;
    listTable.focused = 1;
    listTable.SetShowCursorObject(true);
    if (fromBar) {
        nn::diag::LogVerbose(1, "kivo: shop: the %s list takes the input from its category bar", ShopListName(mode));
    }
    Draw();
}

void ShopCommon::ReleaseFocus() {
    listTable.focused = 0;
    listTable.SetShowCursorObject(false);
    Draw();
}

void ShopCommon::OnMainCategoryDecide() {
    TakeFocus();
}

void ShopCommon::OnMainCategoryCancel() {
    CancelList();
}

void ShopCommon::OnCancel() {
    if (mode == UpgradeSource) {
        // One item's materials: the cancel leaves the list.
        CancelList();
        return;
    }
    if (pointerMode == 0 && bar != nullptr && !BarHoldsInput() && group >= 0) {
        // The rows give the pad back to the bar, which opens the plate of its entry again.
        ReleaseFocus();
        barFocus = 1;
        nn::diag::LogVerbose(1, "kivo: shop: the %s list gives the input back to its category bar", ShopListName(mode));
        SetupMainCategoryBar(true);
        return;
    }
    CancelList();
}

void ShopCommon::TakeBarInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if ((in.trigger & Cancel) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        OnMainCategoryCancel();
        return;
    }
    if ((in.trigger & Decide) != 0) {
        const MenuMainCategoryItemWork* item = bar->GetCurrentItem();
        (void)Framework::PlayMenuSe(item != nullptr && item->enabled != 0 ? Framework::MenuSe::Decide
                                                                           : Framework::MenuSe::Error);
        bar->DecideCurrent();
        return;
    }
    const u32 pressed = in.trigger | in.repeat;
    if ((pressed & (Up | Down)) == 0) {
        return;
    }
    // The bar stands upright: the next main category that has rows, either way round it.
    const i32 dir = (pressed & Down) != 0 ? 1 : -1;
    for (i32 s = 1; s < static_cast<i32>(ShopMainCategoryCount); ++s) {
        const i32 g =
            (group + dir * s + static_cast<i32>(ShopMainCategoryCount)) % static_cast<i32>(ShopMainCategoryCount);
        if (!groupsWithRows[g]) {
            continue;
        }
        (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
        StartCategory(g, mode, false);
        break;
    }
}

void ShopCommon::OnMainCategorySelect(MenuMainCategoryItemWork* item) {
    if (item == nullptr || item->enabled == 0 || item->id == group) {
        return;
    }
    StartCategory(item->id, mode, false);
}

void ShopCommon::ButtonsControl(ButtonsAction action, bool decideNow, i32 index) {
    const Framework::MenuInputState* in = Framework::GetMenuInputState();
    const i32 hovered = in != nullptr ? RowAtPointer(in->pointer.x, in->pointer.y) : -1;
    bool fired = false;
    const i32 n = static_cast<i32>(rows.size());
    for (i32 i = index < 0 ? 0 : index; i < n && (index < 0 || i == index); ++i) {
        if (action != ButtonsDecide || i != hovered) {
            // The rows have no pressed or hovered look of their own to reset or release.
            continue;
        }
        if (i != Cursor()) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
            SetView(Top(), i);
            nn::diag::LogVerbose(0, "kivo: shop: the pointer is over row %d (id %u)", static_cast<int>(i),
                                 unsigned(rows[static_cast<size_t>(i)].id));
            Draw();
        }
        if (decideNow) {
            nn::diag::LogVerbose(0, "kivo: shop: row %d is decided by the pointer", static_cast<int>(i));
            if (DecideRow(i) != 0) {
                (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
                state = Refusing;
            } else {
                (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
            }
        }
        fired = true;
    }
    buttonFired = fired ? 1 : 0;
}

void ShopCommon::SyncCursor(u32 id, i32 savedTop, i32 savedCursor) {
    const i32 n = static_cast<i32>(rows.size());
    i32 at = -1;
    for (i32 i = 0; i < n; ++i) {
        if (rows[static_cast<size_t>(i)].id == id) {
            at = i;
        }
    }
    const i32 cursor = at >= 0 ? at : std::clamp(savedCursor, n == 0 ? -1 : 0, n - 1);
    SetView(TopKeepingCursor(savedTop, cursor, n), cursor);
    Draw();
}

void ShopCommon::DrawRowPicture(Framework::MenuDrawObject* picture, u16 id) {
    const ShopQuantityIcon chosen = id != 0 ? ChooseShopQuantityIcon(id) : ShopQuantityIcon{};
    auto* image = dynamic_cast<Framework::MenuImageDrawObject*>(picture);
    // An item whose picture the menus do not hold shows none, not the bare plate.
    const bool found = image != nullptr && chosen.name != nullptr &&
                       (image->LoadTexture(chosen.name) || image->SetTexture(chosen.name));
    picture->SetVisible(found, true);
    if (!found) {
        return;
    }
    // The resident icon window lies over the picture, its mark lit for a row that holds an item.
    picture->SetUserData(DrawItemIconOverlay, FilledRowOverlay);
}

void ShopCommon::Draw() {
    Framework::SetDrawObjectText(ShopPaneBySerial(this, TitleSerial),
                                 GetMenuText(mode == 3 ? BuyTitle : mode == ShopListModeBlend ? BlendTitle : SellTitle));
    if (IsUpgradeMode(mode)) {
        Framework::SetDrawObjectText(ShopPaneBySerial(this, TitleSerial),
                                     GetMenuText(mode == UpgradeByCategory ? UpgradeTitle : MaterialTitle));
    }
    const i32 top = Top(), cursor = Cursor();
    for (u32 k = 0; k < VisibleRows; ++k) {
        const i32 i = top + static_cast<i32>(k);
        const bool shown = i < static_cast<i32>(rows.size()) && i < listTable.itemCount;
        Framework::MenuDrawObject* name = ShopPaneBySerial(this, NameSerial + k);
        Framework::MenuDrawObject* price = ShopPaneBySerial(this, PriceSerial + k);
        Framework::MenuDrawObject* owned = ShopPaneBySerial(this, OwnedSerial + k);
        for (Framework::MenuDrawObject* o : {name, price, owned}) {
            o->SetVisible(shown, true);
        }
        DrawRowPicture(ShopPaneBySerial(this, PictureSerial + k), shown ? rows[static_cast<size_t>(i)].id : 0);
        if (!shown) {
            continue;
        }
        const ShopListRow& r = rows[static_cast<size_t>(i)];
        char text[96];
        const bool restock = r.id == ReplenishAllId;
        std::snprintf(text, sizeof text, "%s%s",
                      restock ? GetMenuText(RestockName) : GetItemName(static_cast<ITEM_ID>(r.id), true, false),
                      r.limited != 0 ? " *" : "");
        Framework::SetDrawObjectText(name, text);
        const bool notSold = (r.flags & ShopRowFlags::NotSold) != 0;
        if (mode == ShopListModeBlend) {
            DrawBlendRowCounts(price, owned, r);
        } else {
            if (notSold) {
                Framework::SetDrawObjectText(price, "---");
            } else {
                SetShopNumber(price, r.price);
            }
            std::snprintf(text, sizeof text, "x%d", static_cast<int>(r.owned));
            Framework::SetDrawObjectText(owned, restock ? "" : text);
        }
        // A row not sold here is not faded: it is shown for what is held, not refused for a cause.
        const u8 alpha = (r.flags & ShopRowFlags::Refused) != 0 && !notSold ? RefusedAlpha : 255;
        for (Framework::MenuDrawObject* o : {name, price, owned}) {
            o->SetAlpha(alpha);
        }
        if (IsUpgradeMode(mode)) {
            DrawUpgradeRowColumns(r, price, owned);
        }
    }
    Framework::MenuDrawObject* cursorPane = ShopPaneBySerial(this, CursorSerial);
    const bool cursorShown = cursor >= top && cursor < top + static_cast<i32>(VisibleRows) && tradeStep == TradeNone &&
                             (listTable.showCursorObject != 0 || pointerMode != 0);
    cursorPane->SetVisible(cursorShown, true);
    if (cursorShown) {
        // The band stands on the table's cursor cell.
        f32 y = listTable.originY + static_cast<f32>(listTable.cursorRow * listTable.itemHeight);
        if (listTable.itemHeight == 0) {
            y = ShopPaneBySerial(this, NameSerial + static_cast<u32>(listTable.cursorRow))->y;
        }
        cursorPane->SetPosition(cursorPane->x, y);
    }
    ShopPaneBySerial(this, EmptySerial)->SetVisible(rows.empty(), true);
    if (rows.empty()) {
        Framework::SetDrawObjectText(ShopPaneBySerial(this, EmptySerial), GetMenuText(EmptyHelp));
    }
    ShowRowHelp();
}

void ShopCommon::ShowRowHelp() {
    Framework::MenuDrawObject* help = ShopPaneBySerial(this, HelpSerial);
    // While the category bar holds the pad the help line is the bar's.
    const bool listHolds = listTable.focused != 0 || pointerMode != 0;
    const ShopListRow* r = listHolds ? CurrentRow() : nullptr;
    const bool wasShown = help->IsVisible();
    help->SetVisible(r != nullptr, true);
    if (r == nullptr) {
        // No row under the cursor: the help line is let go, once as the row's help goes.
        if (listHolds && wasShown && Framework::ReleaseMenuFocusOwner(nullptr)) {
            nn::diag::LogVerbose(0, "kivo: shop: the list has no row: the shared menu-input owner is released");
        }
        return;
    }
    char text[128];
    if (r->id == ReplenishAllId) {
        std::snprintf(text, sizeof text, "%s: %d in all for what the units carry", GetMenuText(RestockName),
                      static_cast<int>(r->price));
    } else if ((r->flags & ShopRowFlags::NotSold) != 0) {
        std::snprintf(text, sizeof text, "%s: not sold here, %d held",
                      GetItemName(static_cast<ITEM_ID>(r->id), true, false), static_cast<int>(r->owned));
    } else if (mode == ShopListModeBlend) {
        BlendRowHelp(text, sizeof text, *r);
    } else if (IsUpgradeMode(mode)) {
        UpgradeRowHelp(*r, text, sizeof text);
    } else if (mode == 3) {
        std::snprintf(text, sizeof text, "%s: %d each, %d held", GetItemName(static_cast<ITEM_ID>(r->id), true, false),
                      static_cast<int>(r->price), static_cast<int>(r->owned));
    } else {
        std::snprintf(text, sizeof text, "%s: %d each, %d of %d free",
                      GetItemName(static_cast<ITEM_ID>(r->id), true, false), static_cast<int>(r->price),
                      static_cast<int>(r->sellable), static_cast<int>(r->owned));
    }
    Framework::SetDrawObjectText(help, text);
}

i32 ShopCommon::DecideRow(i32 index) {
    if ((flags & Framework::MenuWindowFlags::Transition) != 0) {
        return 1;
    }
    if (index < 0 || index >= static_cast<i32>(rows.size())) {
        return 1;
    }
    if (IsUpgradeMode(mode)) {
        return DecideUpgradeRow(index);
    }
    const ShopListRow& r = rows[static_cast<size_t>(index)];
    if ((r.flags & ShopRowFlags::Refused) != 0) {
        i32 text = -1;
        const i32 notice = ShopRowRefusalNotice(mode, r, &text);
        nn::diag::LogVerbose(0, "kivo: shop: row %u is refused (flags 0x%x): notice %d", unsigned(r.id),
                             unsigned(r.flags), static_cast<int>(notice));
        if (owner != nullptr) {
            if (notice >= 0) {
                owner->ShowNotice(static_cast<u32>(notice));
            } else if (text >= 0) {
                MenuHelp::SetText(owner, 2, GetMenuText(text), 255, false);
            }
        }
        return 1;
    }
    if (mode == ShopListModeBlend) {
        // The blend's sequence takes the product from here.
        selectedId = r.id;
        nn::diag::LogVerbose(0, "kivo: shop: the blend list decides %u", unsigned(r.id));
        ShopTradeEntry entry{r.id, 0};
        if (rowCallback != nullptr) {
            rowCallback(this, &entry);
        }
        return 0;
    }
    tradeKind = mode == 3 ? ShopQuantityBuy : ShopQuantitySell;
    tradeRow = index;
    tradeStep = TradeOpenDialog;
    return 0;
}

bool ShopCommon::OpenPopMenu(i32 atX, i32 atY) {
    if (pop != nullptr || tradeStep != TradeNone || state != Active) {
        return false;
    }
    const int n = BuildShopPopMenuItems(mode, group, showAll != 0, popItems);
    pop = Framework::NewMenuWindow<ShopPopMenu>();
    if (pop == nullptr) {
        return false;
    }
    pop->Open(0, nullptr);
    pop->flags |= Framework::MenuWindowFlags::FromFactory;
    pop->decideCallback = [this](i16 id) { OnPopMenuSelect(id); };
    pop->onCancel = [] { (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel); };
    pop->onClosed = [this] {
        ShopPopMenu* closing = pop;
        pop = nullptr;
        if (closing != nullptr) {
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, closing);
            if (closing->lastItem < 0) {
                OnPopMenuSelect(-1);
            }
        }
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, pop);
    i32 y = 300;
    const i32 cursor = Cursor(), top = Top();
    if (cursor >= top && cursor < top + static_cast<i32>(VisibleRows)) {
        y = static_cast<i32>(ShopPaneBySerial(this, NameSerial + static_cast<u32>(cursor - top))->y);
    }
    i32 x = PopMenuX;
    if (atX >= 0 && atY >= 0) {
        x = atX, y = atY;
    }
    pop->Popup(popItems, static_cast<i16>(n), x, y);
    nn::diag::LogVerbose(0, "kivo: shop: the pop menu opens with %d entr%s%s%s", n, n == 1 ? "y" : "ies",
                         n == 3 ? (showAll != 0 ? " (showing every item)" : " (showing what is sold)") : "",
                         atX >= 0 && atY >= 0 ? " at the pointer" : "");
    return true;
}

bool ShopCommon::CancelPopMenu() {
    if (pop == nullptr) {
        return false;
    }
    pop->OnCancel();
    return true;
}

void ShopCommon::OnPopMenuSelect(i16 id) {
    nn::diag::LogVerbose(0, "kivo: shop: pop menu entry %d", static_cast<int>(id));
    switch (id) {
    case ShopPopShowAll:
    case ShopPopSoldOnly:
        showAll = id == ShopPopShowAll ? 1 : 0;
        StartCategory(group, mode, false);
        break;
    case ShopPopSort:
        BeginSort(ShopSortKindOf(group));
        break;
    case -1:
        // Closed without a choice: the list takes the input again.
        if (pop != nullptr) {
            pop->extraCallback = nullptr;
        }
        Draw();
        break;
    default:
        break;
    }
}

void ShopCommon::BeginSort(i32 kind) {
    tradeKind = kind;
    tradeRow = -1;
    tradeStep = TradeOpenSort;
    Draw();
}

void ShopCommon::RefreshAfterSort() {
    // The rows follow the kind's stored order, which the dialog has just changed.
    const ShopListRow* r = CurrentRow();
    const u32 id = r != nullptr ? r->id : 0;
    const i32 savedTop = Top(), savedCursor = Cursor();
    StartCategory(group, mode, true);
    if (id != 0) {
        SyncCursor(id, savedTop, savedCursor);
    }
}

void ShopCommon::UpdateTrade() {
    if (tradeStep == TradeOpenSort) {
        (void)OpenPopupWindow7(tradeKind);
        nn::diag::LogVerbose(0, "kivo: shop: the sort window opens (kind %d)", static_cast<int>(tradeKind));
        tradeStep = TradeWaitSort;
        return;
    }
    if (tradeStep == TradeWaitSort) {
        if (OrganizeSortInstance != nullptr && OrganizeSortInstance->State() != SortDialogModel::Finished) {
            return;
        }
        ClosePopupWindow7(1);
        EndTrade(true);
        RefreshAfterSort();
        return;
    }
    if (tradeStep == TradeOpenDialog) {
        const ShopListRow& r = rows[static_cast<size_t>(tradeRow)];
        // The restock row's dialog buys one bundle at its total; a restock tab's row starts at
        // what the units are missing of it.
        i32 quantity = 1;
        if (r.id == ReplenishAllId) {
            quantity = r.price;
        } else if (subCategory == ShopRestockTabId && tradeKind == ShopQuantityBuy) {
            quantity = std::max<i32>(1, static_cast<i32>(RestockMissingCount(g_army, r.id)));
        }
        ShopBuySell* d = OpenShopQuantityDialog(static_cast<u8>(tradeKind), r.id, true, quantity, false);
        if (d != nullptr) {
            d->onCount = OnQuantityCount;
            d->countUser = this;
        }
        tradeStep = TradeWaitDialog;
        Draw();
        return;
    }
    if (tradeStep != TradeWaitDialog) {
        return;
    }
    ShopBuySell* d = g_shopQuantityDialog;
    if (d != nullptr && d->step != ShopBuySell::Closed) {
        return;
    }
    const i32 quantity = d != nullptr ? d->quantity : 0;
    const i32 price = d != nullptr ? d->unitPrice : 0;
    CloseShopQuantityDialog();
    FinishTrade(quantity, price);
}

void ShopCommon::FinishTrade(i32 quantity, i32 price) {
    ShopTradeEntry entry{rows[static_cast<size_t>(tradeRow)].id, quantity};
    if (quantity >= 0) {
        if (tradeKind == ShopQuantitySell) {
            (void)ExecuteTrade(false, &entry);
        } else if (static_cast<i64>(g_army.money) < static_cast<i64>(quantity) * price) {
            // The funds moved since the dialog opened: nothing is bought.
            (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
            nn::diag::LogVerbose(0, "kivo: shop: notice 0: the funds (%u) no longer reach %d x %d",
                                 unsigned(g_army.money), static_cast<int>(quantity), static_cast<int>(price));
            if (owner != nullptr) {
                owner->ShowNotice(0);
            }
        } else {
            (void)ExecuteTrade(true, &entry);
        }
    }
    EndTrade(true);
    if (owner != nullptr && owner->money != nullptr && owner->money->fund != nullptr) {
        owner->money->fund->SetMoney(g_army.money);
    }
}

void ShopCommon::EndTrade(bool) {
    tradeRow = -1;
    tradeKind = 0;
    tradeStep = TradeNone;
    Draw();
}

bool ShopCommon::ExecuteTrade(bool buy, ShopTradeEntry* entry) {
    const u32 before = g_army.money;
    // The restock row buys what the units miss of each offered item: named after the trade.
    std::vector<u16> restocked;
    if (buy && entry->id == ReplenishAllId) {
        (void)CollectRestockIds(CurrentShopTables(), g_army, restocked, true, true);
        std::erase(restocked, static_cast<u16>(ReplenishAllId));
    }
    std::vector<u32> missing;
    for (u16 id : restocked) {
        missing.push_back(RestockMissingCount(g_army, id));
    }
    const bool done = buy ? ShopBuy(static_cast<u16>(entry->id), entry->quantity)
                          : ShopSell(static_cast<u16>(entry->id), entry->quantity);
    nn::diag::LogVerbose(1, "kivo: shop: %s %d of id %u: funds %u -> %u, %u in stock%s", buy ? "bought" : "sold",
                         static_cast<int>(entry->quantity), unsigned(entry->id), unsigned(before),
                         unsigned(g_army.money), unsigned(GetStock(g_army.stock, entry->id)), done ? "" : " (refused)");
    if (!done) {
        return false;
    }
    for (size_t k = 0; k < restocked.size(); ++k) {
        nn::diag::LogVerbose(0, "kivo: shop: restocked %u of id %u: %u in stock, %u carried", unsigned(missing[k]),
                             unsigned(restocked[k]), unsigned(GetStock(g_army.stock, restocked[k])),
                             unsigned(CountEquipped(g_army, restocked[k], true)));
    }
    if (tradeCallback != nullptr) {
        tradeCallback(this, buy ? entry : nullptr);
    }
    if (rowCallback != nullptr) {
        rowCallback(this, entry);
    }
    return true;
}

void ShopCommon::OnQuantityCount(i32 remaining, i32 total, u8 kind, void* user) {
    auto* self = static_cast<ShopCommon*>(user);
    if (self == nullptr || self->owner == nullptr || self->owner->money == nullptr ||
        self->owner->money->fund == nullptr) {
        return;
    }
    i64 shown = g_army.money;
    if (kind == ShopQuantitySell || kind == ShopQuantitySellMoney) {
        shown += total - remaining;
    } else if (kind == ShopQuantityBuy) {
        shown += remaining - total;
    }
    self->owner->money->fund->SetMoney(static_cast<u32>(std::clamp<i64>(shown, 0, ArmyMoneyCap)));
}

void ShopCommon::CancelList() {
    if (tradeStep != TradeNone) {
        return;
    }
    state = Finished;
    nn::diag::LogVerbose(1, "kivo: shop: the %s list is closed", ShopListName(mode));
}

void ShopCommon::WaitForNotice() {
    if (state != Refusing || noticeDismissed == 0) {
        return;
    }
    const i32 shown = owner != nullptr ? owner->MessageDisplayState() : MessageState::Idle;
    if (shown != MessageState::Closed && shown != MessageState::Idle) {
        return;
    }
    noticeDismissed = 0;
    state = Active;
    nn::diag::LogVerbose(0, "kivo: shop: the notice is gone: the %s list takes the input again",
                         ShopListName(mode));
}

void ShopCommon::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if (tradeStep != TradeNone) {
        return;
    }
    if (state == Refusing) {
        // The shopkeeper's notice stays until a press puts it away; the list takes the input
        // again once the message window is gone (WaitForNotice).
        if ((in.trigger & (Decide | Cancel)) != 0) {
            noticeDismissed = 1;
            if (owner != nullptr) {
                owner->CloseShopMessage();
            }
        }
        return;
    }
    if (state != Active) {
        return;
    }
    const u32 pressed = in.trigger | in.repeat;
    const i32 n = static_cast<i32>(rows.size());
    pointerMode = in.source == Framework::InputSourcePointer ? 1 : 0;
    if (BarHoldsInput()) {
        if (pointerMode == 0) {
            TakeBarInput(in);
            return;
        }
        // The pointer reaches the bar and the rows alike: the rows take the focus.
        TakeFocus();
    }
    if (pointerMode != 0 && ((in.trigger & Cancel) != 0 || (in.pointer.trigger & Framework::PointerButton::Right) != 0)) {
        // The pointer's cancel: inside the list it asks for the pop menu where it points,
        // outside it leaves the list.
        if (HitTestList(in.pointer.x, in.pointer.y)) {
            if (OpenPopMenu(static_cast<i32>(in.pointer.x), static_cast<i32>(in.pointer.y))) {
                (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
            }
            return;
        }
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        nn::diag::LogVerbose(0, "kivo: shop: the pointer cancels outside the %s list", ShopListName(mode));
        CancelList();
        return;
    }
    if (pointerMode != 0) {
        // The main category bar: hovering an entry names it, a click chooses it or, without
        // rows, says why it cannot be chosen.
        const i32 entry = CategoryAtPointer(in.pointer.x, in.pointer.y);
        const bool click = (in.pointer.trigger & Framework::PointerButton::Left) != 0;
        if (entry != hoveredCategory) {
            if (hoveredCategory >= 0) {
                bar->OnItemLeave(static_cast<u32>(hoveredCategory));
            }
            hoveredCategory = entry;
            if (entry >= 0) {
                bar->OnItemHover(static_cast<u32>(entry));
            } else if (bar != nullptr) {
                MenuHelp::Release(bar);
            }
        }
        if (entry >= 0 && click) {
            bar->OnItemDecide(static_cast<u32>(entry));
            return;
        }
        // The tab bar stands outside the list's input: its tabs are hovered and pushed from here.
        const i32 tab = TabAtPointer(in.pointer.x, in.pointer.y);
        if (tab != hoveredTab) {
            hoveredTab = tab;
            if (tab >= 0) {
                subBar->OnItemHover(tab);
            } else if (subBar != nullptr) {
                subBar->OnItemLeave();
            }
        }
        if (tab >= 0) {
            if (click) {
                subBar->OnItemPush(tab);
            }
            return;
        }
        ButtonsControl(ButtonsDecide, click, -1);
        if (buttonFired != 0 || state != Active) {
            return;
        }
    } else {
        ButtonsControl(ButtonsRelease, false, -1);
    }
    if ((in.trigger & (ShoulderLeft | ShoulderRight)) != 0) {
        (void)OnShoulder((in.trigger & ShoulderLeft) != 0 ? ShoulderPrev : ShoulderNext, false);
        return;
    }
    if ((in.trigger & MenuKey) != 0) {
        if (OpenPopMenu()) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
        }
        return;
    }
    if ((in.trigger & Cancel) != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        OnCancel();
        return;
    }
    if ((in.trigger & Decide) != 0) {
        if (Cursor() < 0) {
            // The pointer's list has no cursor row until the pointer or a direction gives one.
            return;
        }
        if (DecideRow(Cursor()) != 0) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
            state = Refusing;
        } else {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
        }
        return;
    }
    if (n == 0 || (pressed & (Up | Down)) == 0) {
        return;
    }
    const i32 to = std::clamp(Cursor() + ((pressed & Down) != 0 ? 1 : -1), 0, n - 1);
    if (to == Cursor()) {
        return;
    }
    SetView(TopKeepingCursor(Top(), to, n), to);
    (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
    Draw();
}

u64 ShopCommon::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        owner = reinterpret_cast<ShopMenu*>(msg.param1);
        (void)LoadLayout(ShopLayout, ListEntry);
        SetPriority(Priority);
        flags |= Framework::MenuWindowFlags::InputCapable;
        state = Opening;
        SetupListTable();
        CreateMainCategory();
        CreateSubCategory();
        break;
    case Framework::WindowMsgId::Destroy:
        if (bar != nullptr) {
            Framework::MenuWindow::Destroy(bar);
            bar = nullptr;
        }
        if (subBar != nullptr) {
            Framework::MenuWindow::Destroy(subBar);
            subBar = nullptr;
        }
        break;
    case Framework::WindowMsgId::OpenStarted:
        state = Active;
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        break;
    case Framework::WindowMsgId::Update:
        WaitForNotice();
        UpdateTrade();
        break;
    case Framework::WindowMsgId::Input:
        TakeInput(*Framework::GetMenuInputState());
        break;
    case Framework::WindowMsgId::CloseStarted:
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        // The bar's plates and help line go with the list.
        hoveredCategory = -1;
        if (bar != nullptr) {
            bar->Send(Framework::WindowMsgId::CloseStarted);
        }
        if (subBar != nullptr) {
            Framework::MenuWindow::Hide(subBar, false);
        }
        if (pop != nullptr) {
            ShopPopMenu* closing = pop;
            pop = nullptr;
            closing->onClosed = nullptr;
            Framework::RemoveModalWindow(Framework::g_menuSystem.modal, closing);
            (void)closing->Close();
        }
        if (tradeStep == TradeWaitSort) {
            ClosePopupWindow7(1);
        }
        break;
    case Framework::WindowMsgId::CloseFinished: {
        // A closed list keeps no more than its capacity of rows counted.
        const i32 n = static_cast<i32>(rows.size());
        listTable.SetItemCount(std::min(ClosedListCapacity, n));
        nn::diag::LogVerbose(1,
                             "kivo: shop: the %s list has closed: its list table counts %d of %d row(s) (at most %d)",
                             ShopListName(mode), static_cast<int>(listTable.itemCount), static_cast<int>(n),
                             static_cast<int>(ClosedListCapacity));
        break;
    }
    default:
        break;
    }
    return 0;
}

} // namespace Kivo::Application
