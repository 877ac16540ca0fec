#include "ov/zip/Zip.h"

#include <lz4.h>
#include <zlib.h>

#include <climits>
#include <cstring>

#include "ks/util/LittleEndian.h"

namespace Ov::Zip {
namespace {

using ks::util::loadLE16;
using ks::util::loadLE32;

constexpr u64 kLocalHeaderSize = 30;
constexpr u64 kLz4HeaderSize = 8;

struct ZipLocal {
    u16 method;
    u32 compressedSize;
    u32 uncompressedSize;
    const u8* body; // the entry data after the name and the extra field
};

// The local header and where its data starts, or false when the header, its name and extra
// field or the compressed data run past the entry.
bool parseLocal(const PackedEntry& e, ZipLocal* out) {
    if (e.data == nullptr || e.size < kLocalHeaderSize) return false;
    const u8* p = static_cast<const u8*>(e.data);
    out->method = loadLE16(p + 8);
    out->compressedSize = loadLE32(p + 18);
    out->uncompressedSize = loadLE32(p + 22);
    const u64 bodyAt = kLocalHeaderSize + loadLE16(p + 26) + loadLE16(p + 28);
    if (bodyAt > e.size || out->compressedSize > e.size - bodyAt) return false;
    out->body = p + bodyAt;
    return true;
}

bool inflateRaw(const ZipLocal& z, void* destination, u32 capacity) {
    z_stream s{};
    s.next_in = const_cast<Bytef*>(z.body);
    s.avail_in = z.compressedSize;
    s.next_out = static_cast<Bytef*>(destination);
    s.avail_out = capacity;
    if (inflateInit2(&s, -15) != Z_OK) return false;
    const int r = inflate(&s, Z_NO_FLUSH);
    const bool roomLeft = s.avail_out != 0;
    inflateEnd(&s);
    if (r == Z_STREAM_END) return true;
    // Running out of room stops at the capacity and counts as done; running out of input
    // with room left means the entry was cut short.
    return r == Z_OK && !roomLeft;
}

} // namespace

bool GetDecodedSize(const PackedEntry& entry, u64* size) {
    if (size == nullptr) return false;
    if (entry.format == EntryFormatZip) {
        ZipLocal z;
        if (!parseLocal(entry, &z)) return false;
        *size = z.uncompressedSize;
        return true;
    }
    if (entry.format == EntryFormatLz4) {
        if (entry.data == nullptr || entry.size < kLz4HeaderSize) return false;
        *size = loadLE32(static_cast<const u8*>(entry.data) + 4);
        return true;
    }
    return false;
}

bool ReadWholeEntry(const PackedEntry& entry, void* destination, u32 size) {
    ZipLocal z;
    if (entry.format != EntryFormatZip || (destination == nullptr && size != 0) || !parseLocal(entry, &z)) return false;
    if (z.method == 0) {
        if (z.compressedSize != size) return false;
        if (size != 0) std::memcpy(destination, z.body, size);
        return true;
    }
    if (z.method != 8) return false;
    z_stream s{};
    s.next_in = const_cast<Bytef*>(z.body);
    s.avail_in = z.compressedSize;
    s.next_out = static_cast<Bytef*>(destination);
    s.avail_out = size;
    if (inflateInit2(&s, -15) != Z_OK) return false;
    int r = inflate(&s, Z_FINISH);
    // A stream longer than stated fills the room first: one spare byte tells it apart.
    if (r == Z_BUF_ERROR && s.avail_out == 0) {
        u8 spare = 0;
        s.next_out = &spare;
        s.avail_out = 1;
        r = inflate(&s, Z_FINISH);
        r = r == Z_STREAM_END && s.avail_out == 1 ? Z_STREAM_END : Z_DATA_ERROR;
    }
    const bool whole = r == Z_STREAM_END && s.total_out == size;
    inflateEnd(&s);
    return whole;
}

bool ReadEntry(const PackedEntry& entry, void* destination, u32 capacity) {
    if (destination == nullptr && capacity != 0) return false;

    if (entry.format == EntryFormatZip) {
        ZipLocal z;
        if (!parseLocal(entry, &z)) return false;
        if (z.method == 0) {
            if (z.compressedSize > capacity) return false;
            if (z.compressedSize != 0) std::memcpy(destination, z.body, z.compressedSize);
            return true;
        }
        return inflateRaw(z, destination, capacity);
    }

    if (entry.format == EntryFormatLz4) {
        if (entry.data == nullptr || entry.size < kLz4HeaderSize) return false;
        const u8* p = static_cast<const u8*>(entry.data);
        const u64 blockSize = entry.size - kLz4HeaderSize;
        if (blockSize > static_cast<u64>(INT_MAX)) return false;
        const int room = capacity > static_cast<u32>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(p + kLz4HeaderSize),
                                          static_cast<char*>(destination), static_cast<int>(blockSize), room);
        return n >= 0 && static_cast<u32>(n) == loadLE32(p + 4);
    }

    return false;
}

} // namespace Ov::Zip
