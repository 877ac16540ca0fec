#pragma once
// The one graphics system object of the process: it owns or reaches everything the engine draws
// with (device, screens, sampler cache, frame memory, the "gfx process" jobs, the graphics event
// fan-out, delayed disposal) and runs the frame phases the graphics-system module calls.
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/Singleton.h"
#include "ks/gfx/DrawContext.h"
#include "ks/gfx/FrameMemory.h"
#include "ks/gfx/FrameStream.h"
#include "ks/gfx/GfxEventHandler.h"
#include "ks/gfx/GfxInitParam.h"
#include "ks/gfx/Light.h"
#include "ks/gfx/LightSlotPool.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/DMATransfer.h"
#include "ks/thread/JobProcessor.h"
#include "ks/thread/SpinLock.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

class DelayDisposable;
class DelayDisposeList;
class SamplerCache;
class ScreenManager;
class TextureDb;
class BuiltinTextureManager;
class BuiltinGeometrySet;
class ModelDb;
class ModelDataBase;
struct TextureRequest;

// What the graphics system draws the scene with; the effect engine scales by its view angle.
struct ViewRecord {
    f32 viewAngle = 0.0f; // full vertical angle in radians
};

// Work the graphics system updates before each frame's drawing until it reports finished.
class GfxTask {
public:
    static constexpr u32 StateFinished = 3;
    virtual ~GfxTask() = default;
    virtual void update() = 0;

    u32 state = 0;
    GfxTask* next = nullptr;
    GfxTask* prev = nullptr;
    u8 inList = 0;
};

struct GfxTaskList {
    GfxTask* first = nullptr;
    GfxTask* last = nullptr;
    u32 count = 0;
    ks::thread::JobProcessor* jobProcessor = nullptr;

    void add(GfxTask* task);
    void remove(GfxTask* task);
    // Updates every task in order and unlinks the finished ones.
    void update();
};

// The records an occlusion query answers through; the result word starts at 0xFFFFFFFF.
struct OcclusionQuery {
    u64 result = 0xFFFFFFFFull;
};

class OcclusionQueryPool {
public:
    OcclusionQueryPool(ks::memory::MemoryPool* pool, u32 capacity, ks::thread::JobProcessor* jobs);
    ~OcclusionQueryPool();
    OcclusionQueryPool(const OcclusionQueryPool&) = delete;
    OcclusionQueryPool& operator=(const OcclusionQueryPool&) = delete;

    // Null for -1, ids out of range and a pool without records.
    OcclusionQuery* find(i32 id) const;
    u32 getCapacity() const { return capacity; }
    // A free query reset to "no result yet" (any thread), -1 when every one is taken.
    i32 acquire();
    // Gives a query back; -1 and ids not taken are left alone.
    void release(i32 id);
    // Where the device writes query `id`'s report ({samples, 0}); its 16 bytes come from the
    // device's general pool on first use, marked "no result". 0 when there is no room. Render
    // thread only, as is readReport.
    u64 reportAddress(i32 id, RenderDev& device);
    // The query's last report into its record's result (kept when none has come yet).
    void readReport(i32 id, const RenderDev& device);

private:
    ks::memory::MemoryPool* pool;
    OcclusionQuery* records = nullptr;
    u32 capacity = 0;
    ks::fnd::DynamicBitSet taken;
    ks::thread::SpinLock lock;
    [[maybe_unused]] ks::thread::JobProcessor* jobProcessor;
    u32 reports = 0; // device general-pool address of capacity x 16 bytes
};

// The graphics system's light table: the lights live in the light slot pool, and the pool that
// getLight() reads points at them by id.
struct LightTable {
    LightSlotPool<Light> slots;
    LightPool pool;

    // A new light of `kind` at the lowest free id; kInvalidLightId when the table is full.
    u32 create(i32 kind);
    // False for kInvalidLightId and ids without a light; destroys the record in place.
    bool release(u32 id);
};

class Gfx : public ks::fnd::SingletonPtr<Gfx> {
public:
    static constexpr u32 JobCapacity = 256;
    static constexpr u32 WorkerCount = 2;
    static constexpr i32 WorkerPriority = 16;
    static constexpr u32 WorkerCoreMask = 6;
    static constexpr u32 WorkerStackSize = 64u << 10;
    static constexpr u32 GpuMemoryHolderCount = 3;
    static constexpr u64 GenericPoolSize = 0x40000;
    static constexpr u32 RecordSize = 64;
    static constexpr f32 ShaderTimeWrap = 100000.0f;
    static constexpr u32 ShaderKindCount = 9;

    // Builds every member from `pool` in construction order and brings the render device up
    // (once per process) with `param`; a member whose allocation fails stays null.
    Gfx(ks::memory::MemoryPool* pool, ks::memory::MemoryPool* debugPool, const GfxInitParam& param);
    ~Gfx() override;
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Frame phases, in this order once per display frame.
    // Presents the previous frame, rotates the statistics and the frame-memory halves.
    void beginFrame();
    // Advances the shader time by dt at the time scale, wrapping within [0, 100000].
    void updateTime(f32 dt);
    // Tasks, the device's frame start, the screen draw list, the copy flush.
    void preDraw();
    // Copy flush, job sync, screen drawing, command-buffer close, sampler ageing, GPU wait,
    // frame-end events, display pacing, delayed disposal. True while disposals remain.
    bool endFrame();
    // Destroys the members in shutdown order; the device goes last when this object brought it up.
    void finalize();

