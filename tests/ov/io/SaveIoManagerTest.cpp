#include "ov/io/SaveIoManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SaveIoTestSupport.h"
#include "ks/system/System.h"
#include "nn/oe/ApplicationServices.h"
#include "ov/io/KestoSaveIoSwitchManager.h"

namespace {

using namespace Ov::IO;
using namespace Ov::IO::Kesto;
using saveio::waitFor;

// Holds an operation inside Execute until opened.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_condition.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_condition.wait(lock, [this] { return m_open; });
    }
    bool entered() {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
    bool m_entered = false;
};

// What the probe operations saw: which ran, on which thread, and which were destroyed.
struct Probe {
    std::mutex mutex;
    std::vector<std::string> ran;
    std::vector<std::thread::id> threads;
    std::vector<std::string> destroyed;

    std::vector<std::string> ranNow() {
        std::lock_guard lock(mutex);
        return ran;
    }
    bool hasRun(const std::string& name) {
        std::lock_guard lock(mutex);
        return std::find(ran.begin(), ran.end(), name) != ran.end();
    }
    bool wasDestroyed(const std::string& name) {
        std::lock_guard lock(mutex);
        return std::find(destroyed.begin(), destroyed.end(), name) != destroyed.end();
    }
    std::thread::id threadOf(const std::string& name) {
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < ran.size(); ++i)
            if (ran[i] == name) return threads[i];
        return {};
    }
};

class ProbeOp : public KestoSaveIoOp {
public:
    ProbeOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* pool, u32 queue, bool autoDelete, Probe* p,
            std::string opName, Gate* g = nullptr, bool finishBeforeGate = false)
        : KestoSaveIoOp(owner, pool, queue, autoDelete), probe(p), name(std::move(opName)), gate(g),
          finishFirst(finishBeforeGate) {}
    ~ProbeOp() override {
        std::lock_guard lock(probe->mutex);
        probe->destroyed.push_back(name);
    }
    void Execute() override {
        {
            std::lock_guard lock(probe->mutex);
            probe->ran.push_back(name);
            probe->threads.push_back(std::this_thread::get_id());
        }
        if (finishFirst) Finish(SaveIoError::Success);
        if (gate != nullptr) gate->pass();
        if (!finishFirst) Finish(SaveIoError::Success);
    }
    const char* GetName() const override { return "ProbeOp"; }

    Probe* probe;
    std::string name;
    Gate* gate;
    bool finishFirst;
};

class SaveIoManagerTest : public saveio::SaveIoFixture {
protected:
    void SetUp() override {
        SaveIoFixture::SetUp();
        makeManager();
    }
    ProbeOp* probeOp(u32 queue, const std::string& name, Gate* gate = nullptr, bool autoDelete = true,
                     bool finishFirst = false) {
        return new (pool.get(), 16) ProbeOp(manager.get(), pool.get(), queue, autoDelete, &probe, name, gate, finishFirst);
    }
    void idle() {
        ASSERT_TRUE(waitFor([this] { return !manager->IsQueueBusy(0) && !manager->IsQueueBusy(1); }));
    }

    Probe probe;
};

