#pragma once
// The four-float vector of the game's math and its objects' positions.
#include "common/Types.h"

namespace Kivo::Application {

struct Vec4 {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;
};
static_assert(sizeof(Vec4) == 16);

} // namespace Kivo::Application