    // From the current half of frame memory A; null when it is full.
    void* allocateFrameMemory(u64 size, u32 alignment) { return frameMemory.getA().allocate(size, alignment); }
    // From the current half of frame memory B, under the frame-memory lock (any thread).
    void* allocatePrimitiveMemory(u64 size, u32 alignment);

    // Delayed disposal. Without a list the reference is dropped and nothing is disposed.
    void addDelayDisposable(DelayDisposable* disposable);
    bool isDelayDisposeEnabled() const;
    bool hasPendingDisposals() const;
    // One tick; with `wait`, ticks until the list is empty.
    void flushDelayDisposables(bool wait);

    // True while a job is queued or a worker still runs one.
    bool hasPendingJobs();
    // One non-blocking look at the jobs: yields to the workers, and settles the processor once
    // they are done.
    void pollJobs();

    ks::thread::JobProcessor& getJobProcessor() { return jobProcessor; }
    GfxEventTransactor& getEventTransactor() { return events; }
    ks::memory::DMATransfer& getDmaTransfer() { return dma; }
    FrameStreamSet& getFrameStreamSet() { return frameStreams; }
    GpuMemoryHolder* getGpuMemoryHolders() { return gpuMemoryHolders; }
    RenderDev& getRenderDev() { return *device; }
    ScreenManager* getScreenManager() const { return screenManager; }
    SamplerCache* getSamplerCache() const { return samplerCache; }
    // Shader archives by kind, group name and variant; its groups come from this object's pool,
    // built on the device, and go through delayed disposal.
    ShaderDb* getShaderDb() const { return shaderDb; }
    // Textures by name and instance id; BTX data becomes textures through its factory.
    TextureDb* getTextureDb() const { return textureDb; }
    // The twelve built-in textures, made right after the texture database.
    BuiltinTextureManager* getBuiltinTextureManager() const { return builtinTextures; }
    // The sixteen shared geometries, built right after the built-in textures.
    BuiltinGeometrySet* getBuiltinGeometrySet() const { return builtinGeometry; }
    // Installs a set made from this object's pool; the one held before is destroyed (the same
    // set again changes nothing).
    void setBuiltinGeometrySet(BuiltinGeometrySet* set);
    OcclusionQueryPool* getOcclusionQueryPool() const { return occlusionQueries; }
    // Model instances by id, made with the model-format list (the model resources).
    ModelDb* getModelDb() const { return modelDb; }
    ModelDataBase* getModelDataBase() const { return modelData; }
    FrameMemory& getFrameMemory() { return frameMemory; }
    DrawContext& getDrawContext() { return drawContext; }
    RenderStateCache* getRenderStateCache() const { return renderStateCache; }
    LightTable& getLightTable() { return lights; }
    GfxTaskList* getTaskList() const { return taskList; }
    FrameStatistics& getStatistics() { return statistics[0]; }
    const FrameStatistics& getPreviousStatistics() const { return statistics[1]; }
    ks::memory::MemoryPool* getGenericPool() const { return genericPool; }
    ks::memory::MemoryPool* getPool() const { return pool; }
    const GfxInitParam& getParam() const { return param; }

    // The view the scene is drawn with, or null; the record is the caller's.
    void setCurrentView(const ViewRecord* view) { currentView = view; }
    const ViewRecord* getCurrentView() const { return currentView; }

    u32 getFrameCount() const { return frameCount; }
    bool isFinalized() const { return finalized != 0; }

    f32 timeScale = 1.0f;

private:
    template <class T, class... A> T* make(A&&... args);
    template <class T> void destroy(T*& object);

    GfxInitParam param;
    RenderDev* device;
    RenderStateCache* renderStateCache = nullptr;
    ks::memory::MemoryPool* pool;
    ks::memory::MemoryPool* debugPool;
    ks::memory::MemoryPool* genericPool = nullptr;
    GfxEventTransactor events;
    GpuMemoryHolder gpuMemoryHolders[GpuMemoryHolderCount];
    FrameMemory frameMemory;
    ks::thread::SpinLock frameMemoryLock;
    u8* records = nullptr;
    ks::fnd::DynamicBitSet recordsUsed;
    ScreenManager* screenManager = nullptr;
    SamplerCache* samplerCache = nullptr;
    ShaderDb* shaderDb = nullptr;
    TextureDb* textureDb = nullptr;
    BuiltinTextureManager* builtinTextures = nullptr;
    BuiltinGeometrySet* builtinGeometry = nullptr;
    LightTable lights;
    FrameStatistics statistics[2];
    OcclusionQueryPool* occlusionQueries = nullptr;
    ModelDb* modelDb = nullptr;
    ModelDataBase* modelData = nullptr;
    GfxTaskList* taskList = nullptr;
    DelayDisposeList* disposeList = nullptr;
    ks::memory::DMATransfer dma;
    FrameStreamSet frameStreams{1, &frameMemory, &dma};
    ks::thread::JobProcessor jobProcessor;
    DrawContext drawContext;
    const ViewRecord* currentView = nullptr;
    u32 frameCount = 0;
    u8 ownsDevice = 0;
    u8 finalized = 0;
};

// The graphics system's texture look-up (TextureDb::findOrCreate): the instance id, or
// kInvalidTextureId (0xFFFFFFFF) when there is no graphics system or no such texture.
u32 findTexture(const TextureRequest& request);

} // namespace ks::gfx
