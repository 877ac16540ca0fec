// A command panel opened through Show: the main column and one row of icon cells per command
// built over the layout's list panes, the staged "Open" animations, the open/close walk, the
// pad's moves, the pointer's hover with its name balloon and help line, and the choice.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuNameWindow.h"
#include "kivo/application/menu/MenuNavigation.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuCommandPanel.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "ks/lyt/PaneParam.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

using Kivo::Application::MenuHelp;
namespace Pane = CommandPanelPane;

namespace {

constexpr const char* FadeIn = "MenuFadeIn";
constexpr const char* FadeOut = "MenuFadeOut";
constexpr const char* OpenAnimName = "Open";
constexpr int HelpSlotText = 0, HelpSlotGameData = 2;
// The help line lingers this long after the pointer lets a cell go, so a hop between cells
// does not blink it.
constexpr i32 HelpReleaseFrames = 10;
constexpr i32 GuideUnder = 38, GuideSubMenu = 40, GuideTopMenu = 41;
constexpr int MaxMainCommands = 6, SingleListColumns = 8, MinColumns = 4;
constexpr f32 BalloonLift = 40.0f;
constexpr u8 DisabledBrightness = 102; // 0.4 of full

bool PointerMode() {
    return GetInputSource() == InputSourcePointer;
}

const char* MenuText(i32 id, int which) {
    if (id < -999 || id >= Kivo::Application::MenuTextIdLimit) {
        return "";
    }
    return Kivo::Application::GetMenuText(id, which);
}

MenuDrawObject* CellChild(const MenuWindow* w, MenuDrawObject* listObject, int cell, u32 hash) {
    auto* lo = dynamic_cast<MenuListDrawObject*>(listObject);
    if (lo == nullptr || cell < 0) {
        return nullptr;
    }
    return lo->FindItemChildObject(w->drawObjects, static_cast<u32>(cell), hash);
}

bool PointerIn(const MenuDrawObject::Rect& r) {
    const f32 px = g_menuInputState.pointer.x, py = g_menuInputState.pointer.y;
    return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
}

// The icon of a command or a cell: a texture, an item's icon, a name, the command's icon row.
void SetIcon(MenuDrawObject* image, MenuDrawObject* number, const ContextMenuInfo& item) {
    if (auto* img = dynamic_cast<MenuImageDrawObject*>(image)) {
        const char* name = nullptr;
        if (item.iconTexture == nullptr) {
            if (item.itemIconId != 0xFFFF) {
                name = Kivo::Application::GetItemIconNameForId(item.itemIconId);
            } else if (item.iconName[0] != '\0') {
                name = item.iconName;
            } else if (item.kind == ContextMenuInfo::KindCommand) {
                Kivo::Application::MenuCommandRow row;
                if (Kivo::Application::GetMenuCommandRow(item.textId, row)) {
                    name = Kivo::Application::GetIconPartsName(row.iconRow);
                }
            }
        }
        img->texture = item.iconTexture;
        img->SetTextureId(name != nullptr ? Kivo::Application::FindIconTextureId(name) : -1);
    }
    if (number == nullptr) {
        return;
    }
    number->SetVisible(item.number >= 0, true);
    if (item.number >= 0) {
        if (auto* n = dynamic_cast<MenuNumDrawObject*>(number)) {
            n->SetValue(item.number);
        } else {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%d", item.number);
            SetDrawObjectText(number, digits);
        }
    }
}

int StoredWidth(const MenuDrawObject* o) {
    return o != nullptr && !o->IsDummy() ? static_cast<int>(o->GetPaneRect(false).w) : 0;
}

} // namespace

bool MenuCommandPanel::IsTop() const {
    const MenuModalStack& m = g_menuSystem.modal;
    const MenuWindow* top = m.count != 0 ? m.top : CurrentFocusStack().focus;
    return top == this;
}

int MenuCommandPanel::CurrentCategory() const {
    const int k = mainCursor;
    if (k < 0 || k >= static_cast<int>(categories.size())) {
        return -1;
    }
    return k;
}

void MenuCommandPanel::BindShownLayout() {
    if (shownLayout != 0) {
        return;
    }
    shownLayout = 1;
    // The wide frame's margin beside its cells, from the widths the layout made: the frame's
    // width is set on every opening after this.
    wideFrameMargin = static_cast<f32>(StoredWidth(FindDrawObject(Pane::MeasureWide)) -
                                       StoredWidth(FindDrawObject(Pane::MeasureCell)) - StoredWidth(mainList));
    for (int k = 0; k < 6; ++k) {
        categoryLists[k] = FindDrawObject(Pane::CategoryRows[k].list);
        auto* lo = dynamic_cast<MenuListDrawObject*>(categoryLists[k]);
        if (lo == nullptr || lo->table == nullptr) {
            continue;
        }
        MenuListTable* t = lo->table;
        t->pointerSelect = 1;
        t->listWindow->SetActive(true);
        MenuWindow::SetEnable(t->listWindow, true);
        t->followOwner = 0;
        t->flags |= ListFlag::HandlesInput | ListFlag::DrivesMenuCursor;
        t->SetCursorObject(FindDrawObject(Pane::CategoryRows[k].cursor));
    }
    mainFrame = FindDrawObject(Pane::Backdrop);
    auto* ml = dynamic_cast<MenuListDrawObject*>(mainList);
    mainTable = ml != nullptr ? ml->table : nullptr;
    if (mainTable != nullptr) {
        mainTable->listWindow->SetActive(true);
        MenuWindow::SetEnable(mainTable->listWindow, true);
    }
    nameBalloon = Kivo::Application::MenuNameWindow::Create(Priority - 1, true);
    if (nameBalloon != nullptr) {
        nameBalloon->MenuWindow::SetActive(false);
    }
}

