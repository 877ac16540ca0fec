#include "kivo/application/event/EventRingHold.h"

namespace Kivo::Application {

u8 g_eventRingHoldA = 0;
u8 g_eventRingHoldB = 0;

} // namespace Kivo::Application
