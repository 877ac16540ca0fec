#include "kivo/application/menu/OrganizeUnitList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/hud/BattleHudUnitPanel.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/menu/OrganizeSort.h"
#include "kivo/application/menu/MenuPointer.h"
#include "kivo/application/menu/OrganizeSortCriteria.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeNumInput.h"
#include "kivo/application/menu/OrganizeRowSprite.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuIconNames.h"
#include "kivo/application/menu/MenuPaneLookup.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/menu/OrganizeWindows.h"
#include "kivo/application/menu/SortieScreen.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuDrawObject.h"
#include "kivo/framework/MenuDrawObjectText.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuResourceManager.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "ks/lyt/Pane.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

OrganizeUnitList* OrganizeUnitListInstance = nullptr;

namespace {

constexpr i32 SeDecide = 2, SeCancel = 3, SeDragStart = 49, SeDrop = 50;
// Where the dragged row's picture rides from the pointer.
constexpr int DragImageDX = 42, DragImageDY = 65;

struct CommandRow {
    i32 kind;
    u16 row;
    const char* label;
};
// The fixed command table, in menu order.
constexpr CommandRow CommandTable[] = {
    {OrganizeCommandView, 312, "View"},          {OrganizeCommandReorder, 40, "Reorder"},
    {OrganizeCommandSort, 41, "Sort"},           {OrganizeCommandNumbering, 42, "Numbering"},
    {OrganizeCommandRenumber, 43, "Renumber"},   {OrganizeCommandClassChange, 314, "Class change"},
    {OrganizeCommandEnd, OrganizeEndRow, "End"},
};

const char* LabelOf(i32 kind) {
    for (const CommandRow& c : CommandTable)
        if (c.kind == kind) return c.label;
    return "";
}

constexpr int SortieViews[] = {0, 1, 2, 3, 4, 6};
constexpr int ArmyViews[] = {1, 2, 7, 8, 10};

bool SortieMode(u8 mode) {
    return mode == 2 || mode == 3;
}

} // namespace

int BuildOrganizeCommands(u8 organizeMode, bool classChangeFlag, OrganizeCommand out[OrganizeCommandCapacity]) {
    int n = 0;
    for (const CommandRow& c : CommandTable) {
        if (organizeMode == 8 || organizeMode == 9) {
            if (c.kind != OrganizeCommandView && c.kind != OrganizeCommandEnd) continue;
        }
        if (SortieMode(organizeMode) && (c.kind == OrganizeCommandNumbering || c.kind == OrganizeCommandRenumber))
            continue;
        if (c.kind == OrganizeCommandClassChange && (!classChangeFlag || (organizeMode != 0 && organizeMode != 10)))
            continue;
        if (n >= OrganizeCommandCapacity) break;
        out[n++] = OrganizeCommand{c.kind, c.row, 1};
    }
    return n;
}

int OrganizePageCount(int listKind) {
    return listKind == 0 ? 6 : 5;
}

int OrganizeViewOfPage(int listKind, int page) {
    const int count = OrganizePageCount(listKind);
    if (page < 0 || page >= count) page = 0;
    return listKind == 0 ? SortieViews[page] : ArmyViews[page];
}

int OrganizePageOfView(int listKind, int view) {
    const int count = OrganizePageCount(listKind);
    for (int p = 0; p < count - 1; ++p)
        if (OrganizeViewOfPage(listKind, p) == view) return p;
    return count - 1;
}

OrganizeUnitList::~OrganizeUnitList() {
    if (viewChooser != nullptr) {
        // The chooser may outlive the list: its callbacks must not reach it.
        if (auto* chooser = dynamic_cast<OrganizeSortParamContextMenu*>(viewChooser)) chooser->selectCallback = nullptr;
        viewChooser->onCancel = nullptr;
        viewChooser->onClosed = nullptr;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, viewChooser);
    }
    viewChooser = nullptr;
    if (commandMenu != nullptr) {
        // The menu belongs to the window tree; it must not tell this window anything more.
        commandMenu->ownerWindow = nullptr;
        commandMenu->ForgetRows();
    }
    commandMenu = nullptr;
    unitPanel = nullptr;
    dragImage = nullptr;
    keySignalA = keySignalB = nullptr;
    listObject = viewHeader = scrollUp = scrollDown = nullptr;
    MenuSystemButton::RemoveOwner(this);
    if (OrganizeUnitListInstance == this) OrganizeUnitListInstance = nullptr;
}

void OrganizeUnitList::Attach(UnitListEntry* list, u32 n, u8 organizeMode) {
    entries = list;
    count = static_cast<u8>(n < UnitListEntries ? n : UnitListEntries);
    if (list == nullptr) count = 0;
    mode = organizeMode;
    sortieKind = SortieMode(organizeMode) ? 1 : 0;
    listKind = sortieKind != 0 ? 0 : 1;
    pageCount = static_cast<i8>(OrganizePageCount(listKind));
    if (page < 0 || page >= pageCount) page = 0;
    state = Browse;
    dragIndex = -1;
    swapTarget = nullptr;
}

void OrganizeUnitList::StartDrag(int index) {
    if (index < 0 || index >= count) return;
    dragIndex = index;
    Framework::PlayMenuSe(SeDragStart);
    state = Dragging;
}

void OrganizeUnitList::MoveEntry(int from, int to) {
    if (entries == nullptr || from == to || from < 0 || to < 0 || from >= count || to >= count) return;
    UnitListEntry moved;
    std::memcpy(&moved, &entries[from], sizeof moved);
    if (from < to)
        std::memmove(&entries[from], &entries[from + 1], size_t(to - from) * sizeof(UnitListEntry));
    else
        std::memmove(&entries[to + 1], &entries[to], size_t(from - to) * sizeof(UnitListEntry));
    std::memcpy(&entries[to], &moved, sizeof moved);
}

void OrganizeUnitList::EndDrag() {
    for (Framework::ListRowSlide& r : rowMotion)
        r = Framework::ListRowSlide{};
    dragIndex = -1;
    state = Reorder;
}

void OrganizeUnitList::DropAt(int index) {
    if (index < 0 || index >= count) {
        (void)EndMode(dragIndex, true);
        return;
    }
    Framework::PlayMenuSe(SeDrop);
    if (dragIndex >= 0 && index != dragIndex) {
        MoveEntry(dragIndex, index);
        WriteBackOrder();
    }
    EndDrag();
}

