#include "nn/os/Tick.h"

#include <time.h>

namespace nn::os {

Tick GetSystemTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Tick(static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
}

i64 GetSystemTickFrequency() {
    return 1000000000;
}

TimeSpan ConvertToTimeSpan(Tick tick) {
    return TimeSpan::FromNanoSeconds(tick.GetInt64Value());
}

Tick ConvertToTick(TimeSpan span) {
    return Tick(span.GetNanoSeconds());
}

} // namespace nn::os
