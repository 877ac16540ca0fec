#include "ks/thread/Fiber.h"
#include <cstring>
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/thread/Thread.h"

namespace ks::thread {

u64 Fiber::roundStackSize(u32 size) {
    const u64 rounded = Thread::roundStackSize(size);
    return rounded < StackGranularity ? StackGranularity : rounded;
}

Fiber::Fiber(const FiberDesc& desc) {
    std::memset(static_cast<void*>(&fiber), 0, sizeof(fiber));
    name = desc.name;
    stackSize = desc.stackSize;
    entry = desc.entry;
    ks::memory::MemoryPool* pool = desc.pool;
    if (pool == nullptr) {
        pool = ks::memory::MemorySys::getInstance().getCurrentAreaPool();
    }
    allocatedStackSize = roundStackSize(stackSize);
    if (pool != nullptr) {
        stack = pool->allocate(allocatedStackSize, StackGranularity);
    }
    if (stack != nullptr) {
        nn::os::InitializeFiber(&fiber, &Fiber::fiberEntry, this, stack, static_cast<std::size_t>(allocatedStackSize),
                                0);
    }
}

Fiber::~Fiber() {
    if (stack != nullptr) {
        nn::os::FinalizeFiber(&fiber);
        ks::memory::free(stack);
        stack = nullptr;
    }
}

void Fiber::switchTo() {
    if (stack == nullptr) {
        return;
    }
    if (nn::os::GetCurrentFiber() != &fiber) {
        nn::os::SwitchToFiber(&fiber);
    }
}

void Fiber::switchToFiber(FiberBase& other) {
    // Only fibers of this kind exist; the cast keeps the platform record private.
    Fiber& target = static_cast<Fiber&>(other);
    if (target.stack == nullptr) {
        return;
    }
    nn::os::SwitchToFiber(&target.fiber);
}

void Fiber::switchToThread() { nn::os::SwitchToFiber(nullptr); }

nn::os::FiberType* Fiber::fiberEntry(void* argument) {
    Fiber* self = static_cast<Fiber*>(argument);
    if (self->entry != nullptr) {
        self->entry(self->userPointer);
    }
    return nullptr;
}

void FiberContext::enter(FiberBase& fiber) {
    fiber.setContext(this);
    fiber.switchTo();
}

} // namespace ks::thread
