#pragma once
// The names of shader sets, parameter groups and shader parameters the graphics back-end finds
// by hash, each hashed once at static initialisation with the standard string hash.
#include <cstddef>

#include "common/Types.h"

namespace Ov::Graphics {

struct HashedName {
    const char* name;
    u64 hash;
};

HashedName InitHashedName(const char* name);

struct HashedNameTable {
    const HashedName* names;
    std::size_t count;
};

// In table order; a name may stand twice ("tMaskTexture").
HashedNameTable GetShaderSetNames();
HashedNameTable GetParameterGroupNames();
HashedNameTable GetShaderParameterNames();

} // namespace Ov::Graphics
