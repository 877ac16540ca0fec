#include "ov/graphics/CaptureTiles.h"

#include <algorithm>
#include <cstring>

namespace Ov::Graphics {

TileCopy CopyCaptureTile(const u8* file, u64 fileSize, u32 index, u32 w, u32 h, u8* pixels, u32 W, u32 H) {
    constexpr u64 Header = 128;
    const u64 tileBytes = u64{w} * h * 4;
    if (file == nullptr || fileSize < Header || fileSize - Header < tileBytes) return TileCopy::Short;
    const u64 x0 = u64{index / 4} * w;
    if (h == 0 || x0 >= W || pixels == nullptr) return TileCopy::OutsidePicture;
    const u64 rowBytes = std::min<u64>(W - x0, w) * 4;
    for (u64 r = 0; r < h; ++r) {
        const u64 row = u64{index % 4} * h + r;
        if (row >= H) break;
        std::memcpy(pixels + (row * W + x0) * 4, file + Header + r * w * 4, rowBytes);
    }
    return TileCopy::Copied;
}

} // namespace Ov::Graphics
