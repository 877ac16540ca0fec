#pragma once
// The indexed tables of the text layer's font provider: font textures, font assets and fonts.
// A table holds one reference to each entry; an entry knows its index and its table.
#include <new>

#include "common/Types.h"
#include "ks/memory/MemoryPool.h"

namespace ks::text::font {

template <class T> class database_t;

template <class T> class database_entity_t {
public:
    i32 getDatabaseIndex() const { return databaseIndex; }
    database_t<T>* getDatabase() const { return database; }

protected:
    friend class database_t<T>;
    i32 databaseIndex = -1;
    database_t<T>* database = nullptr;
};

template <class T> class database_t {
public:
    database_t() = default;
    ~database_t() { release(); }
    database_t(const database_t&) = delete;
    database_t& operator=(const database_t&) = delete;

    // Storage for `count` empty entries; the entries held so far are released first. Nothing
    // when the capacity is already large enough; capacity 0 when the pool has no room.
    void reserve(u32 count, ks::memory::MemoryPool* pool, u32 alignment) {
        if (capacity >= count) return;
        release();
        if (pool == nullptr || count == 0) return;
        auto* block = static_cast<T**>(pool->allocateZeroed(u64(count) * sizeof(T*), alignment != 0 ? alignment : 16));
        if (block == nullptr) return;
        storagePool = pool;
        entries = block;
        capacity = count;
    }

    // False (and nothing taken) for an index past the capacity or a null entry.
    bool set(u32 index, T* entry) {
        if (index >= capacity || entry == nullptr) return false;
        entry->databaseIndex = static_cast<i32>(index);
        entry->addReference();
        T* old = entries[index];
        entries[index] = entry;
        if (old != nullptr) old->releaseReference();
        entry->database = this;
        return true;
    }

    void remove(u32 index) {
        if (index >= capacity || entries[index] == nullptr) return;
        T* entry = entries[index];
        entries[index] = nullptr;
        entry->database = nullptr;
        entry->databaseIndex = -1;
        entry->releaseReference();
    }

    // Out of range and empty slots both answer null.
    T* get(u32 index) const { return index < capacity ? entries[index] : nullptr; }
    u32 getCapacity() const { return capacity; }

private:
    void release() {
        for (u32 i = 0; i < capacity; ++i) {
            T* entry = entries[i];
            if (entry == nullptr) continue;
            entries[i] = nullptr;
            entry->databaseIndex = -1;
            if (entry->database == this) entry->database = nullptr;
            entry->releaseReference();
        }
        if (entries != nullptr && storagePool != nullptr) storagePool->free(entries);
        entries = nullptr;
        capacity = 0;
        storagePool = nullptr;
    }

    T** entries = nullptr;
    u32 capacity = 0;
    ks::memory::MemoryPool* storagePool = nullptr;
};

} // namespace ks::text::font
