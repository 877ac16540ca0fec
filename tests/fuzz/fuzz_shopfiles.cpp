// The shop's files as the shop reads them: the first byte picks a picture (a compressed block,
// decoded by both decoders, which must agree) or a sprite file of one or three sprites.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kivo/application/data/CompressedBlock.h"
#include "support/ReferenceBlockDecoder.h"
#include "kivo/application/shop/ShopFiles.h"

using namespace Kivo::Application;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 24)) return 0;
    const u8 kind = data[0] % 3;
    const std::vector<u8> file(data + 1, data + size);
    const u32 length = static_cast<u32>(file.size());
    if (kind == 0) {
        const u32 decoded = CompressedBlockDecodedSize(file.data(), length);
        if (decoded > (1u << 22)) return 0;
        std::vector<u8> a(decoded + 1), b(decoded + 1);
        const bool fast = DecompressBlock(a.data(), decoded, file.data(), nullptr, length);
        const bool reference = test_support::ReferenceDecompressBlock(b.data(), decoded, file.data(), length);
        if (fast != reference || (fast && std::memcmp(a.data(), b.data(), decoded) != 0)) std::abort();
        return 0;
    }
    const u32 count = kind == 1 ? 1 : 3;
    for (u32 k = 0; k < count; ++k) {
        ShopSpriteParts parts;
        if (!ReadShopSpriteFile(file.data(), file.size(), count, k, parts)) continue;
        // Every byte the parts name lies in the file.
        volatile u8 sink = 0;
        if (parts.texturePackSize != 0) sink = sink + parts.texturePack[parts.texturePackSize - 1];
        if (parts.animationSize != 0) sink = sink + parts.animation[parts.animationSize - 1];
    }
    return 0;
}
