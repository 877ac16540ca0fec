#pragma once
// The registry of live layout instances: a fixed set of slots handed out with serials, the
// layout space's size and the pointer state of the frame.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/lyt/Instance.h"
#include "ks/lyt/LytCommonEventHandler.h"
#include "ks/lyt/ResourceManager.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::lyt {

class InstanceManager : public ks::fnd::SingletonPtr<InstanceManager>,
                        public ResourceEventHandler,
                        public LytCommonEventHandler,
                        public ks::fnd::UnCopyable {
public:
    struct InstanceEntry {
        InstanceEntry* next = nullptr;
        InstanceEntry* prev = nullptr;
        Instance* instance = nullptr; // not counted
        InstanceHandle handle;
    };

    InstanceManager(i32 maxInstances, ks::memory::MemoryPool* pool, u8 option, ks::thread::JobProcessor* jobProcessor);
    ~InstanceManager() override;
    static void operator delete(void* p);

    bool isValid() const { return entries != nullptr; }

    // The first free slot with the next serial; {-1, 0} when every slot is taken.
    InstanceHandle registerInstance(Instance* instance);
    // A handle is valid while its slot holds an instance with the same slot and serial.
    bool isValidHandle(const InstanceHandle& h) const;
    Instance* find(const InstanceHandle& h) const { return isValidHandle(h) ? entries[h.slot].instance : nullptr; }
    bool unregisterInstance(const InstanceHandle& h);
    // Unregisters and destroys the instance; a stale handle changes nothing.
    bool releaseInstance(const InstanceHandle& h);
    // Drops every registered instance's pane tree and empties the slots (the instances stay).
    void clearAll();

    // Layer and sub-layer of the instance in `slot`, set right before it is drawn.
    void setLayer(const u8 position[2], i32 slot);
    // Draws the root pane of the instance in `slot` unless it is hidden; false when nothing drew.
    bool drawSlot(i32 slot);
    // Steps every registered instance by its own step, on the "lyt process" jobs when asked.
    void runAll(bool useJobs);
    // Drops the pane trees of the oldest instances while more are registered than the maximum.
    void evictOverflow();

    // Instances built from the archive (or from a layout entry inside it) lose their trees.
    void onResourceRemoved(const void* data) override;

    i32 getMaxInstances() const { return maxInstances; }
    i32 getRegisteredCount() const { return registeredCount; }
    u32 getCapacity() const { return maxInstances > 0 ? static_cast<u32>(maxInstances) : 0; }
    const InstanceEntry* getFirstActive() const { return activeHead; }

    // The pane states in which a text pane searches every preset archive for its preset
    // (distinct values; the game adds them at start-up).
    bool addPresetState(u8 state);
    bool isPresetState(u8 state) const;
    u32 getPresetStateCount() const { return presetStateCount; }

    u8 globalDefaultState = 0xFF;
    u8 defaultPaneState = 0xFF;
    i32 screenWidth = 1920;
    i32 screenHeight = 1080;
    PointerInput input;

private:
    InstanceEntry* entryOfSlot(i32 slot) const;
    void unlink(InstanceEntry& e);

    ks::memory::MemoryPool* pool;
    ks::thread::JobProcessor* jobProcessor;
    ks::fnd::DynamicBitSet slots;
    InstanceEntry* entries = nullptr;
    InstanceEntry* activeHead = nullptr;
    InstanceEntry* activeTail = nullptr;
    u32 activeCount = 0;
    u32 serial = 0;
    i32 serialStep = 1;
    i32 maxInstances = 0;
    i32 registeredCount = 0;
    [[maybe_unused]] u8 option = 0;
    u8 presetStates[256] = {};
    u32 presetStateCount = 0;
};

} // namespace ks::lyt
