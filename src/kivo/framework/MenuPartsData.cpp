#include "kivo/framework/MenuPartsData.h"

#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"

namespace Kivo::Framework {

namespace {

constexpr u32 ChipListHead = 8;
constexpr u32 SpriteSectionHead = 4;
constexpr u8 ZeroRecord[PartsMaxRecordLength] = {};

// [at, at + length) lies inside a block of `size` bytes.
bool Inside(u64 size, u64 at, u64 length) {
    return at <= size && length <= size - at;
}

} // namespace

u32 PartsRecordLength(u8 kind) {
    static constexpr u32 Lengths[7] = {0, 48, 44, 36, 24, 32, 80};
    return kind < 7 ? Lengths[kind] : 0;
}

u8 RecordU8(const u8* r, u32 at) {
    return r[at];
}
i8 RecordS8(const u8* r, u32 at) {
    return static_cast<i8>(r[at]);
}
u16 RecordU16(const u8* r, u32 at) {
    return ks::util::loadLE16(r + at);
}
i16 RecordS16(const u8* r, u32 at) {
    return static_cast<i16>(ks::util::loadLE16(r + at));
}
u32 RecordU32(const u8* r, u32 at) {
    return ks::util::loadLE32(r + at);
}

const u8* ZeroPartsRecord() {
    return ZeroRecord;
}

i8 PartsWindow::PriorityOffset() const {
    return head != nullptr ? RecordS8(head, 3) : 0;
}
i16 PartsWindow::X() const {
    return head != nullptr ? RecordS16(head, 4) : 0;
}
i16 PartsWindow::Y() const {
    return head != nullptr ? RecordS16(head, 6) : 0;
}
i16 PartsWindow::Width() const {
    return head != nullptr ? RecordS16(head, 8) : 0;
}
i16 PartsWindow::Height() const {
    return head != nullptr ? RecordS16(head, 10) : 0;
}
u32 PartsWindow::Flags() const {
    return head != nullptr ? RecordU32(head, 12) : 0;
}

bool PartsData::Parse(const u8* d, u64 s) {
    *this = PartsData{};
    if (d == nullptr || s < 8) return false;
    const u16 n = ks::util::loadLE16(d + 4);
    // The window offsets and the two section offsets after them.
    if (!Inside(s, 8, 4 * u64(n) + 8)) return false;
    data = d;
    size = s;
    windowCount = n;
    packId = static_cast<i16>(ks::util::loadLE16(d + 6));
    const u32 sprites = ks::util::loadLE32(d + 8 + 4 * u64(n));
    const u32 chips = ks::util::loadLE32(d + 12 + 4 * u64(n));
    if (sprites != 0 && Inside(s, sprites, SpriteSectionHead))
        spriteTables = sprites;
    else if (sprites != 0)
        nn::diag::LogVerbose(0, "kivo: parts pack %d has its sprite tables outside the block; they are not used",
                             packId);
    if (chips != 0 && Inside(s, chips, ChipListHead)) {
        chipList = chips;
        // Counted once: the walk stops at the list's own count, a zero-length entry (which
        // would never advance) or an entry that runs past the block.
        const u16 listed = ks::util::loadLE16(d + chips + 4);
        u64 at = chips + ChipListHead;
        while (chipCount < listed && Inside(s, at, 5)) {
            const u8 length = d[at];
            if (length == 0 || !Inside(s, at, length)) break;
            at += length;
            ++chipCount;
        }
    } else if (chips != 0) {
        nn::diag::LogVerbose(0, "kivo: parts pack %d has its chip list outside the block; it is not used", packId);
    }
    return true;
}

bool PartsData::GetWindow(int index, PartsWindow& out) const {
    out = PartsWindow{};
    if (data == nullptr || index < 0 || index >= windowCount) return true;
    const u32 at = ks::util::loadLE32(data + 8 + 4 * u64(index));
    if (at == 0) return true;
    if (!Inside(size, at, PartsWindowHeadSize)) {
        nn::diag::LogVerbose(0, "kivo: parts pack %d window %d lies outside the block; it is taken as absent", packId,
                             index);
        return false;
    }
    const u16 count = ks::util::loadLE16(data + at);
    u64 r = at + PartsWindowHeadSize;
    for (u32 i = 0; i < count; ++i) {
        if (!Inside(size, r, PartsRecordHeadSize)) {
            nn::diag::LogVerbose(0,
                                 "kivo: parts pack %d window %d: record %u runs past the block; the window is "
                                 "taken as absent",
                                 packId, index, i);
            return false;
        }
        const u8 kind = data[r + 5];
        const u32 length = PartsRecordLength(kind);
        if (length == 0) {
            nn::diag::LogVerbose(0,
                                 "kivo: parts pack %d window %d: record %u has kind %u; the window is taken as absent",
                                 packId, index, i, kind);
            return false;
        }
        if (!Inside(size, r, length)) {
            nn::diag::LogVerbose(0,
                                 "kivo: parts pack %d window %d: record %u runs past the block; the window is "
                                 "taken as absent",
                                 packId, index, i);
            return false;
        }
        r += length;
    }
    out.head = data + at;
    out.count = count;
    out.records = data + at + PartsWindowHeadSize;
    return true;
}

bool PartsData::GetChip(u32 i, i16& chipId, u16& chipNumber) const {
    if (i >= chipCount) return false;
    u64 at = chipList + ChipListHead;
    for (u32 k = 0; k < i; ++k)
        at += data[at];
    chipId = static_cast<i16>(ks::util::loadLE16(data + at + 1));
    chipNumber = ks::util::loadLE16(data + at + 3);
    return true;
}

bool PartsData::FindChip(i16 chipId, u16& chipNumber) const {
    u64 at = chipList + ChipListHead;
    for (u32 k = 0; k < chipCount; ++k) {
        if (static_cast<i16>(ks::util::loadLE16(data + at + 1)) == chipId) {
            chipNumber = ks::util::loadLE16(data + at + 3);
            return true;
        }
        at += data[at];
    }
    return false;
}

bool PartsData::GetSprites(i16 chipId, int table, int row, int count, PartsSprite* out) const {
    if (spriteTables == 0 || row < 0 || count <= 0) return false;
    const u32 hi = (static_cast<u16>(chipId) >> 8) & 0xFF;
    const u32 lo = static_cast<u16>(chipId) & 0xFF;
    // The first-level offsets count from the section, the second-level ones from their
    // sub-section and the table offsets from their table set.
    const u64 slot = spriteTables + SpriteSectionHead + 4 * u64(hi);
    if (!Inside(size, slot, 4)) return false;
    const u32 subOffset = ks::util::loadLE32(data + slot);
    if (subOffset == 0) return false;
    const u64 sub = spriteTables + u64(subOffset);
    if (!Inside(size, sub + 4 * u64(lo), 4)) return false;
    const u32 setOffset = ks::util::loadLE32(data + sub + 4 * u64(lo));
    if (setOffset == 0) return false;
    const u64 set = sub + setOffset;
    const u64 t = table < 0 ? 0 : static_cast<u64>(table);
    if (!Inside(size, set + 2 * t, 2)) return false;
    const u64 entries = set + ks::util::loadLE16(data + set + 2 * t) + PartsSpriteSize * u64(row);
    if (!Inside(size, entries, PartsSpriteSize * u64(count))) return false;
    for (int i = 0; i < count; ++i) {
        const u8* e = data + entries + PartsSpriteSize * u64(i);
        out[i] = {ks::util::loadLE16(e), ks::util::loadLE16(e + 2), ks::util::loadLE32(e + 4)};
    }
    return true;
}

bool GetChipRecord(const PartsData& resource, i32 id, int index, int sub, PartsSprite& out) {
    if (id == 0 || sub < 0 || !resource.IsValid()) return false;
    return resource.GetSprites(static_cast<i16>(id), index < 0 ? 0 : index, sub, 1, &out);
}

bool GetChipRecords(const PartsData& resource, i32 id, int index, int sub, int count, PartsSprite* out) {
    if (count <= 0) return false;
    for (int i = 0; i < count; ++i)
        if (!GetChipRecord(resource, id, index, sub + i, out[i])) return false;
    return true;
}

} // namespace Kivo::Framework
