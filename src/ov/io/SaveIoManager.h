#pragma once
// The save IO: every save, load, delete and listing becomes an operation that runs on one of
// two "save io" worker threads; the game polls the operation's done flag and result words.
//
// Queue 0 holds saves, loads, deletes and enumerations and wakes only worker 0; queue 1 holds
// game-info batches and wakes both workers. Both workers take queue 0 first.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/Types.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/system/SystemEventHandler.h"
#include "ks/thread/Runnable.h"
#include "ov/io/SaveFile.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class Thread;
}

namespace Ov::IO {

struct EnumGameDataEntry {
    u32 slot = 0;
    u64 value = 0; // the file's modification time, seconds since 1970
};

struct EnumGameDataRequest {
    std::vector<EnumGameDataEntry> entries;
    u32 maxSlots = 0;
};

using LoadGameInfoCallback = std::function<void(SaveIoError, const LoadGameInfoResult&)>;

// The operation statuses.
enum SaveIoStatus : u32 {
    SaveIoStatus_GameData = 0,
    SaveIoStatus_SystemData = 1,
    SaveIoStatus_Queued = 2,
};

class SaveIoOp {
public:
    SaveIoOp() = default;
    SaveIoOp(const SaveIoOp&) = delete;
    SaveIoOp& operator=(const SaveIoOp&) = delete;
    virtual ~SaveIoOp() = default;

    // Runs on a worker.
    virtual void Execute() = 0;
    virtual bool IsPending() const = 0;
    virtual const char* GetName() const = 0;
    // The result words, meaningful once the operation is no longer pending.
    virtual u32 GetResultCode() const { return 0; }
    virtual u64 GetValue() const { return 0; }
    virtual u32 GetWord() const { return 0; }
    // Before the requester frees what it handed over: an operation still queued is taken out
    // and never runs; one that runs is waited for until it has finished.
    virtual void CancelAndWait() {}

    // Operations live in pool memory and go back there by address.
    static void* operator new(std::size_t size, ks::memory::MemoryPool* pool, u32 alignment) noexcept;
    static void operator delete(void* ptr, ks::memory::MemoryPool* pool, u32 alignment) noexcept;
    static void operator delete(void* ptr) noexcept;
};

using SaveIoOpPtr = std::unique_ptr<SaveIoOp>;

class SaveIoManager {
public:
    SaveIoManager() = default;
    SaveIoManager(const SaveIoManager&) = delete;
    SaveIoManager& operator=(const SaveIoManager&) = delete;
    virtual ~SaveIoManager() = default;

    // Unlinks the queue's waiting operations; those with autoDelete are deleted, the others
    // never become done.
    virtual void CancelQueue(u32 queue) = 0;
    // True while an operation of the queue waits or runs (until its Execute has returned).
    virtual bool IsQueueBusy(u32 queue) = 0;
    virtual u32 GetQueueCount(u32 queue) = 0;
    // Either pointer may be null; with both, the system file is written first.
    virtual SaveIoOpPtr Save(GameSaveData* game, SystemSaveData* system) = 0;
    virtual SaveIoOpPtr LoadSystemData(SystemLoadData* request) = 0;
    virtual SaveIoOpPtr LoadGameData(GameSaveData* request) = 0;
    virtual SaveIoOpPtr DeleteGameData(u32 slot) = 0;
    // Not offered here: done at once with result 0.
    virtual SaveIoOpPtr TransferGameData(u32 a, u32 b, u32 c) = 0;
    virtual SaveIoOpPtr EnumGameData(EnumGameDataRequest* request) = 0;
    // Done at once with result 0.
    virtual SaveIoOpPtr CreateNullOp() = 0;
    // Collects a game-info load; nothing runs until FlushGameInfoLoads.
    virtual void LoadGameInfo(u32 slot, LoadGameInfoCallback callback) = 0;
    virtual void FlushGameInfoLoads() = 0;
    virtual void Reserved0() {}
    virtual void StoreExtraData(const void* data, u32 size) = 0;
    virtual std::vector<u32> ReservedList0() { return {}; }
    virtual void ReservedCallback(const std::function<void()>& callback) { (void)callback; }
    virtual void Reserved1() {}
    virtual std::vector<u32> ReservedList1() { return {}; }
    // Synchronous, on the caller's thread.
    virtual std::vector<u32> ListGameSlots() = 0;
    virtual void Reserved2() {}
    virtual bool IsBusy0() { return IsQueueBusy(0); }
    virtual bool IsBusy1() { return IsQueueBusy(0); }
    virtual bool IsBusy2() { return IsQueueBusy(0); }

    static void* operator new(std::size_t size, ks::memory::MemoryPool* pool, u32 alignment) noexcept;
    static void operator delete(void* ptr, ks::memory::MemoryPool* pool, u32 alignment) noexcept;
    static void operator delete(void* ptr) noexcept;
    // Objects of derived classes may also live on the stack or inside other objects.
};

namespace Kesto {

class KestoSaveIoManager;

struct SaveIoManagerDesc {
    ks::memory::MemoryPool* pool = nullptr;
    u32 coreMask = 6;
    u32 reserveSize = 512 * 1024;
    u32 workSize = 4 * 1024 * 1024;
};

class KestoSaveIoOp : public SaveIoOp, public ks::fnd::IntrusiveList<KestoSaveIoOp>::Node {
public:
    KestoSaveIoOp(KestoSaveIoManager* owner, ks::memory::MemoryPool* sourcePool, u32 queueIndex, bool deleteWhenRun);

