#pragma once
// Bounded views over the game's table files. Every sub-table starts with a 16-byte header
// {u32 word, i32 row count, i32 offset of row 0, i32 row stride}; rows are read in place with
// little-endian loads, and anything that would fall outside the loaded bytes reads as zero.
#include <cstring>

#include "common/Types.h"
#include "ks/util/LittleEndian.h"

namespace Kivo::Application {

using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLE64;
using ks::util::loadLEF32;
using ks::util::storeLE16;
using ks::util::storeLE32;

// The header as stored.
struct GAME_DATA_SUBTABLE {
    u32 word;
    i32 count;
    i32 row0Offset;
    i32 stride;
};
static_assert(sizeof(GAME_DATA_SUBTABLE) == 16);

// One row (or any record) inside a loaded file: reads are bounded by the file's end. The
// 64-bit offset fields that the loaders make absolute are read through Label/Pointer, which
// resolve them against the sub-table start and refuse targets outside the file.
class DataRow {
public:
    DataRow() = default;
    DataRow(const u8* row, const u8* end, const u8* tableBase = nullptr) : p_(row), end_(end), base_(tableBase) {
        if (!p_ || !end_ || p_ >= end_) p_ = end_ = nullptr;
    }

    bool valid() const { return p_ != nullptr; }
    const u8* data() const { return p_; }
    u64 available() const { return static_cast<u64>(end_ - p_); }

    u8 U8(u32 at) const { return fits(at, 1) ? p_[at] : 0; }
    i8 I8(u32 at) const { return static_cast<i8>(U8(at)); }
    u16 U16(u32 at) const { return fits(at, 2) ? loadLE16(p_ + at) : 0; }
    i16 I16(u32 at) const { return static_cast<i16>(U16(at)); }
    u32 U32(u32 at) const { return fits(at, 4) ? loadLE32(p_ + at) : 0; }
    i32 I32(u32 at) const { return static_cast<i32>(U32(at)); }
    u64 U64(u32 at) const { return fits(at, 8) ? loadLE64(p_ + at) : 0; }
    f32 F32(u32 at) const { return fits(at, 4) ? loadLEF32(p_ + at) : 0.0f; }

    // The target of the 64-bit offset at `at` (from the sub-table start), or null when the
    // row has no table, the field is outside the file or the target is. Loaded files carry a
    // zero byte past their end, so a label target is always terminated inside the block.
    const u8* Pointer(u32 at) const {
        if (!base_ || !fits(at, 8)) return nullptr;
        const u64 off = loadLE64(p_ + at);
        if (off >= static_cast<u64>(end_ - base_)) return nullptr;
        return base_ + off;
    }
    const char* Label(u32 at) const { return reinterpret_cast<const char*>(Pointer(at)); }

    // Copies `size` bytes of the row; what lies beyond the file is zero.
    void CopyTo(void* out, u32 size) const {
        const u64 n = valid() ? (available() < size ? available() : size) : 0;
        if (n) std::memcpy(out, p_, n);
        if (n < size) std::memset(static_cast<u8*>(out) + n, 0, size - n);
    }

private:
    bool fits(u32 at, u32 width) const { return p_ && static_cast<u64>(at) + width <= available(); }

    const u8* p_ = nullptr;
    const u8* end_ = nullptr;
    const u8* base_ = nullptr;
};

// A sub-table inside a loaded file.
class DataTable {
public:
    DataTable() = default;
    // The sub-table at `offset` from `file`; absent when its header does not fit.
    static DataTable At(const u8* file, u64 fileSize, u64 offset) {
        DataTable t;
        if (!file || offset > fileSize || fileSize - offset < sizeof(GAME_DATA_SUBTABLE)) return t;
        t.base_ = file + offset;
        t.end_ = file + fileSize;
        return t;
    }

    bool present() const { return base_ != nullptr; }
    const u8* base() const { return base_; }
    const u8* end() const { return end_; }
    u32 Word0() const { return present() ? loadLE32(base_) : 0; }
    // The second header word: the row count (the last valid index in a few tables).
    i32 Count() const { return present() ? static_cast<i32>(loadLE32(base_ + 4)) : 0; }
    i32 Row0Offset() const { return present() ? static_cast<i32>(loadLE32(base_ + 8)) : 0; }
    i32 Stride() const { return present() ? static_cast<i32>(loadLE32(base_ + 12)) : 0; }

