#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ks/fio/FileIOManager.h"
#include "ks/fio/FileLoader.h"
#include "ks/memory/MemoryPool.h"
#include "ks/memory/MemoryPoolDl.h"
#include "nn/fs/FileSystem.h"
#include "nn/fs/FsInternal.h"
#include "nn/fs/FsTestSupport.h"
#include "nn/host/HostOptions.h"
#include "nn/os/Thread.h"

using namespace ks::fio;

namespace {

constexpr nn::account::Uid User = {{3, 4}};

// A pool that remembers the last destination-like allocation (alignment 64 up to a page;
// the wrappers take 16, thread stacks 4096).
class RecordingPool : public ks::memory::MemoryPoolDl {
public:
    using MemoryPoolDl::MemoryPoolDl;
    void* allocate(u64 size, u32 alignment) override {
        if (alignment >= 64 && alignment < 4096) {
            lastSize = size;
            lastAlignment = alignment;
        }
        return MemoryPoolDl::allocate(size, alignment);
    }
    u64 lastSize = 0;
    u32 lastAlignment = 0;
};

// Notes the order in which its requests complete.
struct CompletionLog {
    std::mutex lock;
    std::vector<std::string> order;
};

class RecordingLoader : public FileLoaderImpl {
public:
    RecordingLoader(ks::memory::MemoryPool* pool, CompletionLog* log, std::string tag)
        : FileLoaderImpl(pool), log(log), tag(std::move(tag)) {}
    ~RecordingLoader() override { wait(); }
    void onNotify(FileIORequest& completed) override {
        if (&completed == request.load()) {
            std::lock_guard<std::mutex> guard(log->lock);
            log->order.push_back(tag);
        }
        FileLoaderImpl::onNotify(completed);
    }

private:
    CompletionLog* log;
    std::string tag;
};

// A bare notify object for requests queued by hand.
class Catcher : public FileIONotify {
public:
    void notify(FileIORequest& completed) override {
        result = completed.result;
        calls++;
    }
    u32 result = 0;
    int calls = 0;
};

class FileLoaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-loader-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        data = base + "/data";
        ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
        write(data + "/ten.bin", "0123456789");
        write(data + "/sixty-four.bin", std::string(64, 'x'));
        write(data + "/text.txt", "some text");
        nn::host::Options().dataDir = data;
        nn::host::Options().saveDir = base + "/save";
        std::size_t cacheSize = 0;
        ASSERT_TRUE(nn::fs::QueryMountRomCacheSize(&cacheSize).IsSuccess());
        cache.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", cache.data(), cache.size()).IsSuccess());
        ASSERT_TRUE(nn::fs::EnsureSaveData(User).IsSuccess());
        ASSERT_TRUE(nn::fs::MountSaveData("SAVE_DATA", User).IsSuccess());

