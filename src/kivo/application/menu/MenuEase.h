#pragma once
// The menus' ease curves over whole frames.
#include "common/Types.h"

namespace Kivo::Application {

// The eased progress of `elapsed` of `duration` frames: type 0 linear, 1 sine out, 2 sine in;
// 1 for any other type, for a duration of 0 and at or after the duration.
f32 CalcEaseRate(int type, i32 duration, i32 elapsed);

} // namespace Kivo::Application
