#include "ov/io/SaveFileScrambler.h"

#include "ks/util/LittleEndian.h"

namespace Ov::IO {
namespace {

using ks::util::loadLE32;
using ks::util::storeLE32;

void xorWords(u8* data, u32 size, const u32* table, u32 length, u32 start) {
    for (u32 i = 0; 4 * static_cast<u64>(i) + 4 <= size; ++i) {
        u8* word = data + 4 * static_cast<u64>(i);
        storeLE32(word, loadLE32(word) ^ table[(start + i) % length]);
    }
}

} // namespace

// Both tables are the first 37 and the next 23 outputs of splitmix64 seeded with
// 0x4B49564F53415645, upper 32 bits of each. They are fixed: changing them breaks every
// existing save file.
const u32 SaveFileScrambler::TableA[TableALength] = {
    0x697481A3, 0xDEA95A06, 0x27F2B96E, 0x0B3FFAF1, 0xCB0F4846, 0x7ED85146, 0x3548C9BA, 0x4D32274A,
    0x7A9D1A42, 0x58EE0167, 0x37DD4F3F, 0x0412C6C8, 0x05A6B951, 0xF6201F46, 0x5AA50C5C, 0x5D739B86,
    0xB81C2DEA, 0x8DA60A92, 0x857AE89D, 0xB2E24D02, 0x4D3FBFB0, 0x564F10F7, 0xBDA73E0F, 0x3AC36FE0,
    0xCBB2D10D, 0x40971983, 0x99E01140, 0xA64A8633, 0x002A0156, 0x0187D892, 0x75B0E46E, 0x0D601C7A,
    0x4170423E, 0x9BCE8EAD, 0x45E1F934, 0x950E9721, 0x0ED384CF,
};

const u32 SaveFileScrambler::TableB[TableBLength] = {
    0x35458F65, 0x8D102479, 0x8F412BF1, 0x64B282BC, 0x1DF35124, 0xD4FF58A1, 0x6B70E024, 0x0ABC1878,
    0x6F10F412, 0x15D9FC2E, 0x8AC94264, 0x145559D9, 0x1E2FB9E3, 0xEB59C788, 0x79AC3D5F, 0x98C342AE,
    0x5E1A527B, 0x1FB67BB4, 0xB109B238, 0x542AC17B, 0xC6E74763, 0xB39A9B11, 0x83CB387C,
};

u32 SaveFileScrambler::tableOffset(const u8 digest[16], bool hasDigest) {
    if (!hasDigest) return OffsetWithoutDigest;
    u32 sum = DigestAddend;
    for (int i = 0; i < 16; ++i)
        sum += digest[i];
    return sum & 0xFF;
}

void SaveFileScrambler::scramble(u8* data, u32 size, u32 offset) {
    xorWords(data, size, TableA, TableALength, offset);
    xorWords(data, size, TableB, TableBLength, TableBStart);
    if (size == 0) return;
    // Rotate right as one byte string: each byte takes the low bits of the byte before it,
    // the first byte those of the last.
    const u8 last = data[size - 1];
    for (u32 i = size - 1; i > 0; --i)
        data[i] = static_cast<u8>((data[i] >> RotateBits) | (data[i - 1] << (8 - RotateBits)));
    data[0] = static_cast<u8>((data[0] >> RotateBits) | (last << (8 - RotateBits)));
}

void SaveFileScrambler::unscramble(u8* data, u32 size, u32 offset) {
    if (size != 0) {
        // Rotate left: each byte takes its low bits from the next one, the last byte from the
        // first byte as it was before this rotation.
        const u8 first = data[0];
        for (u32 i = 0; i + 1 < size; ++i)
            data[i] = static_cast<u8>((data[i] << RotateBits) | (data[i + 1] >> (8 - RotateBits)));
        data[size - 1] = static_cast<u8>((data[size - 1] << RotateBits) | (first >> (8 - RotateBits)));
    }
    xorWords(data, size, TableB, TableBLength, TableBStart);
    xorWords(data, size, TableA, TableALength, offset);
}

} // namespace Ov::IO
