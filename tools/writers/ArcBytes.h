#pragma once
// Little-endian byte buffer helpers shared by the format writers.
#include <cstring>
#include <fstream>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "common/Types.h"
#include "ks/util/LittleEndian.h"

namespace kivo::tools {

using Bytes = std::vector<u8>;

inline void putU16(Bytes& out, u64 at, u16 v) {
    ks::util::storeLE16(out.data() + at, v);
}

inline void putU32(Bytes& out, u64 at, u32 v) {
    ks::util::storeLE32(out.data() + at, v);
}

inline void putU64(Bytes& out, u64 at, u64 v) {
    ks::util::storeLE64(out.data() + at, v);
}

inline void putF32(Bytes& out, u64 at, f32 v) {
    ks::util::storeLEF32(out.data() + at, v);
}

inline void appendU16(Bytes& out, u16 v) {
    out.resize(out.size() + 2);
    putU16(out, out.size() - 2, v);
}

inline void appendU32(Bytes& out, u32 v) {
    out.resize(out.size() + 4);
    putU32(out, out.size() - 4, v);
}

inline void appendBytes(Bytes& out, std::span<const u8> data) {
    out.insert(out.end(), data.begin(), data.end());
}

inline Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Four-character tag as the engine compares it: the characters in memory order, zero-padded.
inline u32 fourCC(std::string_view tag) {
    u32 v = 0;
    for (std::size_t i = 0; i < 4 && i < tag.size(); ++i)
        v |= static_cast<u32>(static_cast<u8>(tag[i])) << (8 * i);
    return v;
}

// Writes the bytes as a whole file; false when it cannot be written.
inline bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline u64 alignUp(u64 v, u64 alignment) {
    return alignment == 0 ? v : (v + alignment - 1) / alignment * alignment;
}

} // namespace kivo::tools
