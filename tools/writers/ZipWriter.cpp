#include "writers/ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

#include "kivo/platform/BlockScrambler.h"
#include "writers/CmpWriter.h"

namespace kivo::tools {

Bytes zipLocalEntry(std::span<const u8> data, ZipMethod method, std::string_view name, std::span<const u8> extra) {
    if (name.size() > 0xFFFF || extra.size() > 0xFFFF) throw std::length_error("zip name or extra too long");
    const Bytes body = method == ZipMethod::Stored ? Bytes(data.begin(), data.end()) : deflateStream(data, -15);
    if (body.size() > 0xFFFFFFFFu || data.size() > 0xFFFFFFFFu) throw std::length_error("zip entry too large");

    Bytes out(kZipLocalHeaderSize, 0);
    putU32(out, 0, 0x04034B50u); // "PK\3\4"
    putU16(out, 4, 20);          // version needed
    putU16(out, 8, static_cast<u16>(method));
    putU32(out, 14, static_cast<u32>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
    putU32(out, kZipCompressedSizeAt, static_cast<u32>(body.size()));
    putU32(out, kZipUncompressedSizeAt, static_cast<u32>(data.size()));
    putU16(out, kZipNameLengthAt, static_cast<u16>(name.size()));
    putU16(out, kZipExtraLengthAt, static_cast<u16>(extra.size()));
    out.insert(out.end(), name.begin(), name.end());
    appendBytes(out, extra);
    appendBytes(out, body);
    return out;
}

void scrambleBlock(Bytes& block) {
    Kivo::Platform::ScrambleBlock(block.data(), block.size());
}

Bytes scrambledZipLocalEntry(std::span<const u8> data, ZipMethod method, std::string_view name,
                             std::span<const u8> extra) {
    Bytes out = zipLocalEntry(data, method, name, extra);
    scrambleBlock(out);
    return out;
}

} // namespace kivo::tools
