#pragma once
// Small helpers between the menus and the layout engine: named animation speed and loop changes
// over a whole pane subtree, and the packed colour and key interpolations.
#include "common/Types.h"

namespace ks::lyt {
class PaneAnimState;
}

namespace Kivo::Framework {

// The running entries of the pane's first animation named `name` take the speed (the loop mode);
// then the same on a parts pane's content, every item of a list and every child, each looking
// the name up in its own animations.
void SetPaneAnimSpeed(ks::lyt::PaneAnimState& state, const char* name, f32 speed);
void SetPaneAnimLoop(ks::lyt::PaneAnimState& state, const char* name, u32 count);

// A key of the key sampler and the point between two of them.
struct AnimKey {
    i16 x = 0, y = 0;
    u16 frame = 0;
    u8 z = 0;
    i8 ease = 0;
};
struct AnimPoint {
    i16 x = 0, y = 0, z = 0;
};
// t in 1/256 steps (0-256); the frame and ease kind are not interpolated.
void LerpKey(AnimPoint& out, const AnimKey& k0, const AnimKey& k1, u32 t);

// The active camera record's view as the battle reads it: the mode byte and the keep flag.
struct CameraViewMode {
    u8 mode = 0;
    u8 keep = 0;
};
// Stores the mode; the view stays kept unless the mode is 6 or 7, and a mode of 0 keeps it only
// when it was kept already.
void SetCameraViewMode(CameraViewMode& view, int mode);

// Two coordinate pairs of a window layout's render record, stored as four 32-bit values.
struct LayoutRangeRecord {
    i32 values[4] = {};
};
void SetLayoutRangePair(LayoutRangeRecord& record, const i32 first[2], const i32 second[2]);

} // namespace Kivo::Framework
