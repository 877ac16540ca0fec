#include "kivo/application/core/BackgroundTask.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/WorkInFlight.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/save/Activity.h"
#include "kivo/platform/HudMessage.h"
#include "nn/os/SteppedClock.h"

namespace Kivo::Application {

BackgroundTaskSlots* g_backgroundTaskSlots = nullptr;
u32 g_hudMessageWord = 0;

namespace {

int SlotThreadEntry(unsigned size, const void* argument) {
    return BackgroundTaskMain(size, static_cast<const int*>(argument));
}

bool ValidSlot(int slot) {
    return g_backgroundTaskSlots != nullptr && slot >= 0 && slot < BackgroundTaskSlots::SlotCount;
}

void FormatName(char (&out)[32], const char* name, bool numbered, int number) {
    if (name == nullptr) name = "";
    if (numbered)
        std::snprintf(out, sizeof out, "%s %d", name, number);
    else
        std::snprintf(out, sizeof out, "%s", name);
}

} // namespace

void InitSyncObjectDesc(SemaphoreDesc& desc) {
    std::memset(&desc, 0, sizeof desc);
    desc.initialCount = 1;
    desc.maxCount = 1;
}

void SetSyncObjectName(SemaphoreDesc& desc, const char* name, bool numbered, int number) {
    FormatName(desc.name, name, numbered, number);
}

void SetSyncObjectName(Kivo::Framework::ThreadDesc& desc, const char* name, bool numbered, int number) {
    FormatName(desc.name, name, numbered, number);
}

std::shared_ptr<Ov::Threading::Semaphore> CreateNamedSemaphore(const SemaphoreDesc& desc) {
    Ov::Threading::ThreadManager* manager = Ov::Threading::ThreadManager::GetInstance();
    if (manager == nullptr) return nullptr;
    Ov::Threading::SemaphoreDesc made;
    made.name = Ov::String(desc.name);
    made.initialCount = static_cast<u32>(desc.initialCount < 0 ? 0 : desc.initialCount);
    made.maxCount = static_cast<u32>(desc.maxCount < 0 ? 0 : desc.maxCount);
    return manager->CreateSemaphore(made);
}

std::shared_ptr<Ov::Threading::Mutex> CreateNamedMutex(Ov::Threading::ThreadManager*, const char* name) {
    Ov::Threading::Mutex* mutex = GameMainNew<Ov::Threading::Mutex>(Ov::Memory::MS_sys, 8,
                                                                    "Kivo/Application/System/NamedMutex", 0,
                                                                    Ov::String(name != nullptr ? name : ""));
    if (mutex == nullptr) return nullptr;
    return std::shared_ptr<Ov::Threading::Mutex>(mutex, [](Ov::Threading::Mutex* m) { GameMainDelete(m); });
}

bool CreateBackgroundTasks() {
    if (Ov::Threading::ThreadManager::GetInstance() == nullptr) return false;
    if (g_backgroundTaskSlots != nullptr) DestroyBackgroundTasks();
    BackgroundTaskSlots* record =
        GameMainNew<BackgroundTaskSlots>(Ov::Memory::MS_sys, 16, "Kivo/Application/System/BackgroundTask", 0);
    if (record == nullptr) return false;
    g_backgroundTaskSlots = record;
    ResetBackgroundTaskSlots();
    // The main semaphore: made with the record, nothing here waits on it.
    SemaphoreDesc desc;
    InitSyncObjectDesc(desc);
    SetSyncObjectName(desc, "main sema", false, 0);
    desc.maxCount = 65535;
    record->mainSemaphore = CreateNamedSemaphore(desc);
    return true;
}

void ResetBackgroundTaskSlots() {
    BackgroundTaskSlots* record = g_backgroundTaskSlots;
    if (record == nullptr) return;
    record->setUpWord = 2;
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i) {
        record->jobs[i] = nullptr;
        record->postedStep[i] = BackgroundTaskSlots::NoStep;
        // A thread still running its job is waited for before it goes.
        if (record->threads[i] && record->threads[i]->IsStarted()) record->threads[i]->Join();
        record->threads[i].reset();
        record->semaphores[i].reset();
        record->jobLocks[i].reset();
        CreateBackgroundTaskSlot(i);
    }
}

void CreateBackgroundTaskSlot(int slot) {
    if (!ValidSlot(slot)) return;
    BackgroundTaskSlots& record = *g_backgroundTaskSlots;
    if (!record.semaphores[slot]) {
        SemaphoreDesc desc;
        InitSyncObjectDesc(desc);
        SetSyncObjectName(desc, "bg sema", true, slot);
        desc.maxCount = 65535;
        record.semaphores[slot] = CreateNamedSemaphore(desc);
    }
    if (!record.jobLocks[slot]) {
        char name[32];
        FormatName(name, "bg func access", true, slot);
        record.jobLocks[slot] = CreateNamedMutex(Ov::Threading::ThreadManager::GetInstance(), name);
    }
    if (!record.threads[slot]) {
        Kivo::Framework::ThreadDesc desc;
        desc.Init();
        SetSyncObjectName(desc, "bg thread", true, slot);
        desc.entry = &SlotThreadEntry;
        desc.priority = BackgroundTaskPriority;
        desc.stackSize = BackgroundTaskStackSizes[slot];
        record.threads[slot] = Kivo::Framework::ThreadManager::CreateThread(desc);
    }
}

