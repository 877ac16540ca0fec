#pragma once
// Writes one seed file of a fuzz target's corpus: <dir>/<name>, the directory made as needed.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/ArcBytes.h"

namespace kivo::fuzzseed {

inline void put(const std::filesystem::path& dir, const std::string& name, const kivo::tools::Bytes& b) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A seed for a target that reads a kind byte and a little-endian version ahead of its input.
inline kivo::tools::Bytes withKindAndVersion(u8 kind, u32 version, const kivo::tools::Bytes& body) {
    kivo::tools::Bytes out = {kind, 0, 0, 0, 0};
    std::memcpy(&out[1], &version, 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace kivo::fuzzseed
