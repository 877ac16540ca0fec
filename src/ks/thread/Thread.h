#pragma once
#include <atomic>
#include "common/Types.h"
#include "nn/os/Thread.h"

namespace ks::memory {
class MemoryPool;
}

namespace ks::thread {

class Runnable;

// Cores 0-2 as the console numbers them.
constexpr u32 AllCoresMask = 7;
constexpr u64 StackGranularity = 0x1000;

struct ThreadDesc {
    const char* name;  // may be null; must outlive the thread (only the pointer is handed on)
    i32 priority;      // 0 is the highest
    u32 stackSize;     // bytes; rounded up to 4 KiB
    Runnable* runnable;
    ks::memory::MemoryPool* pool; // stack pool; null takes the current area's pool
    u32 coreMask;                 // bits 0-2; 0 means all three
};

class ThreadBase {
public:
    virtual ~ThreadBase() = default;
    virtual bool start() = 0;
    virtual bool isActive() { return isRunning(); }
    virtual bool isRunning() = 0;
    virtual bool join() = 0;
    virtual void setPriority(int p) { priority = p; }

    Runnable* getRunnable() const { return runnable; }
    const char* getName() const { return name; }
    i32 getPriority() const { return priority; }
    u32 getRequestedStackSize() const { return stackSize; }
    ks::memory::MemoryPool* getPool() const { return pool; }

protected:
    ThreadBase() = default;
    ThreadBase(const ThreadBase&) = delete;
    ThreadBase& operator=(const ThreadBase&) = delete;

    Runnable* runnable = nullptr;
    const char* name = nullptr;
    i32 priority = 0;
    u32 stackSize = 0;
    ks::memory::MemoryPool* pool = nullptr;
};

class Thread : public ThreadBase {
public:
    explicit Thread(const ThreadDesc& desc);
    // Blocks until the body has returned when the thread was started.
    ~Thread() override;

    bool start() override;
    bool isRunning() override { return running.load(std::memory_order_acquire) != 0; }
    bool join() override;
    void setPriority(int p) override;

    u64 getStackSize() const { return roundedStackSize; }
    void* getStack() const { return stack; }
    bool isCreated() const { return created != 0; }
    u8 getCoreMask() const { return coreMask; }
    nn::os::ThreadType* getPlatformThread() { return &thread; }

    static u64 roundStackSize(u32 size) { return (u64(size) + StackGranularity - 1) & ~(StackGranularity - 1); }
    static u8 effectiveCoreMask(u32 requested) {
        const u32 mask = requested & AllCoresMask;
        return u8(mask == 0 ? AllCoresMask : mask);
    }

private:
    static void threadEntry(void* argument);

    nn::os::ThreadType thread;
    u64 roundedStackSize = 0;
    void* stack = nullptr;
    u8 created = 0;
    std::atomic<u8> running{0};
    u8 coreMask = AllCoresMask;
};

void yield();
// A sleep of 0 serves as a yield.
void sleepMicroseconds(u32 n);

// Every usable core but core 0: the affinity of threads that ask for no particular cores.
// Set by a static initialiser before the program starts.
extern u64 workerCoreMask;

} // namespace ks::thread
