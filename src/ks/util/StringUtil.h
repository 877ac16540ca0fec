#pragma once
#include "common/Types.h"

namespace ks::util {

// Converts NUL-terminated UTF-8 into UTF-16 units and returns the number of units written
// before the terminating 0 unit. An illegal sequence stops the conversion and returns 1; a 0
// unit is written at the stop so the output is always terminated. `out` must have room for one
// unit per input byte plus the terminator.
u32 convertUtf8ToUtf16(char16_t* out, const char* in);

// Writes `value` as decimal: "-" for negatives, `digits` - 1 leading places (zeros kept with
// flags bit 0, dropped otherwise) and the last digit, then a NUL. A value with more digits
// than `digits` gives a first character beyond '9'.
void formatDecimal(char* out, int value, int digits, u32 flags);

// The caller's buffer for formatNumberString. Output is cut to `capacity` bytes including the
// NUL; a capacity of 0 with a buffer writes nothing.
struct NumberStringOutput {
    char* buffer = nullptr;
    u32 capacity = 0;
};

// Copies a decimal number string, turning "." into `decimalMark` and, when the integer part has
// at least `minimumDigits` characters (sign not counted), separating groups of `groupSize`
// digits from the right with `groupSeparator`. Returns the length plus 1, or 0 for an empty
// or null number (or a null output).
u32 formatNumberString(NumberStringOutput* output, const char* number, char groupSeparator, char decimalMark,
                       u32 groupSize, u32 minimumDigits);

} // namespace ks::util
