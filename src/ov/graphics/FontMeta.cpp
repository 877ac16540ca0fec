#include <cstring>

#include "ov/graphics/Font.h"

namespace Ov::Graphics {

namespace {

template <class T> bool readRaw(std::istream& in, T& value) {
    char bytes[sizeof(T)];
    if (!in.read(bytes, sizeof bytes)) return false;
    std::memcpy(&value, bytes, sizeof value);
    return true;
}

// The entries a count may ask for: no more than the bytes left hold, so a damaged count never
// becomes a large allocation or a long loop.
u32 boundedCount(std::istream& in, u32 count, u32 entryBytes, bool* cut) {
    const std::streamsize left = in.rdbuf() != nullptr ? in.rdbuf()->in_avail() : 0;
    const u64 room = left > 0 ? static_cast<u64>(left) / entryBytes : 0;
    if (count > room) {
        *cut = true;
        return static_cast<u32>(room);
    }
    return count;
}

} // namespace

bool ReadFontMeta(std::istream& in, FontMeta& meta) {
    u32 skipped = 0;
    u32 bits = 0;
    if (!readRaw(in, skipped) || !readRaw(in, bits) || !readRaw(in, meta.valueB) || !readRaw(in, meta.valueC))
        return false;
    std::memcpy(&meta.valueA, &bits, sizeof bits);

    bool cut = false;
    u32 count = 0;
    if (!readRaw(in, count)) return false;
    count = boundedCount(in, count, 8, &cut);
    for (u32 i = 0; i < count; ++i) {
        u32 code = 0;
        u16 value = 0, ignored = 0;
        if (!readRaw(in, code) || !readRaw(in, value) || !readRaw(in, ignored)) return false;
        meta.glyphIndex[code] = value;
    }
    if (cut || !readRaw(in, count)) return false;
    count = boundedCount(in, count, 8, &cut);
    for (u32 i = 0; i < count; ++i) {
        u16 first = 0, second = 0;
        i32 adjustment = 0;
        if (!readRaw(in, first) || !readRaw(in, second) || !readRaw(in, adjustment)) return false;
        meta.kerning[first][second] = adjustment;
    }
    if (cut || !readRaw(in, skipped) || !readRaw(in, count)) return false;
    count = boundedCount(in, count, 40, &cut);
    meta.glyphs.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        std::array<u32, 10> record{};
        for (u32& word : record)
            if (!readRaw(in, word)) return false;
        meta.glyphs.push_back(record);
    }
    return !cut;
}

} // namespace Ov::Graphics
