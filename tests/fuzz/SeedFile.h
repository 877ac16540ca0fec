#pragma once
// Writes one seed file of a fuzz target's corpus: <dir>/<name>, the directory made as needed.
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

} // namespace kivo::fuzzseed
