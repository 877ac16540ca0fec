#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

namespace test_support {

// A scratch path of this process: two builds testing at once must not share one.
inline std::filesystem::path ScratchPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
}

} // namespace test_support
