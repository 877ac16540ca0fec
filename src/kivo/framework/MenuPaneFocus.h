#pragma once
// A pane focus record: the pane that holds a focus, a value for its owner, and the list pane
// the pane sits in (the nearest list ancestor that takes state changes), so list code can
// find the item's list without walking the tree again.
#include "common/Types.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {

struct PaneFocusRecord {
    ks::lyt::PaneBase* pane = nullptr;
    ks::lyt::PaneBase* list = nullptr;
    i32 value = 0;
    u8 valid = 0;
};

// Clears the record; with `enable` (and a pane), fills it for `pane`.
void InitPaneFocus(PaneFocusRecord& record, bool enable, ks::lyt::PaneBase* pane, i32 value);

} // namespace Kivo::Framework