bool MenuCommandPanel::StartShow(const std::vector<std::vector<ContextMenuInfo>>& lists, int px, int py) {
    if (nameBalloon != nullptr) {
        MenuWindow::Hide(nameBalloon, false);
    }
    inputEnable = 1;
    SetActive(true);
    SetLayoutShown(true);
    activateOnOpen = 1;
    releaseHelpOnDecide = 1;
    columnMemory = 0;
    if (lists.empty() || lists[0].empty()) {
        nn::diag::LogVerbose(1, "menu: command panel opened with an empty first list cancels");
        // Nothing of an earlier opening stays to be pointed at or chosen.
        for (std::vector<ContextMenuInfo>& g : groups) {
            g.clear();
        }
        groupCount = 0;
        OnCancel();
        return false;
    }
    prevState = openState;
    openState = Opening;
    posX = static_cast<f32>(px);
    posY = static_cast<f32>(py);

    // The lists: one list is category 0; more make the main column and a category each.
    groupCount = static_cast<int>(std::min<size_t>(lists.size(), GroupCapacity));
    for (int g = 0; g < GroupCapacity; ++g) {
        if (g < groupCount) {
            groups[g] = lists[static_cast<size_t>(g)];
        } else {
            groups[g].clear();
        }
    }
    return true;
}

// The cell size and the wide frame for a panel of `mains` commands (none: a single row).
MenuCommandPanel::ShownSize MenuCommandPanel::MeasureShown(int mains) {
    ShownSize z;
    z.shown = mains > 0 ? std::min(mains, MaxMainCommands) : 1;
    z.columnsHint = mains > 0 ? MinColumns : std::min(static_cast<int>(groups[0].size()), SingleListColumns);
    panelFrame = FindDrawObject(Pane::PanelFrame);

    auto* first = dynamic_cast<MenuListDrawObject*>(categoryLists[0]);
    z.w = first != nullptr && first->table != nullptr && first->table->itemWidth != 0
              ? static_cast<f32>(first->table->itemWidth)
              : 1.0f;
    z.h = first != nullptr && first->table != nullptr && first->table->itemHeight != 0
              ? static_cast<f32>(first->table->itemHeight)
              : 1.0f;
    MenuDrawObject* wide = FindDrawObject(Pane::MeasureWide);
    wide->SetWidth(z.w * static_cast<f32>(z.columnsHint) + wideFrameMargin);
    wide->SetVisible(mains == 0, true);
    for (int k = 1; k < 6; ++k) {
        FindDrawObject(Pane::CategoryRows[k].frame)->SetVisible(false, true);
    }
    return z;
}

void MenuCommandPanel::BuildMainColumn(int mains, const ShownSize& z) {
    if (auto* ml = dynamic_cast<MenuListDrawObject*>(mainList)) {
        ml->SetVisibleItemCount(1, static_cast<u32>(z.shown));
    }
    mainList->SetHeight(z.h * static_cast<f32>(std::max(z.shown, 1)));
    mainList->SetVisible(mains > 0, true);
    if (mainTable != nullptr) {
        mainTable->columnCount = 1;
        mainTable->SetItemCount(z.shown);
        mainTable->SetCursorImmediate(std::min(std::max(mainCursor, 0), z.shown - 1), false);
    }
    // The main column's frame stands behind the shown commands.
    if (mains > 0) {
        mainFrame->SetPosition(0.0f, 0.0f);
        mainFrame->SetWidth(z.w);
        mainFrame->SetHeight(z.h * static_cast<f32>(z.shown));
    }
    mainFrame->SetVisible(mains > 0, true);
    for (int i = 0; i < mains && i < z.shown; ++i) {
        const ContextMenuInfo& cmd = groups[0][static_cast<size_t>(i)];
        const f32 rowItems = static_cast<f32>(groups[i + 1 < groupCount ? i + 1 : 0].size());
        MenuDrawObject* marker = FindDrawObject(Pane::RowMarker);
        marker->SetWidth(std::trunc(z.w * (rowItems + 1) + wideFrameMargin));
        FindDrawObject(Pane::RowMarkerCompanion)->SetWidth(std::trunc(z.w * (rowItems + 1) + wideFrameMargin));
        marker->SetVisible(true, true);
        SetIcon(FindDrawObject(Pane::CommandIcon), nullptr, cmd);
        if (auto* ml = dynamic_cast<MenuListDrawObject*>(mainList)) {
            ml->CopyItemChildFromTemplate(i, 0xDD);
        }
        if (MenuDrawObject* b = CellChild(this, mainList, i, Pane::StoredA); b != nullptr && b->pane != nullptr) {
            b->pane->onSelectCallback = {[this](unsigned long, unsigned long c) { OnMainHover(static_cast<int>(c)); },
                                         {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(i)}};
            b->pane->onLeaveCallback = {[](unsigned long, unsigned long) {}, {0, 0}};
            b->pane->hovered = 0;
            b->pane->pressed = 0;
        }
    }

}

