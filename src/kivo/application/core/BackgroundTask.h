#pragma once
// The three background-task slots (each runs one posted job on its own thread while the main
// thread polls frame by frame) and the other named locks the game main creates.
#include <memory>

#include "common/Types.h"
#include "kivo/framework/ThreadManager.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Application {

using BackgroundTaskFunction = void (*)(void*);

// A named semaphore's description.
struct SemaphoreDesc {
    char name[32];
    i32 initialCount;
    i32 maxCount;
    u64 reserved;
};

// Clears the name and sets both counts to 1.
void InitSyncObjectDesc(SemaphoreDesc& desc);
// "name number" when numbered, else the name; cut at 31 characters.
void SetSyncObjectName(SemaphoreDesc& desc, const char* name, bool numbered, int number);
void SetSyncObjectName(Kivo::Framework::ThreadDesc& desc, const char* name, bool numbered, int number);

std::shared_ptr<Ov::Threading::Semaphore> CreateNamedSemaphore(const SemaphoreDesc& desc);
// A mutex with its name, freed through the memory pool that owns it.
std::shared_ptr<Ov::Threading::Mutex> CreateNamedMutex(Ov::Threading::ThreadManager* manager, const char* name);

struct BackgroundTaskSlots {
    static constexpr int SlotCount = 3;
    static constexpr u64 NoStep = ~0ull;

    std::shared_ptr<Ov::Threading::Semaphore> mainSemaphore;
    std::shared_ptr<Ov::Threading::Thread> threads[SlotCount];
    std::shared_ptr<Ov::Threading::Semaphore> semaphores[SlotCount];
    std::shared_ptr<Ov::Threading::Mutex> jobLocks[SlotCount];
    BackgroundTaskFunction jobs[SlotCount] = {};
    u32 setUpWord = 0; // 2 once set up: the highest slot number
    // With the stepped clock, the game step of each slot's last post.
    u64 postedStep[SlotCount] = {NoStep, NoStep, NoStep};
};

extern BackgroundTaskSlots* g_backgroundTaskSlots;

// The slots' threads: priority and stack size of each.
inline constexpr i32 BackgroundTaskPriority = 35;
// Slot 1 loads the battle map (file requests and decompression), so it gets an ample stack.
inline constexpr i32 BackgroundTaskStackSizes[BackgroundTaskSlots::SlotCount] = {98304, 1 << 20, 32768};

// Allocates, clears and publishes the record, then makes the three slots and the main
// semaphore. False when the framework has no thread manager or the memory is short.
bool CreateBackgroundTasks();
// Clears every job and releases each slot's thread, semaphore and lock before making new ones.
void ResetBackgroundTaskSlots();
// Makes what the slot lacks: its semaphore, its job lock and its thread (created, not started).
void CreateBackgroundTaskSlot(int slot);
// Waits for every slot's thread, releases everything, frees the record; the pointer is null.
void DestroyBackgroundTasks();

// The body of every slot thread; the argument is the slot number.
int BackgroundTaskMain(unsigned size, const int* slot);
// Stores the job under the slot's lock.
void SetBackgroundTask(int slot, BackgroundTaskFunction job);
// Starts one run of the slot's thread and releases its semaphore; nothing without a thread.
void StartBackgroundTask(int slot);
// True when the slot holds no job. With one game step per display frame, a job posted in the
// current step is not done before the next step, however fast it ran: the step sees the work as
// it stood when the step began, on any machine.
bool IsBackgroundTaskDone(int slot);
// True while the slot holds a job (what the frame loop waits for).
bool IsBackgroundTaskRunning(int slot);
// The posting protocol's first two steps, refused (false) for a bad slot, a slot whose last job
// is not done (it would be lost), or a slot without a thread.
bool PostBackgroundTask(int slot, BackgroundTaskFunction job);
// Waits for the slot's thread when it has been started.
void JoinBackgroundTask(int slot);

// "HUDMessageSema" (1, 1) and the "Activity" record with its mutex; a second call replaces and
// releases the first object.
void CreateHudMessageSemaphore();
void CreateActivityMutex();

} // namespace Kivo::Application