int OrganizeUnitList::EndMode(int index, bool withSound) {
    switch (state) {
    case Reorder:
    case Numbering:
        keySignals = 3;
        ShowWantedKeySignals();
        RestoreCommands();
        state = Browse;
        ShowUnitListHelp(this);
        FocusCommandMenu();
        if (withSound) Framework::PlayMenuSe(SeCancel);
        return 3;
    case Dragging:
        Framework::PlayMenuSe(SeCancel);
        EndDrag();
        return 2;
    default:
        Leave(index);
        return 2;
    }
}

void OrganizeUnitList::Leave(int index, bool closeCommands) {
    if (index >= 0) cursorIndex = index;
    state = Left;
    result = ResultLeave;
    listFocused = 0;
    OrganizeFade::Hide(0);
    if (closeCommands && commandMenu != nullptr && commandMenu->live != 0) commandMenu->CloseCommand(-1, true, false);
}

void OrganizeUnitList::OnSystemButtonDecide() {
    if (result != ResultActive) return;
    nn::diag::LogVerbose(0, "kivo: organize: the system button leaves the list at row %d", int(cursorIndex));
    Leave(cursorIndex);
}

void OrganizeUnitList::WriteBackOrder() {
    if (entries == nullptr) return;
    const u8 saved = GetUnitListMode();
    // The table of this list's kind, whatever mode the shared byte holds.
    SetUnitListMode(sortieKind != 0 ? 2 : 0);
    CommitUnitListOrder(entries, count);
    SetUnitListMode(saved);
}

void OrganizeUnitList::RenumberAll() {
    for (u32 i = 0; entries != nullptr && i < count; ++i)
        entries[i].number = static_cast<u8>(i + 1);
    WriteBackOrder();
}

void OrganizeUnitList::Sort() {
    if (entries == nullptr || count < 2) return;
    alignas(UnitListEntry) u8 temporary[sizeof(UnitListEntry)];
    QuickSortWork work{};
    work.temporary = temporary;
    SetCurrentSortKind(sortieKind != 0 ? 1 : 0);
    QuickSort(work, entries, sizeof(UnitListEntry), count, CompareByCurrentSortKind);
    WriteBackOrder();
}

void OrganizeUnitList::SetSortedMark(bool on) {
    if (mode > 2) return;
    const u8 bit = mode == 2 ? ProgressOptionSortieOrder : ProgressOptionSortArmyList;
    if (on)
        g_gameProgress.options |= bit;
    else
        g_gameProgress.options &= static_cast<u8>(~bit);
}

UnitListEntry* OrganizeUnitList::FindOrderNumberHolder(const UnitListEntry* self, int n) {
    for (u32 i = 0; entries != nullptr && i < count; ++i) {
        UnitListEntry& e = entries[i];
        if (e.unit == nullptr) break;
        if (self != nullptr && e.rosterSlot == self->rosterSlot) continue;
        if (e.number == n) return &e;
    }
    return nullptr;
}

namespace {

void WriteRosterNumber(const UnitListEntry& e) {
    if (e.rosterSlot < 0 || e.rosterSlot >= static_cast<int>(ArmyRosterSlots)) return;
    for (ROSTER_ORDER_ENTRY& r : GetProgressRecord().work.rosterOrder)
        if (r.slot == e.rosterSlot) {
            r.value = e.number;
            return;
        }
}

} // namespace

bool OrganizeUnitList::AssignNumber(int index, int n) {
    if (entries == nullptr || index < 0 || index >= count || n < 0) return true;
    numberingIndex = index;
    chosenNumber = n;
    UnitListEntry& e = entries[index];
    swapTarget = FindOrderNumberHolder(&e, n);
    if (swapTarget != nullptr) {
        state = SwapQuestion;
        return false;
    }
    e.number = static_cast<u8>(n);
    WriteRosterNumber(e);
    state = Numbering;
    return true;
}

void OrganizeUnitList::AnswerSwap(bool yes) {
    if (swapTarget != nullptr && yes && numberingIndex >= 0 && numberingIndex < count) {
        UnitListEntry& e = entries[numberingIndex];
        swapTarget->number = e.number;
        e.number = static_cast<u8>(chosenNumber);
        WriteRosterNumber(e);
        WriteRosterNumber(*swapTarget);
    }
    swapTarget = nullptr;
    state = Numbering;
}

void OrganizeUnitList::LogOrder(const char* what) const {
    std::string text;
    const GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    for (u32 i = 0; i < count; ++i) {
        char one[24];
        std::snprintf(one, sizeof one, "%s%d#%d", i == 0 ? "" : " ", int(order.rosterOrder[i].slot),
                      int(order.rosterOrder[i].value));
        text += one;
    }
    nn::diag::LogVerbose(0, "kivo: organize: %s; roster order (slot#number): %s", what, text.c_str());
}