// One row of icon cells per shown command; the widest row's cell count.
int MenuCommandPanel::BuildCategoryRows(const ShownSize& z) {
    categories.assign(static_cast<size_t>(std::min(CategoryCount(), z.shown)), CategoryRecord{});
    categoryCursors.assign(static_cast<size_t>(CategoryCount()), -1);
    int widest = z.columnsHint;
    for (int k = 0; k < static_cast<int>(categories.size()); ++k) {
        const Pane::CategoryRow& row = Pane::CategoryRows[k];
        CategoryRecord& rec = categories[static_cast<size_t>(k)];
        rec.frameObject = FindDrawObject(row.frame);
        rec.listObject = categoryLists[k];
        auto* lo = dynamic_cast<MenuListDrawObject*>(rec.listObject);
        rec.listTable = lo != nullptr ? lo->table : nullptr;
        rec.buttonHash = row.button;
        rec.groupHash = row.group;
        rec.openAnimHash = row.openAnim;
        const std::vector<ContextMenuInfo>& items = *CategoryItems(k);
        const int n = static_cast<int>(items.size());
        const int columns = CategoryColumns(k);
        if (lo != nullptr) {
            lo->SetVisibleItemCount(static_cast<u32>(columns), 1);
        }
        rec.listObject->SetWidth(z.w * static_cast<f32>(columns));
        if (rec.listTable != nullptr) {
            rec.listTable->ClearScroll();
            rec.listTable->columnCount = static_cast<i16>(columns);
            // Only the cells with items are the table's: the pad cursor passes over the rest.
            rec.listTable->SetItemCount(n);
        }
        rec.frameObject->SetVisible(true, true);
        for (int j = 0; j < columns; ++j) {
            MenuDrawObject* itemIcon = FindDrawObject(row.itemIcon);
            MenuDrawObject* iconGroup = FindDrawObject(row.iconGroup);
            MenuDrawObject* iconImage = FindDrawObject(row.iconImage);
            MenuDrawObject* number = FindDrawObject(row.number);
            if (j < n) {
                const ContextMenuInfo& item = items[static_cast<size_t>(j)];
                MenuDrawObject* shownPart;
                if (item.iconTexture == nullptr && item.itemIconId != 0xFFFF) {
                    itemIcon->SetVisible(true, true);
                    iconGroup->SetVisible(false, true);
                    itemIcon->SetItemIcon(item.itemIconId, true, false, false);
                    shownPart = itemIcon;
                } else {
                    itemIcon->SetVisible(false, true);
                    iconGroup->SetVisible(true, true);
                    SetIcon(iconImage, number, item);
                    shownPart = iconGroup;
                }
                shownPart->SetBrightness(item.enabled != 0 ? 255 : DisabledBrightness);
            } else {
                itemIcon->SetVisible(false, true);
                iconGroup->SetVisible(false, true);
            }
            // The icon and the number are the icon group's in the look, not in the copy: they
            // follow the group.
            iconImage->SetVisible(iconGroup->IsVisible(), true);
            if (j >= n || !iconGroup->IsVisible()) {
                number->SetVisible(false, true);
            }
            iconImage->SetBrightness(j < n && items[static_cast<size_t>(j)].enabled == 0 ? DisabledBrightness : 255);
            if (lo != nullptr) {
                lo->CopyItemChildFromTemplate(j, 0xDD);
            }
            // The copy leaves the cell's shown parts as they were: set them on the cell too.
            for (const u32 part : {row.iconGroup, row.iconImage, row.itemIcon, row.number}) {
                if (MenuDrawObject* o = CellChild(this, rec.listObject, j, part)) {
                    const MenuDrawObject* from = FindDrawObject(part);
                    o->SetVisible(from->IsVisible(), true);
                    o->SetBrightness(from->brightness);
                }
            }
            MenuDrawObject* button = CellChild(this, rec.listObject, j, row.button);
            if (button == nullptr || button->pane == nullptr) {
                continue;
            }
            button->pane->setResponseEnable(j < n);
            button->pane->onDecideCallback = {
                [this, k](unsigned long, unsigned long c) { DecideShownCell(static_cast<int>(c), k, true); },
                {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(j)}};
            button->pane->onSelectCallback = {
                [this, k](unsigned long, unsigned long c) { OnCellHover(static_cast<int>(c), k); },
                {reinterpret_cast<unsigned long>(this), static_cast<unsigned long>(j)}};
            button->pane->onLeaveCallback = {[](unsigned long, unsigned long) {}, {0, 0}};
        }
        widest = std::max(widest, n);
    }

    return widest;
}

void MenuCommandPanel::PlacePanelFrame(int mains, int widest, const ShownSize& z) {
    const int rows = mains > 0 ? std::max(z.shown, 1) : 1;
    panelFrame->SetWidth(std::trunc(z.w * static_cast<f32>(mains > 0 ? widest + 1 : std::max(widest, 1))));
    panelFrame->SetHeight(std::trunc(z.h * static_cast<f32>(rows)));
    panelFrame->SetVisible(true, true);
    if (!categories.empty()) {
        categories[0].frameObject->SetPositionXRaw(mains > 0 ? z.w : 0.0f);
    }
    // The pointer leaving the panel is the panel's own test (TrackPointer), not the frame's.

}

// The restored cell, or every cursor on its first cell with the staged opening.
void MenuCommandPanel::StageOpening(int mains, const ShownSize& z) {
    if (restoreCursor >= 0 && restoreCategory >= 0 && restoreCategory < static_cast<int>(categories.size())) {
        // The cursor is the restored cell's while the panel opens.
        mainCursor = restoreCategory;
        categoryCursors[static_cast<size_t>(restoreCategory)] = restoreCursor;
    }
    if (restoreCursor < 0) {
        if (mainTable != nullptr) {
            mainTable->SetCursorImmediate(0, false);
        }
        mainCursor = 0;
        for (size_t k = 0; k < categories.size(); ++k) {
            if (categories[k].listTable != nullptr) {
                categories[k].listTable->SetCursorImmediate(0, false);
            }
            categoryCursors[k] = CategoryItems(static_cast<int>(k))->empty() ? -1 : 0;
            // The cells answer the pointer only once the panel is active.
            if (categories[k].listObject->pane != nullptr) {
                categories[k].listObject->pane->setResponseEnable(false);
            }
        }
        // The staged opening: command i after i steps of the main list's delay, cell j of row k
        // after k rows' and j cells' delays.
        const f32 ctgDelay = std::max(GetLayoutAnimLength("OpenCtgDelay"), 0.0f);
        const f32 rowDelay = std::max(GetLayoutAnimLength("OpenDelay"), 0.0f);
        if (auto* ml = dynamic_cast<MenuListDrawObject*>(mainList); ml != nullptr && mains > 0) {
            for (int i = 0; i < z.shown; ++i) {
                PlayListItemAnimMarked(ml, Pane::StoredC, i, OpenAnimName, ctgDelay * static_cast<f32>(i));
            }
        }
        for (size_t k = 0; k < categories.size(); ++k) {
            if (auto* lo = dynamic_cast<MenuListDrawObject*>(categories[k].listObject)) {
                for (int j = 0; j < CategoryColumns(static_cast<int>(k)); ++j) {
                    PlayListItemAnimMarked(lo, categories[k].openAnimHash, j, OpenAnimName,
                                           rowDelay * static_cast<f32>(k) + ctgDelay * static_cast<f32>(j));
                }
            }
        }
    }
}

