#pragma once
// The console thread manager: framework threads over engine threads, semaphores and events
// over the platform's primitives.
#include "ks/thread/Runnable.h"
#include "nn/os/Event.h"
#include "ov/threading/ThreadManager.h"

namespace ks::thread {
class Thread;
class Semaphore;
} // namespace ks::thread

namespace Ov::Threading::Kesto {

constexpr i32 DefaultStackSize = 0x4000;

// Framework priority to engine priority: 16 for the default (0 or less), else the value
// clamped to 15..46 and moved down by 15.
i32 MapThreadPriority(i32 priority);
// Every available core but core 0, fixed at program start.
u32 GetDefaultCoreMask();

class KestoThread : public Thread, public ks::thread::Runnable {
public:
    explicit KestoThread(const ThreadDesc& desc) : Thread(desc) {}
    // Waits for a started body to return.
    ~KestoThread() override;

    void Start() override;
    void Join() override;
    bool IsStarted() override { return thread != nullptr; }
    virtual void Invoke() { runningBody(); }

    void run() override { runningBody(); }

    ks::thread::Thread* GetEngineThread() const { return thread; }

private:
    void DeleteEngineThread();

    ks::thread::Thread* thread = nullptr;
    std::function<void()> runningBody;
};

class KestoSemaphore : public Semaphore {
public:
    explicit KestoSemaphore(const SemaphoreDesc& desc);
    ~KestoSemaphore() override;
    void Release() override;
    void Acquire() override;

    u32 initialCount;
    u32 maxCount;

private:
    ks::thread::Semaphore* semaphore = nullptr;
};

class KestoEvent : public Event {
public:
    explicit KestoEvent(const EventDesc& desc);
    ~KestoEvent() override;
    void Clear() override;
    void Set(bool on) override;
    void Wait() override;

private:
    struct Record {
        const char* name;
        nn::os::EventType event;
    };
    Record* record = nullptr;
};

class KestoThreadManager : public ThreadManager {
public:
    KestoThreadManager() { s_instance = this; }

    std::shared_ptr<Event> CreateEvent(const EventDesc& desc) override;
    std::shared_ptr<Semaphore> CreateSemaphore(const SemaphoreDesc& desc) override;
    std::shared_ptr<Thread> CreateThread(const ThreadDesc& desc) override;
};

} // namespace Ov::Threading::Kesto
