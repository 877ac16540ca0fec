#pragma once
#include <cstdarg>
#include <cstddef>

namespace nn::util {

// printf-style formatting into `buffer` of `size` bytes (always terminated when size > 0).
// Returns the length the full text would have, or a negative value on an encoding error;
// a null buffer with size 0 only measures.
int VSNPrintf(char* buffer, std::size_t size, const char* format, std::va_list args);
int SNPrintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace nn::util
