#pragma once
// Pane tweens of the battle panels: a pane moved along an eased path after a delay, and an
// offset that decays from an amplitude to 0. Both count the current menu context's frames.
#include "common/Types.h"

namespace Kivo::Framework {
class MenuDrawObject;
}

namespace Kivo::Application {

// The frame counter of the current menu context.
u32 GetMenuFrameCounter();

// The caller fills the record (startFrame from GetMenuFrameCounter) and sets `active`.
struct PaneMoveTween {
    i32 duration = 0; // frames
    i32 startFrame = 0;
    i32 delay = 0; // frames before the pane moves
    i32 startX = 0;
    i32 startY = 0;
    i32 distanceX = 0;
    i32 distanceY = 0;
    i32 easeType = 0; // as CalcEaseRate
    u8 active = 0;

    // Places the pane once the delay has passed: start + rate x distance while the rate is below
    // 1, then start + distance, and the tween stops. A null pane only advances the tween.
    void Update(Kivo::Framework::MenuDrawObject* pane);
};

inline constexpr i32 DecayOffsetFrames = 6;

// An offset that falls from its amplitude to 0 over six frames on a sine-out ease.
struct DecayOffset {
    i16 amplitude = 0;
    i16 value = 0;
    u8 active = 0;
    u32 startFrame = 0;

    // While active: value = amplitude - int(rate x amplitude); at rate 1 it turns inactive; an
    // inactive record is cleared.
    void Update();
};

} // namespace Kivo::Application
