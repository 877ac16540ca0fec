#pragma once
// The map ambience's level: a change of the ambience type blends the level towards the new type
// one step at a time over a second, and the drawing reads the kind, amount and extra it comes to.
#include "common/Types.h"

namespace Kivo::Application {

struct AmbienceLevelRecord {
    static constexpr i32 BlendFrames = 60;
    enum Flag : u8 { Changed = 1, Running = 2, Updated = 4, Finished = 8 };

    i32 framesToNext = 0;
    i32 stepLength = 0;
    i32 counter = 0;
    i32 kindIn = 0;
    i32 kind = 0;
    i32 kindPrev = 0;
    i32 mode = 0;
    i32 remaining = 0;
    i32 target = 0;
    i32 level = 0;
    i32 amount = 0;
    i32 amountPrev = 0;
    i32 extraIn = 0;
    i32 extra = 0;
    i32 extraPrev = 0;
    u8 flags = 0;
    u8 rising = 0;
    u8 singleStep = 0;
    u8 settled = 0;

    // A new target level; a blend still running is cut short at its old target first.
    void SetTarget(i32 t);
    // One frame of the blend.
    void Step();
    void SetExtra(i32 v);
    // The outputs from the inputs and the level.
    void Recompute();
};
extern AmbienceLevelRecord g_ambienceLevel;

} // namespace Kivo::Application
