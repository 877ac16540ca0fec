#include "ks/thread/Thread.h"
#include <cstring>
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemorySys.h"
#include "ks/thread/Runnable.h"

namespace ks::thread {

u64 workerCoreMask = nn::os::GetThreadAvailableCoreMask() & ~u64(1);

Thread::Thread(const ThreadDesc& desc) {
    std::memset(static_cast<void*>(&thread), 0, sizeof(thread));
    runnable = desc.runnable;
    name = desc.name;
    priority = desc.priority;
    stackSize = desc.stackSize;
    pool = desc.pool;
    if (pool == nullptr) {
        pool = ks::memory::MemorySys::getInstance().getCurrentAreaPool();
    }
    roundedStackSize = roundStackSize(stackSize);
    if (pool != nullptr && roundedStackSize != 0) {
        stack = pool->allocate(roundedStackSize, StackGranularity);
    }
    coreMask = effectiveCoreMask(desc.coreMask);
}

Thread::~Thread() {
    if (created != 0) {
        nn::os::WaitThread(&thread);
        nn::os::DestroyThread(&thread);
        created = 0;
    }
    if (stack != nullptr) {
        ks::memory::free(stack);
        stack = nullptr;
    }
}

bool Thread::start() {
    // No stack (no pool, or the pool was exhausted) is a creation failure like any other.
    if (created != 0 || stack == nullptr) {
        return false;
    }
    const nn::Result result = nn::os::CreateThread(&thread, &Thread::threadEntry, this, stack,
                                                   static_cast<std::size_t>(roundedStackSize), priority);
    if (result.IsFailure()) {
        return false;
    }
    created = 1;
    nn::os::SetThreadCoreMask(&thread, nn::os::IdealCoreDontCare, coreMask);
    if (name != nullptr) {
        nn::os::SetThreadNamePointer(&thread, name);
    }
    nn::os::StartThread(&thread);
    return true;
}

bool Thread::join() {
    if (created != 0) {
        nn::os::WaitThread(&thread);
    }
    return true;
}

void Thread::setPriority(int p) {
    priority = p;
    // Before creation the stored priority is what start hands to the platform.
    if (created != 0) {
        nn::os::ChangeThreadPriority(&thread, p);
    }
}

void Thread::threadEntry(void* argument) {
    Thread* self = static_cast<Thread*>(argument);
    self->running.store(1, std::memory_order_release);
    if (self->runnable != nullptr) {
        self->runnable->run();
    }
    self->running.store(0, std::memory_order_release);
}

void yield() { nn::os::YieldThread(); }

void sleepMicroseconds(u32 n) { nn::os::SleepThread(nn::TimeSpan::FromNanoSeconds(i64(n) * 1000)); }

} // namespace ks::thread
