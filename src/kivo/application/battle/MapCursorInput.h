#pragma once
// The map cursor's step from the directional input, and the battle view's three views as the
// view-turn and toggle inputs switch them.
#include "common/Types.h"

namespace Kivo::Application {

// The directional input of a frame.
struct DirectionalInput {
    u8 up = 0;
    u8 down = 0;
    u8 left = 0;
    u8 right = 0;
    u8 repeatHold = 0; // the key-repeat hold: no step this frame
};

// The view the cursor reads its axes in: view 2, or view 0 with the reverse-cursor setting,
// turns the directions a quarter.
bool CursorAxesSwapped(u8 view, bool reverseCursor);

// The packed step dy << 16 | dx (0: none). Up/down win over left/right; a step that would
// leave the map (width by depth) is dropped on that axis only. No step while `menuOwnsInput`
// or the repeat hold is set.
u32 GetCursorStep(const DirectionalInput& input, u8 view, bool reverseCursor, bool menuOwnsInput, i32 cursorX,
                  i32 cursorY, u32 mapWidth, u32 mapDepth);
constexpr u32 PackCursorStep(i32 dx, i32 dy) {
    return (static_cast<u32>(dy) << 16) | (static_cast<u32>(dx) & 0xFFFFu);
}
constexpr i32 CursorStepDx(u32 packed) {
    return static_cast<i16>(packed & 0xFFFFu);
}
constexpr i32 CursorStepDy(u32 packed) {
    return static_cast<i16>(packed >> 16);
}

// The battle view's current view: 0 the default, 1 and 2 the side views.
struct MapViewControl {
    u8 view = 0;
    u8 lastSide = 1; // the side view last left; the toggle goes to the other one (2 at first)

    // The first view-turn input: 0 -> 2, 1 -> 0 (2 stays). True when the view changed.
    bool TurnFirst();
    // The second: 0 -> 1, 2 -> 0 (1 stays).
    bool TurnSecond();
    // A side view -> 0; 0 -> the side view opposite the one last left.
    bool Toggle();

private:
    bool Set(u8 next);
};

// The inputs of the map camera that turn the view; a change plays sound 34.
struct ViewTurnInput {
    u8 turnFirst = 0; // or a pending turn request
    u8 turnSecond = 0;
    u8 toggle = 0;
};
// Applies one frame's view inputs (first, second, toggle, in that order of precedence); true
// when the view turned.
bool ApplyViewTurnInput(MapViewControl& control, const ViewTurnInput& input);

} // namespace Kivo::Application
