#include "ks/gfx/MutableTexture.h"

#include <cstring>

#include "ks/gfx/TextureFormat.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "nvn/Types.h"

namespace ks::gfx {

namespace {
constexpr u32 FormatA8 = 17;

// The host format the texels are kept in: one-channel alpha lives in a red texture.
bool hostFormat(u32 format, nvn::Format* out) {
    if (format == FormatA8) {
        *out = nvn::Format::R8;
        return true;
    }
    const TextureFormatInfo* info = getTextureFormatInfo(format);
    if (info == nullptr || info->hostFormat == 0 || info->compressed) return false;
    *out = static_cast<nvn::Format>(info->hostFormat);
    return true;
}
} // namespace

MutableTexture::MutableTexture(const MutableTextureDesc& d, ks::memory::MemoryPool* pool)
    : storagePool(pool), formatId(d.format), usage(d.usage), storageMode(d.storageMode) {
    nvn::Format format{};
    if (d.width == 0 || d.height == 0 || d.width > 0xFFFF || d.height > 0xFFFF || d.depth > 1 ||
        !hostFormat(d.format, &format))
        return;
    const u32 pitch = computeRowPitch(d.format, d.width, 0, 0, 0);
    rowPitch = pitch < 32 ? 32 : pitch;
    const TextureSizeDesc size{static_cast<u16>(d.width), static_cast<u16>(d.height), static_cast<u8>(d.format), 0};
    levelSize = computeMipDataSize(size, 0);
    if (!setUp(d.width, d.height, format, 0)) {
        texture.finalize();
        nvnTexture = nullptr;
        return;
    }
    setSamplerDescription(d.sampler);
    // The texels start defined: a first write of zeros.
    if (prepareStorage() != nullptr) createNvnTexture();
}

MutableTexture::~MutableTexture() {
    ks::memory::free(storage);
}

u8* MutableTexture::prepareStorage() {
    if (!isCreated() || (usage & UsageProcessorWrite) == 0 || storageMode != 0) return nullptr;
    if (storage == nullptr) {
        if (storagePool == nullptr) return nullptr;
        const u64 bytes = u64(rowPitch) * height;
        storage = static_cast<u8*>(storagePool->allocateZeroed(bytes, 64));
        if (storage == nullptr) return nullptr;
    }
    open = 1;
    return storage;
}

bool MutableTexture::createNvnTexture() {
    if (!open) return false;
    open = 0;
    return texture.writeTexelsStrided(0, 0, 0, 0, width, height, 1, storage, rowPitch);
}

} // namespace ks::gfx
