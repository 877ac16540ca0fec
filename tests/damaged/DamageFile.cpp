// Damages one content file the way a reader's own checks meet it: a packed game file is
// unpacked, damaged inside and packed again at its old size, so the file layer hands the reader
// the damaged bytes instead of refusing the entry.
//   kivo_damage_file IN OUT magic TEXT        the first TEXT's bytes inverted (a wrong magic)
//   kivo_damage_file IN OUT flip TEXT AT N    N bytes from AT past the first TEXT set to 0xFF
//   kivo_damage_file IN OUT cut TEXT AT       everything from AT past the first TEXT dropped
//   kivo_damage_file IN OUT unpack            the unpacked bytes, undamaged (to look at)
// TEXT may hold \xHH escapes; A>>B is the first B after the first A; @N is the byte at offset N,
// @[N]+M the byte M past the offset that the 32-bit word at N gives. The status is 1 when TEXT
// is not found or the range runs past the end.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "kivo/platform/BlockScrambler.h"
#include "writers/CmpWriter.h"
#include "writers/ZipWriter.h"

namespace {

using kivo::tools::Bytes;

u32 Le32(const Bytes& b, size_t at) {
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

u16 Le16(const Bytes& b, size_t at) {
    return static_cast<u16>(b[at] | b[at + 1] << 8);
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::strtoul(std::string(s.substr(i + 2, 2)).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A packed game file: its method, name and payload; false when the bytes are not one.
struct Packed {
    kivo::tools::ZipMethod method = kivo::tools::ZipMethod::Stored;
    std::string name;
    Bytes payload;
};

bool Unpack(Bytes file, Packed* out) {
    Kivo::Platform::ScrambleBlock(file.data(), file.size());
    if (file.size() < kivo::tools::kZipLocalHeaderSize || Le32(file, 0) != 0x04034B50u) return false;
    const u16 method = Le16(file, 8);
    const u32 packed = Le32(file, kivo::tools::kZipCompressedSizeAt);
    const u32 size = Le32(file, kivo::tools::kZipUncompressedSizeAt);
    const size_t body = kivo::tools::kZipLocalHeaderSize + Le16(file, kivo::tools::kZipNameLengthAt) +
                        Le16(file, kivo::tools::kZipExtraLengthAt);
    if (body + packed > file.size() || (method != 0 && method != 8)) return false;
    out->name.assign(reinterpret_cast<const char*>(file.data()) + kivo::tools::kZipLocalHeaderSize,
                     Le16(file, kivo::tools::kZipNameLengthAt));
    out->method = static_cast<kivo::tools::ZipMethod>(method);
    if (method == 0) {
        out->payload.assign(file.begin() + static_cast<long>(body), file.begin() + static_cast<long>(body + packed));
        return true;
    }
    out->payload.assign(size, 0);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = file.data() + body;
    z.avail_in = packed;
    z.next_out = out->payload.data();
    z.avail_out = size;
    const int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END && z.total_out == size;
}

// The damaged payload packed as the game packs its files, at the file's old size: the file
// table holds each file's size, so the entry's extra field takes up what the payload packs
// smaller (the strongest compression that fits is taken).
bool Repack(const Bytes& payload, const Packed& packed, size_t size, Bytes* out) {
    using namespace kivo::tools;
    for (int level : {6, 9, 8, 7, 5, 4, 3, 2, 1}) {
        const Bytes body = packed.method == ZipMethod::Stored ? payload : deflateStream(payload, -15, level);
        const size_t head = kZipLocalHeaderSize + packed.name.size();
        if (head + body.size() > size || size - head - body.size() > 0xFFFF) continue;
        Bytes e(kZipLocalHeaderSize, 0);
        putU32(e, 0, 0x04034B50u);
        putU16(e, 4, 20);
        putU16(e, 8, static_cast<u16>(packed.method));
        putU32(e, 14, static_cast<u32>(crc32(0, payload.data(), static_cast<uInt>(payload.size()))));
        putU32(e, kZipCompressedSizeAt, static_cast<u32>(body.size()));
        putU32(e, kZipUncompressedSizeAt, static_cast<u32>(payload.size()));
        putU16(e, kZipNameLengthAt, static_cast<u16>(packed.name.size()));
        putU16(e, kZipExtraLengthAt, static_cast<u16>(size - head - body.size()));
        e.insert(e.end(), packed.name.begin(), packed.name.end());
        e.resize(size - body.size(), 0);
        e.insert(e.end(), body.begin(), body.end());
        Kivo::Platform::ScrambleBlock(e.data(), e.size());
        *out = std::move(e);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kivo_damage_file IN OUT magic|flip|cut|unpack [TEXT [AT [N]]]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kivo_damage_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Packed packed;
    const bool isPacked = Unpack(file, &packed);
    Bytes bytes = isPacked ? packed.payload : file;

    const std::string how = argv[3];
    if (how != "unpack") {
        if (argc < 5) return 2;
        const bool absolute = argv[4][0] == '@';
        const std::string_view spec = argv[4];
        const size_t split = spec.find(">>");
        const std::string after = split == std::string_view::npos ? std::string() : Unescape(spec.substr(0, split));
        const std::string text =
            absolute ? std::string(1, '\0') : Unescape(split == std::string_view::npos ? spec : spec.substr(split + 2));
        auto from = bytes.begin();
        if (!after.empty()) {
            from = std::search(bytes.begin(), bytes.end(), after.begin(), after.end());
            if (from != bytes.end()) from += static_cast<long>(after.size());
        }
        auto found = bytes.end();
        if (absolute) {
            char* rest = nullptr;
            size_t offset = std::strtoul(argv[4] + (argv[4][1] == '[' ? 2 : 1), &rest, 0);
            if (argv[4][1] == '[') {
                offset = offset + 4 <= bytes.size() ? Le32(bytes, offset) : bytes.size();
                if (std::strncmp(rest, "]+", 2) == 0) offset += std::strtoul(rest + 2, nullptr, 0);
            }
            found = bytes.begin() + static_cast<long>(std::min(offset, bytes.size()));
        } else {
            found = std::search(from, bytes.end(), text.begin(), text.end());
        }
        if (text.empty() || found == bytes.end()) {
            std::fprintf(stderr, "kivo_damage_file: \"%s\" is not in %s\n", argv[4], argv[1]);
            return 1;
        }
        const size_t at = static_cast<size_t>(found - bytes.begin());
        const size_t start = at + (argc > 5 ? std::strtoul(argv[5], nullptr, 0) : 0);
        const size_t count = argc > 6 ? std::strtoul(argv[6], nullptr, 0) : 0;
        if (how == "magic") {
            for (size_t i = 0; i < text.size(); ++i)
                bytes[at + i] = static_cast<u8>(~bytes[at + i]);
        } else if (how == "flip" && start + count <= bytes.size()) {
            std::memset(bytes.data() + start, 0xFF, count);
        } else if (how == "cut" && start <= bytes.size()) {
            bytes.resize(start);
        } else {
            std::fprintf(stderr, "kivo_damage_file: %s %s %zu %zu runs past the %zu bytes of %s\n", argv[3], argv[4],
                         start, count, bytes.size(), argv[1]);
            return 1;
        }
        if (isPacked && !Repack(bytes, packed, file.size(), &bytes)) {
            std::fprintf(stderr, "kivo_damage_file: %s does not pack into its %zu bytes again\n", argv[1], file.size());
            return 1;
        }
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
