#pragma once
// The cursor and scroll controller of a list: a grid of items shown through a content window
// that slides inside the list window. The content window's position is the scroll offset.
#include "common/Types.h"
#include "kivo/framework/MenuWindow.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {

struct MenuListTableDesc {
    MenuWindow* owner = nullptr;
    i16 columns = 0;
    i16 itemsPerPage = 0;
    u16 itemWidth = 0;
    u16 itemHeight = 0;
    i32 values[2] = {}; // from the list-parameter table, 0 when not found
    ks::lyt::PaneBase* listPane = nullptr;
    i32 mode = 6;
};

class MenuListTable {
public:
    // Stops when the scroll column is below 1 or the visible columns end inside the list;
    // otherwise scrolls left until the last column ends the view, keeping the cursor on its
    // item where it can. Always 1.
    int TrimScroll();
    // The list window's width over the item width, truncated.
    i32 VisibleColumns() const;
    // Writes the scroll offset into the content window when it changed, ending its eased move.
    void ApplyScroll();

    MenuWindowWrap* listWindow = nullptr;
    MenuWindowWrap* contentWindow = nullptr;
    MenuWindow* owner = nullptr;
    ks::lyt::PaneBase* listPane = nullptr;
    u16 itemWidth = 0;
    u16 itemHeight = 0;
    i16 cursorColumn = 0;
    i16 scrollColumn = 0;
    i16 scrollRow = 0;
    i16 columnCount = 0;
    i16 itemsPerPage = 0;
    f32 values[2] = {};
    u8 viewColumns = 0;
    u8 viewRows = 0;
    i32 mode = 6;
};

// The list window, which owns its table; the content window is its child. Both are made in
// the menu area; null when it is out.
MenuListTable* CreateMenuListTable(const MenuListTableDesc& desc);

// What a scroll pane's scrolling is computed from: the content length, the view length, the
// pane's two lengths (range = content + second - first) and the offset the pane scrolled to.
struct ScrollPaneMetrics {
    f32 content = 0;
    f32 view = 0;
    f32 firstLength = 0;
    f32 secondLength = 0;
    f32 offset = 0;
};
// The scroll value for a position in content units, the position clamped to 0 ... content.
f32 ScrollPaneValueFor(const ScrollPaneMetrics& m, f32 position);
struct ScrollPanePosition {
    f32 position = 0;
    f32 range = 0; // bounded below by -view
    f32 content = 0;
    f32 scrolled = 0; // view - offset
};
ScrollPanePosition ScrollPaneGetPosition(const ScrollPaneMetrics& m);

// The list-parameter table of the menu data: rows by package and pane name.
struct MenuListParamRow {
    const char* packageName = nullptr;
    const char* paneName = nullptr;
    i32 values[2] = {};
};
struct MenuListParamTable {
    const MenuListParamRow* rows = nullptr;
    u32 count = 0;
};
inline MenuListParamTable g_menuListParams;
// The row for that package and pane; null when none.
const MenuListParamRow* FindListParams(const char* packageName, const char* paneName);

} // namespace Kivo::Framework
