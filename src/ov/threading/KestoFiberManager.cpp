#include "ov/threading/KestoFiberManager.h"

#include <algorithm>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemorySys.h"

namespace Ov::Threading::Kesto {

namespace {

ks::memory::MemoryPool* CurrentPool() {
    return ks::memory::MemorySys::getInstance().getCurrentAreaPool();
}

} // namespace

KestoFiber::KestoFiber(const FiberDesc& desc) : Fiber(desc) {
    ks::memory::MemoryPool* pool = CurrentPool();
    ks::thread::FiberDesc engineDesc{};
    engineDesc.name = name.c_str();
    engineDesc.stackSize = static_cast<u32>(stackSize > 0 ? stackSize : DefaultFiberStackSize);
    engineDesc.entry = &KestoFiber::Trampoline;
    engineDesc.pool = pool;
    void* block = pool != nullptr ? ks::memory::allocateFromPool(pool, sizeof(ks::thread::Fiber), 4) : nullptr;
    if (block == nullptr) return;
    fiber = ::new (block) ks::thread::Fiber(engineDesc);
    fiber->setUserPointer(this);
}

KestoFiber::~KestoFiber() {
    if (fiber == nullptr) return;
    fiber->~Fiber();
    ks::memory::free(fiber);
    fiber = nullptr;
}

void KestoFiber::Trampoline(void* self) {
    // An empty body throws std::bad_function_call here, on the fiber's own stack.
    static_cast<KestoFiber*>(self)->body();
}

void KestoFiber::SwitchIn() {
    if (fiber != nullptr) context.enter(*fiber);
}

void KestoFiber::SwitchToThread() {
    if (fiber != nullptr) fiber->switchToThread();
}

void KestoFiber::SwitchTo(Fiber& next) {
    KestoFiber& target = static_cast<KestoFiber&>(next);
    if (fiber != nullptr && target.fiber != nullptr) fiber->switchToFiber(*target.fiber);
}

std::shared_ptr<Fiber> KestoFiberManager::CreateFiber(const FiberDesc& desc) {
    void* block = ks::memory::allocateFromPool(CurrentPool(), sizeof(KestoFiber), 4);
    if (block == nullptr) return nullptr;
    KestoFiber* fiber = ::new (block) KestoFiber(desc);
    return std::shared_ptr<Fiber>(fiber, [](Fiber* f) {
        f->~Fiber();
        ks::memory::free(f);
    });
}

void KestoFiberManager::AddFiber(std::shared_ptr<Fiber> fiber) {
    fibers.push_back(std::move(fiber));
}

void KestoFiberManager::RemoveFiber(const std::shared_ptr<Fiber>& fiber) {
    auto it = std::find(fibers.begin(), fibers.end(), fiber);
    if (it != fibers.end()) fibers.erase(it);
}

void KestoFiberManager::Run() {
    if (fibers.empty()) return;
    current = 0;
    fibers[current]->SwitchIn();
}

void KestoFiberManager::Yield() {
    if (fibers.empty()) return;
    if (current + 1 >= fibers.size()) {
        // Resumed later by whoever switches back in: Run or the previous fiber's Yield, each of
        // which has set `current` already. Resetting it here would misplace a last fiber that
        // the previous fiber resumed, and give that fiber two turns in the next pass.
        fibers[current]->SwitchToThread();
        return;
    }
    Fiber& self = *fibers[current];
    ++current;
    self.SwitchTo(*fibers[current]);
}

} // namespace Ov::Threading::Kesto
