#include "sonk/core/EngineState.h"

#include <atomic>

namespace sonk {

namespace {

std::atomic<bool> g_initialized{false};

} // namespace

bool IsInitialized() {
    return g_initialized.load(std::memory_order_acquire);
}

void SetInitialized(bool initialized) {
    g_initialized.store(initialized, std::memory_order_release);
}

} // namespace sonk
