#pragma once
// Moving a window beside the item under a list's cursor (a pop-up that follows the cursor).
#include "common/Types.h"

namespace Kivo::Framework {

class MenuWindow;
class MenuListTable;

// Starts `window` moving to ((item x + dx) x scale, (item y + dy) x scale) over `milliseconds`,
// the item being the cursor's cell in the list's grid. False, and nothing moves, while the
// list's cursor is hidden.
bool MoveWindowToListCursor(MenuWindow* window, const MenuListTable& list, i32 dx, i32 dy, i32 milliseconds, f32 scale);

} // namespace Kivo::Framework
