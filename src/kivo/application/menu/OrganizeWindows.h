#pragma once
// The organize screen's plain windows: the backgrounds behind the unit list, the class list and
// the unit detail, the frame of the unit list, the key signals that name a button's use and the
// union-name window that names the affiliation of the unit under the list's cursor.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuContextMenu;
class MenuDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

struct UNIT_PARAM;

constexpr const char* OrganizeUnitListLayout = "mn_organize_unit_list";

class OrganizeBG : public Framework::MenuWindowWrap {
public:
    enum Mode : u8 { List = 0, ClassList = 1, Detail = 2 };
    static constexpr u32 BackPane = 0x99665EB1u;      // 743_8
    static constexpr u32 ClassBackPane = 0x09D94320u; // 743_7
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

class OrganizeFoundation : public Framework::MenuWindowWrap {
public:
    u64 Procedure(const Framework::WindowMsg& msg) override;
};

class OrganizeKeySignal : public Framework::MenuWindowWrap {
public:
    static constexpr u32 TextPane = 0x60D07216u;   // 752_487
    static constexpr u32 MarginPane = 0x87685F11u; // 752_489
    static constexpr u32 GapPane = 0x90A8E662u;    // 752_491
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The text grey while dimmed, white otherwise.
    void SetDimmed(bool dimmed);
    // The text moved to end where `right`'s text begins, less this window's gap.
    void PlaceLeftOf(const OrganizeKeySignal* right);

    Framework::MenuDrawObject* text = nullptr;
    f32 leftMargin = 0.0f;
    f32 gap = 0.0f;
};

class OrganizeUnionName : public Framework::MenuWindowWrap {
public:
    static constexpr int OwnName = 19; // the affiliation index of the army's own name
    static constexpr int NumberFlag = 2178;

    ~OrganizeUnionName() override;
    u64 Procedure(const Framework::WindowMsg& msg) override;

    // The affiliation of `unit`: the low five bits of its word at byte 82; without a unit, and
    // for index 19, the army's own union name. The number pane shows game flag 2178 and the icon
    // "bt_parts02_%04d_00" of index - 1.
    void SetUnit(const UNIT_PARAM* unit);

    Framework::MenuDrawObject* name = nullptr;
    Framework::MenuDrawObject* number = nullptr;
    Framework::MenuDrawObject* icon = nullptr;
    i32 index = OwnName;
};

// The affiliation index of a unit (19 without one).
int AffiliationIndex(const UNIT_PARAM* unit);

extern OrganizeUnionName* OrganizeUnionNameInstance;
// Made on first use and shown.
OrganizeUnionName* OpenOrganizeUnionName(bool withSequence);
// With release the window goes (at once, or by its close) and the next open makes a new one;
// without it the window is hidden and stays.
void CloseOrganizeUnionName(bool immediate, bool release);

// A window of the organize screen made and linked under the menu root without opening it.
OrganizeBG* CreateOrganizeBG(u8 mode);
OrganizeFoundation* CreateOrganizeFoundation();
OrganizeKeySignal* CreateOrganizeKeySignal(const char* text, int priority);
// Shown or hidden (a hidden window stays for the next showing).
void ShowOrganizeWindow(Framework::MenuWindow* window, bool shown);
// Closed at once and left to the window tree to delete.
void DropOrganizeWindow(Framework::MenuWindow* window);
// A context menu of the organize screens that has closed lets go: inactive, its fade-out
// stopped, off the focus and modal lists.
void LetGoOrganizeContextMenu(Framework::MenuContextMenu* menu);

} // namespace Kivo::Application
