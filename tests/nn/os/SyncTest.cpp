#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "nn/os/ConditionVariable.h"
#include "nn/os/Event.h"
#include "nn/os/MessageQueue.h"
#include "nn/os/Mutex.h"
#include "nn/os/Semaphore.h"
#include "nn/os/Thread.h"
#include "nn/os/Tick.h"
#include "nn/os/TimerEvent.h"

namespace {

i64 NowNs() {
    return nn::os::GetSystemTick().GetInt64Value();
}

// Polls until pred holds; false after a generous bound (only a broken build takes that long).
template <class Pred> bool Eventually(Pred pred) {
    i64 end = NowNs() + i64{5} * 1000000000;
    while (!pred()) {
        if (NowNs() > end) return false;
        nn::os::SleepThread(nn::TimeSpan::FromMicroSeconds(200));
    }
    return true;
}

TEST(Mutex, RecursiveMutexReentersAndExcludesOthers) {
    nn::os::MutexType m;
    nn::os::InitializeMutex(&m, true, 3);
    EXPECT_EQ(m.lockLevel, 3);
    nn::os::LockMutex(&m);
    nn::os::LockMutex(&m);
    EXPECT_TRUE(nn::os::TryLockMutex(&m));
    EXPECT_TRUE(nn::os::IsMutexLockedByCurrentThread(&m));
    bool otherGot = true;
    std::thread([&] { otherGot = nn::os::TryLockMutex(&m); }).join();
    EXPECT_FALSE(otherGot);
    nn::os::UnlockMutex(&m);
    nn::os::UnlockMutex(&m);
    EXPECT_TRUE(nn::os::IsMutexLockedByCurrentThread(&m));
    nn::os::UnlockMutex(&m);
    EXPECT_FALSE(nn::os::IsMutexLockedByCurrentThread(&m));
    std::thread([&] {
        otherGot = nn::os::TryLockMutex(&m);
        if (otherGot) nn::os::UnlockMutex(&m);
    }).join();
    EXPECT_TRUE(otherGot);
    nn::os::FinalizeMutex(&m);
}

TEST(Mutex, CountsStayExactUnderContention) {
    for (bool recursive : {false, true}) {
        nn::os::MutexType m;
        nn::os::InitializeMutex(&m, recursive, 0);
        long counter = 0;
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    nn::os::LockMutex(&m);
                    ++counter;
                    nn::os::UnlockMutex(&m);
                }
            });
        }
        for (auto& w : workers)
            w.join();
        EXPECT_EQ(counter, 80000) << "recursive " << recursive;
        nn::os::FinalizeMutex(&m);
    }
}

TEST(MutexDeathTest, MisuseStopsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            nn::os::MutexType m;
            nn::os::InitializeMutex(&m, false, 0);
            nn::os::LockMutex(&m);
            nn::os::LockMutex(&m);
        },
        "non-recursive mutex locked again");
    EXPECT_DEATH(
        {
            nn::os::MutexType m;
            nn::os::InitializeMutex(&m, true, 0);
            nn::os::UnlockMutex(&m);
        },
        "does not hold");
}

TEST(ConditionVariable, WakesAWaiterAndTimesOut) {
    nn::os::MutexType m;
    nn::os::ConditionVariableType cv;
    nn::os::InitializeMutex(&m, false, 0);
    nn::os::InitializeConditionVariable(&cv);

    nn::os::LockMutex(&m);
    EXPECT_EQ(nn::os::TimedWaitConditionVariable(&cv, &m, nn::TimeSpan::FromMilliSeconds(1)),
              nn::os::ConditionVariableStatus::Timeout);
    EXPECT_TRUE(nn::os::IsMutexLockedByCurrentThread(&m)); // held again after the wait
    nn::os::UnlockMutex(&m);

    bool ready = false;
    std::thread producer([&] {
        nn::os::LockMutex(&m);
        ready = true;
        nn::os::SignalConditionVariable(&cv);
        nn::os::UnlockMutex(&m);
    });
    nn::os::LockMutex(&m);
    while (!ready)
        nn::os::WaitConditionVariable(&cv, &m);
    nn::os::UnlockMutex(&m);
    producer.join();
    EXPECT_TRUE(ready);
    nn::os::FinalizeConditionVariable(&cv);
    nn::os::FinalizeMutex(&m);
}

TEST(Event, AutoClearWakesOneWaiterPerSignalAndResets) {
    nn::os::EventType e;
    nn::os::InitializeEvent(&e, false, nn::os::EventClearMode_AutoClear);
    std::atomic<int> woken{0};
    std::thread a([&] {
        nn::os::WaitEvent(&e);
        ++woken;
    });
    std::thread b([&] {
        nn::os::WaitEvent(&e);
        ++woken;
    });
    nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(2)); // let both reach their wait
    nn::os::SignalEvent(&e);
    ASSERT_TRUE(Eventually([&] { return woken.load() >= 1; }));
    nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(3));
    EXPECT_EQ(woken.load(), 1);
    EXPECT_FALSE(nn::os::TryWaitEvent(&e)); // the wake consumed the signal
    nn::os::SignalEvent(&e);
    ASSERT_TRUE(Eventually([&] { return woken.load() == 2; }));
    a.join();
    b.join();
    EXPECT_FALSE(nn::os::TryWaitEvent(&e));
    nn::os::FinalizeEvent(&e);
}

