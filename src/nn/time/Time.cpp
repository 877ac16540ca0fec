#include "nn/time/Time.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "nn/os/SteppedClock.h"

namespace nn::time {

namespace {

std::atomic<int> g_initializeCount{0};
std::atomic<bool> g_steppedCalendar{false};
std::atomic<i64> g_calendarStart{0};

} // namespace

Result Initialize() {
    g_initializeCount.fetch_add(1);
    return ResultSuccess();
}

Result Finalize() {
    int count = g_initializeCount.load();
    while (count > 0 && !g_initializeCount.compare_exchange_weak(count, count - 1)) {
    }
    return ResultSuccess();
}

bool IsInitialized() {
    return g_initializeCount.load() > 0;
}

Result StandardUserSystemClock::GetCurrentTime(PosixTime* time) {
    if (time == nullptr) return ResultInvalidArgument();
    if (!IsInitialized()) return ResultNotInitialized();
    if (g_steppedCalendar.load(std::memory_order_acquire)) {
        time->value = g_calendarStart.load(std::memory_order_relaxed) + static_cast<i64>(nn::os::host::GetClockStep() / 60);
        return ResultSuccess();
    }
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return ResultOutOfRange();
    time->value = static_cast<i64>(now.tv_sec);
    return ResultSuccess();
}

Result ToCalendarTime(CalendarTime* calendar, CalendarAdditionalInfo* info, const PosixTime& time) {
    if (calendar == nullptr) return ResultInvalidArgument();
    time_t t = static_cast<time_t>(time.value);
    struct tm local;
    // The stepped calendar is in UTC: the machine's time zone would move its dates.
    const bool utc = g_steppedCalendar.load(std::memory_order_acquire);
    if ((utc ? gmtime_r(&t, &local) : localtime_r(&t, &local)) == nullptr) return ResultOutOfRange();
    i64 year = static_cast<i64>(local.tm_year) + 1900;
    if (year < 0 || year > 32767) return ResultOutOfRange();
    calendar->year = static_cast<i16>(year);
    calendar->month = static_cast<i8>(local.tm_mon + 1);
    calendar->day = static_cast<i8>(local.tm_mday);
    calendar->hour = static_cast<i8>(local.tm_hour);
    calendar->minute = static_cast<i8>(local.tm_min);
    // A leap second (60) is shown as the last second of its minute.
    calendar->second = static_cast<i8>(local.tm_sec > 59 ? 59 : local.tm_sec);
    if (info != nullptr) {
        std::memset(info, 0, sizeof(*info));
        info->dayOfWeek = static_cast<DayOfWeek>(local.tm_wday);
        info->yearDay = local.tm_yday;
        const char* zone = local.tm_zone != nullptr ? local.tm_zone : "";
        std::memcpy(info->timeZone.standardTimeName, zone, strnlen(zone, sizeof(info->timeZone.standardTimeName) - 1));
        info->timeZone.isDaylightSavingTime = local.tm_isdst > 0;
        info->timeZone.utcOffsetSeconds = static_cast<i32>(local.tm_gmtoff);
    }
    return ResultSuccess();
}

DayOfWeek GetDayOfWeek(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return DayOfWeek_Sunday;
    // Sakamoto's method on the proleptic Gregorian calendar.
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    i64 y = year;
    if (month < 3) y -= 1;
    i64 f = y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day;
    // Floor division for years before 0.
    if (y < 0) f = y + (y - 3) / 4 - (y - 99) / 100 + (y - 399) / 400 + offsets[month - 1] + day;
    i64 w = f % 7;
    if (w < 0) w += 7;
    return static_cast<DayOfWeek>(w);
}

} // namespace nn::time

namespace nn::time::host {

void EnableSteppedCalendar(i64 posixStart) {
    g_calendarStart.store(posixStart, std::memory_order_relaxed);
    g_steppedCalendar.store(true, std::memory_order_release);
}

bool IsSteppedCalendar() {
    return g_steppedCalendar.load(std::memory_order_acquire);
}

} // namespace nn::time::host
