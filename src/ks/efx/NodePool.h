#pragma once
// The fixed pools of the effect runtime: one per node kind, one of instances and one of texture
// units. Objects are built once when the pools are created and reused first-in, first-out; the
// frame loop never allocates. Node and texture-unit traffic runs under the effect system's lock.
#include "common/Types.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

class Base;
class Instance;
class TextureUnit;
struct SysInitParam;

// Builds every pool from the set-up values (instances and roots: root capacity; emitters and
// groups: emitter capacity; particles: particle capacity; texture units: 16 x particles).
void createPools(const SysInitParam& param, ks::memory::MemoryPool* pool);
void destroyInstancePool();
void destroyNodePools();
void destroyTextureUnitPool();

// Under the lock; none when the kind's pool is empty or unknown.
Base* allocateNode(u64 kind);
void releaseNode(Base* node);
TextureUnit* takeTextureUnit();
void returnTextureUnit(TextureUnit* unit);
// Main thread only.
Instance* takeInstance();
void returnInstance(Instance* instance);

u32 nodeCapacity(u64 kind);
u32 nodeUsedCount(u64 kind);
u32 instanceUsedCount();
u32 textureUnitUsedCount();

// Rebuilds one node pool with `count` objects (tests size pools this way).
void createNodePool(u64 kind, ks::memory::MemoryPool* pool, u32 count);

} // namespace ks::efx
