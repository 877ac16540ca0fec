#include "ks/efx/Sys.h"

#include <cmath>

#include "ks/efx/BuiltinTables.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Support.h"
#include "ks/gfx/Camera.h"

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
Sys::~Sys() = default;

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

void Sys::finalize() {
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
