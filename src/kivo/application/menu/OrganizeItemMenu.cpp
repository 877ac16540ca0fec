#include "kivo/application/menu/OrganizeItemMenu.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/menu/EquipSelectList.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MenuWarFund.h"
#include "kivo/application/menu/OrganizeItemInfo.h"
#include "kivo/application/menu/OrganizeMenuText.h"
#include "kivo/application/menu/OrganizeSort.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/menu/OrganizeStatusEquip.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeUnitDetailMediator.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/application/shop/ShopBuySell.h"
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

bool IsAbilityRow(u16 id) {
    return id >= 1000 && id < 2000;
}

bool Inside(Framework::MenuDrawObject* o, f32 px, f32 py, f32 right) {
    if (o == nullptr || o->IsDummy()) return false;
    const Framework::MenuDrawObject::Rect r = o->GetPaneRect(true);
    return px >= r.x && py >= r.y && px < (right > 0 ? right : r.x + r.w) && py < r.y + r.h;
}

} // namespace

bool CanSellItemCommand(u16 id) {
    if (id == 0 || id == 535 || IsItemFlag81Set(static_cast<ITEM_ID>(id))) return false;
    return IsAbilityRow(id) || SellableCount(g_army, static_cast<ITEM_ID>(id)) > 0;
}

int BuildItemCommandList(i32 mode, u16 id, ItemCommandEntry out[5]) {
    using namespace ItemCommand;
    static constexpr i32 Abilities[] = {Sort, Sell}, Items[] = {Sort, ViewPlain, ViewCounts, Sell, TakeOffAll};
    const i32* list = Items;
    int n = 5;
    if (mode != 5) {
        list = Abilities;
        n = 1;
    } else if (IsAbilityRow(id)) {
        list = Abilities;
        n = 2;
    }
    for (int i = 0; i < n; ++i) {
        out[i] = ItemCommandEntry{static_cast<i16>(list[i]), static_cast<u16>(list[i]), 1, 0};
        if (list[i] == Sell) out[i].enabled = CanSellItemCommand(id) ? 1 : 0;
        if (list[i] == TakeOffAll) out[i].enabled = id != 0 ? 1 : 0;
    }
    return n;
}

int BuildRowCommandList(i32 category, u8 itemCategory, u16 id, u8 viewOption, bool fromButton,
                        ItemCommandEntry out[5]) {
    using namespace ItemCommand;
    struct Row {
        i32 text, value;
    };
    static constexpr Row Items[] = {
        {Sort, Sort}, {ViewPlain, ViewPlain}, {ViewCounts, ViewCounts}, {Sell, Sell}, {TakeOffAll, TakeOffAll}};
    static constexpr Row ItemsButton[] = {{Sort, 14}, {ViewPlain, 87}, {ViewCounts, 88}};
    static constexpr Row Abilities[] = {{Sort, Sort}, {Sell, Sell}, {TakeOffAll, TakeOffAll}};
    static constexpr Row Consumables[] = {{Sort, Sort}, {Sell, Sell}};
    static constexpr Row SortButton[] = {{Sort, 14}};
    const Row* table = nullptr;
    int n = 0;
    bool views = false;
    if (category == 0 || category == 1 || category == 2 || (category >= 5 && category <= 7)) {
        table = fromButton ? ItemsButton : Items;
        n = fromButton ? 3 : 5;
        views = true;
    } else if (category == 3 || category == 4) {
        table = fromButton ? SortButton : category == 3 || itemCategory == 32 ? Abilities : Consumables;
        n = fromButton ? 1 : category == 3 || itemCategory == 32 ? 3 : 2;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const Row& r = table[i];
        if ((r.text == Sell || r.text == TakeOffAll) && id == 0) continue;
        ItemCommandEntry e{static_cast<i16>(r.text), static_cast<u16>(r.value), 1, 0};
        if (views && i == 1) e.mark = viewOption != 1 ? 1 : 0;
        if (views && i == 2) e.mark = viewOption == 1 ? 1 : 0;
        if (r.text == Sell) e.enabled = CanSellItemCommand(id) ? 1 : 0;
        out[count++] = e;
    }
    return count;
}

u32 SellMoneyPreview(u32 funds, i32 a, i32 b, i32 choice) {
    i64 shown = funds;
    if (choice == 1 || choice == 2)
        shown += static_cast<i64>(b) - a;
    else if (choice == 0)
        shown += static_cast<i64>(a) - b;
    return static_cast<u32>(std::clamp<i64>(shown, 0, ArmyMoneyCap));
}

i32 ItemCommandHelpText(i32 command, u16 id) {
    if (command == ItemCommand::TakeOffAll) return id == 535 ? 5081 : 5098;
    if (command != ItemCommand::Sell) return 0;
    if (id == 0) return 5097;
    return id == 535 || IsItemFlag81Set(static_cast<ITEM_ID>(id)) ? 5058 : 5005;
}

int ItemSortKind(u16 id, u8 abilityFlag) {
    return IsAbilityRow(id) ? 6 + (abilityFlag != 0 ? 1 : 0) : 2;
}

void FillOrganizeItemRows(i32 group, std::vector<OrganizeItemRow>& out, bool groupsWithRows[5]) {
    // The sale rows are the army's stock by main category, with the copies free of the roster.
    std::vector<ShopListRow> rows;
    FillShopRows(4, group, CurrentShopTables(), g_army, rows, groupsWithRows);
    out.clear();
    for (const ShopListRow& r : rows)
        out.push_back({r.id, r.owned, std::max(0, r.owned - r.sellable)});
}

namespace {

// The tab a row falls under: its record's category when it is a weapon or armour one.
i32 RowTabCategory(u16 id) {
    const i32 category = GetItemRecord(static_cast<ITEM_ID>(id)).U8(2);
    return category >= 1 && category <= ItemMenuTabCount ? category : 0;
}

} // namespace

int BuildItemMenuTabs(const std::vector<OrganizeItemRow>& rows, MenuSubCategoryItemWork out[ItemMenuTabCount]) {
    bool held[ItemMenuTabCount + 1] = {};
    for (const OrganizeItemRow& r : rows)
        held[RowTabCategory(r.id)] = true;
    // The equipment dialog's tab table in its widest mode holds the all-items tab and every
    // weapon and armour category (and one more, which no row here has).
    MenuSubCategoryItemWork built[EquipSubCategoryTableRows + 1] = {};
    const int n =
        BuildItemSubCategories(built, 9, [&held](int c) { return c >= 1 && c <= ItemMenuTabCount && held[c]; });
    const int kept = std::min(n, ItemMenuTabCount);
    for (int i = 0; i < kept; ++i)
        out[i] = built[i];
    return kept;
}

