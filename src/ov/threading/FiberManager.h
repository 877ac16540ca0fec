#pragma once
// The framework's cooperative fibers: one ordered list run on the main thread, one turn per
// fiber per Run.
#include <functional>
#include <memory>

#include "common/Types.h"
#include "ov/util/BasicString.h"

namespace Ov::Threading {

struct FiberDesc {
    Ov::String name;
    std::function<void()> body;
    i32 stackSize = 0; // bytes; 0 or less: 4 KiB
};

class Fiber {
public:
    explicit Fiber(const FiberDesc& desc) : name(desc.name), body(desc.body), stackSize(desc.stackSize) {}
    virtual ~Fiber() = default;
    virtual void SwitchIn() = 0;
    virtual void SwitchToThread() = 0;
    virtual void SwitchTo(Fiber& next) = 0;

    Ov::String name;
    std::function<void()> body;
    i32 stackSize;
};

class FiberManager {
public:
    FiberManager() = default;
    FiberManager(const FiberManager&) = delete;
    FiberManager& operator=(const FiberManager&) = delete;
    virtual ~FiberManager() { s_instance = nullptr; }

    virtual bool IsEmpty() = 0;
    virtual std::shared_ptr<Fiber> CreateFiber(const FiberDesc& desc) = 0;
    virtual void AddFiber(std::shared_ptr<Fiber> fiber) = 0;
    virtual void RemoveFiber(const std::shared_ptr<Fiber>& fiber) = 0;
    // From the thread: every fiber gets one turn in list order.
    virtual void Run() = 0;
    // From the running fiber: on to the next fiber, or back to the thread after the last.
    virtual void Yield() = 0;

    static FiberManager* GetInstance() { return s_instance; }

protected:
    static inline FiberManager* s_instance = nullptr;
};

} // namespace Ov::Threading
