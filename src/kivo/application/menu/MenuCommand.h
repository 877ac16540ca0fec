#pragma once
// Command menus: the small vertical list of commands that screens pop up. The owner window
// fills the rows, opens the menu and hears of every decision, cancel and button event through
// window message 0x101C (param1 the event code, param2 the menu). A menu may open a sub-menu,
// which remembers its parent: cancelling it reopens the parent. A title box beside a sub-menu
// shows the command that led to it.
#include "common/Types.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
class MenuListDrawObject;
} // namespace Kivo::Framework
namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {

// The label and help text of a menu text id (text kind 3): the shared empty entry for an id
// outside -999..19999; an id whose table is not loaded leaves the texts as they are.
void SetContextMenuInfoText(ContextMenuInfo& record, i32 textId);
// From a command-table row: its name entry's texts, and the row as the item's text (kind 1). A
// row outside the table changes nothing.
void SetContextMenuInfoFromCommand(ContextMenuInfo& record, i32 commandRow);

// Key `key` (the last key) of the first track of channel `target` of the object's pane's named
// animation takes `value`; false when the pane, the animation, the track or the key is missing.
// The animation is the layout's, shared by every pane made from it.
bool SetAnimKeyValue(MenuDrawObject* object, const char* animation, u32 target, u32 key, f32 value);
bool SetAnimLastKeyValue(MenuDrawObject* object, const char* animation, u32 target, f32 value);
// The length in frames of the object's pane's named animation; 0 without it.
i32 GetLayoutAnimFrames(MenuDrawObject* object, const char* animation);

} // namespace Kivo::Framework

namespace Kivo::Application {

// The menu data's command table: rows of {u16 name menu text id, u16 icon row, u16 second-text
// (pad-mode sub-label) menu text id, u16 pointer-mode sub-label id; 0 none}. A row shorter than
// a word reads that word as 0. Filled when the menu data is read; empty until then.
struct MenuCommandTable {
    static constexpr u32 RowSize = 8;
    const u8* rows = nullptr;
    u32 count = 0;
    u32 stride = RowSize;
};
inline MenuCommandTable g_menuCommandTable;

// The menu data's header words of the command and icon tables.
inline constexpr u32 MenuCommandTableWord = 22;
inline constexpr u32 MenuIconTableWord = 23;
// Points the command and icon tables at the menu data file (null: both empty). The bytes must
// stay loaded while the tables are used; rows that do not fit in the file are left out.
void UseMenuCommandData(const u8* file, u64 size);

// The four words of a command row; false (all 0) for a row outside the table.
struct MenuCommandRow {
    u16 nameTextId = 0;
    u16 iconRow = 0;
    u16 padSubLabel = 0;
    u16 pointerSubLabel = 0;
};
bool GetMenuCommandRow(i32 row, MenuCommandRow& out);

inline constexpr u32 CommandEventMsg = 0x101C;

namespace CommandCode {
enum : u32 {
    CursorMoving = 1,
    Decide = 2,
    Cancel = 3,
    Button5 = 4,
    Button6 = 5,
    Button5Alt = 6,
    Button6Alt = 7,
    Button13 = 8,
    Button14 = 9,
    Button13Alt = 10,
    Button14Alt = 11,
    DisabledDecide = 14,
    HoverMoved = 15,
    PointerLeft = 16,
};
} // namespace CommandCode

// The owner's answers to a decide (code 2).
enum DecideAnswer : u32 { DecideClose = 0, DecideRefuse = 1, DecideSelectKeep = 2, DecideKeep = 3 };

namespace CommandStyle {
inline constexpr u32 SlowOpen = 0x1;
inline constexpr u32 ShiftDown = 0x2;
inline constexpr u32 SubMenusShift = 0x4;
inline constexpr u32 IgnoreSelect = 0x400;
inline constexpr u32 CloseKeepsSelection = 0x10000;
inline constexpr u32 InputWindow = 0x100000;
inline constexpr u32 NoHelp = 0x200000;
inline constexpr u32 NoRowAnims = 0x400000;
} // namespace CommandStyle

struct MenuCommandOpenInfo {
    u32 styleFlags = 0;
    Framework::MenuWindow* owner = nullptr;
    Framework::ContextMenuInfo* rows = nullptr;
    u16 rowCount = 0;
    u16 displayedRows = 0;
    u8 option0 = 1;
    u8 customRows = 0;
    u8 alwaysUpdated = 0;
    u8 staggeredAnims = 1;
    u8 cursorAnimAtOpen = 0;
};

struct MenuCommandItemEntry {
    Framework::ContextMenuInfo* info = nullptr;
    i16 offset = -100;
    u8 kind = 0;
};

class MenuCommand;

// The draw objects a custom row is filled into: the menu's templates, or the title box's.
struct CommandRowObjects {
    Framework::MenuDrawObject* icon = nullptr;
    Framework::MenuDrawObject* name = nullptr;
    Framework::MenuDrawObject* second = nullptr;
};
// The fill routine an owner with custom rows installs on its menu.
using CommandRowFill = void (*)(Framework::MenuWindow* owner, const CommandRowObjects& objects, i32 row);
// Runs the menu's fill routine for `row` (nothing without one).
void BuildItemList(MenuCommand* menu, const CommandRowObjects& objects, i32 row);

// The title box beside a sub-menu.
class MenuMainCommandItem : public Framework::MenuWindowWrap {
public:
    // The channel of the slide in the title animations.
    static constexpr u32 SlideTrack = 16;