void KeepTabRows(std::vector<OrganizeItemRow>& rows, i32 tabId) {
    if (tabId < 1 || tabId > ItemMenuTabCount) return;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [tabId](const OrganizeItemRow& r) { return RowTabCategory(r.id) != tabId; }),
               rows.end());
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

// --- the row command menu ---

bool OrgazieItemListCommand::OpenEntries(const ItemCommandEntry* entries, int count, i32 x, i32 y) {
    chosen = 0;
    if (count <= 0) return false;
    count = std::min(count, 5);
    for (int i = 0; i < count; ++i) {
        Framework::ContextMenuInfo& item = items[i];
        item.Clear();
        item.kind = Framework::ContextMenuInfo::KindMenuText;
        item.textId = entries[i].textId;
        item.value = entries[i].value;
        item.enabled = entries[i].enabled;
        item.mark = entries[i].mark;
        item.marker = entries[i].mark != 0 ? 1 : 0;
        item.disabledTextId = -1;
    }
    closed = 0;
    Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
    Popup(items, static_cast<i16>(count), x, y);
    return true;
}

bool OrgazieItemListCommand::OnSelect(u16 value) {
    chosen = static_cast<i16>(value);
    StartClose(false);
    return true;
}

void OrgazieItemListCommand::OnCancel() {
    StartClose(false);
}

void OrgazieItemListCommand::OnClosed() {
    LetGoOrganizeContextMenu(this);
    closed = 1;
}

bool OrgazieItemListCommand::Done() const {
    return closed != 0;
}

// --- the pointer drag ---

int ItemDragScroll::Step(f32 y, f32 upper, f32 lower, bool canUp, bool canDown) {
    const u8 now = y <= upper && canUp ? Up : y >= lower && canDown ? Down : None;
    if (now == None) {
        Reset();
        return 0;
    }
    const int rows = now == Up ? -1 : 1;
    if (now != direction) {
        direction = now;
        timer = 0;
        return rows;
    }
    timer += FrameSeconds;
    // A little slack: sixty steps of a sixtieth do not quite make a second in floats.
    if (timer + 1e-4f < FirstRepeat) return 0;
    timer = Restart;
    return rows;
}

u64 OrganizeItemListDragDrop::Procedure(const Framework::WindowMsg& msg) {
    if (msg.id == Id::Create) {
        if (!LoadLayout(Framework::GetLayoutIdByName(ListLayoutName), LayoutPart))
            nn::diag::LogVerbose(1, "kivo: item menu: no part %d of %s", LayoutPart, ListLayoutName);
        SetOpenAnimName("");
        SetCloseAnimName("");
        SetPriority(Priority);
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        ShowOrganizeWindow(this, false);
    }
    return 0;
}

namespace {

Framework::MenuDrawObject* PaneOf(Framework::MenuWindowWrap* w, u32 serial) {
    const ks::lyt::PaneIdPath path{serial, nullptr};
    return w->FindDrawObject(ks::lyt::hashPaneIdPath(&path));
}

} // namespace

void OrganizeItemListDragDrop::Place(const char* name, const char* counts, f32 dy) {
    static constexpr u32 Serials[3] = {BackSerial, NameSerial, CountSerial};
    for (int i = 0; i < 3; ++i) {
        Framework::MenuDrawObject* o = PaneOf(this, Serials[i]);
        if (o == nullptr || o->IsDummy()) continue;
        if (based == 0) baseY[i] = o->y;
        o->SetPosition(o->x, baseY[i] + dy);
    }
    based = 1;
    Framework::SetDrawObjectText(PaneOf(this, NameSerial), name);
    Framework::SetDrawObjectText(PaneOf(this, CountSerial), counts);
    ShowOrganizeWindow(this, true);
}

