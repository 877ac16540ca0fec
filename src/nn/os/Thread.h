#pragma once
#include <pthread.h>
#include "common/Types.h"
#include "nn/Result.h"
#include "nn/TimeSpan.h"

namespace nn::os {

using ThreadFunction = void (*)(void*);

// The console's application cores are 0-2; the host maps them onto its own CPUs
// (see CoreMapping.h). Priorities run 0 (highest) to 31 (lowest).
constexpr int HighestThreadPriority = 0;
constexpr int DefaultThreadPriority = 16;
constexpr int LowestThreadPriority = 31;
constexpr std::size_t ThreadStackAlignment = 0x1000;
constexpr int IdealCoreDontCare = -1;
constexpr int IdealCoreUseDefaultValue = -2;
constexpr int IdealCoreNoUpdate = -3;

enum ThreadState {
    ThreadState_NotInitialized = 0,
    ThreadState_Initialized = 1,
    ThreadState_Started = 2,
    ThreadState_Terminated = 3,
};

struct ThreadType {
    pthread_t handle;
    ThreadFunction entry;
    void* argument;
    void* stack;
    std::size_t stackSize;
    int priority;
    int idealCore;
    u64 coreMask;
    const char* namePointer;
    char nameBuffer[32];
    pthread_mutex_t stateMutex;
    pthread_cond_t stateCond;
    int state;
    bool joined;
    bool isMainThread;
    int hostTid;     // kernel id once the thread runs, 0 before
    void* hostStack; // the host's own stack when the given one is too small (see CoreMapping.h)
    std::size_t hostStackSize;
    bool cancelled;   // destroyed before it was started
    bool adopted;     // a thread the program did not create: the main thread or a host thread
    bool affinitySet; // a core mask was given; otherwise the host's default affinity is kept
};

// The stack is caller memory, 4 KiB aligned, its size a 4 KiB multiple.
Result CreateThread(ThreadType* thread, ThreadFunction function, void* argument, void* stack, std::size_t stackSize,
                    int priority, int idealCore);
Result CreateThread(ThreadType* thread, ThreadFunction function, void* argument, void* stack, std::size_t stackSize,
                    int priority);
void DestroyThread(ThreadType* thread);
void StartThread(ThreadType* thread);
void WaitThread(ThreadType* thread);
// Non-blocking: true once the thread's function has returned.
bool TryWaitThread(ThreadType* thread);

ThreadType* GetCurrentThread();
void YieldThread();
// A sleep of 0 acts as a yield.
void SleepThread(TimeSpan time);

int ChangeThreadPriority(ThreadType* thread, int priority); // returns the previous priority
int GetThreadPriority(const ThreadType* thread);
int GetThreadCurrentPriority(const ThreadType* thread);

// Keeps the pointer, not a copy; the host thread name is the first 15 characters.
void SetThreadNamePointer(ThreadType* thread, const char* name);
void SetThreadName(ThreadType* thread, const char* name);
const char* GetThreadNamePointer(const ThreadType* thread);

void SetThreadCoreMask(ThreadType* thread, int idealCore, u64 affinityMask);
void GetThreadCoreMask(int* idealCore, u64* affinityMask, const ThreadType* thread);
u64 GetThreadAvailableCoreMask();
int GetCurrentCoreNumber();

} // namespace nn::os
