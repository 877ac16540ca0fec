#include "ks/gfx/BtxImage.h"

#include <cstring>
#include <vector>

#include "ks/gfx/GraphicsConstants.h"
#include "ks/gfx/TextureFormat.h"
#include "ks/util/LittleEndian.h"
#include "nvn/Texture.h"

namespace ks::gfx {

namespace {

bool fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

} // namespace

bool isBtxSupported(const void* data, u64 size) {
    const u8* b = static_cast<const u8*>(data);
    return b != nullptr && size >= 6 && ks::util::loadLE32(b) == kTagBtx &&
           ks::util::loadLE16(b + 4) <= BtxImage::MaxVersion;
}

bool BtxImage::parse(const void* data, u64 length, std::string* error) {
    *this = BtxImage{};
    const u8* b = static_cast<const u8*>(data);
    if (b == nullptr || length < HeaderSize) return fail(error, "shorter than a BTX header");
    if (!isBtxSupported(b, length)) return fail(error, "not a BTX image of a known version");
    if (b[0x10] >= kTextureFormatCount) return fail(error, "unknown texture format");
    if (b[0x11] == 3) return fail(error, "image data in a console GPU's own layout");
    const u32 w = ks::util::loadLE16(b + 8), h = ks::util::loadLE16(b + 0x0A);
    if (w == 0 || h == 0) return fail(error, "an image without texels");
    const u32 nameOffset = ks::util::loadLE32(b + 0x0C);
    if (nameOffset >= length || std::memchr(b + nameOffset, 0, length - nameOffset) == nullptr)
        return fail(error, "the image name is outside the file");
    const u32 count = u32{b[0x12]} + 1;
    if (count > MaxLevels) return fail(error, "more mip levels than an image can have");
    const u64 offset = ks::util::loadLE32(b + 0x18);
    bytes = b;
    size = length;
    formatId = b[0x10];
    width = w;
    height = h;
    levels = count;
    dataOffset = offset;
    padded = b[0x11] == 2;
    const u16 d = ks::util::loadLE16(b + 0x28);
    cube = (b[0x17] & 1) != 0;
    volume = !cube && ((b[0x17] & 4) != 0 || d > 1);
    depthCount = volume && d > 1 ? d : 1;
    // A level that shifts to no texels takes no bytes and ends the chain the texture gets.
    while (levels > 1 && levelSize(levels - 1) == 0)
        --levels;
    faceBytes =
        computeMipChainByteOffset(formatId, width, height, levels, 0, levels, depthCount, volume, padded ? 2 : 0, 0);
    const u64 total = faceBytes * faceCount();
    if (offset > length || total > length - offset) {
        *this = BtxImage{};
        return fail(error, "the image data is outside the file");
    }
    imageName = reinterpret_cast<const char*>(b + nameOffset);
    return true;
}

u32 BtxImage::levelWidth(u32 level) const {
    const u32 w = level < 32 ? width >> level : 0;
    return w != 0 ? w : 1;
}

u32 BtxImage::levelHeight(u32 level) const {
    const u32 h = level < 32 ? height >> level : 0;
    return h != 0 ? h : 1;
}

u32 BtxImage::levelPitch(u32 level) const {
    return computeRowPitch(formatId, levelWidth(level), 0, 0, padded ? 2 : 0);
}

u32 BtxImage::levelRows(u32 level) const {
    const u32 pitch = levelPitch(level);
    return pitch != 0 ? static_cast<u32>(levelSize(level) / pitch) : 0;
}

u64 BtxImage::levelSize(u32 level) const {
    if (level >= 32) return 0;
    return computeTextureDataSize(formatId, width >> level, height >> level, 0, 0, padded ? 2 : 0, 0);
}

u32 BtxImage::levelDepth(u32 level) const {
    const u32 d = level < 32 ? depthCount >> level : 0;
    return d != 0 ? d : 1;
}

const u8* BtxImage::levelData(u32 level, u32 face) const {
    if (bytes == nullptr || level >= levels || face >= faceCount()) return nullptr;
    return bytes + dataOffset +
           computeMipChainByteOffset(formatId, width, height, level, face, levels, depthCount, volume, padded ? 2 : 0,
                                     0);
}

bool BtxImage::createTexture(nvn::Device& device, nvn::Texture& texture, bool srgb, std::string* error) const {
    if (bytes == nullptr) return fail(error, "no image");
    const TextureFormatInfo* info = getTextureFormatInfo(formatId);
    const bool widen = formatId == FormatR8G8B8;
    if (!widen && info->hostFormat == 0) return fail(error, "the host cannot store this texture format");
    auto format = widen ? nvn::Format::RGBA8 : static_cast<nvn::Format>(info->hostFormat);
    if (srgb && allowsSrgb()) format = srgbFormatOf(format);
    nvn::TextureBuilder b;
    b.setDefaults();
    b.setDevice(&device);
    b.setTarget(cube ? nvn::TextureTarget::TargetCubemap
                     : (volume ? nvn::TextureTarget::Target3D : nvn::TextureTarget::Target2D));
    b.setFormat(format);
    if (volume)
        b.setSize3D(width, height, depthCount);
    else
        b.setSize2D(width, height);
    b.setLevels(levels);
    if (!texture.initialize(b)) return fail(error, "the texture could not be made");
    const u32 bpp = info->bitsPerPixel;
    std::vector<u8> tight;
    for (u32 face = 0; face < faceCount(); ++face)
        for (u32 level = 0; level < levels; ++level) {
            const u32 w = levelWidth(level), h = levelHeight(level), d = levelDepth(level);
            const u32 pitch = levelPitch(level);
            const u8* src = levelData(level, face);
            const u32 rows = info->compressed ? (h + 3) / 4 : h; // rows of texels or of blocks
            const u64 used = info->compressed ? u64{(w + 3) / 4} * bpp * 2 : (u64{w} * bpp + 7) / 8;
            bool written;
            if (widen || padded) {
                // Rows back to back, slice after slice; R8G8B8 gains an opaque alpha.
                const u64 out = widen ? u64{w} * 4 : used;
                tight.resize(out * rows * d);
                for (u32 z = 0; z < d; ++z)
                    for (u32 r = 0; r < rows; ++r) {
                        const u8* p = src + (u64{z} * levelRows(level) + r) * pitch;
                        u8* q = tight.data() + (u64{z} * rows + r) * out;
                        if (!widen) {
                            std::memcpy(q, p, used);
                            continue;
                        }
                        for (u32 x = 0; x < w; ++x, p += 3, q += 4)
                            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 0xFF;
                    }
                written = texture.writeTexelsStrided(level, 0, 0, face, w, h, d, tight.data(), 0);
            } else {
                written = texture.writeTexelsStrided(level, 0, 0, face, w, h, d, src, pitch);
            }
            if (!written) {
                texture.finalize();
                return fail(error, "the texels could not be written");
            }
        }
    return true;
}

} // namespace ks::gfx
