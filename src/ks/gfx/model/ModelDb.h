#pragma once
// The graphics system's table of model instances: slots with serial ids, use counts, a name
// list and a key map from model to id. Main thread only.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/Singleton.h"
#include "ks/gfx/model/Model.h"

namespace ks::gfx {

// A model format: the first whose test accepts a resource creates the model.
struct ModelFormat {
    bool (*test)(const ModelCreateDesc& desc);
    Model* (*create)(const ModelCreateDesc& desc);
};

class ModelDb : public ks::fnd::SingletonPtr<ModelDb> {
public:
    static constexpr u32 FormatCapacity = 4;

    struct Entry {
        Model* model; // one reference
        i32 id;       // slot | serial << 16
        i32 useCount;
        const char* name; // the description's, not copied
        u32 nameHash;
        const void* resource;
        Entry* prev;
        Entry* next;
    };
    struct Found {
        Model* model;
        bool found;
    };

    ModelDb(ks::memory::MemoryPool* pool, u32 capacity);
    ~ModelDb() override;
    ModelDb(const ModelDb&) = delete;
    ModelDb& operator=(const ModelDb&) = delete;

    bool addFormat(const ModelFormat& format);
    // The first format accepting the resource creates the model (not set up); null when none does.
    Model* createThroughFormats(const ModelCreateDesc& desc) const;

    // Creates and sets up a model of a valid resource and adds it; its id, or -1.
    i32 instantiate(const ModelCreateDesc& desc);
    // The first entry of the description's name (hash, then the string), or without a name of
    // the same resource; -1 when none.
    i32 findByResource(const ModelCreateDesc& desc) const;
    // Stores the model (one reference of its own) in the first free slot; -1 when none is free.
    i32 add(Model* model, const ModelCreateDesc& desc);
    i32 findByKey(const Model* model) const;
    Found get(i32 id) const;
    // Drops a use: the entry goes when its count falls from 1 to 0 (true). The id becomes -1.
    bool release(i32& id);
    // One more use of a valid entry; its model with one reference for the caller, or null.
    Model* useForSharing(i32 id);

    u32 getCapacity() const { return capacity; }
    u32 getCount() const { return count; }
    i32 getUseCount(i32 id) const;

private:
    Entry* entryOf(i32 id) const;
    void unlink(Entry& e);

    ks::memory::MemoryPool* pool;
    Entry* entries = nullptr;
    ks::fnd::DynamicBitSet used;
    u32 capacity = 0;
    u32 count = 0;
    u32 serial = 0;
    Entry* first = nullptr;
    Entry* last = nullptr;
    ModelFormat formats[FormatCapacity] = {};
    u32 formatCount = 0;
};

} // namespace ks::gfx
