#pragma once
// Layout helpers shared by the sound configuration and bank writers: the container keeps every
// record 8-aligned, names zero-terminated, and name areas padded to 16 bytes.
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools::sounddata {

inline void pad8(Bytes& b) {
    while (b.size() % 8 != 0)
        b.push_back(0);
}

// Writes the text and its terminator at `at`, growing the buffer when needed.
void putText(Bytes& out, u64 at, std::string_view text);

// The name, its terminator and padding to the next 16-byte boundary.
inline u32 nameArea(std::size_t length) {
    return (static_cast<u32>(length) + 16u) & ~15u;
}

} // namespace kivo::tools::sounddata
