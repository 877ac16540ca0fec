#pragma once
// The keyed tables of the model data: a table from 64-bit keys to 32-bit values over a fixed pool
// of nodes, and a table from names to values.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class ModelKeyTable {
public:
    struct Node {
        Node* next;
        u64 key;
        u32 value;
        u64 hash;
    };
    struct Bucket {
        Node* head;
        Node* tail;
        u32 count;
    };
    struct Found {
        Bucket* bucket;
        Node* node;
    };

    ~ModelKeyTable();
    // `buckets` lists and a pool of `nodes` nodes from `pool`; false when it has no room.
    bool initialize(ks::memory::MemoryPool* pool, u32 buckets, u32 nodes);
    static u64 hashOf(u64 key) { return key + (key >> 3); }
    Found find(u64 key) const;
    // Only when absent; false when present or when the node pool is full.
    bool insert(u64 key, u32 value);
    bool erase(u64 key);
    // Every node back to the pool.
    void clear();
    u32 getCount() const { return count; }

private:
    Bucket* bucketOf(u64 hash) const { return &buckets[bucketCount != 0 ? hash % bucketCount : hash]; }

    ks::memory::MemoryPool* pool = nullptr;
    Bucket* buckets = nullptr;
    u32 bucketCount = 0;
    Node* nodes = nullptr;
    u32 nodeCount = 0;
    ks::fnd::DynamicBitSet used;
    u32 count = 0;
};

// Nodes of four words handed out from a block of 64: a free node's fourth word links the next
// free one. The block is made on first use; once its nodes are out, nodes come from the owner pool.
class ModelFreeNodePool {
public:
    struct Record {
        u64 words[3];
        Record* next;
    };
    static constexpr u32 BlockRecords = 64;

    ~ModelFreeNodePool();
    void setOwner(ks::memory::MemoryPool* pool) { owner = pool; }
    void* acquire();
    void release(void* node);
    u32 getBlockRecords() const { return records; }
    u32 getFreeCount() const;
    bool ownsBlockNode(const void* node) const {
        return block != nullptr && node >= block && node < static_cast<const void*>(block + records);
    }

private:
    void fill();

    ks::memory::MemoryPool* owner = nullptr;
    Record* block = nullptr;
    u32 records = 0;
    Record* free = nullptr;
};

class ModelNameTable {
public:
    struct Node {
        Node* next;
        const char* name; // not copied
        void* value;
        u32 key;
    };
    static_assert(sizeof(Node) <= sizeof(ModelFreeNodePool::Record));

    ~ModelNameTable();
    bool initialize(ks::memory::MemoryPool* pool, u32 buckets);
    // h = h * 33 + byte over the name (unsigned bytes), then h + (h >> 5).
    static u32 keyOf(const char* name);
    // A name already present keeps its first value; false then or without memory.
    bool insert(const char* name, void* value);
    void* find(const char* name) const;
    // False when the name is not there.
    bool erase(const char* name);
    u32 getCount() const { return count; }
    const ModelFreeNodePool& getNodePool() const { return nodePool; }

private:
    ks::memory::MemoryPool* pool = nullptr;
    ModelFreeNodePool nodePool;
    Node** buckets = nullptr;
    u32 bucketCount = 0;
    u32 count = 0;
};

} // namespace ks::gfx
