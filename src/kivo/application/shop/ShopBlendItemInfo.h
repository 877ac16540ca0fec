#pragma once
// The blend's recipe tree: an item with up to four ingredient rows (needed and free counts), a
// breadcrumb of the levels walked (at most eleven), and a blend of the item at the current
// level straight from the tree. Back at the root closes it; the blend sequence notices.
#include "common/Types.h"
#include "kivo/application/shop/ShopStock.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {
struct MenuInputState;
}

namespace Kivo::Application {

class MenuNameWindow;

class ShopBlendItemInfo : public Framework::MenuWindowWrap {
public:
    static constexpr u8 Priority = 78;
    static constexpr i32 MaxLevels = 11;
    static constexpr u32 Rows = 4;
    // 0 browsing, 1 confirming a blend, 2 blend accepted, 3 opening the quantity window, 4 the
    // quantity window open.
    enum State : u8 { Browsing = 0, Confirming = 1, Accepted = 2, OpeningInput = 3, InputOpen = 4 };
    static constexpr u32 FrameSerial = 9001, HeaderButtonSerial = 962, HeaderNameSerial = 919, CannotBlendSerial = 970,
                         HeaderLineSerial = 971, RowSerial = 9100, BreadcrumbGroupSerial = 967, BreadcrumbSerial = 9200,
                         DepthSerial = 9221, HeaderPlateAnchorSerial = 9230, RowPlateAnchorSerial = 9231,
                         RowPointerAnchorSerial = 9232;
    // Over the tree.
    static constexpr int PlatePriority = 77;
    // Row k, pane j: highlight 0, name 1, needed 2, free 3, not-sold mark 4.
    static u32 RowPane(u32 row, u32 pane) { return RowSerial + 10 * row + pane; }

    struct Level {
        u16 id = 0;
        i32 required = 1;
        i32 shortfall = 1;
    };
    struct Row {
        u8 flags = 0; // bit 0: no recipe of its own
        u16 id = 0;
        i32 shortfall = 1;
        i32 required = 0;
        i32 available = 0;
    };

    u64 Procedure(const Framework::WindowMsg& msg) override;
    void SetRoot(u16 item);
    void SetLevel(u16 item, i32 index);
    // False at the deepest level.
    bool DrillDown(u16 id, i32 required, i32 shortfall);
    void Back(bool force);
    void Refresh();
    void Rebuild();
    void SelectFirstRow();
    bool MoveRow(bool down, bool wrap);
    void HighlightRow();
    // The cursor's help line, with the pointer plate beside its entry.
    void ShowHelpText();
    // The plate beside entry `row` (0 the header) with that entry's help text.
    void PlacePointerPlate(i32 row);
    void ClosePointerPlate();
    // The breadcrumb's name plates: below the current level's box, the one in use turning with
    // every rebuild; both closed at the root's depth.
    void ShowNamePlates();
    // The shop notice a refused header blend says (1 held 999 times, 3 nothing can be made), 0
    // otherwise.
    u32 DecideRow(i32 row);
    void JumpToLevel(i32 index);
    // Where the help pointer points for the header (0) and the four rows: the header at its
    // button's left middle, row n at the row anchor plus n - 1 row heights.
    void CalcRowMetrics();
    // The help pointer at the cursor entry's place, handed to the help window.
    void UpdateHelpPointer();
    void TakeInput(const Framework::MenuInputState& in);
    // The selectable entry under the pointer (0 the header, k + 1 row k), or -1.
    i32 RowAtPointer(f32 px, f32 py);
    // The breadcrumb box under the pointer (its level index), or -1.
    i32 CrumbAtPointer(f32 px, f32 py);
    void Update();
    u16 CurrentItem() const { return levels[breadcrumb].id; }

    u16 root = 0;
    i32 rowCursor = 0;
    // The breadcrumb box the pointer is over, -1 none.
    i32 hoveredCrumb = -1;
    Row rows[Rows] = {};
    u32 rowCount = 0;
    u8 selectable[Rows + 1] = {};
    u8 state = Browsing;
    i32 blendCount = 0;
    i32 confirmResult = -1;
    Level levels[MaxLevels] = {};
    i8 breadcrumb = 0;
    i8 depth = 1;
    u8 refreshRequest = 0;
    MenuNameWindow* namePlates[2] = {};
    MenuNameWindow* pointerPlate = nullptr;
    u8 plateToggle = 0;
    u8 closed = 0;
    u8 open = 0;
    // Set while a notice is said: input waits until the shop's message is done.
    u8 waiting = 0;
    struct Point {
        i32 x = 0, y = 0;
    };
    Point rowPoints[Rows + 1] = {};
    // The record the help window takes: the tree as owner, the point, no poke, at once.
    Framework::MenuCursorRequest helpPointer{};
};

extern ShopBlendItemInfo* g_shopBlendItemInfo;
// Opens the recipe tree on `item` (made on first use).
ShopBlendItemInfo* ShowBlendItemInfo(u16 item);
void CloseBlendItemInfo();

} // namespace Kivo::Application
