#pragma once
// Writing a whole file through the framework's file manager.
#include <string>

#include "common/Types.h"

namespace Kivo::Platform {

// Opens `path` for writing, writes the bytes and closes it; false when there is no file
// manager, the file cannot be opened or the bytes did not all reach it.
bool WriteFile(const char* path, const void* data, u64 size);
bool WriteTextFile(const char* path, const std::string& text);

} // namespace Kivo::Platform
