#pragma once
// What every unit performance uses: its work area in the unit's performance words (cleared by
// SetPerform before Begin), the sprite's motion and whether that motion has ended.
#include <new>

#include "kivo/application/battle/UNIT.h"

namespace Kivo::Application {

template <class T> T& PerformWork(UNIT& unit) {
    static_assert(sizeof(T) <= sizeof(UNIT::performWork));
    return *std::launder(reinterpret_cast<T*>(unit.performWork));
}

// The motion in the unit's facing, restarted.
inline void SetUnitAnimation(UNIT& unit, u8 animation) {
    unit.display.SetMotion(animation, static_cast<i8>(unit.facing & 3), true);
}

// A sprite without animation data has nothing to wait for.
inline bool IsUnitMotionFinished(const UNIT& unit) {
    return unit.display.data == nullptr || (unit.display.flags & UnitSpriteAnim::FlagEnded) != 0;
}

} // namespace Kivo::Application
