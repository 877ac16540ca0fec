#pragma once
// The queue replays submitted command streams on the device's context, in submission order;
// syncs are GL fences placed between them.
#include "nvn/Types.h"

namespace nvn {

class Sync {
public:
    Sync() = default;
    ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    bool initialize(Device* device);
    void finalize();
    // A sync that was never fenced reports Failed at once rather than waiting for nothing.
    SyncWaitResult wait(u64 timeoutNs);

    Device* getDevice() const { return device; }
    void* glSync = nullptr;
    bool signaled = false; // a wait saw glSync signalled: later waits need not ask GL

    // Frames presented through this queue; the next frame's work is submitted under this number.
    u64 getPresentCount() const { return presents; }

private:
    Device* device = nullptr;
    u64 presents = 0;
    bool staleReadWarned = false;
};

class Queue {
public:
    Queue() = default;
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool initialize(Device* device);
    void finalize();

    void submitCommands(u32 count, const CommandHandle* handles);
    void fenceSync(Sync* sync, SyncCondition condition, u32 flags);
    // Work submitted later waits for the sync; on one in-order context nothing more is needed.
    void waitSync(const Sync* sync) { (void)sync; }
    void flush();
    void finish();
    // Shows texture `index` of the window once the work submitted before it is done.
    void presentTexture(Window* window, i32 index);

    // Frames presented through this queue; the next frame's work is submitted under this number.
    u64 getPresentCount() const { return presents; }

private:
    Device* device = nullptr;
    u64 presents = 0;
    bool staleReadWarned = false;
    const Sync* lastFenced = nullptr; // the sync of the last fence placed
    u64 gpuWorkAtFlush = 0;
    bool unflushedFence = false;
};

} // namespace nvn
