#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "nn/os/SteppedClock.h"
#include "nn/os/Tick.h"
#include "nn/time/Time.h"

namespace {

class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(TimeTest, CalendarTimeWithDayOfWeekYearDayAndZone) {
    struct Case {
        const char* tz;
        i64 posix;
        int year, month, day, hour, minute, second, weekday, yearDay;
        const char* zone;
        int offset;
    };
    const Case cases[] = {
        {"UTC0", 0, 1970, 1, 1, 0, 0, 0, 4, 0, "UTC", 0},
        {"UTC0", 951782400, 2000, 2, 29, 0, 0, 0, 2, 59, "UTC", 0},
        {"UTC0", 1704067199, 2023, 12, 31, 23, 59, 59, 0, 364, "UTC", 0},
        // 2024-12-31 15:30:05 UTC is already 2025-01-01 in Japan.
        {"JST-9", 1735659005, 2025, 1, 1, 0, 30, 5, 3, 0, "JST", 9 * 3600},
    };
    ASSERT_TRUE(nn::time::Initialize().IsSuccess());
    for (const Case& c : cases) {
        TimeZoneScope zone(c.tz);
        nn::time::CalendarTime cal = {};
        nn::time::CalendarAdditionalInfo info = {};
        ASSERT_TRUE(nn::time::ToCalendarTime(&cal, &info, nn::time::PosixTime{c.posix}).IsSuccess());
        EXPECT_EQ(cal.year, c.year) << c.posix;
        EXPECT_EQ(cal.month, c.month) << c.posix;
        EXPECT_EQ(cal.day, c.day) << c.posix;
        EXPECT_EQ(cal.hour, c.hour) << c.posix;
        EXPECT_EQ(cal.minute, c.minute) << c.posix;
        EXPECT_EQ(cal.second, c.second) << c.posix;
        EXPECT_EQ(info.dayOfWeek, c.weekday) << c.posix;
        EXPECT_EQ(info.yearDay, c.yearDay) << c.posix;
        EXPECT_STREQ(info.timeZone.standardTimeName, c.zone) << c.posix;
        EXPECT_EQ(info.timeZone.utcOffsetSeconds, c.offset) << c.posix;
        EXPECT_EQ(nn::time::GetDayOfWeek(cal.year, cal.month, cal.day), info.dayOfWeek);
    }
    EXPECT_TRUE(nn::time::ToCalendarTime(nullptr, nullptr, nn::time::PosixTime{0}).IsFailure());
    nn::time::Finalize();
}

TEST(TimeTest, DayOfWeekOfKnownDates) {
    struct Case {
        int y, m, d, weekday;
    };
    const Case cases[] = {
        {1970, 1, 1, 4}, {2000, 2, 29, 2}, {2024, 3, 1, 5},   {1900, 1, 1, 1},
        {2100, 3, 1, 1}, {1, 1, 1, 1},     {2023, 12, 31, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nn::time::GetDayOfWeek(c.y, c.m, c.d), c.weekday) << c.y << "-" << c.m;
    EXPECT_EQ(nn::time::GetDayOfWeek(2024, 13, 1), nn::time::DayOfWeek_Sunday);
    EXPECT_EQ(nn::time::GetDayOfWeek(2024, 0, 1), nn::time::DayOfWeek_Sunday);
}

TEST(TimeTest, UserClockNeedsInitializeAndFollowsTheWallClock) {
    nn::time::PosixTime t = {};
    EXPECT_TRUE(nn::time::StandardUserSystemClock::GetCurrentTime(&t).IsFailure());
    ASSERT_TRUE(nn::time::Initialize().IsSuccess());
    i64 before = static_cast<i64>(std::time(nullptr));
    ASSERT_TRUE(nn::time::StandardUserSystemClock::GetCurrentTime(&t).IsSuccess());
    i64 after = static_cast<i64>(std::time(nullptr));
    // time() reads a coarse clock that may trail the precise one across a second boundary.
    EXPECT_GE(t.value, before);
    EXPECT_LE(t.value, after + 1);
    nn::time::Finalize();
    EXPECT_FALSE(nn::time::IsInitialized());
}

// The stepped clock is for the whole process, so it is switched on in a child of its own.
TEST(TimeTest, SteppedCalendarFollowsTheStepsInUtcFromItsStart) {
    auto run = [] {
        TimeZoneScope zone("JST-9");
        nn::os::host::EnableSteppedClock(3600LL * 1000000000LL);
        nn::time::host::EnableSteppedCalendar(1930089599); // 2031-02-28T23:59:59
        (void)nn::time::Initialize();
        bool ok = nn::time::host::IsSteppedCalendar();
        auto at = [&ok](i64 posix, int year, int month, int day, int hour, int minute, int second, int weekday) {
            nn::time::PosixTime t = {};
            ok = ok && nn::time::StandardUserSystemClock::GetCurrentTime(&t).IsSuccess() && t.value == posix;
            nn::time::CalendarTime c = {};
            nn::time::CalendarAdditionalInfo info = {};
            ok = ok && nn::time::ToCalendarTime(&c, &info, t).IsSuccess() && c.year == year && c.month == month &&
                 c.day == day && c.hour == hour && c.minute == minute && c.second == second &&
                 info.dayOfWeek == weekday && info.timeZone.utcOffsetSeconds == 0;
        };
        at(1930089599, 2031, 2, 28, 23, 59, 59, 5);
        for (int i = 0; i < 59; ++i)
            nn::os::host::AdvanceSteppedClock();
        at(1930089599, 2031, 2, 28, 23, 59, 59, 5); // 59 steps are not a second yet
        nn::os::host::AdvanceSteppedClock();
        at(1930089600, 2031, 3, 1, 0, 0, 0, 6);
        ok = ok && nn::os::GetSystemTick().GetInt64Value() == 3601LL * 1000000000LL;
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

} // namespace
