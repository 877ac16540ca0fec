#pragma once
// Pointer services the menus share: the pointer-shape request a menu makes on each update, the
// one shared pointer capture, the held-repeat timer and two small helpers of the lists.
#include "common/Types.h"
#include "kivo/application/data/GameDataTable.h"

namespace ks::lyt {
class PaneBase;
}

namespace Kivo::Framework {
class MenuDrawObject;
class MenuMouseCursor;
} // namespace Kivo::Framework

namespace Kivo::Application {

// The menu data's pointer-shape table: 2-byte rows {shape + 1 (0: no shape of its own), mark}.
inline constexpr u32 MenuPointerShapeWord = 91;

struct PointerShapeRow {
    u8 shape = 0; // the shape + 1; 0 asks for none of its own
    u8 mark = 0;  // the secondary mark shown beside the pointer
};

// Row `row` of the table; a row outside it (or no menu data) reads as {0, 0}.
PointerShapeRow ReadPointerShapeRow(i32 row);
PointerShapeRow ReadPointerShapeRow(const DataTable& table, i32 row);

// Asks the resident pointer cursor for the shape and mark of table row `row`; a hold of 1 or more
// keeps them that many frames. Nothing without the cursor.
void RequestPointerShape(i32 row, i32 hold);
// The request's rule on one cursor; `shapeFixed` keeps the shape (a dragged scroll bar) and
// changes only the mark and the holds.
void ApplyPointerShapeRequest(Framework::MenuMouseCursor& cursor, PointerShapeRow row, i32 hold, bool shapeFixed);

// The shared pointer capture: the pane a press started on, its nearest scrolling list ancestor
// and a cool-down that keeps the pointer's next press from starting a new capture at once.
struct PointerCapture {
    u8 active = 0;
    i32 value = 0;
    ks::lyt::PaneBase* pane = nullptr;
    ks::lyt::PaneBase* listAncestor = nullptr;
    f32 coolDown = 0.0f;
};
inline PointerCapture g_pointerCaptureRecord;
inline PointerCapture* g_pointerCapture = &g_pointerCaptureRecord;

void BeginPointerCapture(PointerCapture& capture, Framework::MenuDrawObject* object, i32 value);
// Ends the capture when it holds the object's pane (as the pane or its list ancestor).
void EndPointerCapture(PointerCapture& capture, Framework::MenuDrawObject* object);
// The shared capture held by a whole screen rather than a pane (a dragged map or chart): active
// without a pane, so the pointer keeps its shape while the drag lasts.
void StartPointerCapture(i32 value);
// Clears the shared capture; a capture that was active leaves the 3.0 cool-down.
void ReleasePointerCapture();

// A held repeat in seconds: true when the timer is 0 or reaches `limit`; it then goes on from
// `limit - back`. With 1/60, 0.5 and 1/6 it fires at once, after 30 updates, then every 10.
bool StepRepeatTimer(f32* timer, f32 step, f32 limit, f32 back);
inline constexpr f32 RepeatStep = 1.0f / 60.0f, RepeatLimit = 0.5f, RepeatBack = 1.0f / 6.0f;

// Moves bytes[from] to `to`, shifting the bytes between by one place.
void MoveByteInArray(u8* bytes, int from, int to);

// The first or the second menu block word is set.
bool IsMenuBlocked();

} // namespace Kivo::Application
