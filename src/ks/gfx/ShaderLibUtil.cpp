#include "ks/gfx/ShaderLibUtil.h"

#include <cstring>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/CompressibleData.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/util/LittleEndian.h"

namespace ks::gfx {

namespace {

constexpr u32 kTypeSHG = ks::archive::makeTypeTag('S', 'H', 'G', 0);
constexpr u64 kStageOffset = 264;
constexpr u64 kMaskOffset = 260;

// The bytes to read: a "cmp" block expanded into room the database keeps, else the input.
const void* expanded(ShaderDb& db, const void* data, u64* size) {
    const ks::archive::DataSpan span{data, *size};
    if (data == nullptr || !ks::archive::CompressibleData::isCompressedBlock(span)) return data;
    const u8* b = static_cast<const u8*>(data);
    const u64 want = ks::util::loadLE32(b + 12);
    void* room = want != 0 ? db.allocateArchive(want) : nullptr;
    if (room == nullptr) return nullptr;
    u64 produced = 0;
    void* image = ks::archive::CompressibleData::decompress(
        {b + ks::archive::kCompressedHeaderSize, *size - ks::archive::kCompressedHeaderSize, b}, &produced,
        db.getPool(), 128);
    if (image == nullptr || produced != want) {
        if (image != nullptr) db.getPool()->free(image);
        db.discardArchive(room);
        return nullptr;
    }
    std::memcpy(room, image, want);
    db.getPool()->free(image);
    db.keepArchive(room);
    *size = want;
    return room;
}

u32 countOf(const void* archive, u64 size, u32 type) {
    ks::archive::Traverser_counter_type counter(type, 0);
    ks::archive::FoundEntry unused{};
    ks::archive::ArchiveAccessor::find(archive, unused, counter, size);
    return counter.count;
}

bool nth(const void* archive, u64 size, u32 type, u32 i, ks::archive::FoundEntry& out) {
    ks::archive::Traverser_type_index t(type, static_cast<u16>(i), 0);
    return i <= 0xFFFF && ks::archive::ArchiveAccessor::find(archive, out, t, size) != nullptr;
}

} // namespace

bool loadBuiltinArchive(ShaderDb& db, const void* data, u64 size, u32 kind) {
    const void* image = expanded(db, data, &size);
    ks::archive::FoundEntry sarc{};
    if (image == nullptr || !ks::archive::isValidArchive(image, size) ||
        ks::archive::findByTypeAndId(image, sarc, ks::archive::kTypeSARC, 0, 0, size) == nullptr ||
        sarc.size <= kStageOffset)
        return false;
    const u8* record = static_cast<const u8*>(sarc.data);
    const u8 stage = record[kStageOffset];
    if (stage >= kShaderStageCount) return false;
    db.setVariantMask(kind, stage, ks::util::loadLE32(record + kMaskOffset));
    return db.registerArchive(kind, image, 0, true, size);
}

u32 ShaderLibUtil::constructCustomShaders(ShaderDb& db, const void* library, u64 size, u32 lazy) {
    const void* image = expanded(db, library, &size);
    if (image == nullptr || !ks::archive::isValidArchive(image, size)) return 0;
    u32 taken = 0;
    const u32 shaders = countOf(image, size, ks::archive::kTypeBin);
    for (u32 s = 0; s < shaders; ++s) {
        ks::archive::FoundEntry pack{};
        if (!nth(image, size, ks::archive::kTypeBin, s, pack) || !ks::archive::isValidArchive(pack.data, pack.size))
            continue;
        const u32 halves = countOf(pack.data, pack.size, ks::archive::kTypeBin);
        for (u32 h = 0; h < halves; ++h) {
            ks::archive::FoundEntry half{};
            if (!nth(pack.data, pack.size, ks::archive::kTypeBin, h, half) ||
                !ks::archive::isValidArchive(half.data, half.size))
                continue;
            const u32 groups = countOf(half.data, half.size, kTypeSHG);
            for (u32 g = 0; g < groups; ++g) {
                ks::archive::FoundEntry group{};
                if (nth(half.data, half.size, kTypeSHG, g, group) &&
                    db.registerArchive(shader_kind_custom, group.data, 0, lazy == 0, group.size))
                    ++taken;
            }
        }
    }
    return taken;
}

} // namespace ks::gfx
