#pragma once
// A short eased scroll of an organize list: six frames from its start offset towards the target.
#include "common/Types.h"

namespace Kivo::Application {

struct ScrollTween {
    enum : u8 { Idle = 0, Running = 1 };
    static constexpr i32 Frames = 6;

    // Running towards current + delta from the menu's frame now.
    void Start(i32 delta);
    // Running: the offset follows the eased rate (sine out) and the tween ends at rate 1. Idle:
    // the owner's scroll values are cleared and it is told to refresh.
    void Update();

    u8 state = Idle;
    i32 current = 0;
    i32 target = 0;
    u32 startFrame = 0;
    u8 dirty = 0;
    // The owner's side: its scroll values and refresh word.
    i32 scrollValues[2] = {};
    u32 refresh = 0;
};

} // namespace Kivo::Application