void MenuCommandPanel::Show(const std::vector<std::vector<ContextMenuInfo>>& lists, int px, int py) {
    shownPanel = 1;
    LoadPanelLayout();
    BindShownLayout();
    if (!StartShow(lists, px, py)) {
        return;
    }
    const int mains = MainCommandCount();
    const ShownSize z = MeasureShown(mains);
    BuildMainColumn(mains, z);
    const int widest = BuildCategoryRows(z);
    PlacePanelFrame(mains, widest, z);
    StageOpening(mains, z);
    nn::diag::LogVerbose(
        2, "menu: command panel panes: frame %d, main list %d (table %d), rows %d %d %d, cell %gx%g, objects %d",
        panelFrame->IsDummy() ? 0 : 1, mainList->IsDummy() ? 0 : 1, mainTable != nullptr ? 1 : 0,
        categoryLists[0] != nullptr && !categoryLists[0]->IsDummy() ? 1 : 0,
        !categories.empty() && categories[0].listTable != nullptr ? 1 : 0,
        CellChild(this, categoryLists[0], 0, Pane::CategoryRows[0].group) != nullptr ? 1 : 0, z.w, z.h,
        drawObjects != nullptr ? drawObjects->count : -1);
    nn::diag::LogVerbose(1, "menu: command panel shows %d main commands and %d categories (widest %d) at (%d, %d)",
                         mains, static_cast<int>(categories.size()), widest, px, py);

    Kivo::Application::g_inputLatch.Clear();
    stateFlags &= ~MenuWindowState::Parked;
    if (MenuLayerRoot* root = GetMenuRootWindow(0)) {
        MenuWindow::Open(root->root, this, nullptr);
    }
    SetActive(false);
    PushModalWindow(g_menuSystem.modal, this);
    if (openMode != 1 && parentPanel == nullptr) {
        PlayMenuSe(altOpenSound != 0 ? MenuSe::OpenMenuAlt : MenuSe::OpenMenu);
    }
}

void MenuCommandPanel::ShowAtPointer(const std::vector<std::vector<ContextMenuInfo>>& lists) {
    if (PointerMode()) {
        Show(lists, static_cast<int>(g_menuInputState.pointer.x), static_cast<int>(g_menuInputState.pointer.y));
    } else {
        Show(lists, 0, 0);
    }
}

int MenuCommandPanel::FirstHoveredCell(int category) const {
    if (category < 0 || category >= static_cast<int>(categories.size())) {
        return -1;
    }
    auto* lo = dynamic_cast<MenuListDrawObject*>(categories[static_cast<size_t>(category)].listObject);
    return lo != nullptr ? lo->FindActiveItem(categories[static_cast<size_t>(category)].buttonHash) : -1;
}

bool MenuCommandPanel::GetValueCellPosition(u16 value, f32 out[2]) const {
    const PanelCursor at = FindValue(value);
    if (at.index < 0 || at.group >= static_cast<int>(categories.size())) {
        return false;
    }
    MenuDrawObject* o =
        CellChild(this, categories[static_cast<size_t>(at.group)].listObject, at.index, Pane::CategoryRows[0].openAnim);
    if (o == nullptr) {
        return false;
    }
    const MenuDrawObject::Rect r = o->GetPaneRect(true);
    out[0] = r.x;
    out[1] = r.y;
    return true;
}

void MenuCommandPanel::UpdateMainHighlight() {
    for (int i = 0; i < MainCommandCount() && i < MaxMainCommands; ++i) {
        MenuDrawObject* b = CellChild(this, mainList, i, Pane::StoredA);
        if (b == nullptr || b->pane == nullptr) {
            continue;
        }
        if (i == mainCursor) {
            b->pane->setState(3);
        } else {
            b->pane->setState(b->pane->hovered != 0 ? 1 : 0);
        }
    }
}

void MenuCommandPanel::RefreshCursors() {
    const bool top = IsTop();
    const bool pointer = PointerMode();
    if (mainTable != nullptr) {
        mainTable->focused = 0;
        mainTable->SetShowCursorObject(false);
    }
    for (CategoryRecord& c : categories) {
        if (c.listTable != nullptr) {
            c.listTable->focused = 0;
            c.listTable->SetShowCursorObject(false);
        }
    }
    const int k = CurrentCategory();
    if (k < 0) {
        return;
    }
    if (static_cast<size_t>(k) < categoryCursors.size()) {
        cursor = GroupCursor(k, categoryCursors[static_cast<size_t>(k)]);
    }
    MenuListTable* t = categories[static_cast<size_t>(k)].listTable;
    if (t == nullptr) {
        return;
    }
    t->focused = top ? 1 : 0;
    if (useMenuCursor != 0 && inputActive != 0) {
        const bool pad = AcceptsPadCursor();
        t->SetShowCursorObject(pad);
        if (pad && !pointer && openState == Active) {
            t->UpdateCursor(false, pointer);
        }
    }
}

void MenuCommandPanel::ButtonGuide() {
    bool under = !PointerMode();
    if (!under && (flags & MenuWindowFlags::Active) != 0 && panelFrame != nullptr) {
        under = PointerIn(mainList->GetPaneRect(true));
        for (size_t k = 0; k < categories.size() && !under; ++k) {
            MenuDrawObject::Rect r = categories[k].listObject->GetPaneRect(true);
            const int cells = CategoryColumns(static_cast<int>(k));
            const int items = static_cast<int>(CategoryItems(static_cast<int>(k))->size());
            if (categories[k].listTable != nullptr) {
                r.w -= static_cast<f32>((cells - items) * categories[k].listTable->itemWidth);
            }
            under = PointerIn(r);
        }
    }
    i32 row = GuideUnder;
    if (!under) {
        const auto& nav = Kivo::Application::g_menuNavigation;
        if (openMode == 1 && (nav.category[0] == 7 || nav.category[1] == 7)) {
            return;
        }
        row = parentPanel != nullptr ? GuideSubMenu : GuideTopMenu;
    }
    Kivo::Application::RequestPointerShape(row, 0);
}

