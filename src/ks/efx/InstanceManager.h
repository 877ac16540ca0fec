#pragma once
// The effect instances: a fixed pool of instance objects addressed by handles, the list they
// are stepped and drawn in, and the jobs they are stepped on.
#include "common/Types.h"
#include "ks/efx/EfxMath.h"
#include "ks/efx/Instance.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::efx {

class InstanceManager : public ks::fnd::SingletonPtr<InstanceManager>, public ks::fnd::UnCopyable {
public:
    InstanceManager(u32 capacity, ks::memory::MemoryPool* pool, u8 useJobs, ks::thread::JobProcessor* jobProcessor);
    ~InstanceManager() override;
    static void operator delete(void* p);

    bool isValid() const { return instances != nullptr; }

    // A handle of slot -1 when every instance is in use.
    Handle createInstance(const InstanceDesc& desc);
    Instance* find(Handle handle) const;
    // Unlinks the instance; its object is reused after the next bookkeeping pass.
    bool destroy(Handle handle);
    // Through the published manager; handles it does not know are ignored.
    static void destroyInstance(Handle handle);
    void destroyAll();

    // The per-frame bookkeeping: objects destroyed since the last pass become free again.
    void updatePools();
    void destroyFinished();

    // dt x timeScale to every instance, stepped on the job processor or at once.
    void advance(f32 dt, f32 timeScale);
    // Submits every instance whose state word has none of the blocking bits, with `argument`.
    void submitAll(i32 argument);

    const ks::fnd::IntrusiveList<Instance>& getList() const { return list; }
    u32 getCapacity() const { return capacity; }
    u32 getCount() const { return static_cast<u32>(list.size()); }
    u32 getFreeCount() const { return freeCount; }
    u8 usesJobs() const { return useJobs; }
    u32 getStepsRunInline() const { return stepsRunInline; }

private:
    ks::memory::MemoryPool* pool;
    u32 capacity = 0;
    u8 useJobs;
    ks::thread::JobProcessor* jobProcessor;
    Instance* instances = nullptr;
    u32* serials = nullptr;
    u8* states = nullptr; // 0 free, 1 live, 2 released this frame
    u32 freeCount = 0;
    u32 nextSerial = 1;
    ks::fnd::IntrusiveList<Instance> list;
    u32 stepsRunInline = 0;
};

} // namespace ks::efx
