#pragma once
// Wall-clock time and calendar conversion in the device's time zone.
#include "common/Types.h"
#include "nn/Result.h"

namespace nn::time {

// Seconds since 1970-01-01 00:00:00 UTC.
struct PosixTime {
    i64 value;
};

struct CalendarTime {
    i16 year;
    i8 month; // 1-12
    i8 day;   // 1-31
    i8 hour;
    i8 minute;
    i8 second;
};

enum DayOfWeek {
    DayOfWeek_Sunday = 0,
    DayOfWeek_Monday,
    DayOfWeek_Tuesday,
    DayOfWeek_Wednesday,
    DayOfWeek_Thursday,
    DayOfWeek_Friday,
    DayOfWeek_Saturday,
};

struct TimeZone {
    char standardTimeName[8]; // NUL-terminated abbreviation such as "UTC" or "JST"
    bool isDaylightSavingTime;
    i32 utcOffsetSeconds;
};

struct CalendarAdditionalInfo {
    DayOfWeek dayOfWeek;
    i32 yearDay; // 0-365
    TimeZone timeZone;
};

// Module 116 is the time service.
constexpr Result ResultNotInitialized() {
    return Result(116, 1);
}
constexpr Result ResultInvalidArgument() {
    return Result(116, 2);
}
constexpr Result ResultOutOfRange() {
    return Result(116, 3);
}

Result Initialize();
Result Finalize();
bool IsInitialized();

class StandardUserSystemClock {
public:
    static Result GetCurrentTime(PosixTime* time);
};

Result ToCalendarTime(CalendarTime* calendar, CalendarAdditionalInfo* info, const PosixTime& time);
// Gregorian calendar; month 1-12. Out-of-range dates give Sunday.
DayOfWeek GetDayOfWeek(int year, int month, int day);

} // namespace nn::time

namespace nn::time::host {

// With the host's stepped clock the calendar is the game's as well: it starts at `posixStart`
// and moves on one second every 60 steps, and calendar times are in UTC, whatever the
// machine's date and time zone. Called once by the host, after the stepped clock is on.
void EnableSteppedCalendar(i64 posixStart);
bool IsSteppedCalendar();

} // namespace nn::time::host
