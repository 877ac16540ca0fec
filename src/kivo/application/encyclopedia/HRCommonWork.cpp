#include "kivo/application/encyclopedia/HRCommonWork.h"

#include <cstring>

#include "nn/diag/Log.h"

namespace Kivo::Application::HadrelReport {

namespace {

void EmptyHolder(MenuDynamicTexture& h) {
    h.name.clear();
    h.resourceId = -1;
    h.textureCache.clear();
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
        if (pool.Setup(HRCommonWork::PoolArea, HRCommonWork::PoolSlots, HRCommonWork::PoolSlotBytes)) continue;
        for (Platform::CacheSlot& held : w.pools)
            (void)held.Release();
        nn::diag::LogVerbose(0, "encyclopedia: no room for the picture pools");
        return false;
    }
    nn::diag::LogVerbose(1, "encyclopedia: the common work record is set up (2 pools of %u slots of %u bytes)",
                         HRCommonWork::PoolSlots, HRCommonWork::PoolSlotBytes);
    return true;
}

} // namespace Kivo::Application::HadrelReport
