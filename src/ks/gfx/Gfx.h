#pragma once
// The graphics core that the graphics-system module owns: its "gfx process" jobs, the copy
// queue it consumes each frame, the graphics-event fan-out of event group 0, the current view
// and the time scale the shader clock runs at.
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/gfx/GfxEventHandler.h"
#include "ks/gfx/RenderDev.h"
#include "ks/memory/DMATransfer.h"
#include "ks/thread/JobProcessor.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::gfx {

// The configuration words of the module description, in record order; their meaning is the
// graphics core's, so they are kept as given.
struct GfxConfig {
    u32 word0 = 0;
    u16 half0 = 0;
    u16 half1 = 0;
    u64 dword0 = 0;
    u64 dword1 = 0;
    u64 dword2 = 0;
    u32 word1 = 0;
    u32 word2 = 0;
    u32 word3 = 0;
    u64 dword3 = 0;
    u32 word4 = 0;
    u32 word5 = 0;
    u32 word6 = 0;
    u8 byte0 = 0;
};

// What the graphics system draws the scene with; the effect engine scales by its view angle.
struct ViewRecord {
    f32 viewAngle = 0.0f; // full vertical angle in radians
};

class Gfx : public ks::fnd::SingletonPtr<Gfx> {
public:
    static constexpr u32 JobCapacity = 256;
    static constexpr u32 WorkerCount = 2;
    static constexpr i32 WorkerPriority = 16;
    static constexpr u32 WorkerCoreMask = 6;
    static constexpr u32 WorkerStackSize = 64u << 10;
    static constexpr u32 CounterCount = 4;
    static constexpr u32 GpuMemoryHolderCount = 3;

    // Starts the "gfx process" workers from `pool`.
    Gfx(ks::memory::MemoryPool* pool, ks::memory::MemoryPool* vramPool, const GfxConfig& config);
    ~Gfx() override;
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Carries out the copies queued since the last pass.
    void beginFrame();
    // Vertex streams filled during the update are copied before drawing starts.
    void preDraw();
    // Waits for this frame's graphics jobs and settles the processor.
    void endFrame();
    // Stops the workers and drops what is still queued; the core does no frame work afterwards.
    void shutdown();

    // True while a job is queued or a worker still runs one.
    bool hasPendingJobs();
    // One non-blocking look at the jobs: yields to the workers, and settles the processor once
    // they are done.
    void pollJobs();

    ks::thread::JobProcessor& getJobProcessor() { return jobProcessor; }
    GfxEventTransactor& getEventTransactor() { return events; }
    ks::memory::DMATransfer& getDmaTransfer() { return dma; }
    // The device's GPU pools the texture code allocates from: compressible textures, general,
    // render targets.
    ks::gfx::GpuMemoryHolder* getGpuMemoryHolders() { return gpuMemoryHolders; }

    // The view the scene is drawn with, or null; the record is the caller's.
    void setCurrentView(const ViewRecord* view) { currentView = view; }
    const ViewRecord* getCurrentView() const { return currentView; }

    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::memory::MemoryPool* getVramPool() const { return vramPool; }
    const GfxConfig& getConfig() const { return config; }
    u32 getFrameCount() const { return frameCount; }
    u64 getCopiesDone() const { return copiesDone; }
    bool isShutDown() const { return shutDown != 0; }

    f32 timeScale = 1.0f;
    // Drawing statistics kept by the draw code; the framework sums the first three.
    u32 counters[CounterCount] = {};

private:
    ks::memory::MemoryPool* pool;
    ks::memory::MemoryPool* vramPool;
    GfxConfig config;
    ks::thread::JobProcessor jobProcessor;
    GfxEventTransactor events;
    ks::memory::DMATransfer dma;
    const ViewRecord* currentView = nullptr;
    GpuMemoryHolder gpuMemoryHolders[GpuMemoryHolderCount];
    u32 frameCount = 0;
    u64 copiesDone = 0;
    u8 shutDown = 0;
};

} // namespace ks::gfx
