#pragma once
// The screen colour pair the effects' screen filter sets and the map background draws with: the
// first colour blends the map towards it by its alpha, the second (already times its own alpha)
// is added. Both zero leave the map as it is; a map load clears them.
#include "common/Types.h"

namespace Kivo::Platform {

struct ScreenColourPair {
    f32 colours[2][4] = {};
};
inline ScreenColourPair g_screenColourPair;

inline void ResetScreenColourPair() {
    g_screenColourPair = ScreenColourPair{};
}

} // namespace Kivo::Platform
