#pragma once
// The in-world calendar: a running day count and the year, month and day derived from it.
// Years have 15 months; every fourth year, the first of its cycle, is one day longer.
#include "common/Types.h"

namespace Kivo::Application {

struct GAME_DATE {
    static constexpr u32 MaxDayCount = 3652499;
    static constexpr u32 MonthsPerYear = 15;

    u32 dayCount = 0;
    u16 year = 0;
    u8 month = 0; // 0-14
    u8 day = 0;   // from 0

    // Day count 0: year 0, month 0, day 0.
    void Reset();
    // Year, month and day from the day count, which is first held to MaxDayCount.
    void Compute();
};
static_assert(sizeof(GAME_DATE) == 8);

// Adds n days (the count wraps at 32 bits) and recomputes the date, which stops on the
// calendar's last day.
void AddDaysToDate(GAME_DATE* date, u32 n);

} // namespace Kivo::Application
