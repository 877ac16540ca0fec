#pragma once
// The save files' own scrambler for entry data: word XOR with table A at an offset taken from
// the digest, word XOR with table B, then the whole byte string rotated right by a few bits.
#include "common/Types.h"

namespace Ov::IO {

class SaveFileScrambler {
public:
    static constexpr u32 TableALength = 37;
    static constexpr u32 TableBLength = 23;
    static constexpr u32 DigestAddend = 0x5B;
    static constexpr u32 OffsetWithoutDigest = 0x11;
    static constexpr u32 TableBStart = 7;
    static constexpr u32 RotateBits = 3;

    static const u32 TableA[TableALength];
    static const u32 TableB[TableBLength];

    // (sum of the 16 digest bytes + DigestAddend) mod 256, or OffsetWithoutDigest.
    static u32 tableOffset(const u8 digest[16], bool hasDigest);

    static void scramble(u8* data, u32 size, u32 tableOffset);
    static void unscramble(u8* data, u32 size, u32 tableOffset);
};

} // namespace Ov::IO
