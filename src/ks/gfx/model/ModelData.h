#pragma once
// Model data: the blocks a reader finds in a model resource, kept once per resource in the
// graphics system's model-data database (by key and by name) for every model made from it.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/Singleton.h"
#include "ks/gfx/model/ModelTables.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

namespace mdl {

struct ModelData {
    const char* reader = nullptr; // the reader that accepted the resource
    const void* resource = nullptr;
    u64 resourceSize = 0;
    const u8* block = nullptr; // the "BML" block
    u64 blockSize = 0;
    const u8* textures = nullptr; // the texture pack's archive
    u64 texturesSize = 0;
    const u8* overrides = nullptr;
    u64 overridesSize = 0;
    const u8* animation = nullptr;
    u64 animationSize = 0;
};

} // namespace mdl

// A model-data reader: `read` fills the data of a resource its `test` accepts; false when the
// resource turns out unusable (`name` names the model in the log).
struct ModelDataReader {
    const char* name;
    bool (*test)(const void* resource, u64 size);
    bool (*read)(const void* resource, u64 size, const char* name, mdl::ModelData& out);
};

// The registered readers in order: a model archive, then a plain model block. The first whose
// test accepts the resource reads it; false when none accepts or the one that does fails.
bool findModelDataReader(const void* resource, u64 size, const char* name, mdl::ModelData& out);

class ModelDataBase : public ks::fnd::SingletonPtr<ModelDataBase> {
public:
    struct Entry {
        mdl::ModelData data;
        i32 id = -1; // the entry's index; -1 when free
        i32 useCount = 0;
        const char* name = nullptr; // the first user's, not copied
    };

    ModelDataBase(ks::memory::MemoryPool* pool, u32 capacity);
    ~ModelDataBase() override;
    ModelDataBase(const ModelDataBase&) = delete;
    ModelDataBase& operator=(const ModelDataBase&) = delete;

    // A capacity not above the current one keeps the entries; a larger one starts afresh.
    bool reserve(u32 capacity);
    // The entry of the resource (one more use), read through the reader registry when it has
    // none; -1 when no reader takes it or the table is full.
    i32 acquire(const void* resource, u64 size, const char* name);
    // Drops a use; the entry goes with its last (true). The id becomes -1.
    bool release(i32& id);
    const Entry* get(i32 id) const;
    i32 findByKey(const void* resource) const;
    i32 findByName(const char* name) const;
    u32 getCapacity() const { return capacity; }
    u32 getCount() const { return keys.getCount(); }
    const ModelNameTable& getNames() const { return names; }

private:
    ks::memory::MemoryPool* pool;
    Entry* entries = nullptr;
    u32 capacity = 0;
    ModelKeyTable keys;
    ModelNameTable names;
    ks::fnd::DynamicBitSet used;
};

} // namespace ks::gfx
