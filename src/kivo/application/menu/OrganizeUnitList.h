#pragma once
// The organize screen's list of units: rows of the shared unit-list entries with a command menu
// (view, reorder, sort, numbering, renumber, class change, end). Rows move by drag and drop, by
// the sort dialog's criteria or by numbers; every change is written back into the progress record's order
// tables, so the army keeps it.
#include "common/Types.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/hud/MenuSStatus.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
class MenuContextMenu;
class MenuDrawObject;
class MenuListTable;

// The slide of one list row while another is dragged over the list.
struct ListRowSlide {
    i16 x = 0, y = 0; // the row's current offset
    u8 idle = 1;
};
// One step of row `row`'s slide while row `dragIndex` is over row `target`: the rows between
// the two move one place towards the gap the dragged row left, the others go back home. Each
// step covers half the way that is left (at least a pixel). Answers whether the row moved.
bool StepListRowSlide(ListRowSlide& slide, int row, int target, int dragIndex, int columns, int width, int height);
} // namespace Kivo::Framework

namespace Kivo::Application {

class OrganizeUnitList;
class AttackTeamDragUnit;
class OrganizeKeySignal;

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

class OrganizeUnitList : public Framework::MenuWindowWrap, public MenuSystemButtunEventListener {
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
    // A new input device hides the menu cursor; the pointer reaches the rows through the menu's
    // input windows, which the list joins while the pointer is the device and leaves otherwise.
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    void FollowInputDevice();

    // The list over `list` (count entries, at most 105) in organize mode `mode`.
    void Attach(UnitListEntry* list, u32 n, u8 mode);

    // Shows the list again over the current entries: its rows, its command menu (opened, the
    // list keeps the focus) and key signals.
    void Show(bool classChange);
    // Hides the list, its command menu and key signals once the screen has changed over.
    void Hide();
    // The rows from the row templates, in list order, stopping at the first entry without a unit:
    // the unit's name, the current view's column, the lit face on the cursor and dragged rows.
    void RefreshRows();
    // The list table's row callback: the row's unit walking in place in its unit pane.
    static void OnDrawRow(void* context, void* state, Framework::MenuListTable* list, i32 index);
    void ShowViewHeader(int view);
    // The view chooser's choice: its page (the last page for a view on no earlier page), rows.
    void OnViewChosen(int view);
    void ShowScrollMarks();
    // The command menu's records for the organize mode (flag row 1934 read in modes 0 and 10).
    void CreateCommandMenu();
    // Reorder (kind 1) or numbering (kind 3) alone selectable, the end command relabelled.
    void SetModeCommands(bool reorder);
    void RestoreCommands();
    void RebuildCommands();
    void ShowKeySignals(int bits);
    void OpenKeySignals();
    // The key signals of the `keySignals` bits shown, the others hidden.
    void ShowWantedKeySignals();
    void SoftCloseKeySignals();
    void DestroyKeySignals();
    // Focus from the list to its command menu and back.
    void FocusCommandMenu();
    void FocusList();
    // A row decided on the list, by state.
    void OnCursorDecide(int row);
    // The pointer over a row while browsing or numbering: the row becomes the cursor row (sound
    // 101) and the unit panel follows; a press on the cursor row decides it.
    void OnTouchSelect(int row);
    void OnTouchDecide(int row);
    // Message 18's placement of a visible row while a row is dragged over `target`: 1 for the
    // dragged row (it follows the cursor), 0 for the others (they slide), 0 outside a drag.
    int DragMotion(int row, int target);
    // Answers the command menu's events (code 2 decide, 3 and 7 back to the list).
    u64 OnCommandEvent(u32 code);
    // The row under a pointer position in layout space: -1 outside the list, the last row below
    // the rows inside it.
    int RowAt(f32 x, f32 y) const;
    // The pointer's drag while reordering: a press on a row picks it up, the row follows the
    // pointer, a release drops it on the row under it (outside the list the drag is cancelled);
    // held over a scroll mark the list scrolls a row at a time.
    void TakePointerDrag(const Framework::MenuInputState& in);
    void TakePointerRows(const Framework::MenuInputState& in);
    // The unit panel shows the unit of the cursor row (closed without one); at once hides it
    // without its closing sequence.
    void ShowUnitPanel();
    void CloseUnitPanel(bool atOnce);
    // Numbering: the number input opened with a row's number, its answer taken, the swap asked.
    void OpenNumberInput(int value);
    void StepNumbering();

    // Drag and drop of rows; a drop below row 0 cancels the drag (sound 3).
    void StartDrag(int index);
    void DropAt(int index);
    void EndDrag();
    void MoveEntry(int from, int to);
    // State 1 or 4 back to browsing (3), a drag ended (2), else the list is left (2).
    int EndMode(int index, bool withSound);
    void Leave(int index, bool closeCommands = true);
    // The system button leaves the list with the cursor's unit while the list is up.
    void OnSystemButtonDecide() override;

    // Entries sorted by the stored criterion order of the list kind (1 in the sortie modes, else
    // 0) and written back (two entries or more).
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
    u8 keySignals = 0;
    u8 listFocused = 0;
    u16 noticedSource = 0xFFFF;
    u8 inputWindow = 0;
    u8 shown = 0;
    u8 classChangeAllowed = 0;
    // 0 none, 1 armed (reordering with the pointer), 2 dragging
    u8 dragState = 0;
    u8 waitingInput = 0;
    f32 scrollRepeat = 0;
    Framework::ListRowSlide rowMotion[UnitListEntries];
    OrganizeKeySignal* keySignalA = nullptr;
    OrganizeKeySignal* keySignalB = nullptr;
    MenuCommand* commandMenu = nullptr;
    MenuSStatus* unitPanel = nullptr;
    // The picture of the row the pointer drags.
    AttackTeamDragUnit* dragImage = nullptr;
    const UNIT_PARAM* panelUnit = nullptr;
    Framework::ContextMenuInfo commandInfos[OrganizeCommandCapacity];

private:
    void OnCreate();
    void TakeInput();
    void StepState();
    // Returns a command kind's answer to the command menu.
    u64 OnCommand(i32 kind);
    void OpenViewChooser();
    void LogOrder(const char* what) const;
    Framework::MenuListTable* Table() const;
    Framework::MenuDrawObject* RowChild(int row, u32 hash) const;
    void PlaceRow(int row, f32 dx, f32 dy);

    Framework::MenuDrawObject* listObject = nullptr;
    Framework::MenuDrawObject* viewHeader = nullptr;
    Framework::MenuDrawObject* scrollUp = nullptr;
    Framework::MenuDrawObject* scrollDown = nullptr;
    Framework::MenuContextMenu* viewChooser = nullptr;
    Framework::ContextMenuInfo viewItems[6];
    MenuCommandOpenInfo openInfo;
    MenuSStatusOpenParam panelRecord;
    // Where each row child sits in its row before any slide.
    f32 childHomeX[8] = {}, childHomeY[8] = {};
    i32 confirmAnswer = -1;
};

extern OrganizeUnitList* OrganizeUnitListInstance;
// Opens the resident list (made on first use) over `list` with the commands of the organize
// mode, its command menu first; its result byte becomes 1.
// The cursor starts on `cursorRow` (the organize top's current unit) when it is one of the rows.
OrganizeUnitList* OpenOrganizeUnitListWindow(UnitListEntry* list, u32 n, u8 organizeMode, bool classChangeFlag,
                                             int cursorRow = -1);

} // namespace Kivo::Application
