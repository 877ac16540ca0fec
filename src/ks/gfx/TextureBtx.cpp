#include "ks/gfx/TextureBtx.h"

#include <cstdio>
#include <new>
#include <string>

#include "ks/gfx/BtxImage.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

bool TextureBtx::accepts(const TextureDescription& d) {
    return d.resource != nullptr && isBtxSupported(d.resource->getData(), d.resource->getDataSize());
}

TextureRef* TextureBtx::create(const TextureDescription& d) {
    const char* who = d.name != nullptr ? d.name : "(unnamed)";
    if (d.resource == nullptr) return nullptr;
    BtxImage image;
    std::string error;
    if (!image.parse(d.resource->getData(), d.resource->getDataSize(), &error)) {
        std::fprintf(stderr, "gfx: texture \"%s\": %s\n", who, error.c_str());
        return nullptr;
    }
    ks::memory::MemoryPool* pool = d.pool;
    if (pool == nullptr)
        if (Gfx* gfx = Gfx::getInstance()) pool = gfx->getPool();
    if (pool == nullptr) return nullptr;
    auto* texture = new (pool, 16u) TextureBtx();
    if (texture == nullptr) return nullptr;
    texture->addReference();
    // Texels decode from sRGB only where the display encodes again (sRGB output): drawn into
    // the linear targets of a linear display, decoded texels would come out darker.
    const bool srgb = (d.flags & FlagNoSrgb) == 0 && RenderDev::getInstance().isSrgbOutput();
    if (!texture->setUpFromBtx(image, srgb, &error)) {
        std::fprintf(stderr, "gfx: texture \"%s\" (BTX \"%s\"): %s\n", who, image.name(), error.c_str());
        texture->releaseReference();
        return nullptr;
    }
    // The caller takes the reference over.
    return texture;
}

void registerBtxTextureFactory() {
    registerTextureFactory(TextureBtx::create, TextureBtx::accepts);
}

} // namespace ks::gfx
