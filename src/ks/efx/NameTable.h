#pragma once
// Chained hash tables of the effect resource manager: keyed by name (models, textures) or by
// address (loaded effects), each entry holding a reference-counted value.
#include "common/Types.h"
#include "ks/fnd/IntrusiveRefCounter.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

// h = h * 33 + c over the unsigned bytes, then h + h / 32.
u32 nameTableHash(const char* name);
u32 addressTableHash(const void* address);

// A value kept by name: how many registrations use it, and what the graphics core made of it.
class NamedAsset : public ks::fnd::IntrusiveRefCounter {
public:
    static NamedAsset* create(ks::memory::MemoryPool* pool, const char* name);
    ~NamedAsset() override;
    static void operator delete(void* p);

    const char* name = nullptr; // the entry's own copy
    u32 useCount = 0;
    // The model database entry of an "mdl" entry (-1: none) and the payload it was made from;
    // the entry's use is dropped with the asset.
    i32 modelId = -1;
    const void* modelData = nullptr;
    u32 modelSize = 0;
    // The graphics system's texture of a "tex" entry (-1: none); released with the asset.
    i32 textureId = -1;
};

template <bool ByName> class HashTable {
public:
    using Key = const void*;

    struct Node {
        Node* next;
        Key key;
        ks::fnd::IntrusiveRefCounter* value;
        u32 hash;
    };
    struct Bucket {
        Node* first;
        Node* last;
        u32 count;
    };
    struct Position {
        Bucket* bucket;
        Node* node;
    };

    HashTable() = default;
    ~HashTable() { destroy(); }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    void reserve(u32 count, ks::memory::MemoryPool* allocator);
    Position find(Key key) const;
    // Holds one reference to `value`; false when the key is present or no node is left.
    bool insert(Key key, ks::fnd::IntrusiveRefCounter* value);
    // The position of the entry after the erased one ({null, null} past the end or when absent).
    Position erase(Key key);
    void clear();
    void destroy();
    // Lowers the use count of a name's entry and erases it once none is left.
    void releaseByName(const char* name);

    static u32 hashOf(Key key);

    u32 getSize() const { return size; }
    u32 getBucketCount() const { return bucketCount; }
    const Bucket* getBucket(u32 i) const { return i < bucketCount ? &buckets[i] : nullptr; }

private:
    bool matches(const Node* n, Key key, u32 hash) const;
    void releaseNode(Node* n);

    ks::memory::MemoryPool* nodeAllocator = nullptr;
    Bucket* buckets = nullptr;
    u32 bucketCount = 0;
    u32 size = 0;
};

using NameTable = HashTable<true>;
using AddressTable = HashTable<false>;
extern template class HashTable<true>;
extern template class HashTable<false>;

} // namespace ks::efx
