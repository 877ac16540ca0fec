#pragma once
#include "common/Types.h"

namespace sonk {

// One gradually changing value: bus and category levels, effect parameters, fades.
struct Ramp {
    f32 start = 0.0f;
    f32 target = 0.0f;
    f32 elapsed = 0.0f; // seconds; negative while a delay runs
    f32 duration = 0.0f;
    i32 shape = 0;
    u8 active = 0;
    i32 mode = 0; // 1 = rate-limited by rateUp / rateDown
    f32 rateUp = 0.0f;
    f32 rateDown = 0.0f;

    Ramp() = default;
    explicit Ramp(f32 value) : start(value), target(value) {}

    f32 GetValue() const;
    // Bit 0 of immediate starts from the old target instead of the current value.
    void SetTarget(i32 shapeIn, i32 immediate, f32 targetIn, f32 durationIn, f32 delay);
    // Returns the value after the step, for the ramp's owner to apply.
    f32 Advance(f32 dt);
};

// Advances a ramp (or a fade of the same fields) that is running; true when it moved.
template <class R> bool StepIfActive(R& ramp, f32 dt) {
    if (ramp.active == 0) return false;
    ramp.Advance(dt);
    return true;
}

} // namespace sonk
