#pragma once
#include <cstdlib>
#include <map>
#include <mutex>

#include "common/Types.h"
#include "sonk/core/Memory.h"

namespace sonk_test {

// The game's side of the engine memory: counts live blocks and can refuse the n-th request.
struct TrackingHeap {
    static TrackingHeap& Get() {
        static TrackingHeap heap;
        return heap;
    }

    static void* Allocate(std::size_t size, i32 tag) {
        TrackingHeap& h = Get();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.lastSize = size;
        h.lastTag = tag;
        ++h.requests;
        if (h.failAfter == 0) return nullptr;
        if (h.failAfter > 0) --h.failAfter;
        void* p = std::malloc(size);
        h.live[p] = size;
        return p;
    }

    static void Release(void* p) {
        TrackingHeap& h = Get();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.live.erase(p);
        std::free(p);
    }

    std::size_t LiveCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return live.size();
    }

    std::mutex mutex;
    std::map<void*, std::size_t> live;
    std::size_t lastSize = 0;
    i32 lastTag = -1;
    int requests = 0;
    int failAfter = -1; // requests still served before refusing; -1 never refuses
};

// Installs the tracking heap for one test and removes it afterwards.
struct ScopedEngineHeap {
    ScopedEngineHeap() {
        TrackingHeap::Get().failAfter = -1;
        sonk::InstallMemoryHooks(&TrackingHeap::Allocate, &TrackingHeap::Release);
    }
    ~ScopedEngineHeap() {
        TrackingHeap::Get().failAfter = -1;
        sonk::RemoveMemoryHooks();
    }
};

} // namespace sonk_test
