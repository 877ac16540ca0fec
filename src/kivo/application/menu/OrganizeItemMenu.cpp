#include "kivo/application/menu/OrganizeItemMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/menu/OrganizeStatusEquip.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/shop/ShopCommon.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

namespace {

namespace Id = Framework::WindowMsgId;

constexpr const char* ListLayoutName = "mn_organize_unit_detail_lists";
constexpr i32 SeHover = 101, SeClosed = 3;
constexpr u8 DimAlpha = 127;
// The item information beside the list (the lists' first fixed place).
constexpr int InfoPreset = 11;
// The name plate of the chosen category stands above the bar.
constexpr f32 PlateLift = 48;

OrganizeItemMenu* g_itemMenu = nullptr;

void Show(Framework::MenuDrawObject* o, bool shown) {
    if (o != nullptr && !o->IsDummy()) o->SetVisible(shown, true);
}

} // namespace

void FillOrganizeItemRows(i32 group, std::vector<OrganizeItemRow>& out, bool groupsWithRows[5]) {
    // The sale rows are the army's stock by main category, with the copies free of the roster.
    std::vector<ShopListRow> rows;
    FillShopRows(4, group, CurrentShopTables(), g_army, rows, groupsWithRows);
    out.clear();
    for (const ShopListRow& r : rows)
        out.push_back({r.id, r.owned, std::max(0, r.owned - r.sellable)});
}

u16* ItemOrderList(ORDER_LISTS& orders, u16 id, int* size) {
    if (GetItemRecord(static_cast<ITEM_ID>(id)).U8(2) == 34) {
        *size = ORDER_LISTS::List3Size;
        return orders.list3;
    }
    if (id >= 1000 && id < 2000) {
        *size = ORDER_LISTS::List2Size;
        return orders.list2;
    }
    *size = ORDER_LISTS::List1Size;
    return orders.list1;
}

namespace {

int PlaceIn(const u16* list, int size, u16 id) {
    for (int i = 0; i < size && list[i] != 0; ++i)
        if (list[i] == id) return i;
    return -1;
}

// The rows of one list stay together (list 1, 2, then 3), each by its place; places of
// different lists say nothing of each other.
int SavedPlace(ORDER_LISTS& orders, u16 id) {
    int size = 0;
    const u16* list = ItemOrderList(orders, id, &size);
    const int rank = list == orders.list1 ? 0 : list == orders.list2 ? 1 : 2;
    const int place = PlaceIn(list, size, id);
    return rank * (ORDER_LISTS::List1Size + 1) + (place < 0 ? ORDER_LISTS::List1Size : place);
}

} // namespace

void SortBySavedOrder(ORDER_LISTS& orders, std::vector<OrganizeItemRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [&orders](const OrganizeItemRow& a, const OrganizeItemRow& b) {
        return SavedPlace(orders, a.id) < SavedPlace(orders, b.id);
    });
}

bool CommitItemMove(ORDER_LISTS& orders, i32 mode, u16 moved, u16 target) {
    if (mode != 5) return false;
    int size = 0, targetSize = 0;
    u16* list = ItemOrderList(orders, moved, &size);
    if (ItemOrderList(orders, target, &targetSize) != list) return false;
    // A missing id would be taken for the first place and move an unrelated entry.
    const int from = PlaceIn(list, size, moved), to = PlaceIn(list, size, target);
    if (from < 0 || to < 0) return false;
    MoveListEntry(list, from, to);
    return true;
}

// --- the item list ---

Framework::MenuDrawObject* OrganizeItemListMenu::Pane(u32 serial) {
    const ks::lyt::PaneIdPath path{serial, nullptr};
    return FindDrawObject(ks::lyt::hashPaneIdPath(&path));
}

