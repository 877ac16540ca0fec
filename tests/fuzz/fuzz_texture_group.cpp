// Group archives with texture packs: the texture look-up over the group's own "tex" entries and
// the archives nested in its "pac" and "BMT" entries. Every answer must lie inside the input.
#include <cstddef>
#include <cstdint>

#include "ks/gfx/TextureDb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ks::gfx::TextureDb db;
    for (const char* name : {"a", "abc", "abc.tex", "nested", "deep", ""}) {
        const ks::gfx::TextureDb::FindResult r = db.findRes({data, size, {0, 0}}, name);
        if (!r.found) continue;
        const auto* b = static_cast<const uint8_t*>(r.data);
        if (b < data || b > data + size || r.size > static_cast<size_t>(data + size - b)) __builtin_trap();
    }
    return 0;
}
