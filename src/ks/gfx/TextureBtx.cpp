#include "ks/gfx/TextureBtx.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "ks/archive/CompressibleData.h"
#include "ks/gfx/BtxImage.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"

namespace ks::gfx {

bool isBtxData(const ks::archive::CompressibleData& resource) {
    return isBtxSupported(resource.getData(), resource.getDataSize());
}

TextureBtx* createTextureBtx(const BtxTextureDescriptor& d) {
    const char* who = d.name != nullptr ? d.name : "(unnamed)";
    if (d.resource == nullptr) return nullptr;
    BtxImage image;
    std::string error;
    if (!image.parse(d.resource->getData(), d.resource->getDataSize(), &error)) {
        nn::diag::LogVerbose(0, "gfx: texture \"%s\": %s", who, error.c_str());
        return nullptr;
    }
    ks::memory::MemoryPool* pool = d.pool;
    if (pool == nullptr)
        if (Gfx* gfx = Gfx::getInstance()) pool = gfx->getPool();
    if (pool == nullptr) return nullptr;
    const u32 levels = std::min<u32>(image.levelCount() - 1, d.maxLevel) + 1;
    u32 flags = d.flags;
    if (image.isCubeMap())
        flags |= TextureCoreBase::FlagCubeMap;
    else if (image.is3D())
        flags |= TextureCoreBase::Flag3D;
    if ((d.flags & TextureBtx::FlagNoSrgb) == 0 && image.allowsSrgb()) flags |= TextureCoreBase::FlagSrgb;
    auto* texture = new (pool, 16u) TextureBtx();
    if (texture == nullptr) return nullptr;
    // An expanded block is the texture's from now on, and goes with it.
    texture->getResource().adopt(*d.resource);
    texture->setModeByte(image.modeByte());
    texture->setTilingMode(image.tilingMode());
    SamplerDesc sampler = texture->getSamplerDescription();
    sampler.minFilter = image.minFilter();
    sampler.magFilter = image.magFilter();
    sampler.wrap[0] = sampler.wrap[1] = image.wrap();
    sampler.lodBias = 0.0f;
    texture->setSamplerDescription(sampler);
    const u32 depth = image.is3D() ? image.depth() : 1;
    const bool indexed = image.format() == FormatP8 || image.format() == FormatP4;
    if (indexed && d.palette != nullptr && d.paletteCount != 0 &&
        !texture->setupPalette(image.format(), d.paletteFormat, d.paletteCount, d.palette, 0, pool)) {
        nn::diag::LogVerbose(0, "gfx: texture \"%s\" (BTX \"%s\"): its palette cannot be used", who, image.name());
        texture->addReference();
        texture->releaseReference();
        return nullptr;
    }
    if (!texture->create(static_cast<u8>(levels - 1), image.format(), flags, image.levelPitch(0), image.levelWidth(0),
                         image.levelHeight(0), depth, image.levelData(0), pool)) {
        const TextureFormatInfo* info = getTextureFormatInfo(image.format());
        nn::diag::LogVerbose(0, "gfx: texture \"%s\" (BTX \"%s\"): the host cannot store this texture format (%s)", who,
                             image.name(), info != nullptr ? info->name : "?");
        texture->addReference();
        texture->releaseReference();
        return nullptr;
    }
    texture->forgetSourceData();
    return texture;
}

namespace {

// The factory pair the texture database calls: no level limit, the request's flags.
TextureRef* createFromDescription(const TextureDescription& d) {
    TextureBtx* texture = createTextureBtx({d.resource, d.pool, d.flags, 0xFF, d.name});
    if (texture == nullptr) return nullptr;
    texture->addReference(); // the factory's caller takes a reference over
    return texture;
}

bool acceptsDescription(const TextureDescription& d) {
    return d.resource != nullptr && isBtxData(*d.resource);
}

} // namespace

void registerBtxTextureFactory() {
    registerTextureFactory(createFromDescription, acceptsDescription);
}

} // namespace ks::gfx