PanelCursor MenuCommandPanel::CellUnderPointer() const {
    const f32 px = g_menuInputState.pointer.x, py = g_menuInputState.pointer.y;
    if (MainCommandCount() > 0) {
        const MenuDrawObject::Rect r = mainList->GetPaneRect(true);
        const int shown = std::min(MainCommandCount(), MaxMainCommands);
        const f32 pitch = mainTable != nullptr && mainTable->itemHeight != 0 ? mainTable->itemHeight : r.h / shown;
        if (PointerIn(r) && pitch > 0) {
            const int i = static_cast<int>((py - r.y) / pitch);
            if (i >= 0 && i < shown) {
                return PanelCursor{i, -1};
            }
        }
    }
    for (int k = 0; k < static_cast<int>(categories.size()); ++k) {
        const CategoryRecord& c = categories[static_cast<size_t>(k)];
        const MenuDrawObject::Rect r = c.listObject->GetPaneRect(true);
        if (!PointerIn(r) || c.listTable == nullptr || c.listTable->itemWidth == 0) {
            continue;
        }
        const int cell = static_cast<int>((px - r.x) / c.listTable->itemWidth);
        const int items = static_cast<int>(CategoryItems(k)->size());
        return PanelCursor{k, cell < items ? cell : -2};
    }
    return PanelCursor{-1, -1};
}

void MenuCommandPanel::TrackPointer() {
    const PanelCursor at = CellUnderPointer();
    if (at == pointerCell) {
        return;
    }
    const PanelCursor before = pointerCell;
    pointerCell = at;
    if (at.group < 0) {
        if (before.group >= 0) {
            OnPanelHoverOut();
        }
    } else if (at.index == -1) {
        OnMainHover(at.group);
    } else {
        OnCellHover(at.index, at.group);
    }
}

void MenuCommandPanel::Activate() {
    const bool pointer = PointerMode();
    if (restoreCursor < 0) {
        if (!pointer) {
            if (mainTable != nullptr) {
                mainTable->SetCursorImmediate(0, false);
            }
            mainCursor = 0;
            const int k = CurrentCategory();
            if (k >= 0) {
                SelectCell(categoryCursors[static_cast<size_t>(k)], autoDecide == 0);
            }
        } else {
            pointerCell = PanelCursor{-1, -1};
            TrackPointer();
        }
    } else if (restoreCategory >= 0 && restoreCategory < static_cast<int>(categories.size())) {
        mainCursor = restoreCategory;
        if (mainTable != nullptr) {
            mainTable->SetCursorImmediate(restoreCategory, false);
        }
        if (MenuListTable* t = categories[static_cast<size_t>(restoreCategory)].listTable) {
            t->followOwner = 1;
            t->SetCursorImmediate(restoreCursor, false);
        }
        categoryCursors[static_cast<size_t>(restoreCategory)] = restoreCursor;
        SelectCell(restoreCursor, autoDecide == 0 && !pointer);
    }
    UpdateMainHighlight();
    for (CategoryRecord& c : categories) {
        if (c.listObject->pane != nullptr) {
            c.listObject->pane->setResponseEnable(true);
        }
    }
    prevState = openState;
    openState = Active;
    nn::diag::LogVerbose(1, "menu: command panel is active on command %d", mainCursor);
    if (autoDecide != 0 && !categoryCursors.empty()) {
        DecideShownCell(categoryCursors[0], 0, false);
    }
}

u64 MenuCommandPanel::ShownProcedure(const WindowMsg& msg) {
    if (inputEnable == 0) {
        // A panel waiting on its sub panel still polls it.
        if (msg.id == WindowMsgId::Update) {
            OnUpdate();
        }
        return 0;
    }
    switch (msg.id) {
    case WindowMsgId::Update:
        RefreshCursors();
        switch (openState) {
        case Opening: {
            f32 px = posX, py = posY;
            GetPanelPosition(px, py);
            MenuWindow::SetScreenPosition(this, static_cast<int>(px), static_cast<int>(py));
            panelFrame->SetVisible(true, true);
            SetVisible(activateOnOpen != 0);
            UpdateMainHighlight();
            StopLayoutAnim(FadeOut, true);
            if (noFadeIn == 0) {
                StartLayoutAnim(FadeIn, true);
            }
            prevState = openState;
            openState = OpenAnim;
            ButtonGuide();
            break;
        }
        case OpenAnim:
            ButtonGuide();
            if (PointerMode() && HasAnim(OpenAnimName, true)) {
                break;
            }
            if (HasAnim(FadeIn, true)) {
                break;
            }
            Activate();
            restoreCategory = 0;
            restoreCursor = -1;
            break;
        case Active:
            if (IsTop()) {
                ButtonGuide();
            }
            if (PointerMode() && IsTop()) {
                TrackPointer();
            }
            break;
        case Closing:
            // Hidden already, or faded out: the close ends.
            if ((flags & MenuWindowFlags::Active) == 0 || !HasAnim(FadeOut, true)) {
                FinishShownClose();
            }
            break;
        default:
            break;
        }
        // Every frame, also once closed: a confirmation the panel started still reports.
        OnUpdate();
        return 0;
    case WindowMsgId::Input: {
        pointerInput = g_menuInputState.source == InputSourcePointer ? 1 : 0;
        if (openState != Active || (flags & MenuWindowFlags::Active) == 0 || inputActive == 0) {
            return 0;
        }
        if (prevState != Active) {
            prevState = Active;
            return 0;
        }
        if (!CanAcceptInput()) {
            return 0;
        }
        MenuInputState in = g_menuInputState;
        if (Kivo::Application::IsMenuCursorActive()) {
            in.trigger = 0;
        }
        const bool consumed = HandleInput(in);
        const int k = CurrentCategory();
        if (!consumed && k >= 0 && openState == Active) {
            if (MenuListTable* t = categories[static_cast<size_t>(k)].listTable) {
                const MenuInputState saved = g_menuInputState;
                g_menuInputState = in;
                t->Procedure(msg);
                g_menuInputState = saved;
            }
        }
        if (openState == Active && inputEnable != 0) {
            OnInput(in);
        }
        return 0;
    }
    case WindowMsgId::ListEvent: {
        const int k = CurrentCategory();
        if (msg.param1 == ListEvent::PreviousHalfWay && openState == Active && k >= 0) {
            MenuListTable* t = categories[static_cast<size_t>(k)].listTable;
            const i32 cell = t != nullptr ? t->CurrentIndex() : -1;
            // The table reports before it takes its new cell: a cell already shown is not shown again.
            if (cell >= 0 && cell != categoryCursors[static_cast<size_t>(k)]) {
                categoryCursors[static_cast<size_t>(k)] = cell;
                SelectCell(cell, true);
            }
        } else if (msg.param1 == ListEvent::Decide) {
            if (mainCursor >= 0) {
                return DecideShownCell(static_cast<int>(static_cast<i64>(msg.param2)), mainCursor, true) ? 0 : 1;
            }
        } else if (msg.param1 == ListEvent::CursorMoved) {
            if (k >= 0 && categories[static_cast<size_t>(k)].listTable != nullptr) {
                categoryCursors[static_cast<size_t>(k)] = categories[static_cast<size_t>(k)].listTable->CurrentIndex();
            }
            CheckColumnMemory();
        }
        return 0;
    }
    default:
        return 0;
    }
}

