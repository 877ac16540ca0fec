#pragma once
// A name-keyed hash map over the engine name hash. Buckets and nodes come from one pool at
// initialisation; a bit set hands out the nodes, so inserting never allocates. Names are kept
// by pointer and must outlive their nodes.
#include <cstring>

#include "common/Types.h"
#include "ks/archive/NameHash.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/memory/MemoryPool.h"

namespace ks::archive {

template <class Value> class NameMap : public ks::fnd::UnCopyable {
public:
    struct Node {
        Node* next;
        const char* name;
        Value value;
        u32 hash;
    };

    struct Bucket {
        Node* head;
        u32 count;
    };

    struct InsertResult {
        Bucket* bucket;
        Node* node; // null when the name was there already or no node was free
    };

    NameMap() = default;
    ~NameMap() { finalize(); }

    bool initialize(ks::memory::MemoryPool* pool, u32 bucketCount, u32 capacity) {
        finalize();
        if (pool == nullptr || bucketCount == 0 || capacity == 0) return false;
        buckets = static_cast<Bucket*>(pool->allocateZeroed(sizeof(Bucket) * u64(bucketCount), 16));
        nodes = static_cast<Node*>(pool->allocateZeroed(sizeof(Node) * u64(capacity), 16));
        if (buckets == nullptr || nodes == nullptr || !used.initialize(capacity, pool)) {
            this->pool = pool;
            finalize();
            return false;
        }
        this->pool = pool;
        this->bucketCount = bucketCount;
        this->capacity = capacity;
        return true;
    }

    void finalize() {
        if (pool != nullptr) {
            if (buckets != nullptr) pool->free(buckets);
            if (nodes != nullptr) pool->free(nodes);
        }
        // The node set's words come from the same pool: they go with it, not with this object.
        used.finalize();
        buckets = nullptr;
        nodes = nullptr;
        pool = nullptr;
        bucketCount = 0;
        capacity = 0;
        count = 0;
    }

    // Nothing is inserted when a node of that hash and name exists or no node is free.
    InsertResult insert(const char* name, const Value& value) {
        if (buckets == nullptr || name == nullptr) return {nullptr, nullptr};
        const u32 hash = calcNameHash(name);
        Bucket* bucket = &buckets[hash % bucketCount];
        for (Node* n = bucket->head; n != nullptr; n = n->next) {
            if (n->hash == hash && std::strcmp(n->name, name) == 0) return {bucket, nullptr};
        }
        const auto slot = used.setFirstZero(0);
        if (!slot.found) return {bucket, nullptr};
        Node* node = &nodes[slot.index];
        node->next = nullptr;
        node->name = name;
        node->value = value;
        node->hash = hash;
        Node** link = &bucket->head;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = node;
        ++bucket->count;
        ++count;
        return {bucket, node};
    }

    Node* find(const char* name) const {
        if (buckets == nullptr || name == nullptr || count == 0) return nullptr;
        const u32 hash = calcNameHash(name);
        for (Node* n = buckets[hash % bucketCount].head; n != nullptr; n = n->next) {
            if (n->hash == hash && std::strcmp(n->name, name) == 0) return n;
        }
        return nullptr;
    }

    bool remove(const char* name) {
        if (buckets == nullptr || name == nullptr) return false;
        const u32 hash = calcNameHash(name);
        Bucket* bucket = &buckets[hash % bucketCount];
        for (Node** link = &bucket->head; *link != nullptr; link = &(*link)->next) {
            Node* n = *link;
            if (n->hash != hash || std::strcmp(n->name, name) != 0) continue;
            *link = n->next;
            --bucket->count;
            --count;
            used.reset(static_cast<u32>(n - nodes));
            return true;
        }
        return false;
    }

    template <class F> void forEach(F&& f) {
        for (u32 b = 0; b < bucketCount; ++b)
            for (Node* n = buckets[b].head; n != nullptr; n = n->next)
                f(*n);
    }

    u32 getCount() const { return count; }
    u32 getCapacity() const { return capacity; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    Bucket* buckets = nullptr;
    u32 bucketCount = 0;
    Node* nodes = nullptr;
    u32 capacity = 0;
    ks::fnd::DynamicBitSet used;
    u32 count = 0;
};

} // namespace ks::archive
