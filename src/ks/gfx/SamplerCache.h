#pragma once
// One sampler per distinct sampler description, counted by its users. A releasable sampler
// nobody uses waits 33 frames in the release queue before it is destroyed, so one that is
// needed again soon is revived instead of rebuilt.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class Sampler;
struct SamplerDesc;

class SamplerCache {
public:
    static constexpr u32 BucketCount = 1024;
    static constexpr u32 DefaultSamplerCount = 6;
    // Frames a released sampler survives in the queue: destroyed when its age passes this.
    static constexpr u8 MaxAge = 32;
    static constexpr u8 MaxMinFilter = 6;

    struct Keys {
        u64 key1;
        u64 key2;
        u64 hash;
    };

    SamplerCache(ks::memory::MemoryPool* pool, u32 capacity);
    ~SamplerCache();
    SamplerCache(const SamplerCache&) = delete;
    SamplerCache& operator=(const SamplerCache&) = delete;

    // The id of the description's sampler, made when there is none; one user more. -1 when the
    // minification filter is above 6, the sampler cannot be made or every id is in use (the new
    // sampler is then destroyed and nothing is inserted).
    i32 acquire(const SamplerDesc& desc, bool releasable);
    // One user less; a releasable sampler nobody uses joins the release queue. Ids without a
    // sampler are ignored.
    void release(i32 id);
    // Once per frame: every queued sampler ages by one; past MaxAge it is destroyed.
    void age();
    // Removes the sampler from the map and the id set and destroys it.
    void destroySampler(Sampler* sampler);

    Sampler* getSampler(i32 id) const;
    u32 getLiveCount() const { return liveCount; }
    u32 getCapacity() const { return capacity; }
    u32 getQueuedCount() const { return queue.count; }

    // Bytes 3 and 7 take no part in the identity.
    static Keys computeKeys(const SamplerDesc& desc);
    // The minification filter a texture samples with, from the description's filter and bit 0
    // of its sampler variant word; -1 for filters without a row (above 6).
    static i32 resolveMinFilter(u8 minFilter, u32 variantWord);

private:
    struct Node {
        Node* next;
        u64 key1;
        u64 key2;
        u64 hash;
        i32 id;
        Sampler* sampler;
    };

    Node* find(const Keys& k) const;
    void eraseNode(Node* node);
    bool unqueue(Sampler* sampler);
    void enqueue(Sampler* sampler);
    void destroyObject(Sampler* sampler);

    u32 liveCount = 0;
    ks::memory::MemoryPool* pool;
    Node* buckets[BucketCount] = {};
    struct Queue {
        Sampler* first = nullptr;
        Sampler* last = nullptr;
        u32 count = 0;
    } queue;
    Node** slots = nullptr;
    u32 capacity = 0;
    ks::fnd::DynamicBitSet ids;
};

// The graphics system's cache (Gfx singleton), or -1 / nothing without one.
i32 acquireSampler(SamplerCache* cache, const SamplerDesc& desc, bool releasable);

} // namespace ks::gfx