    MenuMainCommandItem();
    // A title box ended before its menu (a whole layer torn down) leaves the menu no pointer.
    ~MenuMainCommandItem() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    void PlayClose();
    void PlayOpen();
    void PlayOpenNotOpened();
    void PlayCloseSlow();
    void FadeOutName();
    // Stores the row and height and writes the slide, (row + 1 with a parent) x row height,
    // into keys 0 and 1 of "TitleOpen" and key 2 and the last key of "TitleClose".
    void SetRowOffset(i32 row, bool hasParent, f32 rowHeight);
    f32 RowOffsetValue() const;
    bool IsTitleClosePlaying();
    // Input on or off, the root pane's hover released when off; shown or hidden layout.
    void Activate(bool on);
    void Show(bool on);

    MenuCommand* owner = nullptr; // the menu whose title box this is
    Framework::MenuDrawObject* plate;
    Framework::MenuDrawObject* name;
    Framework::MenuDrawObject* icon;
    Framework::MenuDrawObject* root;
    Framework::MenuDrawObject* secondText;
    f32 cleared = 0;
    f32 rowHeight = 0;
    i32 shownRow = -1;
    u8 hasParent = 0;
    u8 active = 0;
    u8 shown = 0;
};

class MenuCommand : public Framework::MenuWindowWrap {
public:
    static constexpr u32 RowButtonHash = 0x4523801Eu;
    static constexpr u32 RowCursorHash = 0xA5F66900u;
    static constexpr u32 ListHash = 0xFA005713u;
    static constexpr u32 NameTemplateHash = 0xB236D073u;
    static constexpr u32 SecondTemplateHash = 0x35497491u;
    static constexpr u32 IconTemplateHash = 0xAC40252Bu;
    static constexpr i32 RowOpenStep = 8, RowCloseStep = 4;
    static constexpr u32 DefaultStyle = 0x01000001u;

    MenuCommand();
    ~MenuCommand() override;
    // Lets go of the owner's row table and the entries built over it (the owner is about to
    // replace or free the table while this window may still be closing).
    void ForgetRows();
    // Lets an owner that was destroyed first go, with its row table.
    void DropGoneOwner();
    u64 Procedure(const Framework::WindowMsg& msg) override;
    // Second texts follow the input device.
    void OnInputDeviceChanged(const Framework::WindowMsg& msg) override;
    // Shows or hides every object whose metadata id is `tag` (1002: the pointer-only panes),
    // in the window and in every row.
    void SetTaggedDrawObjectsVisible(bool visible, int tag) override;

    // Finds the draw objects by hash and takes the list's table (a one-column table of the
    // menu's own when the layout has no list pane); measures rows and animations.
    void BindLayout();
    // Applies the row's look to the templates and the row's own panes: icon by the icon table
    // (alpha 160 for a greyed row), name, second text shown only when the row has one.
    MenuCommandItemEntry BuildItemEntry(i32 row);

