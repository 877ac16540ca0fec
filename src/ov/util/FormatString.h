#pragma once
#include "ov/util/BasicString.h"

namespace Ov {

// printf-style formatting into a new framework string; an encoding error gives an empty one.
String FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Ov
