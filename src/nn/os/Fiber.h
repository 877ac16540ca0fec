#pragma once
#include <ucontext.h>
#include "common/Types.h"

namespace nn::os {

struct FiberType;
// A fiber's function returns the fiber to continue with; null returns to the thread's own context.
using FiberFunction = FiberType* (*)(void*);

enum FiberFlag {
    FiberFlag_NoStackGuard = 1,
};

struct FiberType {
    ucontext_t context;
    FiberFunction function;
    void* argument;
    void* stack;
    std::size_t stackSize;
    int flags;
    int state;       // 0 not initialised, 1 ready, 2 running, 3 finished
    void* hostStack; // the host's own stack when the given one is too small (see CoreMapping.h)
    std::size_t hostStackSize;
    void* raceContext; // the thread sanitizer's record of this fiber, in builds that have one
};

void InitializeFiber(FiberType* fiber, FiberFunction function, void* argument, void* stack, std::size_t stackSize,
                     int flags);
void FinalizeFiber(FiberType* fiber);
// Null switches back to the context of the thread that first switched into a fiber.
// Switching to a finished fiber, or to one running on another thread, stops the program.
void SwitchToFiber(FiberType* fiber);
FiberType* GetCurrentFiber();

} // namespace nn::os
