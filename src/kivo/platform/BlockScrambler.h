#pragma once
// The scrambling of packed zip blocks in the game content. The whole block, header included, is
// combined byte by byte with a key stream that depends only on the block's length, so the same
// call scrambles and descrambles in place and a block can be undone before its header is read.
//
// Key stream: a 32-bit xorshift (13, 17, 5) seeded with 0x4B56424C exclusive-or the block length
// times 0x9E3779B9 (a zero seed becomes 0x4B56424C). Each group of four bytes takes the next
// state, its lowest byte first. This keeps casual readers out of the content; it protects nothing.
#include "common/Types.h"

namespace Kivo::Platform {

inline void ScrambleBlock(u8* data, u64 size) {
    u32 state = 0x4B56424Cu ^ static_cast<u32>(size * 0x9E3779B9ull);
    if (state == 0) state = 0x4B56424Cu;
    for (u64 i = 0; i < size; i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const u64 n = size - i < 4 ? size - i : 4;
        for (u64 k = 0; k < n; ++k)
            data[i + k] ^= static_cast<u8>(state >> (8 * k));
    }
}

// The transform is its own inverse.
inline void DescrambleBlock(u8* data, u64 size) {
    ScrambleBlock(data, size);
}

} // namespace Kivo::Platform
