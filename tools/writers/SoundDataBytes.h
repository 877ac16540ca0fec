#pragma once
// Layout helpers shared by the sound configuration and bank writers: the container keeps every
// record 8-aligned, names zero-terminated, and name areas padded to 16 bytes.
#include <string_view>
#include <vector>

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

// Appends a 32-bit offset table at tableAt with one entry per sub-record, each offset taken
// from base; every sub-record starts 8-aligned.
inline void appendTable(Bytes& r, u64 tableAt, const std::vector<Bytes>& items, u64 base = 0) {
    if (r.size() < tableAt + 4 * items.size()) r.resize(tableAt + 4 * items.size(), 0);
    pad8(r);
    for (std::size_t i = 0; i < items.size(); ++i) {
        putU32(r, tableAt + 4 * i, static_cast<u32>(r.size() - base));
        appendBytes(r, items[i]);
        pad8(r);
    }
}

} // namespace kivo::tools::sounddata
