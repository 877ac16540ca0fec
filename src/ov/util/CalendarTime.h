#pragma once
#include "common/Types.h"

namespace Ov {

struct LocalCalendarTime {
    i32 year;
    i32 month;
    i32 day;
    i32 hour;
    i32 minute;
    i32 second;
};

// The user clock's current time in the device's time zone. A clock failure ends the program.
void GetLocalCalendarTime(LocalCalendarTime& out);

} // namespace Ov
