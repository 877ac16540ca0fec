#pragma once
// Shader archives handed to the database: the built-in group archives of kinds 0 and 1 and the
// custom-shader libraries of kind 8.
#include "common/Types.h"

namespace ks::gfx {

class ShaderDb;

// Loads one group archive and builds its group at once under `kind`; its "SARC" variant mask
// becomes the mask of the kind's registry for the archive's stage. A "cmp" block is expanded
// first and kept for the database's life. False (nothing registered) when it is no group
// archive. The bytes must outlive the database.
bool loadBuiltinArchive(ShaderDb& db, const void* data, u64 size, u32 kind);

namespace ShaderLibUtil {

// Registers every group of a custom-shader library under kind 8: the library's "bin" entries
// are shader packs, their "bin" entries halves, and every "SHG" entry of a half a group
// archive. With lazy the groups are built on their first look-up, otherwise at once. The
// number of group archives taken; a damaged part is passed over. The bytes must outlive the
// database.
u32 constructCustomShaders(ShaderDb& db, const void* library, u64 size, u32 lazy);

} // namespace ShaderLibUtil

} // namespace ks::gfx
