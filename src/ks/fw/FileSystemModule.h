#pragma once
// The file-system module owns the engine's file-IO manager and delivers its completed requests
// on the main thread at the start of every frame. It sits in list 0, ahead of everything else.
#include "common/Types.h"
#include "ks/fw/Module.h"
#include "ks/fw/ModuleSetupDesc.h"

namespace ks::fio {
class FileIOManager;
}

namespace ks::fw {

class FileSystemModule : public Module {
public:
    explicit FileSystemModule(const FileSystemModuleDesc& desc);
    // Stops and frees a manager that was never finalised.
    ~FileSystemModule() override;

    // Publishes the pool as the file-IO pool and creates the file-IO manager from it (its
    // request pool, queues and worker thread).
    void initialize() override;
    void finalize() override;
    // Stage 0 stops the manager (busy); stage 1 stays busy while the worker runs; then not busy.
    bool isBusy() override;
    void beginFrame() override;
    void update(const FrameUpdateContext&) override {}
    void postUpdate(const FrameUpdateContext&) override {}
    void preDraw() override {}
    void draw() override {}
    void spareHook() override {}
    void syncJobs() override {}
    void endFrame() override {}

    u32 getRequestCapacity() const { return requestCapacity; }
    ks::memory::MemoryPool* getPool() const { return pool; }
    ks::fio::FileIOManager* getManager() const { return manager; }

private:
    void destroyManager();
    void unpublishPool();

    u32 requestCapacity;
    ks::memory::MemoryPool* pool;
    ks::fio::FileIOManager* manager = nullptr;
};

} // namespace ks::fw