void OrganizeItemListDragDrop::Conceal() {
    ShowOrganizeWindow(this, false);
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
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        ShowOrganizeWindow(this, false);
        break;
    case Id::Update:
        if (state == RowCommands) TakeRowCommand();
        if (state == Activating && --countdown < 0) {
            state = Browse;
            nn::diag::LogVerbose(0, "kivo: item menu: the list takes input");
        }
        if (state == Leaving) {
            if (countdown > 0) {
                --countdown;
            } else {
                state = Inactive;
                nn::diag::LogVerbose(0, "kivo: item menu: the list has left");
                if (listener != nullptr) listener->OnListLeave();
            }
        }
        break;
    case Id::Input: {
        if (active == 0 || Framework::CurrentFocusStack().focus != this || listener == nullptr) break;
        if (state == RowCommands || state == Activating) break;
        using namespace Framework::MenuButton;
        const Framework::MenuInputState& in = Framework::g_menuInputState;
        const u32 pressed = in.trigger | in.repeat;
        if (in.source != Framework::InputSourcePointer && (in.trigger & CommandButton) != 0) {
            // The menu button ends a carried row where it stands and asks for the row's commands.
            if (state == Arranging) PutDown();
            listener->OpenRowCommands(CursorRow());
            break;
        }
        if (pointerDrag != 0 && in.source != Framework::InputSourcePointer) {
            // The pad taking over drops the carried row where it came from.
            EndPointerDrag();
            CancelArrange();
            break;
        }
        if (in.source == Framework::InputSourcePointer && pointerDrag == 0 && state == Browse &&
            Inside(Pane(CommandButtonSerial), in.pointer.x, in.pointer.y, 0)) {
            // The button's press gives the item commands; its second button the row commands
            // at the pointer.
            if ((in.pointer.trigger & Framework::PointerButton::Left) != 0) {
                listener->OpenItemCommands();
                break;
            }
            if ((in.pointer.trigger & Framework::PointerButton::Right) != 0 && mode == 5) {
                OpenRowCommandMenu(0, static_cast<i32>(in.pointer.x), static_cast<i32>(in.pointer.y));
                break;
            }
        }
        if (in.source == Framework::InputSourcePointer &&
            (pointerDrag != 0 || (state == Browse && (in.pointer.trigger & Framework::PointerButton::Left) != 0 &&
                                  RowAtPointer(in.pointer.x, in.pointer.y) >= 0))) {
            TakePointerDrag(in);
            break;
        }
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
            // The pointer resting on a row moves the cursor there; a press on an entry of the
            // category bar takes that category.
            const int row = RowAtPointer(in.pointer.x, in.pointer.y);
            if (in.pointer.moved != 0 && row >= 0) MoveCursor(row);
            if ((in.pointer.trigger & Framework::PointerButton::Left) != 0) {
                const int category = listener->MainCategoryAtPointer(in.pointer.x, in.pointer.y);
                if (category >= 0) listener->DecideMainCategory(category);
            }
        }
        if ((in.trigger & Cancel) != 0) {
            Leave();
        } else if ((in.trigger & Decide) != 0) {
            PickUp(CursorRow());
        } else if ((pressed & Up) != 0) {
            MoveCursor(cursor - 1);
        } else if ((pressed & Down) != 0) {
            MoveCursor(cursor + 1);
        } else if ((in.trigger & PreviousTabButton) != 0) {
            listener->StepTab(-1);
        } else if ((in.trigger & NextTabButton) != 0) {
            listener->StepTab(1);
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

int OrganizeItemListMenu::RowAtPointer(f32 px, f32 py) {
    // A row spans from its name to the end of its counts.
    for (u32 k = 0; k < VisibleRows; ++k) {
        const int i = top + static_cast<int>(k);
        if (i >= static_cast<int>(rows.size())) break;
        Framework::MenuDrawObject* number = Pane(NumberSerial + k);
        const f32 right =
            number != nullptr && !number->IsDummy() ? number->GetPaneRect(true).x + number->GetPaneRect(true).w : 0;
        if (Inside(Pane(NameSerial + k), px, py, right)) return i;
    }
    return -1;
}

void OrganizeItemListMenu::SetListKind(i32 mainCategory, i32 listMode, i32 tabId) {
    mode = listMode;
    group = mainCategory;
    SetHeader(mainCategory == 4 && tabId != 255 && tabId != 32 ? HeaderStock : HeaderOwned);
}

void OrganizeItemListMenu::SetHeader(i32 textId) {
    Show(Pane(HeaderSerial), true);
    if (textId == headerText) return;
    headerText = textId;
    Framework::SetDrawObjectText(Pane(HeaderCountsSerial), GetMenuText(textId));
    nn::diag::LogVerbose(0, "kivo: item menu: the counts column reads \"%s\"", GetMenuText(textId));
}

void OrganizeItemListMenu::Fill(i32 to, i32 tabId) {
    SetListKind(to, mode, tabId);
    group = to;
    tab = tabId;
    state = Browse;
    source = -1;
    FillOrganizeItemRows(group, groupRows, groupsWithRows);
    SortBySavedOrder(GetProgressRecord().work.orders, groupRows);
    rows = groupRows;
    KeepTabRows(rows, tab);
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
    nn::diag::LogVerbose(0, "kivo: item menu: row %d (item %u) picked up", row,
                         unsigned(rows[static_cast<size_t>(row)].id));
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
    for (const OrganizeItemRow& r : rows)
        order += (order.empty() ? "" : " ") + std::to_string(r.id);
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

void OrganizeItemListMenu::TakePointerDrag(const Framework::MenuInputState& in) {
    const Framework::MenuDrawObject* first = Pane(NameSerial);
    const Framework::MenuDrawObject* last = Pane(NameSerial + VisibleRows - 1);
    if (first == nullptr || first->IsDummy() || last == nullptr || last->IsDummy()) return;
    const Framework::MenuDrawObject::Rect top0 = first->GetPaneRect(true), top7 = last->GetPaneRect(true);
    const f32 pitch = VisibleRows > 1 ? (top7.y - top0.y) / static_cast<f32>(VisibleRows - 1) : top0.h;
    const f32 px = in.pointer.x, py = in.pointer.y;
    if (pointerDrag == 0) {
        const int row = RowAtPointer(px, py);
        if (row < 0) return;
        MoveCursor(row);
        PickUp(row);
        if (state != Arranging) return;
        grabOffset = top0.y + static_cast<f32>(row - top) * pitch - py;
        if (dragWindow == nullptr) {
            dragWindow = Framework::NewMenuWindow<OrganizeItemListDragDrop>();
            if (dragWindow != nullptr) {
                dragWindow->Open(0, nullptr);
                dragWindow->flags |= Framework::MenuWindowFlags::FromFactory;
            }
        }
        pointerDrag = 1;
        dragScroll.Reset();
        nn::diag::LogVerbose(0, "kivo: item menu: the pointer drags row %d", row);
        if (listener != nullptr) listener->SuspendCategoryPointerInput();
    }
    if ((in.pointer.release & Framework::PointerButton::Left) != 0 ||
        (in.pointer.hold & Framework::PointerButton::Left) == 0) {
        // Put down on the row under the pointer; off the rows the move is given up.
        const int row = RowAtPointer(px, py);
        EndPointerDrag();
        if (row < 0) {
            CancelArrange();
            return;
        }
        MoveArrangedRow(row);
        PutDown();
        return;
    }
    // The floating row keeps the list's column and follows the pointer within the list's reach.
    const f32 y = py + grabOffset;
    const f32 upper = top0.y - 10, lower = top7.y + top7.h + 17 - pitch;
    const int scroll =
        dragScroll.Step(y, upper, lower, top > 0, top + static_cast<int>(VisibleRows) < static_cast<int>(rows.size()));
    if (scroll != 0) {
        top += scroll;
        MoveArrangedRow(std::clamp(cursor + scroll, top, top + static_cast<int>(VisibleRows) - 1));
        nn::diag::LogVerbose(0, "kivo: item menu: the drag scrolls the list %s (top row %d)",
                             scroll < 0 ? "up" : "down", top);
    } else if (const int row = RowAtPointer(px, py); row >= 0) {
        MoveArrangedRow(row);
    }
    if (dragWindow != nullptr && cursor >= 0 && cursor < static_cast<int>(rows.size())) {
        const OrganizeItemRow& r = rows[static_cast<size_t>(cursor)];
        char counts[24];
        std::snprintf(counts, sizeof counts, "%d / %d", static_cast<int>(r.owned), static_cast<int>(r.equipped));
        dragWindow->Place(GetItemName(static_cast<ITEM_ID>(r.id), true, false), counts,
                          std::clamp(y, upper, lower) - top0.y);
    }
}

void OrganizeItemListMenu::EndPointerDrag() {
    if (pointerDrag != 0 && listener != nullptr) listener->ResumeCategoryPointerInput();
    pointerDrag = 0;
    dragScroll.Reset();
    if (dragWindow != nullptr) dragWindow->Conceal();
}

void OrganizeItemListMenu::Activate() {
    pointerDrag = 0;
    countdown = ActivateCountdown;
    if (state != RowCommands) state = Activating;
}

void OrganizeItemListMenu::Leave() {
    active = 0;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    countdown = ActivateCountdown;
    state = Leaving;
}

void OrganizeItemListMenu::OpenRowCommandMenu(int flag, i32 x, i32 y) {
    if (commandMenu == nullptr) {
        commandMenu = Framework::NewMenuWindow<OrgazieItemListCommand>();
        if (commandMenu == nullptr) return;
        commandMenu->Open(0, nullptr);
        commandMenu->flags |= Framework::MenuWindowFlags::FromFactory | Framework::MenuWindowFlags::LayoutPointer;
    }
    const int row = CursorRow();
    const u16 id = row >= 0 ? rows[static_cast<size_t>(row)].id : 0;
    ItemCommandEntry entries[5];
    const int n = BuildRowCommandList(group, GetItemRecord(static_cast<ITEM_ID>(id)).U8(2), id,
                                      GetProgressRecord().work.itemListView, flag != 0, entries);
    if (!commandMenu->OpenEntries(entries, n, x, y)) return;
    std::string shown;
    for (int i = 0; i < n; ++i)
        shown += (i == 0 ? "" : " ") + std::to_string(entries[i].value) + (entries[i].enabled != 0 ? "" : "(grey)") +
                 (entries[i].mark != 0 ? "(marked)" : "");
    nn::diag::LogVerbose(0, "kivo: item menu: the row commands of item %u: %s", unsigned(id), shown.c_str());
    if (listener != nullptr) listener->SuspendListPointerInput();
    state = RowCommands;
}

void OrganizeItemListMenu::TakeRowCommand() {
    if (commandMenu != nullptr && !commandMenu->Done()) return;
    state = Browse;
    const i32 chosen = commandMenu != nullptr ? commandMenu->chosen : 0;
    if (commandMenu != nullptr) commandMenu->chosen = 0;
    if (listener == nullptr) return;
    if (chosen == ItemCommand::CloseMenu)
        listener->OnListCancel();
    else if (chosen != 0)
        listener->OnCommand(chosen);
    else
        listener->ResumeListPointerInput();
}

void OrganizeItemListMenu::Draw() {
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
        std::snprintf(numbers[k], sizeof numbers[k], "%d / %d", static_cast<int>(r.owned),
                      static_cast<int>(r.equipped));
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
    if (msg.id == Id::Create) {
        // Under the root so that the command steps run every frame.
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        ShowOrganizeWindow(this, false);
    }
    if (msg.id == Id::Update) UpdateCommand();
    if (msg.id == CommandEventMsg && msg.param2 == reinterpret_cast<u64>(commandWindow) && commandWindow != nullptr)
        return OnCommandWindowEvent(static_cast<u32>(msg.param1));
    if (msg.id == Id::Destroy) {
        if (commandWindow != nullptr) {
            commandWindow->ownerWindow = nullptr;
            commandWindow->ForgetRows();
        }
        for (Framework::MenuWindow* w :
             {static_cast<Framework::MenuWindow*>(bar), static_cast<Framework::MenuWindow*>(fund),
              static_cast<Framework::MenuWindow*>(list), static_cast<Framework::MenuWindow*>(tabBar),
              static_cast<Framework::MenuWindow*>(commandWindow)})
            if (w != nullptr) Framework::MenuWindow::Destroy(w);
        commandWindow = nullptr;
        bar = nullptr;
        tabBar = nullptr;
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
        if (w->bar != nullptr) {
            w->bar->selectCallback = [w](MenuMainCategoryItemWork* item) {
                if (item != nullptr) w->SelectMainCategory(item->id);
            };
            w->bar->decideCallback = [w](MenuMainCategoryItemWork*) { w->ActivateList(); };
            w->bar->cancelCallback = [w](MenuMainCategoryItemWork*) { w->OnListCancel(); };
        }
        // The bar's capacity is the count it is made with: all the records.
        for (int i = 0; i < ItemMenuTabCount; ++i)
            w->tabs[i].id = i + 1;
        w->tabInfo.items = w->tabs;
        w->tabInfo.count = ItemMenuTabCount;
        w->tabBar = MenuSubCategory::Create(&w->tabInfo);
        w->tabInfo.count = 0;
        if (w->tabBar != nullptr) {
            w->tabBar->selectCallback = [w](MenuSubCategoryItemWork* tab) { w->OnTabChosen(tab); };
            // The tabs are layout buttons: their layout must see the pointer for a press to reach them.
            w->tabBar->flags |= Framework::MenuWindowFlags::LayoutPointer;
        }
        w->commandWindow = CreateMenuCommand(nullptr, w);
        if (w->commandWindow != nullptr) {
            if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
                Framework::MenuWindow::AddChild(root->root, w->commandWindow);
            w->commandWindow->SetPriority(CommandWindowPriority);
        }
    }
    OrganizeItemMenu* m = g_itemMenu;
    ShowOrganizeWindow(m, true);
    m->unit = shown;
    m->mode = openMode;
    m->mediator = owner;
    m->opened = 1;
    OrganizeItemListMenu* list = m->list;
    if (list == nullptr) return;
    // A close during a dialog left the list and the information window without the pointer.
    m->SetPointerInput(true);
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
    while (first < 4 && !list->groupsWithRows[first])
        ++first;
    for (u32 k = 0; k < 5; ++k)
        m->categories[k].enabled = list->groupsWithRows[k] ? 1 : 0;
    if (m->bar != nullptr) {
        m->bar->plateLift = PlateLift;
        const Framework::MenuDrawObject* anchor = list->Pane(OrganizeItemListMenu::CategoryBarAnchorSerial);
        const bool placed = anchor != nullptr && !anchor->IsDummy();
        const MainCategoryOpenInfo info{m->categories, 5, 5, static_cast<i16>(placed ? anchor->GetPositionX() : 0),
                                        static_cast<i16>(placed ? anchor->GetPositionY() : 0)};
        m->bar->Setup(info, false, true);
    }
    ShowOrganizeWindow(list, true);
    list->active = 1;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), list);
    for (i32& t : m->rememberedTab)
        t = -1;
    nn::diag::LogVerbose(0, "kivo: item menu: opens in mode %d, funds %u", int(openMode), unsigned(g_army.money));
    m->SelectMainCategory(first);
    list->Activate();
}

void OrganizeItemMenu::SelectMainCategory(i32 index) {
    if (list == nullptr) return;
    index = std::clamp(index, 0, 4);
    if (bar != nullptr) {
        bar->SetCursor(index);
        bar->OnProcessSelect(static_cast<u32>(index), MenuMainCategory::RefreshPlate);
    }
    list->Fill(index, rememberedTab[index]);
    nn::diag::LogVerbose(0, "kivo: item menu: main category %d \"%s\" lists %u items", int(index),
                         GetMenuText(CategoryNames[index]), unsigned(list->rows.size()));
    RefreshTabs();
    ShowRowInfo(list->CursorRow());
}

void OrganizeItemMenu::RefreshTabs() {
    if (list == nullptr || tabBar == nullptr) return;
    tabCount = BuildItemMenuTabs(list->groupRows, tabs);
    if (tabCount == 0) {
        // Parked, not closed: hiding it at once would close it for good.
        tabBar->SetActive(false, false);
        Framework::MenuWindow::Hide(tabBar, false);
        Framework::MenuWindow::SetEnable(tabBar, false);
        nn::diag::LogVerbose(0, "kivo: item tabs: none for main category %d", int(list->group));
        return;
    }
    int index = 0;
    for (int i = 0; i < tabCount; ++i)
        if (tabs[i].id == list->tab) index = i;
    const Framework::MenuDrawObject* anchor = list->Pane(OrganizeItemListMenu::TabAnchorSerial);
    tabInfo.items = tabs;
    tabInfo.count = static_cast<u16>(tabCount);
    tabInfo.visible = static_cast<i16>(std::min(tabCount, 5));
    tabInfo.x = anchor != nullptr && !anchor->IsDummy() ? static_cast<u16>(std::max(anchor->GetPositionX(), 0)) : 0;
    tabInfo.y = anchor != nullptr && !anchor->IsDummy() ? static_cast<u16>(std::max(anchor->GetPositionY(), 0)) : 0;
    tabInfo.anchor = 0;
    // The tabs are icons only: the current tab's plate names it.
    tabBar->Open(tabInfo, true, true);
    tabBar->SetInitialIndexById(tabCount, tabs[index].id);
    Framework::MenuWindow::SetEnable(tabBar, true);
    // An input window, so that a press on a tab reaches it; its pointer flag follows the menu's.
    tabBar->SetActive(true, true);
    std::string ids;
    for (int i = 0; i < tabCount; ++i)
        ids += (i > 0 ? " " : "") + std::to_string(tabs[i].id);
    nn::diag::LogVerbose(0, "kivo: item tabs: main category %d has %d tabs (%s), on tab %d", int(list->group), tabCount,
                         ids.c_str(), int(tabs[index].id));
}

void OrganizeItemMenu::StepTab(int step) {
    if (tabBar == nullptr || tabCount <= 1 || step == 0) return;
    if (!(step < 0 ? tabBar->SelectPrev() : tabBar->SelectNext())) return;
    OnTabChosen(tabBar->GetSelectedData());
}

void OrganizeItemMenu::OnTabChosen(MenuSubCategoryItemWork* tab) {
    if (list == nullptr || tab == nullptr) return;
    const i32 group = list->group;
    rememberedTab[group] = tab->id;
    list->Fill(group, tab->id);
    nn::diag::LogVerbose(0, "kivo: item tabs: tab %d \"%s\" lists %u items", int(tab->id),
                         tab->name != nullptr ? tab->name : "", unsigned(list->rows.size()));
    ShowRowInfo(list->CursorRow());
}

int OrganizeItemMenu::MainCategoryAtPointer(f32 x, f32 y) {
    return bar != nullptr ? bar->ItemAtPointer(x, y) : -1;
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

void OrganizeItemMenu::OnListLeave() {
    if (opened == 0 || bar == nullptr) {
        Close();
        return;
    }
    // The bar takes the pad; its decide gives it back to the list, its cancel closes the menu.
    barFocused = 1;
    bar->padNavigation = 1;
    bar->flags |= Framework::MenuWindowFlags::InputCapable;
    bar->SetInputAccept(true);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), bar);
    nn::diag::LogVerbose(0, "kivo: item menu: the main categories take the pad (on %d)", int(bar->Cursor()));
}

