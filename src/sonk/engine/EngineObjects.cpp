#include "sonk/engine/EngineObjects.h"

#include <atomic>

namespace sonk {

namespace {

std::atomic<EngineObjectServices*> g_services{nullptr};

} // namespace

PlayableObject::~PlayableObject() = default;
Category::~Category() = default;
EngineObjectServices::~EngineObjectServices() = default;

void SetEngineObjectServices(EngineObjectServices* services) {
    g_services.store(services, std::memory_order_release);
}

EngineObjectServices* GetEngineObjectServices() {
    return g_services.load(std::memory_order_acquire);
}

} // namespace sonk