void DestroyBackgroundTasks() {
    BackgroundTaskSlots* record = g_backgroundTaskSlots;
    if (record == nullptr) return;
    record->mainSemaphore.reset();
    for (int i = 0; i < BackgroundTaskSlots::SlotCount; ++i) {
        if (record->threads[i]) {
            if (record->threads[i]->IsStarted()) record->threads[i]->Join();
            record->threads[i].reset();
        }
        record->semaphores[i].reset();
        record->jobs[i] = nullptr;
    }
    for (auto& lock : record->jobLocks)
        lock.reset();
    g_backgroundTaskSlots = nullptr;
    GameMainDelete(record);
}

int BackgroundTaskMain(unsigned size, const int* slotArgument) {
    if (size < sizeof(int) || slotArgument == nullptr) return 0;
    const int slot = *slotArgument;
    if (!ValidSlot(slot)) return 0;
    BackgroundTaskSlots& record = *g_backgroundTaskSlots;
    if (record.semaphores[slot]) record.semaphores[slot]->Acquire();
    // The poster wrote the job under the lock before it started this run; taking the lock to
    // read it costs nothing and keeps the read ordered on every host.
    BackgroundTaskFunction job = nullptr;
    if (record.jobLocks[slot]) {
        std::lock_guard<std::mutex> guard(record.jobLocks[slot]->mutex);
        job = record.jobs[slot];
    }
    // Outside the lock: the job may take as long as it needs while the poster polls.
    if (job != nullptr) job(nullptr);
    if (record.jobLocks[slot]) {
        std::lock_guard<std::mutex> guard(record.jobLocks[slot]->mutex);
        record.jobs[slot] = nullptr;
    }
    common::SignalWorkEnd();
    return 0;
}

void SetBackgroundTask(int slot, BackgroundTaskFunction job) {
    if (!ValidSlot(slot) || !g_backgroundTaskSlots->jobLocks[slot]) return;
    BackgroundTaskSlots& record = *g_backgroundTaskSlots;
    std::lock_guard<std::mutex> guard(record.jobLocks[slot]->mutex);
    record.jobs[slot] = job;
    record.postedStep[slot] =
        nn::os::host::IsSteppedClock() ? nn::os::host::GetClockStep() : BackgroundTaskSlots::NoStep;
}

void StartBackgroundTask(int slot) {
    if (!ValidSlot(slot) || !g_backgroundTaskSlots->threads[slot]) return;
    BackgroundTaskSlots& record = *g_backgroundTaskSlots;
    // The start joins a run that has ended before the thread runs again.
    const int argument = slot;
    if (!Kivo::Framework::ThreadManager::StartThread(record.threads[slot], sizeof argument, &argument)) return;
    if (record.semaphores[slot]) record.semaphores[slot]->Release();
}

bool IsBackgroundTaskDone(int slot) {
    if (!ValidSlot(slot) || !g_backgroundTaskSlots->jobLocks[slot]) return true;
    BackgroundTaskSlots& record = *g_backgroundTaskSlots;
    std::lock_guard<std::mutex> guard(record.jobLocks[slot]->mutex);
    if (record.jobs[slot] != nullptr) return false;
    return record.postedStep[slot] == BackgroundTaskSlots::NoStep ||
           record.postedStep[slot] != nn::os::host::GetClockStep();
}

bool IsBackgroundTaskRunning(int slot) {
    if (!ValidSlot(slot) || !g_backgroundTaskSlots->jobLocks[slot]) return false;
    BackgroundTaskSlots& record = *g_backgroundTaskSlots;
    std::lock_guard<std::mutex> guard(record.jobLocks[slot]->mutex);
    return record.jobs[slot] != nullptr;
}

bool PostBackgroundTask(int slot, BackgroundTaskFunction job) {
    if (!ValidSlot(slot) || !g_backgroundTaskSlots->threads[slot] || IsBackgroundTaskRunning(slot)) return false;
    SetBackgroundTask(slot, job);
    StartBackgroundTask(slot);
    if (!g_backgroundTaskSlots->threads[slot]->IsStarted()) {
        // The thread would not start: take the job back so the slot does not read busy forever.
        SetBackgroundTask(slot, nullptr);
        g_backgroundTaskSlots->postedStep[slot] = BackgroundTaskSlots::NoStep;
        return false;
    }
    return true;
}

void JoinBackgroundTask(int slot) {
    if (!ValidSlot(slot)) return;
    const std::shared_ptr<Ov::Threading::Thread>& thread = g_backgroundTaskSlots->threads[slot];
    if (thread && thread->IsStarted()) thread->Join();
}

void CreateHudMessageSemaphore() {
    SemaphoreDesc desc;
    InitSyncObjectDesc(desc);
    SetSyncObjectName(desc, "HUDMessageSema", false, 0);
    // The assignment releases the previous semaphore.
    Kivo::Platform::g_hudMessageSema = CreateNamedSemaphore(desc);
    g_hudMessageWord = 0;
}

void CreateActivityMutex() {
    GameMainDelete(g_activity);
    g_activity = GameMainNew<Activity>(Ov::Memory::MS_sys, 16, "Kivo/Application/System/Activity", 138);
}

} // namespace Kivo::Application
