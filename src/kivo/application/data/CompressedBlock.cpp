#include "kivo/application/data/CompressedBlock.h"

#include <cstring>

namespace Kivo::Application {

namespace {

u32 ReadU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// The stream's bounds and width once the header is checked; false for a header to refuse.
struct Stream {
    const u8* in = nullptr;
    const u8* end = nullptr;
    u32 decoded = 0;
    u32 width = 0;
};

// False for a header that is not that of a method-2 block fitting srcLen bytes.
bool ReadHeader(const void* src, u32 srcLen, u32& decoded) {
    if (src == nullptr || srcLen < CompressedBlockHeaderSize) {
        return false;
    }
    const u8* b = static_cast<const u8*>(src);
    const u32 total = ReadU32(b + 4);
    decoded = ReadU32(b + 8);
    if (b[12] != CompressedBlockMethodLz || b[13] < CompressedBlockMinWidth || b[13] > CompressedBlockMaxWidth) {
        return false;
    }
    return total >= CompressedBlockHeaderSize && total <= srcLen && decoded <= CompressedBlockMaxDecoded;
}

bool OpenStream(const void* src, u32 srcLen, u32 dstCapacity, Stream& s) {
    u32 decoded = 0;
    if (!ReadHeader(src, srcLen, decoded) || decoded > dstCapacity) {
        return false;
    }
    const u8* b = static_cast<const u8*>(src);
    s.in = b + CompressedBlockHeaderSize;
    s.end = b + ReadU32(b + 4);
    s.decoded = decoded;
    s.width = b[13];
    return true;
}

} // namespace

u32 CompressedBlockDecodedSize(const void* src, u32 srcLen) {
    u32 decoded = 0;
    return ReadHeader(src, srcLen, decoded) ? decoded : 0;
}

bool DecompressBlock(void* dst, u32 dstCapacity, const void* src, const void* src2, u32 srcLen) {
    Stream s;
    if (src2 != nullptr || !OpenStream(src, srcLen, dst != nullptr ? dstCapacity : 0, s)) {
        return false;
    }
    u8* const out0 = static_cast<u8*>(dst);
    u8* out = out0;
    u8* const outEnd = out0 + s.decoded;
    const u8* in = s.in;
    const u8* const end = s.end;
    const u32 distMask = (1u << s.width) - 1;
    const u32 lengthField = (1u << (16 - s.width)) - 1;
    while (out < outEnd) {
        if (in >= end) {
            return false;
        }
        const u32 flags = *in++;
        // Eight literals: the common case of pictures with little repetition.
        if (flags == 0 && end - in >= 8 && outEnd - out >= 8) {
            std::memcpy(out, in, 8);
            out += 8;
            in += 8;
            continue;
        }
        for (u32 bit = 0; bit < 8 && out < outEnd; ++bit) {
            if ((flags & (1u << bit)) == 0) {
                if (in >= end) {
                    return false;
                }
                *out++ = *in++;
                continue;
            }
            if (end - in < 2) {
                return false;
            }
            const u32 word = static_cast<u32>(in[0]) | static_cast<u32>(in[1]) << 8;
            in += 2;
            const u32 distance = (word & distMask) + 1;
            u32 length = (word >> s.width) + 3;
            if ((word >> s.width) == lengthField) {
                if (in >= end) {
                    return false;
                }
                length += *in++;
            }
            if (distance > static_cast<u32>(out - out0) || length > static_cast<u32>(outEnd - out)) {
                return false;
            }
            const u8* from = out - distance;
            if (distance >= length) {
                std::memcpy(out, from, length);
                out += length;
            } else {
                // An overlapping reference repeats the bytes it is writing.
                for (u32 i = 0; i < length; ++i) {
                    out[i] = from[i];
                }
                out += length;
            }
        }
    }
    return true;
}

} // namespace Kivo::Application