namespace {

// Pane ids of the list's part of "mn_organize_unit_list".
constexpr u32 ListPaneId = 1330, ViewHeaderId = 1336, ScrollUpId = 1337, ScrollDownId = 1338;
constexpr u32 RowFaceId = 1331, RowLitId = 1332, RowUnitId = 1333, RowNameId = 1334, RowValueId = 1335;
constexpr u32 RowChildIds[] = {RowFaceId, RowLitId, RowUnitId, RowNameId, RowValueId};
constexpr int LayoutPart = 2;
constexpr u8 ListPriority = 88, CommandPriority = 87, KeySignalPriority = 85, ConfirmPriority = 60;
constexpr i32 SePageChange = 22, SeCommandFocus = 26, SeBackToList = 28, SeClassChange = 52, SePointerSelect = 101;
constexpr u32 ClassChangeButton = 0x1000; // the X button of the menu input record
constexpr u32 PagePreviousButton = 0x40, PageNextButton = 0x80;

u32 IdHash(u32 id) {
    const ks::lyt::PaneIdPath path{id, nullptr};
    return ks::lyt::hashPaneIdPath(&path);
}

// The view chooser's items: the menu text and the view it carries.
struct ViewItem {
    i16 text;
    u8 view;
};
constexpr ViewItem ArmyViewItems[] = {{317, 1}, {318, 2}, {319, 7}, {320, 8}, {321, 10}};
constexpr ViewItem SortieViewItems[] = {{317, 1}, {318, 2}, {319, 3}, {320, 4}, {321, 6}, {322, 0}};

const char* ViewName(int view) {
    switch (view) {
    case 0:
        return GetMenuText(322);
    case 1:
        return GetMenuText(317);
    case 2:
        return GetMenuText(318);
    case 3:
    case 7:
        return GetMenuText(319);
    case 4:
    case 8:
        return GetMenuText(320);
    case 6:
    case 10:
        return GetMenuText(321);
    default:
        return "";
    }
}

// The view's column of a row: the number (none for units of another side or number 106), the
// level, the class, the hit points or the points.
void FormatColumn(const UnitListEntry& e, int view, char* out, size_t size) {
    const UNIT_PARAM* u = e.unit;
    switch (view) {
    case 1:
        if (u == nullptr || u->side != 1 || e.number == NoOrderNumber)
            std::snprintf(out, size, "-");
        else
            std::snprintf(out, size, "No. %u", unsigned(e.number));
        break;
    case 2:
        std::snprintf(out, size, "Lv %u", u != nullptr ? unsigned(u->level) : 0u);
        break;
    case 3:
    case 7:
        std::snprintf(out, size, "Class %u", u != nullptr ? unsigned(u->classId) : 0u);
        break;
    case 4:
    case 8:
        std::snprintf(out, size, "HP %u/%u", u != nullptr ? unsigned(u->pool0) : 0u,
                      u != nullptr ? unsigned(u->derived[0]) : 0u);
        break;
    case 6:
    case 10:
        std::snprintf(out, size, "%u pts", u != nullptr ? unsigned(u->points) : 0u);
        break;
    default:
        std::snprintf(out, size, "%u", unsigned(e.number));
        break;
    }
}

} // namespace

} // namespace Kivo::Application

namespace Kivo::Framework {

bool StepListRowSlide(ListRowSlide& slide, int row, int target, int dragIndex, int columns, int width, int height) {
    if (columns < 1) columns = 1;
    // The gap the dragged row left moves to the target: the rows between close it by one place.
    int place = row;
    if (dragIndex < target && row > dragIndex && row <= target) place = row - 1;
    if (target < dragIndex && row >= target && row < dragIndex) place = row + 1;
    const int goalX = (place % columns - row % columns) * width;
    const int goalY = (place / columns - row / columns) * height;
    const auto step = [](i16& v, int goal) {
        if (v == goal) return false;
        int d = (goal - v) / 2;
        if (d == 0) d = goal > v ? 1 : -1;
        v = static_cast<i16>(v + d);
        return true;
    };
    const bool movedX = step(slide.x, goalX);
    const bool movedY = step(slide.y, goalY);
    slide.idle = slide.x == 0 && slide.y == 0 ? 1 : 0;
    return movedX || movedY;
}

} // namespace Kivo::Framework

namespace Kivo::Application {

Framework::MenuListTable* OrganizeUnitList::Table() const {
    auto* l = dynamic_cast<Framework::MenuListDrawObject*>(listObject);
    return l != nullptr ? l->table : nullptr;
}

Framework::MenuDrawObject* OrganizeUnitList::RowChild(int row, u32 id) const {
    auto* l = dynamic_cast<Framework::MenuListDrawObject*>(listObject);
    if (l == nullptr || row < 0) return &Framework::DummyDrawObject();
    return FindByPane(drawObjects, l->FindItemChild(static_cast<u32>(row), IdHash(id)));
}

void OrganizeUnitList::PlaceRow(int row, f32 dx, f32 dy) {
    for (size_t k = 0; k < std::size(RowChildIds); ++k) {
        Framework::MenuDrawObject* o = RowChild(row, RowChildIds[k]);
        if (o == nullptr || o->IsDummy()) continue;
        o->SetPosition(childHomeX[k] + dx, childHomeY[k] + dy);
    }
}

void OrganizeUnitList::OnCreate() {
    if (!LoadLayout(Framework::GetLayoutIdByName(OrganizeUnitListLayout), LayoutPart))
        nn::diag::LogVerbose(1, "kivo: no layout %s (part %d); the unit list shows no rows", OrganizeUnitListLayout,
                             LayoutPart);
    listObject = FindByPaneHash(drawObjects, IdHash(ListPaneId));
    viewHeader = FindByPaneHash(drawObjects, IdHash(ViewHeaderId));
    scrollUp = FindByPaneHash(drawObjects, IdHash(ScrollUpId));
    scrollDown = FindByPaneHash(drawObjects, IdHash(ScrollDownId));
    // The list hands its input to this window, which feeds the table.
    if (Framework::MenuListTable* t = Table()) {
        t->flags &= ~(Framework::ListFlag::HandlesInput | Framework::ListFlag::DrivesMenuCursor);
        t->itemDraw = OnDrawRow;
        t->flags |= Framework::ListFlag::DrawsCells;
        if (t->listWindow != nullptr) {
            Framework::MenuWindow::SetInputEnable(t->listWindow, false);
            Framework::MenuWindow::SetEnable(t->listWindow, true);
        }
    }
    for (size_t k = 0; k < std::size(RowChildIds); ++k) {
        const Framework::MenuDrawObject* o = RowChild(0, RowChildIds[k]);
        const Framework::MenuVec2 at = o != nullptr ? o->GetLocalPosition() : Framework::MenuVec2{};
        childHomeX[k] = at.x;
        childHomeY[k] = at.y;
    }
    SetPriority(ListPriority);
    SetOpenAnimName("");
    SetCloseAnimName("");
    // The unit panel of the organize unit list, beside the rows.
    unitPanel = MenuSStatus::Open(0, 2);
    dragImage = CreateAttackTeamDragUnit();
    commandMenu = CreateMenuCommand(nullptr, this);
    if (commandMenu != nullptr) {
        // Beside the list, not below it: the list gives up the focus without taking the menu's.
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, commandMenu);
        commandMenu->SetPriority(CommandPriority);
    }
    if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
        Framework::MenuWindow::AddChild(root->root, this);
}

