#pragma once
#include <atomic>
#include <cstddef>
#include "common/Types.h"
#include "ks/fnd/Singleton.h"
#include "ks/system/SystemBase.h"
#include "ks/util/EventTransactor.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::fio {

// Listener of file-IO callbacks.
class FileIOCallBackHandler : public ks::util::IEventListener<FileIOCallBackHandler> {
protected:
    FileIOCallBackHandler() = default;
    ~FileIOCallBackHandler() = default;
};

// The file-IO system: owns the file layer's memory, gives the platform file system its
// allocator and mounts the read-only content.
class FileIOSys : public ks::system::SystemBase, public ks::fnd::Singleton<FileIOSys> {
public:
    static constexpr u32 CallbackPoolMemorySize = 4096;
    static constexpr u64 FileIOMemorySize = 8 * 1024 * 1024;
    // The content device's mount prefix when the device table has none; the platform mount
    // name is the part before ':' or '/'.
    static constexpr const char* RomMountPrefix = "rom:/";

    // Zeroes the file-IO memory and builds its pool, installs the platform allocator and
    // mounts the content; a cache or mount failure ends the program.
    void initialize(const ks::system::SystemInitParam& param) override;
    void update() override;
    // Unmounts the content and frees the ROM cache.
    void finalize() override;

    // Spin lock around the worker's allocation of destination buffers.
    void lockAllocation();
    void unlockAllocation();

    ks::util::EventTransactor<FileIOCallBackHandler>& getEvents() { return events; }
    ks::memory::MemoryPool* getCallbackPool() const { return callbackPool; }

    // The "fileio memory pool", or null before initialize.
    static ks::memory::MemoryPool* getMemoryPool();
    static void* getRomCache();
    static std::size_t getRomCacheSize();
    // The mount name derived from a prefix: cut at the first ':' or '/', the whole prefix when
    // that leaves nothing. Writes at most capacity - 1 characters and a NUL.
    static void deriveMountName(const char* prefix, char* out, std::size_t capacity);
    const char* getMountName() const { return mountName; }
    bool isMounted() const { return mounted != 0; }

private:
    friend class ks::fnd::Singleton<FileIOSys>;
    FileIOSys();
    ~FileIOSys();

    struct PoolEnd {
        ks::memory::MemoryPool*& pool;
        ~PoolEnd();
    };

    alignas(16) u8 callbackPoolMemory[CallbackPoolMemorySize];
    ks::memory::MemoryPool* callbackPool;
    PoolEnd poolEnd;
    ks::util::EventTransactor<FileIOCallBackHandler> events;
    std::atomic<u8> allocationLock{0};
    char mountName[32] = {};
    u8 mounted = 0;
};

} // namespace ks::fio
