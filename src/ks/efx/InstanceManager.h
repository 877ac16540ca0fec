#pragma once
// Playing effect instances addressed by handles: the handle table, the live list, the 32 draw
// buckets with their nine priority lists and limits, instance creation from a registered
// effect, and the reaction to a removed effect resource.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/efx/Instance.h"
#include "ks/efx/ResourceManager.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/Singleton.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::efx {

// What an instance is created with; the defaults play the effect as authored.
struct InstanceParams {
    f32 timeScale = 1.0f;
    i16 priorityOffset = 0;
    u32 colorA = 0xFFFFFFFFu; // the instance's colours
    u32 colorB = 0xFFFFFFFFu;
    u32 rootColor = 0xFFFFFFFFu;
    f32 timeFactor = 1.0f;
    f32 depthBias = 0.0f;
    u32 layerEnableWord = 0xFFFFFFFFu;
    u32 layerWord = 0xFFFFFFFFu;
    u8 drawLayer = 0;
    u32 eventMask = 0xFFFFFFFFu;
    f32 hueBase = 0.0f;
    u32 levelOfDetail = 1;  // enabled bit 0
    i32 fixedLevel = -1;
    i32 lowFrequency = 0;   // enabled word of the low-frequency record
    const f32* matrix = nullptr; // 4 x 4, column vectors; identity when null
    // Where the instance is filed: its draw group (-1: the effect's own) and its priority
    // (PriorityOfEffect: the effect's own), to which the priority offset is added.
    static constexpr i32 PriorityOfEffect = 0x7FFFFFFF;
    i32 drawGroup = -1;
    i32 priority = PriorityOfEffect;
};

class InstanceManager : public ks::fnd::SingletonPtr<InstanceManager>, public ResourceEventHandler {
public:
    static constexpr u32 BucketCount = 32;
    static constexpr u32 PriorityListCount = 9;
    static constexpr u32 NoLimit = 0xFFFFFFFFu;

    struct Slot : ks::fnd::IntrusiveList<Slot>::Node {
        Instance* instance = nullptr;
        u32 index = Handle::None;
        u32 serial = Handle::None;
    };

    struct DrawBucket {
        ks::fnd::IntrusiveList<Instance> lists[PriorityListCount];
        u32 limit = NoLimit;
        i32 count = 0;
    };

    InstanceManager(u32 slotCount, ks::memory::MemoryPool* pool, u8 useJobs, ks::thread::JobProcessor* jobProcessor);
    ~InstanceManager() override;
    static void operator delete(void* p);

    // An instance of the registered effect whose payload is `payload`, with its tree built and
    // entered into its draw bucket; a none handle when the payload is not registered or no
    // instance, slot or root is free.
    Handle createInstance(const void* payload, const InstanceParams& params = {});
    Instance* find(Handle handle) const;
    void releaseHandle(Handle handle);
    void destroyInstance(Handle handle);
    void destroyAll();

    void onResourceRemoved(const void* payload) override;

    // Sends the stop request to the surplus of a group over its limit: lists 0 to 8 from their
    // heads, instances stopped already counting too, so the highest priorities survive longest.
    void enforceGroupLimit(DrawBucket& group);
    // Called with every instance the limit stops (the program's log).
    void (*onLimitStop)(const Instance&) = nullptr;
    // Destroys every instance that reports itself finished.
    void destroyFinished();

    // The effect module's frame step: `frames` to every live instance, as a job each or inline.
    void runAll(f32 frames);
    void submitAll(i32 layerSelector);

    const ks::fnd::IntrusiveList<Slot>& getLiveList() const { return live; }
    u32 getLiveCount() const { return static_cast<u32>(live.size()); }
    DrawBucket& getBucket(u32 i) { return buckets[i]; }
    // All ones: no limit.
    void setGroupLimit(u32 group, u32 limit) { buckets[group % BucketCount].limit = limit; }
    u32 getSlotCount() const { return slotCount; }
    u8 usesJobs() const { return useJobs; }

    // Called with the handle and instance of every instance destroyed (the program's log).
    void (*onDestroyed)(Handle, const Instance&) = nullptr;
    // Two words no operation uses yet.
    i32 trailingWord0 = 0;
    i32 trailingWord1 = 1;

private:
    void addToBucket(Instance& instance, const InstanceParams& params);
    void removeFromBucket(Instance& instance);

    ks::memory::MemoryPool* pool;
    ks::thread::JobProcessor* jobProcessor;
    ks::fnd::DynamicBitSet used;
    Slot* slots = nullptr;
    u32 slotCount = 0;
    ks::fnd::IntrusiveList<Slot> live;
    DrawBucket* buckets = nullptr;
    u8 useJobs;
    u32 nextSerial = 1;
};

} // namespace ks::efx
