#pragma once
#include "common/Types.h"
#include "sonk/curve/Ramp.h"

namespace sonk {

// The five level ramps of a mixer bus, one per destination: the output first when the bus has
// one, then its sends.
struct BusLevels {
    static constexpr i32 kSlots = 5;
    Ramp levels[kSlots] = {Ramp(1.0f), Ramp(1.0f), Ramp(1.0f), Ramp(1.0f), Ramp(1.0f)};

    // -1 for a slot outside 0-4.
    i32 SetLevel(i32 slot, f32 target, f32 fadeTime);
    // 0 for a slot outside 0-4.
    f32 GetLevel(i32 slot) const;
};

} // namespace sonk
