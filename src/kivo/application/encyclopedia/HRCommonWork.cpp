#include "kivo/application/encyclopedia/HRCommonWork.h"

#include <cstring>
#include <thread>

#include "nn/diag/Log.h"
#include "ov/memory/Memory.h"

namespace Kivo::Application::HadrelReport {

namespace {

std::atomic<HRCommonWork*> g_work{nullptr};

void EmptyHolder(MenuDynamicTexture& h) {
    h.name.clear();
    h.resourceId = -1;
    h.state = MenuDynamicTexture::StateEmpty;
    h.requests.clear();
    h.texture.reset();
    h.palettes.clear();
}

} // namespace

void HRTextureSet::Reset() {
    for (MenuDynamicTexture& h : holders)
        EmptyHolder(h);
    flag = 0;
    std::memset(counters, 0, sizeof counters);
    pair[0] = 0;
    pair[1] = -1;
    values[0] = values[1] = 0;
    std::memset(table, 0, sizeof table);
}

void HRTextureSet::Release() {
    for (MenuDynamicTexture& h : holders)
        h.Release();
}

bool InitHRCommonWork(HRCommonWork& w) {
    w.values[0] = 0;
    std::memset(w.work, 0, sizeof w.work);
    for (MenuDynamicTexture& h : w.holders)
        EmptyHolder(h);
    for (Platform::CacheSlot& pool : w.pools)
        pool.Clear();
    for (HRTextureSet& set : w.textureSets)
        set.Reset();
    w.buffers[0] = w.buffers[1] = nullptr;
    w.counters[0].store(0);
    w.counters[1].store(0);
    w.values[1] = 0;
    for (Platform::CacheSlot& pool : w.pools) {
        if (pool.Init(HRCommonWork::PoolArea, HRCommonWork::PoolSlots, HRCommonWork::PoolSlotBytes, 1)) continue;
        for (Platform::CacheSlot& held : w.pools)
            held.Release();
        nn::diag::LogVerbose(0, "encyclopedia: no room for the picture pools");
        return false;
    }
    nn::diag::LogVerbose(1, "encyclopedia: the common work record is set up (2 pools of %u slots of %u bytes)",
                         HRCommonWork::PoolSlots, HRCommonWork::PoolSlotBytes);
    return true;
}

HRCommonWork* GetHRCommonWork() {
    return g_work.load(std::memory_order_acquire);
}

HRCommonWork* AcquireHRCommonWork() {
    if (HRCommonWork* w = GetHRCommonWork()) return w;
    void* block = Ov::Memory::Allocate(sizeof(HRCommonWork), 16, Ov::Memory::MS_RING,
                                       "Kivo/Application/HadrelReport/HRCommon", 0);
    if (block == nullptr) {
        nn::diag::LogVerbose(0, "encyclopedia: no room for the common work record");
        return nullptr;
    }
    std::memset(block, 0, sizeof(HRCommonWork));
    auto* made = new (block) HRCommonWork();
    if (!InitHRCommonWork(*made)) {
        made->~HRCommonWork();
        Ov::Memory::Free(block);
        return nullptr;
    }
    HRCommonWork* expected = nullptr;
    if (g_work.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    // Another thread published its record first: ours goes.
    for (Platform::CacheSlot& pool : made->pools)
        pool.Release();
    made->~HRCommonWork();
    Ov::Memory::Free(block);
    return expected;
}

void ReleaseHRCommonWork() {
    HRCommonWork* w = g_work.load(std::memory_order_acquire);
    if (w == nullptr) return;
    while (w->counters[1].load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    for (MenuDynamicTexture& h : w->holders)
        h.Release();
    for (void*& b : w->buffers) {
        if (b != nullptr) Ov::Memory::Free(b);
        b = nullptr;
    }
    w->counters[0].store(0, std::memory_order_release);
    for (HRTextureSet& set : w->textureSets)
        set.Release();
    for (Platform::CacheSlot& pool : w->pools)
        pool.Release();
    g_work.store(nullptr, std::memory_order_release);
    w->~HRCommonWork();
    Ov::Memory::Free(w);
    nn::diag::LogVerbose(1, "encyclopedia: the common work record is released");
}

} // namespace Kivo::Application::HadrelReport