u64 OrganizeItemListMenu::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Id::Create:
        if (!LoadLayout(Framework::GetLayoutIdByName(ListLayoutName), LayoutPart))
            nn::diag::LogVerbose(1, "kivo: item menu: no part %d of %s", LayoutPart, ListLayoutName);
        SetOpenAnimName("");
        SetCloseAnimName("");
        SetPriority(Priority);
        flags |= Framework::MenuWindowFlags::InputCapable;
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0)) Framework::MenuWindow::AddChild(root->root, this);
        ShowOrganizeWindow(this, false);
        break;
    case Id::Input: {
        if (active == 0 || Framework::CurrentFocusStack().focus != this || listener == nullptr) break;
        using namespace Framework::MenuButton;
        const Framework::MenuInputState& in = Framework::g_menuInputState;
        const u32 pressed = in.trigger | in.repeat;
        if (state == Arranging) {
            if ((in.trigger & Cancel) != 0) {
                CancelArrange();
            } else if ((in.trigger & Decide) != 0) {
                PutDown();
            } else if ((pressed & Up) != 0) {
                MoveArrangedRow(cursor - 1);
            } else if ((pressed & Down) != 0) {
                MoveArrangedRow(cursor + 1);
            }
            break;
        }
        if (in.source == Framework::InputSourcePointer) {
            // The pointer resting on a row moves the cursor there; a press on a category takes it.
            const int row = RowAtPointer(in.pointer.x, in.pointer.y);
            if (in.pointer.moved != 0 && row >= 0) MoveCursor(row);
            if ((in.pointer.trigger & Framework::PointerButton::Left) != 0) {
                const int category = CategoryAtPointer(in.pointer.x, in.pointer.y);
                if (category >= 0) listener->DecideMainCategory(category);
            }
        }
        if ((in.trigger & Cancel) != 0) {
            listener->OnListCancel();
        } else if ((in.trigger & Decide) != 0) {
            PickUp(CursorRow());
        } else if ((pressed & Up) != 0) {
            MoveCursor(cursor - 1);
        } else if ((pressed & Down) != 0) {
            MoveCursor(cursor + 1);
        } else if ((pressed & Left) != 0) {
            listener->StepMainCategory(-1);
        } else if ((pressed & Right) != 0) {
            listener->StepMainCategory(1);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

namespace {

bool Inside(Framework::MenuDrawObject* o, f32 px, f32 py, f32 right) {
    if (o == nullptr || o->IsDummy()) return false;
    const Framework::MenuDrawObject::Rect r = o->GetPaneRect(true);
    return px >= r.x && py >= r.y && px < (right > 0 ? right : r.x + r.w) && py < r.y + r.h;
}

} // namespace

int OrganizeItemListMenu::RowAtPointer(f32 px, f32 py) {
    // A row spans from its name to the end of its counts.
    for (u32 k = 0; k < VisibleRows; ++k) {
        const int i = top + static_cast<int>(k);
        if (i >= static_cast<int>(rows.size())) break;
        Framework::MenuDrawObject* number = Pane(NumberSerial + k);
        const f32 right = number != nullptr && !number->IsDummy() ? number->GetPaneRect(true).x + number->GetPaneRect(true).w : 0;
        if (Inside(Pane(NameSerial + k), px, py, right)) return i;
    }
    return -1;
}

int OrganizeItemListMenu::CategoryAtPointer(f32 px, f32 py) {
    for (u32 k = 0; k < 5; ++k)
        if (Inside(Pane(CategorySerial + k), px, py, 0)) return static_cast<int>(k);
    return -1;
}

void OrganizeItemListMenu::Fill(i32 to) {
    group = to;
    state = Browse;
    source = -1;
    FillOrganizeItemRows(group, rows, groupsWithRows);
    SortBySavedOrder(GetProgressRecord().work.orders, rows);
    cursor = 0;
    top = 0;
    Draw();
}

void OrganizeItemListMenu::MoveCursor(int to) {
    const int n = static_cast<int>(rows.size());
    if (n == 0 || to < 0 || to >= n || to == cursor) return;
    cursor = to;
    if (cursor < top) top = cursor;
    if (cursor >= top + static_cast<int>(VisibleRows)) top = cursor - static_cast<int>(VisibleRows) + 1;
    (void)Framework::PlayMenuSe(SeHover);
    Draw();
    if (listener != nullptr) listener->ShowRowInfo(cursor);
}

void OrganizeItemListMenu::PickUp(int row) {
    if (row < 0 || listener == nullptr || !listener->CanArrange()) return;
    backup = rows;
    source = row;
    state = Arranging;
    (void)Framework::PlayMenuSe(SePickUp);
    nn::diag::LogVerbose(0, "kivo: item menu: row %d (item %u) picked up", row, unsigned(rows[static_cast<size_t>(row)].id));
    Draw();
}

void OrganizeItemListMenu::MoveArrangedRow(int to) {
    const int n = static_cast<int>(rows.size());
    if (to < 0 || to >= n || to == cursor) return;
    // The carried row takes the new place; the rows passed shift one place towards the old one.
    const OrganizeItemRow carried = rows[static_cast<size_t>(cursor)];
    rows.erase(rows.begin() + cursor);
    rows.insert(rows.begin() + to, carried);
    cursor = to;
    if (cursor < top) top = cursor;
    if (cursor >= top + static_cast<int>(VisibleRows)) top = cursor - static_cast<int>(VisibleRows) + 1;
    (void)Framework::PlayMenuSe(SeHover);
    Draw();
}

void OrganizeItemListMenu::PutDown() {
    const int to = cursor;
    state = Browse;
    if (to == source || source < 0) {
        source = -1;
        Draw();
        return;
    }
    const u16 moved = backup[static_cast<size_t>(source)].id, target = backup[static_cast<size_t>(to)].id;
    ORDER_LISTS& orders = GetProgressRecord().work.orders;
    const bool saved = CommitItemMove(orders, mode, moved, target);
    source = -1;
    (void)Framework::PlayMenuSe(SeCommit);
    // The list shows the order as saved.
    const OrganizeItemRow keep = rows[static_cast<size_t>(to)];
    if (saved) SortBySavedOrder(orders, rows);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == keep.id) cursor = static_cast<int>(i);
    std::string order;
    for (const OrganizeItemRow& r : rows) order += (order.empty() ? "" : " ") + std::to_string(r.id);
    nn::diag::LogVerbose(0, "kivo: item menu: item %u put before item %u (%s); the order: %s", unsigned(moved),
                         unsigned(target), saved ? "saved" : "not saved", order.c_str());
    Draw();
    if (listener != nullptr) listener->ShowRowInfo(cursor);
}

void OrganizeItemListMenu::CancelArrange() {
    rows = backup;
    cursor = source >= 0 ? source : cursor;
    source = -1;
    state = Browse;
    (void)Framework::PlayMenuSe(SeCancel);
    nn::diag::LogVerbose(0, "kivo: item menu: the arrangement is cancelled");
    Draw();
    if (listener != nullptr) listener->ShowRowInfo(cursor);
}

void OrganizeItemListMenu::Draw() {
    for (u32 k = 0; k < 5; ++k) {
        Framework::MenuDrawObject* o = Pane(CategorySerial + k);
        Framework::SetDrawObjectText(o, GetMenuText(OrganizeItemMenu::CategoryNames[k]));
        if (o != nullptr && !o->IsDummy()) o->SetAlpha(groupsWithRows[k] ? 255 : DimAlpha);
    }
    if (Framework::MenuDrawObject* mark = Pane(CategoryMarkSerial); mark != nullptr && !mark->IsDummy()) {
        const Framework::MenuDrawObject* under = Pane(CategorySerial + static_cast<u32>(std::clamp(group, 0, 4)));
        if (under != nullptr && !under->IsDummy()) mark->SetPosition(under->x, mark->y);
    }
    for (u32 k = 0; k < VisibleRows; ++k) {
        const int i = top + static_cast<int>(k);
        const bool shown = i < static_cast<int>(rows.size());
        Framework::MenuDrawObject* name = Pane(NameSerial + k);
        Framework::MenuDrawObject* number = Pane(NumberSerial + k);
        Show(name, shown);
        Show(number, shown);
        if (!shown) continue;
        const OrganizeItemRow& r = rows[static_cast<size_t>(i)];
        Framework::SetDrawObjectText(name, GetItemName(static_cast<ITEM_ID>(r.id), true, false));
        // The carried row stands out from the others.
        if (name != nullptr && !name->IsDummy()) name->SetAlpha(state == Arranging && i != cursor ? DimAlpha : 255);
        std::snprintf(numbers[k], sizeof numbers[k], "%d / %d", static_cast<int>(r.owned), static_cast<int>(r.equipped));
        Framework::SetDrawObjectText(number, numbers[k]);
    }
    Framework::MenuDrawObject* cursorPane = Pane(CursorSerial);
    const bool cursorShown = !rows.empty() && cursor >= top && cursor < top + static_cast<int>(VisibleRows);
    Show(cursorPane, cursorShown);
    if (cursorShown && cursorPane != nullptr && !cursorPane->IsDummy()) {
        const Framework::MenuDrawObject* row = Pane(NameSerial + static_cast<u32>(cursor - top));
        if (row != nullptr && !row->IsDummy()) cursorPane->SetPosition(cursorPane->x, row->y - 4);
    }
    std::snprintf(countText, sizeof countText, "%d", static_cast<int>(rows.size()));
    Framework::SetDrawObjectText(Pane(CountSerial), countText);
    Show(Pane(EmptySerial), rows.empty());
    if (rows.empty()) Framework::SetDrawObjectText(Pane(EmptySerial), GetMenuText(EmptyText));
}

// --- the item menu ---

OrganizeItemMenu* OrganizeItemMenu::Instance() {
    return g_itemMenu;
}

bool OrganizeItemMenu::IsOpen() {
    return g_itemMenu != nullptr && g_itemMenu->opened != 0;
}

OrganizeItemMenu::~OrganizeItemMenu() {
    if (g_itemMenu == this) g_itemMenu = nullptr;
}

u64 OrganizeItemMenu::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Destroy) {
        for (Framework::MenuWindow* w : {static_cast<Framework::MenuWindow*>(bar), static_cast<Framework::MenuWindow*>(fund),
                                         static_cast<Framework::MenuWindow*>(list)})
            if (w != nullptr) Framework::MenuWindow::Destroy(w);
        bar = nullptr;
        fund = nullptr;
        list = nullptr;
    }
    return 0;
}

