#include "kivo/framework/MenuPointerDrag.h"

namespace Kivo::Framework {

namespace {

PointerDragState g_drag;
constexpr f32 ReleaseDelay = 3.0f;

} // namespace

PointerDragState& GetPointerDrag() {
    return g_drag;
}

void BeginPointerDrag(i32 value) {
    g_drag = PointerDragState{};
    g_drag.active = 1;
    g_drag.value = value;
}

void EndPointerDrag() {
    if (g_drag.active != 0) g_drag.releaseDelay = ReleaseDelay;
    g_drag.active = 0;
    g_drag.value = 0;
    g_drag.pane = nullptr;
    g_drag.listPane = nullptr;
    g_drag.counter = 0;
}

} // namespace Kivo::Framework
