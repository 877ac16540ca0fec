#include "kivo/application/core/BackgroundTask.h"

#include <cstdio>
#include <new>

#include "kivo/application/core/GameMain.h"
#include "kivo/framework/ThreadManager.h"
#include "nn/os/SteppedClock.h"

namespace Kivo::Application {

BackgroundTaskSlots* g_backgroundTaskSlots = nullptr;

namespace {

int SlotThreadEntry(unsigned size, const void* argument) {
    return BackgroundTaskBody(size, static_cast<const int*>(argument));
}

bool ValidSlot(int slot) {
    return g_backgroundTaskSlots != nullptr && slot >= 0 && slot < BackgroundTaskSlots::SlotCount;
}

} // namespace

bool CreateBackgroundTaskSlots() {
    Ov::Threading::ThreadManager* manager = Ov::Threading::ThreadManager::GetInstance();
    if (manager == nullptr) return false;
    if (g_backgroundTaskSlots != nullptr) ShutdownBackgroundTaskSlots();
    BackgroundTaskSlots* record =
        GameMainNew<BackgroundTaskSlots>(Ov::Memory::MS_sys, 8, "Kivo/Application/System/BackgroundTask", 0);
    if (record == nullptr) return false;
    Ov::Threading::SemaphoreDesc mainDesc;
    mainDesc.name = Ov::String("main sema");
    mainDesc.maxCount = 1;
    record->mainSemaphore = manager->CreateSemaphore(mainDesc);
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i) {
        char name[32];
        BackgroundTaskSlots::Slot& s = record->slots[i];
        std::snprintf(name, sizeof name, "bg thread%d", i);
        s.thread = Kivo::Framework::ThreadManager::CreateThread(name, SlotThreadEntry);
        std::snprintf(name, sizeof name, "bg sema%d", i);
        Ov::Threading::SemaphoreDesc desc;
        desc.name = Ov::String(name);
        desc.maxCount = 1;
        s.semaphore = manager->CreateSemaphore(desc);
        std::snprintf(name, sizeof name, "bg func access%d", i);
        s.lock = std::make_shared<Ov::Threading::Mutex>(Ov::String(name));
        s.function = nullptr;
    }
    record->setUpWord = 2;
    g_backgroundTaskSlots = record;
    return true;
}

void ShutdownBackgroundTaskSlots() {
    BackgroundTaskSlots* record = g_backgroundTaskSlots;
    if (record == nullptr) return;
    record->mainSemaphore.reset();
    for (BackgroundTaskSlots::Slot& s : record->slots) {
        if (s.thread) {
            s.thread->Join();
            s.thread.reset();
        }
        s.semaphore.reset();
        s.function = nullptr;
    }
    g_backgroundTaskSlots = nullptr;
    GameMainDelete(record);
}

int BackgroundTaskBody(unsigned size, const int* slotArgument) {
    if (size < sizeof(int) || slotArgument == nullptr) return 0;
    const int slot = *slotArgument;
    if (!ValidSlot(slot)) return 0;
    BackgroundTaskSlots::Slot& s = g_backgroundTaskSlots->slots[slot];
    if (s.semaphore) s.semaphore->Acquire();
    BackgroundTaskFunction function = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock->mutex);
        function = s.function;
    }
    // Outside the lock: the job may take as long as it needs while the poster polls.
    if (function != nullptr) function(nullptr);
    {
        std::lock_guard<std::mutex> guard(s.lock->mutex);
        s.function = nullptr;
    }
    return 0;
}

bool IsBackgroundTaskDone(int slot) {
    if (!ValidSlot(slot)) return true;
    BackgroundTaskSlots::Slot& s = g_backgroundTaskSlots->slots[slot];
    std::lock_guard<std::mutex> guard(s.lock->mutex);
    if (s.function != nullptr) return false;
    return s.postedStep == BackgroundTaskSlots::NoStep || s.postedStep != nn::os::host::GetClockStep();
}

bool IsBackgroundTaskRunning(int slot) {
    if (!ValidSlot(slot)) return false;
    BackgroundTaskSlots::Slot& s = g_backgroundTaskSlots->slots[slot];
    std::lock_guard<std::mutex> guard(s.lock->mutex);
    return s.function != nullptr;
}

bool StartBackgroundTask(int slot, BackgroundTaskFunction function) {
    if (!ValidSlot(slot)) return false;
    BackgroundTaskSlots::Slot& s = g_backgroundTaskSlots->slots[slot];
    {
        std::lock_guard<std::mutex> guard(s.lock->mutex);
        // One job per slot: a second post while the first runs would be lost.
        if (s.function != nullptr) return false;
        s.function = function;
        s.postedStep = nn::os::host::IsSteppedClock() ? nn::os::host::GetClockStep() : BackgroundTaskSlots::NoStep;
    }
    const int argument = slot;
    if (!Kivo::Framework::ThreadManager::StartThread(s.thread, sizeof argument, &argument)) {
        std::lock_guard<std::mutex> guard(s.lock->mutex);
        s.function = nullptr;
        s.postedStep = BackgroundTaskSlots::NoStep;
        return false;
    }
    if (s.semaphore) s.semaphore->Release();
    return true;
}

void JoinBackgroundTask(int slot) {
    if (!ValidSlot(slot)) return;
    BackgroundTaskSlots::Slot& s = g_backgroundTaskSlots->slots[slot];
    if (s.thread && s.thread->IsStarted()) s.thread->Join();
}

} // namespace Kivo::Application
