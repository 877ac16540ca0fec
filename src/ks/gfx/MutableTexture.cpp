#include "ks/gfx/MutableTexture.h"

#include "ks/gfx/TextureFormat.h"

namespace ks::gfx {

MutableTexture::MutableTexture(const MutableTextureDesc& d, ks::memory::MemoryPool* from) {
    setModeByte(d.modeByte);
    tilingMode = d.tiling;
    setSamplerDescription(d.sampler);
    if (d.paletteCount != 0 &&
        !setupPalette(d.format, d.paletteFormat, d.paletteCount, d.paletteData, 0, from))
        return;
    create(d.levelCountMinus1, d.format, d.flags | FlagWritable, d.pitch, d.width, d.height, d.depth, d.initialData,
           from);
}

u64 MutableTexture::getLevelSize() const {
    return computeTextureDataSize(storageFormat, width, height, pitch, 1, 0, 0);
}

} // namespace ks::gfx
