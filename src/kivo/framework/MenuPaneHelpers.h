#pragma once
// What the menus do to the layout panes their draw objects sit on: numbers, sliders, scroll bars
// and list items. Every helper takes any pane and does nothing when it is not of its kind.
#include "common/Types.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {

// The value clamped to the numeric pane's range and digits, shown when it changed.
void NumericPaneSetValue(ks::lyt::PaneBase* pane, i32 value);
// Store the setting and format the shown value again.
void NumericPaneSetDigitCount(ks::lyt::PaneBase* pane, u8 count);
void NumericPaneSetZeroFill(ks::lyt::PaneBase* pane, bool zeroFill);
// The value clamped to the slider's minimum and maximum.
void SliderPaneSetValue(ks::lyt::PaneBase* pane, i32 value);
// A scroll bar whose content is longer than its view; a list pane when either of its bars is.
bool ScrollBarCanScroll(const ks::lyt::PaneBase* pane);
// The list pane's item pane; null past the end.
ks::lyt::PaneBase* GetListPaneItem(ks::lyt::PaneBase* list, i32 index);
// Shows or hides one item; nothing for an index past the items.
void ListPaneSetItemVisible(ks::lyt::PaneBase* list, i32 index, bool visible);

} // namespace Kivo::Framework