void OrganizeUnitList::CreateCommandMenu() {
    commandCount = BuildOrganizeCommands(mode, (mode == 0 || mode == 10) && classChangeAllowed != 0, commands);
    for (i32 i = 0; i < commandCount; ++i) {
        Framework::ContextMenuInfo& item = commandInfos[i];
        item.Clear();
        Framework::SetContextMenuInfoFromCommand(item, commands[i].row);
        if (item.label == nullptr) item.label = LabelOf(commands[i].kind);
        MenuCommandRow r;
        if (GetMenuCommandRow(commands[i].row, r)) item.SetIconName(GetIconPartsName(r.iconRow));
        item.value = static_cast<u16>(i);
        item.enabled = 1;
    }
    openInfo = MenuCommandOpenInfo{};
    openInfo.styleFlags = MenuCommand::DefaultStyle;
    openInfo.owner = this;
    openInfo.rows = commandInfos;
    openInfo.rowCount = static_cast<u16>(commandCount);
    openInfo.displayedRows = static_cast<u16>(commandCount);
}

void OrganizeUnitList::SetModeCommands(bool reorder) {
    const i32 kept = reorder ? OrganizeCommandReorder : OrganizeCommandNumbering;
    for (i32 i = 0; i < commandCount; ++i) {
        Framework::ContextMenuInfo& item = commandInfos[i];
        if (commands[i].kind == OrganizeCommandEnd) {
            Framework::SetContextMenuInfoFromCommand(item, reorder ? OrganizeEndReorderRow : OrganizeEndNumberingRow);
            item.enabled = 1;
            continue;
        }
        item.enabled = commands[i].kind == kept ? 1 : 0;
    }
    RebuildCommands();
}

void OrganizeUnitList::RebuildCommands() {
    if (commandMenu == nullptr || commandMenu->live == 0) return;
    // The rebuilt rows keep the menu's cursor where it was.
    const i16 keep = commandMenu->cursorRow;
    commandMenu->RebuildList();
    if (keep >= 0 && keep < commandCount) {
        if (commandMenu->table != nullptr) (void)commandMenu->table->SetCursorImmediate(keep, false);
        commandMenu->cursorRow = keep;
    }
    commandMenu->UpdateCursorHighlight();
}

void OrganizeUnitList::RestoreCommands() {
    for (i32 i = 0; i < commandCount; ++i) {
        commandInfos[i].enabled = 1;
        if (commands[i].kind == OrganizeCommandEnd)
            Framework::SetContextMenuInfoFromCommand(commandInfos[i], OrganizeEndRow);
    }
    RebuildCommands();
}

void OrganizeUnitList::ShowKeySignals(int bits) {
    keySignals = static_cast<u8>(bits);
    if ((bits & 1) != 0 && keySignalA == nullptr)
        keySignalA = CreateOrganizeKeySignal(GetMenuText(10002, 1), KeySignalPriority);
    if ((bits & 2) != 0 && keySignalB == nullptr)
        keySignalB = CreateOrganizeKeySignal(GetMenuText(10004), KeySignalPriority);
    if ((bits & 3) == 3 && keySignalA != nullptr) keySignalA->PlaceLeftOf(keySignalB);
}

void OrganizeUnitList::OpenKeySignals() {
    if (keySignalA != nullptr) ShowOrganizeWindow(keySignalA, true);
    if (keySignalB != nullptr) ShowOrganizeWindow(keySignalB, true);
}

void OrganizeUnitList::ShowWantedKeySignals() {
    // While reordering or numbering the class change's signal steps aside.
    if (keySignalA != nullptr) ShowOrganizeWindow(keySignalA, (keySignals & 1) != 0);
    if (keySignalB != nullptr) ShowOrganizeWindow(keySignalB, (keySignals & 2) != 0);
}

void OrganizeUnitList::SoftCloseKeySignals() {
    if (keySignalA != nullptr) ShowOrganizeWindow(keySignalA, false);
    if (keySignalB != nullptr) ShowOrganizeWindow(keySignalB, false);
}

void OrganizeUnitList::DestroyKeySignals() {
    DropOrganizeWindow(keySignalA);
    DropOrganizeWindow(keySignalB);
    keySignalA = keySignalB = nullptr;
}

void OrganizeUnitList::ShowViewHeader(int view) {
    Framework::SetDrawObjectText(viewHeader, ViewName(view));
}

void OrganizeUnitList::RefreshRows() {
    auto* l = dynamic_cast<Framework::MenuListDrawObject*>(listObject);
    if (l == nullptr || entries == nullptr) return;
    const int view = OrganizeViewOfPage(listKind, page);
    ShowViewHeader(view);
    Framework::MenuListTable* t = Table();
    const int cursor = t != nullptr ? t->CurrentIndex() : cursorIndex;
    const int items = l->GetItemCount();
    int shownRows = 0;
    for (int i = 0; i < count && i < items; ++i) {
        const UnitListEntry& e = entries[i];
        if (e.unit == nullptr) break;
        l->CopyItemChildFromTemplate(i, 0);
        const std::string name = UnitDisplayName(*e.unit);
        Framework::SetDrawObjectText(RowChild(i, RowNameId), name.c_str());
        char column[32];
        FormatColumn(e, view, column, sizeof column);
        Framework::SetDrawObjectText(RowChild(i, RowValueId), column);
        const bool lit = i == dragIndex || (listFocused != 0 && i == cursor && state != Dragging);
        SetShown(RowChild(i, RowLitId), lit);
        PlaceRow(i, rowMotion[i].x, rowMotion[i].y);
        ++shownRows;
    }
    for (int i = shownRows; i < items; ++i) {
        for (u32 id : RowChildIds)
            SetShown(RowChild(i, id), false);
    }
    ShowScrollMarks();
}

void OrganizeUnitList::OnDrawRow(void* context, void* state, Framework::MenuListTable* list, i32 index) {
    auto* w = list != nullptr ? dynamic_cast<OrganizeUnitList*>(list->owner) : nullptr;
    if (w == nullptr || context == nullptr || state == nullptr || w->entries == nullptr || index < 0 ||
        index >= w->count || w->entries[index].unit == nullptr)
        return;
    Framework::MenuDrawObject* pane = w->RowChild(index, RowUnitId);
    if (pane == nullptr || pane->IsDummy() || !pane->IsVisible()) return;
    (void)DrawRowSprite(*static_cast<Ov::Graphics::CommandContext*>(context),
                        *static_cast<Framework::MenuDrawState*>(state), pane, w->entries[index], RowSpriteStyle{});
}

