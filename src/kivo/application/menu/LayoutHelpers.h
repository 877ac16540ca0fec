#pragma once
// Small game-side services over the layout engine that the frame loop, the world map and the
// menus share: the pane parameter table and the progress of a parameter animation, list
// helpers (scroll reset, the selected button of a list), the unit detail page table, and the
// step that keeps a layout element on a tracked world position.
#include "common/Types.h"
#include "ks/lyt/PaneAnim.h"

namespace ks::lyt {
class PaneBase;
class ListPane;
} // namespace ks::lyt

namespace Kivo::Framework {
class MenuWindow;
class MenuDrawObject;
class MenuListDrawObject;
} // namespace Kivo::Framework

namespace Kivo::Application {

// The 32 animatable pane parameters are the layout engine's channel table.
using PaneParamDesc = ks::lyt::AnimChannel;
constexpr u32 PaneParamCount = ks::lyt::kAnimChannelCount;

// Entry `index` of the table, the index taken unsigned: null for 32 or more (and so for any
// negative index).
const PaneParamDesc* GetPaneParamDesc(i32 index);

// The progress of the pane's first running, not held animation of that tag whose parameter's
// group the pane animates, from `time` (and `endTime` in mode 0), handed to the animation;
// 0 when none matches or the time lies before the parameter's start.
f32 SetParamAnimTime(ks::lyt::PaneBase& pane, i32 tag, f32 time, f32 endTime);

// Channel values with the range they keep to.
struct AnimChannelRecord {
    f32* channels = nullptr;
    u32 channelCount = 0;
    const f32* range = nullptr; // minimum, maximum; null: no range
};
// Stores `value` clamped into the record's range (the maximum tested first); nothing for a
// negative index, an index past the channels or a record without a range.
void ClampAnimChannelValue(AnimChannelRecord& record, i32 channel, f32 value);

// Hands (tag, value) to every child window of the owner, in order, as message `tag` with the
// value in its first parameter (a float as its bits).
void BroadcastChildValue(Framework::MenuWindow* owner, u32 tag, f32 value);
void BroadcastChildValue(Framework::MenuWindow* owner, u32 tag, i32 value);

// Every scroll pane under the list's two scroll bars back at its home position; one already
// there is left as it is. Answers how many moved.
int ClearListScrolls(ks::lyt::ListPane* list);

// The button named by `paneHash` in each item of the holder's list pane selected for item
// `index` and not selected for the others; nothing when the holder's pane is not a list.
void SelectListButton(Framework::MenuListDrawObject* holder, u32 paneHash, i32 index);

// One page of the unit detail screen.
struct DetailPageEntry {
    i32 entryIndex;
    i32 statusListId; // the status list the page selects; 0 selects none
    i32 secondaryIndex;
    i32 pageNumber;
    i32 flag;
};
// Pages 1-8; null for any other page.
const DetailPageEntry* GetDetailPageEntry(i32 page);

// An element that keeps layout entries on a world point.
struct TrackedPanePosition {
    struct Entry {
        f32 x = 0.0f, y = 0.0f;
        Framework::MenuDrawObject* pane = nullptr;
    };
    static constexpr int EntryCount = 4;
    bool enabled = false;
    f32 world[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    f32 originX = 0.0f, originY = 0.0f;
    f32 scale = 1.0f; // divisor
    Entry entries[EntryCount];
    int current = 0;
};
// The game main's element, followed once a frame.
extern TrackedPanePosition g_trackedPanePosition;
// Projects the world point into layout space and places the current entry (and its pane) at
// (projected - origin) / scale; nothing while the element is disabled.
void UpdateTrackedPanePosition(TrackedPanePosition& element);

} // namespace Kivo::Application
