#pragma once
// The engine name hash, used by ARC directory records and the engine's name-keyed maps.
#include "common/Types.h"

namespace ks::archive {

// h = h * 33 + c over the bytes up to the terminating zero, then h + (h >> 5); wrapping.
constexpr u32 calcNameHash(const char* name) {
    u32 h = 0;
    if (name != nullptr) {
        for (; *name != '\0'; ++name)
            h = h * 33u + static_cast<u8>(*name);
    }
    return h + (h >> 5);
}

static_assert(calcNameHash("add") == 112440u);
static_assert(calcNameHash("") == 0u);

} // namespace ks::archive
