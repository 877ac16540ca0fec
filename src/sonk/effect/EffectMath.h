#pragma once

#include <cmath>
#include <cstring>

#include "sonk/curve/Ramp.h"

// Small helpers every mix effect's parameter and preset code shares.
namespace sonk::effect_math {

inline constexpr f32 kTwoPi = 6.2831855f;
inline constexpr f32 kPi = 3.1415927f;

// Preset blocks are byte images: fields are read unaligned.
inline f32 LoadF32(const void* block, i32 offset) {
    f32 v;
    std::memcpy(&v, static_cast<const u8*>(block) + offset, 4);
    return v;
}

inline i32 LoadI32(const void* block, i32 offset) {
    i32 v;
    std::memcpy(&v, static_cast<const u8*>(block) + offset, 4);
    return v;
}

// Advances an active ramp; true when it was active.
inline bool Step(Ramp& ramp, f32 dt) {
    if (ramp.active == 0) return false;
    ramp.Advance(dt);
    return true;
}

// A fade time that is not a finite positive number takes effect at once.
inline f32 FadeTime(f32 t) {
    return std::isfinite(t) && t > 0.0f ? t : 0.0f;
}

inline f32 Clamp(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace sonk::effect_math