TEST_F(SaveIoManagerTest, QueueZeroWakesOnlyWorkerZeroAndQueueOneWakesBoth) {
    Gate gate;
    manager->Enqueue(probeOp(0, "held", &gate));
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    EXPECT_EQ(manager->GetWorker(0)->currentQueue.load(), 0);
    EXPECT_EQ(manager->GetWorker(1)->currentQueue.load(), -1);

    // Worker 1 is not woken for queue 0: the operation waits behind the held one.
    manager->Enqueue(probeOp(0, "second save"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(probe.hasRun("second save"));
    EXPECT_EQ(manager->GetQueueCount(0), 1u);

    // A queue-1 batch wakes worker 1, which drains queue 0 first.
    manager->Enqueue(probeOp(1, "info batch"));
    ASSERT_TRUE(waitFor([&] { return probe.hasRun("info batch"); }));
    EXPECT_EQ(probe.ranNow(), (std::vector<std::string>{"held", "second save", "info batch"}));
    EXPECT_EQ(probe.threadOf("second save"), probe.threadOf("info batch"));
    EXPECT_NE(probe.threadOf("second save"), probe.threadOf("held"));

    gate.open();
    idle();
    EXPECT_TRUE(waitFor([&] { return probe.wasDestroyed("held"); }));
}

TEST_F(SaveIoManagerTest, AFreedWorkerTakesQueueZeroBeforeQueueOne) {
    Gate gate0, gate1;
    manager->Enqueue(probeOp(0, "held 0", &gate0));
    ASSERT_TRUE(waitFor([&] { return gate0.entered(); }));
    manager->Enqueue(probeOp(1, "held 1", &gate1));
    ASSERT_TRUE(waitFor([&] { return gate1.entered(); }));
    EXPECT_EQ(manager->GetWorker(1)->currentQueue.load(), 1);

    manager->Enqueue(probeOp(1, "late batch"));
    manager->Enqueue(probeOp(0, "late save"));
    EXPECT_EQ(manager->GetQueueCount(0), 1u);
    EXPECT_EQ(manager->GetQueueCount(1), 1u);

    gate0.open();
    ASSERT_TRUE(waitFor([&] { return probe.hasRun("late batch"); }));
    EXPECT_EQ(probe.ranNow(), (std::vector<std::string>{"held 0", "held 1", "late save", "late batch"}));
    EXPECT_EQ(probe.threadOf("late save"), probe.threadOf("held 0"));
    EXPECT_EQ(probe.threadOf("late batch"), probe.threadOf("held 0"));
    gate1.open();
    idle();
}

TEST_F(SaveIoManagerTest, QueueStaysBusyUntilExecuteReturns) {
    // Queued and not yet taken: busy from the moment the factory returns.
    manager->storageMutex.lock();
    GameSaveData game;
    std::string body = "body";
    game.body = {body.data(), static_cast<u32>(body.size()), 0};
    game.capacity = 4096;
    SaveIoOpPtr save = manager->Save(&game, nullptr);
    EXPECT_TRUE(manager->IsQueueBusy(0));
    EXPECT_FALSE(manager->IsQueueBusy(1));
    EXPECT_TRUE(save->IsPending());
    manager->storageMutex.unlock();
    ASSERT_TRUE(saveio::waitDone(save.get()));

    // Done but still inside Execute: still busy.
    Gate gate;
    ProbeOp* op = probeOp(0, "finishes early", &gate, false, true);
    SaveIoOpPtr owned(op);
    idle();
    manager->Enqueue(op);
    ASSERT_TRUE(waitFor([&] { return gate.entered(); }));
    EXPECT_FALSE(op->IsPending());
    EXPECT_TRUE(manager->IsQueueBusy(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(manager->IsQueueBusy(0));
    gate.open();
    EXPECT_TRUE(waitFor([&] { return !manager->IsQueueBusy(0); }));
    EXPECT_EQ(manager->GetWorker(0)->currentQueue.load(), -1);
}

TEST_F(SaveIoManagerTest, ExitRequestWaitsForARunningSave) {
    std::string body(64 * 1024, 'x');
    GameSaveData game;
    game.slot = 4;
    game.capacity = 128 * 1024;
    game.body = {body.data(), static_cast<u32>(body.size()), 0};
    SystemSaveData system;
    system.capacity = 4096;
    system.version = 3;
    system.data = "settings";
    system.size = 8;

    // The save is taken by worker 0 and waits for the storage.
    manager->storageMutex.lock();
    SaveIoOpPtr save = manager->Save(&game, &system);
    ASSERT_TRUE(waitFor([&] { return manager->GetWorker(0)->currentQueue.load() == 0; }));

    nn::oe::host::PostExitRequest();
    std::atomic<bool> handled{false};
    std::thread exitThread([&] {
        ks::system::System::getInstance().update();
        handled = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(handled.load());
    EXPECT_FALSE(nn::oe::host::IsExitReady());
    EXPECT_TRUE(save->IsPending());

    manager->storageMutex.unlock();
    exitThread.join();
    // The exit handling ended only after the save was done and had left the exit section.
    EXPECT_FALSE(save->IsPending());
    EXPECT_EQ(static_cast<KestoSaveIoOp*>(save.get())->GetResult(), SaveIoError::Success);
    EXPECT_EQ(nn::oe::host::GetExitRequestSectionCount(), 0);
    EXPECT_TRUE(nn::oe::host::IsExitReady());
}

TEST_F(SaveIoManagerTest, DestructionRunsWaitingSavesAndDropsInfoBatches) {
    Gate gate0, gate1;
    manager->Enqueue(probeOp(0, "held 0", &gate0));
    ASSERT_TRUE(waitFor([&] { return gate0.entered(); }));
    manager->Enqueue(probeOp(1, "held 1", &gate1));
    ASSERT_TRUE(waitFor([&] { return gate1.entered(); }));
    ProbeOp* waitingSave = probeOp(0, "waiting save", nullptr, false);
    SaveIoOpPtr owned(waitingSave);
    manager->Enqueue(waitingSave);
    manager->Enqueue(probeOp(1, "waiting batch"));

    SaveIoWorkerThread* worker0 = manager->GetWorker(0);
    std::thread destroyer([&] { manager.reset(); });
    ASSERT_TRUE(waitFor([&] { return worker0->quit.load() != 0; }));
    gate0.open();
    // Worker 0 runs the save still waiting and drops the batch on its way out.
    ASSERT_TRUE(waitFor([&] { return probe.wasDestroyed("waiting batch"); }));
    EXPECT_TRUE(probe.hasRun("waiting save"));
    EXPECT_FALSE(waitingSave->IsPending());
    EXPECT_FALSE(probe.hasRun("waiting batch"));
    gate1.open();
    destroyer.join();
    EXPECT_TRUE(probe.wasDestroyed("held 0"));
    EXPECT_TRUE(probe.wasDestroyed("held 1"));
}

TEST_F(SaveIoManagerTest, CancelQueueUnlinksAndDeletesOnlyAutoDeleteOperations) {
    manager->CancelQueue(0); // empty: nothing happens
    manager->CancelQueue(1);
    Gate gate0, gate1;
    manager->Enqueue(probeOp(0, "held 0", &gate0));
    ASSERT_TRUE(waitFor([&] { return gate0.entered(); }));
    manager->Enqueue(probeOp(1, "held 1", &gate1));
    ASSERT_TRUE(waitFor([&] { return gate1.entered(); }));

    ProbeOp* owned = probeOp(0, "owned", nullptr, false);
    SaveIoOpPtr keep(owned);
    manager->Enqueue(owned);
    manager->Enqueue(probeOp(0, "auto 0"));
    manager->Enqueue(probeOp(1, "auto 1"));
    EXPECT_EQ(manager->GetQueueCount(0), 2u);
    EXPECT_EQ(manager->GetQueueCount(1), 1u);

    manager->CancelQueue(0);
    EXPECT_EQ(manager->GetQueueCount(0), 0u);
    EXPECT_EQ(manager->GetQueueCount(1), 1u);
    EXPECT_TRUE(probe.wasDestroyed("auto 0"));
    EXPECT_FALSE(probe.wasDestroyed("owned"));
    manager->CancelQueue(1);
    EXPECT_TRUE(probe.wasDestroyed("auto 1"));

    gate0.open();
    gate1.open();
    idle();
    EXPECT_TRUE(owned->IsPending()); // cancelled: never done
    EXPECT_EQ(probe.ranNow(), (std::vector<std::string>{"held 0", "held 1"}));
}

TEST_F(SaveIoManagerTest, TransferAndNullOperationsAreDoneAtOnce) {
    SaveIoOpPtr ops[] = {manager->TransferGameData(1, 2, 3), manager->CreateNullOp()};
    for (SaveIoOpPtr& op : ops) {
        ASSERT_NE(op, nullptr);
        EXPECT_FALSE(op->IsPending());
        EXPECT_STREQ(op->GetName(), "EnumGameDataNullOp");
        EXPECT_EQ(static_cast<KestoSaveIoOp*>(op.get())->GetResult(), SaveIoError::Success);
    }
    EXPECT_FALSE(manager->IsQueueBusy(0));
    EXPECT_FALSE(manager->IsBusy0());
}

TEST_F(SaveIoManagerTest, StoreExtraDataKeepsACopy) {
    char data[] = "extra bytes";
    manager->StoreExtraData(data, sizeof(data));
    std::memset(data, 0, sizeof(data));
    ASSERT_NE(manager->extraData, nullptr);
    EXPECT_EQ(manager->extraDataSize, sizeof(data));
    EXPECT_STREQ(static_cast<const char*>(manager->extraData), "extra bytes");
}

TEST_F(SaveIoManagerTest, RegistersForExitHandlingWhileAlive) {
    ks::system::SystemEventTransactor& events = ks::system::System::getInstance().getEvents();
    EXPECT_TRUE(events.hasListener(manager.get()));
    ks::system::SystemEventHandler* handler = manager.get();
    manager.reset();
    EXPECT_FALSE(events.hasListener(handler));
}

TEST_F(SaveIoManagerTest, ManagerMemoryGoesBackToThePool) {
    manager.reset();
    const u32 baseline = pool.allocations();
    makeManager();
    // Reserve and work buffer, two workers, their engine threads and stacks.
    EXPECT_GT(pool.allocations(), baseline);
    manager.reset();
    EXPECT_EQ(pool.allocations(), baseline);
}

} // namespace