void OrganizeItemMenu::Open(UNIT_PARAM* shown, i32 openMode, IOrganizeUnitDetailMenuMediator* owner) {
    if (g_itemMenu == nullptr) {
        auto* w = Framework::NewMenuWindow<OrganizeItemMenu>();
        if (w == nullptr) return;
        g_itemMenu = w;
        w->MenuWindowWrap::Open(0, nullptr);
        w->list = Framework::NewMenuWindow<OrganizeItemListMenu>();
        if (w->list != nullptr) {
            w->list->Open(0, nullptr);
            w->list->listener = w;
        }
        for (u32 k = 0; k < 5; ++k) {
            w->categories[k].id = static_cast<i32>(k);
            w->categories[k].helpText = CategoryNames[k];
            w->categories[k].disabledHelpText = CategoryHelp[k];
        }
        const MainCategoryOpenInfo info{w->categories, 5, 5, 0, 0};
        w->bar = CreateMenuMainCategory(&info);
    }
    OrganizeItemMenu* m = g_itemMenu;
    m->unit = shown;
    m->mode = openMode;
    m->mediator = owner;
    m->opened = 1;
    OrganizeItemListMenu* list = m->list;
    if (list == nullptr) return;
    list->mode = openMode;
    // The funds window is made on the first open, at the list's anchor.
    if (m->fund == nullptr) {
        static MenuWarFundRect rect;
        const Framework::MenuDrawObject* anchor = list->Pane(OrganizeItemListMenu::FundAnchorSerial);
        if (anchor != nullptr && !anchor->IsDummy())
            rect = MenuWarFundRect{anchor->x * 0.25f, anchor->y * 0.25f, anchor->w, anchor->h};
        m->fund = CreateMenuWarFund(FundPriorityBase, &rect, nullptr);
    }
    if (m->fund != nullptr) {
        m->fund->SetMoney(g_army.money);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            (void)Framework::MenuWindow::Open(root->root, m->fund, nullptr);
    }
    // The first category that holds anything; the bar dims the empty ones.
    list->Fill(0);
    i32 first = 0;
    while (first < 4 && !list->groupsWithRows[first]) ++first;
    for (u32 k = 0; k < 5; ++k) m->categories[k].enabled = list->groupsWithRows[k] ? 1 : 0;
    if (m->bar != nullptr) {
        // The bar has no layout of its own: its entries are the list's category panes.
        for (u32 k = 0; k < 5; ++k)
            if (const Framework::MenuDrawObject* o = list->Pane(OrganizeItemListMenu::CategorySerial + k);
                o != nullptr && !o->IsDummy())
                m->bar->SetItemRect(k, o->GetPaneRect(true));
        m->bar->plateLift = PlateLift;
        const MainCategoryOpenInfo info{m->categories, 5, 5, 0, 0};
        m->bar->Setup(info, false, true);
    }
    ShowOrganizeWindow(list, true);
    list->active = 1;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), list);
    nn::diag::LogVerbose(0, "kivo: item menu: opens in mode %d, funds %u", int(openMode), unsigned(g_army.money));
    m->SelectMainCategory(first);
}

