#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>
#include "ks/thread/JobProcessor.h"
#include "ks/thread/Thread.h"
#include "nn/os/Thread.h"
#include "TestSupport.h"

namespace ks::thread {
namespace {

using namespace std::chrono_literals;
using test::expectReturnsWithin;
using test::TestPool;

class Counter : public Runnable {
public:
    void run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

// Holds its worker until opened.
class Gate : public Runnable {
public:
    void run() override {
        entered.store(true);
        while (!open.load()) {
            std::this_thread::yield();
        }
    }
    void waitEntered() const {
        while (!entered.load()) {
            std::this_thread::yield();
        }
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

u32 totalJobsRun(const JobProcessor& p) {
    u32 total = 0;
    for (u32 i = 0; i < p.getWorkerCount(); ++i) {
        total += p.getWorker(i)->getJobsRun();
    }
    return total;
}

void expectSettled(JobProcessor& p) {
    EXPECT_EQ(p.getFreeJobCount(), p.getJobCapacity());
    EXPECT_EQ(p.getPendingJobCount(), 0u);
    for (u32 i = 0; i < p.getWorkerCount(); ++i) {
        EXPECT_EQ(p.getWorker(i)->getJobsRun(), 0u) << "worker " << i;
    }
}

TEST(JobProcessorTest, StartsItsWorkersFromThePool) {
    TestPool pool(4 << 20);
    const u32 allocationsBefore = pool->getAllocationCount();
    {
        JobProcessor processor;
        processor.initialize(pool.get(), "gfx process", 256, 2, 16, 6, 0x10000);
        EXPECT_EQ(processor.getJobCapacity(), 256u);
        EXPECT_EQ(processor.getWorkerCount(), 2u);
        EXPECT_EQ(processor.getFreeJobCount(), 256u);
        for (u32 i = 0; i < 2; ++i) {
            const JobProcessor::WorkerProcess* worker = processor.getWorker(i);
            ASSERT_NE(worker, nullptr);
            EXPECT_EQ(worker->getIndex(), i);
            Thread* thread = worker->getThread();
            ASSERT_NE(thread, nullptr);
            EXPECT_TRUE(thread->isCreated());
            EXPECT_STREQ(thread->getName(), "gfx process");
            EXPECT_EQ(thread->getStackSize(), 0x10000u);
            EXPECT_EQ(thread->getCoreMask(), 6u);
            EXPECT_TRUE(pool->contains(thread));
            EXPECT_EQ(nn::os::GetThreadPriority(thread->getPlatformThread()), 16);
        }
        // Nothing submitted: returns once every worker is seen not running.
        expectReturnsWithin(10s, "waitIdle on an empty processor", [&] { processor.waitIdle(); });
        processor.dispatch();
        expectSettled(processor);
        processor.finalize();
        EXPECT_EQ(processor.getWorkerCount(), 0u);
        EXPECT_EQ(processor.getJobCapacity(), 0u);
        EXPECT_EQ(pool->getAllocationCount(), allocationsBefore);
        processor.finalize(); // a second finalize finds nothing
    }
    EXPECT_EQ(pool->getAllocationCount(), allocationsBefore);
}

TEST(JobProcessorTest, SubmitRefusals) {
    TestPool pool(1 << 20);
    JobProcessor processor;
    processor.initialize(pool.get(), "refusals", 2, 1, 16, 6, 0x4000);
    Gate gate;
    Counter counter;
    Runnable* one[] = {&counter};

    EXPECT_FALSE(processor.submit(0, one));
    std::vector<Runnable*> seventeen(17, &counter);
    EXPECT_FALSE(processor.submit(17, seventeen.data()));
    EXPECT_FALSE(processor.submit(1, nullptr));
    EXPECT_EQ(processor.getFreeJobCount(), 2u);

    ASSERT_TRUE(processor.submit(&gate));
    gate.waitEntered(); // the only worker holds the first record
    ASSERT_TRUE(processor.submit(1, one));
    EXPECT_EQ(processor.getFreeJobCount(), 0u);
    EXPECT_EQ(processor.getPendingJobCount(), 1u);

    // Free list empty: refused, both queues unchanged.
    EXPECT_FALSE(processor.submit(1, one));
    EXPECT_FALSE(processor.submit(&counter));
    EXPECT_EQ(processor.getFreeJobCount(), 0u);
    EXPECT_EQ(processor.getPendingJobCount(), 1u);

    gate.open.store(true);
    expectReturnsWithin(10s, "waitIdle", [&] { processor.waitIdle(); });
    EXPECT_EQ(counter.runs.load(), 1);
    EXPECT_EQ(processor.getWorker(0)->getJobsRun(), 2u);
    processor.dispatch();
    expectSettled(processor);
    processor.finalize();
}

TEST(JobProcessorTest, DispatchDropsWhatIsStillPending) {
    TestPool pool(1 << 20);
    JobProcessor processor;
    processor.initialize(pool.get(), "drop", 4, 1, 16, 6, 0x4000);
    Gate gate;
    Counter dropped;
    ASSERT_TRUE(processor.submit(&gate));
    gate.waitEntered();
    ASSERT_TRUE(processor.submit(&dropped));
    ASSERT_TRUE(processor.submit(&dropped));
    EXPECT_EQ(processor.getPendingJobCount(), 2u);

    processor.dispatch();
    EXPECT_EQ(processor.getPendingJobCount(), 0u);
    EXPECT_EQ(processor.getFreeJobCount(), 3u); // the gate's record is still out

    gate.open.store(true);
    expectReturnsWithin(10s, "waitIdle", [&] { processor.waitIdle(); });
    EXPECT_EQ(dropped.runs.load(), 0);
    EXPECT_EQ(processor.getFreeJobCount(), 4u);
    processor.finalize();
}

// One step of a job: checks that the steps of its job run once each, in order, on one worker.
struct Step : Runnable {
    void run() override {
        if (index == 0) {
            job->worker = pthread_self();
        } else if (!pthread_equal(job->worker, pthread_self())) {
            job->wrongThread.store(true);
        }
        const u32 before = job->progress.fetch_add(1);
        if (before != index) {
            job->outOfOrder.store(true);
        }
    }
    struct Record {
        std::atomic<u32> progress{0};
        std::atomic<bool> outOfOrder{false};
        std::atomic<bool> wrongThread{false};
        pthread_t worker{};
    };
    Record* job = nullptr;
    u32 index = 0;
};

class Busy {
public:
    explicit Busy(int n) {
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([this] {
                volatile u64 x = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    x = x * 6364136223846793005ull + 1;
                }
            });
        }
    }
    ~Busy() {
        stop.store(true);
        for (std::thread& t : threads) {
            t.join();
        }
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

TEST(JobProcessorTest, RunsEveryJobExactlyOnceOverManyRoundsUnderLoad) {
    constexpr u32 kRounds = 8;
    constexpr u32 kJobsPerRound = 1500;
    constexpr u32 kMaxSteps = 4;
    constexpr u32 kJobs = kRounds * kJobsPerRound;

    TestPool pool(4 << 20);
    JobProcessor processor;
    // Fewer records than jobs per round, so submitters also meet a full free list and retry.
    processor.initialize(pool.get(), "stress", 64, 3, 16, 6, 0x10000);
    ASSERT_EQ(processor.getJobCapacity(), 64u);

    std::vector<Step::Record> records(kJobs);
    std::vector<Step> steps(kJobs * kMaxSteps);
    for (u32 j = 0; j < kJobs; ++j) {
        for (u32 s = 0; s < kMaxSteps; ++s) {
            steps[j * kMaxSteps + s].job = &records[j];
            steps[j * kMaxSteps + s].index = s;
        }
    }
    auto stepCount = [](u32 job) { return job % kMaxSteps + 1; };
    auto submitRange = [&](u32 first, u32 last) {
        for (u32 j = first; j < last; ++j) {
            Runnable* list[kMaxSteps];
            for (u32 s = 0; s < stepCount(j); ++s) {
                list[s] = &steps[j * kMaxSteps + s];
            }
            while (!processor.submit(stepCount(j), list)) {
                nn::os::YieldThread();
            }
        }
    };

    Busy load(2);
    for (u32 round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const u32 first = round * kJobsPerRound;
        const u32 middle = first + kJobsPerRound / 2;
        const u32 last = first + kJobsPerRound;
        std::thread second([&] { submitRange(middle, last); }); // submit works from any thread
        submitRange(first, middle);
        second.join();

        expectReturnsWithin(20s, "waitIdle", [&] { processor.waitIdle(); });
        EXPECT_EQ(totalJobsRun(processor), kJobsPerRound);
        u32 wrongCount = 0;
        u32 disorder = 0;
        for (u32 j = first; j < last; ++j) {
            wrongCount += records[j].progress.load() != stepCount(j);
            disorder += records[j].outOfOrder.load() || records[j].wrongThread.load();
        }
        EXPECT_EQ(wrongCount, 0u);
        EXPECT_EQ(disorder, 0u);
        for (u32 i = 0; i < processor.getWorkerCount(); ++i) {
            EXPECT_NE(processor.getWorker(i)->getState(), JobProcessor::WorkerState_Running);
        }

        processor.dispatch();
        expectSettled(processor);
    }
    // No job of a later round ran again with an earlier one, and none ran twice.
    u32 wrongCount = 0;
    for (u32 j = 0; j < kJobs; ++j) {
        wrongCount += records[j].progress.load() != stepCount(j);
    }
    EXPECT_EQ(wrongCount, 0u);
    processor.finalize();
}

TEST(JobProcessorTest, WithoutRecordsOrWorkersEverySubmitIsRefusedAndNothingHangs) {
    struct Case {
        const char* what;
        u64 poolSize;
        u32 jobCapacity;
        u32 workerCount;
        u32 stackSize;
    };
    const Case cases[] = {
        // The records (4096 of them) do not fit, the worker and its stack do.
        {"records missing", 0x40000, 4096, 1, 0x4000},
        {"no workers asked for", 0x40000, 16, 0, 0x4000},
        // Records and worker block fit, no worker stack does: no worker ever runs.
        {"worker stacks missing", 0x40000, 16, 2, 0x100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPool pool(c.poolSize);
        const u32 allocationsBefore = pool->getAllocationCount();
        JobProcessor processor;
        processor.initialize(pool.get(), "starved", c.jobCapacity, c.workerCount, 16, 6, c.stackSize);
        EXPECT_EQ(processor.getJobCapacity(), 0u);
        Counter counter;
        EXPECT_FALSE(processor.submit(&counter));
        expectReturnsWithin(10s, "waitIdle without records", [&] { processor.waitIdle(); });
        processor.dispatch();
        expectReturnsWithin(10s, "finalize without records", [&] { processor.finalize(); });
        EXPECT_EQ(counter.runs.load(), 0);
        EXPECT_EQ(pool->getAllocationCount(), allocationsBefore);
    }
}

TEST(JobProcessorTest, SecondInitializationReplacesTheFirst) {
    TestPool pool(4 << 20);
    const u32 allocationsBefore = pool->getAllocationCount();
    Counter counter;
    {
        JobProcessor processor;
        processor.initialize(pool.get(), "first", 8, 2, 16, 6, 0x8000);
        ASSERT_TRUE(processor.submit(&counter));
        processor.initialize(pool.get(), "second", 4, 1, 16, 6, 0x8000);
        EXPECT_EQ(processor.getJobCapacity(), 4u);
        EXPECT_EQ(processor.getWorkerCount(), 1u);
        EXPECT_STREQ(processor.getWorker(0)->getThread()->getName(), "second");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(processor.submit(&counter));
        }
        expectReturnsWithin(10s, "waitIdle", [&] { processor.waitIdle(); });
        processor.dispatch();
        // The destructor stops the workers and returns every block.
    }
    EXPECT_EQ(counter.runs.load(), 4);
    EXPECT_EQ(pool->getAllocationCount(), allocationsBefore);
}

} // namespace
} // namespace ks::thread
