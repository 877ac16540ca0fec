#include "ks/gfx/TextureCore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ks/gfx/PixelAccessor.h"
#include "ks/gfx/RenderDev.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/Types.h"

namespace ks::gfx {

namespace {

constexpr u32 FormatR5G6B5 = 2, FormatR4G4B4A4 = 4, FormatBC6H = 12, FormatD24S8 = 14, FormatD15S1 = 15, FormatL8 = 16,
              FormatA8 = 17, FormatL8A8 = 19;

bool isConverted(u32 format) {
    return format == FormatR8G8B8 || format == FormatP8 || format == FormatP4;
}

u32 roundUp(u32 v, u32 a) {
    return (v + a - 1) / a * a;
}

// The host format a storage format is kept in: one-channel alpha lives in a red texture.
bool hostFormatOf(u32 storage, nvn::Format* out) {
    if (storage == FormatA8) {
        *out = nvn::Format::R8;
        return true;
    }
    const TextureFormatInfo* info = getTextureFormatInfo(storage);
    if (info == nullptr || info->hostFormat == 0 || nvn::isDepthFormat(static_cast<nvn::Format>(info->hostFormat)))
        return false;
    *out = static_cast<nvn::Format>(info->hostFormat);
    return true;
}

u32 levelSize(u32 format, u32 w, u32 h, u32 tiling) {
    return computeTextureDataSize(format, w, h, 0, 0, tiling, 0);
}

} // namespace

TextureClut::~TextureClut() {
    reset();
}

void TextureClut::reset() {
    if (ownsData && data != nullptr) ks::memory::free(data);
    format = 0;
    kind = KindIndex8;
    count = flags = 0;
    data = mapped = nullptr;
    owner = nullptr;
    ownsData = 0;
}

u32 TextureClut::colorOf(u32 index) const {
    if (data == nullptr || index >= count || format != FormatR8G8B8A8) return 0;
    u32 c;
    std::memcpy(&c, data + u64{index} * 4, 4);
    return c;
}

TextureCoreBase::~TextureCoreBase() {
    releaseStorage();
}

void TextureCoreBase::setModeByte(u8 mode) {
    if (mode != modeByte) changeFlags |= ChangedModeByte;
    modeByte = mode;
}

u32 TextureCoreBase::getLayerCount() const {
    if ((flags & FlagCubeMap) != 0) return 6;
    return depth > 1 ? depth : 1;
}

bool TextureCoreBase::setupPalette(u32 textureFormat, u32 paletteFormat, u32 count, const void* data, u32 paletteFlags,
                                   ks::memory::MemoryPool* from) {
    if (count == 0) return true;
    const TextureFormatInfo* info = getTextureFormatInfo(paletteFormat);
    if (info == nullptr) return false;
    clut.reset();
    clut.format = paletteFormat;
    clut.kind = textureFormat == FormatP8 ? TextureClut::KindIndex8 : TextureClut::KindIndex4;
    clut.count = count;
    clut.flags = paletteFlags;
    if (data != nullptr) {
        clut.data = static_cast<u8*>(const_cast<void*>(data));
        return true;
    }
    if (from == nullptr) return false;
    clut.data = static_cast<u8*>(from->allocateZeroed(u64{count} * info->bitsPerPixel / 8 + 1, 64));
    if (clut.data == nullptr) return false;
    clut.owner = from;
    clut.ownsData = 1;
    return true;
}

u64 TextureCoreBase::chainBytes() const {
    // Level 0 at the texture's own pitch, the rest at the table's.
    const u32 levels = u32{levelCountMinus1} + 1;
    const bool volume = (flags & FlagCubeMap) == 0 && depth > 1;
    u64 total = 0;
    for (u32 l = 0; l < levels && l < 32; ++l) {
        const u32 w = width >> l, h = height >> l;
        const u64 bytes = computeTextureDataSize(storageFormat, w, h, l == 0 ? pitch : 0, 0, 0, 0);
        const u32 d = volume ? std::max(depth >> l, 1u) : 1u;
        total += bytes * d;
    }
    return volume ? total : total * getLayerCount();
}

bool TextureCoreBase::allocateOwnedData(ks::memory::MemoryPool* from) {
    if (from == nullptr) return false;
    const u64 bytes = chainBytes();
    if (bytes == 0) return false;
    sourceData = static_cast<u8*>(from->allocateZeroed(bytes, 256));
    ownsSource = sourceData != nullptr ? 1 : 0;
    return sourceData != nullptr;
}

void TextureCoreBase::releaseStorage() {
    if (ownsSource && sourceData != nullptr) ks::memory::free(sourceData);
    sourceData = nullptr;
    ownsSource = 0;
    clut.reset();
}

TextureCore::~TextureCore() {
    if (stagingOffset != 0 && device != nullptr) device->freePoolMemory(RenderDev::PoolLargeBuffer, stagingOffset);
    stagingOffset = 0;
    if (descriptorIndex >= 0) RenderDev::getInstance().freeTextureDescriptor(descriptorIndex);
    descriptorIndex = -1;
    resolved.finalize();
    texture.finalize();
    nvnTexture = nullptr;
}

u32 TextureCore::mapSampleCount(u32 count) {
    if (count >= 8) return 8;
    if (count >= 4) return 4;
    if (count >= 2) return 2;
    return 0;
}

bool TextureCore::setupTarget(u32 w, u32 h, u32 fmt, u32 f, u32 samples, nvn::Format hostFormat) {
    width = requestedWidth = w;
    height = requestedHeight = h;
    depth = requestedDepth = 1;
    format = storageFormat = fmt;
    levelCountMinus1 = 0;
    flags = f;
    pitch = computeRowPitch(fmt, w, 0, 0, 0);
    target = Target::Target2D;
    sampleCount = samples;
    viewport = scissor = {0, 0, static_cast<i32>(w), static_cast<i32>(h)};
    RenderDev& dev = RenderDev::getInstance();
    // The old platform texture goes back to the device either way.
    resolved.finalize();
    texture.finalize();
    nvnTexture = nullptr;
    if (!dev.isReady() || w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF) return false;
    device = &dev;
    nvn::TextureBuilder b;
    b.setDefaults();
    b.setDevice(&dev.getNvnDevice());
    b.setTarget(samples != 0 ? nvn::TextureTarget::Target2DMultisample : nvn::TextureTarget::Target2D);
    b.setFormat(hostFormat);
    b.setSize2D(w, h);
    b.setSamples(samples);
    if ((f & FlagKeepsContent) != 0) b.setFlags(nvn::kTextureFlagKeepsContent);
    if (!texture.initialize(b)) return false;
    const nvn::Texture* view = &texture;
    if (samples != 0 && !nvn::isDepthFormat(hostFormat)) {
        b.setTarget(nvn::TextureTarget::Target2D);
        b.setSamples(0);
        if (!resolved.initialize(b)) {
            texture.finalize();
            return false;
        }
        view = &resolved;
    }
    nvnTexture = &texture;
    if (descriptorIndex < 0) descriptorIndex = dev.allocateTextureDescriptor();
    if (descriptorIndex >= 0) dev.registerTexture(descriptorIndex, view);
    renderTargetFormat = 0x0F;
    return true;
}

bool TextureCore::setupColorTarget(u32 w, u32 h, u32 fmt, u32 f, ks::memory::MemoryPool* from, u32 count,
                                   const char* name) {
    (void)name;
    pool = from;
    // The formats a colour target keeps; anything else is drawn into as 8-bit RGBA.
    nvn::Format host = nvn::Format::RGBA8;
    switch (fmt) {
    case FormatR8G8B8A8:
    case FormatL8:
    case FormatA8:
    case 19: // L8A8
    case 23: // U16U16
    case 24: // F16F16
    case 25: // F32
        hostFormatOf(fmt, &host);
        break;
    default:
        break;
    }
    if ((f & FlagSrgb) != 0 && RenderDev::getInstance().isSrgbOutput()) host = srgbFormatOf(host);
    const u32 samples = (f & FlagMultisample) != 0 ? mapSampleCount(count) : 0;
    return setupTarget(w, h, fmt, f | FlagColorTarget, samples, host);
}

bool TextureCore::setupDepthTarget(u32 w, u32 h, u32 fmt, u32 f, u32 count, const char* name) {
    (void)name;
    const nvn::Format host = fmt == 29 ? nvn::Format::Depth32F : nvn::Format::Depth24Stencil8;
    // GL attaches a depth buffer only beside colour targets of its own sample count, so the
    // companion of a multisample target is multisampled too.
    const u32 samples = (f & FlagMultisample) != 0 ? mapSampleCount(count) : 0;
    return setupTarget(w, h, fmt, f | FlagDepthTarget, samples, host);
}

void TextureCore::renderTargetBarrier() const {
    if (device == nullptr || nvnTexture == nullptr) return;
    if ((flags & FlagColorTarget) != 0) {
        device->colorTargetBarrier();
        if (sampleCount != 0 && resolved.isInitialized()) device->resolveTexture(texture, resolved);
    } else if ((flags & FlagDepthTarget) != 0) {
        device->depthTargetBarrier();
    }
}

bool TextureCore::create(u8 levelsMinus1, u32 fmt, u32 textureFlags, u32 rowPitch, u32 w, u32 h, u32 d,
                         const void* pixels, ks::memory::MemoryPool* from) {
    const TextureFormatInfo* info = getTextureFormatInfo(fmt);
    if (info == nullptr || w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || levelsMinus1 >= 16) return false;
    if (d == 0) d = 1;
    format = storageFormat = fmt;
    flags = textureFlags;
    width = requestedWidth = w;
    height = requestedHeight = h;
    depth = requestedDepth = d;
    levelCountMinus1 = levelsMinus1;
    pool = from;
    sampleCount = 0;
    const u32 mip = levelsMinus1 > 0 ? 1u : 0u;
    if ((samplerVariant & 1u) != mip) {
        samplerVariant = (samplerVariant & ~1u) | mip;
        samplerDirty = 1;
    }
    viewport = scissor = {0, 0, static_cast<i32>(w), static_cast<i32>(h)};
    const bool converted = isConverted(fmt);
    if (converted) storageFormat = FormatR8G8B8A8;
    if ((flags & FlagCubeMap) != 0)
        target = Target::TargetCube;
    else if (d > 1)
        target = Target::Target3D;
    else
        target = h > 1 ? Target::Target2D : Target::Target1D;
    if (target == Target::Target3D) flags |= Flag3D;
    if (converted)
        pitch = std::max(computeRowPitch(FormatR8G8B8A8, w, 0, 0, 0), 32u);
    else
        pitch = rowPitch != 0 && pixels != nullptr ? rowPitch : computeRowPitch(fmt, w, 0, 0, tilingMode);
    // The palette stays: it is set up before the texture is created.
    if (ownsSource && sourceData != nullptr) ks::memory::free(sourceData);
    sourceData = nullptr;
    ownsSource = 0;
    ownedDataPending = 0;
    if (pixels == nullptr) {
        // Without room now, the copy is made when the first write opens.
        if (!allocateOwnedData(from)) ownedDataPending = 1;
    } else {
        sourceData = static_cast<u8*>(const_cast<void*>(pixels));
    }

    nvn::Format hostFormat{};
    if (!hostFormatOf(storageFormat, &hostFormat)) return false;
    if (converted && pixels != nullptr && fmt != FormatR8G8B8 && (clut.count == 0 || clut.data == nullptr))
        return false; // indices without a palette have no colours
    RenderDev& dev = RenderDev::getInstance();
    if (!dev.isReady()) return false;
    device = &dev;
    if ((flags & FlagSrgb) != 0 && dev.isSrgbOutput()) hostFormat = srgbFormatOf(hostFormat);
    // The levels that hold texels: a level whose width or height shifts to 0 has none.
    u32 levels = u32{levelsMinus1} + 1;
    while (levels > 1 && levelSize(fmt, w >> (levels - 1), h >> (levels - 1), tilingMode) == 0)
        --levels;
    nvn::TextureBuilder b;
    b.setDefaults();
    b.setDevice(&dev.getNvnDevice());
    // The host's shaders sample two dimensions: a 1D image is kept as a 2D one of one row.
    b.setTarget(target == Target::TargetCube
                    ? nvn::TextureTarget::TargetCubemap
                    : (target == Target::Target3D ? nvn::TextureTarget::Target3D : nvn::TextureTarget::Target2D));
    b.setFormat(hostFormat);
    if (target == Target::Target3D)
        b.setSize3D(w, h, d);
    else
        b.setSize2D(w, h);
    b.setLevels(levels);
    b.setFlags((flags & FlagLinear) != 0 || converted ? 1u : 0u);
    resolved.finalize();
    texture.finalize();
    if (!texture.initialize(b)) return false;
    nvnTexture = &texture;
    if (!upload(pixels != nullptr ? static_cast<const u8*>(pixels) : nullptr)) {
        texture.finalize();
        nvnTexture = nullptr;
        return false;
    }
    if (descriptorIndex < 0) descriptorIndex = dev.allocateTextureDescriptor();
    if (descriptorIndex >= 0) dev.registerTexture(descriptorIndex, &texture);
    renderTargetFormat = 0x0F;
    return true;
}

void* TexturePoolAllocator::allocate(u64 size, u32 alignment) {
    // A texture made without a pool takes the process heap.
    return pool != nullptr ? pool->allocate(size, alignment) : ks::memory::cheap::Malloc(size);
}

void TexturePoolAllocator::free(void* ptr) {
    if (ptr == nullptr) return;
    if (pool != nullptr)
        pool->free(ptr);
    else
        ks::memory::cheap::Free(ptr);
}

bool TextureCore::upload(const u8* pixels) {
    const TextureFormatInfo* info = getTextureFormatInfo(format);
    const u32 levels = texture.getLevels();
    const bool volume = target == Target::Target3D;
    const u32 layers = volume ? 1 : getLayerCount();
    const bool converted = isConverted(format);
    std::vector<u8> scratch;
    for (u32 layer = 0; layer < layers; ++layer)
        for (u32 l = 0; l < levels; ++l) {
            const u32 w = std::max(width >> l, 1u), h = std::max(height >> l, 1u);
            const u32 slices = volume ? std::max(depth >> l, 1u) : 1u;
            for (u32 slice = 0; slice < slices; ++slice) {
                const u32 z = volume ? slice : layer;
                bool ok;
                if (pixels == nullptr) {
                    // No pixel data: zeroed storage.
                    const u32 bytes = computeTextureDataSize(storageFormat, w, h, 0, 0, 0, 0);
                    scratch.assign(bytes, 0);
                    const u32 p = computeRowPitch(storageFormat, w, 0, 0, 0);
                    ok = texture.writeTexelsStrided(l, 0, 0, z, w, h, 1, scratch.data(),
                                                    getTextureFormatInfo(storageFormat)->compressed ? 0 : p);
                } else {
                    const u8* src = computeMipChainOffset(format, width, height, pixels, l, volume ? slice : layer,
                                                          u32{levelCountMinus1} + 1, volume ? depth : layers, volume,
                                                          tilingMode, 0);
                    const u32 srcPitch = l == 0 && !converted ? pitch : computeRowPitch(format, w, 0, 0, tilingMode);
                    if (converted) {
                        // Rows of at least 32 bytes, in a block of the texture's own pool.
                        const u32 out = std::max(w * 4, 32u);
                        TexturePoolAllocator temporary(pool);
                        auto* block = static_cast<u8*>(temporary.allocate(u64{out} * h, 64));
                        if (block == nullptr) return false;
                        std::memset(block, 0, u64{out} * h);
                        if (format == FormatR8G8B8) {
                            PixelImage in{static_cast<u16>(w), static_cast<u16>(h), PixelFormatRGB8, srcPitch,
                                          const_cast<u8*>(src)};
                            PixelImage to{static_cast<u16>(w), static_cast<u16>(h), PixelFormatRGBA8, out, block};
                            PixelAccessor::convert(in, to);
                        } else {
                            for (u32 y = 0; y < h; ++y)
                                for (u32 x = 0; x < w; ++x) {
                                    const u8 byte = src[u64{y} * srcPitch + (format == FormatP8 ? x : x / 2)];
                                    const u32 index = format == FormatP8 ? byte : ((x & 1) ? byte >> 4 : byte & 0xF);
                                    const u32 c = clut.colorOf(index);
                                    std::memcpy(block + u64{y} * out + x * 4, &c, 4);
                                }
                        }
                        ok = texture.writeTexelsStrided(l, 0, 0, z, w, h, 1, block, out);
                        temporary.free(block);
                    } else if (info->compressed) {
                        // Block rows are uploaded packed.
                        const u32 rowBytes = (w + 3) / 4 * info->bitsPerPixel * 2;
                        const u32 blockRows = (h + 3) / 4;
                        if (srcPitch == rowBytes) {
                            ok = texture.writeTexelsStrided(l, 0, 0, z, w, h, 1, src, 0);
                        } else {
                            scratch.resize(u64{rowBytes} * blockRows);
                            for (u32 r = 0; r < blockRows; ++r)
                                std::memcpy(scratch.data() + u64{r} * rowBytes, src + u64{r} * srcPitch, rowBytes);
                            ok = texture.writeTexelsStrided(l, 0, 0, z, w, h, 1, scratch.data(), 0);
                        }
                    } else {
                        ok = texture.writeTexelsStrided(l, 0, 0, z, w, h, 1, src, srcPitch);
                    }
                }
                if (!ok) return false;
            }
        }
    return true;
}

TextureCore::Mapping TextureCore::prepareStorage() {
    if ((flags & FlagWritable) == 0 || levelCountMinus1 != 0) return {nullptr, false};
    if (mapped != nullptr) return {mapped, true};
    const TextureFormatInfo* info = getTextureFormatInfo(storageFormat);
    if (info == nullptr) return {nullptr, false};
    savedPitch = pitch;
    if (ownedDataPending && allocateOwnedData(pool)) ownedDataPending = 0;
    if (ownedDataPending) return {nullptr, false};
    if (userStaging != nullptr) {
        pitch = info->compressed ? (width + 3) / 4 * info->bitsPerPixel * 2
                                 : roundUp(static_cast<u32>(u64{width} * info->bitsPerPixel / 8), 4);
        mapped = userStaging;
    } else if (ownsSource && sourceData != nullptr) {
        // The texture's own copy: what was written before stays.
        mapped = sourceData;
    } else {
        RenderDev& dev = RenderDev::getInstance();
        if (!dev.isReady()) return {nullptr, false};
        const u32 stride = std::max(pitch, 32u);
        const u64 bytes = u64{stride} * height * getLayerCount();
        if (bytes == 0 || bytes > 0xFFFFFFFFu) return {nullptr, false};
        const u32 at = dev.allocatePoolMemory(RenderDev::PoolLargeBuffer, static_cast<u32>(bytes), 256);
        if (at == 0) return {nullptr, false};
        device = &dev;
        stagingOffset = at;
        mapped = dev.getPoolCpuAddress(RenderDev::PoolLargeBuffer, at);
        std::memset(mapped, 0, bytes);
        pitch = stride;
    }
    clut.mapped = clut.data;
    return {mapped, true};
}

// What a write of each texture format puts into the mapped storage (rows of the source are
// tightly packed):
//   R8G8B8A8                       width x 4 bytes a row at (x, y)
//   the 16-bit formats 2-4         width x 2 bytes a row
//   P8 kept as P8                  width bytes a row
//   P8 stored as R8G8B8A8          the palette colour of each index byte (palette kind 2), or of
//                                  each 4-bit index, low nibble first (kind 3)
//   P4 kept as P4                  (width + 1) / 2 bytes a row at byte column (x + 1) / 2
//   P4 stored as R8G8B8A8          the palette colours of its 4-bit indices, low nibble first
//   L8, A8                         width bytes a row, when the storage is L8 or A8
//   the block formats 7-11 and 13  one block of width x height x bits per pixel / 8 bytes at the
//                                  start of the layer
//   everything else                nothing
void TextureCore::writePixels(u32 x, u32 y, u32 layer, u32 w, u32 h, const void* source) {
    if (mapped == nullptr || source == nullptr || w == 0 || h == 0) return;
    if (u64{x} + w > width || u64{y} + h > height || layer >= getLayerCount()) return;
    const TextureFormatInfo* info = getTextureFormatInfo(format);
    if (info == nullptr) return;
    const u8* src = static_cast<const u8*>(source);
    const u64 layerBytes = computeTextureDataSize(storageFormat, width, height, pitch, 1, 0, 0);
    u8* base = mapped + layerBytes * layer;
    auto copyRows = [&](u64 column, u64 rowBytes) {
        for (u32 r = 0; r < h; ++r)
            std::memcpy(base + u64{y + r} * pitch + column, src + u64{r} * rowBytes, rowBytes);
    };
    auto expand = [&](bool nibbles) {
        const u64 rowBytes = nibbles ? (u64{w} + 1) / 2 : w;
        for (u32 r = 0; r < h; ++r) {
            u8* out = base + u64{y + r} * pitch + u64{x} * 4;
            const u8* in = src + u64{r} * rowBytes;
            for (u32 i = 0; i < w; ++i) {
                const u32 index = nibbles ? ((i & 1) ? in[i / 2] >> 4 : in[i / 2] & 0xF) : in[i];
                const u32 c = clut.colorOf(index);
                std::memcpy(out + u64{i} * 4, &c, 4);
            }
        }
    };
    switch (format) {
    case FormatR8G8B8A8:
        copyRows(u64{x} * 4, u64{w} * 4);
        return;
    case FormatR5G6B5:
    case 3:
    case FormatR4G4B4A4:
        copyRows(u64{x} * 2, u64{w} * 2);
        return;
    case FormatP8:
        if (storageFormat == FormatP8)
            copyRows(x, w);
        else if (storageFormat == FormatR8G8B8A8)
            expand(clut.kind == TextureClut::KindIndex4);
        return;
    case FormatP4:
        if (storageFormat == FormatP4)
            copyRows((u64{x} + 1) / 2, (u64{w} + 1) / 2);
        else if (storageFormat == FormatR8G8B8A8)
            expand(true);
        return;
    case FormatL8:
    case FormatA8:
        if (storageFormat == FormatL8 || storageFormat == FormatA8) copyRows(x, w);
        return;
    case FormatL8A8:
        if (storageFormat == FormatL8A8) copyRows(u64{x} * 2, u64{w} * 2);
        return;
    case FormatR8G8B8:
    case FormatBC6H:
    case FormatD24S8:
    case FormatD15S1:
        return;
    default:
        if (format > FormatA8) return;
        std::memcpy(base, src, std::min<u64>(u64{w} * h * info->bitsPerPixel / 8, layerBytes));
        return;
    }
}

bool TextureCore::createNvnTexture() {
    if (mapped == nullptr) return false;
    bool ok = true;
    if (nvnTexture != nullptr) {
        const TextureFormatInfo* info = getTextureFormatInfo(storageFormat);
        const bool layered = target == Target::TargetCube || target == Target::Target3D;
        ok = texture.writeTexelsStrided(0, 0, 0, 0, width, height, layered ? getLayerCount() : 1, mapped,
                                        info != nullptr && info->compressed ? 0 : pitch);
    }
    if (stagingOffset != 0 && device != nullptr) device->freePoolMemory(RenderDev::PoolLargeBuffer, stagingOffset);
    stagingOffset = 0;
    pitch = savedPitch;
    mapped = nullptr;
    clut.mapped = nullptr;
    return ok;
}

void TextureCore::fill(u8 value) {
    if (ownsSource && sourceData != nullptr) std::memset(sourceData, value, chainBytes());
}

} // namespace ks::gfx
