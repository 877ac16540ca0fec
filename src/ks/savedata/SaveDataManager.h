#pragma once
// The engine's save-data service: one slot per descriptor, each with its storage
// implementation and its registered data records, and a runner of queued process jobs.
#include <atomic>

#include "common/Types.h"
#include "ks/fnd/BitSet.h"
#include "ks/fnd/IntrusiveList.h"
#include "ks/fnd/IntrusiveRefCounter.h"
#include "ks/fnd/Singleton.h"
#include "ks/savedata/SaveDataTypes.h"
#include "ks/system/SystemEventHandler.h"
#include "ks/thread/Runnable.h"

namespace ks::memory {
class MemoryPool;
}
namespace ks::thread {
class Thread;
}

namespace ks::savedata {

class SaveDataImpl;
class SaveDataProcessBase;

// Entry ids come from one process-wide counter that advances by a fixed step.
constexpr u32 EntryIdStart = 1;
constexpr u32 EntryIdStep = 1;
// Copies the start value into the counter.
void resetEntryIdCounter();
u32 peekNextEntryId();

struct SaveDataRecord {
    const char* name;
    u64 word64;
    u32 word32;
    u8 tags[4];
    ks::fnd::IntrusiveRefCounter* owner; // holds a reference when set
    u32 id;
    u32 pending;       // set by cancelAll: released once no job refers to it
    u32 jobReferences; // queued jobs working for the record
    u32 next;          // the next record index in the id bucket (NoIndex ends it)
};

struct SaveDataEntryId {
    u32 id;
    u8 valid;
};

class SaveDataSlot {
public:
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    // Copies the descriptor, makes the record pool and id map (false when out of memory) and the
    // slot's implementation from the factory list (null when no factory accepts the slot).
    SaveDataSlot(const SaveDataSlotDesc& desc, ks::memory::MemoryPool* pool);
    ~SaveDataSlot();
    SaveDataSlot(const SaveDataSlot&) = delete;
    SaveDataSlot& operator=(const SaveDataSlot&) = delete;

    bool isValid() const { return records != nullptr; }

    // Fails (valid 0) when the record pool is full or the name is registered already.
    SaveDataEntryId registerEntry(const char* name, u64 word64, u32 word32, const u8 tags[4],
                                  ks::fnd::IntrusiveRefCounter* owner);
    SaveDataRecord* findEntry(u32 id) const;
    // Marks every record pending.
    void cancelAll();
    // Releases the records that no job refers to; with `pendingOnly`, only the pending ones.
    void releaseUnreferenced(bool pendingOnly);
    u32 getRecordCount() const { return recordCount; }
    u32 getRecordCapacity() const { return recordCapacity; }

    SaveDataImpl* getImpl() const { return impl; }
    const SaveDataSlotDesc& getDesc() const { return desc; }
    ks::memory::MemoryPool* getPool() const { return pool; }

private:
    void release(u32 index);
    u32 bucketOf(u32 id) const { return id % bucketCount; }

    ks::memory::MemoryPool* pool;
    SaveDataSlotDesc desc;
    SaveDataRecord* records = nullptr;
    u32 recordCapacity = 0;
    u32 recordCount = 0;
    ks::fnd::DynamicBitSet used;
    u32* buckets = nullptr;
    u32 bucketCount = 0;
    SaveDataImpl* impl = nullptr;
};

class SaveDataJob;

class SaveDataJobListener {
public:
    // Phase 0: the process is done; 1: it failed (non-zero result); 2: the job is finishing.
    virtual void onJobPhase(SaveDataJob& job, u32 phase) = 0;

protected:
    ~SaveDataJobListener() = default;
};

// One process stepped to its end, on the runner's calls or on an engine thread of its own.
// States: 0 queued, 1 preparing, 2 stepping, 4 done, 5 told, 6 acknowledged, 7 failure told,
// 8 finished.
class SaveDataJob : public ks::fnd::IntrusiveList<SaveDataJob>::Node, public ks::thread::Runnable {
public:
    SaveDataJob() = default;
    ~SaveDataJob() override;