void OrganizeUnitList::ShowScrollMarks() {
    Framework::MenuListTable* t = Table();
    if (t == nullptr) return;
    const int top = t->topIndex;
    const int visible = std::max(1, t->VisibleRows());
    SetShown(scrollUp, top > 0);
    SetShown(scrollDown, top + visible < count);
}

void OrganizeUnitList::ShowUnitPanel() {
    if (unitPanel == nullptr) return;
    Framework::MenuListTable* t = Table();
    const int row = t != nullptr ? t->CurrentIndex() : cursorIndex;
    const UNIT_PARAM* unit = entries != nullptr && row >= 0 && row < count ? entries[row].unit : nullptr;
    if (unit == nullptr) {
        CloseUnitPanel(false);
        return;
    }
    if (unit == panelUnit && (unitPanel->flags & Framework::MenuWindowFlags::Open) != 0) return;
    panelRecord = MenuSStatusOpenParam{};
    panelRecord.unitParam = unit;
    panelUnit = unit;
    ShowUnitPanelFor2(unitPanel, panelRecord);
    // The union-name window follows the panel's unit.
    if (OrganizeUnionName* name = OpenOrganizeUnionName(false)) name->SetUnit(unit);
    nn::diag::LogVerbose(1, "kivo: organize: the unit panel shows roster slot %d (hit points %u of %u)",
                         int(entries[row].rosterSlot), unsigned(unit->pool0), unsigned(unit->derived[0]));
}

void OrganizeUnitList::CloseUnitPanel(bool atOnce) {
    panelUnit = nullptr;
    CloseOrganizeUnionName(atOnce, false);
    if (unitPanel == nullptr || (unitPanel->flags & Framework::MenuWindowFlags::Open) == 0) return;
    // Hidden at once without its closing sequence, but kept: an immediate hide would delete it.
    if (atOnce)
        (void)Framework::MenuWindow::Hide(unitPanel, false);
    else
        (void)Framework::MenuWindow::SoftClose(unitPanel, false);
}

void OrganizeUnitList::FocusCommandMenu() {
    if (commandMenu == nullptr || commandMenu->live == 0) return;
    listFocused = 0;
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), commandMenu);
    commandMenu->UpdateCursorHighlight();
    RefreshRows();
}

void OrganizeUnitList::FocusList() {
    listFocused = 1;
    Framework::PushMenuFocus(Framework::CurrentFocusStack(), this);
    if (commandMenu != nullptr) commandMenu->UpdateCursorHighlight();
    ShowUnitListHelp(this);
    RefreshRows();
}

void OrganizeUnitList::Show(bool classChange) {
    classChangeAllowed = classChange ? 1 : 0;
    CreateCommandMenu();
    for (Framework::ListRowSlide& r : rowMotion)
        r = Framework::ListRowSlide{};
    Framework::MenuWindow::SetEnable(this, true);
    SetActive(true);
    Framework::MenuWindow::SetInputEnable(this, true);
    if (Framework::MenuListTable* t = Table()) {
        t->SetItemCount(count);
        t->ClearScroll();
        (void)t->SetCursor(cursorIndex >= 0 && cursorIndex < count ? cursorIndex : 0, true);
    }
    ShowKeySignals(classChange ? 3 : 2);
    OpenKeySignals();
    if (commandMenu != nullptr) {
        commandMenu->flags |= Framework::MenuWindowFlags::AcceptsInput;
        commandMenu->OpenWithParam(openInfo, false);
    }
    shown = 1;
    // The list holds the focus; the command menu waits beside it.
    FocusList();
    noticedSource = static_cast<u16>(Framework::GetInputSource());
    FollowInputDevice();
    ShowUnitPanel();
    nn::diag::LogVerbose(1, "kivo: organize: the unit list shows %u rows and %d commands (view %d)", unsigned(count),
                         int(commandCount), OrganizeViewOfPage(listKind, page));
}

void OrganizeUnitList::Hide() {
    if (shown == 0) return;
    shown = 0;
    listFocused = 0;
    inputWindow = 0;
    Framework::RemoveInputWindow(this);
    Framework::PopMenuFocus(Framework::CurrentFocusStack(), this);
    // Closed as by a cancel (the menu's own close): a decided close leaves its title box showing.
    if (commandMenu != nullptr && commandMenu->live != 0) commandMenu->CloseCommand(-1, true, true);
    if (viewChooser != nullptr) {
        if (auto* chooser = dynamic_cast<OrganizeSortParamContextMenu*>(viewChooser)) chooser->selectCallback = nullptr;
        viewChooser->onClosed = nullptr;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, viewChooser);
        (void)Framework::MenuWindow::Close(viewChooser);
        viewChooser = nullptr;
    }
    DestroyKeySignals();
    CloseUnitPanel(true);
    CloseOrganizeNumInput();
    waitingInput = 0;
    Framework::MenuWindow::SetEnable(this, false);
}

void OrganizeUnitList::OpenViewChooser() {
    const bool sortie = listKind == 0;
    const ViewItem* table = sortie ? SortieViewItems : ArmyViewItems;
    const int n = sortie ? int(std::size(SortieViewItems)) : int(std::size(ArmyViewItems));
    for (int i = 0; i < n; ++i) {
        viewItems[i].Clear();
        Framework::SetContextMenuInfoText(viewItems[i], table[i].text);
        if (viewItems[i].label == nullptr) viewItems[i].label = GetMenuText(table[i].text);
        viewItems[i].value = table[i].view;
        viewItems[i].enabled = 1;
    }
    auto* chooser = CreateOrganizeSortParamContextMenu(0, nullptr);
    viewChooser = chooser;
    if (chooser == nullptr) return;
    chooser->selectCallback = [this](u16 v) { OnViewChosen(static_cast<i16>(v)); };
    viewChooser->onCancel = [] { Framework::PlayMenuSe(SeCancel); };
    viewChooser->onClosed = [this] {
        if (viewChooser != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, viewChooser);
        viewChooser = nullptr;
        if (commandMenu != nullptr) commandMenu->UpdateCursorHighlight();
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, viewChooser);
    viewChooser->Popup(viewItems, static_cast<i16>(n), 1100, 300);
}

void OrganizeUnitList::OnViewChosen(int view) {
    ShowViewHeader(view);
    page = static_cast<i8>(OrganizePageOfView(listKind, view));
    nn::diag::LogVerbose(0, "kivo: organize: view %d chosen: page %d", view, int(page));
    RefreshRows();
}

