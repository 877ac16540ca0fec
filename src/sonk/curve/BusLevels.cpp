#include "sonk/curve/BusLevels.h"

namespace sonk {

i32 BusLevels::SetLevel(i32 slot, f32 target, f32 fadeTime) {
    if (slot < 0 || slot >= kSlots) return -1;
    levels[slot].SetTarget(0, 0, target, fadeTime, 0.0f);
    return 0;
}

f32 BusLevels::GetLevel(i32 slot) const {
    if (slot < 0 || slot >= kSlots) return 0.0f;
    return levels[slot].GetValue();
}

} // namespace sonk
