#include "ks/gfx/RenderTexture.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ks/gfx/BtxImage.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/Gfx.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/SamplerCache.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/gfx/TextureDb.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nn/diag/Log.h"
#include "nvn/Device.h"

namespace ks::gfx {

namespace {

// Rows: filter mode 0-6; columns: without, with mips. Platform minification filters.
constexpr u8 kMinFilters[7][2] = {{0, 2}, {1, 5}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {6, 6}};
// The engine's filter code of each platform value (the sampler builder's table backwards: codes
// 3 and 4 stand for platform values 4 and 3).
constexpr u8 kCodeOfPlatform[7] = {0, 1, 2, 4, 3, 5, 6};

} // namespace

u8 Texture::minFilterCode(u8 filterMode, bool mipmapped) {
    const u8 platform = kMinFilters[filterMode < 7 ? filterMode : 1][mipmapped ? 1 : 0];
    return kCodeOfPlatform[platform];
}

Texture::~Texture() {
    for (i32 id : {samplerId, wordSamplerId})
        if (id >= 0)
            if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr && gfx->getSamplerCache() != nullptr)
                gfx->getSamplerCache()->release(id);
}

void Texture::operator delete(void* p) {
    ks::memory::free(p);
}

bool Texture::setUp(u32 w, u32 h, nvn::Format format, u32 f) {
    RenderDev& dev = RenderDev::getInstance();
    width = w;
    height = h;
    flags = f;
    viewport = scissor = {0, 0, static_cast<i32>(w), static_cast<i32>(h)};
    if (!dev.isReady()) return false;
    nvn::TextureBuilder b;
    b.setDefaults();
    b.setDevice(&dev.getNvnDevice());
    b.setFormat(format);
    b.setSize2D(w, h);
    if (!texture.initialize(b)) return false;
    nvnTexture = &texture;
    descriptorIndex = dev.allocateTextureDescriptor();
    if (descriptorIndex >= 0) dev.registerTexture(descriptorIndex, &texture);
    renderTargetFormat = 0x0F;
    return true;
}

bool Texture::setUpFromBtx(const BtxImage& image, bool srgb, std::string* error) {
    RenderDev& dev = RenderDev::getInstance();
    if (!dev.isReady()) {
        if (error != nullptr) *error = "the render device is not ready";
        return false;
    }
    if (!image.createTexture(dev.getNvnDevice(), texture, srgb, error)) return false;
    width = requestedWidth = image.levelWidth(0);
    height = requestedHeight = image.levelHeight(0);
    depth = requestedDepth = image.depth();
    format = image.format();
    storageFormat = format == FormatR8G8B8 ? u32{FormatR8G8B8A8} : format;
    levelCountMinus1 = static_cast<u8>(image.levelCount() - 1);
    if (image.isCubeMap()) flags |= FlagCubeMap;
    if (image.is3D()) flags |= Flag3D;
    target = image.isCubeMap() ? Target::TargetCube
                               : (image.is3D() ? Target::Target3D : (height > 1 ? Target::Target2D : Target::Target1D));
    pitch = image.levelPitch(0);
    viewport = scissor = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    nvnTexture = &texture;
    descriptorIndex = dev.allocateTextureDescriptor();
    if (descriptorIndex >= 0) dev.registerTexture(descriptorIndex, &texture);
    SamplerDesc d = samplerDesc;
    d.minFilter = image.minFilter();
    d.magFilter = image.magFilter();
    d.wrap[0] = d.wrap[1] = image.wrap();
    d.lodBias = 0.0f;
    setSamplerDescription(d);
    setMipmapped(image.levelCount() > 1);
    return true;
}

void Texture::activate() {
    RenderDev& dev = RenderDev::getInstance();
    if ((flags & FlagColorTarget) == 0 || nvnTexture == nullptr || !dev.isReady()) return;
    dev.flushPendingTargets();
    const bool colour = (clearMask & 1u) != 0;
    const bool depthStencilToo = (clearMask & 6u) != 0 && depthStencil != nullptr;
    if (!colour && !depthStencilToo) return;
    const nvn::Texture* saved[8];
    for (u32 i = 0; i < 8; ++i)
        saved[i] = dev.getPendingColorTarget(i);
    const nvn::Texture* savedDepth = dev.getPendingDepthTarget();
    dev.setPendingColorTarget(0, nvnTexture);
    for (u32 i = 1; i < 8; ++i)
        dev.setPendingColorTarget(i, nullptr);
    dev.setPendingDepthTarget(depthStencil != nullptr ? static_cast<TextureCore*>(depthStencil)->getNvnTexture()
                                                      : nullptr);
    dev.markRenderTargetsDirty();
    dev.setViewport(0, 0, static_cast<i32>(width), static_cast<i32>(height));
    dev.setScissor(0, 0, static_cast<i32>(width), static_cast<i32>(height));
    if (colour) dev.clearColor(0, clearColor);
    if (depthStencilToo)
        dev.clearDepthStencil(clearDepth, (clearMask & 2u) != 0, clearStencil, (clearMask & 4u) ? 0xFF : 0);
    // A texture cleared as one of the pending targets gives them back; one cleared while others
    // are pending stays bound, as the back-end's clear of its current target expects.
    bool pending = false;
    for (u32 i = 0; i < 8; ++i)
        pending = pending || saved[i] == nvnTexture;
    if (pending) {
        for (u32 i = 0; i < 8; ++i)
            dev.setPendingColorTarget(i, saved[i]);
        dev.setPendingDepthTarget(savedDepth);
        dev.markRenderTargetsDirty();
    }
    if (depthStencil != nullptr && (clearMask & 2u) != 0) {
        applyViewport();
        applyScissor();
    }
}

