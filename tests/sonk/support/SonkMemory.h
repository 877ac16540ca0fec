#pragma once
// The game's memory callbacks as a test installs them: malloc and free, with a switch that
// makes every further allocation fail.
#include <atomic>
#include <cstdlib>
#include "sonk/core/Memory.h"

namespace sonk_test {

inline std::atomic<bool>& AllocationsFail() {
    static std::atomic<bool> fail{false};
    return fail;
}

inline void* TestAllocate(std::size_t size, i32) {
    return AllocationsFail().load() ? nullptr : std::malloc(size);
}
inline void TestFree(void* block) {
    std::free(block);
}

// Installs the callbacks for one test's lifetime.
struct ScopedMemoryHooks {
    ScopedMemoryHooks() {
        AllocationsFail() = false;
        sonk::InstallMemoryHooks(&TestAllocate, &TestFree);
    }
    ~ScopedMemoryHooks() {
        AllocationsFail() = false;
        sonk::RemoveMemoryHooks();
    }
};

} // namespace sonk_test
