#include "sonk/curve/Ramp.h"

#include <cmath>

#include "sonk/curve/CurveShape.h"

namespace sonk {

f32 Ramp::GetValue() const {
    if (duration == 0.0f) return target;
    if (elapsed < 0.0f) return start;
    return start + (target - start) * ApplyCurveShape(shape, elapsed / duration);
}

void Ramp::SetTarget(i32 shapeIn, i32 immediate, f32 targetIn, f32 durationIn, f32 delay) {
    const f32 current = ((immediate & 1) != 0 || duration == 0.0f) ? target : GetValue();
    active = 1;
    elapsed = -delay;
    shape = shapeIn;
    start = current;
    target = targetIn;
    duration = durationIn;
    if (mode == 1) {
        // A zero rate sets no limit: dividing by it would leave the ramp running for ever.
        const f32 rate = std::fabs(targetIn > current ? rateUp : rateDown);
        if (rate > 0.0f) {
            const f32 shortest = std::fabs(targetIn - current) / rate;
            if (shortest > duration) duration = shortest;
        }
    }
}

f32 Ramp::Advance(f32 dt) {
    if (active != 0) {
        elapsed += dt;
        if (elapsed >= duration) {
            elapsed = duration;
            active = 0;
        }
    }
    return GetValue();
}

} // namespace sonk