bool MenuCommandPanel::HandleInput(const MenuInputState& in) {
    if (!IsTop()) {
        return false;
    }
    const bool pointer = in.source == InputSourcePointer;
    const bool cancel =
        (in.trigger & MenuButton::Cancel) != 0 || (pointer && (in.pointer.trigger & PointerButton::Right) != 0);
    if (cancel) {
        if (OnCancel()) {
            if (pointer) {
                MenuHelp::SetReleaseCountdown(HelpReleaseFrames);
            }
            PlayMenuSe(MenuSe::Cancel);
        }
        return true;
    }
    const bool press = pointer && (in.pointer.trigger & PointerButton::Left) != 0;
    if (press && pointerCell.group >= 0) {
        if (pointerCell.index >= 0) {
            DecideShownCell(pointerCell.index, pointerCell.group, true);
        }
        return true;
    }
    if (press) {
        // A press outside every panel of the chain closes the balloon and lets the help go.
        bool inside = false;
        for (const MenuCommandPanel* p = this; p != nullptr && !inside; p = p->parentPanel) {
            inside = p->panelFrame != nullptr && PointerIn(p->panelFrame->GetPaneRect(true));
        }
        if (!inside) {
            SelectCell(-1, true);
        }
        return false;
    }
    // Left and right move within the current row (the list tables move by rows only); a cursor
    // moved by hand ends the column memory.
    if (!pointer && (in.trigger | in.repeat) & (MenuButton::Left | MenuButton::Right)) {
        const int k = CurrentCategory();
        if (k < 0) {
            return true;
        }
        const int last = static_cast<int>(CategoryItems(k)->size()) - 1;
        const int cur = categoryCursors[static_cast<size_t>(k)];
        const bool left = ((in.trigger | in.repeat) & MenuButton::Left) != 0;
        int target = cur + (left ? -1 : 1);
        // A fresh press at the row's end wraps round to its other end, as the row's table allows.
        const MenuListTable* table = categories[static_cast<size_t>(k)].listTable;
        const u32 wraps = table != nullptr ? table->flags : ListFlag::WrapLeft | ListFlag::WrapRight;
        if (target < 0 && (in.trigger & MenuButton::Left) != 0 && (wraps & ListFlag::WrapLeft) != 0) {
            target = last;
        } else if (target > last && (in.trigger & MenuButton::Right) != 0 && (wraps & ListFlag::WrapRight) != 0) {
            target = 0;
        }
        target = std::clamp(target, 0, std::max(last, 0));
        if (target != cur && last >= 0) {
            if (MenuListTable* t = categories[static_cast<size_t>(k)].listTable) {
                t->SetCursorImmediate(target, false);
            }
            categoryCursors[static_cast<size_t>(k)] = target;
            PlayMenuSe(GetCursorSeId(), 1.0f);
            CheckColumnMemory();
            SelectCell(target, false);
        }
        return true;
    }
    if (MainCommandCount() >= 2 && !pointer) {
        const bool jump = (in.hold & MenuButton::Modifier) != 0;
        const u32 moved = in.repeat | in.trigger;
        if ((moved & MenuButton::Up) != 0) {
            MoveShown(-1, (in.trigger & MenuButton::Up) != 0, jump);
            return true;
        }
        if ((moved & MenuButton::Down) != 0) {
            MoveShown(+1, (in.trigger & MenuButton::Down) != 0, jump);
            return true;
        }
    }
    return false;
}

void MenuCommandPanel::MoveShown(int direction, bool freshPress, bool jump) {
    for (size_t k = 0; k < categories.size() && k < categoryCursors.size(); ++k) {
        if (categories[k].listTable != nullptr) {
            categoryCursors[k] = categories[k].listTable->CurrentIndex();
        }
    }
    if (!MoveCommand(direction, freshPress, jump)) {
        return;
    }
    if (mainTable != nullptr) {
        mainTable->SetCursorImmediate(mainCursor, false);
    }
    const int k = CurrentCategory();
    if (k >= 0 && categories[static_cast<size_t>(k)].listTable != nullptr) {
        const int last = static_cast<int>(CategoryItems(k)->size()) - 1;
        const int cell = std::max(std::min(categoryCursors[static_cast<size_t>(k)], last), 0);
        categories[static_cast<size_t>(k)].listTable->SetCursorImmediate(cell, false);
        categoryCursors[static_cast<size_t>(k)] = cell;
        ShowCellHelp(cell, k);
        ShowNameBalloon(cell, k);
    }
    RefreshCursors();
    UpdateMainHighlight();
}

