#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ks/thread/Thread.h"
#include "nn/os/Thread.h"
#include "ov/threading/KestoThreadManager.h"

using namespace Ov::Threading;
using Ov::Threading::Kesto::KestoThread;
using Ov::Threading::Kesto::KestoThreadManager;

TEST(ThreadPriorityMapping, FrameworkScaleToEngineScale) {
    struct Case {
        i32 framework;
        i32 engine;
    };
    const Case cases[] = {{0, 16}, {-1, 16}, {-100, 16}, {1, 0},   {14, 0},  {15, 0},
                          {16, 1}, {35, 20}, {45, 30},   {46, 31}, {47, 31}, {100, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(Kesto::MapThreadPriority(c.framework), c.engine) << c.framework;
}

TEST(ThreadManager, PublishesItselfAndWithdrawsOnDestruction) {
    {
        KestoThreadManager manager;
        EXPECT_EQ(ThreadManager::GetInstance(), &manager);
        EXPECT_EQ(manager.Yield(), 0);
        manager.Sleep(0);
        Sleep(1); // through the published instance
    }
    EXPECT_EQ(ThreadManager::GetInstance(), nullptr);
    Sleep(1); // no manager: nothing happens
}

TEST(ThreadManager, ThreadRunsItsBodyWithDefaultsAndCanBeRestarted) {
    KestoThreadManager manager;
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    ThreadDesc desc;
    desc.name = Ov::String("worker");
    desc.body = [&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs;
    };
    desc.argument = {1, 2, 3};
    desc.entry = 0x1234;
    std::shared_ptr<Thread> thread = manager.CreateThread(desc);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->argument.size(), 3u);
    EXPECT_EQ(thread->entry, 0x1234u);
    EXPECT_FALSE(thread->IsStarted());
    thread->Join(); // never started: nothing
    EXPECT_FALSE(thread->IsStarted());

    thread->Start();
    ASSERT_TRUE(thread->IsStarted());
    auto* kesto = static_cast<KestoThread*>(thread.get());
    ks::thread::Thread* engine = kesto->GetEngineThread();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getStackSize(), 0x4000u);
    EXPECT_EQ(engine->getPriority(), 16);
    EXPECT_STREQ(engine->getName(), "worker");
    // The default mask never holds core 0.
    EXPECT_EQ(Kesto::GetDefaultCoreMask() & 1u, 0u);
    EXPECT_EQ(Kesto::GetDefaultCoreMask(), static_cast<u32>(ks::thread::workerCoreMask));
    // A description without cores runs on the engine's worker mask.
    EXPECT_EQ(engine->getCoreMask(), ks::thread::workerCoreMask & 7u);

    release = true;
    thread->Join();
    EXPECT_FALSE(thread->IsStarted());
    EXPECT_EQ(runs.load(), 1);

    thread->Start();
    thread->Join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadManager, GivenStackPriorityAndMaskAreUsed) {
    KestoThreadManager manager;
    std::atomic<bool> release{false};
    ThreadDesc desc;
    desc.name = Ov::String("sized");
    desc.body = [&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    desc.stackSize = 0x9000;
    desc.priority = 35;
    desc.coreMask = 4;
    auto thread = manager.CreateThread(desc);
    thread->Start();
    ks::thread::Thread* engine = static_cast<KestoThread*>(thread.get())->GetEngineThread();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getStackSize(), 0x9000u);
    EXPECT_EQ(engine->getPriority(), 20);
    EXPECT_EQ(engine->getCoreMask(), 4u);
    release = true;
    thread->Join();
}

TEST(ThreadManager, DestroyingAStartedThreadWaitsForItsBody) {
    KestoThreadManager manager;
    std::atomic<bool> done{false};
    ThreadDesc desc;
    desc.name = Ov::String("short");
    desc.body = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    };
    auto thread = manager.CreateThread(desc);
    thread->Start();
    thread.reset();
    EXPECT_TRUE(done.load());
}

TEST(ThreadManager, InvokeWithoutBodyThrows) {
    KestoThreadManager manager;
    ThreadDesc desc;
    desc.name = Ov::String("empty");
    auto thread = manager.CreateThread(desc);
    EXPECT_THROW(static_cast<KestoThread*>(thread.get())->Invoke(), std::bad_function_call);
}

TEST(ThreadManager, EventWakesWaiterAndClearsOnWait) {
    KestoThreadManager manager;
    EventDesc desc;
    desc.name = Ov::String("event");
    desc.flag = 7;
    auto event = manager.CreateEvent(desc);
    EXPECT_EQ(event->flag, 7);

    std::atomic<int> woken{0};
    std::atomic<bool> mayWaitAgain{false};
    std::thread waiter([&] {
        event->Wait();
        ++woken;
        while (!mayWaitAgain.load())
            std::this_thread::yield();
        event->Wait();
        ++woken;
    });
    event->Set(true);
    while (woken.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The first wait consumed the signal; a signal cleared before anyone waits is lost.
    event->Set(true);
    event->Set(false);
    mayWaitAgain = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 1);
    event->Set(true);
    waiter.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(ThreadManager, SemaphoreCountsReleases) {
    KestoThreadManager manager;
    SemaphoreDesc desc;
    desc.name = Ov::String("sema");
    desc.initialCount = 1;
    desc.maxCount = 4;
    auto semaphore = manager.CreateSemaphore(desc);
    semaphore->Acquire(); // the initial count
    std::atomic<int> acquired{0};
    std::thread taker([&] {
        semaphore->Acquire();
        ++acquired;
        semaphore->Acquire();
        ++acquired;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(acquired.load(), 0);
    semaphore->Release();
    semaphore->Release();
    taker.join();
    EXPECT_EQ(acquired.load(), 2);
}
