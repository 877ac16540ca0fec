#pragma once
// Fixtures for the save IO tests: a thread-safe registered pool like area 18, a temporary
// save storage with the system's user, and waiting with a bound.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/Types.h"
#include "ks/memory/MemoryPool.h"
#include "ks/system/System.h"
#include "nn/fs/FileSystem.h"
#include "nn/host/HostOptions.h"
#include "nn/oe/ApplicationServices.h"
#include "ov/io/KestoSaveIoSwitchManager.h"

namespace saveio {

class SharedPool {
public:
    explicit SharedPool(u64 size = 24u << 20) : m_block(std::aligned_alloc(4096, size)) {
        ks::memory::MemoryPoolDesc desc;
        desc.memory = m_block;
        desc.size = size;
        desc.name = "SAVELOAD test";
        desc.flags = ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe;
        m_pool = ks::memory::createMemoryPool(desc);
    }
    ~SharedPool() {
        if (m_pool != nullptr) m_pool->~MemoryPool();
        std::free(m_block);
    }
    SharedPool(const SharedPool&) = delete;
    SharedPool& operator=(const SharedPool&) = delete;
    ks::memory::MemoryPool* get() const { return m_pool; }
    u32 allocations() const { return m_pool->getAllocationCount(); }

private:
    void* m_block;
    ks::memory::MemoryPool* m_pool = nullptr;
};

// The system's user record gives the save storage its user id.
inline void ensureSystemUser() {
    ks::system::System& system = ks::system::System::getInstance();
    if (system.getUser() == nullptr) system.initialize({60, 60});
}

// Polls every millisecond for at most five seconds.
inline bool waitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// A save root in a temporary directory and a save IO manager over a pool of its own.
class SaveIoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureSystemUser();
        nn::oe::host::ResetState();
        char pattern[] = "/tmp/kivo-saveio-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        nn::host::Options().saveDir = root;
    }
    void TearDown() override {
        manager.reset();
        nn::oe::host::ResetState();
        nn::host::Options().saveDir.clear();
        std::filesystem::remove_all(root);
    }

    void makeManager(u32 workSize = 4u << 20) {
        Ov::IO::Kesto::SaveIoManagerDesc desc;
        desc.pool = pool.get();
        desc.coreMask = 6;
        desc.reserveSize = 512 * 1024;
        desc.workSize = workSize;
        manager.reset(new (pool.get(), 16) Ov::IO::Kesto::KestoSaveIoSwitchManager(desc));
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->GetWorker(0), nullptr);
        ASSERT_NE(manager->GetWorker(1), nullptr);
    }

    // Runs `body` inside a mount of the save storage and commits it, while no operation runs.
    void withStorage(const std::function<void()>& body) {
        const nn::account::Uid user = ks::system::System::getInstance().getUser()->uid;
        ASSERT_TRUE(nn::fs::EnsureSaveData(user).IsSuccess());
        ASSERT_TRUE(nn::fs::MountSaveData("SAVE_DATA", user).IsSuccess());
        body();
        EXPECT_TRUE(nn::fs::Commit("SAVE_DATA").IsSuccess());
        nn::fs::Unmount("SAVE_DATA");
    }

    std::string root;
    SharedPool pool;
    std::unique_ptr<Ov::IO::Kesto::KestoSaveIoSwitchManager> manager;
};

// Waits the operation out with a bound.
inline bool waitDone(const Ov::IO::SaveIoOp* op) {
    return op != nullptr && waitFor([op] { return !op->IsPending(); });
}

} // namespace saveio
