#pragma once
// Loaded layout resources by name: two kinds (layouts and animations), each a table of name
// buckets over a store of entries, with a map from the resource data back to its entry.
// Listeners hear of every resource added and removed.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/util/EventTransactor.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::lyt {

class ResourceEventHandler : public ks::util::IEventListener<ResourceEventHandler> {
public:
    virtual void onResourceAdded(u32 kind, const char* name, const void* data) = 0;
    virtual void onResourceRemoved(u32 kind, const char* name, const void* data) = 0;

protected:
    ~ResourceEventHandler() = default;
};

class ResourceManager : public ks::fnd::SingletonPtr<ResourceManager>, public ks::fnd::UnCopyable {
public:
    static constexpr u32 KindCount = 2; // 0 layouts, 1 animations
    static constexpr u32 TableBuckets = 1024;
    static constexpr u32 StoreEntries = 1024;
    static constexpr u32 MapBuckets = 4096;
    static constexpr u32 MaxNameLength = 63;

    struct Entry {
        Entry* nextInTable;
        Entry* nextInMap;
        const void* data;
        u64 size;
        u32 hash;
        i32 refCount; // 0 while the store slot is free
        char name[MaxNameLength + 1];
    };

    explicit ResourceManager(ks::memory::MemoryPool* pool);
    ~ResourceManager() override;
    static void operator delete(void* p);

    bool isValid() const { return valid != 0; }

    // Enters the data under its name, or counts one more user when the name is there with the
    // same data. Null when the kind is unknown, the name is empty or too long, the name is
    // taken by other data, or the store is full.
    const Entry* add(u32 kind, const char* name, const void* data, u64 size);
    const Entry* find(u32 kind, const char* name) const;
    const Entry* findByData(u32 kind, const void* data) const;
    // Drops one user; the last one removes the entry. False when the name is not there.
    bool release(u32 kind, const char* name);
    u32 getCount(u32 kind) const { return kind < KindCount ? kinds[kind].count : 0; }

    ks::util::EventTransactor<ResourceEventHandler>& getEvents() { return events; }

private:
    struct Kind {
        Entry** table = nullptr;
        Entry* store = nullptr;
        Entry** map = nullptr;
        u32 count = 0;
    };

    static u32 mapBucket(const void* data);
    void unlink(Kind& k, Entry* e);

    ks::memory::MemoryPool* pool;
    ks::util::EventTransactor<ResourceEventHandler> events;
    Kind kinds[KindCount];
    u8 valid = 0;
};

} // namespace ks::lyt
