// Sprite animation data: a motion of the chosen set and facing started, stepped, queued and
// given a random phase. The first three bytes pick the set, the facing and the step count.
#include <vector>

#include "FuzzSupport.h"
#include "kivo/application/battle/UnitSpriteAnim.h"

using Kivo::Application::UnitSpriteAnim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const u8 set = in.byte();
    const i8 motion = static_cast<i8>(in.byte() % 5);
    const u8 steps = in.byte();
    // The controller reads the data where the game data keeps it: a copy of its own size.
    const std::vector<u8> bytes(in.data, in.data + in.size);
    UnitSpriteAnim a;
    a.SetData(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    a.SetMotion(set, motion, true);
    a.Queue(static_cast<u8>(set + 1));
    a.flags |= steps & 1 ? UnitSpriteAnim::FlagStopOnMarker : 0;
    for (int i = 0; i < 4; ++i)
        a.Step(steps);
    u32 state = steps;
    a.RandomPhase(&state);
    a.Step(1);
    volatile i32 length = a.MotionLength();
    (void)length;
    return 0;
}
