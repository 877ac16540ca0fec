#pragma once
// The shop pictures' compressed blocks decoded a byte and a flag bit at a time: what
// DecompressBlock must equal, and what its benchmark is measured against. Kept apart from the
// product's decoder so that the two read the header and the stream each in their own way.
#include "common/Types.h"
#include "kivo/application/data/CompressedBlock.h"

namespace test_support {

inline bool ReferenceDecompressBlock(void* dst, u32 dstCapacity, const void* src, u32 srcLen) {
    using namespace Kivo::Application;
    if (src == nullptr || srcLen < CompressedBlockHeaderSize) {
        return false;
    }
    const u8* b = static_cast<const u8*>(src);
    auto u32At = [b](u32 at) {
        return static_cast<u32>(b[at]) | static_cast<u32>(b[at + 1]) << 8 | static_cast<u32>(b[at + 2]) << 16 |
               static_cast<u32>(b[at + 3]) << 24;
    };
    const u32 total = u32At(4), decoded = u32At(8), width = b[13];
    if (b[12] != CompressedBlockMethodLz || width < CompressedBlockMinWidth || width > CompressedBlockMaxWidth ||
        total < CompressedBlockHeaderSize || total > srcLen || decoded > CompressedBlockMaxDecoded ||
        decoded > (dst != nullptr ? dstCapacity : 0)) {
        return false;
    }
    u8* const out = static_cast<u8*>(dst);
    u32 produced = 0, at = CompressedBlockHeaderSize;
    u32 flags = 0, bitsLeft = 0;
    auto next = [&](u32& v) {
        if (at >= total) {
            return false;
        }
        v = b[at++];
        return true;
    };
    while (produced < decoded) {
        if (bitsLeft == 0) {
            if (!next(flags)) {
                return false;
            }
            bitsLeft = 8;
        }
        const u32 bit = flags & 1u;
        flags >>= 1;
        --bitsLeft;
        u32 lo = 0, hi = 0;
        if (bit == 0) {
            if (!next(lo)) {
                return false;
            }
            out[produced++] = static_cast<u8>(lo);
            continue;
        }
        if (!next(lo) || !next(hi)) {
            return false;
        }
        const u32 word = lo | hi << 8;
        const u32 distance = (word & ((1u << width) - 1)) + 1;
        u32 length = (word >> width) + 3;
        if ((word >> width) == (1u << (16 - width)) - 1) {
            u32 extra = 0;
            if (!next(extra)) {
                return false;
            }
            length += extra;
        }
        if (distance > produced || length > decoded - produced) {
            return false;
        }
        for (u32 i = 0; i < length; ++i, ++produced) {
            out[produced] = out[produced - distance];
        }
    }
    return true;
}

} // namespace test_support
