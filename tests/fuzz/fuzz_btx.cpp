// BTX images: the header, name and mip-chain checks, and every level of every face and slice
// read after a successful parse; then the texture creation rules over the same bytes, with level
// limits, with and without sRGB, and the formats stored converted (R8G8B8, P8, P4). There is no
// device here, so creation stops where the GPU would take over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ks/archive/CompressibleData.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/memory/MemoryPool.h"
#include "support/RegisteredPool.h"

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

    static kivo::test::RegisteredPool pool(4u << 20, "fuzz-btx");
    struct Try {
        u32 flags;
        u8 maxLevel;
        u16 colours; // handed to indexed images; the indices may point past them
    };
    static const u8 palette[4 * 4] = {0, 0, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    for (const Try t : {Try{0, 0, 0}, Try{0, 1, 4}, Try{0x40000, 0xFF, 0}, Try{0x10, 3, 1}}) {
        ks::archive::CompressibleData resource({data, size}, true, pool.get());
        if (!ks::gfx::isBtxData(resource)) break;
        ks::gfx::TextureBtx* texture = ks::gfx::createTextureBtx(
            {&resource, pool.get(), t.flags, t.maxLevel, "fuzz", t.colours != 0 ? palette : nullptr, t.colours, 0});
        if (texture == nullptr) continue;
        if (texture->getLevelCount() > t.maxLevel + 1u) __builtin_trap();
        texture->addReference();
        texture->releaseReference();
    }
    return sum == static_cast<size_t>(-1) ? 1 : 0;
}
