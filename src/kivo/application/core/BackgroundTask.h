#pragma once
// The three background-task slots: each runs one posted function on its own thread.
#include <memory>

#include "common/Types.h"
#include "ov/threading/ThreadManager.h"

namespace Kivo::Application {

using BackgroundTaskFunction = void (*)(void*);

struct BackgroundTaskSlots {
    static constexpr int SlotCount = 3;
    struct Slot {
        std::shared_ptr<Ov::Threading::Thread> thread;
        std::shared_ptr<Ov::Threading::Semaphore> semaphore;
        std::shared_ptr<Ov::Threading::Mutex> lock;
        BackgroundTaskFunction function = nullptr;
        u64 postedStep = NoStep; // with the stepped clock, the game step of the last post
    };
    static constexpr u64 NoStep = ~0ull;

    std::shared_ptr<Ov::Threading::Semaphore> mainSemaphore;
    Slot slots[SlotCount];
    u32 setUpWord = 0; // 2 once set up
};

extern BackgroundTaskSlots* g_backgroundTaskSlots;

// Creates the record (default area) with its semaphores, locks and threads and publishes it.
// False when the framework has no thread manager.
bool CreateBackgroundTaskSlots();
// Joins and releases every slot, destroys and frees the record; the pointer becomes null.
void ShutdownBackgroundTaskSlots();

// The body of every slot thread; the argument is the slot number.
int BackgroundTaskBody(unsigned size, const int* slot);
// True when the slot holds no posted function. With one game step per display frame, a job
// posted in the current step is not done before the next step, however fast it ran: the step
// sees the work as it stood when the step began, on any machine.
bool IsBackgroundTaskDone(int slot);
// True while the slot holds a posted function (what the frame loop waits for).
bool IsBackgroundTaskRunning(int slot);
// Posts `function` to the slot and starts its thread. False for a bad slot, a slot that is
// still busy, or when the slots do not exist.
bool StartBackgroundTask(int slot, BackgroundTaskFunction function);
// Waits for the slot's thread when it has been started.
void JoinBackgroundTask(int slot);

} // namespace Kivo::Application
