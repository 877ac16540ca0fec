#include "kivo/application/menu/OrganizeUnitList.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyMembership.h"
#include "kivo/application/math/QuickSort.h"
#include "kivo/application/menu/OrganizeFade.h"
#include "kivo/application/menu/OrganizeTop.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/OrderLists.h"
#include "kivo/framework/MenuContextMenu.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuSe.h"
#include "nn/diag/Log.h"

namespace Kivo::Application {

OrganizeUnitList* OrganizeUnitListInstance = nullptr;

namespace {

constexpr i32 SeDecide = 2, SeCancel = 3, SeDragStart = 49, SeDrop = 50;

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
    if (menu != nullptr) {
        // The menu may outlive the list: its callbacks must not reach it.
        menu->onSelect = nullptr;
        menu->onCancel = nullptr;
        menu->onClosed = nullptr;
        Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
    }
    menu = nullptr;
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
        state = Browse;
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

void OrganizeUnitList::Leave(int index) {
    cursorIndex = index;
    state = Left;
    result = ResultLeave;
    OrganizeFade::Hide(0);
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
    QuickSort(work, entries, sizeof(UnitListEntry), count, sortieKind != 0 ? CompareSortieEntries : CompareArmyEntries);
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

// The rows and the command menu are shown as pop-up menus, one at a time; each is made anew
// when the one before it has closed.
void OrganizeUnitList::ShowCommands() {
    static Framework::ContextMenuInfo items[OrganizeCommandCapacity];
    for (i32 i = 0; i < commandCount; ++i) {
        items[i].Clear();
        const bool endRow = commands[i].kind == OrganizeCommandEnd;
        items[i].label = LabelOf(commands[i].kind);
        if (endRow && state == Reorder) items[i].label = "End reorder";
        if (endRow && state == Numbering) items[i].label = "End numbering";
        items[i].value = static_cast<u16>(i);
        items[i].enabled = commands[i].enabled;
    }
    menu = Framework::CreateContextMenuWindow(0, nullptr);
    if (menu == nullptr) return;
    menu->closeOnSelect = 1;
    menu->onSelect = [this](i16 v) {
        if (v >= 0 && v < commandCount) OnCommand(commands[v].kind);
    };
    menu->onCancel = [this] { OnMenuCancel(); };
    menu->onClosed = [this] {
        if (menu != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
        menu = nullptr;
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, menu);
    menu->Popup(items, static_cast<i16>(commandCount), 1400, 160);
}

void OrganizeUnitList::ShowRows() {
    const int view = OrganizeViewOfPage(listKind, page);
    for (u32 i = 0; i < count; ++i) {
        const UnitListEntry& e = entries[i];
        rows[i].Clear();
        const std::string name = e.unit != nullptr ? UnitDisplayName(*e.unit) : std::string();
        const int shown = view == 2 && e.unit != nullptr ? int(e.unit->level) : int(e.number);
        std::snprintf(labels[i], sizeof labels[i], "%s%s  %d", int(i) == dragIndex ? "> " : "", name.c_str(),
                      shown == NoOrderNumber ? 0 : shown);
        rows[i].label = labels[i];
        rows[i].value = static_cast<u16>(i);
        rows[i].enabled = 1;
    }
    menu = Framework::CreateContextMenuWindow(0, nullptr);
    if (menu == nullptr) return;
    menu->closeOnSelect = 1;
    menu->onSelect = [this](i16 v) { OnRow(v); };
    menu->onCancel = [this] { OnMenuCancel(); };
    menu->onClosed = [this] {
        if (menu != nullptr) Framework::RemoveModalWindow(Framework::g_menuSystem.modal, menu);
        menu = nullptr;
    };
    Framework::PushModalWindow(Framework::g_menuSystem.modal, menu);
    menu->Popup(rows, static_cast<i16>(count), 200, 160);
}

void OrganizeUnitList::OnCommand(i32 kind) {
    lastCommand = static_cast<u8>(kind);
    nn::diag::LogVerbose(0, "kivo: organize: command %d (%s)", int(kind), LabelOf(kind));
    switch (kind) {
    case OrganizeCommandView:
        page = static_cast<i8>((page + 1) % pageCount);
        nn::diag::LogVerbose(0, "kivo: organize: page %d shows view %d", int(page), OrganizeViewOfPage(listKind, page));
        pendingMenu = 2;
        state = Browse;
        break;
    case OrganizeCommandReorder:
        if (mode <= 2) SetSortedMark(false);
        state = Reorder;
        ShowUnitListHelp(this);
        pendingMenu = 2;
        break;
    case OrganizeCommandSort:
        SetSortedMark(true);
        Sort();
        LogOrder("sorted");
        pendingMenu = 1;
        break;
    case OrganizeCommandNumbering:
        state = Numbering;
        ShowUnitListHelp(this);
        pendingMenu = 2;
        break;
    case OrganizeCommandRenumber:
        RenumberAll();
        LogOrder("renumbered");
        pendingMenu = 1;
        break;
    case OrganizeCommandClassChange:
        Framework::PlayMenuSe(52);
        result = ResultClassChange;
        OrganizeFade::Hide(0);
        break;
    case OrganizeCommandEnd:
        Leave(cursorIndex);
        break;
    default:
        break;
    }
}

void OrganizeUnitList::OnRow(int row) {
    cursorIndex = row;
    switch (state) {
    case Browse:
        Framework::PlayMenuSe(SeDecide);
        result = ResultChosen;
        OrganizeFade::Hide(0);
        break;
    case Reorder:
        StartDrag(row);
        pendingMenu = 2;
        break;
    case Dragging: {
        const int from = dragIndex;
        DropAt(row);
        char what[48];
        std::snprintf(what, sizeof what, "row %d dropped on row %d", from, row);
        LogOrder(what);
        pendingMenu = 2;
        break;
    }
    case Numbering: {
        // The number input is not in this program: the next free-standing number is given.
        const int n = row + 1 + count;
        if (!AssignNumber(row, n)) AnswerSwap(true);
        char what[48];
        std::snprintf(what, sizeof what, "row %d numbered %d", row, n);
        LogOrder(what);
        pendingMenu = 2;
        break;
    }
    default:
        break;
    }
}

void OrganizeUnitList::OnMenuCancel() {
    if (state == Browse || state == Left) {
        Framework::PlayMenuSe(SeCancel);
        Leave(cursorIndex);
        return;
    }
    const u8 before = state;
    (void)EndMode(cursorIndex, true);
    if (state != before) ShowUnitListHelp(this);
    pendingMenu = state == Reorder ? 2 : 1;
}

u64 OrganizeUnitList::Procedure(const Framework::WindowMsg& msg) {
    switch (msg.id) {
    case Framework::WindowMsgId::Create:
        if (Framework::MenuLayerRoot* root = Framework::GetMenuRootWindow(0))
            Framework::MenuWindow::AddChild(root->root, this);
        break;
    case Framework::WindowMsgId::Update:
        if (result != ResultActive || menu != nullptr || pendingMenu == 0) break;
        if (pendingMenu == 2 && count > 0)
            ShowRows();
        else
            ShowCommands();
        pendingMenu = 0;
        break;
    default:
        break;
    }
    return 0;
}

// Opens (on first use, creates) the list over `list`: its commands for the organize mode, the
// command menu first.
OrganizeUnitList* OpenOrganizeUnitListWindow(UnitListEntry* list, u32 n, u8 organizeMode, bool classChangeFlag) {
    OrganizeUnitList* w = OrganizeUnitListInstance;
    if (w == nullptr) {
        w = Framework::NewMenuWindow<OrganizeUnitList>();
        if (w == nullptr) return nullptr;
        OrganizeUnitListInstance = w;
        w->Open(0, nullptr);
        w->flags |= Framework::MenuWindowFlags::FromFactory;
    }
    w->Attach(list, n, organizeMode);
    w->commandCount = BuildOrganizeCommands(organizeMode, classChangeFlag, w->commands);
    w->result = OrganizeUnitList::ResultActive;
    w->pendingMenu = 1;
    return w;
}

} // namespace Kivo::Application
