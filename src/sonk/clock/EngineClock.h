#pragma once
// The sound engine's clock: one origin set at engine start, read from any thread afterwards.
#include "common/Types.h"

namespace sonk {

// Stores the tick frequency, then the current tick as the origin; returns 0.
int InitSystemTime();
// Microseconds since the origin; 0 before the clock starts.
i64 GetMicrosecondsSinceStart();
i64 GetTicksSinceStart();
i64 GetTickFrequency();

// Tick difference to microseconds without forming diff * 10^6, which leaves 64 bits after a
// few hours of a nanosecond counter.
i64 TicksToMicroseconds(i64 ticks, i64 frequency);

// The names the engine core uses for the same clock.
inline void StartEngineClock() {
    InitSystemTime();
}
inline i64 GetEngineMicroseconds() {
    return GetMicrosecondsSinceStart();
}
inline i64 GetEngineTicks() {
    return GetTicksSinceStart();
}

} // namespace sonk
