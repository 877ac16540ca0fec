#include "kivo/application/shop/ShopBlendItemInfo.h"

#include <algorithm>
#include <cstdio>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/application/shop/ShopBlendWindows.h"
#include "kivo/application/shop/ShopMenu.h"
#include "kivo/application/shop/ShopTradeSequences.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

ShopBlendItemInfo* g_shopBlendItemInfo = nullptr;

namespace {

constexpr int ShopLayout = 8, TreeEntry = 10;
constexpr i32 HeaderHelp = 7368, RowHelp = 7370;
constexpr i32 RowSound = 1, LevelSound = 24;
constexpr u32 FullNotice = 1, CannotMakeNotice = 3;
constexpr u32 ShoulderLeft = 0x40, ShoulderRight = 0x80;
constexpr u8 TreeDimAlpha = 128;

Framework::MenuDrawObject* Pane(Framework::MenuWindow* w, u32 serial) {
    return ShopPaneBySerial(w, serial);
}

const char* NameOf(u16 id) {
    return GetItemName(static_cast<ITEM_ID>(id), true, false);
}

} // namespace

void ShopBlendItemInfo::SetRoot(u16 item) {
    root = item;
    levels[0] = Level{item, 1, 1};
    SetLevel(item, 0);
    nn::diag::LogVerbose(0, "kivo: shop: the recipe tree opens on %u with %u ingredient(s), cursor on row %d",
                         unsigned(item), unsigned(rowCount), static_cast<int>(rowCursor));
}

void ShopBlendItemInfo::SetLevel(u16 item, i32 index) {
    index = std::clamp(index, 0, MaxLevels - 1);
    depth = static_cast<i8>(index + 1);
    breadcrumb = static_cast<i8>(index);
    levels[index].id = item;
    for (i32 k = index + 1; k < MaxLevels; ++k) {
        levels[k] = Level{0, 1, 1};
    }
    rowCursor = 0;
    Rebuild();
    SelectFirstRow();
}

