#pragma once
// The game's memory areas, set up once for the benchmarks that allocate from them.
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"

inline void SetupBenchMemoryAreas() {
    static const bool done = [] {
        ks::memory::MemorySys::getInstance();
        SetupMemoryAreas();
        return true;
    }();
    (void)done;
}