void OrganizeItemMenu::ActivateList() {
    if (list == nullptr || opened == 0) return;
    if (bar != nullptr && barFocused != 0) Framework::PopMenuFocus(Framework::CurrentFocusStack(), bar);
    barFocused = 0;
    list->active = 1;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), list);
    list->Activate();
    nn::diag::LogVerbose(0, "kivo: item menu: the list takes the pad back (main category %d)", int(list->group));
    ShowRowInfo(list->CursorRow());
}

void OrganizeItemMenu::OnListCancel() {
    (void)Framework::PlayMenuSe(SeClosed);
    Close();
}

void OrganizeItemMenu::Close() {
    if (opened == 0) return;
    opened = 0;
    CloseItemCommands();
    EndCommand(false);
    if (bar != nullptr && barFocused != 0) Framework::PopMenuFocus(Framework::CurrentFocusStack(), bar);
    barFocused = 0;
    // The resident information window keeps its pointer for the lists beside it.
    for (Framework::MenuWindow* w :
         {static_cast<Framework::MenuWindow*>(bar), static_cast<Framework::MenuWindow*>(tabBar)})
        if (w != nullptr) w->SetInputAccept(false);
    ShowOrganizeWindow(this, false);
    if (list != nullptr) {
        list->active = 0;
        Framework::PopMenuFocus(Framework::CurrentFocusStack(), list);
        ShowOrganizeWindow(list, false);
    }
    if (bar != nullptr && bar->Cursor() >= 0)
        bar->UpdateNamePlates(static_cast<u32>(bar->Cursor()), MenuMainCategory::ClosePlate);
    if (fund != nullptr) (void)Framework::MenuWindow::SoftClose(fund, false);
    if (tabBar != nullptr) {
        tabBar->SetActive(false, false);
        Framework::MenuWindow::Hide(tabBar, false);
        Framework::MenuWindow::SetEnable(tabBar, false);
    }
    OrganizeItemInfo::Close(false);
    MenuHelp::Release(bar);
    MenuHelp::Release(this);
    nn::diag::LogVerbose(0, "kivo: item menu: closes");
    if (mediator != nullptr) mediator->OnItemMenuEnd();
}