bool ShopBlendItemInfo::DrillDown(u16 id, i32 required, i32 shortfall) {
    // A drill from a level above the deepest replaces the levels below it.
    const i32 at = breadcrumb + 1;
    if (at >= MaxLevels) {
        nn::diag::LogVerbose(0, "kivo: shop: the recipe tree is at its deepest level (%d)",
                             static_cast<int>(MaxLevels));
        return false;
    }
    levels[at] = Level{id, required, shortfall};
    for (i32 k = at + 1; k < MaxLevels; ++k) {
        levels[k] = Level{0, 1, 1};
    }
    depth = static_cast<i8>(at + 1);
    breadcrumb = static_cast<i8>(at);
    rowCursor = 0;
    Rebuild();
    SelectFirstRow();
    (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
    nn::diag::LogVerbose(0, "kivo: shop: the recipe tree drills into %u (%d needed, %d short): level %d of %d",
                         unsigned(id), static_cast<int>(required), static_cast<int>(shortfall),
                         static_cast<int>(breadcrumb + 1), static_cast<int>(depth));
    return true;
}

void ShopBlendItemInfo::Back(bool force) {
    if (state == Confirming) {
        CloseConfirmWindow();
        if (g_currentShopMenu != nullptr) {
            g_currentShopMenu->CloseShopMessage();
        }
        state = InputOpen;
        if (g_shopBlendInput != nullptr) {
            g_shopBlendInput->step = ShopBlendInput::Opened;
        }
        return;
    }
    if (state == InputOpen && g_shopBlendInput != nullptr && g_shopBlendInput->step != ShopBlendInput::Done) {
        CloseShopBlendInput();
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        state = Browsing;
        return;
    }
    if (breadcrumb == 0 || force) {
        closed = 1;
        ClosePointerPlate();
        (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
        nn::diag::LogVerbose(0, "kivo: shop: the recipe tree is closed");
        return;
    }
    --breadcrumb;
    rowCursor = 0;
    Rebuild();
    SelectFirstRow();
    (void)Framework::PlayMenuSe(Framework::MenuSe::Cancel);
    nn::diag::LogVerbose(0, "kivo: shop: the recipe tree steps back to %u (level %d of %d)", unsigned(CurrentItem()),
                         static_cast<int>(breadcrumb + 1), static_cast<int>(depth));
}

void ShopBlendItemInfo::Refresh() {
    state = Browsing;
    Rebuild();
    SelectFirstRow();
}

void ShopBlendItemInfo::Rebuild() {
    const u16 item = CurrentItem();
    const bool belowRoot = breadcrumb > 0;
    selectable[0] = belowRoot ? 1 : 0;
    Framework::MenuDrawObject* name = Pane(this, HeaderNameSerial);
    Framework::SetDrawObjectText(name, NameOf(item));
    name->SetAlpha(belowRoot ? 255 : TreeDimAlpha);
    const ShopTables t = CurrentShopTables();
    Pane(this, CannotBlendSerial)->SetVisible(belowRoot && CountAffordableBlends(t, g_army, item, -1) == 0, true);
    const u16 linked = GetItemAttr120(static_cast<ITEM_ID>(item));
    Framework::MenuDrawObject* line = Pane(this, HeaderLineSerial);
    line->SetVisible(linked != 0, true);
    if (linked != 0) {
        Framework::SetDrawObjectText(line, NameOf(linked));
    }
    // The breadcrumb: one box a level, the current one full.
    Pane(this, BreadcrumbGroupSerial)->SetVisible(depth > 1, true);
    for (i32 k = 0; k < MaxLevels; ++k) {
        Framework::MenuDrawObject* box = Pane(this, BreadcrumbSerial + static_cast<u32>(k));
        box->SetVisible(depth > 1 && k < depth, true);
        box->SetAlpha(k == breadcrumb ? 255 : TreeDimAlpha);
    }
    ShowNamePlates();
    char at[16];
    std::snprintf(at, sizeof at, "%d/%d", static_cast<int>(breadcrumb + 1), static_cast<int>(depth));
    Framework::SetDrawObjectText(Pane(this, DepthSerial), at);

    RecipeMaterial m[4];
    u16 recipe[4];
    GetBlendRecipe(item, recipe);
    rowCount = CollectRecipeMaterials(m, recipe);
    for (u32 k = 0; k < Rows; ++k) {
        const bool here = k < rowCount;
        for (u32 j = 1; j < 5; ++j) {
            Pane(this, RowPane(k, j))->SetVisible(here, true);
        }
        selectable[k + 1] = 0;
        rows[k] = Row{};
        if (!here) {
            continue;
        }
        Row& r = rows[k];
        r.id = m[k].id;
        r.required = m[k].amount;
        r.available = GetFreeCount(g_army, r.id);
        r.shortfall = r.available < r.required ? r.required - r.available : 1;
        u16 own[4];
        GetBlendRecipe(r.id, own);
        RecipeMaterial sub[4];
        r.flags = CollectRecipeMaterials(sub, own) == 0 ? 1 : 0;
        const u16 link = GetItemAttr120(static_cast<ITEM_ID>(r.id));
        const bool drillable = link != 0 && GetStock(g_army.stock, link) != 0;
        selectable[k + 1] = drillable ? 1 : 0;
        Framework::SetDrawObjectText(Pane(this, RowPane(k, 1)), NameOf(r.id));
        SetShopNumber(Pane(this, RowPane(k, 2)), r.required);
        SetShopNumber(Pane(this, RowPane(k, 3)), r.available);
        Pane(this, RowPane(k, 4))->SetVisible(!IsSoldInShop(t, r.id), true);
        for (u32 j = 1; j < 4; ++j) {
            Pane(this, RowPane(k, j))->SetAlpha(drillable ? 255 : TreeDimAlpha);
        }
    }
}

void ShopBlendItemInfo::SelectFirstRow() {
    for (i32 turn = 0; turn <= static_cast<i32>(Rows); ++turn) {
        if (selectable[rowCursor] != 0) {
            break;
        }
        rowCursor = (rowCursor + 1) % static_cast<i32>(Rows + 1);
    }
    ShowHelpText();
    HighlightRow();
}

bool ShopBlendItemInfo::MoveRow(bool down, bool wrap) {
    constexpr i32 n = static_cast<i32>(Rows + 1);
    i32 at = rowCursor;
    for (i32 step = 1; step < n; ++step) {
        at += down ? 1 : -1;
        if (wrap) {
            at = (at + n) % n;
        } else if (at < 0 || at >= n) {
            return false;
        }
        if (selectable[at] != 0) {
            rowCursor = at;
            return true;
        }
    }
    return false;
}

void ShopBlendItemInfo::HighlightRow() {
    Pane(this, HeaderButtonSerial)->SetVisible(rowCursor == 0 && selectable[0] != 0, true);
    for (u32 k = 0; k < Rows; ++k) {
        Pane(this, RowPane(k, 0))->SetVisible(rowCursor == static_cast<i32>(k + 1), true);
    }
}

void ShopBlendItemInfo::ShowHelpText() {
    if (open != 0) {
        MenuHelp::SetText(this, 0, GetMenuText(rowCursor == 0 ? HeaderHelp : RowHelp, 1), 255, false);
        // A cursor not yet on a selectable entry has no plate.
        if (selectable[std::clamp<i32>(rowCursor, 0, static_cast<i32>(Rows))] != 0) {
            PlacePointerPlate(rowCursor);
        } else {
            ClosePointerPlate();
        }
    }
}

namespace {

void ClosePlate(MenuNameWindow* p) {
    if (p != nullptr && p->closed == 0) {
        Framework::MenuWindow::Hide(p, false);
        p->closed = 1;
    }
}

void DestroyPlate(MenuNameWindow*& p) {
    if (p != nullptr) {
        Framework::MenuWindow::Destroy(p);
        p = nullptr;
    }
}

} // namespace

void ShopBlendItemInfo::PlacePointerPlate(i32 row) {
    const Framework::MenuDrawObject* anchor = Pane(this, row == 0 ? HeaderPlateAnchorSerial : RowPlateAnchorSerial);
    if (pointerPlate == nullptr || anchor == nullptr || anchor->IsDummy()) {
        return;
    }
    // Rows stand one row height apart from the first row's anchor.
    const Framework::MenuDrawObject* first = Pane(this, RowPane(0, 0));
    const Framework::MenuDrawObject* second = Pane(this, RowPane(1, 0));
    const f32 step = second->y - first->y;
    const f32 y = anchor->y + (row > 1 ? step * static_cast<f32>(row - 1) : 0.0f);
    const char* text = GetMenuText(row == 0 ? HeaderHelp : RowHelp, 1);
    pointerPlate->SetName(text);
    pointerPlate->SetPosition(static_cast<short>(anchor->x), static_cast<short>(y), false, true);
    pointerPlate->SetType(0, 0);
    nn::diag::LogVerbose(0, "kivo: shop: the recipe tree: the pointer plate stands by entry %d at (%d, %d): \"%s\"",
                         static_cast<int>(row), static_cast<int>(anchor->x), static_cast<int>(y), text);
}

void ShopBlendItemInfo::ClosePointerPlate() {
    ClosePlate(pointerPlate);
}

void ShopBlendItemInfo::ShowNamePlates() {
    if (depth <= 1) {
        ClosePlate(namePlates[0]);
        ClosePlate(namePlates[1]);
        return;
    }
    plateToggle ^= 1;
    MenuNameWindow* p = namePlates[plateToggle];
    ClosePlate(namePlates[plateToggle ^ 1]);
    const Framework::MenuDrawObject* box = Pane(this, BreadcrumbSerial + static_cast<u32>(breadcrumb));
    if (p == nullptr || box == nullptr || box->IsDummy()) {
        return;
    }
    const char* name = NameOf(CurrentItem());
    const short x = static_cast<short>(box->x), y = static_cast<short>(box->y + box->h + 4);
    p->SetName(name);
    p->SetPosition(x, y, false, true);
    p->SetType(0, 0);
    nn::diag::LogVerbose(0, "kivo: shop: the recipe tree: name plate %u shows \"%s\" at (%d, %d)", unsigned(plateToggle),
                         name, static_cast<int>(x), static_cast<int>(y));
}

u32 ShopBlendItemInfo::DecideRow(i32 row) {
    if (row < 0 || row > static_cast<i32>(Rows) || selectable[row] == 0) {
        return 0;
    }
    if (row > 0) {
        const Row& r = rows[row - 1];
        if ((r.flags & 1) != 0) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
            return 0;
        }
        (void)DrillDown(r.id, r.required, r.shortfall);
        return 0;
    }
    const u16 item = CurrentItem();
    u32 notice = 0;
    if (GetStock(g_army.stock, item) >= 999) {
        notice = FullNotice;
    } else if (CountAffordableBlends(CurrentShopTables(), g_army, item, -1) == 0) {
        notice = CannotMakeNotice;
    }
    if (notice != 0) {
        (void)Framework::PlayMenuSe(Framework::MenuSe::Error);
        if (g_currentShopMenu != nullptr) {
            g_currentShopMenu->ShowNotice(notice);
        }
        waiting = 1;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        nn::diag::LogVerbose(0, "kivo: shop: the recipe tree refuses to blend %u (notice %u)", unsigned(item),
                             unsigned(notice));
        return notice;
    }
    state = OpeningInput;
    ClosePointerPlate();
    (void)Framework::PlayMenuSe(Framework::MenuSe::Decide);
    return 0;
}

void ShopBlendItemInfo::JumpToLevel(i32 index) {
    if (index < 0 || index >= depth) {
        return;
    }
    rowCursor = 0;
    breadcrumb = static_cast<i8>(index);
    Rebuild();
    SelectFirstRow();
    (void)Framework::PlayMenuSe(LevelSound);
    nn::diag::LogVerbose(0, "kivo: shop: the recipe tree shows level %d of %d (%u)", static_cast<int>(breadcrumb + 1),
                         static_cast<int>(depth), unsigned(CurrentItem()));
}

void ShopBlendItemInfo::CalcRowMetrics() {
    const Framework::MenuDrawObject* header = Pane(this, HeaderButtonSerial);
    const Framework::MenuDrawObject* anchor = Pane(this, RowPointerAnchorSerial);
    const f32 step = Pane(this, RowPane(1, 0))->y - Pane(this, RowPane(0, 0))->y;
    rowPoints[0] = Point{static_cast<i32>(header->x), static_cast<i32>(header->y + header->h / 2.0f)};
    for (u32 n = 1; n <= Rows; ++n) {
        rowPoints[n] = Point{static_cast<i32>(anchor->x), static_cast<i32>(anchor->y + step * static_cast<f32>(n - 1))};
    }
}

void ShopBlendItemInfo::UpdateHelpPointer() {
    const Point& p = rowPoints[std::clamp<i32>(rowCursor, 0, static_cast<i32>(Rows))];
    helpPointer.owner = this;
    helpPointer.x = p.x;
    helpPointer.y = p.y;
    helpPointer.noPoke = 0;
    helpPointer.immediate = 1;
    helpPointer.layoutUnits = 1;
    if (MenuHelp* help = MenuHelp::GetCurrent()) {
        (void)help->Send(Framework::WindowMsgId::Command, reinterpret_cast<u64>(&helpPointer),
                         MenuHelp::PointerCommand);
    }
}

i32 ShopBlendItemInfo::RowAtPointer(f32 px, f32 py) {
    for (u32 k = 0; k <= Rows; ++k) {
        if (selectable[k] == 0) {
            continue;
        }
        const Framework::MenuDrawObject* pane = Pane(this, k == 0 ? HeaderButtonSerial : RowPane(k - 1, 0));
        if (pane == nullptr || pane->IsDummy()) {
            continue;
        }
        const Framework::MenuDrawObject::Rect r = pane->GetPaneRect(false);
        if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) {
            return static_cast<i32>(k);
        }
    }
    return -1;
}

