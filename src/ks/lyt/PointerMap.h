#pragma once
// A hash map keyed by a pointer value (archives, layout entries): buckets of nodes from the
// layout pool, new nodes at the tail of their bucket, hash k + (k >> 3).
#include <cstdint>
#include <new>

#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/memory/MemoryPool.h"

namespace ks::lyt {

template <class V> class PointerMap : public ks::fnd::UnCopyable {
public:
    struct Node {
        Node* next;
        const void* key;
        V value;
        u64 hash;
    };

    static u64 hashOf(const void* key) {
        const u64 k = reinterpret_cast<std::uintptr_t>(key);
        return k + (k >> 3);
    }

    PointerMap() = default;
    ~PointerMap() { finalize(); }

    bool initialize(ks::memory::MemoryPool* p, u32 buckets) {
        finalize();
        if (p == nullptr || buckets == 0) return false;
        heads = static_cast<Node**>(p->allocateZeroed(u64(buckets) * sizeof(Node*), 8));
        if (heads == nullptr) return false;
        pool = p;
        bucketCount = buckets;
        return true;
    }
    void finalize() {
        clear();
        if (heads != nullptr) pool->free(heads);
        heads = nullptr;
        bucketCount = 0;
    }
    bool isReady() const { return heads != nullptr; }

    V* find(const void* key) {
        if (heads == nullptr) return nullptr;
        const u64 h = hashOf(key);
        for (Node* n = heads[h % bucketCount]; n != nullptr; n = n->next)
            if (n->hash == h && n->key == key) return &n->value;
        return nullptr;
    }
    // Null when the pool has no room; an existing key answers its value unchanged.
    V* insert(const void* key, const V& value) {
        if (V* known = find(key)) return known;
        if (heads == nullptr) return nullptr;
        void* m = pool->allocate(sizeof(Node), alignof(Node));
        if (m == nullptr) return nullptr;
        const u64 h = hashOf(key);
        Node* n = ::new (m) Node{nullptr, key, value, h};
        Node** at = &heads[h % bucketCount];
        while (*at != nullptr)
            at = &(*at)->next;
        *at = n;
        ++count;
        return &n->value;
    }
    bool erase(const void* key) {
        if (heads == nullptr) return false;
        const u64 h = hashOf(key);
        for (Node** at = &heads[h % bucketCount]; *at != nullptr; at = &(*at)->next) {
            Node* n = *at;
            if (n->hash != h || n->key != key) continue;
            *at = n->next;
            release(n);
            return true;
        }
        return false;
    }
    void clear() {
        for (u32 b = 0; b < bucketCount; ++b)
            while (Node* n = heads[b]) {
                heads[b] = n->next;
                release(n);
            }
    }
    template <class F> void forEach(F&& f) {
        for (u32 b = 0; b < bucketCount; ++b)
            for (Node* n = heads[b]; n != nullptr; n = n->next)
                f(n->key, n->value);
    }
    u32 getCount() const { return count; }

private:
    void release(Node* n) {
        n->~Node();
        pool->free(n);
        --count;
    }

    ks::memory::MemoryPool* pool = nullptr;
    Node** heads = nullptr;
    u32 bucketCount = 0;
    u32 count = 0;
};

} // namespace ks::lyt
