// Group archives with texture packs: the texture look-up over the group's own "tex" entries and
// the archives nested in its "pac" and "BMT" entries, then the same archive registered as a
// texture group and searched by name through the database. Every answer must lie inside the
// input; releasing the group leaves nothing behind.
#include <cstddef>
#include <cstdint>

#include "ks/gfx/TextureDb.h"
#include "support/RegisteredPool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const names[] = {"a", "abc", "abc.tex", "nested", "deep", ""};
    static kivo::test::RegisteredPool pool(4u << 20, "fuzz-texture-group");
    ks::gfx::TextureDb db;
    for (const char* name : names) {
        const ks::gfx::TextureDb::FindResult r = db.findRes({data, size}, name);
        if (!r.found) continue;
        const auto* b = static_cast<const uint8_t*>(r.data);
        if (b < data || b > data + size || r.size > static_cast<size_t>(data + size - b)) __builtin_trap();
    }
    const u32 start = pool->getAllocationCount();
    if (!db.initialize(pool.get())) return 0;
    const u32 before = pool->getAllocationCount();
    const bool global = (size & 1) != 0;
    const auto group = db.addResource(data, size, global);
    if (group.id != -1) {
        const ks::gfx::TextureGroupList groups{1, &group.id};
        for (const char* name : names) {
            // No factory is registered here: the search runs, nothing is made.
            const ks::gfx::TextureRequest request{nullptr, pool.get(), name, 0, &groups, {0, 0}, 0};
            if (db.findOrCreate(request) != ks::gfx::kInvalidTextureId) __builtin_trap();
        }
        db.releaseResource(group.id);
        if (db.getResourceUseCount(group.id) != 0) __builtin_trap();
    }
    // The list of global groups keeps its room until the database goes.
    if (!global && pool->getAllocationCount() != before) __builtin_trap();
    db.finalize();
    if (pool->getAllocationCount() != start) __builtin_trap();
    return 0;
}
