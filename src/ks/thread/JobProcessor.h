#pragma once
#include <atomic>
#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/thread/Runnable.h"
#include "ks/thread/SpinLock.h"
#include "nn/os/Event.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::thread {

class Thread;

// A fixed set of job records served by worker threads. Jobs are submitted during a frame; the owner waits for
// them with waitIdle and settles the queues with dispatch once per frame.
class JobProcessor {
public:
    static constexpr u32 MaxRunnablesPerJob = 16;

    enum WorkerState : u8 {
        WorkerState_Waiting = 0,
        WorkerState_Running = 1,
        WorkerState_Exited = 2,
    };

    struct Job {
        Job* next;
        u64 reserved;
        u32 count;
        Runnable* runnables[MaxRunnablesPerJob];
    };

    struct JobQueue {
        Job* head = nullptr;
        Job* tail = nullptr;
        u32 count = 0;

        void pushBack(Job* job);
        Job* popFront();
    };

    class WorkerProcess : public Runnable {
    public:
        WorkerProcess(JobProcessor* owner, u32 index, const char* name);
        // Deletes the thread (which joins the worker) and finalizes the wake event.
        ~WorkerProcess() override;
        void run() override;

        u32 getIndex() const { return index; }
        const char* getName() const { return name; }
        u8 getState() const { return state.load(std::memory_order_acquire); }
        u32 getJobsRun() const { return jobsRun.load(std::memory_order_relaxed); }
        Thread* getThread() const { return thread; }

    private:
        friend class JobProcessor;

        JobProcessor* owner;
        u32 index;
        std::atomic<u8> state{WorkerState_Waiting};
        std::atomic<u32> quit{0};
        std::atomic<u32> jobsRun{0};
        const char* name;
        nn::os::EventType wake;
        Thread* thread = nullptr;
    };

    JobProcessor() = default;
    JobProcessor(const JobProcessor&) = delete;
    JobProcessor& operator=(const JobProcessor&) = delete;
    ~JobProcessor();

    void initialize(ks::memory::MemoryPool* pool, const char* name, u32 jobCapacity, u32 workerCount, i32 priority,
                    u32 coreMask, u32 stackSize);
    // Queues one job of `count` runnables (at most 16) that run in order on one worker. Refused when the count is
    // 0 or above 16, or when no job record is free.
    bool submit(u32 count, Runnable* const list[]);
    bool submit(Runnable* runnable) { return submit(1, &runnable); }
    // The graphics code's name for a one-runnable submit; false means the caller runs the work itself.
    bool post(Runnable* runnable) { return submit(runnable); }
    // Returns once every record is free again and no worker is running; yields, never sleeps.
    void waitIdle();
    // Drops what is still pending and resets the workers' per-frame state; called right after waitIdle.
    void dispatch();
    void finalize();

    ks::memory::MemoryPool* getPool() const { return pool; }
    i32 getPriority() const { return priority; }
    u32 getJobCapacity() const { return jobCapacity; }
    u32 getWorkerCount() const { return workerCount; }
    const WorkerProcess* getWorker(u32 i) const { return i < workerCount ? &workers[i] : nullptr; }
    u32 getFreeJobCount();
    u32 getPendingJobCount();

private:
    friend class WorkerProcess;

    Job* takePendingJob();
    void releaseJob(Job* job);
    void wakeIdleWorkers(u32 pending);
    void destroyWorkers();

    ks::memory::MemoryPool* pool = nullptr;
    i32 priority = 0;
    WorkerProcess* workers = nullptr;
    u32 workerCount = 0;
    ks::fnd::BitSet constructed{0, nullptr};
    Job* jobs = nullptr;
    u32 jobCapacity = 0;
    SpinLock lock;
    JobQueue freeJobs;
    JobQueue pendingJobs;
};

} // namespace ks::thread
