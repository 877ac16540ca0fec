#pragma once
// Two mode bytes of the event system under which a fortune-ring set-up is held back: while a
// scene keeps either set, the battle's ring is not rebuilt.
#include "common/Types.h"

namespace Kivo::Application {

extern u8 g_eventRingHoldA;
extern u8 g_eventRingHoldB;

} // namespace Kivo::Application
