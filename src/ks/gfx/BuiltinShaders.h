#pragma once
// The shader archives the program starts with. On this host they are the content's
// "shaders/*.arc" files rather than read-only data inside the executable.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class ShaderDb;

// Where the start-up archives lie.
inline constexpr const char* kBuiltinShaderDirectory = "rom:/shaders";
// The group kind the content's archives register under ("custom").
inline constexpr u32 kCustomShaderKind = 8;

// Registers every "*.arc" file of the directory, in name order, as a custom group of `db` and
// builds its group at once (a program the device refuses is logged by group and program, and
// the name then gives no group); the database keeps the bytes. A file that cannot be read or is
// not a shader archive is logged by name and left out. The number of archives registered; 0
// without the directory (a process with no content mounted).
u32 loadBuiltinShaders(ShaderDb& db, const char* directory = kBuiltinShaderDirectory);

} // namespace ks::gfx
