#pragma once
// The registry of effect content: archives registered as effect resources and as asset caches,
// the loaded effect of every "efx" payload, the name tables of the textures and models effects
// use, and the removal events that stop the instances playing a resource before it goes.
#include "common/Types.h"
#include "ks/efx/NameTable.h"
#include "ks/efx/Records.h"
#include "ks/fnd/DataBuf.h"
#include "ks/fnd/Singleton.h"
#include "ks/util/EventTransactor.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::efx {

class ResourceEventHandler : public ks::util::IEventListener<ResourceEventHandler> {
public:
    virtual void onResourceRemoved(const void* payload) = 0;

protected:
    ~ResourceEventHandler() = default;
};

// The effect of one registered "efx" payload.
class LoadedEffect : public ks::fnd::IntrusiveRefCounter {
public:
    static void operator delete(void* p);

    const void* payload = nullptr;
    u64 payloadSize = 0;
    const void* archive = nullptr; // the registered buffer it lies in
    const EffectRecord* effect = nullptr;
    const char* name = nullptr; // the archive entry's name
    u32 nodeCount = 0;          // node records below the effect record
};

// A resource reference of a node record: list index, entry index (negative: none), flags.
struct ResourceReference {
    i32 list;
    i32 entry;
    u32 flags; // bit 0 valid
};

// The entry a reference names: the direct table below its count, else the linked list below
// the total; none for a negative index or an index past either.
const void* findResourceEntry(const ResourceList* lists, u32 listCount, const ResourceReference& reference);

// Calls `fn` for every entry of an ARC archive, in directory order, with its tag, name, entry
// data and payload (past the entry header, by its alignment) and the payload size; every record,
// name, offset and payload must lie within the buffer, and the walk stops at the first that does
// not. False when the buffer is no archive.
bool walkArchiveEntries(const ks::fnd::DataBuf<void*>& buffer,
                        void (*fn)(void* user, u32 tag, const char* name, const u8* data, u8* payload, u32 size),
                        void* user);

class ResourceManager : public ks::fnd::SingletonPtr<ResourceManager> {
public:
    static constexpr u32 TableBuckets = 1024;
    static constexpr u32 TagEfx = 0x00786665u; // "efx"
    static constexpr u32 TagTex = 0x00786574u; // "tex"
    static constexpr u32 TagMdl = 0x006C646Du; // "mdl"
    static constexpr u32 TagAnm = 0x006D6E61u; // "anm": an animation of a model

    explicit ResourceManager(ks::memory::MemoryPool* pool);
    ~ResourceManager() override;
    static void operator delete(void* p);

    // Loads every "efx" payload of the archive in place (a payload that fails is left out, with
    // a log line naming its entry) and keeps the archive; answers the effects registered.
    // `callback` receives the timeline events of every node built from these effects.
    u32 addInstanceResources(const ks::fnd::DataBuf<void*>& buffer, NodeCallback* callback = nullptr);
    void removeInstanceResources(const ks::fnd::DataBuf<void*>& buffer);
    // Enters the archive's "tex" and "mdl" names (a name already present counts one use more).
    u32 addAssetCaches(const ks::fnd::DataBuf<void*>& buffer);
    void removeAssetCaches(const ks::fnd::DataBuf<void*>& buffer);

    const LoadedEffect* findEffect(const void* payload) const;
    // The payload of the registered effect of that entry name, or null.
    const void* findPayloadByName(const char* name) const;

    ks::util::EventTransactor<ResourceEventHandler>& getTransactor() { return transactor; }
    NameTable& getModelTable() { return modelTable; }
    NameTable& getTextureTable() { return textureTable; }
    // The graphics texture registered for a "tex" entry of that name, or -1.
    i32 textureIdOf(const char* name) const;
    // The registered "mdl" entry of that name (its model database entry and payload), or null;
    // an "anm" entry is found the same way, with its payload and no database entry.
    const NamedAsset* modelOf(const char* name) const;
    AddressTable& getInstanceResourceMap() { return instanceResourceMap; }
    u32 getInstanceResourceCount() const { return instanceResources.count; }
    u32 getAssetCacheCount() const { return assetCaches.count; }

private:
    // Whether [payload, payload + size) meets a payload already registered from `archive`.
    bool overlapsRegistered(const void* archive, const u8* payload, u64 size) const;
    // The effects of `archive` that its directory no longer names (a payload that overlapped
    // the directory changed it when it was relocated).
    void removeLeftovers(const void* archive);

    struct BufferList {
        ks::fnd::DataBuf<void*>* begin = nullptr;
        u32 count = 0;
        u32 capacity = 0;

        bool push(ks::memory::MemoryPool* pool, const ks::fnd::DataBuf<void*>& b);
        void removeAll(const ks::fnd::DataBuf<void*>& b);
    };

    ks::memory::MemoryPool* pool;
    ks::util::EventTransactor<ResourceEventHandler> transactor;
    BufferList instanceResources;
    AddressTable instanceResourceMap;
    BufferList assetCaches;
    NameTable modelTable;
    NameTable secondNameTable;
    NameTable textureTable;
    AddressTable secondAddressTable;
};

} // namespace ks::efx