    bool IsPending() const override { return done.load(std::memory_order_acquire) == 0; }

    // Result first, then done (release), so a requester that sees done sees the result.
    void Finish(SaveIoError error);
    SaveIoError GetResult() const { return static_cast<SaveIoError>(result.load(std::memory_order_acquire)); }
    u32 GetStatus() const { return status.load(std::memory_order_acquire); }
    bool IsDone() const { return done.load(std::memory_order_acquire) != 0; }
    u32 GetResultCode() const override { return result.load(std::memory_order_acquire); }
    u64 GetValue() const override { return value.load(std::memory_order_acquire); }
    u32 GetWord() const override { return status.load(std::memory_order_acquire); }
    void CancelAndWait() override;

    u32 queue;
    std::atomic<u32> result{0};
    std::atomic<u64> value{0};
    std::atomic<u32> status{SaveIoStatus_Queued};
    std::atomic<u8> done{0};
    std::atomic<u8> taken{0}; // a worker took it from its queue
    std::atomic<u8> inFlight{0}; // queued and not yet done or dropped (counted as work in flight)
    // Ends the count of a queued operation once, whichever way it leaves.
    void LeaveFlight();
    u8 autoDelete;
    ks::memory::MemoryPool* pool;
    KestoSaveIoManager* manager;
};

// Done as soon as it runs, with result 0.
class EnumGameDataNullOp : public KestoSaveIoOp {
public:
    using KestoSaveIoOp::KestoSaveIoOp;
    void Execute() override { Finish(SaveIoError::Success); }
    const char* GetName() const override { return "EnumGameDataNullOp"; }
};

class SaveIoWorkerThread : public ks::thread::Runnable {
public:
    SaveIoWorkerThread(KestoSaveIoManager* owner, u32 workerIndex);
    // Asks the loop to end and waits for it: waiting queue-0 operations run first.
    ~SaveIoWorkerThread() override;

    // Starts the engine thread; false when it could not be created.
    bool Start(ks::memory::MemoryPool* pool, u32 coreMask);
    void Wake();
    void run() override;

    std::atomic<i32> currentQueue{-1};
    std::atomic<u8> quit{0};
    std::atomic<u8> wakeRequest{0};
    std::mutex mutex;
    std::condition_variable condition;
    ks::thread::Thread* thread = nullptr;
    KestoSaveIoManager* manager;
    u32 index;

    static void* operator new(std::size_t size, ks::memory::MemoryPool* pool, u32 alignment) noexcept;
    static void operator delete(void* ptr, ks::memory::MemoryPool* pool, u32 alignment) noexcept;
    static void operator delete(void* ptr) noexcept;
};

// The queues, the two workers and the exit-request hook. The storage operations are the
// switch manager's.
class KestoSaveIoManager : public SaveIoManager, public ks::system::SystemEventHandler {
public:
    static constexpr u32 QueueCount = 2;
    static constexpr u32 WorkerCount = 2;

    explicit KestoSaveIoManager(const SaveIoManagerDesc& desc);
    // Ends worker 0, then worker 1 (queue-0 operations still waiting run first), drops what
    // is left in the queues and withdraws from the system events.
    ~KestoSaveIoManager() override;

    void CancelQueue(u32 queue) override;
    bool IsQueueBusy(u32 queue) override;
    u32 GetQueueCount(u32 queue) override;
    SaveIoOpPtr TransferGameData(u32 a, u32 b, u32 c) override;
    SaveIoOpPtr CreateNullOp() override;
    void StoreExtraData(const void* data, u32 size) override;

    // An exit request waits while a queue-0 operation waits or runs.
    bool onReserved1() override { return IsQueueBusy(0); }
    bool onFocusLost() override { return IsQueueBusy(0); }
    bool isBusyOnExit() override { return IsQueueBusy(0); }

    // Appends the operation to its queue and wakes worker 0, and worker 1 for queue 1.
    void Enqueue(KestoSaveIoOp* op);
    // The next operation for a worker, queue 0 first; null when both are empty. Stores the
    // operation's queue in the worker's currentQueue under the queue mutex.
    KestoSaveIoOp* TakeNext(SaveIoWorkerThread& worker);

    ks::memory::MemoryPool* GetPool() const { return pool; }
    u8* GetWorkBuffer() const { return workBuffer; }
    u32 GetWorkSize() const { return workBuffer != nullptr ? workSize : 0; }
    SaveIoWorkerThread* GetWorker(u32 i) const { return i < WorkerCount ? workers[i] : nullptr; }

    ks::fnd::IntrusiveList<KestoSaveIoOp> queues[QueueCount];
    SaveIoWorkerThread* workers[WorkerCount] = {};
    ks::memory::MemoryPool* pool;
    std::mutex queueMutex;
    // Held by every operation for its whole use of the save storage.
    std::mutex storageMutex;
    u8* reserveBuffer = nullptr;
    u8* workBuffer = nullptr;
    void* extraData = nullptr;
    u32 reserveSize;
    u32 workSize;
    u32 extraDataSize = 0;

protected:
    // Makes an operation from the pool; null when the pool has no room.
    template <class Op, class... Args> Op* MakeOp(u32 queueIndex, bool deleteWhenRun, Args&&... args) {
        return new (pool, OpAlignment) Op(this, pool, queueIndex, deleteWhenRun, static_cast<Args&&>(args)...);
    }
    static constexpr u32 OpAlignment = 16;

private:
    bool registered = false;
};

} // namespace Kesto
} // namespace Ov::IO
