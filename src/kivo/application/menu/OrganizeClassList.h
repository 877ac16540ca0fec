#pragma once
// The organize menu's grid of the classes the army can use: each cell shows the class's look and
// a number (the units of the class, or the copies of its required item), with a command panel
// beside it to switch what the number means, go back to the unit list or leave.
#include "common/Types.h"
#include "kivo/application/army/ClassListEntry.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/framework/ContextMenuInfo.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
class MenuDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

class MenuSStatus;
class OrganizeKeySignal;

struct ClassListOpenRecord {
    ClassListEntry* entries = nullptr;
    u32 count = 0;
    ClassListEntry* (*getter)() = nullptr;
    void (*setter)(ClassListEntry*) = nullptr;
    u8 listParam = 0;
};

struct ClassGridShape {
    int columns;
    int rows;
};
// Columns = pane width / item width; rows = count / columns + 1, one row with no columns.
ClassGridShape OrganizeClassGridShape(f32 paneWidth, f32 itemWidth, int count);

// The display mode kept in the progress record, so that it survives a save: 0 shows the units of
// each class, 1 the copies of its required item.
i32 GetClassListDisplayMode();
void SetClassListDisplayMode(i32 mode);
i32 NextClassListDisplayMode(i32 mode);
i32 PreviousClassListDisplayMode(i32 mode);

// A class with a second look shows the other one; the new mark flips with it (not for the
// classes 59 and 60) and the class record remembers that the second look is preferred.
// Answers whether anything switched.
bool SwitchClassLook(ClassListEntry& entry);

class OrganizeClassList : public Framework::MenuWindowWrap {
public:
    static constexpr const char* LayoutName = "mn_organize_class_list";
    static constexpr int LayoutPart = 2;
    static constexpr u32 GridPane = 0x0A6216D9u;                                        // 33
    static constexpr u32 ModePane = 0xAB2DE132u;                                        // 41
    static constexpr u32 SingleLookPane = 0x9DB0CF51u;                                  // 38
    static constexpr u32 SingleFramePane = 0xE301B3ECu;                                 // 35
    static constexpr u32 FirstLookPane = 0xDC2AD1A4u;                                   // 40
    static constexpr u32 FirstFramePane = 0x0D0FD2C0u;                                  // 37
    static constexpr u32 SecondLookPane = 0xEAB7FFC7u;                                  // 39
    static constexpr u32 SecondFramePane = 0x7A08E256u;                                 // 36
    static constexpr u32 NumberPane = 0x2D8AE88Bu;                                      // 751
    static constexpr u32 ModeCaptionPanes[3] = {0x4523801Eu, 0x5DE01C04u, 0xDB4715BDu}; // 43, 754, 44
    static constexpr u32 CursorPane = 0xF1B2EB25u;                                      // 773
    enum Result : u8 { ResultCreated = 0, ResultOpen = 1, ResultLeave = 3, ResultBack = 4 };

    ~OrganizeClassList() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // Leave with the class of `cell` (the setter is told): result 3 and the organize fade covers.
    void LeaveWith(int cell);
    // Command 0 toggles the display mode, 2 goes back to the unit list, 3 leaves with the first
    // entry; others do nothing.
    void RunCommand(int value);
    void SwitchLookOf(int cell);
    // The grid's cursor moved by the pad: Left from the first column gives the command panel the
    // focus; the other moves stay on the classes.
    void MoveCursor(int dx, int dy);
    void FocusPanel();
    void FocusGrid();
    // The command panel's events: decide runs the item's command, cancel hands the grid the focus.
    u64 OnPanelEvent(u32 code);
    void ApplyDisplayMode(i32 mode);
    void FillCells();
    void DropKeySignals();
    // The status panel shows the class of `cell` (its page of the class); a negative cell hides
    // it, at once when `immediate`.
    void ShowStatusFor(int cell, bool immediate);
    // The class's description text in the help window, this window its owner; a class without
    // one gives the help window back.
    void ShowClassHelp(int cell);
    // The status panel closed and gone with the window.
    void DropStatusPanel();

    ClassListEntry* entries = nullptr;
    ClassListEntry* (*getter)() = nullptr;
    void (*setter)(ClassListEntry*) = nullptr;
    ClassGridShape shape{0, 1};
    i32 displayMode = 0;
    i32 cursor = 0;
    u8 count = 0;
    u8 result = ResultCreated;
    // The key signals: switching a look, and going back.
    OrganizeKeySignal* keySignals[2] = {};
    MenuCommand* panel = nullptr;
    // The class's status page beside the grid.
    MenuSStatus* status = nullptr;

private:
    void OnCreate(const ClassListOpenRecord* record);
    void OnOpen();
    void TakeInput();
    void ClosePanel();
    void PlaceCursor();

    Framework::MenuDrawObject* grid = nullptr;
    Framework::MenuDrawObject* modeObject = nullptr;
    Framework::MenuDrawObject* cursorObject = nullptr;
    Framework::MenuDrawObject* captions[3] = {};
    Framework::ContextMenuInfo panelRecords[7];
    i32 panelValues[7] = {};
    MenuCommandOpenInfo panelInfo;
    u8 gridFocused = 0;
};

extern OrganizeClassList* OrganizeClassListInstance;
// Opens the class list over the record's entries; null while one is open.
OrganizeClassList* OpenOrganizeClassListWindow(const ClassListOpenRecord& record);
// Closes the open class list; the window tree deletes it.
void CloseOrganizeClassList();

} // namespace Kivo::Application
