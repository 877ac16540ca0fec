#include "ks/gfx/LightSpace.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ks/fnd/Allocator.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/DrawContext.h"

namespace ks::gfx {

namespace {

bool usable(const Light* l) {
    return l != nullptr && (l->flags & 1u) != 0 && l->intensity > 0.0f &&
           (l->kind == Light::Directional || l->kind == Light::NoVolume || l->range > 0.0f);
}

template <class T> T* frameArray(ks::fnd::IAllocator* a, u64 n) {
    return a != nullptr && n != 0 ? static_cast<T*>(a->allocate(n * sizeof(T), alignof(T) < 8 ? 8 : alignof(T))) : nullptr;
}

bool push(FrameIndexList& list, u32 id) {
    if (list.count >= list.capacity) return false;
    list.items[list.count++] = id;
    return true;
}

// Higher importance first; insertion sort for short runs, the median of three as pivot and
// recursion on the smaller part keep the stack shallow.
void sortByImportance(u32* ids, f32* keys, i64 lo, i64 hi) {
    while (hi - lo >= 7) {
        const i64 mid = lo + (hi - lo) / 2;
        auto before = [&](i64 a, i64 b) { return keys[a] > keys[b]; };
        auto swapAt = [&](i64 a, i64 b) {
            std::swap(ids[a], ids[b]);
            std::swap(keys[a], keys[b]);
        };
        if (before(mid, lo)) swapAt(mid, lo);
        if (before(hi, lo)) swapAt(hi, lo);
        if (before(hi, mid)) swapAt(hi, mid);
        const f32 pivot = keys[mid];
        i64 i = lo, j = hi;
        while (i <= j) {
            while (keys[i] > pivot) ++i;
            while (keys[j] < pivot) --j;
            if (i <= j) swapAt(i++, j--);
        }
        if (j - lo < hi - i) {
            sortByImportance(ids, keys, lo, j);
            lo = i;
        } else {
            sortByImportance(ids, keys, i, hi);
            hi = j;
        }
    }
    for (i64 i = lo + 1; i <= hi; ++i)
        for (i64 k = i; k > lo && keys[k] > keys[k - 1]; --k) {
            std::swap(ids[k], ids[k - 1]);
            std::swap(keys[k], keys[k - 1]);
        }
}

} // namespace

f32 lightImportance(const Light& light, const f32 p[3]) {
    const double dx = static_cast<double>(light.position[0]) - p[0];
    const double dy = static_cast<double>(light.position[1]) - p[1];
    const double dz = static_cast<double>(light.position[2]) - p[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return static_cast<f32>((1.0 - distance / static_cast<double>(light.range)) * static_cast<double>(light.intensity));
}

std::vector<u32>* LightSpace::listOf(i32 kind) {
    switch (kind) {
    case Light::Directional: return &globalLights;
    case Light::NoVolume: return &ambientLights;
    case Light::Point:
    case Light::Spot: return &localLights;
    default: return nullptr;
    }
}

void LightSpace::addLight(u32 id, i32 kind) {
    if (std::vector<u32>* list = listOf(kind)) list->push_back(id);
}

void LightSpace::removeLight(u32 id, i32 kind) {
    if (std::vector<u32>* list = listOf(kind)) list->erase(std::remove(list->begin(), list->end(), id), list->end());
}

void LightSpace::update(DrawContext& ctx) {
    ks::fnd::IAllocator* a = ctx.frameAllocator;
    globalFrame = frameArray<u32>(a, globalLights.size());
    localFrame = frameArray<LocalEntry>(a, localLights.size());
    ambientFrame = frameArray<u32>(a, ambientLights.size());
    globalFrameCount = localFrameCount = ambientFrameCount = localCountedCount = 0;

    if (localFrame != nullptr)
        for (u32 id : localLights) {
            Light* l = getLight(id);
            if (!usable(l)) continue;
            l->update(ctx.camera, ctx.sizeFadeEnabled != 0);
            localFrame[localFrameCount++] = {id, l->culled};
            if ((l->lightFlags & 2u) == 0) ++localCountedCount;
        }
    std::partition(localFrame, localFrame + localFrameCount,
                   [](const LocalEntry& e) { return (getLight(e.id)->lightFlags & 2u) == 0; });

    // The context outlives the frame its last list came from.
    FrameIndexList& out = ctx.lights.globalLights;
    out.items = globalFrame != nullptr ? frameArray<u32>(a, globalLights.size()) : nullptr;
    out.capacity = out.items != nullptr ? static_cast<u32>(globalLights.size()) : 0;
    out.count = 0;
    if (globalFrame != nullptr) {
        for (u32 id : globalLights) {
            Light* l = getLight(id);
            if (!usable(l)) continue;
            l->update(ctx.camera, ctx.sizeFadeEnabled != 0);
            globalFrame[globalFrameCount++] = id;
            if ((l->lightFlags & 1u) != 0) ctx.mainLightId = id;
            push(out, id);
        }
    }
    if (ambientFrame != nullptr)
        for (u32 id : ambientLights)
            if (usable(getLight(id))) ambientFrame[ambientFrameCount++] = id;
}

void LightSpace::getAmbientColor(u32 groupMask, f32 out[4]) const {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (groupMask == 0) return;
    f32 intensity = 0.0f;
    for (u32 i = 0; i < ambientFrameCount; ++i) {
        const Light* l = getLight(ambientFrame[i]);
        if (l == nullptr || (l->groupMask & groupMask) == 0) continue;
        for (u32 c = 0; c < 3; ++c)
            out[c] += l->ambientColour[c];
        intensity += l->intensity;
    }
    out[3] = intensity;
}

u32 LightSpace::enumerateLights(LightContainerSet& out, const LightEnumerationDesc& d,
                                ks::fnd::IAllocator* allocator) const {
    out.globalLights.count = out.localLights.count = 0;
    u32 globals = 0;
    if ((d.flags & LightEnumerationDesc::Global) != 0 && d.globalMask != 0 && globalFrameCount != 0) {
        if (out.globalLights.capacity < globalFrameCount) {
            out.globalLights.items = frameArray<u32>(allocator, globalFrameCount);
            out.globalLights.capacity = out.globalLights.items != nullptr ? globalFrameCount : 0;
        }
        for (u32 i = 0; i < globalFrameCount; ++i) {
            const Light* l = getLight(globalFrame[i]);
            if (l != nullptr && (l->groupMask & d.globalMask) != 0) push(out.globalLights, globalFrame[i]);
        }
        globals = out.globalLights.count;
    }
    if (localFrameCount == 0) return globals;
    if (out.localLights.capacity < localFrameCount) {
        out.localLights.items = frameArray<u32>(allocator, localFrameCount);
        out.localLights.capacity = out.localLights.items != nullptr ? localFrameCount : 0;
    }
    auto offer = [&](u32 id) {
        const Light* l = getLight(id);
        if (l == nullptr || l->groupMask == 0) return;
        if ((d.flags & LightEnumerationDesc::OnlyPlainHandles) != 0 && l->handleWord != 0) return;
        if ((d.flags & LightEnumerationDesc::SphereTest) != 0) {
            const f32 dx = l->bounds[0] - d.sphere[0], dy = l->bounds[1] - d.sphere[1], dz = l->bounds[2] - d.sphere[2];
            const f32 reach = l->bounds[3] + d.sphere[3];
            if (dx * dx + dy * dy + dz * dz > reach * reach) return;
        }
        push(out.localLights, id);
    };
    if ((d.flags & LightEnumerationDesc::FirstGroup) != 0 && localCountedCount != 0) {
        for (u32 i = 0; i < localCountedCount; ++i)
            offer(localFrame[i].id);
        const u32 n = out.localLights.count;
        if ((d.flags & LightEnumerationDesc::SortByImportance) != 0 && n > 1) {
            f32* keys = frameArray<f32>(allocator, n);
            if (keys != nullptr) {
                for (u32 i = 0; i < n; ++i)
                    keys[i] = lightImportance(*getLight(out.localLights.items[i]), d.sphere);
                sortByImportance(out.localLights.items, keys, 0, static_cast<i64>(n) - 1);
            }
        }
        out.localLights.count = std::min(out.localLights.count, d.maxLocalLights);
    }
    if ((d.flags & LightEnumerationDesc::SecondGroup) != 0)
        for (u32 i = localCountedCount; i < localFrameCount; ++i)
            offer(localFrame[i].id);
    return globals + out.localLights.count;
}

} // namespace ks::gfx
