#pragma once
// The render device of the graphics benchmarks, brought up as the game does: a 48 MiB graphics
// pool and a reserved (not committed) 984 MiB "vram" range for the device's pools.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/MemoryPool.h"

namespace kivo::bench {

// The graphics pool, or null (with the reason printed) when the device did not start.
inline ks::memory::MemoryPool* BringUpBenchDevice() {
    const u64 graphicsSize = 48ull << 20, vramSize = 984ull << 20;
    ks::memory::MemoryPoolDesc g;
    g.memory = std::aligned_alloc(4096, graphicsSize);
    g.size = graphicsSize;
    g.name = "gfx";
    g.flags = ks::memory::PoolAttrRegistered;
    ks::memory::MemoryPool* graphics = ks::memory::createMemoryPool(g);
    ks::memory::MemoryPoolDesc v;
    v.memory = mmap(nullptr, vramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    v.size = vramSize;
    v.name = "vram";
    ks::gfx::GfxInitParam param;
    param.devicePool = ks::memory::createMemoryPool(v);
    param.uploadSizes[0] = param.uploadSizes[1] = 0x40000;
    ks::gfx::RenderDev& d = ks::gfx::RenderDev::getInstance();
    d.initialize(graphics, nullptr, nullptr, 0, param);
    if (!d.isReady()) {
        std::fprintf(stderr, "%s\n", d.getStartupError());
        return nullptr;
    }
    return graphics;
}

} // namespace kivo::bench