    void OpenWithParam(const MenuCommandOpenInfo& info, bool playSound);
    void Open(bool immediate, bool playSound);
    void OpenImmediate(bool playSound) { Open(true, playSound); }
    // Fills row `row` (below the row count) from a command-table row; the icon part name comes
    // from the icon table and is set when the texture is loaded.
    void SetItemFromMenuData(i32 row, i32 commandRow);
    void MoveCursorTo(i32 row);
    void SetCursor();
    void SetCursorIndex(i32 row, bool decide, bool immediate);
    void DecideOrClose(bool decide, bool immediate);
    void NotifyCursor();
    // 0 accepted and closed, 1 refused, 2 and 3 accepted and kept open.
    u32 TryDecide(i32 row);
    // TryDecide, then the row selected (answer 2) or the highlight refreshed (answer 0).
    u32 DecideItem(i32 row);
    // Answers 1 when the cancel was refused or not taken.
    u32 Cancel();
    void CloseCommand(i32 row, bool byCancel, bool immediate);
    void RebuildList();
    void CreateTitle();
    void UpdateTitle(bool forceOpen);
    void UpdateTitleContents();
    void FinishTitleClose();
    // Frames a row's "CommandOpen" and "CommandClose" start after the list's: (row, one more in
    // a sub-menu) x 8 and row x 4.
    i32 RowOpenShift(i32 row) const;
    i32 RowCloseShift(i32 row) const;
    void PlayStoredAnimOnce();
    void PlayCursorAnimOnce();
    void UpdateCursorHighlight();
    // Forced hover on the row button of row `row` only (-1: none).
    void SetItemButtonHover(i32 row);
    void ClearItemButtonSelect();
    // The pane with that hash inside row `row` of the list pane, and its draw object; null or
    // the dummy when missing.
    ks::lyt::PaneBase* RowPane(i32 row, u32 hash) const;
    Framework::MenuDrawObject* RowObject(i32 row, u32 hash) const;
    // The row callbacks of the list's buttons.
    void OnItemDecide(u16 row);
    void OnItemSelect(u16 row);
    void OnItemHover(u16 row);
    void OnListLeave();
    // The open animation the next Open plays ("CommandOpenSlow" consumes the request).
    const char* TakeOpenAnimName();

    u64 Notify(u32 code);
    bool PointerInput() const;
    bool HoldsFocus() const;

    MenuCommandOpenInfo info;
    MenuCommandItemEntry* entries = nullptr;
    u32 entryCount = 0;
    Framework::MenuWindow* ownerWindow = nullptr;
    i16 savedX = 0, savedY = 0;
    Framework::MenuDrawObject* list;
    Framework::MenuDrawObject* nameTemplate;
    Framework::MenuDrawObject* secondTemplate;
    Framework::MenuDrawObject* iconTemplate;
    Framework::MenuDrawObject* rowButton;
    Framework::MenuListDrawObject* listObject = nullptr;
    Framework::MenuListTable* table = nullptr;
    MenuMainCommandItem* title = nullptr;
    CommandRowFill customFill = nullptr;
    u32 rowButtonHash = RowButtonHash;
    u32 rowCursorHash = RowCursorHash;
    MenuCommand* parentMenu = nullptr;
    MenuCommand* linkedMenu = nullptr;
    i32 openFrames = 0, closeFrames = 0, buttonOpenFrames = 0;
    f32 rowWidth = 0, rowHeight = 0;
    u64 openSound = 26;
    u64 closeSound = 28;
    u8 textFade = 1;
    u8 titleFade = 0;
    u8 highlightFrozen = 0;
    u8 closingByCancel = 0;
    u8 subMenu = 0;
    u8 firstPlacement = 0;
    u8 live = 0;
    u8 cursorAnimPlayed = 0;
    u8 titleClosePending = 0;
    u8 slowOpenRequest = 1;
    u8 callbacksEnabled = 1;
    // Set by an owner that wants its list to keep the cursor where it is across a close.
    u8 keepCursor = 0;
    i16 cursorRow = 0;
    i16 lastInputMode = -1;

private:
    u64 ListEvent(u64 event, u64 param);
    u32 TableFlags() const;
    void PlayRowCursorState(i32 row, u8 state);
    void ShiftRowAnims(const char* name, bool open);
    void InstallRowCallbacks();
};

// Creates a command menu from the menu factory: the defaults (style DefaultStyle, cursor sound
// 26, decide sound 28, cursor animation not yet played), the owner, then the create message with
// the open record (null keeps the defaults).
MenuCommand* CreateMenuCommand(const MenuCommandOpenInfo* createParam, Framework::MenuWindow* owner = nullptr);
// Closes a command menu with the cursor at `cursor`; resetStored lets a slow-open menu play its
// stored cursor animation again; immediate hides the list at once without "CommandClose". A
// second close does nothing.
void CloseCommand(MenuCommand* menu, i32 cursor, bool resetStored, bool immediate);
// A closing decision shows the decided row in the menu's title box, for a menu that opens a
// sub-menu of its own; rows whose next step is another panel hide it again.
void HideRowsTitle(MenuCommand* menu);

} // namespace Kivo::Application
