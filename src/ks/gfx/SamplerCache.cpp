#include "ks/gfx/SamplerCache.h"

#include <cstring>
#include <new>

#include "ks/gfx/RenderDev.h"
#include "ks/gfx/Sampler.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

namespace {

u32 word(const SamplerDesc& d, u32 offset) {
    u32 v;
    std::memcpy(&v, reinterpret_cast<const u8*>(&d) + offset, 4);
    return v;
}

constexpr u8 kDefaultBytes[SamplerCache::DefaultSamplerCount][8] = {
    {1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 1, 0, 0}, {5, 1, 0, 0, 0, 0, 0, 0},
    {5, 1, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 0, 0},
};
// The border word of the default samplers.
constexpr u32 kDefaultBorderWord = 0;

constexpr i8 kMinFilterTable[7][2] = {{0, 2}, {1, 5}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {6, 6}};

} // namespace

SamplerCache::Keys SamplerCache::computeKeys(const SamplerDesc& d) {
    const u8* b = reinterpret_cast<const u8*>(&d);
    Keys k;
    k.key1 = (u64{word(d, 8)} << 32) | b[1] | (u64{b[0]} << 4) | (u64{b[2]} << 8) | (u64{b[4]} << 16) |
             (u64{b[5]} << 20) | (u64{b[6]} << 24);
    k.key2 = word(d, 12);
    k.hash = (k.key1 % 3) | k.key2;
    return k;
}

i32 SamplerCache::resolveMinFilter(u8 minFilter, u32 variantWord) {
    if (minFilter > MaxMinFilter) return -1;
    return kMinFilterTable[minFilter][variantWord & 1];
}

SamplerCache::SamplerCache(ks::memory::MemoryPool* p, u32 cap) : pool(p) {
    if (pool == nullptr || cap == 0) return;
    slots = static_cast<Node**>(pool->allocateZeroed(sizeof(Node*) * u64{cap}, 8));
    if (slots == nullptr) return;
    if (!ids.initialize(cap, pool)) {
        pool->free(slots);
        slots = nullptr;
        return;
    }
    capacity = cap;
    for (const auto& bytes : kDefaultBytes) {
        SamplerDesc d;
        d.minFilter = bytes[0];
        d.magFilter = bytes[1];
        d.maxAnisotropy = bytes[2];
        d.reserved0 = bytes[3];
        std::memcpy(d.wrap, bytes + 4, 3);
        d.reserved1 = bytes[7];
        d.lodBias = 0.0f;
        std::memcpy(d.border, &kDefaultBorderWord, 4);
        acquire(d, false);
    }
}

SamplerCache::~SamplerCache() {
    for (Node*& head : buckets) {
        while (Node* n = head) {
            head = n->next;
            n->sampler->queued = 0;
            RenderDev::getInstance().registerSampler(n->id, nullptr);
            destroyObject(n->sampler);
            pool->free(n);
        }
    }
    queue = Queue{};
    if (slots != nullptr) pool->free(slots);
    slots = nullptr;
}

SamplerCache::Node* SamplerCache::find(const Keys& k) const {
    for (Node* n = buckets[k.hash % BucketCount]; n != nullptr; n = n->next)
        if (n->hash == k.hash && n->key1 == k.key1 && n->key2 == k.key2) return n;
    return nullptr;
}

i32 SamplerCache::acquire(const SamplerDesc& desc, bool releasable) {
    if (slots == nullptr || desc.minFilter > MaxMinFilter) return -1;
    const Keys k = computeKeys(desc);
    if (Node* n = find(k)) {
        Sampler* s = n->sampler;
        if (s->queued) {
            unqueue(s);
            s->queued = 0;
        }
        s->age = 0;
        ++s->users;
        return n->id;
    }
    const ks::fnd::BitSet::SearchResult free = ids.findFirstZero(0);
    if (!free.found || free.index >= capacity) return -1;
    void* nodeMemory = pool->allocate(sizeof(Node), 8);
    if (nodeMemory == nullptr) return -1;
    void* samplerMemory = pool->allocate(sizeof(Sampler), 16);
    if (samplerMemory == nullptr) {
        pool->free(nodeMemory);
        return -1;
    }
    Sampler* s = ::new (samplerMemory) Sampler(desc);
    const i32 id = static_cast<i32>(free.index);
    ids.set(free.index);
    s->users = 1;
    s->releasable = releasable ? 1 : 0;
    Node* n = ::new (nodeMemory) Node{buckets[k.hash % BucketCount], k.key1, k.key2, k.hash, id, s};
    buckets[k.hash % BucketCount] = n;
    slots[id] = n;
    ++liveCount;
    RenderDev::getInstance().registerSampler(id, s);
    return id;
}

Sampler* SamplerCache::getSampler(i32 id) const {
    if (id < 0 || static_cast<u32>(id) >= capacity || slots[id] == nullptr) return nullptr;
    return slots[id]->sampler;
}

void SamplerCache::release(i32 id) {
    Sampler* s = getSampler(id);
    if (s == nullptr || s->users == 0) return;
    if (--s->users == 0 && s->releasable) enqueue(s);
}

void SamplerCache::enqueue(Sampler* s) {
    s->next = nullptr;
    if (queue.last != nullptr)
        queue.last->next = s;
    else
        queue.first = s;
    queue.last = s;
    ++queue.count;
    s->queued = 1;
    s->age = 0;
}

bool SamplerCache::unqueue(Sampler* s) {
    Sampler* prev = nullptr;
    for (Sampler* q = queue.first; q != nullptr; prev = q, q = q->next) {
        if (q != s) continue;
        (prev != nullptr ? prev->next : queue.first) = q->next;
        if (queue.last == q) queue.last = prev;
        q->next = nullptr;
        --queue.count;
        return true;
    }
    return false;
}

void SamplerCache::age() {
    Sampler* s = queue.first;
    while (s != nullptr) {
        Sampler* next = s->next;
        if (++s->age > MaxAge) {
            unqueue(s);
            s->queued = 0;
            destroySampler(s);
        }
        s = next;
    }
}

void SamplerCache::eraseNode(Node* node) {
    Node** link = &buckets[node->hash % BucketCount];
    while (*link != nullptr && *link != node)
        link = &(*link)->next;
    if (*link == node) *link = node->next;
}

void SamplerCache::destroySampler(Sampler* s) {
    if (s == nullptr) return;
    if (Node* n = find(computeKeys(s->getDescription())); n != nullptr && n->sampler == s) {
        slots[n->id] = nullptr;
        ids.reset(static_cast<u32>(n->id));
        RenderDev::getInstance().registerSampler(n->id, nullptr);
        eraseNode(n);
        pool->free(n);
    }
    if (s->queued) {
        unqueue(s);
        s->queued = 0;
    }
    destroyObject(s);
}

void SamplerCache::destroyObject(Sampler* s) {
    s->~Sampler();
    pool->free(s);
    --liveCount;
}

i32 acquireSampler(SamplerCache* cache, const SamplerDesc& desc, bool releasable) {
    return cache != nullptr ? cache->acquire(desc, releasable) : -1;
}

} // namespace ks::gfx
