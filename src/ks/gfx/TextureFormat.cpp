#include "ks/gfx/TextureFormat.h"

#include "nvn/Types.h"

namespace ks::gfx {

namespace {

constexpr u32 f(nvn::Format x) {
    return static_cast<u32>(x);
}

const TextureFormatInfo kFormats[kTextureFormatCount] = {
    {"R8G8B8A8", 32, 16, 1, 8, 0, 0, f(nvn::Format::RGBA8)},
    {"R8G8B8", 24, 16, 1, 0, 0, 0, 0},
    {"R5G6B5", 16, 16, 1, 0, 0, 0, f(nvn::Format::RGB565)},
    {"R5G5B5A1", 16, 16, 1, 1, 0, 0, f(nvn::Format::RGB5A1)},
    {"R4G4B4A4", 16, 16, 1, 4, 0, 0, f(nvn::Format::RGBA4)},
    {"P8", 8, 16, 1, 0, 1, 0, 0},
    {"P4", 4, 16, 1, 0, 1, 0, 0},
    {"BC1", 4, 4, 4, 0, 0, 1, f(nvn::Format::BC1)},
    {"BC2", 8, 4, 4, 4, 0, 1, f(nvn::Format::BC2)},
    {"BC3", 8, 4, 4, 8, 0, 1, f(nvn::Format::BC3)},
    {"BC4", 4, 4, 4, 0, 0, 1, f(nvn::Format::BC4)},
    {"BC5", 8, 4, 4, 0, 0, 1, f(nvn::Format::BC5)},
    {"BC6H", 8, 4, 4, 8, 0, 1, f(nvn::Format::BC6H)},
    {"BC7", 8, 4, 4, 8, 0, 1, f(nvn::Format::BC7)},
    {"D24S8", 32, 16, 1, 0, 0, 0, f(nvn::Format::Depth24Stencil8)},
    {"D15S1", 16, 16, 1, 0, 0, 0, 0},
    {"L8", 8, 16, 1, 0, 0, 0, f(nvn::Format::R8)},
    {"A8", 8, 16, 1, 8, 0, 0, 0},
    {"L4A4", 8, 16, 1, 4, 0, 0, 0},
    {"L8A8", 16, 16, 1, 8, 0, 0, f(nvn::Format::RG8)},
    {"YUV", 32, 16, 1, 8, 0, 0, 0},
    {"PVRTII_4", 4, 1, 4, 0, 0, 0, 0},
    {"PVRTII_2", 2, 1, 2, 0, 0, 0, 0},
    {"U16U16", 32, 16, 1, 0, 0, 0, f(nvn::Format::RG16UI)},
    {"F16F16", 32, 16, 1, 0, 0, 0, f(nvn::Format::RG16F)},
    {"F32", 32, 16, 1, 0, 0, 0, f(nvn::Format::R32F)},
    {"RGBA_U32U32", 64, 16, 1, 8, 0, 0, 0},
    {"R16G16B16A16F", 64, 16, 1, 8, 0, 0, f(nvn::Format::RGBA16F)},
    {"R32G32B32A32F", 128, 16, 1, 8, 0, 0, f(nvn::Format::RGBA32F)},
    {"D32F", 32, 16, 1, 0, 0, 0, f(nvn::Format::Depth32F)},
    {"R10G10B10A2", 32, 16, 1, 0, 0, 0, 0},
    {"R11G11B10", 32, 16, 1, 0, 0, 0, 0},
    {"R16_UNorm", 16, 16, 1, 0, 0, 0, 0},
    {"R16F", 16, 16, 1, 0, 0, 0, 0},
    {"B8G8R8A8", 32, 16, 1, 8, 0, 0, 0},
    {"A8R8G8B8", 32, 16, 1, 8, 0, 0, 0},
    {"A8B8G8R8", 32, 16, 1, 8, 0, 0, 0},
    {"B8G8R8", 24, 16, 1, 0, 0, 0, 0},
    {"B5G6R5", 16, 16, 1, 0, 0, 0, 0},
    {"B5G5R5A1", 16, 16, 1, 1, 0, 0, 0},
    {"B4G4G4A4", 16, 16, 1, 4, 0, 0, 0},
};

u32 roundUp(u32 v, u32 a) {
    return a == 0 ? v : (v + a - 1) / a * a;
}

} // namespace

const TextureFormatInfo* getTextureFormatInfo(u32 format) {
    return format < kTextureFormatCount ? &kFormats[format] : nullptr;
}

u32 computeRowPitch(u32 format, u32 width, u32 alignment, u32 kind, u32 layout) {
    const TextureFormatInfo* info = getTextureFormatInfo(format);
    if (info == nullptr) return 0;
    if (layout == 2) width = roundUp(width, 32);
    if (alignment == 0) alignment = kind == 3 && layout == 0 ? 32 : info->blockWidth;
    if (info->compressed)
        return static_cast<u32>(static_cast<f32>(roundUp(width, 4)) / static_cast<f32>(info->blockWidth) *
                                static_cast<f32>(2 * info->bitsPerPixel));
    const u64 bytes = (u64{width} * info->bitsPerPixel / 8 + alignment - 1) / alignment * alignment;
    return static_cast<u32>(bytes);
}

u32 computeTextureDataSize(u32 format, u32 width, u32 height, u32 pitch, u32 heightAlignment, u32 tilingMode,
                           u32 kind) {
    const TextureFormatInfo* info = getTextureFormatInfo(format);
    if (info == nullptr || width == 0 || height == 0) return 0;
    if (tilingMode == 2) height = roundUp(height, 32);
    if (pitch == 0) pitch = computeRowPitch(format, width, 0, kind, tilingMode);
    u64 rows;
    if (info->compressed)
        rows = ((u64{height} + 3) & ~u64{3}) / info->blockHeight;
    else
        rows = roundUp(height, heightAlignment != 0 ? heightAlignment : info->blockHeight);
    const u64 size = rows * pitch;
    return size > 0xFFFFFFFFu ? 0 : static_cast<u32>(size);
}

u64 computeMipChainByteOffset(u32 format, u32 width, u32 height, u32 level, u32 layer, u32 levelCount,
                              u32 depthOrLayers, bool is3D, u32 tilingMode, u32 kind) {
    auto levelBytes = [&](u32 l) -> u64 {
        if (l >= 32) return 0;
        return computeTextureDataSize(format, width >> l, height >> l, 0, 0, tilingMode, kind);
    };
    u64 at = 0;
    if (is3D) {
        for (u32 l = 0; l < level; ++l) {
            const u32 d = l < 32 ? depthOrLayers >> l : 0;
            at += levelBytes(l) * (d != 0 ? d : 1);
        }
        return at + levelBytes(level) * layer;
    }
    u64 layerBytes = 0;
    for (u32 l = 0; l < levelCount; ++l)
        layerBytes += levelBytes(l);
    at = layerBytes * layer;
    for (u32 l = 0; l < level; ++l)
        at += levelBytes(l);
    return at;
}

const u8* computeMipChainOffset(u32 format, u32 width, u32 height, const void* base, u32 level, u32 layer,
                                u32 levelCount, u32 depthOrLayers, bool is3D, u32 tilingMode, u32 kind) {
    return static_cast<const u8*>(base) +
           computeMipChainByteOffset(format, width, height, level, layer, levelCount, depthOrLayers, is3D, tilingMode,
                                     kind);
}

u32 computeMipDataSize(const TextureSizeDesc& desc, u32 level) {
    if (level >= 16) return 0;
    return computeTextureDataSize(desc.format, static_cast<u32>(desc.width) >> level,
                                  static_cast<u32>(desc.height) >> level, 0, 0, desc.layout, 0);
}

nvn::Format srgbFormatOf(nvn::Format f) {
    switch (f) {
    case nvn::Format::RGBA8:
        return nvn::Format::RGBA8_SRGB;
    case nvn::Format::BC1:
        return nvn::Format::BC1_SRGB;
    case nvn::Format::BC2:
        return nvn::Format::BC2_SRGB;
    case nvn::Format::BC3:
        return nvn::Format::BC3_SRGB;
    case nvn::Format::BC7:
        return nvn::Format::BC7_SRGB;
    default:
        return f;
    }
}

} // namespace ks::gfx
