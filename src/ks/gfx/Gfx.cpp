#include "ks/gfx/Gfx.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "ks/gfx/BuiltinShaders.h"
#include "ks/gfx/DelayDisposable.h"
#include "ks/gfx/LightVolume.h"
#include "ks/gfx/SamplerCache.h"
#include "ks/gfx/Screen.h"
#include "ks/gfx/ShaderGroup.h"
#include "ks/gfx/TextureBtx.h"
#include "ks/gfx/BuiltinGeometrySet.h"
#include "ks/gfx/BuiltinTextureManager.h"
#include "ks/gfx/TextureDb.h"
#include "ks/gfx/Video.h"
#include "ks/memory/MemoryPool.h"
#include "ks/gfx/model/ModelData.h"
#include "ks/gfx/model/ModelDb.h"
#include "nn/diag/Log.h"
#include "nn/os/Thread.h"

namespace ks::gfx {

void GfxTaskList::add(GfxTask* t) {
    if (t == nullptr || t->inList) return;
    t->next = nullptr;
    t->prev = last;
    (last != nullptr ? last->next : first) = t;
    last = t;
    t->inList = 1;
    ++count;
}

void GfxTaskList::remove(GfxTask* t) {
    if (t == nullptr || !t->inList) return;
    (t->prev != nullptr ? t->prev->next : first) = t->next;
    (t->next != nullptr ? t->next->prev : last) = t->prev;
    t->next = t->prev = nullptr;
    t->inList = 0;
    --count;
}

void GfxTaskList::update() {
    for (GfxTask* t = first; t != nullptr;) {
        GfxTask* next = t->next;
        t->update();
        if (t->state == GfxTask::StateFinished) remove(t);
        t = next;
    }
}

OcclusionQueryPool::OcclusionQueryPool(ks::memory::MemoryPool* p, u32 cap, ks::thread::JobProcessor* jobs)
    : pool(p), jobProcessor(jobs) {
    if (pool == nullptr || cap == 0) return;
    void* m = pool->allocate(sizeof(OcclusionQuery) * u64{cap}, 16);
    if (m == nullptr) return;
    records = static_cast<OcclusionQuery*>(m);
    for (u32 i = 0; i < cap; ++i)
        ::new (&records[i]) OcclusionQuery();
    if (!taken.initialize(cap, pool)) {
        pool->free(m);
        records = nullptr;
        return;
    }
    capacity = cap;
}

i32 OcclusionQueryPool::acquire() {
    if (records == nullptr) return -1;
    lock.lock();
    const ks::fnd::BitSet::SearchResult free = taken.findFirstZero(0);
    i32 id = -1;
    if (free.found && free.index < capacity) {
        taken.set(free.index);
        records[free.index] = OcclusionQuery();
        id = static_cast<i32>(free.index);
    }
    lock.unlock();
    return id;
}

void OcclusionQueryPool::release(i32 id) {
    if (id < 0 || static_cast<u32>(id) >= capacity) return;
    lock.lock();
    taken.reset(static_cast<u32>(id));
    lock.unlock();
}

u64 OcclusionQueryPool::reportAddress(i32 id, RenderDev& device) {
    if (id < 0 || static_cast<u32>(id) >= capacity) return 0;
    if (reports == 0) {
        reports = device.allocatePoolMemory(RenderDev::PoolGeneral, capacity * 16, 16);
        if (reports == 0) return 0;
        std::memset(device.getPoolCpuAddress(RenderDev::PoolGeneral, reports), 0xFF, u64{capacity} * 16);
    }
    return device.getPoolGpuAddress(RenderDev::PoolGeneral, reports + static_cast<u32>(id) * 16);
}

void OcclusionQueryPool::readReport(i32 id, const RenderDev& device) {
    if (reports == 0 || id < 0 || static_cast<u32>(id) >= capacity) return;
    u64 report[2];
    std::memcpy(report, device.getPoolCpuAddress(RenderDev::PoolGeneral, reports + static_cast<u32>(id) * 16),
                sizeof report);
    // Both words all ones: the device has not written this query yet.
    if (report[0] != ~0ull || report[1] != ~0ull) records[id].result = report[0];
}

OcclusionQueryPool::~OcclusionQueryPool() {
    if (records != nullptr) pool->free(records);
}

OcclusionQuery* OcclusionQueryPool::find(i32 id) const {
    if (id < 0 || records == nullptr || static_cast<u32>(id) >= capacity) return nullptr;
    return &records[id];
}

u32 LightTable::create(i32 kind) {
    if (pool.lights == nullptr) return kInvalidLightId;
    const u32 id = slots.acquire(kind);
    if (id == LightSlotPool<Light>::None) return kInvalidLightId;
    pool.lights[id] = slots.get(id);
    return id;
}

bool LightTable::release(u32 id) {
    if (id == kInvalidLightId || id >= pool.capacity || pool.lights == nullptr || slots.get(id) == nullptr)
        return false;
    pool.lights[id] = nullptr;
    slots.release(id);
    return true;
}

namespace {

ShaderGroupRef* instantiateGroupOnDevice(void* context, u32 kind, const void* archive, u64 size) {
    Gfx* gfx = static_cast<Gfx*>(context);
    std::string error;
    ShaderGroup* group = instantiateShaderGroup(kind, archive, size, gfx->getPool(), &gfx->getRenderDev(), &error);
    if (group == nullptr && !error.empty()) nn::diag::LogVerbose(0, "gfx: %s", error.c_str());
    ShaderDb* db = gfx->getShaderDb();
    if (group == nullptr || db == nullptr) return group;
    // Draws look the group's shaders up by id; a group whose shaders get none keeps its own.
    if (!group->registerShaders(*db)) {
        nn::diag::LogVerbose(0, "gfx: no room for the shader ids of group \"%s\"", group->getName());
        return group;
    }
    if (group->getBuiltCount() != 0)
        nn::diag::LogVerbose(
            1, "gfx: %u shaders of group \"%s\" (%s, %s stage) under ids 0x%08X-0x%08X, variant mask 0x%X",
            group->getBuiltCount(), group->getName(), shaderKindName(kind),
            group->getStage() == 0   ? "vertex"
            : group->getStage() == 1 ? "geometry"
                                     : "fragment",
            group->getShaderId(0), group->getShaderId(group->getBuiltCount() - 1), group->getVariantMask());
    return group;
}

// Only groups built above are in the database.
void releaseGroupDelayed(ShaderGroupRef* group) {
    releaseShaderGroup(static_cast<ShaderGroup*>(group));
}

} // namespace

template <class T, class... A> T* Gfx::make(A&&... args) {
    void* m = pool != nullptr ? pool->allocate(sizeof(T), 16) : nullptr;
    return m != nullptr ? ::new (m) T(static_cast<A&&>(args)...) : nullptr;
}

template <class T> void Gfx::destroy(T*& object) {
    if (object == nullptr) return;
    object->~T();
    pool->free(object);
    object = nullptr;
}

Gfx::Gfx(ks::memory::MemoryPool* pool_, ks::memory::MemoryPool* debugPool_, const GfxInitParam& param_)
    : param(param_), device(&RenderDev::getInstance()), pool(pool_), debugPool(debugPool_), events(pool_) {
    renderStateCache = make<RenderStateCache>();
    if (pool != nullptr) {
        ks::memory::MemoryPoolDesc d;
        d.size = GenericPoolSize;
        d.name = "gfx-generic-pool";
        d.parent = pool;
        genericPool = ks::memory::createMemoryPool(d);
    }
    if (pool != nullptr && param.recordPoolCapacity != 0) {
        records = static_cast<u8*>(pool->allocate(u64{RecordSize} * param.recordPoolCapacity, 16));
        if (records != nullptr && !recordsUsed.initialize(param.recordPoolCapacity, pool)) {
            pool->free(records);
            records = nullptr;
        }
    }
    if (pool != nullptr && param.lightCapacity != 0) {
        const u32 n = param.lightCapacity;
        auto** pointers = static_cast<Light**>(pool->allocateZeroed(sizeof(Light*) * u64{n}, 16));
        if (pointers != nullptr && lights.slots.initialize(n, pool))
            lights.pool = {pointers, n};
        else if (pointers != nullptr)
            pool->free(pointers);
    }
    if (pool != nullptr)
        jobProcessor.initialize(pool, "gfx process", JobCapacity, WorkerCount, WorkerPriority, WorkerCoreMask,
                                WorkerStackSize);

    drawContext.device = device;
    drawContext.renderStateCache = renderStateCache;
    drawContext.gfx = this;
    drawContext.events = &events;
    drawContext.frameAllocator = &frameMemory.getA();
    drawContext.jobProcessor = &jobProcessor;
    drawContext.statistics = &statistics[0];

    for (GpuMemoryHolder& h : gpuMemoryHolders)
        h = GpuMemoryHolder{};
    // The device comes up once per process; a device someone else brought up stays theirs.
    if (!device->isInitialized() && pool != nullptr) {
        device->initialize(pool, debugPool, gpuMemoryHolders, GpuMemoryHolderCount, param);
        ownsDevice = 1;
    }

    samplerCache = make<SamplerCache>(pool, static_cast<u32>(param.textureCapacity));
    frameMemory.setUp(pool,
                      FrameMemorySizes{param.frameMemorySize, param.primitiveMemorySize, param.scratchRecordCount,
                                       param.gpuFrameMemorySize},
                      gpuMemoryHolders);
    disposeList = make<DelayDisposeList>(genericPool);
    shaderDb = make<ShaderDb>();
    if (shaderDb != nullptr) {
        // The custom kind holds the libraries' groups: the set-up's shader capacity of them.
        if (shaderDb->initialize(pool, ShaderKindCount, 32, 64, param.shaderCapacity)) {
            shaderDb->setInstantiateGroup(instantiateGroupOnDevice, this);
            shaderDb->setReleaseGroup(releaseGroupDelayed);
            loadBuiltinShaders(*shaderDb);
        } else {
            destroy(shaderDb);
        }
    }
    textureDb = make<TextureDb>();
    if (textureDb != nullptr) {
        TextureDb::Capacities capacities;
        if (param.textureCapacity != 0) capacities.instances = param.textureCapacity;
        if (textureDb->initialize(pool, capacities))
            registerBtxTextureFactory();
        else
            destroy(textureDb);
    }
    if (textureDb != nullptr) builtinTextures = make<BuiltinTextureManager>(*this, pool);
    builtinGeometry = make<BuiltinGeometrySet>(pool);
    if (builtinGeometry != nullptr)
        nn::diag::LogVerbose(1, "gfx: built-in geometry set: %u of %u entries built (entry 3 is empty)",
                             builtinGeometry->getBuiltCount(), BuiltinGeometrySet::EntryCount);
    screenManager = make<ScreenManager>(device, param.deviceFlags, pool);
    occlusionQueries = make<OcclusionQueryPool>(pool, param.occlusionQueryCapacity, &jobProcessor);
    // Its table lives in the generic pool: it is small and lives as long as this object.
    modelDb = make<ModelDb>(genericPool != nullptr ? genericPool : pool, param.modelCapacity);
    if (modelDb != nullptr) modelDb->addFormat({isModelResource, Model::create});
    modelData = make<ModelDataBase>(genericPool != nullptr ? genericPool : pool, param.modelCapacity);
    taskList = make<GfxTaskList>();
    if (taskList != nullptr) taskList->jobProcessor = &jobProcessor;
    if (lights.pool.lights != nullptr) setLightPool(&lights.pool);
}

Gfx::~Gfx() {
    finalize();
    jobProcessor.finalize();
    dma.reset();
    if (lights.pool.lights != nullptr) {
        for (u32 i = 0; i < lights.pool.capacity; ++i)
            lights.release(i);
        pool->free(lights.pool.lights);
        lights.slots.finalize();
        lights.pool = LightPool{};
        setLightPool(nullptr);
    }
    if (records != nullptr) pool->free(records);
    records = nullptr;
}

void Gfx::beginFrame() {
    if (finalized) return;
    if (device->isReady()) device->present();
    statistics[1] = statistics[0];
    for (u32 w = FrameStatistics::FirstFrameWord; w <= FrameStatistics::LastFrameWord; ++w)
        statistics[0].words[w] = 0;
    frameMemoryLock.lock();
    frameMemory.switchHalves();
    frameMemoryLock.unlock();
    frameMemoryLock.lock();
    frameMemory.resetHalves();
    frameMemoryLock.unlock();
    ++frameCount;
}

void Gfx::updateTime(f32 dt) {
    ShaderClock& clock = device->getShaderClock();
    clock.advance(dt, timeScale);
    device->setTimeCount(clock.clock, dt);
}

void Gfx::preDraw() {
    if (finalized) return;
    if (taskList != nullptr) taskList->update();
    if (device->isReady()) device->beginFrame();
    if (screenManager != nullptr) screenManager->beginFrame();
    dma.flush();
}

bool Gfx::endFrame() {
    if (finalized) return false;
    dma.flush();
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    if (screenManager != nullptr) screenManager->draw(drawContext);
    if (device->isReady()) statistics[0].words[FrameStatistics::CommandMemoryUsed] = device->endCommandRecording();
    if (samplerCache != nullptr) samplerCache->age();
    if (device->isReady()) device->measureGpuTime();
    events.dispatch([](GfxEventHandler& h) { h.onFrameEnd(); });
    Video& video = Video::getInstance();
    for (u32 i = 0; i < video.getVsyncWaitCount(); ++i)
        video.waitForVsync();
    if (device->isReady()) {
        device->waitForDisplay();
        device->getGpuFrameTime(statistics[0].words);
    }
    return disposeList != nullptr && disposeList->tick();
}

void Gfx::finalize() {
    if (finalized) return;
    finalized = 1;
    // Nothing drawn from here on may still wait in the workers.
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
    destroy(screenManager);
    // Its models go now; released models still queued go with the disposal list below.
    destroy(modelDb);
    destroy(modelData);
    frameMemory.release();
    // Light volumes hold shader instances and queries: they go before the database and the pool.
    lights.slots.forEachActive([](u32, Light& light) { light.volume.reset(); });
    // Its groups queue on the disposal list, which disposes them as it goes; the archives they
    // point into go with the database after that.
    if (shaderDb != nullptr) shaderDb->finalize();
    if (DelayDisposeList* list = disposeList) {
        disposeList = nullptr;
        list->~DelayDisposeList();
        pool->free(list);
    }
    destroy(shaderDb);
    destroy(builtinGeometry);
    destroy(builtinTextures);
    // Its textures give their samplers back to the cache and their descriptors to the device.
    destroy(textureDb);
    destroy(occlusionQueries);
    destroy(taskList);
    destroy(renderStateCache);
    drawContext.renderStateCache = nullptr;
    if (genericPool != nullptr) delete genericPool;
    genericPool = nullptr;
    for (GpuMemoryHolder& h : gpuMemoryHolders)
        h = GpuMemoryHolder{};
    destroy(samplerCache);
    if (ownsDevice) {
        ownsDevice = 0;
        device->finalize();
    }
}

void Gfx::setBuiltinGeometrySet(BuiltinGeometrySet* set) {
    if (set == builtinGeometry) return;
    destroy(builtinGeometry);
    builtinGeometry = set;
}

u32 findTexture(const TextureRequest& request) {
    Gfx* gfx = Gfx::getInstance();
    TextureDb* db = gfx != nullptr ? gfx->getTextureDb() : nullptr;
    return db != nullptr ? db->findOrCreate(request) : kInvalidTextureId;
}

void* Gfx::allocatePrimitiveMemory(u64 size, u32 alignment) {
    frameMemoryLock.lock();
    void* p = frameMemory.getB().allocate(size, alignment);
    frameMemoryLock.unlock();
    return p;
}

void Gfx::addDelayDisposable(DelayDisposable* d) {
    if (d == nullptr) return;
    if (disposeList == nullptr) {
        // Nobody will dispose it: the reference is dropped as it came.
        d->addReference();
        d->releaseReference();
        return;
    }
    disposeList->add(d);
}

bool Gfx::isDelayDisposeEnabled() const {
    return disposeList != nullptr && disposeList->isEnabled();
}

bool Gfx::hasPendingDisposals() const {
    return disposeList != nullptr && !disposeList->isEmpty();
}

void Gfx::flushDelayDisposables(bool wait) {
    if (disposeList == nullptr) return;
    disposeList->tick();
    while (wait && disposeList->tick()) {
    }
}

bool Gfx::hasPendingJobs() {
    if (jobProcessor.getJobCapacity() == 0) return false;
    if (jobProcessor.getFreeJobCount() != jobProcessor.getJobCapacity()) return true;
    for (u32 i = 0; i < jobProcessor.getWorkerCount(); ++i)
        if (jobProcessor.getWorker(i)->getState() == ks::thread::JobProcessor::WorkerState_Running) return true;
    return false;
}

void Gfx::pollJobs() {
    if (hasPendingJobs()) {
        nn::os::YieldThread();
        return;
    }
    jobProcessor.dispatch();
}

} // namespace ks::gfx