        block = static_cast<u8*>(std::aligned_alloc(4096, BlockSize));
        ASSERT_NE(block, nullptr);
        pool = ::new (block) RecordingPool("loader test pool", block + ks::memory::PoolObjectSize,
                                           BlockSize - ks::memory::PoolObjectSize,
                                           ks::memory::PoolAttrRegistered | ks::memory::PoolAttrThreadSafe, nullptr);
        pool->freeAll();
    }
    void TearDown() override {
        stopManager();
        if (pool != nullptr) {
            EXPECT_EQ(pool->getAllocationCount(), 0u) << "something leaked";
            pool->~RecordingPool();
        }
        std::free(block);
        nn::fs::Unmount("rom");
        nn::fs::Unmount("SAVE_DATA");
        nn::fs::detail::RemoveTree(base);
        nn::host::Options().dataDir.clear();
        nn::host::Options().saveDir.clear();
    }

    void startManager(u32 capacity) {
        void* memory = pool->allocate(sizeof(FileIOManager), 16);
        ASSERT_NE(memory, nullptr);
        manager = ::new (memory) FileIOManager();
        ASSERT_TRUE(manager->initialize(capacity, pool));
        ASSERT_EQ(FileIOManager::getInstance(), manager);
        ASSERT_EQ(manager->getState(), FileIOManager::StateRunning);
    }
    void stopManager() {
        if (manager == nullptr) return;
        manager->stop();
        manager->finalize();
        EXPECT_EQ(FileIOManager::getInstance(), nullptr);
        manager->~FileIOManager();
        pool->free(manager);
        manager = nullptr;
    }

    // Starts a read that the worker runs and then holds (undelivered) in the completed
    // queue, so that everything queued afterwards waits behind it.
    void holdWorker(FileLoaderImpl& blocker) {
        ASSERT_TRUE(blocker.readTo("ten.bin", holdBuffer, sizeof(holdBuffer), 0, 0));
        for (int i = 0; i < 5000 && manager->getCompletedCount() == 0; ++i)
            nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
        ASSERT_EQ(manager->getCompletedCount(), 1u);
    }

    static void write(const std::string& path, const std::string& contents) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }
    std::string saveFile(const std::string& name) {
        return fstest::ReadAll(("SAVE_DATA:/" + name).c_str());
    }

    static constexpr std::size_t BlockSize = 2 * 1024 * 1024;
    std::string base, data;
    std::vector<char> cache;
    u8* block = nullptr;
    RecordingPool* pool = nullptr;
    FileIOManager* manager = nullptr;
    char holdBuffer[16] = {};
};