void Texture::applyViewport() {
    RenderDev::getInstance().setViewport(viewport.x, viewport.y, viewport.w, viewport.h);
}

void Texture::applyScissor() {
    RenderDev::getInstance().setScissor(scissor.x, scissor.y, scissor.w, scissor.h);
}

void Texture::bindAsRenderTarget(u32 index, Surface* depth) {
    RenderDev& dev = RenderDev::getInstance();
    if (index >= 8) return;
    dev.setMultisampleSamples(sampleCount);
    dev.setPendingColorTarget(index, nvnTexture);
    if (index == 0)
        dev.setPendingDepthTarget(
            depth != nullptr && depth->isTexture() ? static_cast<TextureCore*>(depth)->getNvnTexture() : nullptr);
    dev.markRenderTargetsDirty();
    boundAsTarget = 1;
}

bool Texture::readBack(void* out, u64 size) {
    RenderDev& dev = RenderDev::getInstance();
    if (out == nullptr || nvnTexture == nullptr || width == 0 || height == 0) return false;
    const u64 rowBytes = u64{width} * 4;
    if (size < rowBytes * height) return false;
    const u32 stride = width * 4 < 32 ? 32 : width * 4;
    // Without staging memory nothing is copied and the destination keeps its bytes.
    const u32 staging = dev.allocatePoolMemory(RenderDev::PoolLargeBuffer, stride * height, 256);
    if (staging == 0) return false;
    // A multisample target is read through its resolved copy.
    const bool multisample = getSampledNvnTexture() != nvnTexture;
    const bool copied = dev.copyTextureToStaging(
        *getSampledNvnTexture(), 0, 0, static_cast<i32>(width), static_cast<i32>(height), stride,
        dev.getPoolGpuAddress(RenderDev::PoolLargeBuffer, staging), 0, multisample ? nvnTexture : nullptr);
    if (copied) {
        const u8* src = dev.getPoolCpuAddress(RenderDev::PoolLargeBuffer, staging);
        for (u32 y = 0; y < height; ++y)
            std::memcpy(static_cast<u8*>(out) + rowBytes * y, src + u64{stride} * y, rowBytes);
    }
    dev.freePoolMemory(RenderDev::PoolLargeBuffer, staging);
    return copied;
}

void Texture::setSamplerDescription(const SamplerDesc& desc) {
    if (std::memcmp(&desc, &samplerDesc, sizeof desc) == 0) return;
    samplerDesc = desc;
    samplerDirty = 1;
}

bool Texture::setSamplerWords(u32 filterWord, u32 wrapWord) {
    SamplerDesc d = samplerDesc;
    std::memcpy(reinterpret_cast<u8*>(&d), &filterWord, 4);
    std::memcpy(reinterpret_cast<u8*>(&d) + 4, &wrapWord, 4);
    if (std::memcmp(&d, &samplerDesc, sizeof d) == 0) return false;
    setSamplerDescription(d);
    return true;
}

void Texture::setMipmapped(bool on) {
    // Clearing the mip flag never clears the bit.
    if (on && (samplerVariant & 1) == 0) {
        samplerVariant |= 1;
        samplerDirty = 1;
    }
}

u64 Texture::getTextureHandle() const {
    if (samplerDirty) {
        Gfx* gfx = Gfx::getInstance();
        SamplerCache* cache = gfx != nullptr ? gfx->getSamplerCache() : nullptr;
        if (cache != nullptr) {
            if (samplerId >= 0) cache->release(samplerId);
            SamplerDesc d = samplerDesc;
            d.minFilter = minFilterCode(samplerDesc.minFilter, (samplerVariant & 1) != 0);
            samplerId = acquireSampler(cache, d, true);
            samplerDirty = 0;
        }
    }
    if (samplerId != handleSamplerId) {
        handleSamplerId = samplerId;
        handle = RenderDev::getInstance().getNvnDevice().getTextureHandle(descriptorIndex, samplerId);
    }
    return handle;
}

