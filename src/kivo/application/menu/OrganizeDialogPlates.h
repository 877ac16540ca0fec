#pragma once
// What the unit detail's dialogs (class change, charms) share: the two name plates they use in
// turn over their list rows (the plate of the cursor row opens while the other one closes), the
// list they drive, their show and hide.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
class MenuWindowWrap;
} // namespace Kivo::Framework

namespace Kivo::Application {

class MenuNameWindow;

struct DialogNamePlates {
    MenuNameWindow* plates[2] = {};
    u8 next = 0;
    i32 row = -1; // the row the shown plate names, -1 none
    i16 offsetX = 0, offsetY = 0;

    // Both plates made once (the dialog's own priority less one) and none shown.
    void Create(u8 priority);
    // The plate names `name` beside the cursor cell of `table` (for row `shownRow`), at (x, y),
    // kept on the screen with `clamp`;
    // answers the plate used, -1 without a plate, table or name.
    int Show(const Framework::MenuListTable* table, int shownRow, const char* name, bool clamp, f32* x, f32* y);
    void Close();
};

// A dialog's list table as the dialog drives it: the window hands it its input, the cursor
// object sits at the origin pane's offset and shows with the pad as under the pointer. False
// without a list table.
bool SetUpDialogList(Framework::MenuWindowWrap* window, Framework::MenuListTable* table,
                     Framework::MenuDrawObject* cursor, Framework::MenuDrawObject* origin);

// The point lies in the area object's rectangle (false for a missing one).
bool DialogAreaHit(const Framework::MenuDrawObject* area, f32 x, f32 y);

// An opened dialog shows and takes input; the pad's focus comes to it (the pointer needs none).
void ShowDialogWindow(Framework::MenuWindowWrap* window);
// A finished dialog hides: its focus and its help line go with it.
void HideDialogWindow(Framework::MenuWindowWrap* window);
// The dialog's list takes the frame's input while the dialog holds the focus.
void TakeDialogListInput(Framework::MenuWindowWrap* window, Framework::MenuListTable* table);

} // namespace Kivo::Application
