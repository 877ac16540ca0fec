#include "nn/util/FormatString.h"

#include <cstdio>

namespace nn::util {

int VSNPrintf(char* buffer, std::size_t size, const char* format, std::va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}

int SNPrintf(char* buffer, std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

} // namespace nn::util
