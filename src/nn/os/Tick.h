#pragma once
#include "common/Types.h"
#include "nn/TimeSpan.h"

namespace nn::os {

class Tick {
public:
    constexpr Tick() = default;
    constexpr explicit Tick(i64 value) : m_value(value) {}
    constexpr i64 GetInt64Value() const { return m_value; }
    constexpr Tick operator-(Tick o) const { return Tick(m_value - o.m_value); }
    constexpr Tick operator+(Tick o) const { return Tick(m_value + o.m_value); }

private:
    i64 m_value = 0;
};

// Ticks are nanoseconds of CLOCK_MONOTONIC on the host.
Tick GetSystemTick();
i64 GetSystemTickFrequency();
TimeSpan ConvertToTimeSpan(Tick tick);
Tick ConvertToTick(TimeSpan span);

} // namespace nn::os
