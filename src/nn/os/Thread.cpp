#include "nn/os/Thread.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nn/os/CoreMapping.h"
#include "nn/os/Results.h"
#include "nn/os/detail/OsInternal.h"

namespace nn::os {

namespace {

constexpr u64 ApplicationCoreMask = 0x7;

thread_local ThreadType* t_current = nullptr;
thread_local ThreadType t_adopted{};

bool IsRunning(const ThreadType* t) {
    return t->state == ThreadState_Started && t->hostTid != 0;
}

// The Apply* helpers run with stateMutex held, either on the thread itself at start or on
// another thread while it runs (its handle and kernel id are valid until it terminates).
void ApplyName(ThreadType* t, pthread_t handle) {
    const char* name = t->namePointer;
    if (name == nullptr || name[0] == '\0') return;
    char host[16];
    std::size_t n = strnlen(name, sizeof(host) - 1);
    std::memcpy(host, name, n);
    host[n] = '\0';
    pthread_setname_np(handle, host);
}

void ApplyAffinity(ThreadType* t, pthread_t handle) {
    if (!t->affinitySet) return;
    cpu_set_t set;
    // Affinity is advice on this host: a refusal leaves the thread where it is.
    if (host::MapCoreMaskToCpuSet(t->coreMask, &set)) pthread_setaffinity_np(handle, sizeof(set), &set);
}

void ApplyPriority(ThreadType* t) {
    // Raising a thread above its current nice needs privileges; a refusal keeps the old nice.
    setpriority(PRIO_PROCESS, static_cast<id_t>(t->hostTid), host::PriorityToNice(t->priority));
}

void* ThreadMain(void* p) {
    auto* t = static_cast<ThreadType*>(p);
    t_current = t;
    pthread_mutex_lock(&t->stateMutex);
    while (t->state == ThreadState_Initialized && !t->cancelled)
        pthread_cond_wait(&t->stateCond, &t->stateMutex);
    if (t->cancelled) {
        pthread_mutex_unlock(&t->stateMutex);
        return nullptr;
    }
    t->hostTid = detail::CurrentTid();
    ApplyName(t, pthread_self());
    ApplyAffinity(t, pthread_self());
    ApplyPriority(t);
    pthread_mutex_unlock(&t->stateMutex);

    t->entry(t->argument);

    pthread_mutex_lock(&t->stateMutex);
    t->state = ThreadState_Terminated;
    pthread_cond_broadcast(&t->stateCond);
    pthread_mutex_unlock(&t->stateMutex);
    return nullptr;
}

void* MapHostStack(std::size_t size, std::size_t* mappedSize) {
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t total = size + page;
    void* p =
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The lowest page is a guard, so running off the stack faults instead of corrupting memory.
    mprotect(p, page, PROT_NONE);
    *mappedSize = total;
    return p;
}

void ReleaseRecord(ThreadType* t) {
    pthread_cond_destroy(&t->stateCond);
    pthread_mutex_destroy(&t->stateMutex);
    if (t->hostStack != nullptr) munmap(t->hostStack, t->hostStackSize);
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
}

void Join(ThreadType* t) {
    pthread_mutex_lock(&t->stateMutex);
    while (t->state != ThreadState_Terminated)
        pthread_cond_wait(&t->stateCond, &t->stateMutex);
    bool join = !t->joined;
    t->joined = true;
    pthread_mutex_unlock(&t->stateMutex);
    if (join) pthread_join(t->handle, nullptr);
}

ThreadType* Adopt() {
    ThreadType* t = &t_adopted;
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    t->handle = pthread_self();
    pthread_mutex_init(&t->stateMutex, nullptr);
    pthread_cond_init(&t->stateCond, nullptr);
    t->state = ThreadState_Started;
    t->priority = DefaultThreadPriority;
    t->idealCore = IdealCoreDontCare;
    t->coreMask = ApplicationCoreMask;
    t->hostTid = detail::CurrentTid();
    t->isMainThread = t->hostTid == static_cast<int>(getpid());
    t->adopted = true;
    if (pthread_getname_np(t->handle, t->nameBuffer, sizeof(t->nameBuffer)) != 0) t->nameBuffer[0] = '\0';
    t->namePointer = t->nameBuffer;
    t_current = t;
    return t;
}

} // namespace

Result CreateThread(ThreadType* thread, ThreadFunction function, void* argument, void* stack, std::size_t stackSize,
                    int priority, int idealCore) {
    if (thread == nullptr || function == nullptr || stack == nullptr) return ResultInvalidParameter();
    if (priority < HighestThreadPriority || priority > LowestThreadPriority) return ResultInvalidParameter();
    if (reinterpret_cast<uintptr_t>(stack) % ThreadStackAlignment != 0 || stackSize == 0 ||
        stackSize % ThreadStackAlignment != 0) {
        return ResultInvalidAlignment();
    }
    if (idealCore > 2 || idealCore < IdealCoreUseDefaultValue) return ResultInvalidParameter();

    std::memset(static_cast<void*>(thread), 0, sizeof(*thread));
    thread->entry = function;
    thread->argument = argument;
    thread->stack = stack;
    thread->stackSize = stackSize;
    thread->priority = priority;
    thread->idealCore = idealCore;
    thread->coreMask = idealCore >= 0 ? (u64{1} << idealCore) : ApplicationCoreMask;
    thread->affinitySet = idealCore >= 0;
    thread->namePointer = thread->nameBuffer;
    pthread_mutex_init(&thread->stateMutex, nullptr);
    pthread_cond_init(&thread->stateCond, nullptr);
    thread->state = ThreadState_Initialized;

    void* base = stack;
    std::size_t size = stackSize;
    std::size_t minimum = host::HostMinimumStackSize();
    if (size < minimum) {
        std::size_t mapped = 0;
        void* mem = MapHostStack(minimum, &mapped);
        if (mem == nullptr) {
            ReleaseRecord(thread);
            return ResultOutOfMemory();
        }
        thread->hostStack = mem;
        thread->hostStackSize = mapped;
        base = static_cast<u8*>(mem) + (mapped - minimum);
        size = minimum;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstack(&attr, base, size);
    if (rc == 0) rc = pthread_create(&thread->handle, &attr, ThreadMain, thread);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        ReleaseRecord(thread);
        return rc == EINVAL ? ResultInvalidParameter() : ResultOutOfResource();
    }
    return ResultSuccess();
}

Result CreateThread(ThreadType* thread, ThreadFunction function, void* argument, void* stack, std::size_t stackSize,
                    int priority) {
    return CreateThread(thread, function, argument, stack, stackSize, priority, IdealCoreUseDefaultValue);
}

void DestroyThread(ThreadType* thread) {
    if (thread == nullptr || thread->adopted) return;
    pthread_mutex_lock(&thread->stateMutex);
    // The thread writes its state under this lock when it ends.
    if (thread->state == ThreadState_NotInitialized) {
        pthread_mutex_unlock(&thread->stateMutex);
        return;
    }
    bool neverStarted = thread->state == ThreadState_Initialized;
    if (neverStarted) {
        thread->cancelled = true;
        pthread_cond_broadcast(&thread->stateCond);
    }
    pthread_mutex_unlock(&thread->stateMutex);
    if (neverStarted) {
        pthread_join(thread->handle, nullptr);
    } else {
        Join(thread);
    }
    ReleaseRecord(thread);
}

void StartThread(ThreadType* thread) {
    if (thread == nullptr || thread->adopted) return;
    pthread_mutex_lock(&thread->stateMutex);
    if (thread->state == ThreadState_Initialized) {
        thread->state = ThreadState_Started;
        pthread_cond_broadcast(&thread->stateCond);
    }
    pthread_mutex_unlock(&thread->stateMutex);
}

namespace {

// The thread itself writes its state when it ends, so readers take the state mutex (a
// released record's zeroed mutex is a valid unlocked one).
int LockedState(ThreadType* thread) {
    pthread_mutex_lock(&thread->stateMutex);
    int state = thread->state;
    pthread_mutex_unlock(&thread->stateMutex);
    return state;
}

} // namespace

void WaitThread(ThreadType* thread) {
    if (thread == nullptr || thread->adopted || LockedState(thread) == ThreadState_NotInitialized) return;
    Join(thread);
}

bool TryWaitThread(ThreadType* thread) {
    if (thread == nullptr || thread->adopted) return false;
    int state = LockedState(thread);
    if (state == ThreadState_NotInitialized) return false;
    bool done = state == ThreadState_Terminated;
    if (done) Join(thread);
    return done;
}

ThreadType* GetCurrentThread() {
    ThreadType* t = t_current;
    return t != nullptr ? t : Adopt();
}

void YieldThread() {
    sched_yield();
}

void SleepThread(TimeSpan time) {
    i64 ns = time.GetNanoSeconds();
    if (ns <= 0) {
        sched_yield();
        return;
    }
    timespec deadline = detail::ToTimespec(detail::DeadlineAfter(ns));
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

int ChangeThreadPriority(ThreadType* thread, int priority) {
    pthread_mutex_lock(&thread->stateMutex);
    int old = thread->priority;
    if (priority >= HighestThreadPriority && priority <= LowestThreadPriority) {
        thread->priority = priority;
        if (IsRunning(thread)) ApplyPriority(thread);
    }
    pthread_mutex_unlock(&thread->stateMutex);
    return old;
}

int GetThreadPriority(const ThreadType* thread) {
    auto* t = const_cast<ThreadType*>(thread);
    pthread_mutex_lock(&t->stateMutex);
    int p = t->priority;
    pthread_mutex_unlock(&t->stateMutex);
    return p;
}

int GetThreadCurrentPriority(const ThreadType* thread) {
    return GetThreadPriority(thread);
}

void SetThreadNamePointer(ThreadType* thread, const char* name) {
    pthread_mutex_lock(&thread->stateMutex);
    thread->namePointer = name;
    if (IsRunning(thread)) ApplyName(thread, thread->handle);
    pthread_mutex_unlock(&thread->stateMutex);
}

void SetThreadName(ThreadType* thread, const char* name) {
    pthread_mutex_lock(&thread->stateMutex);
    if (name == nullptr) name = "";
    std::size_t n = strnlen(name, sizeof(thread->nameBuffer) - 1);
    std::memcpy(thread->nameBuffer, name, n);
    thread->nameBuffer[n] = '\0';
    thread->namePointer = thread->nameBuffer;
    if (IsRunning(thread)) ApplyName(thread, thread->handle);
    pthread_mutex_unlock(&thread->stateMutex);
}

const char* GetThreadNamePointer(const ThreadType* thread) {
    auto* t = const_cast<ThreadType*>(thread);
    pthread_mutex_lock(&t->stateMutex);
    const char* name = t->namePointer;
    pthread_mutex_unlock(&t->stateMutex);
    return name;
}

void SetThreadCoreMask(ThreadType* thread, int idealCore, u64 affinityMask) {
    pthread_mutex_lock(&thread->stateMutex);
    if (idealCore != IdealCoreNoUpdate) thread->idealCore = idealCore;
    u64 mask = affinityMask & ApplicationCoreMask;
    if (mask == 0)
        mask = thread->idealCore >= 0 && thread->idealCore <= 2 ? (u64{1} << thread->idealCore) : ApplicationCoreMask;
    thread->coreMask = mask;
    thread->affinitySet = true;
    if (IsRunning(thread)) ApplyAffinity(thread, thread->handle);
    pthread_mutex_unlock(&thread->stateMutex);
}

void GetThreadCoreMask(int* idealCore, u64* affinityMask, const ThreadType* thread) {
    auto* t = const_cast<ThreadType*>(thread);
    pthread_mutex_lock(&t->stateMutex);
    if (idealCore != nullptr) *idealCore = t->idealCore;
    if (affinityMask != nullptr) *affinityMask = t->coreMask;
    pthread_mutex_unlock(&t->stateMutex);
}

u64 GetThreadAvailableCoreMask() {
    return ApplicationCoreMask;
}

int GetCurrentCoreNumber() {
    int cpu = sched_getcpu();
    if (cpu < 0) return 0;
    for (int core = 0; core < 3; ++core) {
        cpu_set_t set;
        if (host::MapCoreMaskToCpuSet(u64{1} << core, &set) && CPU_ISSET(cpu, &set)) return core;
    }
    return 0;
}

} // namespace nn::os
