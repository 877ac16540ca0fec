#pragma once
#include "common/Types.h"

namespace sonk {

// Direct-form-I biquads, one per lane, over interleaved float frames. Each quantity is one
// vector of lanes. With 16 lanes, lanes i and i + 8 share coefficient i and keep their own
// history, so only the first eight coefficient entries are read.
struct alignas(64) BiquadState {
    static constexpr int kMaxLanes = 16;
    f32 a1[kMaxLanes];
    f32 a2[kMaxLanes];
    f32 b0[kMaxLanes];
    f32 b1[kMaxLanes];
    f32 b2[kMaxLanes];
    f32 x1[kMaxLanes];
    f32 x2[kMaxLanes];
    f32 y1[kMaxLanes];
    f32 y2[kMaxLanes];

    void ClearHistory();
};

// Lane counts 2, 4, 8 and 16 are processed; any other count leaves the destination untouched.
// dst may equal src.
void ProcessBiquad(f32* dst, const f32* src, u32 frameCount, u32 laneCount, BiquadState& state);

} // namespace sonk
