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
    // The day of the month counted from 1.
    int GetDayNumber() const { return day + 1; }
    // Year, month and day from the day count, which is first held to MaxDayCount.
    void Compute();

    // The other way round, after a field was edited: the year held to 9999, the month to 14
    // and the day to its month's last day, then the day count recomputed from the three.
    static void Normalize(GAME_DATE* date);
    static void SetMonth(GAME_DATE* date, u8 month);
    static void SetDay(GAME_DATE* date, u8 day);
    // Days of month `month` (0-14) in `year`.
    static u32 MonthLength(u32 year, u32 month);
};
static_assert(sizeof(GAME_DATE) == 8);

// Adds n days (the count wraps at 32 bits) and recomputes the date, which stops on the
// calendar's last day.
void AddDaysToDate(GAME_DATE* date, u32 n);

} // namespace Kivo::Application
