#include "nn/os/Fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "nn/os/CoreMapping.h"
#include "nn/os/detail/OsInternal.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIVO_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVO_FIBER_ASAN 1
#endif
#endif
#ifdef KIVO_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
#define KIVO_FIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KIVO_FIBER_TSAN 1
#endif
#endif
#ifdef KIVO_FIBER_TSAN
// The thread sanitizer follows each fiber as a thread of its own: it must see every switch.
extern "C" {
void* __tsan_get_current_fiber(void);
void* __tsan_create_fiber(unsigned flags);
void __tsan_destroy_fiber(void* fiber);
void __tsan_switch_to_fiber(void* fiber, unsigned flags);
}
#endif

namespace nn::os {

namespace {

enum : int { StateNone = 0, StateReady = 1, StateRunning = 2, StateFinished = 3 };

// Each thread keeps its own context while one of its fibers runs.
thread_local ucontext_t t_threadContext;
thread_local FiberType* t_currentFiber = nullptr;
#ifdef KIVO_FIBER_TSAN
thread_local void* t_threadRaceContext = nullptr;
#endif

#ifdef KIVO_FIBER_ASAN
// The address sanitizer must be told about every stack switch, or it mistakes the new stack
// for an overflow of the old one.
thread_local const void* t_threadStackBottom = nullptr;
thread_local std::size_t t_threadStackSize = 0;
thread_local bool t_leavingThread = false;

void StackOf(const FiberType* fiber, const void** bottom, std::size_t* size) {
    if (fiber->hostStack != nullptr) {
        std::size_t usable = host::HostMinimumStackSize();
        *bottom = static_cast<const u8*>(fiber->hostStack) + (fiber->hostStackSize - usable);
        *size = usable;
    } else {
        *bottom = fiber->stack;
        *size = fiber->stackSize;
    }
}

void BeforeSwitch(void** fakeStack, const FiberType* target, bool leavingForGood) {
    const void* bottom = t_threadStackBottom;
    std::size_t size = t_threadStackSize;
    if (target != nullptr) StackOf(target, &bottom, &size);
    __sanitizer_start_switch_fiber(leavingForGood ? nullptr : fakeStack, bottom, size);
}

void AfterSwitch(void* fakeStack) {
    const void* bottom = nullptr;
    std::size_t size = 0;
    __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
    if (t_leavingThread) {
        t_threadStackBottom = bottom;
        t_threadStackSize = size;
        t_leavingThread = false;
    }
}
#endif

void FiberMain(unsigned int high, unsigned int low) {
#ifdef KIVO_FIBER_ASAN
    AfterSwitch(nullptr);
#endif
    // makecontext passes only ints, so the fiber's address arrives in two halves.
    auto* fiber = reinterpret_cast<FiberType*>((static_cast<uintptr_t>(high) << 32) | static_cast<uintptr_t>(low));
    FiberType* next = fiber->function(fiber->argument);
    fiber->state = StateFinished;
    SwitchToFiber(next);
    detail::Fatal("SwitchToFiber", "a finished fiber was resumed");
}

// getcontext returns twice in principle; keeping it out of InitializeFiber keeps that
// function's locals out of its reach. The context is only ever used through makecontext.
[[gnu::noinline]] bool CaptureContext(ucontext_t* context) {
    return getcontext(context) == 0;
}

void* MapHostStack(std::size_t size, std::size_t* mappedSize) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t total = size + page;
    void* p =
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    mprotect(p, page, PROT_NONE);
    *mappedSize = total;
    return p;
}

} // namespace

void InitializeFiber(FiberType* fiber, FiberFunction function, void* argument, void* stack, std::size_t stackSize,
                     int flags) {
    if (fiber == nullptr || function == nullptr || stack == nullptr || stackSize == 0) {
        detail::Fatal(__func__, "a fiber needs a function and a stack");
    }
    std::memset(static_cast<void*>(fiber), 0, sizeof(*fiber));
    fiber->function = function;
    fiber->argument = argument;
    fiber->stack = stack;
    fiber->stackSize = stackSize;
    fiber->flags = flags;

    void* base = stack;
    std::size_t size = stackSize;
    std::size_t minimum = host::HostMinimumStackSize();
    if (size < minimum) {
        std::size_t mapped = 0;
        void* mem = MapHostStack(minimum, &mapped);
        if (mem == nullptr) detail::Fatal(__func__, "no memory for a fiber stack");
        fiber->hostStack = mem;
        fiber->hostStackSize = mapped;
        base = static_cast<u8*>(mem) + (mapped - minimum);
        size = minimum;
    }

    if (!CaptureContext(&fiber->context)) detail::Fatal(__func__, "getcontext failed");
    fiber->context.uc_stack.ss_sp = base;
    fiber->context.uc_stack.ss_size = size;
    fiber->context.uc_link = nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(fiber);
    makecontext(&fiber->context, reinterpret_cast<void (*)()>(FiberMain), 2, static_cast<unsigned int>(address >> 32),
                static_cast<unsigned int>(address & 0xFFFFFFFFu));
#ifdef KIVO_FIBER_TSAN
    fiber->raceContext = __tsan_create_fiber(0);
#endif
    fiber->state = StateReady;
}

void FinalizeFiber(FiberType* fiber) {
    if (fiber == nullptr || fiber->state == StateNone) return;
    if (fiber->state == StateRunning) detail::Fatal(__func__, "finalizing a running fiber");
    if (fiber->hostStack != nullptr) munmap(fiber->hostStack, fiber->hostStackSize);
    fiber->hostStack = nullptr;
    fiber->hostStackSize = 0;
#ifdef KIVO_FIBER_TSAN
    if (fiber->raceContext != nullptr) __tsan_destroy_fiber(fiber->raceContext);
    fiber->raceContext = nullptr;
#endif
    fiber->state = StateNone;
}

void SwitchToFiber(FiberType* fiber) {
    FiberType* current = t_currentFiber;
    if (fiber == current) return;
    if (fiber != nullptr && fiber->state != StateReady) {
        detail::Fatal(__func__, fiber->state == StateRunning ? "the fiber is running on another thread"
                                                             : "the fiber is finished or not initialised");
    }
    ucontext_t* save = current != nullptr ? &current->context : &t_threadContext;
    if (current != nullptr && current->state == StateRunning) current->state = StateReady;
    t_currentFiber = fiber;
    if (fiber != nullptr) fiber->state = StateRunning;
#ifdef KIVO_FIBER_ASAN
    void* fakeStack = nullptr;
    t_leavingThread = current == nullptr;
    BeforeSwitch(&fakeStack, fiber, current != nullptr && current->state == StateFinished);
#endif
#ifdef KIVO_FIBER_TSAN
    if (current == nullptr) t_threadRaceContext = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(fiber != nullptr ? fiber->raceContext : t_threadRaceContext, 0);
#endif
    swapcontext(save, fiber != nullptr ? &fiber->context : &t_threadContext);
#ifdef KIVO_FIBER_ASAN
    AfterSwitch(fakeStack);
#endif
}

FiberType* GetCurrentFiber() {
    return t_currentFiber;
}

} // namespace nn::os
