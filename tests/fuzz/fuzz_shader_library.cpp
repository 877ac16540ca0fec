// Custom-shader libraries: the walk over shader packs, halves and group archives, each group
// built at once from its programs (no device) and its shaders given database ids.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ks/archive/TestPool.h"
#include "ks/gfx/ShaderDb.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/ShaderLibUtil.h"

namespace {

kivo::test::TestPool& pool() {
    static kivo::test::TestPool p(64u << 20);
    return p;
}

ks::gfx::ShaderGroupRef* build(void* context, u32 kind, const void* archive, u64 size) {
    auto* db = static_cast<ks::gfx::ShaderDb*>(context);
    std::string error;
    ks::gfx::ShaderGroup* g = ks::gfx::instantiateShaderGroup(kind, archive, size, pool().get(), nullptr, &error);
    if (g != nullptr) g->registerShaders(*db);
    return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ks::gfx::ShaderDb db;
    if (!db.initialize(pool().get(), 9)) return 0;
    db.setInstantiateGroup(build, &db);
    ks::gfx::ShaderLibUtil::constructCustomShaders(db, data, size, 0);
    for (const char* name : {"copy", "blur", "retro", ""})
        for (u32 stage = 0; stage < 3; ++stage)
            if (auto* g = static_cast<ks::gfx::ShaderGroup*>(db.findGroup(8, name, stage)))
                for (u32 row = 0; row < g->getBuiltCount(); ++row)
                    if (db.getShader(g->getShaderId(row)) != g->getShader(row)) __builtin_trap();
    return 0;
}
