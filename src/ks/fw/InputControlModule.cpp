#include "ks/fw/InputControlModule.h"

#include <new>

#include "ks/memory/MemoryPool.h"
#include "ks/peripheral/InputManager.h"
#include "ks/system/TimeSys.h"

namespace ks::fw {

namespace {
void deleteManager(ks::memory::MemoryPool* pool, ks::peripheral::InputManager*& manager) {
    if (manager == nullptr) return;
    manager->~InputManager();
    pool->free(manager);
    manager = nullptr;
}
} // namespace

InputControlModule::InputControlModule(const InputControlModuleDesc& desc)
    : config{desc.playerCount, desc.options}, pool(desc.pool) {
    name = "inputControlModule";
}

InputControlModule::~InputControlModule() {
    deleteManager(pool, inputManager);
}

void InputControlModule::initialize() {
    void* mem = pool != nullptr ? pool->allocate(sizeof(ks::peripheral::InputManager), 16) : nullptr;
    // The earlier manager goes first: the sampler's singletons and its vibration driver exist once.
    deleteManager(pool, inputManager);
    if (mem == nullptr) return;
    inputManager = new (mem) ks::peripheral::InputManager(pool, &config, 0);
}

void InputControlModule::finalize() {
    deleteManager(pool, inputManager);
}

void InputControlModule::beginFrame() {
    if (autoUpdate == 0 || updateMask == 0 || inputManager == nullptr) return;
    inputManager->update(updateMask, ks::system::TimeSys::getInstance().deltaSeconds);
}

} // namespace ks::fw
