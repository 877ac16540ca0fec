#include "kivo/application/menu/MenuSaveLoadThumbnail.h"

#include <algorithm>

#include "kivo/application/menu/MenuSaveLoadThumbnailDecoder.h"
#include "ov/jpeg/Codec.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::MenuSaveLoad {

void FlipRowsUpright(u8* pixels, u32 pitch, u32 height) {
    if (pixels == nullptr) return;
    for (u32 top = 0, bottom = height; top + 1 < bottom; ++top, --bottom)
        std::swap_ranges(pixels + u64(top) * pitch, pixels + u64(top + 1) * pitch, pixels + u64(bottom - 1) * pitch);
}

int EncodeThumbnail(const u8* pixels, u32 pixelBytes, u8* out, u32 capacity) {
    Ov::Jpeg::Codec* codec = Ov::Jpeg::Codec::GetInstance();
    if (codec == nullptr || pixels == nullptr || out == nullptr || pixelBytes < ThumbnailPixelBytes) return -1;
    Ov::Jpeg::JpegEncodeParams p;
    p.pixels = pixels;
    p.output = out;
    p.outputCapacity = capacity;
    p.width = ThumbnailWidth;
    p.height = ThumbnailHeight;
    p.stride = ThumbnailWidth * 4;
    p.memorySpace = Ov::Memory::MS_SAVELOAD;
    p.quality = 0x5F;
    p.qualityStep = 0x05;
    return codec->Encode(p);
}

} // namespace Kivo::Application::MenuSaveLoad
