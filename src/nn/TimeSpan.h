#pragma once
#include "common/Types.h"

namespace nn {

class TimeSpan {
public:
    constexpr TimeSpan() = default;
    static constexpr TimeSpan FromNanoSeconds(i64 ns) { return TimeSpan(ns); }
    static constexpr TimeSpan FromMicroSeconds(i64 us) { return TimeSpan(us * 1000); }
    static constexpr TimeSpan FromMilliSeconds(i64 ms) { return TimeSpan(ms * 1000000); }
    static constexpr TimeSpan FromSeconds(i64 s) { return TimeSpan(s * 1000000000); }

    constexpr i64 GetNanoSeconds() const { return m_ns; }
    constexpr i64 GetMicroSeconds() const { return m_ns / 1000; }
    constexpr i64 GetMilliSeconds() const { return m_ns / 1000000; }
    constexpr i64 GetSeconds() const { return m_ns / 1000000000; }

private:
    constexpr explicit TimeSpan(i64 ns) : m_ns(ns) {}
    i64 m_ns = 0;
};

} // namespace nn