u64 OrganizeUnitList::OnCommand(i32 kind) {
    lastCommand = static_cast<u8>(kind);
    nn::diag::LogVerbose(0, "kivo: organize: command %d (%s)", int(kind), LabelOf(kind));
    switch (kind) {
    case OrganizeCommandView:
        OpenViewChooser();
        return DecideKeep;
    case OrganizeCommandReorder:
        if (state == Reorder) {
            (void)EndMode(-1, false);
            return DecideKeep;
        }
        if (mode <= 2) SetSortedMark(false);
        state = Reorder;
        SetModeCommands(true);
        keySignals = 2;
        ShowWantedKeySignals();
        FocusList();
        return DecideKeep;
    case OrganizeCommandSort:
        SetSortedMark(true);
        (void)OpenPopupWindow7(sortieKind != 0 ? 1 : 0);
        state = SortOpen;
        ShowUnitListHelp(this);
        return DecideKeep;
    case OrganizeCommandNumbering:
        if (state == Numbering) {
            (void)EndMode(-1, false);
            return DecideKeep;
        }
        state = Numbering;
        SetModeCommands(false);
        keySignals = 2;
        ShowWantedKeySignals();
        FocusList();
        return DecideKeep;
    case OrganizeCommandRenumber:
        state = RenumberQuestion;
        confirmAnswer = -1;
        ShowUnitListHelp(this);
        OpenConfirmWindowDefault(2004, ConfirmPriority);
        return DecideKeep;
    case OrganizeCommandClassChange:
        Framework::PlayMenuSe(SeClassChange);
        result = ResultClassChange;
        state = Left;
        listFocused = 0;
        OrganizeFade::Hide(0);
        if (commandMenu != nullptr && commandMenu->live != 0) commandMenu->CloseCommand(-1, true, false);
        return DecideKeep;
    case OrganizeCommandEnd:
        if (state == Reorder || state == Numbering) {
            (void)EndMode(-1, false);
            return DecideKeep;
        }
        Leave(cursorIndex, true);
        return DecideKeep;
    default:
        return DecideKeep;
    }
}

u64 OrganizeUnitList::OnCommandEvent(u32 code) {
    switch (code) {
    case CommandCode::Decide: {
        const int row = commandMenu != nullptr ? commandMenu->cursorRow : -1;
        if (row < 0 || row >= commandCount) return DecideRefuse;
        return OnCommand(commands[row].kind);
    }
    case CommandCode::Cancel:
    case CommandCode::Button6Alt:
        // Back to the list: the menu stays open beside it.
        Framework::PlayMenuSe(SeBackToList);
        FocusList();
        if (commandMenu != nullptr) commandMenu->PlayStoredAnimOnce();
        return 1;
    default:
        return 0;
    }
}

void OrganizeUnitList::OnTouchSelect(int row) {
    if (row < 0 || row >= count) return;
    Framework::PlayMenuSe(SePointerSelect);
    if (Framework::MenuListTable* t = Table()) (void)t->SetCursor(row, true);
    cursorIndex = row;
    nn::diag::LogVerbose(0, "kivo: organize: the pointer is over row %d (roster slot %d)", row,
                         int(entries[row].rosterSlot));
    RefreshRows();
    ShowUnitPanel();
}

// The pointer chooses rows: moved over one it becomes the cursor row, pressed on one it is
// decided.
void OrganizeUnitList::TakePointerRows(const Framework::MenuInputState& in) {
    const Framework::MenuListTable* t = Table();
    const int row = t != nullptr ? t->CurrentIndex() : cursorIndex;
    const int hover = RowAt(in.pointer.x, in.pointer.y);
    if (hover >= 0 && hover != row &&
        (in.pointer.moved != 0 || (in.pointer.trigger & Framework::PointerButton::Left) != 0))
        OnTouchSelect(hover);
    if (hover >= 0 && (in.pointer.trigger & Framework::PointerButton::Left) != 0) OnTouchDecide(hover);
}

void OrganizeUnitList::OnInputDeviceChanged(const Framework::WindowMsg& msg) {
    MenuWindowWrap::OnInputDeviceChanged(msg);
    const u16 source = static_cast<u16>(Framework::GetInputSource());
    if (source == noticedSource) return;
    noticedSource = source;
    Framework::HideMenuCursor();
    if (shown != 0) FollowInputDevice();
}

void OrganizeUnitList::FollowInputDevice() {
    const bool pointer = Framework::GetInputSource() == Framework::InputSourcePointer;
    if (pointer == (inputWindow != 0)) return;
    inputWindow = pointer ? 1 : 0;
    if (pointer)
        Framework::AddInputWindow(this);
    else
        Framework::RemoveInputWindow(this);
    nn::diag::LogVerbose(0, "kivo: organize: the unit list %s the menu input windows", pointer ? "joins" : "leaves");
}

void OrganizeUnitList::OnTouchDecide(int row) {
    if (row < 0 || row >= count || row != cursorIndex) return;
    nn::diag::LogVerbose(0, "kivo: organize: row %d chosen by the pointer", row);
    OnCursorDecide(row);
}

void OrganizeUnitList::OnCursorDecide(int row) {
    if (row < 0 || row >= count) return;
    cursorIndex = row;
    switch (state) {
    case Browse:
        Framework::PlayMenuSe(SeDecide);
        listFocused = 0;
        state = Left;
        result = ResultChosen;
        OrganizeFade::Hide(0);
        break;
    case Reorder:
        Framework::PlayMenuSe(SeDecide);
        StartDrag(row);
        RefreshRows();
        break;
    case Dragging: {
        const int from = dragIndex;
        DropAt(row);
        char what[48];
        std::snprintf(what, sizeof what, "row %d dropped on row %d", from, row);
        LogOrder(what);
        RefreshRows();
        break;
    }
    case Numbering:
        Framework::PlayMenuSe(SeDecide);
        if (waitingInput != 0) break;
        numberingIndex = row;
        OpenNumberInput(entries[row].number == NoOrderNumber ? 1 : entries[row].number);
        break;
    default:
        break;
    }
}