TEST_F(FileLoaderFixture, WholeFileReadsGetAlignedZeroTailedBuffers) {
    startManager(128);
    struct Case {
        const char* name;
        u64 size; // asked
        u32 alignment;
        u64 expectedAllocation;
        u32 expectedAlignment;
        u64 expectedRead;
    } cases[] = {
        {"ten.bin", 0, 16, 64, 64, 10},          // alignment raised to 64, size 10 -> 12 -> 64
        {"sixty-four.bin", 64, 64, 128, 64, 64}, // a spare byte needs a whole second unit
        {"ten.bin", 0, 128, 128, 128, 10},
        {"sixty-four.bin", 0, 0, 128, 64, 64},
    };
    for (const Case& c : cases) {
        // Leave junk where the buffer will most likely come from.
        void* junk = pool->allocate(c.expectedAllocation, c.expectedAlignment);
        ASSERT_NE(junk, nullptr);
        std::memset(junk, 0xAB, c.expectedAllocation);
        pool->free(junk);

        FileLoaderImpl loader(pool);
        loader.setReleaseData(true);
        ReadParam param;
        param.size = c.size;
        param.alignment = c.alignment;
        ASSERT_TRUE(loader.readSync(c.name, pool, param)) << c.name;
        EXPECT_EQ(loader.getResult(), 0u);
        EXPECT_EQ(pool->lastSize, c.expectedAllocation) << c.name << " alignment " << c.alignment;
        EXPECT_EQ(pool->lastAlignment, c.expectedAlignment);
        EXPECT_EQ(loader.getDataSize(), c.expectedRead);
        EXPECT_TRUE(loader.isDataOwned());
        ASSERT_NE(loader.getData(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(loader.getData()) % c.expectedAlignment, 0u);
        const u8* bytes = static_cast<const u8*>(loader.getData());
        for (u64 i = c.expectedRead; i < c.expectedAllocation; ++i)
            ASSERT_EQ(bytes[i], 0) << "byte " << i;
        EXPECT_EQ(bytes[0], c.name[0] == 't' ? '0' : 'x');
    }
}

TEST_F(FileLoaderFixture, RequestsRunByPriorityOneAtATime) {
    startManager(128);
    CompletionLog log;
    RecordingLoader blocker(pool, &log, "blocker");
    holdWorker(blocker);
    RecordingLoader first(pool, &log, "200-first"), middle(pool, &log, "128"), last(pool, &log, "200-second");
    first.setPriority(200);
    last.setPriority(200);
    char a[16], b[16], c[16];
    ASSERT_TRUE(first.readTo("ten.bin", a, sizeof(a), 0, 0));
    ASSERT_TRUE(middle.readTo("ten.bin", b, sizeof(b), 0, 0));
    ASSERT_TRUE(last.readTo("ten.bin", c, sizeof(c), 0, 0));
    EXPECT_EQ(manager->getPendingCount(), 3u);
    EXPECT_STREQ(first.getRequestName(), "ten.bin");
    middle.wait();
    EXPECT_FALSE(first.isBusy());
    EXPECT_FALSE(last.isBusy());
    std::vector<std::string> expected = {"blocker", "200-first", "200-second", "128"};
    EXPECT_EQ(log.order, expected);
    for (FileLoader* l : {(FileLoader*)&first, (FileLoader*)&middle, (FileLoader*)&last}) {
        EXPECT_EQ(l->getResult(), 0u);
        EXPECT_EQ(l->getDataSize(), 10u);
        EXPECT_FALSE(l->isDataOwned());
    }
    EXPECT_EQ(std::string(c, 10), "0123456789");
}

TEST_F(FileLoaderFixture, BusyLoaderAndFullPoolAreRefused) {
    startManager(3);
    FileLoaderImpl blocker(pool);
    holdWorker(blocker);
    // A second request on the same loader: 19, the first one untouched.
    EXPECT_FALSE(blocker.exists("ten.bin"));
    EXPECT_EQ(blocker.getResult(), FileResultBusy);
    EXPECT_EQ(blocker.getKind(), u32(FileIORequestExists));
    EXPECT_TRUE(blocker.isBusy());

    FileLoaderImpl second(pool), third(pool), fourth(pool);
    ASSERT_TRUE(second.exists("ten.bin"));
    ASSERT_TRUE(third.exists("missing.bin"));
    // All three slots are taken: the next one fails at once.
    EXPECT_FALSE(fourth.getSize("ten.bin"));
    EXPECT_EQ(fourth.getResult(), FileResultNoRequestSlot);
    EXPECT_FALSE(fourth.isBusy());
    EXPECT_FALSE(fourth.getSizeSync("ten.bin"));

    blocker.wait();
    EXPECT_EQ(blocker.getResult(), 0u);
    EXPECT_EQ(blocker.getKind(), u32(FileIORequestRead));
    EXPECT_EQ(std::string(holdBuffer, 10), "0123456789");
    second.wait();
    third.wait();
    EXPECT_TRUE(second.getFlag());
    // A missing file is a successful query with a "no".
    EXPECT_EQ(third.getResult(), 0u);
    EXPECT_FALSE(third.getFlag());
    ASSERT_TRUE(fourth.getSizeSync("ten.bin"));
    EXPECT_EQ(fourth.getDataSize(), 10u);
}

TEST_F(FileLoaderFixture, CancelledBeforeTheWorkerRuns) {
    startManager(8);
    const u32 baseline = pool->getAllocationCount();
    {
        FileLoaderImpl blocker(pool);
        holdWorker(blocker);
        // By hand: a request marked cancelled completes with 21 and runs nothing.
        Catcher catcher;
        FileIORequest* request = manager->allocateRequest();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->kind, u32(FileIORequestIdle));
        EXPECT_EQ(request->result, u32(FileResultPending));
        EXPECT_EQ(request->priority, FileIODefaultPriority);
        request->setName("SAVE_DATA:/never.bin");
        request->kind = FileIORequestWrite;
        request->buffer = const_cast<char*>("x");
        request->size = 1;
        request->writeMode = 1;
        request->notify = &catcher;
        request->cancel = 1;
        manager->queueRequest(request);
        // A loader that goes away while its request waits behind the blocker.
        auto* doomed = ::new (pool->allocate(sizeof(FileLoaderImpl), 8)) FileLoaderImpl(pool);
        ASSERT_TRUE(doomed->write("SAVE_DATA:/doomed.bin", "data", 4));
        delete doomed; // cancels, then waits for the completion
        blocker.wait();
        for (int i = 0; i < 5000 && catcher.calls == 0; ++i) {
            nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
            manager->dispatchCompletions();
        }
        EXPECT_EQ(catcher.calls, 1);
        EXPECT_EQ(catcher.result, u32(FileResultCancelled));
    }
    EXPECT_EQ(saveFile("never.bin"), "<missing>");
    EXPECT_EQ(saveFile("doomed.bin"), "<missing>");
    EXPECT_EQ(pool->getAllocationCount(), baseline);
}

