#include "sonk/clock/EngineClock.h"

#include <atomic>
#include "nn/os/Tick.h"

namespace sonk {
namespace {
// Written once at engine start, before the threads that read them exist; atomics keep a
// second start-up (tests restart the engine) race-free.
std::atomic<i64> g_frequency{0};
std::atomic<i64> g_origin{0};
} // namespace

int InitSystemTime() {
    g_frequency.store(nn::os::GetSystemTickFrequency(), std::memory_order_relaxed);
    g_origin.store(nn::os::GetSystemTick().GetInt64Value(), std::memory_order_release);
    return 0;
}

i64 TicksToMicroseconds(i64 ticks, i64 frequency) {
    if (frequency <= 0) return 0;
    // Quotient and remainder apart; the remainder is below the frequency, so its product
    // with 10^6 stays in range for any frequency up to about 9.2 THz. C++ division truncates
    // towards zero on both parts, so the sum does too.
    const i64 whole = ticks / frequency;
    const i64 rest = ticks % frequency;
    return whole * 1000000 + rest * 1000000 / frequency;
}

i64 GetMicrosecondsSinceStart() {
    return TicksToMicroseconds(GetTicksSinceStart(), g_frequency.load(std::memory_order_relaxed));
}

i64 GetTicksSinceStart() {
    return nn::os::GetSystemTick().GetInt64Value() - g_origin.load(std::memory_order_acquire);
}

i64 GetTickFrequency() {
    return g_frequency.load(std::memory_order_relaxed);
}

} // namespace sonk