u64 Texture::getTextureHandleWith(u32 filterWord, u32 wrapWord) const {
    const u64 key = u64{filterWord} | u64{wrapWord} << 32;
    if (wordSamplerId < 0 || key != wordKey || wordMipWord != samplerVariant) {
        Gfx* gfx = Gfx::getInstance();
        SamplerCache* cache = gfx != nullptr ? gfx->getSamplerCache() : nullptr;
        if (cache == nullptr) return getTextureHandle();
        SamplerDesc d = samplerDesc;
        std::memcpy(reinterpret_cast<u8*>(&d), &filterWord, 4);
        std::memcpy(reinterpret_cast<u8*>(&d) + 4, &wrapWord, 4);
        d.minFilter = minFilterCode(d.minFilter, (samplerVariant & 1) != 0);
        const i32 id = acquireSampler(cache, d, true);
        if (wordSamplerId >= 0) cache->release(wordSamplerId);
        wordSamplerId = id;
        wordKey = key;
        wordMipWord = samplerVariant;
    }
    if (wordSamplerId < 0) return getTextureHandle();
    return RenderDev::getInstance().getNvnDevice().getTextureHandle(descriptorIndex, wordSamplerId);
}

RenderTextureResult createRenderTexture(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool) {
    Gfx* gfx = Gfx::getInstance();
    TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    if (pool == nullptr || db == nullptr) return {kInvalidTextureId, false};
    auto* texture = new (pool, 16u) RenderTexture();
    if (texture == nullptr) return {kInvalidTextureId, false};
    texture->addReference();
    texture->init(desc, pool, db);
    const i32 size[2] = {desc.width, desc.height};
    const u32 id = db->addInstance(texture, desc.name != nullptr ? desc.name : "", size);
    // A target the device could not make is a fault; the others are for -v.
    nn::diag::LogVerbose(texture->getNvnTexture() != nullptr ? 1 : 0,
                         "gfx: render texture \"%s\" is texture %d (%ux%u, format %u, %u samples, %s)%s",
                         desc.name != nullptr ? desc.name : "", static_cast<i32>(id), desc.width, desc.height,
                         desc.colorFormat, texture->getSampleCount(),
                         texture->getDepthStencil() != nullptr ? "with depth-stencil" : "colour only",
                         texture->getNvnTexture() != nullptr ? "" : ": the device could not make it");
    // The database's instance owns it from here on (or it is gone).
    texture->releaseReference();
    return {id, id != kInvalidTextureId};
}

RenderTexture::RenderTexture(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool, TextureDb* database) {
    init(desc, pool, database);
}

bool RenderTexture::init(const RenderTextureDesc& desc, ks::memory::MemoryPool* pool, TextureDb* database) {
    if (database == nullptr)
        if (Gfx* gfx = Gfx::getInstance(); gfx != nullptr) database = gfx->getTextureDb();
    db = database;
    depthInstance = 0xFFFFFFFFu;
    const char* name = desc.name != nullptr ? desc.name : "";
    const bool made = setupColorTarget(desc.width, desc.height, desc.colorFormat, desc.flags | FlagColorTarget, pool,
                                       desc.sampleCount, name);
    setModeByte(desc.modeByte);
    tilingMode = desc.tilingMode;
    SamplerDesc d = samplerDesc;
    std::memcpy(reinterpret_cast<u8*>(&d) + 4, &desc.samplerWords[0], 4);
    std::memcpy(reinterpret_cast<u8*>(&d), &desc.samplerWords[1], 4);
    setSamplerDescription(d);
    if (!made || (desc.flags & FlagNoDepthStencil) != 0 || pool == nullptr) return made;
    Texture* depth = new (pool, 16u) Texture();
    if (depth == nullptr) return made;
    depth->addReference();
    depth->setupDepthTarget(desc.width, desc.height, desc.depthStencilFormat, desc.flags, desc.sampleCount, name);
    char companionName[256];
    std::snprintf(companionName, sizeof companionName, "%s [depth-stencil]", name);
    const i32 size[2] = {desc.width, desc.height};
    if (db != nullptr) depthInstance = db->addInstance(depth, companionName, size);
    companion = depth;
    depthStencil = depth;
    // The database's instance holds the companion from here on.
    if (depthInstance != 0xFFFFFFFFu) depth->releaseReference();
    return made;
}

RenderTexture::~RenderTexture() {
    Texture* depth = companion;
    companion = nullptr;
    depthStencil = nullptr;
    if (depth == nullptr) return;
    // Not registered: the creation reference is the last one.
    if (depthInstance == 0xFFFFFFFFu) {
        depth->releaseReference();
        return;
    }
    // The GPU may still read the companion: its instance goes through delayed disposal.
    releaseTextureInstanceIn(*db, static_cast<i32>(depthInstance), 1);
    depthInstance = 0xFFFFFFFFu;
}

} // namespace ks::gfx
