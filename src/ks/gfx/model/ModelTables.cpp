#include "ks/gfx/model/ModelTables.h"

#include <cstring>

#include "ks/archive/NameHash.h"
#include "ks/memory/MemoryPool.h"

namespace ks::gfx {

ModelKeyTable::~ModelKeyTable() {
    if (buckets != nullptr) pool->free(buckets);
    if (nodes != nullptr) pool->free(nodes);
}

bool ModelKeyTable::initialize(ks::memory::MemoryPool* p, u32 b, u32 n) {
    if (p == nullptr || b == 0 || n == 0) return false;
    // A second call starts afresh.
    if (buckets != nullptr) pool->free(buckets);
    if (nodes != nullptr) pool->free(nodes);
    buckets = nullptr;
    nodes = nullptr;
    bucketCount = nodeCount = count = 0;
    pool = p;
    buckets = static_cast<Bucket*>(p->allocateZeroed(sizeof(Bucket) * u64{b}, 16));
    nodes = static_cast<Node*>(p->allocateZeroed(sizeof(Node) * u64{n}, 16));
    if (buckets == nullptr || nodes == nullptr || !used.initialize(n, p)) return false;
    bucketCount = b;
    nodeCount = n;
    return true;
}

ModelKeyTable::Found ModelKeyTable::find(u64 key) const {
    if (buckets == nullptr) return {nullptr, nullptr};
    Bucket* b = bucketOf(hashOf(key));
    for (Node* n = b->head; n != nullptr; n = n->next)
        if (n->key == key) return {b, n};
    return {b, nullptr};
}

bool ModelKeyTable::insert(u64 key, u32 value) {
    if (buckets == nullptr || find(key).node != nullptr) return false;
    const ks::fnd::BitSet::SearchResult free = used.findFirstZero(0);
    if (!free.found || free.index >= nodeCount) return false;
    used.set(free.index);
    Node* n = &nodes[free.index];
    *n = {nullptr, key, value, hashOf(key)};
    Bucket* b = bucketOf(n->hash);
    (b->tail != nullptr ? b->tail->next : b->head) = n;
    b->tail = n;
    ++b->count;
    ++count;
    return true;
}

bool ModelKeyTable::erase(u64 key) {
    const Found f = find(key);
    if (f.node == nullptr) return false;
    Node* prev = nullptr;
    for (Node* n = f.bucket->head; n != f.node; n = n->next)
        prev = n;
    (prev != nullptr ? prev->next : f.bucket->head) = f.node->next;
    if (f.bucket->tail == f.node) f.bucket->tail = prev;
    --f.bucket->count;
    used.reset(static_cast<u32>(f.node - nodes));
    --count;
    return true;
}

void ModelKeyTable::clear() {
    for (u32 i = 0; i < bucketCount; ++i)
        buckets[i] = {nullptr, nullptr, 0};
    used.resetAll();
    count = 0;
}

ModelFreeNodePool::~ModelFreeNodePool() {
    if (block != nullptr && owner != nullptr) owner->free(block);
}

void ModelFreeNodePool::fill() {
    if (records >= BlockRecords || owner == nullptr) return;
    block = static_cast<Record*>(owner->allocateZeroed(sizeof(Record) * BlockRecords, 16));
    if (block == nullptr) return;
    records = BlockRecords;
    for (u32 i = 0; i + 1 < records; ++i)
        block[i].next = &block[i + 1];
    free = block;
}

void* ModelFreeNodePool::acquire() {
    if (block == nullptr) fill();
    if (free != nullptr) {
        Record* r = free;
        free = r->next;
        r->next = nullptr;
        return r;
    }
    return owner != nullptr ? owner->allocate(sizeof(Record), 8) : nullptr;
}

void ModelFreeNodePool::release(void* node) {
    if (node == nullptr) return;
    if (!ownsBlockNode(node)) {
        if (owner != nullptr) owner->free(node);
        return;
    }
    auto* r = static_cast<Record*>(node);
    *r = {};
    r->next = free;
    free = r;
}

u32 ModelFreeNodePool::getFreeCount() const {
    u32 n = 0;
    for (const Record* r = free; r != nullptr; r = r->next)
        ++n;
    return n;
}

ModelNameTable::~ModelNameTable() {
    for (u32 i = 0; i < bucketCount; ++i)
        for (Node* n = buckets[i]; n != nullptr;) {
            Node* next = n->next;
            nodePool.release(n);
            n = next;
        }
    if (buckets != nullptr) pool->free(buckets);
}

bool ModelNameTable::initialize(ks::memory::MemoryPool* p, u32 b) {
    if (p == nullptr || b == 0) return false;
    pool = p;
    nodePool.setOwner(p);
    buckets = static_cast<Node**>(p->allocateZeroed(sizeof(Node*) * u64{b}, 16));
    if (buckets == nullptr) return false;
    bucketCount = b;
    return true;
}

u32 ModelNameTable::keyOf(const char* name) {
    return ks::archive::calcNameHash(name);
}

bool ModelNameTable::insert(const char* name, void* value) {
    if (buckets == nullptr || name == nullptr || find(name) != nullptr) return false;
    Node* n = static_cast<Node*>(nodePool.acquire());
    if (n == nullptr) return false;
    const u32 key = keyOf(name);
    Node*& head = buckets[key % bucketCount];
    *n = {head, name, value, key};
    head = n;
    ++count;
    return true;
}

void* ModelNameTable::find(const char* name) const {
    if (buckets == nullptr || name == nullptr) return nullptr;
    const u32 key = keyOf(name);
    for (Node* n = buckets[key % bucketCount]; n != nullptr; n = n->next)
        if (n->key == key && std::strcmp(n->name, name) == 0) return n->value;
    return nullptr;
}

bool ModelNameTable::erase(const char* name) {
    if (buckets == nullptr || name == nullptr) return false;
    const u32 key = keyOf(name);
    for (Node** at = &buckets[key % bucketCount]; *at != nullptr; at = &(*at)->next) {
        Node* n = *at;
        if (n->key != key || std::strcmp(n->name, name) != 0) continue;
        *at = n->next;
        nodePool.release(n);
        --count;
        return true;
    }
    return false;
}

} // namespace ks::gfx
