#include "ks/efx/Sys.h"

#include <cmath>
#include <cstring>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Support.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/GeometryRenderer.h"
#include "ks/gfx/ShaderInstance.h"
#include "ks/memory/Allocation.h"

namespace ks::efx {

void Factory::initialize(const SysInitParam& param, ks::memory::MemoryPool* pool) {
    createPools(param, pool);
}

Sys::Sys() {
    for (f32& s : layerTimeScales)
        s = 1.0f;
}

// The factory's global goes first, then the profiler's, then the system's own: the members'
// order of destruction.
Sys::~Sys() {
    releaseShaders();
}

const char* const Sys::ShaderGroupNames[ShaderGroupCount] = {"efx_particle", "efx_particle_gs", "efx_strip",
                                                              "efx_gpu", "efx_decal"};

ks::gfx::ShaderInstance* Sys::getShaderInstance(const char* groupName) const {
    if (groupName == nullptr) return nullptr;
    for (u32 i = 0; i < ShaderGroupCount; ++i)
        if (std::strcmp(groupName, ShaderGroupNames[i]) == 0) return shaders[i];
    return nullptr;
}

void Sys::releaseShaders() {
    for (ks::gfx::ShaderInstance*& s : shaders) {
        if (s != nullptr) s->releaseReference();
        s = nullptr;
    }
}

void Sys::initialize(const SysInitParam& param, ks::memory::MemoryPool* p) {
    pool = p;
    // The spline weight table exists before any effect runs.
    const f32 zero[3] = {0, 0, 0};
    f32 out[3];
    splinePoint(out, zero, zero, zero, zero, 0.0f);
    colorProductTable();
    loadBuiltinTables(BuiltinTableContainer, BuiltinTableContainerSize, p);
    Factory::initialize(param, p);
    randomSeed = InitialSeed;
}

void Sys::setUpShaders() {
    releaseShaders();
    if (pool == nullptr) return;
    for (u32 i = 0; i < ShaderGroupCount; ++i) {
        shaders[i] = new (pool, 16u) ks::gfx::ShaderInstance(pool);
        if (shaders[i] == nullptr) continue;
        shaders[i]->addReference();
        // A stage the group has no programs for stays unbound.
        for (u32 stage = 0; stage < ks::gfx::ShaderInstance::StageCount; ++stage)
            shaders[i]->setupFromDb(stage, ShaderGroupNames[i], true, ks::gfx::GeometryRenderer::ShaderKind);
    }
}

void Sys::finalize() {
    releaseShaders();
    destroyInstancePool();
    destroyNodePools();
    destroyTextureUnitPool();
    releaseBuiltinTables();
}

void Sys::acquireLock() {
    while (lock.exchange(1, std::memory_order_acquire) == 1) {
    }
}

u32 Sys::exchangeSeed() {
    acquireLock();
    const u32 s = randomSeed;
    randomSeed = randomSeed * 214013u + 2531011u;
    releaseLock();
    return s;
}

void Sys::updateFieldOfViewScale() {
    fieldOfViewScale = 1.0f;
    if (camera == nullptr || camera->fovY == referenceFieldOfView) return;
    const f32 reference = std::tan(referenceFieldOfView / 2.0f);
    if (reference == 0.0f) return;
    fieldOfViewScale = std::tan(camera->fovY / 2.0f) / reference;
}

} // namespace ks::efx