void MenuCommandPanel::OnMainHover(int i) {
    if (i < 0 || i >= MainCommandCount()) {
        return;
    }
    if (mainCursor != i) {
        mainCursor = i;
        if (mainTable != nullptr) {
            mainTable->SetCursorImmediate(i, false);
        }
        PlayMenuSe(MenuSe::Hover);
    }
    ShowCellHelp(-1, i);
    ShowNameBalloon(-1, i);
    UpdateMainHighlight();
}

void MenuCommandPanel::OnCellHover(int cell, int k) {
    if (inputEnable == 0 || k < 0 || k >= static_cast<int>(categories.size())) {
        return;
    }
    const int items = static_cast<int>(CategoryItems(k)->size());
    const bool pointer = PointerMode();
    if (cell >= 0 && cell < items) {
        if (MenuListTable* t = categories[static_cast<size_t>(k)].listTable) {
            t->SetCursorImmediate(cell, true);
        }
        categoryCursors[static_cast<size_t>(k)] = cell;
        CheckColumnMemory();
        mainCursor = k;
        if (mainTable != nullptr) {
            mainTable->SetCursorImmediate(k, false);
        }
        if (pointer) {
            PlayMenuSe(MenuSe::Hover);
        }
        ShowCellHelp(cell, k);
        ShowNameBalloon(cell, k);
    } else {
        const bool already = mainCursor == k;
        mainCursor = k;
        if (mainTable != nullptr) {
            mainTable->SetCursorImmediate(k, false);
        }
        if (pointer && !already) {
            PlayMenuSe(MenuSe::Hover);
        }
        if (!already) {
            ShowCellHelp(-1, k);
            ShowNameBalloon(-1, k);
        }
    }
    UpdateMainHighlight();
}

void MenuCommandPanel::OnPanelHoverOut() {
    if (!IsTop() || openState != Active || prevState != Active) {
        return;
    }
    nn::diag::LogVerbose(1, "menu: command panel: the pointer left the panel");
    MenuHelp::SetReleaseCountdown(HelpReleaseFrames);
    if (nameBalloon != nullptr) {
        MenuWindow::Hide(nameBalloon, false);
    }
    UpdateMainHighlight();
}

void MenuCommandPanel::ShowCellHelp(int cell, int k) {
    const ContextMenuInfo* item = cell < 0 ? GetEntry(0, k) : nullptr;
    if (cell >= 0) {
        const std::vector<ContextMenuInfo>* items = CategoryItems(k);
        if (items != nullptr && cell < static_cast<int>(items->size())) {
            item = &(*items)[static_cast<size_t>(cell)];
        }
    }
    if (item == nullptr) {
        return;
    }
    if (PointerMode() && cell >= 0 && !(pointerCell.group == k && pointerCell.index == cell)) {
        MenuHelp::SetReleaseCountdown(HelpReleaseFrames);
        return;
    }
    const char* text = nullptr;
    u32 slot = HelpSlotText;
    if (item->helpTextId != -1) {
        slot = HelpSlotGameData;
        text = "";
    } else if (item->helpText != nullptr) {
        text = item->helpText;
    } else if (item->kind == ContextMenuInfo::KindCommand) {
        Kivo::Application::MenuCommandRow row;
        if (Kivo::Application::GetMenuCommandRow(item->textId, row)) {
            text = MenuText(row.nameTextId, 1);
        }
    } else if (item->textId != -1) {
        text = MenuText(item->textId, 1);
    }
    if (text == nullptr) {
        return;
    }
    MenuHelp::SetText(this, slot, text, 255, false);
    nn::diag::LogVerbose(1, "menu: command panel help for cell %d of category %d: \"%s\"", cell, k, text);
}

void MenuCommandPanel::ShowNameBalloon(int cell, int k) {
    if (nameBalloon == nullptr) {
        return;
    }
    const ContextMenuInfo* item = nullptr;
    MenuDrawObject* anchor = nullptr;
    const std::vector<ContextMenuInfo>* items = CategoryItems(k);
    if (cell < 0 || items == nullptr || cell >= static_cast<int>(items->size())) {
        if (MainCommandCount() == 0) {
            return;
        }
        item = GetEntry(0, k);
        anchor = CellChild(this, mainList, k, Pane::StoredB);
    } else {
        item = &(*items)[static_cast<size_t>(cell)];
        if (item->value == 0xFFFF) {
            return;
        }
        if (k < static_cast<int>(categories.size())) {
            anchor = CellChild(this, categories[static_cast<size_t>(k)].listObject, cell,
                               categories[static_cast<size_t>(k)].groupHash);
        }
    }
    if (item == nullptr || anchor == nullptr || anchor->pane == nullptr ||
        anchor->pane->getType() != static_cast<u32>(ks::lyt::PaneType::Group))
        return;
    const char* text = item->label != nullptr ? item->label : "";
    if (item->textId >= 0) {
        if (item->kind != ContextMenuInfo::KindMenuText) {
            Kivo::Application::MenuCommandRow row;
            if (Kivo::Application::GetMenuCommandRow(item->textId, row)) {
                text = MenuText(row.nameTextId, 0);
            }
        } else {
            text = MenuText(item->textId, 0);
        }
    }
    const MenuDrawObject::Rect r = anchor->GetPaneRect(true);
    nameBalloon->SetName(text);
    nameBalloon->SetPosition(static_cast<short>(r.x), static_cast<short>(r.y - BalloonLift), false, false);
    // In front of the panel: a smaller priority draws later here, and a balloon behind the
    // cells below its anchor would be hidden by them.
    nameBalloon->SetPriority(static_cast<u8>(Priority - 1));
    nameBalloon->SetType(0, 0);
    nameBalloon->StartMoveOpen(0);
    nn::diag::LogVerbose(1, "menu: command panel name balloon \"%s\" at (%d, %d)", text, static_cast<int>(r.x),
                         static_cast<int>(r.y - BalloonLift));
}

