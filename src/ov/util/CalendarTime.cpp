#include "ov/util/CalendarTime.h"

#include "nn/diag/Abort.h"
#include "nn/time/Time.h"

namespace Ov {

void GetLocalCalendarTime(LocalCalendarTime& out) {
    nn::time::PosixTime now{};
    NN_ABORT_UNLESS_RESULT_SUCCESS(nn::time::StandardUserSystemClock::GetCurrentTime(&now));
    nn::time::CalendarTime calendar{};
    nn::time::CalendarAdditionalInfo info{};
    NN_ABORT_UNLESS_RESULT_SUCCESS(nn::time::ToCalendarTime(&calendar, &info, now));
    out.year = calendar.year;
    out.month = calendar.month;
    out.day = calendar.day;
    out.hour = calendar.hour;
    out.minute = calendar.minute;
    out.second = calendar.second;
}

} // namespace Ov
