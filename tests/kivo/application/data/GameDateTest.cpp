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

// Normalisation against a count kept day by day with the calendar written out here: every
// date of the first three cycles and of the last cycle gets the running count, and the count
// splits back into the same date.
TEST(GameDateTest, NormalizeMatchesADayByDayCount) {
    const u8 shortYear[15] = {24, 25, 23, 24, 25, 24, 24, 25, 24, 24, 25, 24, 24, 25, 25};
    auto lengthOf = [&](u32 year, u32 month) { return month == 2 && year % 4 == 0 ? 24u : shortYear[month]; };
    u32 count = 0;
    u32 checked = 0;
    for (u32 year = 0; year < 10000; ++year) {
        const bool walk = year < 12 || year >= 9996;
        for (u32 month = 0; month < 15; ++month) {
            for (u32 day = 0; day < lengthOf(year, month); ++day, ++count) {
                if (!walk) continue;
                GAME_DATE d;
                d.year = static_cast<u16>(year);
                d.month = static_cast<u8>(month);
                d.day = static_cast<u8>(day);
                GAME_DATE::Normalize(&d);
                ASSERT_EQ(d.dayCount, count) << year << "/" << month << "/" << day;
                ASSERT_EQ(d.day, day);
                GAME_DATE back;
                back.dayCount = count;
                back.Compute();
                ASSERT_EQ(back.year, year);
                ASSERT_EQ(back.month, month);
                ASSERT_EQ(back.day, day);
                ++checked;
            }
        }
        if (year % 4 == 3) {
            ASSERT_EQ(count % 1461, 0u) << "a cycle is 1461 days";
        }
    }
    EXPECT_EQ(count - 1, GAME_DATE::MaxDayCount) << "the last day of year 9999";
    EXPECT_EQ(checked, 12u * 1461 / 4 + 4u * 1461 / 4);
}

TEST(GameDateTest, NormalizeClampsYearMonthAndDay) {
    struct Case {
        const char* what;
        u16 year;
        u8 month, day;
        u16 wantYear;
        u8 wantMonth, wantDay;
        u32 wantCount;
    };
    const Case cases[] = {
        {"the first day", 0, 0, 0, 0, 0, 0, 0},
        {"the long year's third month has 24 days", 4, 2, 23, 4, 2, 23, 1461 + 72},
        {"a short year's third month has 23", 5, 2, 23, 5, 2, 22, 1461 + 366 + 71},
        {"month 20 becomes 14", 1, 20, 0, 1, 14, 0, 366 + 340},
        {"day 30 of a 25-day month becomes 24", 1, 1, 30, 1, 1, 24, 366 + 24 + 24},
        {"day 255 of a 24-day month", 2, 0, 255, 2, 0, 23, 731 + 23},
        {"year 12000: the first day of 9999", 12000, 0, 0, 9999, 0, 0, 3652135},
        {"everything too large: the calendar's last day", 65535, 255, 255, 9999, 14, 24, GAME_DATE::MaxDayCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GAME_DATE d;
        d.dayCount = 12345;
        d.year = c.year;
        d.month = c.month;
        d.day = c.day;
        GAME_DATE::Normalize(&d);
        EXPECT_EQ(d.year, c.wantYear);
        EXPECT_EQ(d.month, c.wantMonth);
        EXPECT_EQ(d.day, c.wantDay);
        EXPECT_EQ(d.dayCount, c.wantCount);
    }
}

TEST(GameDateTest, SetMonthAndSetDayNormaliseTheEditedDate) {
    GAME_DATE d;
    d.year = 1;
    d.month = 1;
    d.day = 24;
    GAME_DATE::Normalize(&d);
    GAME_DATE::SetMonth(&d, 2); // the short year's third month: day 24 does not exist
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 22);
    EXPECT_EQ(d.dayCount, 366u + 49 + 22);
    GAME_DATE::SetDay(&d, 5);
    EXPECT_EQ(d.day, 5);
    EXPECT_EQ(d.dayCount, 366u + 49 + 5);
    GAME_DATE::SetMonth(&d, 200);
    EXPECT_EQ(d.month, 14);
    EXPECT_EQ(d.dayCount, 366u + 340 + 5);
}

} // namespace
