#include <gtest/gtest.h>

#include "kivo/application/data/GAME_DATE.h"

using Kivo::Application::GAME_DATE;

namespace {

TEST(GameDateTest, DayCountsSplitIntoFifteenMonthYearsWithALongFirstYear) {
    struct Case {
        u32 count;
        u32 storedCount;
        u16 year;
        u8 month;
        u8 day;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {23, 23, 0, 0, 23},
        {24, 24, 0, 1, 0},
        {72, 72, 0, 2, 23},  // the long year's month 2 has a 24th day
        {438, 438, 1, 3, 0}, // year 1: month 2 has 23 days
        {365, 365, 0, 14, 24},
        {366, 366, 1, 0, 0},
        {1461, 1461, 4, 0, 0},
        {GAME_DATE::MaxDayCount, GAME_DATE::MaxDayCount, 9999, 14, 24},
        {GAME_DATE::MaxDayCount + 1, GAME_DATE::MaxDayCount, 9999, 14, 24},
        {0xFFFFFFFFu, GAME_DATE::MaxDayCount, 9999, 14, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        GAME_DATE d;
        d.dayCount = c.count;
        d.Compute();
        EXPECT_EQ(d.dayCount, c.storedCount);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
    }
    GAME_DATE d{400, 7, 7, 7};
    d.Reset();
    EXPECT_EQ(d.dayCount, 0u);
    EXPECT_EQ(d.year, 0);
    EXPECT_EQ(d.month, 0);
    EXPECT_EQ(d.day, 0);
}

} // namespace
