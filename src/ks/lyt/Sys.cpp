#include "ks/lyt/Sys.h"

#include "ks/gfx/ShaderInstance.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

Sys::Sys() {
    for (f32& s : layerSpeeds)
        s = 1.0f;
}

Sys::~Sys() {
    releaseShaders();
}

bool Sys::initialize(const i32 params[2], ks::memory::MemoryPool* pool_) {
    releaseShaders();
    pool = pool_;
    factory.setPool(pool_);
    instanceCapacity = params[0] > 0 ? static_cast<u32>(params[0]) : 0;
    paneCapacity = params[1] > 0 ? static_cast<u32>(params[1]) : 0;
    if (pool == nullptr) return false;
    static constexpr const char* kGroups[ShaderCount] = {ShaderGroupName, WindowShaderGroupName};
    for (u32 i = 0; i < ShaderCount; ++i) {
        shaders[i] = new (pool, 16u) ks::gfx::ShaderInstance(pool);
        if (shaders[i] == nullptr) {
            releaseShaders();
            return false;
        }
        shaders[i]->addReference();
        for (u32 stage : {ks::gfx::ShaderInstance::StageVertex, ks::gfx::ShaderInstance::StageFragment})
            shaders[i]->setupFromDb(stage, kGroups[i], true, ShaderPack);
    }
    return true;
}

void Sys::releaseShaders() {
    for (ks::gfx::ShaderInstance*& s : shaders) {
        if (s != nullptr) s->releaseReference();
        s = nullptr;
    }
}

void Profiler::count(u32 Counters::*counter, u32 n) {
    if (Sys* sys = Sys::getInstance()) sys->profiler.add(counter, n);
}

} // namespace ks::lyt