bool OrganizeItemMenu::HitTest(bool listOnly, f32 x, f32 y) {
    if (list == nullptr || opened == 0) return false;
    // The list's place: from its first row's name to its last row's counts, rows shown or not.
    const Framework::MenuDrawObject* first = list->Pane(OrganizeItemListMenu::NameSerial);
    const Framework::MenuDrawObject* last =
        list->Pane(OrganizeItemListMenu::NumberSerial + OrganizeItemListMenu::VisibleRows - 1);
    if (first != nullptr && !first->IsDummy() && last != nullptr && !last->IsDummy()) {
        const Framework::MenuDrawObject::Rect a = first->GetPaneRect(true), b = last->GetPaneRect(true);
        if (x >= a.x && y >= a.y && x < b.x + b.w && y < b.y + b.h) return true;
    }
    if (listOnly) return false;
    return MainCategoryAtPointer(x, y) >= 0 || OrganizeItemInfo::HitTestWindow(x, y);
}

void OrganizeItemMenu::OpenRowCommands(int row) {
    if (mode != 5 || list == nullptr) return;
    hasTarget = row >= 0 ? 1 : 0;
    target = row >= 0 ? list->rows[static_cast<size_t>(row)] : OrganizeItemRow{};
    // Beside the cursor row; the top-left of the list without one.
    i32 x = 0, y = 0;
    const Framework::MenuDrawObject* at =
        list->Pane(OrganizeItemListMenu::NameSerial + static_cast<u32>(std::max(0, row - list->top)));
    if (at != nullptr && !at->IsDummy()) {
        const Framework::MenuDrawObject::Rect r = at->GetPaneRect(true);
        x = static_cast<i32>(r.x + r.w);
        y = static_cast<i32>(r.y);
    }
    list->OpenRowCommandMenu(0, x, y);
}

