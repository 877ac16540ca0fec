#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "SonkTestSupport.h"
#include "sonk/core/CommandQueue.h"
#include "sonk/core/EngineState.h"
#include "sonk/core/HandleCalls.h"

namespace {

using sonk_test::ScopedEngineHeap;
using sonk_test::TrackingHeap;

// A started engine with its queue, torn down again after the test.
struct EngineQueue {
    explicit EngineQueue(i32 capacity = 8) {
        sonk::SetInitialized(true);
        EXPECT_EQ(sonk::CreateCommandQueue(capacity), 0);
    }
    ~EngineQueue() {
        sonk::ReleaseCommandQueue();
        sonk::SetInitialized(false);
    }
    ScopedEngineHeap heap;
};

template <typename T> T Arg(const sonk::CommandRecord* r, u32 offset) {
    T v{};
    std::memcpy(&v, r->args + offset, sizeof(T));
    return v;
}

std::vector<sonk::CommandRecord> Drain() {
    std::vector<sonk::CommandRecord> taken;
    sonk::CommandRecord* r = nullptr;
    while (sonk::TakeQueuedCommand(&r) == 1) {
        taken.push_back(*r);
        sonk::RecycleCommand(r);
    }
    return taken;
}

constexpr sonk::Handle Make(u8 kind, u32 slot, u32 serial = 1) {
    return static_cast<sonk::Handle>(kind) | (static_cast<sonk::Handle>(slot) << 16) |
           (static_cast<sonk::Handle>(serial) << 32);
}

TEST(SonkHandleCalls, CheckTheHandleBeforeTouchingTheQueue) {
    const sonk::Handle null = 0, kind3 = Make(3, 1), kind12 = Make(12, 1), sound = Make(2, 4), music = Make(8, 1),
                       kind9 = Make(9, 1), cleared = sonk::kClearedHandle;
    // Engine not started: sound calls report it, music Play turns it into -1.
    EXPECT_EQ(sonk::Stop(&sound, 0.0f, -1), sonk::kResultNotInitialized);
    EXPECT_EQ(sonk::Play(&sound, -1, 0, 0, 0), sonk::kResultNotInitialized);
    EXPECT_EQ(sonk::Play(&music, -1, 0, 0, 0), sonk::kResultFailure);

    EngineQueue engine;
    struct Case {
        const sonk::Handle* handle;
        sonk::ResultCode expected;
    } cases[] = {
        {&null, sonk::kResultNullHandle}, {nullptr, sonk::kResultNullHandle},
        {&kind3, sonk::kResultFailure},   {&kind12, sonk::kResultFailure},
        {&cleared, sonk::kResultFailure}, {&kind9, sonk::kResultNotInitialized}, // no second queue
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sonk::Stop(c.handle, 0.5f, -1), c.expected);
        EXPECT_EQ(sonk::Pause(c.handle, 0.5f, -1), c.expected);
        EXPECT_EQ(sonk::Resume(c.handle, 0.5f, -1), c.expected);
        EXPECT_EQ(sonk::SetVolume(c.handle, 1.0f, 0.5f, -1), c.expected);
        EXPECT_EQ(sonk::Play(c.handle, -1, 0, 0, 0), c.expected);
    }
    EXPECT_TRUE(Drain().empty());

    // Without a queue the calls fail.
    sonk::ReleaseCommandQueue();
    EXPECT_EQ(sonk::Stop(&sound, 0.0f, -1), sonk::kResultFailure);
    EXPECT_EQ(sonk::TakeQueuedCommand(nullptr), -1);
}

TEST(SonkHandleCalls, PostTheirCommandsWithTheirFields) {
    EngineQueue engine;
    const sonk::Handle sound = Make(2, 4), music = Make(8, 2), k10 = Make(10, 3);
    ASSERT_EQ(sonk::Play(&sound, 3, 0.25f, 1.5f, 2.5f), 0);
    ASSERT_EQ(sonk::Play(&music, -1, 0.5f, 10.0f, 2.0f), 0);
    ASSERT_EQ(sonk::Play(&k10, -1, 0.75f, 0.0f, 0.0f), 0);
    ASSERT_EQ(sonk::Stop(&sound, 0.125f, 2), 0);
    ASSERT_EQ(sonk::Pause(&music, 0.25f, -1), 0);
    ASSERT_EQ(sonk::Resume(&k10, 0.5f, 1), 0);
    ASSERT_EQ(sonk::SetVolume(&sound, 0.8f, 0.1f, -1), 0);
    sonk::Handle bus = 0;
    EXPECT_EQ(sonk::MakeBusHandle(&bus, -10), 0);
    EXPECT_EQ(bus, ~u64{0} - 9);
    ASSERT_EQ(sonk::SetBusVolume(&bus, 2, 0.6f, 0.3f), 0);

    const std::vector<sonk::CommandRecord> r = Drain();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0].command, 10);
    EXPECT_EQ(Arg<sonk::Handle>(&r[0], 0), sound);
    EXPECT_EQ(Arg<float>(&r[0], 8), 0.25f);
    EXPECT_EQ(Arg<float>(&r[0], 12), 1.5f);
    EXPECT_EQ(Arg<float>(&r[0], 16), 2.5f);
    EXPECT_EQ(Arg<i32>(&r[0], 20), 3);
    EXPECT_EQ(r[1].command, 29);
    EXPECT_EQ(Arg<float>(&r[1], 12), 10.0f);
    EXPECT_EQ(r[2].command, 47);
    EXPECT_EQ(Arg<sonk::Handle>(&r[2], 8), 0u);
    EXPECT_EQ(Arg<float>(&r[2], 16), 0.75f);
    EXPECT_EQ(Arg<i16>(&r[2], 20), 0);
    EXPECT_EQ(Arg<u8>(&r[2], 22), 1);
    EXPECT_EQ(r[3].command, 11);
    EXPECT_EQ(Arg<float>(&r[3], 8), 0.125f);
    EXPECT_EQ(Arg<i32>(&r[3], 12), 2);
    EXPECT_EQ(r[4].command, 12);
    EXPECT_EQ(r[5].command, 13);
    EXPECT_EQ(r[6].command, 14);
    EXPECT_EQ(Arg<float>(&r[6], 8), 0.8f);
    EXPECT_EQ(Arg<float>(&r[6], 12), 0.1f);
    EXPECT_EQ(Arg<i32>(&r[6], 16), -1);
    EXPECT_EQ(r[7].command, 3);
    EXPECT_EQ(Arg<u32>(&r[7], 0), static_cast<u32>(-10));
    EXPECT_EQ(Arg<float>(&r[7], 4), 0.6f);
    EXPECT_EQ(Arg<float>(&r[7], 8), 0.3f);
    EXPECT_EQ(Arg<i32>(&r[7], 12), 2);
    EXPECT_EQ(Arg<const char*>(&r[7], 16), nullptr);
    for (const auto& rec : r)
        EXPECT_EQ(rec.heap, 0);
}

