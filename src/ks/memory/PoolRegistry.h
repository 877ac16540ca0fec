#pragma once
// The registry of top-level pools by address range, behind the release by address. Its nodes
// come from a small bootstrap pool inside the registry record itself.
#include "ks/fnd/RangeMap.h"

namespace ks::memory {

class MemoryPool;

using PoolRangeMap = ks::util::RangeMap<MemoryPool*, unsigned long>;

// Built on first use (with the bootstrap pool's own range as its first node).
PoolRangeMap& getPoolRangeMap();
MemoryPool* getRegistryBootstrapPool();

// At exit, once an area block is back with the operating system, releases of addresses inside
// it are dropped instead of touching unmapped memory.
void retireAddressRange(unsigned long start, unsigned long end);
bool isRetiredAddress(unsigned long address);

} // namespace ks::memory