void OrganizeItemMenu::SelectMainCategory(i32 index) {
    if (list == nullptr) return;
    index = std::clamp(index, 0, 4);
    if (bar != nullptr) {
        bar->SetCursor(index);
        bar->OnProcessSelect(static_cast<u32>(index), MenuMainCategory::RefreshPlate);
    }
    list->Fill(index);
    nn::diag::LogVerbose(0, "kivo: item menu: main category %d \"%s\" lists %u items", int(index),
                         GetMenuText(CategoryNames[index]), unsigned(list->rows.size()));
    ShowRowInfo(list->CursorRow());
}

void OrganizeItemMenu::DecideMainCategory(int index) {
    if (list == nullptr || index < 0 || index > 4) return;
    if (categories[index].enabled == 0) {
        if (bar != nullptr) bar->ShowItemHelp(static_cast<u32>(index), true);
        return;
    }
    StepMainCategory(index - list->group);
}

bool OrganizeItemMenu::CanArrange() {
    return mode != 5 || OrganizeMode == 0 || OrganizeMode == 10;
}

void OrganizeItemMenu::StepMainCategory(int step) {
    if (list == nullptr || step == 0) return;
    const i32 to = list->group + step;
    if (to < 0 || to > 4) return;
    (void)Framework::PlayMenuSe(SeHover);
    SelectMainCategory(to);
}

