// Data size of one texture mip level from the graphics core's format table.
#include <atomic>

#include "ks/gfx/TextureDb.h"

namespace ks::gfx {
namespace {

struct FormatTable {
    std::atomic<const TextureFormatRow*> rows{nullptr};
    std::atomic<u32> count{0};
};

FormatTable& formatTable() {
    static FormatTable table;
    return table;
}

u32 roundUp(u32 v, u32 alignment) {
    return alignment <= 1 ? v : (v + alignment - 1) / alignment * alignment;
}

bool isBlockCompressed(u8 format) {
    return format >= 7 && format <= 13;
}

} // namespace

void setTextureFormatTable(const TextureFormatRow* rows, u32 count) {
    FormatTable& t = formatTable();
    t.count.store(0, std::memory_order_release);
    t.rows.store(rows, std::memory_order_release);
    t.count.store(rows != nullptr ? count : 0, std::memory_order_release);
}

u32 computeMipDataSize(const TextureSizeDesc& desc, u32 level) {
    FormatTable& t = formatTable();
    const TextureFormatRow* rows = t.rows.load(std::memory_order_acquire);
    if (rows == nullptr || desc.format >= t.count.load(std::memory_order_acquire) || level >= 16) return 0;
    const TextureFormatRow& row = rows[desc.format];
    const u32 bpp = row.bits & 0xFF;

    u32 width = static_cast<u32>(desc.width) >> level;
    u32 height = static_cast<u32>(desc.height) >> level;
    if (width == 0 || height == 0) return 0;
    if (desc.layout == 2) {
        height = roundUp(height, 32);
        width = roundUp(width, 32);
    }

    const bool block = isBlockCompressed(desc.format);
    // The pitch comes from the base width; only when that gives 0 from the level's width.
    auto pitchOf = [&](u32 w) -> u32 {
        if (block) {
            if (row.rowAlignment == 0) return 0;
            return static_cast<u32>(static_cast<f32>((w + 3) & ~3u) / static_cast<f32>(row.rowAlignment) * 2.0f *
                                    static_cast<f32>(bpp));
        }
        return roundUp(static_cast<u32>(static_cast<u64>(w) * bpp / 8), row.rowAlignment);
    };
    u32 pitch = pitchOf(desc.width);
    if (pitch == 0) pitch = pitchOf(width);

    if (block) {
        if (row.heightAlignment == 0) return 0;
        return static_cast<u32>(static_cast<f32>(pitch) *
                                (static_cast<f32>((height + 3) & ~3u) / static_cast<f32>(row.heightAlignment)));
    }
    return static_cast<u32>(static_cast<u64>(pitch) * roundUp(height, row.heightAlignment));
}

} // namespace ks::gfx
