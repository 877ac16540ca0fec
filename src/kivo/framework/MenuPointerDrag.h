#pragma once
// The one pointer drag the menus share: which value is dragged, by which pane inside which
// list, and the short delay after a release during which the pointer is not taken up again.
#include "common/Types.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {

struct PointerDragState {
    u8 active = 0;
    i32 value = 0;
    ks::lyt::PaneBase* pane = nullptr;
    ks::lyt::PaneBase* listPane = nullptr;
    i32 counter = 0;
    f32 releaseDelay = 0.0f;
};

PointerDragState& GetPointerDrag();
// Starts afresh: active, no pane, `value`, counter 0.
void BeginPointerDrag(i32 value);
// A drag that was active leaves a release delay of 3; then everything is cleared.
void EndPointerDrag();

} // namespace Kivo::Framework
