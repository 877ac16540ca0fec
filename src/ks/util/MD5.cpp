#include "ks/util/MD5.h"

#include <cstring>

#include "ks/util/LittleEndian.h"

namespace ks::util {
namespace {

// T[i] = floor(2^32 * |sin(i + 1)|).
constexpr u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr u8 kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline u32 rotl(u32 v, u32 n) {
    return (v << n) | (v >> (32 - n));
}

void transform(u32 state[4], const u8 block[64]) {
    u32 x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = loadLE32(block + 4 * i);

    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (u32 i = 0; i < 64; ++i) {
        u32 f;
        u32 k;
        const u32 round = i / 16;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (5 * i + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) & 15;
            break;
        }
        const u32 next = b + rotl(a + f + kSine[i] + x[k], kShift[round][i & 3]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void calcMD5(unsigned char digest[16], const void* data, u64 length) {
    u32 state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const u8* in = static_cast<const u8*>(data);

    u64 left = length;
    while (left >= 64) {
        transform(state, in);
        in += 64;
        left -= 64;
    }

    // Final block(s): the remaining bytes, 0x80, zero fill, and the bit length.
    u8 tail[128] = {};
    if (left != 0) std::memcpy(tail, in, static_cast<size_t>(left));
    tail[left] = 0x80;
    const size_t tailSize = left < 56 ? 64 : 128;
    const u64 bits = length * 8;
    storeLE64(tail + tailSize - 8, bits);
    transform(state, tail);
    if (tailSize == 128) transform(state, tail + 64);

    for (int w = 0; w < 4; ++w)
        storeLE32(digest + 4 * w, state[w]);
}

} // namespace ks::util
