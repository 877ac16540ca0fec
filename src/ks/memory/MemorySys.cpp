#include "ks/memory/MemorySys.h"

#include <cstring>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/PoolRegistry.h"

namespace ks::memory {

MemorySys::MemorySys() {
    std::memset(&areaIds, 0xFF, sizeof(areaIds));
    // Build the registry and the area table now, ahead of whatever allocates first, so that
    // their exit-time destructors run after those of every later static.
    getPoolRangeMap();
    GetMemoryAreaTable();
}

void MemorySys::initialize(const ks::system::SystemInitParam&) {}

void MemorySys::update() {}

void MemorySys::finalize() {}

MemoryPool* MemorySys::getCurrentAreaPool() const {
    return areaIds.defaultAreaId == -1 ? nullptr : GetAreaPool(areaIds.defaultAreaId);
}

MemoryPool* MemorySys::getTempPool() const {
    return areaIds.tempAreaId == -1 ? nullptr : GetAreaPool(areaIds.tempAreaId);
}

MemoryPool* MemorySys::getDebugPool() const {
    return areaIds.debugAreaId == -1 ? nullptr : GetAreaPool(areaIds.debugAreaId);
}

void MemorySys::resetAreaSelection() {
    std::memset(&areaIds, 0xFF, sizeof(areaIds));
    areasEnabled = 0;
}

} // namespace ks::memory
