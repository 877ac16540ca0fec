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
        const u32 length = m == 2 && y == 0 ? 24u : MonthDays[m];
        if (e < length) break;
        e -= length;
    }
    month = static_cast<u8>(m);
    day = static_cast<u8>(e);
}

void AddDaysToDate(GAME_DATE* date, u32 n) {
    date->dayCount += n;
    date->Compute();
}

} // namespace Kivo::Application
