// Packed file entries. The first byte picks how the rest is used, so that most runs get past
// the header checks into the decoders:
//   0: an entry of any content (byte 1 the format, bytes 2-4 the room), read as it stands;
//   1: coded data, wrapped in a well-formed deflate local header (bytes 1-3 the room);
//   2: coded data, wrapped in an LZ4 header stating the size of bytes 1-3;
//   3: plain data, packed by the writers stored, deflated and as LZ4, which must read back
//      exactly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "ov/zip/Zip.h"
#include "writers/Lz4Writer.h"
#include "writers/ZipWriter.h"

using kivo::tools::Bytes;
using kivo::tools::ZipMethod;

namespace {

u32 room(fuzz::Input& in) {
    return (in.byte() | static_cast<u32>(in.byte()) << 8 | static_cast<u32>(in.byte()) << 16) % (1u << 17);
}

void read(const Bytes& packed, u32 format, u32 capacity) {
    const Ov::Zip::PackedEntry entry{packed.empty() ? nullptr : packed.data(), packed.size(), format};
    std::vector<u8> destination(capacity);
    Ov::Zip::ReadEntry(entry, capacity != 0 ? destination.data() : nullptr, capacity);
    u64 decoded = 0;
    Ov::Zip::GetDecodedSize(entry, &decoded);
}

void roundTrip(const Bytes& plain, const Bytes& packed, u32 format) {
    const Ov::Zip::PackedEntry entry{packed.data(), packed.size(), format};
    u64 decoded = 0;
    if (!Ov::Zip::GetDecodedSize(entry, &decoded) || decoded != plain.size()) std::abort();
    std::vector<u8> out(plain.size() + 1, 0xEE);
    if (!Ov::Zip::ReadEntry(entry, out.data(), static_cast<u32>(plain.size()))) std::abort();
    if (!plain.empty() && std::memcmp(out.data(), plain.data(), plain.size()) != 0) std::abort();
    if (out[plain.size()] != 0xEE) std::abort(); // nothing past the room
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    switch (in.byte() % 4) {
    case 0: {
        const u32 format = in.byte() % 4;
        const u32 capacity = room(in);
        read(Bytes(in.data, in.data + in.size), format, capacity);
        break;
    }
    case 1: {
        const u32 capacity = room(in);
        Bytes packed = kivo::tools::zipLocalEntry({in.data, in.size}, ZipMethod::Stored);
        packed[8] = 8; // the coded data as a deflate stream
        read(packed, Ov::Zip::EntryFormatZip, capacity);
        break;
    }
    case 2: {
        const u32 stated = room(in);
        Bytes packed(8, 0);
        kivo::tools::putU32(packed, 4, stated);
        packed.insert(packed.end(), in.data, in.data + in.size);
        read(packed, Ov::Zip::EntryFormatLz4, stated);
        break;
    }
    default: {
        const Bytes plain(in.data, in.data + in.size);
        roundTrip(plain, kivo::tools::zipLocalEntry(plain, ZipMethod::Stored), Ov::Zip::EntryFormatZip);
        roundTrip(plain, kivo::tools::zipLocalEntry(plain, ZipMethod::Deflate), Ov::Zip::EntryFormatZip);
        roundTrip(plain, kivo::tools::lz4Entry(plain), Ov::Zip::EntryFormatLz4);
        break;
    }
    }
    return 0;
}
