// BTX images: the header, name and mip-chain checks, and every level of every face and slice
// read after a successful parse.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ks/gfx/BtxImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ks::gfx::BtxImage img;
    std::string error;
    if (!img.parse(data, size, &error)) return 0;
    size_t sum = std::strlen(img.name());
    for (u32 face = 0; face < img.faceCount(); ++face)
        for (u32 level = 0; level < img.levelCount(); ++level) {
            const u8* p = img.levelData(level, face);
            const u64 n = img.levelSize(level) * img.levelDepth(level);
            for (u64 i = 0; i < n; i += 61)
                sum += p[i];
            if (n != 0) sum += p[n - 1];
        }
    return sum == static_cast<size_t>(-1) ? 1 : 0;
}
