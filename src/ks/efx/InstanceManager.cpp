#include "ks/efx/InstanceManager.h"

#include <new>

#include "ks/efx/EfxTimeline.h"
#include "ks/efx/NodePool.h"
#include "ks/efx/Root.h"
#include "ks/efx/Sys.h"
#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/thread/JobProcessor.h"

namespace ks::efx {

void InstanceManager::operator delete(void* p) {
    ks::memory::free(p);
}

InstanceManager::InstanceManager(u32 slotCount_, ks::memory::MemoryPool* pool_, u8 useJobs_,
                                 ks::thread::JobProcessor* jobProcessor_)
    : pool(pool_), jobProcessor(jobProcessor_), useJobs(useJobs_) {
    if (pool != nullptr && slotCount_ != 0 && used.initialize(slotCount_, pool)) {
        void* s = pool->allocate(u64(slotCount_) * sizeof(Slot), 8);
        if (s != nullptr) {
            slots = static_cast<Slot*>(s);
            for (u32 i = 0; i < slotCount_; ++i)
                ::new (&slots[i]) Slot();
            slotCount = slotCount_;
        }
    }
    if (pool != nullptr) {
        void* b = pool->allocate(BucketCount * sizeof(DrawBucket), 8);
        if (b != nullptr) {
            buckets = static_cast<DrawBucket*>(b);
            for (u32 i = 0; i < BucketCount; ++i)
                ::new (&buckets[i]) DrawBucket();
        }
    }
    using Transactor = ks::util::EventTransactor<ResourceEventHandler>;
    if (Transactor* t = Transactor::findGroup(0); t != nullptr && !t->hasListener(this)) t->addListener(this);
}

InstanceManager::~InstanceManager() {
    ks::util::EventTransactor<ResourceEventHandler>::removeListenerFromGroup(0, this);
    if (buckets != nullptr) {
        for (u32 i = 0; i < BucketCount; ++i)
            buckets[i].~DrawBucket();
        ks::memory::free(buckets);
    }
    if (slots != nullptr) {
        live.clear();
        for (u32 i = 0; i < slotCount; ++i)
            slots[i].~Slot();
        ks::memory::free(slots);
    }
}

Handle InstanceManager::createInstance(const void* payload, const InstanceParams& params) {
    const ResourceManager* resources = ResourceManager::getInstance();
    const LoadedEffect* loaded = resources != nullptr ? resources->findEffect(payload) : nullptr;
    if (loaded == nullptr || slots == nullptr || buckets == nullptr) return Handle{};
    const ks::fnd::BitSet::SearchResult free = used.findFirstZero(0);
    if (!free.found || free.index >= slotCount) return Handle{};
    Instance* instance = takeInstance();
    if (instance == nullptr) return Handle{};
    auto* root = static_cast<Root*>(allocateNode(KindRoot));
    if (root == nullptr) {
        returnInstance(instance);
        return Handle{};
    }
    Sys* s = Sys::getInstance();

    instance->reset();
    instance->state = Instance::StateCreated;
    instance->timeScale = params.timeScale;
    instance->priorityOffset = params.priorityOffset;
    instance->colorA = params.colorA;
    instance->colorB = params.colorB;
    instance->drawLayer = params.drawLayer;
    instance->resource = payload;
    instance->root = root;

    const EffectRecord* effect = loaded->effect;
    root->effect = effect;
    root->pool = s != nullptr ? s->pool : pool;
    root->colorA = params.rootColor;
    root->timeFactor = params.timeFactor;
    root->depthBias = params.depthBias;
    root->layerEnableWord = params.layerEnableWord;
    root->layerWord = params.layerWord;
    root->hueBase = params.hueBase;
    root->hueRandom = 0.0f;
    root->lod.table = effect;
    root->lod.enabled = params.levelOfDetail;
    root->lod.fixedLevel = params.fixedLevel;
    root->lod.countdown = 0.0f;
    root->lowFrequency.enabled = params.lowFrequency;
    root->lowFrequency.modeRecord = nullptr;
    root->lowFrequency.alphaValue = 1.0f;
    root->lowFrequency.accumulated = 0.0f;
    root->alpha = AlphaBlock{};
    root->flags = 0;
    // The camera test takes its sphere and fade ranges from the effect.
    Root::Visibility& v = root->visibility;
    v = Root::Visibility{};
    v.flags = effect->visibilityFlags() & 0xEu;
    effect->visibilityOffset(v.offset);
    v.radius = effect->visibilityValue(0);
    v.nearStart = effect->visibilityValue(1);
    v.nearEnd = effect->visibilityValue(2);
    v.farStart = effect->visibilityValue(3);
    v.farEnd = effect->visibilityValue(4);
    for (int i = 0; i < 16; ++i) {
        const f32 id = (i % 5 == 0) ? 1.0f : 0.0f;
        root->localMatrix[i] = id;
        root->baseMatrix[i] = params.matrix != nullptr ? params.matrix[i] : id;
    }
    root->instanceScale[0] = root->instanceScale[1] = root->instanceScale[2] = 1.0f;
    if (s != nullptr) root->context.profiler = &s->profiler;
    // The root's own record is the effect record; it keeps the root's pool and state.
    ks::memory::MemoryPool* rootPool = root->pool;
    root->attach(root->context, effect, nullptr);
    root->pool = rootPool;
    root->updateTransform();
    createTimeline(root->timeline, effect, root->pool, root);
    root->createChildren(root->context, -1, params.eventMask);

    used.set(free.index);
    Slot& slot = slots[free.index];
    slot.instance = instance;
    slot.index = free.index;
    slot.serial = nextSerial++;
    if (nextSerial == Handle::None) nextSerial = 1;
    live.pushBack(&slot);
    instance->handle = Handle{slot.index, slot.serial};
    addToBucket(*instance, params);
    return instance->handle;
}

Instance* InstanceManager::find(Handle handle) const {
    if (handle.index == Handle::None || handle.index >= slotCount) return nullptr;
    const Slot& slot = slots[handle.index];
    if (slot.index != handle.index || slot.serial != handle.serial) return nullptr;
    return slot.instance;
}

void InstanceManager::addToBucket(Instance& instance, const InstanceParams& params) {
    u32 b = 0;
    i32 p = 0;
    const EffectRecord* effect = instance.root != nullptr ? instance.root->effect : nullptr;
    if (effect != nullptr) {
        b = effect->drawGroup();
        p = effect->drawPriority();
    }
    if (params.drawGroup >= 0) b = static_cast<u32>(params.drawGroup);
    if (params.priority != InstanceParams::PriorityOfEffect) p = params.priority;
    b %= BucketCount;
    if (effect != nullptr || params.priority != InstanceParams::PriorityOfEffect)
        p = static_cast<i16>(static_cast<i16>(p) + instance.priorityOffset);
    if (p < -4) p = -4;
    if (p > 4) p = 4;
    instance.bucket = static_cast<u8>(b);
    instance.priorityList = static_cast<u8>(p + 4);
    buckets[b].lists[instance.priorityList].pushBack(&instance);
    ++buckets[b].count;
    instance.inBucket = 1;
}

void InstanceManager::removeFromBucket(Instance& instance) {
    if (instance.inBucket == 0) return;
    DrawBucket& b = buckets[instance.bucket];
    b.lists[instance.priorityList].remove(&instance);
    --b.count;
    instance.inBucket = 0;
}

void InstanceManager::releaseHandle(Handle handle) {
    Instance* instance = find(handle);
    if (instance == nullptr) return;
    Slot& slot = slots[handle.index];
    removeFromBucket(*instance);
    live.remove(&slot);
    used.reset(handle.index);
    slot.instance = nullptr;
    slot.index = Handle::None;
    slot.serial = Handle::None;
}

void InstanceManager::destroyInstance(Handle handle) {
    Instance* instance = find(handle);
    if (instance == nullptr) return;
    if (onDestroyed != nullptr) onDestroyed(handle, *instance);
    releaseHandle(handle);
    instance->cleanup();
    returnInstance(instance);
}

void InstanceManager::destroyAll() {
    while (Slot* s = live.front())
        destroyInstance(Handle{s->index, s->serial});
    if (buckets != nullptr)
        for (u32 i = 0; i < BucketCount; ++i) {
            for (auto& l : buckets[i].lists)
                l.clear();
            buckets[i].count = 0;
        }
}

void InstanceManager::onResourceRemoved(const void* payload) {
    if (live.empty()) return;
    for (Slot& s : live)
        if (s.instance != nullptr && s.instance->resource == payload) s.instance->kill();
}

void InstanceManager::enforceGroupLimit(DrawBucket& group) {
    if (group.count <= 0 || static_cast<u32>(group.count) <= group.limit) return;
    u32 surplus = static_cast<u32>(group.count) - group.limit;
    for (u32 l = 0; l < PriorityListCount && surplus > 0; ++l) {
        if (group.lists[l].size() < 1) continue;
        for (Instance* in = group.lists[l].front(); in != nullptr && surplus > 0; in = in->getNext()) {
            if (in->kill() && onLimitStop != nullptr) onLimitStop(*in);
            --surplus;
        }
    }
}

void InstanceManager::destroyFinished() {
    Slot* s = live.front();
    while (s != nullptr) {
        Slot* next = s->getNext();
        if (s->instance != nullptr && s->instance->isFinished()) destroyInstance(Handle{s->index, s->serial});
        s = next;
    }
}

void InstanceManager::runAll(f32 frames) {
    for (Slot& s : live) {
        Instance* in = s.instance;
        if (in == nullptr) continue;
        in->pendingStep = frames;
        if (useJobs != 0 && jobProcessor != nullptr && jobProcessor->submit(in)) continue;
        in->run();
    }
}

void InstanceManager::submitAll(i32 layerSelector) {
    for (Slot& s : live)
        if (s.instance != nullptr && (s.instance->flags & Instance::SubmitBlockMask) == 0)
            s.instance->submitDraw(layerSelector);
}

} // namespace ks::efx