void OrganizeItemMenu::OnCommand(i32 id) {
    if (list == nullptr) return;
    const int row = list->CursorRow();
    hasTarget = row >= 0 ? 1 : 0;
    target = row >= 0 ? list->rows[static_cast<size_t>(row)] : OrganizeItemRow{};
    nn::diag::LogVerbose(0, "kivo: item menu: command %d for item %u", int(id), unsigned(target.id));
    if (RunCommand(id)) (void)Framework::PlayMenuSe(OrganizeItemListMenu::SeCommit);
    // The row command menu is gone: its command ends without reopening a command window.
    if (step != Idle) commandsNeedRebuild = 0;
    if (step == Idle) ResumeListPointerInput();
}

void OrganizeItemMenu::SetPointerInput(bool on) {
    Framework::MenuWindow* windows[4] = {list, tabBar, bar, OrganizeItemInfo::Instance()};
    for (Framework::MenuWindow* w : windows)
        if (w != nullptr) w->SetInputAccept(on);
    pointerInput = on ? 1 : 0;
}

void OrganizeItemMenu::SuspendListPointerInput() {
    const bool was = pointerInput != 0;
    SetPointerInput(false);
    if (was) nn::diag::LogVerbose(0, "kivo: item menu: the list and the information window lose the pointer");
}

void OrganizeItemMenu::ResumeListPointerInput() {
    const bool was = pointerInput != 0;
    SetPointerInput(true);
    if (list == nullptr || opened == 0 || was) return;
    const int row = list->CursorRow();
    const char* help =
        row >= 0 ? GetItemText(nullptr, static_cast<ITEM_ID>(list->rows[static_cast<size_t>(row)].id)) : nullptr;
    if (help != nullptr && help[0] != 0)
        MenuHelp::SetText(this, 0, help, 255, false);
    else
        MenuHelp::Release(this);
    nn::diag::LogVerbose(0, "kivo: item menu: the list and the information window take the pointer again (%s)",
                         help != nullptr && help[0] != 0 ? "the row help shown" : "no help");
}

void OrganizeItemMenu::OpenItemCommands() {
    if (list == nullptr || commandWindow == nullptr || step != Idle) return;
    const int row = list->CursorRow();
    hasTarget = row >= 0 ? 1 : 0;
    target = row >= 0 ? list->rows[static_cast<size_t>(row)] : OrganizeItemRow{};
    BuildItemCommands();
}

void OrganizeItemMenu::BuildItemCommands() {
    if (commandWindow == nullptr) return;
    const u16 id = hasTarget != 0 ? target.id : 0;
    itemCommandCount = BuildItemCommandList(mode, id, itemCommands);
    for (int i = 0; i < itemCommandCount; ++i) {
        Framework::ContextMenuInfo& item = commandInfos[i];
        item.Clear();
        // The text look-up hands out a shared buffer: the rows keep copies.
        std::snprintf(commandLabels[i], sizeof commandLabels[i], "%s", GetMenuText(itemCommands[i].textId, 0));
        std::snprintf(commandHelps[i], sizeof commandHelps[i], "%s", GetMenuText(itemCommands[i].textId, 1));
        item.label = commandLabels[i];
        item.helpText = commandHelps[i];
        item.value = itemCommands[i].value;
        item.enabled = itemCommands[i].enabled;
    }
    MenuCommandOpenInfo info;
    info.styleFlags = MenuCommand::DefaultStyle;
    info.owner = this;
    info.rows = commandInfos;
    info.rowCount = static_cast<u16>(itemCommandCount);
    info.displayedRows = static_cast<u16>(itemCommandCount);
    SuspendListPointerInput();
    commandWindow->flags |= Framework::MenuWindowFlags::AcceptsInput;
    if (commandWindow->live != 0) {
        commandWindow->info = info;
        commandWindow->RebuildList();
        commandWindow->UpdateCursorHighlight();
    } else {
        commandWindow->OpenWithParam(info, true);
    }
    // Beside the list's command button rather than at the layout's own place.
    commandWindow->PlaceLayoutRoot(CommandWindowX, CommandWindowY);
    std::string shown;
    for (int i = 0; i < itemCommandCount; ++i)
        shown += (i == 0 ? "" : " ") + std::to_string(itemCommands[i].value) +
                 (itemCommands[i].enabled != 0 ? "" : "(grey)");
    nn::diag::LogVerbose(0, "kivo: item menu: the item command window for item %u: %s", unsigned(id), shown.c_str());
}