void OrganizeItemMenu::ShowRowInfo(int row) {
    if (list == nullptr || row < 0 || row >= static_cast<int>(list->rows.size())) {
        OrganizeItemInfo::ShowItem(0, 0, InfoPreset, nullptr);
        return;
    }
    const OrganizeItemRow& r = list->rows[static_cast<size_t>(row)];
    const int kind = r.id < 1000 ? GetEquipSlotHelpKind(0, r.id) : 3;
    OrganizeItemInfo::ShowItem(kind, r.id, InfoPreset, unit);
    nn::diag::LogVerbose(0, "kivo: item menu: row %d, item %u (%d owned, %d equipped)", row, unsigned(r.id),
                         int(r.owned), int(r.equipped));
}

void OrganizeItemMenu::OnListCancel() {
    (void)Framework::PlayMenuSe(SeClosed);
    Close();
}

void OrganizeItemMenu::Close() {
    if (opened == 0) return;
    opened = 0;
    if (list != nullptr) {
        list->active = 0;
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), list);
        ShowOrganizeWindow(list, false);
    }
    if (bar != nullptr && bar->Cursor() >= 0) bar->UpdateNamePlates(static_cast<u32>(bar->Cursor()), MenuMainCategory::ClosePlate);
    if (fund != nullptr) (void)Framework::MenuWindow::SoftClose(fund, false);
    OrganizeItemInfo::Close(false);
    MenuHelp::Release(bar);
    nn::diag::LogVerbose(0, "kivo: item menu: closes");
    if (mediator != nullptr) mediator->OnItemMenuEnd();
}

void OrganizeItemMenu::Destroy() {
    OrganizeItemMenu* m = g_itemMenu;
    if (m == nullptr) return;
    g_itemMenu = nullptr;
    Framework::MenuWindow::Destroy(m);
}

} // namespace Kivo::Application
