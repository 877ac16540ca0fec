#pragma once
// What the menus do to the layout panes their draw objects sit on: numbers, sliders, scroll bars
// and list items. Every helper takes any pane and does nothing when it is not of its kind.
#include "common/Types.h"

namespace ks::lyt {
class PaneBase;
class PaneAnimState;
struct PaneInputCallback;
} // namespace ks::lyt

namespace Kivo::Framework {

// Takes the pane's animation of that name out of its running entries, the later ones moving up;
// nothing when the pane has no such animation or it is not running.
void RemovePaneAnimByName(ks::lyt::PaneAnimState& state, const char* name);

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
// Places one item at (x, y) in the list; nothing for an index past the items.
void ListPaneSetItemPosition(ks::lyt::PaneBase* list, i32 index, const f32 position[2]);
// The named child button of every item from `first` on enabled or disabled.
void ListPaneSetItemButtonsEnabledFrom(ks::lyt::PaneBase* list, u32 hash, i32 first, bool enable);
// A copy of the callback as the select callback (the third) of the named child button of every
// item, called with (object, item index).
void ListPaneSetItemSubCallback(ks::lyt::PaneBase* list, u32 hash, const ks::lyt::PaneInputCallback& callback,
                                unsigned long object);
// A copy of the callback on every item pane itself, as its decide or its select callback,
// called with (object, item index). The select form fires once the pointer rested `holdDelay`
// frames on the item.
void ListPaneSetItemDecideCallbacks(ks::lyt::PaneBase* list, const ks::lyt::PaneInputCallback& callback,
                                    unsigned long object);
void ListPaneSetItemSelectCallbacks(ks::lyt::PaneBase* list, const ks::lyt::PaneInputCallback& callback,
                                    unsigned long owner, f32 holdDelay);
// The items from `first` on removed from the object's list pane; a negative index removes all.
class MenuDrawObject;
void ListPaneRemoveItemsFrom(MenuDrawObject* object, i32 first);
// Both scroll bars of the list (either may be absent): the mouse wheel on or off, or the pane
// whose hover gives them the wheel.
void ListPaneSetScrollBarFlag(ks::lyt::PaneBase* list, bool wheel);
void ListPaneLinkScrollBars(ks::lyt::PaneBase* list, ks::lyt::PaneBase* target);

} // namespace Kivo::Framework