Framework::MenuWindow* OrganizeItemMenu::PadFocusWindow() {
    if (commandWindow != nullptr && commandWindow->live != 0) return commandWindow;
    if (barFocused != 0 && bar != nullptr) return bar;
    return list;
}

void OrganizeItemMenu::CloseItemCommands() {
    commandsNeedRebuild = 0;
    if (commandWindow == nullptr || commandWindow->live == 0) return;
    commandWindow->CloseCommand(-1, true, false);
    nn::diag::LogVerbose(0, "kivo: item menu: the item command window closes");
}

u64 OrganizeItemMenu::OnCommandWindowEvent(u32 code) {
    const int row = commandWindow->cursorRow;
    const bool valid = row >= 0 && row < itemCommandCount;
    switch (code) {
    case CommandCode::Decide: {
        if (!valid || step != Idle) return DecideRefuse;
        const i32 id = itemCommands[row].value;
        nn::diag::LogVerbose(0, "kivo: item menu: the item command window runs %d for item %u", int(id),
                             unsigned(hasTarget != 0 ? target.id : 0));
        if (RunCommand(id)) {
            (void)Framework::PlayMenuSe(OrganizeItemListMenu::SeCommit);
            // The views keep the window, its greying taken again.
            BuildItemCommands();
            return DecideKeep;
        }
        if (opened == 0) return DecideClose;
        if (step == Idle) {
            ResumeListPointerInput();
            return DecideClose;
        }
        return DecideClose;
    }
    case CommandCode::Cancel:
        commandsNeedRebuild = 0;
        nn::diag::LogVerbose(0, "kivo: item menu: the item command window closes");
        ResumeListPointerInput();
        return 0;
    case CommandCode::DisabledDecide: {
        if (!valid) return 0;
        const i32 text = ItemCommandHelpText(itemCommands[row].value, hasTarget != 0 ? target.id : 0);
        if (text == 0) return 0;
        (void)ShowMenuTextHelp(text, nullptr);
        nn::diag::LogVerbose(0, "kivo: item menu: command %d is greyed for item %u: help %d \"%s\"",
                             int(itemCommands[row].value), unsigned(hasTarget != 0 ? target.id : 0), int(text),
                             GetMenuText(text));
        return 0;
    }
    default:
        return 0;
    }
}

void OrganizeItemMenu::SuspendCategoryPointerInput() {
    if (categoryInputSuspended != 0) return;
    Framework::MenuWindow* windows[3] = {tabBar, OrganizeItemInfo::Instance(), bar};
    u8 held = 0;
    for (int i = 0; i < 3; ++i) {
        Framework::MenuWindow* w = windows[i];
        if (w == nullptr || (w->flags & Framework::MenuWindowFlags::AcceptsInput) == 0) continue;
        held |= static_cast<u8>(1u << i);
        w->SetInputAccept(false);
        w->ResetLayoutPointerInput();
    }
    // Bit 7 marks the suspension even when no window had input to take away.
    categoryInputSuspended = static_cast<u8>(held | 0x80);
    static constexpr const char* Names[3] = {"the tabs", "the information", "the categories"};
    std::string names;
    for (int i = 0; i < 3; ++i)
        if ((held & (1u << i)) != 0) names += (names.empty() ? "" : ", ") + std::string(Names[i]);
    nn::diag::LogVerbose(0, "kivo: item menu: while the row is carried the pointer leaves out: %s",
                         names.empty() ? "nothing" : names.c_str());
}

void OrganizeItemMenu::ResumeCategoryPointerInput() {
    if (categoryInputSuspended == 0) return;
    Framework::MenuWindow* windows[3] = {tabBar, OrganizeItemInfo::Instance(), bar};
    for (int i = 0; i < 3; ++i)
        if (windows[i] != nullptr && (categoryInputSuspended & (1u << i)) != 0) windows[i]->SetInputAccept(true);
    categoryInputSuspended = 0;
    nn::diag::LogVerbose(0, "kivo: item menu: the windows beside the list take the pointer again");
}

bool OrganizeItemMenu::RunCommand(i32 id) {
    if (mode != 5) return false;
    switch (id) {
    case ItemCommand::Sort:
        sortKind = ItemSortKind(hasTarget != 0 ? target.id : 0, 0);
        step = SortOpen;
        return false;
    case ItemCommand::Sell:
        if (hasTarget == 0 || !CanSellItemCommand(target.id)) return false;
        messageId = 2;
        commandsNeedRebuild = 1;
        step = SellOpen;
        SuspendListPointerInput();
        return false;
    case ItemCommand::TakeOffAll: {
        if (hasTarget == 0 || target.id == 0) return false;
        static char name[128];
        std::snprintf(name, sizeof name, "%s", GetItemName(static_cast<ITEM_ID>(target.id), true, false));
        messageId = TakeOffConfirm;
        commandsNeedRebuild = 1;
        SuspendListPointerInput();
        OpenConfirmMessage(TakeOffConfirm, name, nullptr, nullptr, nullptr);
        confirmAnswer = -1;
        step = ConfirmWait;
        return false;
    }
    case ItemCommand::ViewCounts:
    case ItemCommand::ViewPlain:
        GetProgressRecord().work.itemListView = id == ItemCommand::ViewCounts ? 1 : 0;
        ResumeListPointerInput();
        RefreshCategory();
        nn::diag::LogVerbose(0, "kivo: item menu: the list view option is %d",
                             int(GetProgressRecord().work.itemListView));
        return true;
    case 315:
        OnListCancel();
        return false;
    default:
        return false;
    }
}

