#include "kivo/framework/MenuListWindowMove.h"
#include <algorithm>
#include "kivo/framework/MenuListTable.h"
#include "kivo/framework/MenuWindow.h"

namespace Kivo::Framework {

bool MoveWindowToListCursor(MenuWindow* window, const MenuListTable& list, i32 dx, i32 dy, i32 milliseconds,
                            f32 scale) {
    const i32 index = list.CurrentIndex();
    if (window == nullptr || index < 0) return false;
    const i32 columns = std::max<i32>(list.columnCount, 1);
    const f32 x = static_cast<f32>((index % columns) * list.itemWidth + dx) * scale;
    const f32 y = static_cast<f32>((index / columns) * list.itemHeight + dy) * scale;
    MenuWindow::StartMove(window->move, window, static_cast<int>(x), static_cast<int>(y), milliseconds, 1);
    return true;
}

} // namespace Kivo::Framework
