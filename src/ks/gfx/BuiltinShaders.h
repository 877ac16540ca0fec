#pragma once
// The shader archives the program starts with. On this host they are files of the content
// rather than read-only data inside the executable.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class ShaderDb;

// Where the start-up archives lie.
inline constexpr const char* kBuiltinShaderDirectory = "rom:/shaders";

// The five archives the program starts with, in load order: the material groups of kinds 0 and
// 1 (vertex, then fragment) and the custom-shader library.
struct BuiltinShaderArchive {
    const char* file;
    u32 kind;
    bool library;
};
inline constexpr BuiltinShaderArchive kBuiltinShaderArchives[5] = {
    {"vsh.arc", 0, false},
    {"fsh.arc", 0, false},
    {"builtin_pbr_vsh.arc", 1, false},
    {"builtin_pbr_fsh.arc", 1, false},
    {"sh_misc.pac", 8, true},
};

// Loads the five archives of the directory that are there (the library's groups are built on
// their first look-up); the database keeps the bytes. An archive that cannot be read or is not
// one is logged by name and left out. The number loaded; 0 without the directory.
u32 loadBuiltinShaders(ShaderDb& db, const char* directory = kBuiltinShaderDirectory);

} // namespace ks::gfx