    void run() override;

    u32 getState() const { return state.load(std::memory_order_acquire); }
    SaveDataProcessBase* getProcess() const { return process; }
    SaveDataRecord* getRecord() const { return record; }
    bool isThreaded() const { return threaded != 0; }

private:
    friend class SaveDataJobRunner;
    // One piece of the job's own work for the states the runner leaves to it.
    void work();
    bool threadRunning() const;

    SaveDataJobListener* listener = nullptr;
    u8 threaded = 0;
    std::atomic<u32> state{0};
    // Set before the thread starts and cleared when its share is done, so the runner never
    // steps the process while the thread may still do so.
    std::atomic<u8> threadWorking{0};
    ks::thread::Thread* thread = nullptr;
    SaveDataProcessBase* process = nullptr;
    SaveDataRecord* record = nullptr;
    u32 slotIndex = 0;
};

class SaveDataJobRunner {
public:
    SaveDataJobRunner() = default;
    // Waits for every job thread and destroys the jobs.
    ~SaveDataJobRunner();
    SaveDataJobRunner(const SaveDataJobRunner&) = delete;
    SaveDataJobRunner& operator=(const SaveDataJobRunner&) = delete;

    bool initialize(u32 capacity, ks::memory::MemoryPool* pool);
    // Waits for every job thread, destroys the jobs and frees the job storage.
    void shutdown();
    // Takes a reference on the process (and a job reference on the record); null when full.
    SaveDataJob* queue(SaveDataProcessBase* process, SaveDataJobListener* listener, bool threaded,
                       SaveDataRecord* record);
    // Advances the first queued job by one state.
    void step();
    u64 getQueuedCount() const { return queued.size(); }
    u32 getCapacity() const { return capacity; }
    bool refersTo(const SaveDataRecord* record) const;

private:
    void finish(SaveDataJob* job);

    u32 capacity = 0;
    SaveDataJob* jobs = nullptr;
    ks::fnd::DynamicBitSet used;
    ks::fnd::IntrusiveList<SaveDataJob> queued;
    u8 active = 1;
    ks::memory::MemoryPool* pool = nullptr;
};

class SaveDataManager : public ks::fnd::IntrusiveRefCounter,
                        public ks::fnd::SingletonPtr<SaveDataManager>,
                        public ks::system::SystemEventHandler {
public:
    // A manager holding one reference, with a slot per descriptor and the descriptors' data
    // entries registered; null when out of memory.
    static SaveDataManager* create(ks::memory::MemoryPool* pool, u32 jobCapacity, const SaveDataManagerDesc& desc);
    ~SaveDataManager() override;

    // Steps the job runner, then releases each slot's pending records that no job refers to.
    void update();
    // Marks every registered record of every slot pending.
    void cancelAll();
    // Releases the unreferenced records of every slot and steps the runner; true exactly when
    // no slot holds records any more.
    bool drain();

    u32 getSlotCount() const { return slotCount; }
    SaveDataSlot* getSlot(u32 index) const { return index < slotCount ? slots[index] : nullptr; }
    // The id of a descriptor entry as registered at construction.
    SaveDataEntryId getEntryId(u32 slot, u32 entry) const;
    SaveDataJobRunner& getJobRunner() { return runner; }
    // Queues a job for the process of a slot; null when the runner is full.
    SaveDataJob* queueJob(SaveDataProcessBase* process, SaveDataJobListener* listener, bool threaded,
                          SaveDataRecord* record = nullptr);

    static void operator delete(void* ptr);

private:
    explicit SaveDataManager(ks::memory::MemoryPool* pool) : pool(pool) {}
    bool build(u32 jobCapacity, const SaveDataManagerDesc& desc);

    SaveDataJobRunner runner;
    SaveDataSlot** slots = nullptr;
    u32 slotCount = 0;
    SaveDataEntryId* entryIds = nullptr; // slotCount x SaveDataSlotDesc::MaxEntries
    ks::memory::MemoryPool* pool;
};

} // namespace ks::savedata
