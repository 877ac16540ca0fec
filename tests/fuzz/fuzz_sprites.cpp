// The "CHIP" sprite tables and the "TEX0" chip list of a parts-data block: the first four
// bytes choose the chip id, table and row of a sprite look-up, the rest is the block.
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "kivo/framework/MenuPartsData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Kivo::Framework;
    fuzz::Input in{data, size};
    const i16 chipId = static_cast<i16>(in.byte() | in.byte() << 8);
    const int table = static_cast<i8>(in.byte());
    const int row = in.byte();
    std::unique_ptr<u8[]> block(new u8[in.size + 1]);
    if (in.size != 0) std::memcpy(block.get(), in.data, in.size);
    PartsData parts;
    if (!parts.Parse(block.get(), in.size)) return 0;
    unsigned sum = 0;
    for (u32 i = 0; i < parts.GetChipCount(); ++i) {
        i16 id = 0;
        u16 number = 0;
        if (!parts.GetChip(i, id, number)) std::abort();
        u16 found = 0;
        if (!parts.FindChip(id, found)) std::abort();
        PartsSprite s[10];
        for (int count : {1, 4, 9, 10})
            if (parts.GetSprites(id, table, row, count, s))
                for (int k = 0; k < count; ++k)
                    sum += s[k].u + s[k].Width();
    }
    PartsSprite s[9];
    if (parts.GetSprites(chipId, table, row, 9, s)) sum += s[8].packed;
    // Every sprite read is used, so the sanitizer sees each byte touched.
    static volatile unsigned sink;
    sink = sum;
    (void)sink;
    return 0;
}