int OrganizeUnitList::DragMotion(int row, int target) {
    if (state != Dragging || row < 0 || row >= count) return 0;
    Framework::MenuListTable* t = Table();
    const int w = t != nullptr ? t->itemWidth : 0, h = t != nullptr ? t->itemHeight : 0;
    const int columns = t != nullptr ? std::max<int>(1, t->columnCount) : 1;
    Framework::ListRowSlide& slide = rowMotion[row];
    if (row == dragIndex) {
        // The picked row rides on the cursor's row, a little lifted.
        slide.x = static_cast<i16>((target % columns - dragIndex % columns) * w - 2);
        slide.y = static_cast<i16>((target / columns - dragIndex / columns) * h - 2);
        slide.idle = 0;
        PlaceRow(row, slide.x, slide.y);
        return 1;
    }
    (void)Framework::StepListRowSlide(slide, row, target, dragIndex, columns, w, h);
    PlaceRow(row, slide.x, slide.y);
    return 0;
}

int OrganizeUnitList::RowAt(f32 x, f32 y) const {
    const Framework::MenuListTable* t = Table();
    if (listObject == nullptr || listObject->IsDummy() || t == nullptr || t->itemHeight == 0 || count == 0) return -1;
    const Framework::MenuDrawObject::Rect r = listObject->GetPaneRect(false);
    if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) return -1;
    const int row = t->topIndex + static_cast<int>((y - r.y) / static_cast<f32>(t->itemHeight));
    return std::min(row, count - 1);
}

void OrganizeUnitList::TakePointerDrag(const Framework::MenuInputState& in) {
    const f32 px = in.pointer.x, py = in.pointer.y;
    const int hover = RowAt(px, py);
    if (dragState != 2) {
        if (state == Reorder && (in.pointer.trigger & Framework::PointerButton::Left) != 0 && hover >= 0) {
            dragState = 2;
            scrollRepeat = 0;
            StartDrag(hover);
            if (dragImage != nullptr) {
                dragImage->SetDragUnit(&entries[hover], 0, 0);
                dragImage->MoveDragUnitTo(static_cast<int>(px) - DragImageDX, static_cast<int>(py) + DragImageDY);
            }
            RefreshRows();
        }
        return;
    }
    if (state != Dragging) {
        dragState = 1;
        if (dragImage != nullptr && dragImage->entry != nullptr) dragImage->SetDragUnit(nullptr, 0, 0);
        return;
    }
    Framework::MenuListTable* t = Table();
    const int h = t != nullptr ? t->itemHeight : 0;
    if ((in.pointer.hold & Framework::PointerButton::Left) == 0 ||
        (in.pointer.release & Framework::PointerButton::Left) != 0) {
        const int from = dragIndex;
        if (dragImage != nullptr) dragImage->SetDragUnit(nullptr, 0, 0);
        DropAt(hover);
        char what[64];
        std::snprintf(what, sizeof what,
                      hover >= 0 ? "row %d dropped on row %d by the pointer" : "row %d let go outside the list", from,
                      hover);
        LogOrder(what);
        dragState = 1;
        SetShown(scrollUp, false);
        SetShown(scrollDown, false);
        RefreshRows();
        return;
    }
    if (dragImage != nullptr)
        dragImage->MoveDragUnitTo(static_cast<int>(px) - DragImageDX, static_cast<int>(py) + DragImageDY);
    // Held over a scroll mark the list scrolls a row, then again after 30 steps, then every 10.
    const auto over = [&](Framework::MenuDrawObject* mark) {
        if (mark == nullptr || mark->IsDummy()) return false;
        const Framework::MenuDrawObject::Rect r = mark->GetPaneRect(false);
        return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
    };
    const int step = over(scrollUp) ? -1 : over(scrollDown) ? 1 : 0;
    if (step == 0) {
        scrollRepeat = 0;
    } else if (t != nullptr && StepRepeatTimer(&scrollRepeat, RepeatStep, RepeatLimit, RepeatBack)) {
        t->MoveCursorBy(step);
        Framework::PlayMenuSe(SePointerSelect);
        ShowScrollMarks();
    }
    // The picked row rides under the pointer; the others slide round the row it is over.
    const int target = hover >= 0 ? hover : dragIndex;
    const f32 listY = listObject != nullptr ? listObject->GetPaneRect(false).y : 0.0f;
    for (int i = 0; i < count; ++i) {
        if (i == dragIndex) {
            Framework::ListRowSlide& slide = rowMotion[i];
            const int top = t != nullptr ? t->topIndex : 0;
            slide.y = static_cast<i16>(py - listY - h / 2 - (dragIndex - top) * h - 2);
            slide.x = -2;
            slide.idle = 0;
            PlaceRow(i, slide.x, slide.y);
        } else {
            (void)DragMotion(i, target);
        }
    }
}

void OrganizeUnitList::TakeInput() {
    const Framework::MenuInputState& in = *Framework::GetMenuInputState();
    Framework::MenuListTable* t = Table();
    const int row = t != nullptr ? t->CurrentIndex() : cursorIndex;
    // A right click cancels as the pad's cancel does.
    const bool pointer = in.source == Framework::InputSourcePointer;
    if ((in.trigger & Framework::MenuButton::Cancel) != 0 ||
        (pointer && (in.pointer.trigger & Framework::PointerButton::Right) != 0)) {
        if (state == Browse) Framework::PlayMenuSe(SeCancel);
        (void)EndMode(row, state != Browse);
        RefreshRows();
        return;
    }
    // A drag started by one device ends when the other takes over.
    if (state == Dragging && pointer != (dragState == 2)) {
        (void)EndMode(dragIndex, true);
        dragState = pointer ? 1 : 0;
        RefreshRows();
        return;
    }
    if (pointer && (state == Reorder || state == Dragging)) {
        if (dragState == 0) dragState = 1;
        TakePointerDrag(in);
        return;
    }
    if (pointer && (state == Browse || state == Numbering)) {
        TakePointerRows(in);
        return;
    }
    if (state == Browse && (in.trigger & ClassChangeButton) != 0 && classChangeAllowed != 0) {
        (void)OnCommand(OrganizeCommandClassChange);
        return;
    }
    if ((in.trigger & Framework::MenuButton::Decide) != 0) {
        OnCursorDecide(row);
        return;
    }
    if ((in.trigger & (PagePreviousButton | PageNextButton)) != 0 && state != Dragging) {
        // The shoulder buttons page through the views, wrapping at either end.
        const int step = (in.trigger & PagePreviousButton) != 0 ? -1 : 1;
        page = static_cast<i8>((page + step + pageCount) % pageCount);
        Framework::PlayMenuSe(SePageChange);
        nn::diag::LogVerbose(0, "kivo: organize: page %d shows view %d", int(page), OrganizeViewOfPage(listKind, page));
        RefreshRows();
        return;
    }
    if ((in.trigger & Framework::MenuButton::Left) != 0) {
        // Over to the command menu (a drag ends first).
        Framework::PlayMenuSe(SeCommandFocus);
        if (state == Dragging) EndDrag();
        FocusCommandMenu();
        return;
    }
    if (t == nullptr) return;
    t->TakeInput(in);
    const int now = t->CurrentIndex();
    if (now != row) {
        cursorIndex = now;
        RefreshRows();
        ShowUnitPanel();
    }
}