TEST(SonkCommandQueue, PostsBeyondTheRecordsRunAfterThePendingOnes) {
    EngineQueue engine(1024);
    const std::size_t idle = TrackingHeap::Get().LiveCount();
    const sonk::Handle sound = Make(2, 1);
    for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(sonk::SetVolume(&sound, static_cast<float>(i), 0.0f, -1), 0) << i;
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), idle + 2); // one heap record and its node

    std::vector<sonk::CommandRecord> r = Drain();
    ASSERT_EQ(r.size(), 1025u);
    for (int i = 0; i < 1025; ++i)
        EXPECT_EQ(Arg<float>(&r[i], 8), static_cast<float>(i));
    EXPECT_EQ(r[1024].heap, 1);
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), idle);

    // Once overflowed, a heap record waits behind records submitted after it.
    sonk::CommandRecord* held[3] = {};
    sonk::ReleaseCommandQueue();
    ASSERT_EQ(sonk::CreateCommandQueue(2), 0);
    for (auto*& h : held)
        ASSERT_EQ(sonk::AcquireCommand(&h), 0); // recursive: one thread holds all three
    held[2]->command = 2;
    ASSERT_EQ(sonk::SubmitCommand(held[2]), 0);
    held[0]->command = 0;
    ASSERT_EQ(sonk::SubmitCommand(held[0]), 0);
    held[1]->command = 1;
    ASSERT_EQ(sonk::SubmitCommand(held[1]), 0);
    r = Drain();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].command, 0);
    EXPECT_EQ(r[1].command, 1);
    EXPECT_EQ(r[2].command, 2);
}

TEST(SonkCommandQueue, AFailedHeapPostLeaksNothingAndUnlocks) {
    EngineQueue engine(1);
    const sonk::Handle sound = Make(2, 1);
    ASSERT_EQ(sonk::Stop(&sound, 0.0f, -1), 0); // the only record is now pending
    const std::size_t before = TrackingHeap::Get().LiveCount();

    TrackingHeap::Get().failAfter = 0; // heap record refused
    EXPECT_EQ(sonk::Stop(&sound, 0.0f, -1), sonk::kResultOutOfMemory);
    TrackingHeap::Get().failAfter = 1; // heap record yes, its node no
    EXPECT_EQ(sonk::Stop(&sound, 0.0f, -1), sonk::kResultOutOfMemory);
    TrackingHeap::Get().failAfter = -1;
    EXPECT_EQ(TrackingHeap::Get().LiveCount(), before);

    // The mutex was released: another thread can still post and the consumer can drain.
    sonk::ResultCode fromThread = 1;
    std::thread t([&] { fromThread = sonk::Pause(&sound, 0.0f, -1); });
    t.join();
    EXPECT_EQ(fromThread, 0);
    const auto r = Drain();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].command, 11);
    EXPECT_EQ(r[1].command, 12);
}

TEST(SonkCommandQueue, ProducersOnSeveralThreadsLoseNothing) {
    EngineQueue engine(64);
    constexpr int kPerThread = 5000;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([p, &failures, &finished] {
            const sonk::Handle h = Make(2, static_cast<u32>(p));
            for (int i = 0; i < kPerThread; ++i)
                if (sonk::SetVolume(&h, static_cast<float>(i), 0, -1) != 0) failures.fetch_add(1);
            finished.fetch_add(1);
        });
    }
    int drained = 0;
    for (;;) {
        sonk::CommandRecord* r = nullptr;
        if (sonk::TakeQueuedCommand(&r) == 1) {
            ++drained;
            sonk::RecycleCommand(r);
            continue;
        }
        if (finished.load() == 3 && sonk::TakeQueuedCommand(&r) == 0) break;
        if (r != nullptr) {
            ++drained;
            sonk::RecycleCommand(r);
        }
        std::this_thread::yield();
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(drained, 3 * kPerThread);
}

} // namespace
