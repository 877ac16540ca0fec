#pragma once
// The organize screen's plain windows: the backgrounds behind the unit list, the class list and
// the unit detail, the frame of the unit list, and the key signals that name a button's use.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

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

// A window of the organize screen made and linked under the menu root without opening it.
OrganizeBG* CreateOrganizeBG(u8 mode);
OrganizeFoundation* CreateOrganizeFoundation();
OrganizeKeySignal* CreateOrganizeKeySignal(const char* text, int priority);
// Shown or hidden (a hidden window stays for the next showing).
void ShowOrganizeWindow(Framework::MenuWindow* window, bool shown);
// Closed at once and left to the window tree to delete.
void DropOrganizeWindow(Framework::MenuWindow* window);

} // namespace Kivo::Application
