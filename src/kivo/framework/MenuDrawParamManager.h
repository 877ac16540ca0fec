#pragma once
// The select help's targets: every pane on screen whose record carries an explanation row, in
// the order the four menu layers' windows and their panes are visited.
#include "common/Types.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {

class MenuWindow;

struct SelectHelpCapture {
    f32 x = 0, y = 0, width = 0, height = 0;
    u16 userId = 0;  // what the row explains (an item, a text ...)
    i16 helpTag = 0; // the row of the select-help kind table
    u32 paneHash = 0;
};

// Where a text pane's drawn text starts: the pane's x moved by the text's alignment (1 centred,
// 2 right) and the pane's horizontal origin (0 left, 1 centre, 2 right); w is the drawn width,
// paneWidth the pane's.
f32 ShiftTextCaptureX(f32 x, f32 paneWidth, f32 w, u32 alignment, u32 origin);

class MenuDrawParamManager {
public:
    static constexpr int Capacity = 127;

    // The windows of the four layer roots, depth first (children before the next sibling): an
    // active window whose priority is at most the capture level has its panes captured.
    void CaptureSelectHelp();
    // Appends the pane when it carries an explanation, is shown and lies in view; false when
    // it was not captured.
    bool CaptureButton(ks::lyt::PaneBase* pane);
    // The pane visitor: a list captures its items and their descendants; a pane inside a list
    // is left to the list.
    void VisitPane(ks::lyt::PaneBase* pane);
    void Clear() { count = 0; }

    SelectHelpCapture entries[Capacity + 1];
    i32 count = 0;
    // The capture levels and the one in use: windows above it in priority are passed over.
    u8 levels[4] = {255, 255, 255, 255};
    u8 levelIndex = 0;
    MenuWindow* notedWindow = nullptr;

private:
    void VisitWindow(MenuWindow* window);
    void VisitTree(ks::lyt::PaneBase* pane);
};

extern MenuDrawParamManager g_menuDrawParamManager;

} // namespace Kivo::Framework