void OrganizeUnitList::OpenNumberInput(int value) {
    if (OpenOrganizeNumInput(value) != nullptr) waitingInput = 1;
}

void OrganizeUnitList::StepNumbering() {
    switch (state) {
    case Numbering:
        // The number input reports its end; the chosen number is taken once it has closed.
        if (waitingInput == 0) break;
        if (OrganizeNumInput* in = OrganizeNumInputInstance; in == nullptr || in->input.state == 1) {
            chosenNumber = in != nullptr ? in->input.value : -1;
            CloseOrganizeNumInput();
            state = NumberChosen;
        }
        break;
    case NumberChosen: {
        waitingInput = 0;
        if (chosenNumber < 0 || numberingIndex < 0 || numberingIndex >= count) {
            state = Numbering;
            break;
        }
        char what[48];
        if (AssignNumber(numberingIndex, chosenNumber)) {
            std::snprintf(what, sizeof what, "row %d numbered %d", numberingIndex, chosenNumber);
            LogOrder(what);
            RefreshRows();
            break;
        }
        // Another unit holds the number: the swap question decides.
        confirmAnswer = -1;
        nn::diag::LogVerbose(0, "kivo: organize: number %d is held by roster slot %d: asking", chosenNumber,
                             swapTarget != nullptr ? int(swapTarget->rosterSlot) : -1);
        OpenConfirmWindowDefault(2003, ConfirmPriority);
        break;
    }
    case SwapQuestion:
        switch (GetConfirmWindowState()) {
        case MenuConfirmWindow::Finished:
            confirmAnswer = GetConfirmWindowCursor();
            CloseConfirmWindow();
            break;
        case MenuConfirmWindow::Closed: {
            const bool yes = confirmAnswer == 0;
            AnswerSwap(yes);
            if (yes) {
                char what[48];
                std::snprintf(what, sizeof what, "row %d numbered %d, the numbers swapped", numberingIndex,
                              chosenNumber);
                LogOrder(what);
                RefreshRows();
            } else {
                // Any other answer gives the number input back with the number chosen.
                OpenNumberInput(chosenNumber);
            }
            break;
        }
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void OrganizeUnitList::StepState() {
    StepNumbering();
    switch (state) {
    case SortOpen:
        // Once the player has finished with the sort dialog (or it is gone) the list takes its
        // order.
        if (OrganizeSortInstance != nullptr && OrganizeSortInstance->State() != SortDialogModel::Finished) break;
        Sort();
        ClosePopupWindow7(1);
        LogOrder("sorted");
        RefreshRows();
        ShowUnitPanel(); // another unit may stand under the cursor now
        state = SortReturn;
        break;
    case SortReturn:
        state = Browse;
        ShowUnitListHelp(this);
        if (commandMenu != nullptr) commandMenu->UpdateCursorHighlight();
        break;
    case RenumberQuestion:
        switch (GetConfirmWindowState()) {
        case MenuConfirmWindow::Finished:
            confirmAnswer = GetConfirmWindowCursor();
            if (confirmAnswer == 0) {
                RenumberAll();
                LogOrder("renumbered");
                RefreshRows();
            }
            CloseConfirmWindow();
            break;
        case MenuConfirmWindow::Closed:
            state = Browse;
            ShowUnitListHelp(this);
            if (commandMenu != nullptr) commandMenu->UpdateCursorHighlight();
            break;
        default:
            break;
        }
        break;
    case Dragging: {
        if (dragState == 2) break; // the pointer places the rows
        Framework::MenuListTable* t = Table();
        const int target = t != nullptr ? t->CurrentIndex() : dragIndex;
        for (int i = 0; i < count; ++i)
            (void)DragMotion(i, target);
        break;
    }
    default:
        break;
    }
}

u64 OrganizeUnitList::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        OnCreate();
        break;
    case Framework::WindowMsgId::Update:
        if (result == ResultActive) StepState();
        StepRowSprites(entries, count);
        break;
    case Framework::WindowMsgId::Input:
        if (result != ResultActive || state == Left) break;
        if (listFocused != 0)
            TakeInput();
        else if (Framework::GetInputSource() == Framework::InputSourcePointer &&
                 (state == Browse || state == Numbering))
            TakePointerRows(*Framework::GetMenuInputState());
        break;
    case CommandEventMsg:
        return result == ResultActive ? OnCommandEvent(static_cast<u32>(msg.param1)) : 0;
    default:
        break;
    }
    return 0;
}

// Opens (on first use, creates) the list over `list`: its rows, its commands for the organize
// mode beside it and the key signals; the list takes the focus.
OrganizeUnitList* OpenOrganizeUnitListWindow(UnitListEntry* list, u32 n, u8 organizeMode, bool classChangeFlag,
                                             int cursorRow) {
    OrganizeUnitList* w = OrganizeUnitListInstance;
    if (w == nullptr) {
        w = Framework::NewMenuWindow<OrganizeUnitList>();
        if (w == nullptr) return nullptr;
        OrganizeUnitListInstance = w;
        w->Open(0, nullptr);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
    }
    w->Attach(list, n, organizeMode);
    if (cursorRow >= 0 && cursorRow < w->count) w->cursorIndex = cursorRow;
    w->result = OrganizeUnitList::ResultActive;
    MenuSystemButton::RemoveOwner(w);
    MenuSystemButton::AddOwner(w);
    w->Show(classChangeFlag);
    w->RefreshRows();
    return w;
}

} // namespace Kivo::Application