    // Whether a walk over all stored rows stays inside the data: false for a stride of 0 under
    // more than one row, a negative layout, or rows that run past the end.
    bool RowsInside() const {
        if (!present()) return false;
        const i64 count = static_cast<i64>(static_cast<u32>(Count()));
        if (count == 0) return true;
        const i64 stride = Stride(), row0 = Row0Offset();
        if (row0 < 0 || stride < 0 || (stride == 0 && count > 1)) return false;
        const u64 room = static_cast<u64>(end_ - base_);
        return static_cast<u64>(row0) <= room && static_cast<u64>(count) * static_cast<u64>(stride) <= room - static_cast<u64>(row0);
    }

    // Row `index` as the data addresses it; a row outside the file is empty (reads zero).
    DataRow Row(i64 index) const {
        if (!present()) return {};
        i64 at = 0;
        if (__builtin_mul_overflow(index, static_cast<i64>(Stride()), &at) ||
            __builtin_add_overflow(at, static_cast<i64>(Row0Offset()), &at))
            return {};
        if (at < 0 || static_cast<u64>(at) >= static_cast<u64>(end_ - base_)) return {};
        return DataRow(base_ + at, end_, base_);
    }
    // Row `index`, or row 0 when the index is negative or at or beyond the row count.
    DataRow RowOrFirst(i64 index) const {
        if (index < 0 || index >= static_cast<i64>(static_cast<u32>(Count()))) return Row(0);
        return Row(index);
    }

private:
    const u8* base_ = nullptr;
    const u8* end_ = nullptr;
};

// Two tables handed out together: growth pair A (tables 67 and 68) and B (86 and 87).
struct GameDataGrowthPair {
    u8 ready = 0;
    DataTable first;
    DataTable second;
};

// A block of offsets: {u32 not read, u32 count, count u32 offsets from the block start}.
class OffsetBlock {
public:
    OffsetBlock() = default;
    static OffsetBlock At(const u8* file, u64 fileSize, u64 offset) {
        OffsetBlock b;
        if (!file || offset > fileSize || fileSize - offset < 8) return b;
        b.base_ = file + offset;
        b.end_ = file + fileSize;
        return b;
    }
    bool present() const { return base_ != nullptr; }
    // Entries whose offset word lies inside the file.
    u32 Count() const {
        if (!present()) return 0;
        const u32 stored = loadLE32(base_ + 4);
        const u64 room = (static_cast<u64>(end_ - base_) - 8) / 4;
        return stored < room ? stored : static_cast<u32>(room);
    }
    // Entry i, or an invalid row when i is beyond the count or its offset leaves the file.
    DataRow Entry(u32 i) const {
        if (i >= Count()) return {};
        const u32 off = loadLE32(base_ + 8 + 4 * static_cast<u64>(i));
        if (off >= static_cast<u64>(end_ - base_)) return {};
        return DataRow(base_ + off, end_, base_);
    }

private:
    const u8* base_ = nullptr;
    const u8* end_ = nullptr;
};

// Skips the U+F8FC tag prefix of a label or text: a 5-byte record, then 6-byte records while
// bit 0 of a record's first byte says another follows. A NUL inside the tag ends the string
// there, so a cut-off tag never walks past its terminator.
inline const char* SkipTextTag(const char* text) {
    if (!text) return text;
    const u8* p = reinterpret_cast<const u8*>(text);
    if (p[0] != 0xEF || p[1] != 0xA3 || p[2] != 0xBC) return text;
    p += 3;
    u32 length = 5;
    for (;;) {
        const u8 first = p[0];
        for (u32 i = 0; i < length; ++i)
            if (p[i] == 0) return reinterpret_cast<const char*>(p + i);
        p += length;
        if (!(first & 1)) break;
        length = 6;
    }
    return reinterpret_cast<const char*>(p);
}

} // namespace Kivo::Application