TEST_F(FileLoaderFixture, CancelAllEndsEveryWaitingLoadAndFreesItsSlot) {
    startManager(4);
    const u32 baseline = pool->getAllocationCount();
    {
        FileLoaderImpl blocker(pool);
        holdWorker(blocker);
        FileLoaderImpl first(pool), second(pool);
        char a[16] = {};
        ASSERT_TRUE(first.readTo("ten.bin", a, sizeof(a), 0, 0));
        ASSERT_TRUE(second.write("SAVE_DATA:/cancelled.bin", "data", 4));
        Catcher catcher;
        FileIORequest* request = manager->allocateRequest();
        ASSERT_NE(request, nullptr);
        request->setName("ten.bin");
        request->kind = FileIORequestExists;
        request->notify = &catcher;
        manager->queueRequest(request);
        EXPECT_EQ(manager->getPendingCount(), 3u);

        EXPECT_TRUE(first.cancelAll());
        EXPECT_EQ(manager->getPendingCount(), 0u);
        for (FileLoaderImpl* l : {&first, &second}) {
            EXPECT_FALSE(l->isBusy());
            EXPECT_EQ(l->getResult(), u32(FileResultCancelled));
        }
        EXPECT_EQ(catcher.calls, 1);
        EXPECT_EQ(catcher.result, u32(FileResultCancelled));
        EXPECT_EQ(a[0], 0) << "nothing was read";
        // The slots are free again, and the request in the worker's hands was left alone.
        EXPECT_TRUE(second.existsSync("ten.bin"));
        EXPECT_TRUE(second.getFlag());
        blocker.wait();
        EXPECT_EQ(blocker.getResult(), 0u);
        EXPECT_TRUE(blocker.cancelAll()) << "nothing waiting";
    }
    EXPECT_EQ(saveFile("cancelled.bin"), "<missing>");
    EXPECT_EQ(pool->getAllocationCount(), baseline);
}

TEST_F(FileLoaderFixture, AnOwnerThatQueuesAgainWhenCancelledKeepsItsNewRequest) {
    startManager(4);
    // Queues one more request from the cancellation it is told of.
    struct Requeuer : FileIONotify {
        void notify(FileIORequest& completed) override {
            result = completed.result;
            if (again == nullptr) return;
            again->setName("ten.bin");
            again->kind = FileIORequestExists;
            again->notify = &last;
            manager->queueRequest(again);
            again = nullptr;
        }
        FileIOManager* manager = nullptr;
        FileIORequest* again = nullptr;
        Catcher last;
        u32 result = 0;
    } requeuer;
    {
        FileLoaderImpl blocker(pool);
        holdWorker(blocker);
        requeuer.manager = manager;
        requeuer.again = manager->allocateRequest();
        FileIORequest* request = manager->allocateRequest();
        ASSERT_NE(request, nullptr);
        ASSERT_NE(requeuer.again, nullptr);
        request->setName("ten.bin");
        request->kind = FileIORequestExists;
        request->notify = &requeuer;
        manager->queueRequest(request);

        EXPECT_TRUE(manager->cancelAllPending());
        EXPECT_EQ(requeuer.result, u32(FileResultCancelled));
        EXPECT_EQ(manager->getPendingCount(), 1u) << "the request queued from the notification waits";
        blocker.wait();
        for (int i = 0; i < 5000 && requeuer.last.calls == 0; ++i) {
            nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
            manager->dispatchCompletions();
        }
        EXPECT_EQ(requeuer.last.calls, 1);
        EXPECT_NE(requeuer.last.result, u32(FileResultCancelled));
    }
}