TEST(Event, ManualClearStaysSignalledAndWakesAll) {
    nn::os::EventType e;
    nn::os::InitializeEvent(&e, false, nn::os::EventClearMode_ManualClear);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            nn::os::WaitEvent(&e);
            ++woken;
        });
    }
    nn::os::SignalEvent(&e);
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(nn::os::TryWaitEvent(&e));
    EXPECT_TRUE(nn::os::TryWaitEvent(&e));
    nn::os::ClearEvent(&e);
    EXPECT_FALSE(nn::os::TryWaitEvent(&e));
    EXPECT_FALSE(nn::os::TimedWaitEvent(&e, nn::TimeSpan::FromMilliSeconds(1)));
    nn::os::FinalizeEvent(&e);
}

TEST(Event, InitiallySignalledAndTimedWait) {
    nn::os::EventType e;
    nn::os::InitializeEvent(&e, true, nn::os::EventClearMode_AutoClear);
    EXPECT_TRUE(nn::os::TimedWaitEvent(&e, nn::TimeSpan::FromMilliSeconds(1)));
    EXPECT_FALSE(nn::os::TimedWaitEvent(&e, nn::TimeSpan::FromMilliSeconds(1)));
    nn::os::FinalizeEvent(&e);
}

TEST(Semaphore, CountsAndCapsAtTheMaximum) {
    nn::os::SemaphoreType s;
    nn::os::InitializeSemaphore(&s, 1, 3);
    EXPECT_TRUE(nn::os::TryAcquireSemaphore(&s));
    EXPECT_FALSE(nn::os::TryAcquireSemaphore(&s));
    nn::os::ReleaseSemaphore(&s, 5);
    EXPECT_EQ(nn::os::GetCurrentSemaphoreCount(&s), 3);
    nn::os::ReleaseSemaphore(&s);
    EXPECT_EQ(nn::os::GetCurrentSemaphoreCount(&s), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(nn::os::TryAcquireSemaphore(&s));
    EXPECT_FALSE(nn::os::TimedAcquireSemaphore(&s, nn::TimeSpan::FromMilliSeconds(1)));
    nn::os::FinalizeSemaphore(&s);
}

TEST(Semaphore, OutOfRangeCountsAreBroughtIntoRange) {
    struct Case {
        int initial, max, count;
    } cases[] = {{5, 3, 3}, {-1, 3, 0}, {0, 0, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        nn::os::SemaphoreType s;
        nn::os::InitializeSemaphore(&s, c.initial, c.max);
        EXPECT_EQ(nn::os::GetCurrentSemaphoreCount(&s), c.count) << c.initial << "/" << c.max;
        nn::os::ReleaseSemaphore(&s, 100);
        EXPECT_EQ(nn::os::GetCurrentSemaphoreCount(&s), s.maxCount);
        EXPECT_GE(s.maxCount, 1);
        nn::os::FinalizeSemaphore(&s);
    }
}

TEST(Semaphore, ReleasesPassItemsBetweenThreads) {
    nn::os::SemaphoreType items;
    nn::os::InitializeSemaphore(&items, 0, 4);
    std::atomic<int> consumed{0};
    std::thread consumer([&] {
        for (int i = 0; i < 1000; ++i) {
            nn::os::AcquireSemaphore(&items);
            ++consumed;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        while (nn::os::GetCurrentSemaphoreCount(&items) == 4)
            nn::os::YieldThread(); // never over the cap
        nn::os::ReleaseSemaphore(&items);
    }
    consumer.join();
    EXPECT_EQ(consumed.load(), 1000);
    nn::os::FinalizeSemaphore(&items);
}

TEST(TimerEvent, PeriodicTimerFiresRepeatedlyOnItsGrid) {
    nn::os::TimerEventType t;
    nn::os::InitializeTimerEvent(&t, nn::os::EventClearMode_AutoClear);
    const i64 period = 2000000;
    i64 started = NowNs();
    nn::os::StartPeriodicTimerEvent(&t, nn::TimeSpan::FromNanoSeconds(period), nn::TimeSpan::FromNanoSeconds(period));
    const i64 first = t.nextFireNs;
    int fired = 0;
    for (int i = 0; i < 5; ++i) {
        nn::os::WaitTimerEvent(&t);
        ++fired;
    }
    i64 elapsed = NowNs() - started;
    EXPECT_EQ(fired, 5);
    EXPECT_GE(elapsed, 5 * period); // the fifth expiry is at first + 4 periods
    EXPECT_LT(elapsed, i64{5} * 1000000000);
    // Expiries stay on first + k·period however late the waiter was.
    EXPECT_EQ((t.nextFireNs - first) % period, 0);
    EXPECT_GE(t.nextFireNs - first, 5 * period);
    nn::os::StopTimerEvent(&t);
    nn::os::FinalizeTimerEvent(&t);
}

TEST(TimerEvent, OneShotFiresOnceThenStops) {
    nn::os::TimerEventType t;
    nn::os::InitializeTimerEvent(&t, nn::os::EventClearMode_AutoClear);
    i64 started = NowNs();
    nn::os::StartOneShotTimerEvent(&t, nn::TimeSpan::FromMilliSeconds(2));
    nn::os::WaitTimerEvent(&t);
    EXPECT_GE(NowNs() - started, 2000000);
    EXPECT_FALSE(t.running);
    EXPECT_FALSE(nn::os::TryWaitTimerEvent(&t));
    nn::os::FinalizeTimerEvent(&t);
}

TEST(TimerEvent, ManualClearStaysSignalledUntilCleared) {
    nn::os::TimerEventType t;
    nn::os::InitializeTimerEvent(&t, nn::os::EventClearMode_ManualClear);
    nn::os::StartOneShotTimerEvent(&t, nn::TimeSpan());
    EXPECT_TRUE(nn::os::TryWaitTimerEvent(&t));
    EXPECT_TRUE(nn::os::TryWaitTimerEvent(&t));
    nn::os::ClearTimerEvent(&t);
    EXPECT_FALSE(nn::os::TryWaitTimerEvent(&t));
    nn::os::FinalizeTimerEvent(&t);
}

TEST(TimerEvent, StoppedTimerIsWokenBySignal) {
    nn::os::TimerEventType t;
    nn::os::InitializeTimerEvent(&t, nn::os::EventClearMode_AutoClear);
    nn::os::StartPeriodicTimerEvent(&t, nn::TimeSpan::FromSeconds(100), nn::TimeSpan::FromSeconds(100));
    nn::os::StopTimerEvent(&t);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        nn::os::WaitTimerEvent(&t);
        woke = true;
    });
    nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    EXPECT_FALSE(woke.load());
    nn::os::SignalTimerEvent(&t);
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(nn::os::TryWaitTimerEvent(&t));
    nn::os::FinalizeTimerEvent(&t);
}

TEST(TimerEvent, ZeroPeriodFiresOnce) {
    nn::os::TimerEventType t;
    nn::os::InitializeTimerEvent(&t, nn::os::EventClearMode_AutoClear);
    nn::os::StartPeriodicTimerEvent(&t, nn::TimeSpan(), nn::TimeSpan());
    EXPECT_TRUE(nn::os::TryWaitTimerEvent(&t));
    EXPECT_FALSE(nn::os::TryWaitTimerEvent(&t));
    EXPECT_FALSE(t.running);
    nn::os::FinalizeTimerEvent(&t);
}

TEST(MessageQueue, FifoWithJamToTheFront) {
    uintptr_t storage[4];
    nn::os::MessageQueueType q;
    nn::os::InitializeMessageQueue(&q, storage, 4);
    nn::os::SendMessageQueue(&q, 1);
    nn::os::SendMessageQueue(&q, 2);
    nn::os::JamMessageQueue(&q, 9);
    EXPECT_TRUE(nn::os::TrySendMessageQueue(&q, 3));
    EXPECT_FALSE(nn::os::TrySendMessageQueue(&q, 4));
    EXPECT_FALSE(nn::os::TryJamMessageQueue(&q, 5));
    uintptr_t v = 0;
    nn::os::PeekMessageQueue(&v, &q);
    EXPECT_EQ(v, 9u);
    std::vector<uintptr_t> order;
    while (nn::os::TryReceiveMessageQueue(&v, &q))
        order.push_back(v);
    EXPECT_EQ(order, (std::vector<uintptr_t>{9, 1, 2, 3}));
    EXPECT_FALSE(nn::os::TryPeekMessageQueue(&v, &q));
    // The ring wraps: jam onto an empty queue whose head is mid-buffer.
    EXPECT_TRUE(nn::os::TryJamMessageQueue(&q, 7));
    EXPECT_TRUE(nn::os::TryJamMessageQueue(&q, 8));
    nn::os::ReceiveMessageQueue(&v, &q);
    EXPECT_EQ(v, 8u);
    nn::os::ReceiveMessageQueue(&v, &q);
    EXPECT_EQ(v, 7u);
    nn::os::FinalizeMessageQueue(&q);
}

TEST(MessageQueue, BlockingSendAndReceiveKeepOrder) {
    uintptr_t storage[2];
    nn::os::MessageQueueType q;
    nn::os::InitializeMessageQueue(&q, storage, 2);
    std::thread producer([&] {
        for (uintptr_t i = 1; i <= 500; ++i)
            nn::os::SendMessageQueue(&q, i);
    });
    std::thread peeker([&] {
        uintptr_t v;
        for (int i = 0; i < 50; ++i)
            nn::os::PeekMessageQueue(&v, &q);
    });
    bool inOrder = true;
    for (uintptr_t i = 1; i <= 500; ++i) {
        uintptr_t v = 0;
        nn::os::ReceiveMessageQueue(&v, &q);
        inOrder = inOrder && v == i;
        if (i == 490) peeker.join(); // peeks never take a message
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    nn::os::FinalizeMessageQueue(&q);
}

} // namespace
