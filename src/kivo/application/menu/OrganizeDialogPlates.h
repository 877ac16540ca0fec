#pragma once
// The two name plates the unit detail's dialogs (class change, charms) use in turn over their
// list rows: the plate of the cursor row opens while the other one closes.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
class MenuListTable;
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

// The point lies in the area object's rectangle (false for a missing one).
bool DialogAreaHit(const Framework::MenuDrawObject* area, f32 x, f32 y);

} // namespace Kivo::Application
