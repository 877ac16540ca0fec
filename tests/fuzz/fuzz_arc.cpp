// ARC archives of any content, searched with a known size: every answer must lie inside.
#include <cstddef>
#include <cstdint>

#include "ks/archive/ArchiveAccessor.h"
#include "ks/archive/NameHash.h"
#include "ks/archive/TestPool.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/TextureDb.h"

namespace {

const uint8_t* g_begin;
const uint8_t* g_end;

void checkInside(const void* p, u64 n) {
    const auto* b = static_cast<const uint8_t*>(p);
    if (p != nullptr && (b < g_begin || b > g_end || n > static_cast<u64>(g_end - b))) __builtin_trap();
}

void check(const ks::archive::FoundEntry& e) {
    checkInside(e.data, e.size);
    if (e.name != nullptr) checkInside(e.name, 1);
}

// Searches the archive again for each record's own name and id, as callers would.
class SelfSearch : public ks::archive::ArchiveAccessor::Traverser {
public:
    SelfSearch(const void* archive, u64 size) : archive(archive), size(size) {}
    bool match(const ks::archive::ArchiveRecord& r, const ks::archive::ArchiveEntryHeader& h) override {
        checkInside(r.name, r.nameLength);
        checkInside(h.payload, h.size);
        if (++seen > 16) return false;
        ks::archive::FoundEntry e{};
        for (bool exact : {true, false}) {
            ks::archive::findByName(archive, e, r.name, r.type, exact, r.group, size);
            check(e);
        }
        ks::archive::findByTypeAndId(archive, e, r.type, r.id(), r.group, size);
        check(e);
        return false;
    }
    const void* archive;
    u64 size;
    u32 seen = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_begin = data;
    g_end = data + size;
    const void* archive = data;
    ks::archive::FoundEntry e{};

    ks::archive::Traverser_counter count;
    ks::archive::ArchiveAccessor::find(archive, e, count, size);
    SelfSearch self(archive, size);
    ks::archive::ArchiveAccessor::find(archive, e, self, size);
    for (u16 i = 0; i < 3; ++i) {
        ks::archive::Traverser_type_index t(ks::archive::kTypeTex, i, 0);
        ks::archive::ArchiveAccessor::find(archive, e, t, size);
        check(e);
    }
    for (const char* name : {"a", "abc", "abc.tex", ""}) {
        ks::archive::findByName(archive, e, name, ks::archive::kTypeTex, false, 0, size);
        check(e);
    }

    ks::gfx::TextureDb textures;
    const ks::gfx::TextureDb::FindResult r = textures.findRes({archive, size}, "abc");
    if (r.found) checkInside(r.data, r.size);

    static kivo::test::TestPool pool(1u << 20);
    ks::gfx::ShaderDb shaders;
    if (shaders.initialize(pool.get(), 1, 4, 4)) shaders.registerArchive(0, archive, 0, false, size);
    return 0;
}
