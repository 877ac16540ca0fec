#include "ks/gfx/Gfx.h"

#include "nn/os/Thread.h"

namespace ks::gfx {

Gfx::Gfx(ks::memory::MemoryPool* pool_, ks::memory::MemoryPool* vramPool_, const GfxConfig& config_)
    : pool(pool_), vramPool(vramPool_), config(config_), events(pool_) {
    jobProcessor.initialize(pool, "gfx process", JobCapacity, WorkerCount, WorkerPriority, WorkerCoreMask,
                            WorkerStackSize);
}

Gfx::~Gfx() {
    shutdown();
}

void Gfx::beginFrame() {
    if (shutDown) return;
    ++frameCount;
    copiesDone += dma.performAll();
}

void Gfx::preDraw() {
    if (shutDown) return;
    copiesDone += dma.performAll();
}

void Gfx::endFrame() {
    if (shutDown) return;
    jobProcessor.waitIdle();
    jobProcessor.dispatch();
}

void Gfx::shutdown() {
    if (shutDown) return;
    shutDown = 1;
    jobProcessor.finalize();
    dma.reset();
    currentView = nullptr;
}

bool Gfx::hasPendingJobs() {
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
