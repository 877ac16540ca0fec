#include "ks/memory/PoolRegistry.h"

#include <atomic>
#include <cstring>

#include "ks/memory/MemoryPool.h"

namespace ks::memory {
namespace {

constexpr u64 BootstrapBufferSize = 4864;

struct PoolRegistry {
    alignas(16) u8 buffer[BootstrapBufferSize];
    MemoryPool* bootstrapPool = nullptr;
    PoolRangeMap map;

    PoolRegistry() {
        std::memset(buffer, 0, sizeof(buffer));
        MemoryPoolDesc desc;
        desc.memory = buffer;
        desc.size = BootstrapBufferSize;
        desc.name = "";
        desc.kind = MemoryPoolKindDl;
        desc.flags = 0;
        bootstrapPool = createMemoryPool(desc);
        map.allocator = bootstrapPool;
        if (bootstrapPool) {
            const auto start = reinterpret_cast<unsigned long>(bootstrapPool->getBase());
            map.insert(start, start + bootstrapPool->getSize(), bootstrapPool);
        }
    }
    ~PoolRegistry() { map.clear(); }
};

PoolRegistry& registry() {
    static PoolRegistry r;
    return r;
}

struct RetiredRange {
    unsigned long start;
    unsigned long end;
};
RetiredRange g_retired[128];
std::atomic<u32> g_retiredCount{0};

} // namespace

PoolRangeMap& getPoolRangeMap() {
    return registry().map;
}

MemoryPool* getRegistryBootstrapPool() {
    return registry().bootstrapPool;
}

void retireAddressRange(unsigned long start, unsigned long end) {
    const u32 n = g_retiredCount.load(std::memory_order_relaxed);
    if (n >= 128) return;
    g_retired[n] = {start, end};
    g_retiredCount.store(n + 1, std::memory_order_release);
}

bool isRetiredAddress(unsigned long address) {
    const u32 n = g_retiredCount.load(std::memory_order_acquire);
    for (u32 i = 0; i < n; ++i)
        if (g_retired[i].start <= address && address < g_retired[i].end) return true;
    return false;
}

} // namespace ks::memory
