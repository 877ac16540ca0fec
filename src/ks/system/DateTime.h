#pragma once
#include "common/Types.h"

namespace ks::system {

struct DateTime {
    u16 year;
    u8 month;
    u8 day;
    u8 hour;
    u8 minute;
    u8 second;
    u8 dayOfWeek;     // 0 Sunday
    u16 milliseconds; // the second x 1000: whole seconds into the minute
};
static_assert(sizeof(DateTime) == 10);

// The user clock in local time; a clock failure ends the program.
bool getCurrentDateTime(DateTime& out);

} // namespace ks::system
