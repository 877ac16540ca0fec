#pragma once
// The battle camera's value that the map background keeps: a map's set-up sets it to -30 and the
// map's release clears it; the camera reads nothing else from it.
#include "common/Types.h"

namespace Kivo::Application {

struct BattleCameraState {
    static constexpr f32 MapSetUpValue = -30.0f;
    f32 mapValue = 0.0f;
};
inline BattleCameraState g_battleCameraState;

} // namespace Kivo::Application
