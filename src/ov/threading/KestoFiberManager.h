#pragma once
#include <deque>

#include "ks/thread/Fiber.h"
#include "ov/threading/FiberManager.h"

namespace Ov::Threading::Kesto {

constexpr i32 DefaultFiberStackSize = 4096;

class KestoFiber : public Fiber {
public:
    explicit KestoFiber(const FiberDesc& desc);
    ~KestoFiber() override;

    void SwitchIn() override;
    void SwitchToThread() override;
    void SwitchTo(Fiber& next) override;

    // False when the engine fiber or its stack could not be had; such a fiber never runs.
    bool IsValid() const { return fiber != nullptr && fiber->isValid(); }

private:
    static void Trampoline(void* self);

    ks::thread::Fiber* fiber = nullptr;
    ks::thread::FiberContext context;
};

class KestoFiberManager : public FiberManager {
public:
    KestoFiberManager() { s_instance = this; }

    bool IsEmpty() override { return fibers.empty(); }
    std::shared_ptr<Fiber> CreateFiber(const FiberDesc& desc) override;
    void AddFiber(std::shared_ptr<Fiber> fiber) override;
    void RemoveFiber(const std::shared_ptr<Fiber>& fiber) override;
    void Run() override;
    void Yield() override;

    std::size_t GetCurrentIndex() const { return current; }

private:
    std::deque<std::shared_ptr<Fiber>> fibers;
    std::size_t current = 0;
};

} // namespace Ov::Threading::Kesto
