#pragma once
// A chained hash map of fixed bucket count whose nodes come from a memory pool, either one
// block per node or, when sized up front, from one array handed out through a free list.
#include <new>

#include "common/Types.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/memory/MemoryPool.h"

namespace ks::text::font {

template <class K, class V, class Hash> class PoolHashMap : public ks::fnd::UnCopyable {
public:
    struct Node {
        Node* next;
        K key;
        V value;
        u64 hash;
    };

    PoolHashMap() = default;
    ~PoolHashMap() { finalize(); }

    // `fixedNodes` 0: every node is its own block. False when the pool has no room.
    bool initialize(ks::memory::MemoryPool* memoryPool, u32 bucketCount, u32 fixedNodes = 0) {
        finalize();
        if (memoryPool == nullptr || bucketCount == 0) return false;
        pool = memoryPool;
        buckets = static_cast<Node**>(pool->allocateZeroed(u64(bucketCount) * sizeof(Node*), 16));
        if (buckets == nullptr) return false;
        this->bucketCount = bucketCount;
        if (fixedNodes != 0) {
            nodeBlock = static_cast<Node*>(pool->allocate(u64(fixedNodes) * sizeof(Node), 16));
            if (nodeBlock == nullptr) {
                finalize();
                return false;
            }
            for (u32 i = fixedNodes; i-- > 0;) {
                nodeBlock[i].next = freeNodes;
                freeNodes = &nodeBlock[i];
            }
        }
        return true;
    }

    void finalize() {
        clear();
        if (pool != nullptr) {
            if (buckets != nullptr) pool->free(buckets);
            if (nodeBlock != nullptr) pool->free(nodeBlock);
        }
        buckets = nullptr;
        nodeBlock = nullptr;
        freeNodes = nullptr;
        bucketCount = 0;
        count = 0;
    }

    bool isValid() const { return buckets != nullptr; }
    u32 size() const { return count; }

    V* find(const K& key) const {
        if (buckets == nullptr) return nullptr;
        const u64 h = Hash{}(key);
        for (Node* n = buckets[h % bucketCount]; n != nullptr; n = n->next)
            if (n->hash == h && n->key == key) return &n->value;
        return nullptr;
    }

    // A key already present keeps its value; false then, and when no node can be had.
    bool insert(const K& key, const V& value) {
        if (buckets == nullptr || find(key) != nullptr) return false;
        Node* n = takeNode();
        if (n == nullptr) return false;
        const u64 h = Hash{}(key);
        ::new (n) Node{buckets[h % bucketCount], key, value, h};
        buckets[h % bucketCount] = n;
        ++count;
        return true;
    }

    bool erase(const K& key) {
        if (buckets == nullptr) return false;
        const u64 h = Hash{}(key);
        for (Node** link = &buckets[h % bucketCount]; *link != nullptr; link = &(*link)->next) {
            Node* n = *link;
            if (n->hash != h || !(n->key == key)) continue;
            *link = n->next;
            giveNode(n);
            --count;
            return true;
        }
        return false;
    }

    void clear() {
        if (buckets == nullptr) return;
        for (u32 b = 0; b < bucketCount; ++b) {
            while (Node* n = buckets[b]) {
                buckets[b] = n->next;
                giveNode(n);
            }
        }
        count = 0;
    }

private:
    Node* takeNode() {
        if (nodeBlock == nullptr) return static_cast<Node*>(pool->allocate(sizeof(Node), 16));
        Node* n = freeNodes;
        if (n != nullptr) freeNodes = n->next;
        return n;
    }
    void giveNode(Node* n) {
        if (nodeBlock == nullptr) {
            pool->free(n);
            return;
        }
        n->next = freeNodes;
        freeNodes = n;
    }

    ks::memory::MemoryPool* pool = nullptr;
    Node** buckets = nullptr;
    Node* nodeBlock = nullptr;
    Node* freeNodes = nullptr;
    u32 bucketCount = 0;
    u32 count = 0;
};

} // namespace ks::text::font
