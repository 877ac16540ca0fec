#include "ks/gfx/Gfx.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/model/ModelDb.h"
#include "ks/efx/NameTable.h"

#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"

namespace ks::efx {

u32 nameTableHash(const char* name) {
    u32 h = 0;
    for (const u8* p = reinterpret_cast<const u8*>(name); *p != 0; ++p)
        h = h * 33u + *p;
    return h + h / 32u;
}

u32 addressTableHash(const void* address) {
    const u64 a = reinterpret_cast<u64>(address);
    return static_cast<u32>(a + a / 8);
}

NamedAsset* NamedAsset::create(ks::memory::MemoryPool* pool, const char* name) {
    const std::size_t length = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(pool->allocate(length, 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, name, length);
    NamedAsset* asset = new (pool, 8u) NamedAsset();
    if (asset == nullptr) {
        pool->free(copy);
        return nullptr;
    }
    asset->name = copy;
    return asset;
}

NamedAsset::~NamedAsset() {
    if (textureId != -1) ks::gfx::releaseTextureInstance(textureId, 1);
    if (modelId != -1)
        if (ks::gfx::Gfx* gfx = ks::gfx::Gfx::getInstance(); gfx != nullptr && gfx->getModelDb() != nullptr)
            gfx->getModelDb()->release(modelId);
    ks::memory::free(const_cast<char*>(name));
}

void NamedAsset::operator delete(void* p) {
    ks::memory::free(p);
}

template <bool ByName> u32 HashTable<ByName>::hashOf(Key key) {
    if constexpr (ByName)
        return nameTableHash(static_cast<const char*>(key));
    else
        return addressTableHash(key);
}

template <bool ByName> bool HashTable<ByName>::matches(const Node* n, Key key, u32 hash) const {
    if (n->hash != hash) return false;
    if constexpr (ByName)
        return std::strcmp(static_cast<const char*>(n->key), static_cast<const char*>(key)) == 0;
    else
        return n->key == key;
}

template <bool ByName> void HashTable<ByName>::reserve(u32 count, ks::memory::MemoryPool* allocator) {
    nodeAllocator = allocator;
    if (bucketCount >= count) return;
    if (buckets != nullptr) ks::memory::free(buckets);
    buckets = nullptr;
    bucketCount = 0;
    if (allocator == nullptr || count == 0) return;
    auto* b = static_cast<Bucket*>(allocator->allocate(u64(count) * sizeof(Bucket), 16));
    if (b == nullptr) return;
    for (u32 i = 0; i < count; ++i)
        b[i] = Bucket{nullptr, nullptr, 0};
    buckets = b;
    bucketCount = count;
}

template <bool ByName> typename HashTable<ByName>::Position HashTable<ByName>::find(Key key) const {
    if (size == 0 || bucketCount == 0 || key == nullptr) return {nullptr, nullptr};
    const u32 h = hashOf(key);
    Bucket* b = &buckets[h % bucketCount];
    for (Node* n = b->first; n != nullptr; n = n->next)
        if (matches(n, key, h)) return {b, n};
    return {nullptr, nullptr};
}

template <bool ByName> bool HashTable<ByName>::insert(Key key, ks::fnd::IntrusiveRefCounter* value) {
    if (bucketCount == 0 || key == nullptr || nodeAllocator == nullptr) return false;
    if (find(key).node != nullptr) return false;
    auto* n = static_cast<Node*>(nodeAllocator->allocate(sizeof(Node), 8));
    if (n == nullptr) return false;
    const u32 h = hashOf(key);
    *n = Node{nullptr, key, value, h};
    if (value != nullptr) value->addReference();
    Bucket& b = buckets[h % bucketCount];
    if (b.last != nullptr)
        b.last->next = n;
    else
        b.first = n;
    b.last = n;
    ++b.count;
    ++size;
    return true;
}

template <bool ByName> void HashTable<ByName>::releaseNode(Node* n) {
    if (n->value != nullptr) n->value->releaseReference();
    n->value = nullptr;
    ks::memory::free(n);
}

template <bool ByName> typename HashTable<ByName>::Position HashTable<ByName>::erase(Key key) {
    const Position at = find(key);
    if (at.node == nullptr) return {nullptr, nullptr};
    Position next{at.bucket, at.node->next};
    if (next.node == nullptr) {
        next.bucket = nullptr;
        for (Bucket* b = at.bucket + 1; b < buckets + bucketCount; ++b) {
            if (b->first != nullptr) {
                next = {b, b->first};
                break;
            }
        }
    }
    Bucket& b = *at.bucket;
    Node* prev = nullptr;
    for (Node* n = b.first; n != at.node; n = n->next)
        prev = n;
    if (prev != nullptr)
        prev->next = at.node->next;
    else
        b.first = at.node->next;
    if (b.last == at.node) b.last = prev;
    --b.count;
    releaseNode(at.node);
    --size;
    return next;
}

template <bool ByName> void HashTable<ByName>::clear() {
    if (size == 0) return;
    for (u32 i = 0; i < bucketCount; ++i) {
        Node* n = buckets[i].first;
        while (n != nullptr) {
            Node* next = n->next;
            releaseNode(n);
            n = next;
        }
        buckets[i] = Bucket{nullptr, nullptr, 0};
    }
    size = 0;
}

template <bool ByName> void HashTable<ByName>::destroy() {
    clear();
    if (buckets != nullptr) ks::memory::free(buckets);
    buckets = nullptr;
    bucketCount = 0;
}

template <bool ByName> void HashTable<ByName>::releaseByName(const char* name) {
    if constexpr (ByName) {
        const Position at = find(name);
        if (at.node == nullptr) return;
        auto* asset = static_cast<NamedAsset*>(at.node->value);
        if (asset != nullptr && asset->useCount > 1) {
            --asset->useCount;
            return;
        }
        // A model leaves the graphics system's model database with the asset.
        erase(name);
    }
}

template class HashTable<true>;
template class HashTable<false>;

} // namespace ks::efx
