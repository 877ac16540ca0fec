#pragma once
// The game's shader archive file: a scrambled block holding one zip local entry whose content
// is the custom-shader library.
#include <string>
#include <vector>

#include "common/Types.h"

namespace ks::gfx {
class ShaderDb;
}

namespace Ov::Graphics::ksGraphics {

inline constexpr const char* kShaderArchiveDirectory = "Data/Shaders/";
inline constexpr const char* kShaderArchiveFile = "Shader.dat";

struct ShaderLibraryBlob {
    void* data = nullptr;
    u32 size = 0;
};

// Descrambles the file's bytes in place, checks the zip local header (its name, extra field and
// data inside the file, the uncompressed size at byte 22) and inflates the entry into a blob of
// exactly that size, in room the shader database keeps for its life (its groups point into
// the library). False with `why` set (and no blob) when any of it fails.
bool UnpackShaderArchive(std::vector<u8>& file, ks::gfx::ShaderDb& db, ShaderLibraryBlob* out, std::string* why);

// Reads "Data/Shaders/Shader.dat" under the file manager's data root, unpacks it and registers
// its library's groups with the graphics system's shader database, built on first look-up.
// The number of groups taken; 0 with `why` naming the file and the fault.
u32 LoadShaderArchiveFile(std::string* why);

} // namespace Ov::Graphics::ksGraphics
