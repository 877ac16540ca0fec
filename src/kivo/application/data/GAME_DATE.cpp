#include "kivo/application/data/GAME_DATE.h"

namespace Kivo::Application {

namespace {

constexpr u32 CycleDays = 1461;
constexpr u8 MonthDays[GAME_DATE::MonthsPerYear] = {24, 25, 23, 24, 25, 24, 24, 25, 24, 24, 25, 24, 24, 25, 25};

} // namespace

void GAME_DATE::Reset() {
    dayCount = 0;
    Compute();
}

void GAME_DATE::Compute() {
    if (dayCount > MaxDayCount) dayCount = MaxDayCount;
    const u32 cycle = dayCount / CycleDays;
    const u32 r = dayCount % CycleDays;
    u32 y = 0;
    u32 e = r;
    if (r >= 1096) {
        y = 3;
        e = r - 1096;
    } else if (r >= 731) {
        y = 2;
        e = r - 731;
    } else if (r >= 366) {
        y = 1;
        e = r - 366;
    }
    year = static_cast<u16>(4 * cycle + y);
    u32 m = 0;
    for (; m < MonthsPerYear; ++m) {
        const u32 length = MonthLength(y, m);
        if (e < length) break;
        e -= length;
    }
    month = static_cast<u8>(m);
    day = static_cast<u8>(e);
}

u32 GAME_DATE::MonthLength(u32 y, u32 m) {
    if (m >= MonthsPerYear) return 0;
    return m == 2 && y % 4 == 0 ? 24u : MonthDays[m];
}

void GAME_DATE::Normalize(GAME_DATE* date) {
    if (date->year >= 10000) date->year = 9999;
    const u32 y = date->year;
    u32 count = (y / 4) * CycleDays;
    // The years of the cycle before this one: 366, then 365 each.
    if (y % 4 != 0) count += 366 + 365 * (y % 4 - 1);
    if (date->month >= MonthsPerYear) date->month = MonthsPerYear - 1;
    for (u32 m = 0; m < date->month; ++m)
        count += MonthLength(y, m);
    const u32 length = MonthLength(y, date->month);
    if (date->day >= length) date->day = static_cast<u8>(length - 1);
    date->dayCount = count + date->day;
}

void GAME_DATE::SetMonth(GAME_DATE* date, u8 month) {
    date->month = month;
    Normalize(date);
}

void GAME_DATE::SetDay(GAME_DATE* date, u8 day) {
    date->day = day;
    Normalize(date);
}

void AddDaysToDate(GAME_DATE* date, u32 n) {
    date->dayCount += n;
    date->Compute();
}

} // namespace Kivo::Application