TEST_F(FileLoaderFixture, DestroyedLoaderFreesDataOfAStartedRead) {
    startManager(8);
    const u32 baseline = pool->getAllocationCount();
    auto* loader = ::new (pool->allocate(sizeof(FileLoaderImpl), 8)) FileLoaderImpl(pool);
    ASSERT_TRUE(loader->read("text.txt", pool, ReadParam()));
    // Wait until the worker has run it, then drop the loader before the completion arrives.
    for (int i = 0; i < 5000 && manager->getCompletedCount() == 0; ++i)
        nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    delete loader;
    EXPECT_EQ(pool->getAllocationCount(), baseline);
}

TEST_F(FileLoaderFixture, OperationsAndTheirResults) {
    startManager(16);
    FileLoaderImpl loader(pool);
    EXPECT_EQ(loader.getKind(), u32(FileIORequestIdle));
    EXPECT_EQ(loader.getResult(), u32(FileResultPending));

    ASSERT_TRUE(loader.existsSync("ten.bin"));
    EXPECT_TRUE(loader.getFlag());
    ASSERT_TRUE(loader.existsSync("missing.bin"));
    EXPECT_FALSE(loader.getFlag());

    // Removal never succeeds here, and the flag says so.
    EXPECT_FALSE(loader.removeSync("ten.bin"));
    EXPECT_EQ(loader.getResult(), u32(FileResultPending));
    EXPECT_FALSE(loader.getFlag());
    EXPECT_EQ(loader.getKind(), u32(FileIORequestRemove));

    ASSERT_TRUE(loader.writeSync("SAVE_DATA:/out.txt", "abcdef", 6));
    ASSERT_TRUE(loader.appendSync("SAVE_DATA:/out.txt", "ghi", 3));
    ASSERT_TRUE(loader.writeAtSync("SAVE_DATA:/out.txt", "XY", 2, 2, 0));
    EXPECT_EQ(saveFile("out.txt"), "abXYefghi");
    ASSERT_TRUE(loader.getSizeSync("SAVE_DATA:/out.txt"));
    EXPECT_EQ(loader.getDataSize(), 9u);
    EXPECT_EQ(loader.getData(), nullptr);

    char buffer[8] = {};
    ASSERT_TRUE(loader.readToSync("ten.bin", buffer, 4, 3, 0));
    EXPECT_EQ(loader.getData(), buffer);
    EXPECT_EQ(loader.getDataSize(), 4u);
    EXPECT_EQ(std::string(buffer, 4), "3456");

    std::vector<std::pair<std::string, u32>> seen;
    auto run = [&](const char* what, bool answer) {
        EXPECT_FALSE(answer) << what;
        seen.emplace_back(what, loader.getResult());
    };
    run("read missing", loader.readToSync("missing.bin", buffer, 4, 0, 0));
    run("size missing", loader.getSizeSync("missing.bin"));
    run("long name", loader.existsSync(std::string(250, 'n').c_str()));
    run("write to content", loader.writeSync("ten.bin", "x", 1));
    run("whole read, no pool", loader.readSync("ten.bin", nullptr, ReadParam()));
    const std::vector<std::pair<std::string, u32>> expected = {
        {"read missing", FileResultFileNotFound},       {"size missing", FileResultFileNotFound},
        {"long name", FileResultPathTooLong},           {"write to content", FileResultPending},
        {"whole read, no pool", FileResultOutOfMemory},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(FileLoaderFixture, StopEndsTheWorker) {
    startManager(4);
    FileLoaderImpl loader(pool);
    ASSERT_TRUE(loader.existsSync("ten.bin"));
    manager->stop();
    EXPECT_EQ(manager->getState(), FileIOManager::StateStopping);
    EXPECT_FALSE(manager->isRunning());
    for (int i = 0; i < 5000 && !manager->isWorkerFinished(); ++i)
        nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    EXPECT_TRUE(manager->isWorkerFinished());
    // A stopped manager still hands out slots, but nothing runs them; the loader is
    // released from its request when the manager goes.
    ASSERT_TRUE(loader.exists("ten.bin"));
    nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(20));
    EXPECT_EQ(manager->getPendingCount(), 1u);
    stopManager();
    loader.wait();
    EXPECT_FALSE(loader.isBusy());
}

} // namespace
