#include <gtest/gtest.h>

#include "sonk/clock/EngineClock.h"

namespace {

TEST(EngineClockTest, MicrosecondsStayExactOverHoursOfNanosecondTicks) {
    constexpr i64 kGhz = 1000000000;
    struct Case {
        i64 ticks, frequency, micros;
    };
    const Case cases[] = {
        {kGhz, kGhz, 1000000},                                       // one second
        {1, kGhz, 0},                                                // one tick
        {i64(3) * 3600 * kGhz + 999, kGhz, i64(3) * 3600 * 1000000}, // past the 2.6 h overflow of diff * 10^6
        {i64(200) * 3600 * kGhz + 123456789, kGhz, i64(200) * 3600 * 1000000 + 123456},
        {i64(1) << 62, 19200000, i64((__int128(1) << 62) * 1000000 / 19200000)},
        {-1500, 1000, -1500000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sonk::TicksToMicroseconds(c.ticks, c.frequency), c.micros) << c.ticks;
    EXPECT_EQ(sonk::TicksToMicroseconds(12345, 0), 0);
}

TEST(EngineClockTest, StartsNearZero) {
    sonk::StartEngineClock();
    EXPECT_EQ(sonk::GetTickFrequency(), 1000000000);
    const i64 ticks = sonk::GetEngineTicks();
    EXPECT_GE(ticks, 0);
    EXPECT_LT(sonk::GetEngineMicroseconds(), 100000);
}

} // namespace
