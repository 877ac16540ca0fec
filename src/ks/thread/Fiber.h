#pragma once
#include "common/Types.h"
#include "nn/os/Fiber.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::thread {

class FiberContext;

using FiberEntry = void (*)(void* userPointer);

struct FiberDesc {
    const char* name;
    u32 stackSize; // rounded up to 4 KiB, at least 4 KiB
    FiberEntry entry;
    ks::memory::MemoryPool* pool; // null takes the current area's pool
};

class FiberBase {
public:
    virtual ~FiberBase() = default;
    // Switches into this fiber unless it is already the current one.
    virtual void switchTo() = 0;
    virtual void switchToFiber(FiberBase& other) = 0;
    // Back to the context of the thread that first switched into a fiber.
    virtual void switchToThread() = 0;

    const char* getName() const { return name; }
    u32 getRequestedStackSize() const { return stackSize; }
    FiberContext* getContext() const { return context; }
    void setContext(FiberContext* c) { context = c; }
    void* getUserPointer() const { return userPointer; }
    // The owner sets it before the first switch; the entry receives it.
    void setUserPointer(void* p) { userPointer = p; }

protected:
    FiberBase() = default;
    FiberBase(const FiberBase&) = delete;
    FiberBase& operator=(const FiberBase&) = delete;

    const char* name = nullptr;
    u32 stackSize = 0;
    FiberContext* context = nullptr;
    void* userPointer = nullptr;
};

class Fiber : public FiberBase {
public:
    explicit Fiber(const FiberDesc& desc);
    ~Fiber() override;

    void switchTo() override;
    void switchToFiber(FiberBase& other) override;
    void switchToThread() override;

    // False when no stack could be had; such a fiber is never entered.
    bool isValid() const { return stack != nullptr; }
    u64 getStackSize() const { return allocatedStackSize; }
    void* getStack() const { return stack; }
    nn::os::FiberType* getPlatformFiber() { return &fiber; }

    static u64 roundStackSize(u32 size);

private:
    static nn::os::FiberType* fiberEntry(void* argument);

    nn::os::FiberType fiber;
    FiberEntry entry = nullptr;
    void* stack = nullptr;
    u64 allocatedStackSize = 0;
};

class FiberContext {
public:
    virtual ~FiberContext() = default;
    // Remembers this context in the fiber and switches into it.
    virtual void enter(FiberBase& fiber);
};

} // namespace ks::thread
