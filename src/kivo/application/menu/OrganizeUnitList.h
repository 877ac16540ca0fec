#pragma once
// The organize screen's list of units: rows of the shared unit-list entries with a command menu
// (view, reorder, sort, numbering, renumber, class change, end). Rows move by drag and drop, by
// the sort profile or by numbers; every change is written back into the progress record's order
// tables, so the army keeps it.
#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
}

namespace Kivo::Application {

class OrganizeUnitList;

// Command kinds of the list's command menu, with the menu-data rows that label them.
enum OrganizeCommandKind : i32 {
    OrganizeCommandView = 0,
    OrganizeCommandReorder = 1,
    OrganizeCommandSort = 2,
    OrganizeCommandNumbering = 3,
    OrganizeCommandRenumber = 4,
    OrganizeCommandClassChange = 5,
    OrganizeCommandEnd = 6,
};
constexpr u16 OrganizeEndRow = 315, OrganizeEndReorderRow = 514, OrganizeEndNumberingRow = 515;
constexpr int OrganizeCommandCapacity = 16;
constexpr int ClassChangeFlag = 1934;

struct OrganizeCommand {
    i32 kind = 0;
    u16 row = 0; // menu-data command row
    u8 enabled = 1;
};

// The commands the list offers in an organize mode: the class change only in modes 0 and 10
// with game flag 1934 set; no numbering or renumbering in the sortie modes 2 and 3; only the
// view and the end in modes 8 and 9. Answers the count written.
int BuildOrganizeCommands(u8 organizeMode, bool classChangeFlag, OrganizeCommand out[OrganizeCommandCapacity]);
// The view shown on each page: list kind 0 (the sortie modes) {0, 1, 2, 3, 4, 6}, else
// {1, 2, 7, 8, 10}.
int OrganizeViewOfPage(int listKind, int page);
int OrganizePageCount(int listKind);
// The first page 0..count-2 showing `view`, else the last page.
int OrganizePageOfView(int listKind, int view);

class OrganizeUnitList : public Framework::MenuWindowWrap {
public:
    enum State : u8 {
        Browse = 0,
        Reorder = 1,
        SortOpen = 2,
        SortReturn = 3,
        Numbering = 4,
        RenumberQuestion = 5,
        NumberChosen = 6,
        SwapQuestion = 7,
        Dragging = 8,
        Left = 9,
    };
    enum Result : u8 { ResultNone = 0, ResultActive = 1, ResultChosen = 2, ResultLeave = 3, ResultClassChange = 4 };

    ~OrganizeUnitList() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The list over `list` (count entries, at most 105) in organize mode `mode`.
    void Attach(UnitListEntry* list, u32 n, u8 mode);

    // Drag and drop of rows; a drop below row 0 cancels the drag (sound 3).
    void StartDrag(int index);
    void DropAt(int index);
    void EndDrag();
    void MoveEntry(int from, int to);
    // State 1 or 4 back to browsing (3), a drag ended (2), else the list is left (2).
    int EndMode(int index, bool withSound);
    void Leave(int index);

    // Entries sorted by the sort profile of the list kind and written back (two entries or more).
    void Sort();
    // The current mode's order table reset to {k + 1, empty}, then entry i written as record i.
    void WriteBackOrder();
    void RenumberAll();
    // In the organize modes 0-2 the mode's sorted bit of the progress options: bit 3 for the modes
    // 0 and 1, bit 4 for mode 2.
    void SetSortedMark(bool on);
    // The first entry of another roster slot than `self`'s holding number n; null for none.
    UnitListEntry* FindOrderNumberHolder(const UnitListEntry* self, int n);
    // Gives entry `index` number n. When another unit holds n it becomes the swap target and the
    // answer is false: the swap question decides (`AnswerSwap`). A negative n changes nothing.
    bool AssignNumber(int index, int n);
    void AnswerSwap(bool yes);

    UnitListEntry* entries = nullptr;
    UnitListEntry* swapTarget = nullptr;
    OrganizeCommand commands[OrganizeCommandCapacity];
    i32 commandCount = 0;
    i32 dragIndex = -1;
    i32 cursorIndex = 0;
    i32 chosenNumber = -1;
    i32 numberingIndex = -1;
    i8 page = 0;
    i8 listKind = 1;
    i8 pageCount = 5;
    u8 state = Browse;
    u8 result = ResultNone;
    u8 count = 0;
    u8 sortieKind = 0;
    u8 mode = 0;
    u8 lastCommand = 0;

private:
    friend OrganizeUnitList* OpenOrganizeUnitListWindow(UnitListEntry*, u32, u8, bool);
    void ShowCommands();
    void ShowRows();
    void OnCommand(i32 kind);
    void OnRow(int row);
    void OnMenuCancel();
    void LogOrder(const char* what) const;

    Framework::MenuContextMenu* menu = nullptr;
    Framework::ContextMenuInfo rows[UnitListEntries];
    char labels[UnitListEntries][48] = {};
    // 0 none, 1 the command menu, 2 the rows: shown again on the next update once the menu that
    // took the last input has gone.
    u8 pendingMenu = 0;
};

extern OrganizeUnitList* OrganizeUnitListInstance;
// Opens the resident list (made on first use) over `list` with the commands of the organize
// mode, its command menu first; its result byte becomes 1.
OrganizeUnitList* OpenOrganizeUnitListWindow(UnitListEntry* list, u32 n, u8 organizeMode, bool classChangeFlag);

} // namespace Kivo::Application
