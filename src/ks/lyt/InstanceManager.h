#pragma once
// Layout instances: a fixed set of instance objects, stepped on the "lyt process" jobs, each
// lent a render object while it is drawn.
#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/Singleton.h"
#include "ks/fnd/UnCopyable.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class JobProcessor;
}

namespace ks::lyt {

class RenderObjectPool;
struct RenderObject;

class Instance : public ks::thread::Runnable, public ks::fnd::IntrusiveList<Instance>::Node {
public:
    // Advances the animation frame by the time set.
    void run() override { frame += time; }

    u32 index = 0;
    u32 paneCount = 0;
    f32 frame = 0.0f;
    f32 time = 0.0f;
    RenderObject* renderObject = nullptr;
    u32 lastDrawnFrame = 0;
    u8 live = 0;
};

class InstanceManager : public ks::fnd::SingletonPtr<InstanceManager>, public ks::fnd::UnCopyable {
public:
    InstanceManager(u32 capacity, ks::memory::MemoryPool* pool, u8 useJobs, ks::thread::JobProcessor* jobProcessor);
    ~InstanceManager() override;
    static void operator delete(void* p);

    bool isValid() const { return instances != nullptr; }
    void setRenderObjectPool(RenderObjectPool* p) { renderObjects = p; }

    // Takes `paneCount` panes of the layout system's budget; null when no instance or pane is left.
    Instance* create(u32 paneCount);
    void destroy(Instance* instance);
    void destroyAll();

    // Marks the instance drawn in `frame`, lending it a render object when it has none.
    bool draw(Instance* instance, u32 frame);
    // Takes the render objects back from instances not drawn in the frame before `frame`.
    void releaseUndrawn(u32 frame);

    // Steps every instance by dt, on the job processor when the manager uses jobs.
    void update(f32 dt);

    const ks::fnd::IntrusiveList<Instance>& getList() const { return list; }
    u32 getCapacity() const { return capacity; }
    u32 getCount() const { return static_cast<u32>(list.size()); }

private:
    void releaseRenderObject(Instance& instance);

    ks::memory::MemoryPool* pool;
    u32 capacity = 0;
    u8 useJobs;
    ks::thread::JobProcessor* jobProcessor;
    RenderObjectPool* renderObjects = nullptr;
    Instance* instances = nullptr;
    ks::fnd::IntrusiveList<Instance> list;
};

} // namespace ks::lyt
