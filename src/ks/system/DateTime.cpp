#include "ks/system/DateTime.h"

#include "nn/diag/Abort.h"
#include "nn/time/Time.h"

namespace ks::system {

bool getCurrentDateTime(DateTime& out) {
    nn::time::PosixTime posix = {};
    nn::Result result = nn::time::StandardUserSystemClock::GetCurrentTime(&posix);
    if (result.IsFailure()) nn::diag::detail::AbortImpl("", "", "", 0, result);
    nn::time::CalendarTime calendar = {};
    nn::time::CalendarAdditionalInfo info = {};
    result = nn::time::ToCalendarTime(&calendar, &info, posix);
    if (result.IsFailure()) nn::diag::detail::AbortImpl("", "", "", 0, result);
    out.year = static_cast<u16>(calendar.year);
    out.month = static_cast<u8>(calendar.month);
    out.day = static_cast<u8>(calendar.day);
    out.hour = static_cast<u8>(calendar.hour);
    out.minute = static_cast<u8>(calendar.minute);
    out.second = static_cast<u8>(calendar.second);
    out.dayOfWeek = static_cast<u8>(nn::time::GetDayOfWeek(calendar.year, calendar.month, calendar.day));
    out.milliseconds = static_cast<u16>(out.second * 1000);
    return true;
}

} // namespace ks::system