void MenuCommandPanel::SelectCell(int cell, bool byPointer) {
    const int k = CurrentCategory();
    if (byPointer && cell <= 0 && PointerMode()) {
        bool inside = false;
        for (const MenuCommandPanel* p = this; p != nullptr && !inside; p = p->parentPanel) {
            inside = p->panelFrame != nullptr && PointerIn(p->panelFrame->GetPaneRect(true));
        }
        if (!inside) {
            if (nameBalloon != nullptr) {
                MenuWindow::SoftClose(nameBalloon, false);
            }
            MenuHelp::Release(this);
            nn::diag::LogVerbose(1, "menu: command panel lets its name balloon and help go");
            return;
        }
    }
    if (k < 0) {
        return;
    }
    ShowCellHelp(cell, k);
    ShowNameBalloon(cell, k);
    MenuListTable* t = categories[static_cast<size_t>(k)].listTable;
    if (cell >= 0 && t != nullptr && t->CurrentIndex() != cell) {
        t->SetCursorImmediate(cell, false);
    }
}

bool MenuCommandPanel::DecideShownCell(int cell, int k, bool byPointer) {
    const std::vector<ContextMenuInfo>* items = CategoryItems(k);
    const bool pointer = PointerMode();
    const ContextMenuInfo* item = items != nullptr && cell >= 0 && cell < static_cast<int>(items->size())
                                      ? &(*items)[static_cast<size_t>(cell)]
                                      : nullptr;
    const bool sound = item != nullptr && item->enabled != 0 && item->decideSound != 0;
    const bool hasSub = item != nullptr && item->hasSubMenu != 0;
    int result = 2;
    if (item != nullptr) {
        cursor = GroupCursor(k, cell);
    }
    if (!DecideCell(cell, k, result)) {
        return false;
    }
    if (result != 1 && pointer && byPointer && sound) {
        PlayMenuSe(MenuSe::Decide);
    }
    if (result == 0 && subWindow != nullptr && !hasSub) {
        RemoveModalWindow(g_menuSystem.modal, this);
    }
    if (result != 1 && pointer && releaseHelpOnDecide != 0) {
        MenuHelp::SetReleaseCountdown(HelpReleaseFrames);
    }
    nn::diag::LogVerbose(1, "menu: command panel cell %d of category %d chosen (result %d)", cell, k, result);
    return true;
}

void MenuCommandPanel::ShowDisabledText(const ContextMenuInfo& item) {
    if (item.disabledTextId == -1) {
        if (item.disabledText != nullptr) {
            MenuHelp::SetText(this, HelpSlotGameData, item.disabledText, 255, false);
        }
        return;
    }
    MenuHelp::SetText(this, HelpSlotGameData, MenuText(item.disabledTextId, 1), 255, false);
}

bool MenuCommandPanel::OnSelect(const ContextMenuInfo& item, int category) {
    if (onSelect) {
        onSelect(item, category);
    }
    if (closeOnSelect != 0) {
        StartClose(false);
    }
    return openState == Closing;
}

bool MenuCommandPanel::OnCancel() {
    if (shownPanel == 0) {
        return true;
    }
    if (onCancel) {
        onCancel();
    }
    StartClose(false);
    return true;
}

void MenuCommandPanel::OnClosed() {
    if (onClosed) {
        onClosed();
    }
}

bool MenuCommandPanel::AcceptsPadCursor() {
    if (PointerMode() || !IsTop()) {
        return false;
    }
    if (restoreCursor != -1 && autoDecide != 0) {
        return false;
    }
    return openState == OpenAnim || openState == Active;
}

void MenuCommandPanel::StartClose(bool noFade) {
    StopLayoutAnim(FadeIn, true);
    if (!noFade) {
        StartLayoutAnim(FadeOut, true);
    }
    if (nameBalloon != nullptr) {
        MenuWindow::Hide(nameBalloon, false);
    }
    RemoveModalWindow(g_menuSystem.modal, this);
    prevState = openState;
    openState = Closing;
    restoreCategory = 0;
    restoreCursor = -1;
    autoDecide = 0;
    Kivo::Application::g_inputLatch.Reset();
    pendingFadeNotice = 0;
    if (parentPanel == nullptr) {
        HideMenuCursor();
    }
}

void MenuCommandPanel::FinishShownClose() {
    OnClosed();
    SetActive(false);
    if (nameBalloon != nullptr) {
        MenuWindow::Hide(nameBalloon, false);
    }
    prevState = openState;
    openState = Closed;
    if (keptInTree == 0) {
        MenuWindow::SoftClose(this, false);
    } else {
        // Kept in the tree: nothing of it (its main column's frame stands outside the faded
        // group) stays drawn until it is shown again.
        SetLayoutShown(false);
    }
    nn::diag::LogVerbose(1, "menu: command panel closed");
}

void MenuCommandPanel::Dismiss() {
    SetActive(false);
    if (nameBalloon != nullptr) {
        MenuWindow::Hide(nameBalloon, false);
    }
    RemoveModalWindow(g_menuSystem.modal, this);
    StopLayoutAnim(FadeOut, true);
    MenuWindow::SoftClose(this, false);
}

bool MenuCommandPanel::Close() {
    if (nameBalloon != nullptr) {
        Kivo::Application::MenuNameWindow* b = nameBalloon;
        nameBalloon = nullptr;
        if (MenuWindow::Close(b) && MenuWindow::DestroyTree(b)) {
            MenuWindow::Delete(b);
        }
    }
    RemoveModalWindow(g_menuSystem.modal, this);
    RemoveFromFocusStack(CurrentFocusStack(), this, false);
    const bool result = MenuWindow::Close(this);
    if (MenuWindow* sub = subWindow) {
        subWindow = nullptr;
        if (MenuWindow::Close(sub) && MenuWindow::DestroyTree(sub)) {
            MenuWindow::Delete(sub);
        }
    }
    return result;
}

} // namespace Kivo::Framework
