#include "ks/lyt/LytCommonEventHandler.h"

#include "ks/lyt/GlobalResponseEventHandler.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

namespace {

constexpr u64 ChannelPoolSize = 16u << 10;
constexpr u64 PoolHeader = 256; // the pool keeps its own record in front of what it manages

// The listener entries of the two program-wide channels stay off the process heap.
ks::memory::MemoryPool* channelPool(u8* block, const char* name) {
    ks::memory::MemoryPoolDesc desc;
    desc.memory = block;
    desc.size = ChannelPoolSize + PoolHeader;
    desc.name = name;
    desc.kind = ks::memory::MemoryPoolKindDl;
    desc.flags = ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe;
    return ks::memory::createMemoryPool(desc);
}

alignas(64) u8 commonChannelMemory[ChannelPoolSize + PoolHeader];
alignas(64) u8 globalChannelMemory[ChannelPoolSize + PoolHeader];

} // namespace

LytCommonEventTransactor& LytCommonEventTransactor::getInstance() {
    static LytCommonEventTransactor instance(channelPool(commonChannelMemory, Name));
    return instance;
}

GlobalResponseEventTransactor& GlobalResponseEventTransactor::getInstance() {
    static GlobalResponseEventTransactor instance(channelPool(globalChannelMemory, "lyt_global_response"));
    return instance;
}

} // namespace ks::lyt
