#include "ks/thread/JobProcessor.h"
#include <new>
#include "ks/memory/MemoryPool.h"
#include "ks/thread/Thread.h"

namespace ks::thread {

namespace {

constexpr u32 BlockAlignment = 16;

} // namespace

void JobProcessor::JobQueue::pushBack(Job* job) {
    job->next = nullptr;
    if (tail != nullptr) {
        tail->next = job;
    } else {
        head = job;
    }
    tail = job;
    ++count;
}

JobProcessor::Job* JobProcessor::JobQueue::popFront() {
    Job* job = head;
    if (job == nullptr) {
        return nullptr;
    }
    head = job->next;
    if (head == nullptr) {
        tail = nullptr;
    }
    job->next = nullptr;
    --count;
    return job;
}

JobProcessor::WorkerProcess::WorkerProcess(JobProcessor* owner_, u32 index_, const char* name_)
    : owner(owner_), index(index_), name(name_) {
    nn::os::InitializeEvent(&wake, false, nn::os::EventClearMode_AutoClear);
}

JobProcessor::WorkerProcess::~WorkerProcess() {
    if (thread != nullptr) {
        thread->~Thread();
        owner->pool->free(thread);
        thread = nullptr;
    }
    nn::os::FinalizeEvent(&wake);
}

void JobProcessor::WorkerProcess::run() {
    state.store(WorkerState_Running, std::memory_order_release);
    for (;;) {
        while (Job* job = owner->takePendingJob()) {
            for (u32 i = 0; i < job->count; ++i) {
                job->runnables[i]->run();
            }
            jobsRun.fetch_add(1, std::memory_order_relaxed);
            owner->releaseJob(job);
        }
        state.store(WorkerState_Waiting, std::memory_order_release);
        nn::os::WaitEvent(&wake);
        state.store(WorkerState_Running, std::memory_order_release);
        if (quit.load(std::memory_order_acquire) != 0) {
            state.store(WorkerState_Exited, std::memory_order_release);
            return;
        }
    }
}

JobProcessor::~JobProcessor() { finalize(); }

void JobProcessor::initialize(ks::memory::MemoryPool* pool_, const char* name, u32 jobCapacity_, u32 workerCount_,
                              i32 priority_, u32 coreMask, u32 stackSize) {
    // A second initialisation first stops the workers and returns the blocks of the first.
    if (workers != nullptr || jobs != nullptr) {
        finalize();
    }
    pool = pool_;
    priority = priority_;
    workers = nullptr;
    workerCount = 0;
    jobs = nullptr;
    jobCapacity = 0;
    freeJobs = JobQueue{};
    pendingJobs = JobQueue{};
    if (pool == nullptr) {
        return;
    }

    if (jobCapacity_ > 0) {
        jobs = static_cast<Job*>(pool->allocateZeroed(u64(sizeof(Job)) * jobCapacity_, BlockAlignment));
        // Without records nothing can be queued; a capacity of 0 also lets waitIdle return.
        if (jobs != nullptr) {
            jobCapacity = jobCapacity_;
            for (u32 i = 0; i < jobCapacity; ++i) {
                freeJobs.pushBack(&jobs[i]);
            }
        }
    }

    u32 live = 0;
    if (workerCount_ > 0) {
        const u32 words = ks::fnd::BitSet::bufferWords(workerCount_);
        const u64 bytes = u64(sizeof(WorkerProcess)) * workerCount_ + u64(words) * sizeof(u32);
        void* block = pool->allocate(bytes, BlockAlignment);
        if (block != nullptr) {
            workers = static_cast<WorkerProcess*>(block);
            u32* bitWords = reinterpret_cast<u32*>(static_cast<u8*>(block) + sizeof(WorkerProcess) * workerCount_);
            for (u32 w = 0; w < words; ++w) {
                bitWords[w] = 0;
            }
            constructed.~BitSet();
            new (&constructed) ks::fnd::BitSet(workerCount_, bitWords);
            workerCount = workerCount_;
            for (u32 i = 0; i < workerCount; ++i) {
                constructed.set(i);
                WorkerProcess* worker = new (&workers[i]) WorkerProcess(this, i, name);
                const ThreadDesc desc{name, priority, stackSize, worker, pool, coreMask};
                void* memory = pool->allocate(sizeof(Thread), BlockAlignment);
                if (memory != nullptr) {
                    worker->thread = new (memory) Thread(desc);
                    if (worker->thread->start()) {
                        ++live;
                        continue;
                    }
                }
                // A worker without a running thread must never be counted on to wake up.
                worker->state.store(WorkerState_Exited, std::memory_order_release);
            }
        }
    }

    // With no worker to run them, accepted jobs would never finish and waitIdle would never return.
    if (live == 0 && jobs != nullptr) {
        pool->free(jobs);
        jobs = nullptr;
        jobCapacity = 0;
        freeJobs = JobQueue{};
    }
}

bool JobProcessor::submit(u32 count, Runnable* const list[]) {
    if (count == 0 || count > MaxRunnablesPerJob || list == nullptr) {
        return false;
    }
    lock.lock();
    Job* job = freeJobs.popFront();
    if (job == nullptr) {
        lock.unlock();
        return false;
    }
    job->count = count;
    for (u32 i = 0; i < count; ++i) {
        job->runnables[i] = list[i];
    }
    pendingJobs.pushBack(job);
    const u32 pending = pendingJobs.count;
    lock.unlock();
    wakeIdleWorkers(pending);
    return true;
}

void JobProcessor::wakeIdleWorkers(u32 pending) {
    u32 n = pending;
    if (n == 0 || workers == nullptr) {
        return;
    }
    for (u32 i = 0; i < workerCount; ++i) {
        WorkerProcess& worker = workers[i];
        if (worker.state.load(std::memory_order_acquire) != WorkerState_Waiting) {
            continue;
        }
        nn::os::SignalEvent(&worker.wake);
        if (n == 1) {
            return;
        }
        --n;
    }
}

JobProcessor::Job* JobProcessor::takePendingJob() {
    lock.lock();
    Job* job = pendingJobs.popFront();
    lock.unlock();
    return job;
}

void JobProcessor::releaseJob(Job* job) {
    lock.lock();
    freeJobs.pushBack(job);
    lock.unlock();
}

void JobProcessor::waitIdle() {
    for (;;) {
        lock.lock();
        const u32 free = freeJobs.count;
        const u32 pending = pendingJobs.count;
        lock.unlock();
        if (free == jobCapacity) {
            break;
        }
        // A worker that went to sleep just as a job arrived is woken here.
        if (pending >= 1) {
            wakeIdleWorkers(pending);
        }
        nn::os::YieldThread();
    }
    for (u32 i = 0; i < workerCount; ++i) {
        while (workers[i].state.load(std::memory_order_acquire) == WorkerState_Running) {
            nn::os::YieldThread();
        }
    }
}

void JobProcessor::dispatch() {
    lock.lock();
    while (Job* job = pendingJobs.popFront()) {
        freeJobs.pushBack(job);
    }
    lock.unlock();
    for (u32 i = 0; i < workerCount; ++i) {
        workers[i].jobsRun.store(0, std::memory_order_relaxed);
        nn::os::ClearEvent(&workers[i].wake);
    }
}

void JobProcessor::destroyWorkers() {
    if (workers == nullptr) {
        return;
    }
    for (u32 i = 0; i < workerCount; ++i) {
        if (workers[i].state.load(std::memory_order_acquire) != WorkerState_Exited) {
            workers[i].quit.store(1, std::memory_order_release);
            nn::os::SignalEvent(&workers[i].wake);
        }
    }
    for (u32 i = 0; i < workerCount; ++i) {
        if (constructed.test(i)) {
            workers[i].~WorkerProcess();
        }
    }
    constructed.resetAll();
    pool->free(workers);
    workers = nullptr;
    workerCount = 0;
    constructed.~BitSet();
    new (&constructed) ks::fnd::BitSet(0, nullptr);
}

void JobProcessor::finalize() {
    if (workers == nullptr && jobs == nullptr) {
        return;
    }
    waitIdle();
    dispatch();
    destroyWorkers();
    // The records go last: no worker can still be holding one.
    if (jobs != nullptr) {
        pool->free(jobs);
        jobs = nullptr;
    }
    jobCapacity = 0;
    freeJobs = JobQueue{};
    pendingJobs = JobQueue{};
}

u32 JobProcessor::getFreeJobCount() {
    lock.lock();
    const u32 n = freeJobs.count;
    lock.unlock();
    return n;
}

u32 JobProcessor::getPendingJobCount() {
    lock.lock();
    const u32 n = pendingJobs.count;
    lock.unlock();
    return n;
}

} // namespace ks::thread