void OrganizeItemMenu::EndCommand(bool resume) {
    step = Idle;
    messageId = 0;
    confirmAnswer = -1;
    if (resume) ResumeListPointerInput();
    if (commandsNeedRebuild != 0) {
        commandsNeedRebuild = 0;
        BuildItemCommands();
    }
}

namespace {

// The sale's preview: the funds window counts towards what the sale brings.
void PreviewSale(i32 remaining, i32 total, u8 choice, void* user) {
    auto* fund = static_cast<MenuWarFund*>(user);
    const u32 shown = SellMoneyPreview(g_army.money, remaining, total, choice);
    if (fund != nullptr) fund->SetMoney(shown);
    nn::diag::LogVerbose(0, "kivo: item menu: the funds window previews %u", unsigned(shown));
}

} // namespace

void OrganizeItemMenu::UpdateCommand() {
    switch (step) {
    case ConfirmWait:
        switch (GetConfirmWindowState()) {
        case MenuConfirmWindow::Finished:
            confirmAnswer = GetConfirmWindowCursor();
            CloseConfirmWindow();
            break;
        case MenuConfirmWindow::Closed:
            nn::diag::LogVerbose(0, "kivo: item menu: confirm %d answered %d", int(messageId), int(confirmAnswer));
            if (confirmAnswer == 0 && messageId == TakeOffConfirm) TakeOffAllUnits();
            EndCommand(true);
            break;
        default:
            break;
        }
        break;
    case SortOpen:
        if (OpenPopupWindow7(sortKind) == nullptr) {
            EndCommand(true);
            break;
        }
        SuspendListPointerInput();
        nn::diag::LogVerbose(0, "kivo: item menu: the sort dialog opens (sort kind %d)", int(sortKind));
        step = SortWait;
        break;
    case SortWait: {
        if (OrganizeSortInstance != nullptr && OrganizeSortInstance->State() != SortDialogModel::Finished) break;
        // The target's own order: the category-34 order, else its id block's item order.
        SetCurrentSortKind(sortKind);
        const u16 id = hasTarget != 0 ? target.id : 0;
        if (id != 0 && GetItemRecord(static_cast<ITEM_ID>(id)).U8(2) == 34)
            SortCategory34List();
        else
            SortOwnedItemList(id / 1000);
        RefreshCategory();
        ResumeListPointerInput();
        if (OrganizeSortInstance != nullptr) ClosePopupWindow7(0);
        std::string order;
        if (list != nullptr)
            for (const OrganizeItemRow& r : list->rows)
                order += (order.empty() ? "" : " ") + std::to_string(r.id);
        nn::diag::LogVerbose(0, "kivo: item menu: sorted by kind %d; the order: %s", int(sortKind), order.c_str());
        EndCommand(true);
        break;
    }
    case SellOpen: {
        ShopBuySell* dialog = OpenShopQuantityDialog(ShopQuantitySell, target.id, true, 1, false);
        if (dialog == nullptr) {
            EndCommand(true);
            break;
        }
        dialog->onCount = PreviewSale;
        dialog->countUser = fund;
        if (fund != nullptr) fund->SetMoney(g_army.money);
        nn::diag::LogVerbose(0, "kivo: item menu: the sale of item %u asks how many (up to %d), funds %u",
                             unsigned(target.id), int(dialog->maximum), unsigned(g_army.money));
        step = SellWait;
        break;
    }
    case SellWait: {
        ShopBuySell* dialog = g_shopQuantityDialog;
        if (dialog != nullptr && dialog->step != ShopBuySell::Closed) break;
        const i32 count = dialog != nullptr ? dialog->quantity : 0;
        const i32 choice = dialog != nullptr ? dialog->kind : 0;
        CloseShopQuantityDialog();
        if (count < 0) {
            if (fund != nullptr) fund->SetMoney(g_army.money);
            nn::diag::LogVerbose(0, "kivo: item menu: the sale is cancelled");
            EndCommand(true);
            break;
        }
        const u32 before = g_army.money;
        const ITEM_ID id = static_cast<ITEM_ID>(target.id);
        const bool sold = choice == ShopQuantitySellMoney ? SellItemsAtSecondRate(g_army, g_gameProgress, id, count)
                                                          : SellItems(g_army, g_gameProgress, id, count);
        nn::diag::LogVerbose(0, "kivo: item menu: %d of item %u %s: funds %u -> %u", int(count), unsigned(target.id),
                             sold ? "sold" : "not sold", unsigned(before), unsigned(g_army.money));
        // The last copies sold at the second rate leave nothing for the command window.
        if (sold && choice == ShopQuantitySellMoney && !HasItem(g_army, target.id)) CloseItemCommands();
        EndCommand(true);
        RefreshCategory();
        if (list != nullptr) ShowRowInfo(list->CursorRow());
        if (fund != nullptr) fund->SetMoney(g_army.money);
        break;
    }
    default:
        break;
    }
}

void OrganizeItemMenu::TakeOffAllUnits() {
    const u16 id = target.id;
    const bool changed = RemoveItemFromAllUnits(id);
    (void)Framework::PlayMenuSe(SeTakenOff);
    if (changed) {
        RefreshCategory();
        if (list != nullptr) ShowRowInfo(list->CursorRow());
    }
    nn::diag::LogVerbose(0, "kivo: item menu: item %u comes off every unit (%s)", unsigned(id),
                         changed ? "taken off" : "none wore it");
}

void OrganizeItemMenu::RefreshCategory() {
    if (list == nullptr) return;
    const int keepTop = list->top;
    const u16 keep = hasTarget != 0 ? target.id : 0;
    list->Fill(list->group, list->tab);
    for (size_t i = 0; i < list->rows.size(); ++i)
        if (list->rows[i].id == keep) list->cursor = static_cast<int>(i);
    if (list->cursor >= static_cast<int>(list->rows.size())) list->cursor = std::max(0, int(list->rows.size()) - 1);
    list->top = std::min(keepTop, list->cursor);
    if (list->cursor >= list->top + static_cast<int>(OrganizeItemListMenu::VisibleRows))
        list->top = list->cursor - static_cast<int>(OrganizeItemListMenu::VisibleRows) + 1;
    list->Draw();
}

void OrganizeItemMenu::Destroy() {
    OrganizeItemMenu* m = g_itemMenu;
    if (m == nullptr) return;
    g_itemMenu = nullptr;
    Framework::MenuWindow::Destroy(m);
}

} // namespace Kivo::Application