i32 ShopBlendItemInfo::CrumbAtPointer(f32 px, f32 py) {
    for (i32 k = 0; depth > 1 && k < depth; ++k) {
        const Framework::MenuDrawObject* box = Pane(this, BreadcrumbSerial + static_cast<u32>(k));
        if (box == nullptr || box->IsDummy() || !box->IsVisible()) {
            continue;
        }
        const Framework::MenuDrawObject::Rect r = box->GetPaneRect(false);
        if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) {
            return k;
        }
    }
    return -1;
}

void ShopBlendItemInfo::TakeInput(const Framework::MenuInputState& in) {
    using namespace Framework::MenuButton;
    if (open == 0 || waiting != 0 || state != Browsing || closed != 0) {
        return;
    }
    RequestPointerShape(ShopGuideRow, 0);
    if (in.source == Framework::InputSourcePointer) {
        // The pointer: an entry under it becomes the cursor entry, a left click decides it and
        // a right click steps back.
        if ((in.pointer.trigger & Framework::PointerButton::Right) != 0) {
            Back(false);
            return;
        }
        // A breadcrumb box shows its level.
        const i32 crumb = CrumbAtPointer(in.pointer.x, in.pointer.y);
        if (crumb != hoveredCrumb) {
            hoveredCrumb = crumb;
            if (crumb >= 0) {
                (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
                nn::diag::LogVerbose(0, "kivo: shop: the recipe tree: the pointer is over breadcrumb box %d",
                                     static_cast<int>(crumb));
            }
        }
        if (crumb >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
            nn::diag::LogVerbose(0, "kivo: shop: the recipe tree: breadcrumb box %d is clicked", static_cast<int>(crumb));
            JumpToLevel(crumb);
            return;
        }
        const i32 at = RowAtPointer(in.pointer.x, in.pointer.y);
        if (at >= 0 && at != rowCursor) {
            (void)Framework::PlayMenuSe(Framework::MenuSe::Hover);
            rowCursor = at;
            ShowHelpText();
            HighlightRow();
            nn::diag::LogVerbose(0, "kivo: shop: the pointer is over row %d of the recipe tree", static_cast<int>(at));
        }
        if (at >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) {
            nn::diag::LogVerbose(0, "kivo: shop: the recipe tree: entry %d is clicked", static_cast<int>(at));
            (void)DecideRow(rowCursor);
            return;
        }
    }
    const u32 pressed = in.trigger | in.repeat;
    if ((pressed & (Up | Down)) != 0) {
        // A held key stops at the ends, a fresh press wraps.
        if (MoveRow((pressed & Down) != 0, (in.trigger & (Up | Down)) != 0)) {
            (void)Framework::PlayMenuSe(RowSound);
            ShowHelpText();
            UpdateHelpPointer();
            HighlightRow();
        }
    }
    if ((in.trigger & Decide) != 0) {
        (void)DecideRow(rowCursor);
        return;
    }
    if ((in.trigger & Cancel) != 0) {
        Back(false);
        return;
    }
    if ((in.trigger & ShoulderLeft) != 0 && breadcrumb > 0) {
        JumpToLevel(breadcrumb - 1);
    } else if ((in.trigger & ShoulderRight) != 0 && breadcrumb + 1 < depth) {
        JumpToLevel(breadcrumb + 1);
    }
}

void ShopBlendItemInfo::Update() {
    ShopMenu* shop = g_currentShopMenu;
    if (waiting != 0) {
        const i32 s = shop != nullptr ? shop->MessageDisplayState() : MessageState::Idle;
        if (s == MessageState::Done && shop != nullptr) {
            shop->CloseShopMessage();
        }
        if (s == MessageState::Idle || s == MessageState::Done || s == MessageState::Closed) {
            waiting = 0;
            Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        }
        return;
    }
    switch (state) {
    case OpeningInput: {
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        MenuFilter::SetPriority(Priority - 1u);
        const Level& l = levels[breadcrumb];
        (void)OpenShopBlendInput(l.id, l.required, l.shortfall, -1, -1);
        state = InputOpen;
        return;
    }
    case InputOpen: {
        ShopBlendInput* w = g_shopBlendInput;
        if (w != nullptr && w->step != ShopBlendInput::Done) {
            return;
        }
        if (w == nullptr || w->quantity < 0) {
            CloseShopBlendInput();
            Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
            Refresh();
            MenuFilter::SetPriority(Priority + 1u);
            return;
        }
        blendCount = w->quantity;
        AskBlendCost(w->cost);
        confirmResult = -1;
        nn::diag::LogVerbose(0, "kivo: shop: the recipe tree asks to blend %d of %u: the missing materials cost %lld",
                             static_cast<int>(blendCount), unsigned(CurrentItem()), static_cast<long long>(w->cost));
        state = Confirming;
        return;
    }
    case Confirming:
        if (ConfirmWindowPending(confirmResult)) {
            return;
        }
        if (confirmResult != 0) {
            if (shop != nullptr) {
                shop->CloseShopMessage();
            }
            if (g_shopBlendInput != nullptr) {
                g_shopBlendInput->step = ShopBlendInput::Opened;
            }
            nn::diag::LogVerbose(0, "kivo: shop: the blend from the tree is declined: the quantity window keeps %d",
                                 static_cast<int>(blendCount));
            state = InputOpen;
            return;
        }
        MenuFilter::SetPriority(Priority + 1u);
        state = Accepted;
        return;
    case Accepted:
        if (refreshRequest != 0) {
            refreshRequest = 0;
            SetLevel(CurrentItem(), breadcrumb);
            Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
            state = Browsing;
        }
        return;
    default:
        return;
    }
}

u64 ShopBlendItemInfo::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        (void)LoadLayout(ShopLayout, TreeEntry);
        SetPriority(Priority);
        flags |= Framework::MenuWindowFlags::InputCapable;
        for (MenuNameWindow*& p : namePlates) {
            p = MenuNameWindow::Create(PlatePriority, false);
        }
        pointerPlate = MenuNameWindow::Create(PlatePriority, false);
        CalcRowMetrics();
        break;
    case Framework::WindowMsgId::OpenStarted:
        open = 1;
        waiting = 0;
        closed = 0;
        ShowHelpText();
        UpdateHelpPointer();
        Framework::PushModalWindow(Framework::g_menuSystem.modal, this);
        break;
    case Framework::WindowMsgId::Update:
        Update();
        // The pad's cursor keeps the help pointer on its entry; the pointer needs none.
        if (Framework::g_menuSystem.modal.top == this &&
            Framework::GetMenuInputState()->source != Framework::InputSourcePointer) {
            UpdateHelpPointer();
        }
        break;
    case Framework::WindowMsgId::Input:
        TakeInput(*Framework::GetMenuInputState());
        break;
    case Framework::WindowMsgId::CloseStarted:
        open = 0;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, this);
        MenuHelp::Release(this);
        // The plates go with the tree.
        ClosePlate(namePlates[0]);
        ClosePlate(namePlates[1]);
        ClosePlate(pointerPlate);
        break;
    case Framework::WindowMsgId::Destroy:
        DestroyPlate(namePlates[0]);
        DestroyPlate(namePlates[1]);
        DestroyPlate(pointerPlate);
        if (g_shopBlendItemInfo == this) {
            g_shopBlendItemInfo = nullptr;
        }
        break;
    default:
        break;
    }
    return 0;
}

ShopBlendItemInfo* ShowBlendItemInfo(u16 item) {
    CloseBlendItemInfo();
    ShopBlendItemInfo* w = MakeShopDialog(g_shopBlendItemInfo, 0);
    if (w == nullptr) {
        return nullptr;
    }
    Framework::OpenUnderMenuRoot(w);
    w->SetRoot(item);
    return w;
}

void CloseBlendItemInfo() {
    CloseShopDialog(g_shopBlendItemInfo, true);
}

} // namespace Kivo::Application
