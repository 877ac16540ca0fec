#include "ks/fw/FileSystemModule.h"

#include <new>

#include "ks/fio/FileIO.h"
#include "ks/fio/FileIOManager.h"
#include "ks/memory/MemoryPool.h"

namespace ks::fw {

FileSystemModule::FileSystemModule(const FileSystemModuleDesc& desc)
    : requestCapacity(desc.requestCapacity), pool(desc.pool) {
    name = "fileSystemModule";
}

FileSystemModule::~FileSystemModule() {
    destroyManager();
    unpublishPool();
}

void FileSystemModule::initialize() {
    destroyManager();
    if (pool == nullptr) return;
    // Direct file wrappers (screen captures) are made from this pool.
    ks::fio::setFileIOPool(pool);
    void* memory = pool->allocate(sizeof(ks::fio::FileIOManager), 16);
    if (memory == nullptr) return;
    auto* created = ::new (memory) ks::fio::FileIOManager();
    if (!created->initialize(requestCapacity, pool)) {
        // initialize has already released whatever it had made
        created->~FileIOManager();
        pool->free(memory);
        return;
    }
    manager = created;
}

void FileSystemModule::finalize() {
    destroyManager();
    unpublishPool();
}

bool FileSystemModule::isBusy() {
    switch (shutdownStage) {
    case 0:
        if (manager != nullptr) manager->stop();
        shutdownStage = 1;
        return true;
    case 1:
        if (manager != nullptr && !manager->isWorkerFinished()) return true;
        shutdownStage = 2;
        return false;
    default:
        return false;
    }
}

void FileSystemModule::beginFrame() {
    if (manager != nullptr) manager->dispatchCompletions();
}

// The pool goes with the module: no wrapper may be made from it afterwards.
void FileSystemModule::unpublishPool() {
    if (pool != nullptr && ks::fio::getFileIOPool() == pool) ks::fio::setFileIOPool(nullptr);
}

void FileSystemModule::destroyManager() {
    if (manager == nullptr) return;
    manager->stop();
    manager->finalize(); // joins the worker
    manager->~FileIOManager();
    pool->free(manager);
    manager = nullptr;
}

} // namespace ks::fw
