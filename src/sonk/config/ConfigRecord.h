#pragma once
#include <cstring>

#include "common/Types.h"

namespace sonk {

inline constexpr u32 MakeTag(const char (&s)[5]) {
    return static_cast<u32>(static_cast<u8>(s[0])) | (static_cast<u32>(static_cast<u8>(s[1])) << 8) |
           (static_cast<u32>(static_cast<u8>(s[2])) << 16) | (static_cast<u32>(static_cast<u8>(s[3])) << 24);
}

// Bytes of a sound data file from some position to the end of the image. Every load is bounds
// checked: a field that lies outside reads as 0.
class DataRecord {
public:
    DataRecord() = default;
    DataRecord(const u8* data, u32 size) : m_data(data), m_size(data != nullptr ? size : 0) {}

    explicit operator bool() const { return m_data != nullptr; }
    const u8* Data() const { return m_data; }
    u32 Size() const { return m_size; }
    bool Has(u32 offset, u32 bytes) const { return m_data != nullptr && offset <= m_size && bytes <= m_size - offset; }

    template <typename T> T Load(u32 offset) const {
        T v{};
        if (Has(offset, sizeof(T))) std::memcpy(&v, m_data + offset, sizeof(T));
        return v;
    }
    u8 U8(u32 o) const { return Load<u8>(o); }
    i8 I8(u32 o) const { return Load<i8>(o); }
    u16 U16(u32 o) const { return Load<u16>(o); }
    i16 I16(u32 o) const { return Load<i16>(o); }
    u32 U32(u32 o) const { return Load<u32>(o); }
    f32 F32(u32 o) const { return Load<f32>(o); }

    // The zero-terminated text at offset, or null when it does not end inside the image.
    const char* Text(u32 offset) const {
        if (!Has(offset, 1)) return nullptr;
        const void* end = std::memchr(m_data + offset, 0, m_size - offset);
        return end != nullptr ? reinterpret_cast<const char*>(m_data + offset) : nullptr;
    }
    // The bytes from offset on, or an empty record.
    DataRecord At(u32 offset) const {
        return Has(offset, 1) ? DataRecord(m_data + offset, m_size - offset) : DataRecord();
    }

private:
    const u8* m_data = nullptr;
    u32 m_size = 0;
};

// A table chunk: version, name length, the record-offset table's offset and the record count.
class DataChunk : public DataRecord {
public:
    DataChunk() = default;
    explicit DataChunk(const DataRecord& r) : DataRecord(r) {}

    u8 Version() const { return U8(0); }
    u16 TableOffset() const { return U16(2); }
    u16 Count() const { return U16(4); }

    // Record through the offset table; empty for an empty slot or an offset outside the image.
    DataRecord Record(u32 index) const {
        const u32 entry = TableOffset() + 4u * index;
        if (!Has(entry, 4)) return {};
        const u32 offset = U32(entry);
        if (offset == 0xFFFFFFFFu) return {};
        return At(offset);
    }
    // Record through the offset table, bounded where the next record begins (or at the chunk's
    // end), for records that carry no size of their own; empty outside the chunk.
    DataRecord BoundedRecord(i32 index) const {
        if (index < 0 || index >= Count()) return {};
        const u32 table = TableOffset();
        if (!Has(table + 4u * static_cast<u32>(index), 4)) return {};
        const u32 offset = U32(table + 4u * static_cast<u32>(index));
        if (!Has(offset, 1)) return {};
        u32 end = Size();
        for (u32 i = 0; i < Count() && Has(table + 4u * i, 4); ++i) {
            const u32 other = U32(table + 4u * i);
            if (other > offset && other < end) end = other;
        }
        return DataRecord(Data() + offset, end - offset);
    }
    // Fixed-size record stored directly at the table offset.
    DataRecord FixedRecord(u32 index, u32 recordSize) const {
        const u64 start = TableOffset() + static_cast<u64>(recordSize) * index;
        if (start > 0xFFFFFFFFu || !Has(static_cast<u32>(start), recordSize)) return {};
        return At(static_cast<u32>(start));
    }
};

// Name area behind a record's header: the name, its terminator and padding to 16 bytes.
inline u32 NameAreaSize(u8 nameLength) {
    return (static_cast<u32>(nameLength) + 16u) & ~15u;
}

} // namespace sonk
