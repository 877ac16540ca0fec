#include "writers/BtxWriter.h"

#include <algorithm>
#include <stdexcept>

#include "ks/gfx/BtxImage.h"
#include "ks/gfx/TextureFormat.h"

namespace kivo::tools {

Bytes btxImage(const BtxSpec& s) {
    const ks::gfx::TextureFormatInfo* info = ks::gfx::getTextureFormatInfo(s.format);
    if (info == nullptr) throw std::invalid_argument("unknown BTX format");
    if (s.width == 0 || s.height == 0) throw std::invalid_argument("a BTX image needs texels");
    const bool cube = (s.flags & 1) != 0;
    const bool volume = !cube && ((s.flags & 4) != 0 || s.depth > 1);
    const std::size_t faces = cube ? 6 : 1;
    if (s.levels.empty() || s.levels.size() % faces != 0 || s.levels.size() / faces > ks::gfx::BtxImage::MaxLevels)
        throw std::invalid_argument("a BTX image has 1 to 16 levels per face");
    const std::size_t levelCount = s.levels.size() / faces;
    const u64 nameAt = 0x40;
    const u64 dataAt = alignUp(nameAt + s.name.size() + 1, 16);
    Bytes out(dataAt, 0);
    std::memcpy(out.data(), "btx\0", 4);
    putU16(out, 4, s.version);
    out[6] = s.colourSpace;
    putU16(out, 8, s.width);
    putU16(out, 0x0A, s.height);
    putU32(out, 0x0C, static_cast<u32>(nameAt));
    out[0x10] = s.format;
    out[0x11] = s.tiling;
    out[0x12] = static_cast<u8>(levelCount - 1);
    out[0x13] = s.wrap;
    out[0x14] = s.magFilter;
    out[0x15] = s.minFilter;
    out[0x16] = s.mode;
    out[0x17] = s.flags;
    putU32(out, 0x18, static_cast<u32>(dataAt));
    putU16(out, 0x28, volume ? std::max<u16>(s.depth, 1) : 1);
    std::memcpy(out.data() + nameAt, s.name.data(), s.name.size());
    for (std::size_t entry = 0; entry < s.levels.size(); ++entry) {
        const std::size_t level = entry % levelCount;
        const u32 w = level < 32 ? s.width >> level : 0, h = level < 32 ? s.height >> level : 0;
        // A level that shifts to no texels takes no bytes.
        if (w == 0 || h == 0) {
            if (!s.levels[entry].empty()) throw std::invalid_argument("a BTX level of the wrong size");
            continue;
        }
        const u32 d = volume ? std::max<u32>(std::max<u16>(s.depth, 1) >> level, 1) : 1;
        const u64 rowBytes =
            info->compressed ? (u64{w} + 3) / 4 * info->bitsPerPixel * 2 : (u64{w} * info->bitsPerPixel + 7) / 8;
        const u64 rows = info->compressed ? (u64{h} + 3) / 4 : h;
        if (s.levels[entry].size() != rowBytes * rows * d) throw std::invalid_argument("a BTX level of the wrong size");
        // Tiling mode 2 pads every row to a width of 32 texels and every slice to 32 rows.
        const bool padded = s.tiling == 2;
        const u32 pitch = ks::gfx::computeRowPitch(s.format, w, 0, 0, padded ? 2 : 0);
        const u64 slotRows = ks::gfx::computeTextureDataSize(s.format, w, h, 0, 0, padded ? 2 : 0, 0) / pitch;
        const u64 at = out.size();
        out.resize(at + u64{pitch} * slotRows * d, 0);
        for (u64 z = 0; z < d; ++z)
            for (u64 r = 0; r < rows; ++r)
                std::memcpy(out.data() + at + (z * slotRows + r) * pitch,
                            s.levels[entry].data() + (z * rows + r) * rowBytes, rowBytes);
    }
    return out;
}

Bytes btxFromRgba(const std::string& name, u16 width, u16 height, const Bytes& rgba) {
    BtxSpec s;
    s.name = name;
    s.format = 0;
    s.width = width;
    s.height = height;
    s.levels.push_back(rgba);
    return btxImage(s);
}

} // namespace kivo::tools
