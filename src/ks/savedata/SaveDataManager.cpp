#include "ks/savedata/SaveDataManager.h"

#include <cstring>
#include <new>

#include "ks/memory/Allocation.h"
#include "ks/memory/MemoryPool.h"
#include "ks/savedata/SaveDataImpl.h"
#include "ks/savedata/SaveDataProcess.h"
#include "common/WorkInFlight.h"
#include "ks/thread/Thread.h"

namespace ks::savedata {

namespace {

std::atomic<u32> g_nextEntryId{EntryIdStart};

u32 takeEntryId() {
    return g_nextEntryId.fetch_add(EntryIdStep);
}

constexpr u32 JobThreadPriority = 16;
constexpr u32 JobThreadStackSize = 0x4000;

} // namespace

void resetEntryIdCounter() {
    g_nextEntryId.store(EntryIdStart);
}

u32 peekNextEntryId() {
    return g_nextEntryId.load();
}

// Slot.

SaveDataSlot::SaveDataSlot(const SaveDataSlotDesc& d, ks::memory::MemoryPool* pool) : pool(pool), desc(d) {
    if (desc.entryCount > SaveDataSlotDesc::MaxEntries) desc.entryCount = SaveDataSlotDesc::MaxEntries;
    const u32 capacity = desc.recordCapacity;
    const u32 bucketsWanted = capacity < 16 ? 16 : capacity;
    if (pool == nullptr) return;
    auto* r = static_cast<SaveDataRecord*>(
        pool->allocateZeroed(u64(capacity != 0 ? capacity : 1) * sizeof(SaveDataRecord), 16));
    auto* b = static_cast<u32*>(pool->allocate(u64(bucketsWanted) * sizeof(u32), 16));
    if (r == nullptr || b == nullptr || !used.initialize(capacity, pool)) {
        if (r != nullptr) pool->free(r);
        if (b != nullptr) pool->free(b);
        return;
    }
    for (u32 i = 0; i < bucketsWanted; ++i)
        b[i] = NoIndex;
    records = r;
    recordCapacity = capacity;
    buckets = b;
    bucketCount = bucketsWanted;
    impl = createSaveDataImpl(desc.storage, pool);
}

SaveDataSlot::~SaveDataSlot() {
    for (u32 i = 0; i < recordCapacity; ++i)
        if (used.test(i)) release(i);
    if (impl != nullptr) impl->releaseReference();
    if (records != nullptr) pool->free(records);
    if (buckets != nullptr) pool->free(buckets);
}

SaveDataEntryId SaveDataSlot::registerEntry(const char* name, u64 word64, u32 word32, const u8 tags[4],
                                            ks::fnd::IntrusiveRefCounter* owner) {
    if (records == nullptr || name == nullptr || recordCount == recordCapacity) return {0, 0};
    for (u32 i = 0; i < recordCapacity; ++i)
        if (used.test(i) && std::strcmp(records[i].name, name) == 0) return {0, 0};
    const ks::fnd::BitSet::SearchResult slot = used.setFirstZero(0);
    if (!slot.found || slot.index >= recordCapacity) return {0, 0};

    SaveDataRecord& rec = records[slot.index];
    rec = SaveDataRecord{};
    rec.name = name;
    rec.word64 = word64;
    rec.word32 = word32;
    if (tags != nullptr) std::memcpy(rec.tags, tags, 4);
    rec.owner = owner;
    if (owner != nullptr) owner->addReference();
    rec.id = takeEntryId();
    const u32 bucket = bucketOf(rec.id);
    rec.next = buckets[bucket];
    buckets[bucket] = slot.index;
    ++recordCount;
    return {rec.id, 1};
}

SaveDataRecord* SaveDataSlot::findEntry(u32 id) const {
    if (records == nullptr) return nullptr;
    for (u32 i = buckets[bucketOf(id)]; i != NoIndex; i = records[i].next)
        if (records[i].id == id) return &records[i];
    return nullptr;
}

void SaveDataSlot::cancelAll() {
    for (u32 i = 0; i < recordCapacity; ++i)
        if (used.test(i)) records[i].pending = 1;
}

void SaveDataSlot::releaseUnreferenced(bool pendingOnly) {
    for (u32 i = 0; i < recordCapacity; ++i) {
        if (!used.test(i)) continue;
        const SaveDataRecord& rec = records[i];
        if (rec.jobReferences != 0 || (pendingOnly && rec.pending == 0)) continue;
        release(i);
    }
}

void SaveDataSlot::release(u32 index) {
    SaveDataRecord& rec = records[index];
    for (u32* link = &buckets[bucketOf(rec.id)]; *link != NoIndex; link = &records[*link].next) {
        if (*link == index) {
            *link = rec.next;
            break;
        }
    }
    ks::fnd::IntrusiveRefCounter* owner = rec.owner;
    rec = SaveDataRecord{};
    used.reset(index);
    --recordCount;
    if (owner != nullptr) owner->releaseReference();
}

// Jobs.

SaveDataJob::~SaveDataJob() {
    if (thread != nullptr) {
        thread->join();
        thread->~Thread();
        ks::memory::free(thread);
    }
    if (process != nullptr) process->releaseReference();
}

bool SaveDataJob::threadRunning() const {
    // The thread's share ends when it clears the flag; the job's end joins the thread itself,
    // so the job need not wait for the thread to wind down (which takes the machine's time).
    return threadWorking.load(std::memory_order_acquire) != 0;
}

void SaveDataJob::run() {
    // The thread's share of the work: prepare, then step to the end.
    if (process->prepare()) {
        state.store(2, std::memory_order_release);
        while (!process->isDone())
            process->step();
    }
    state.store(4, std::memory_order_release);
    threadWorking.store(0, std::memory_order_release);
    common::EndWorkInFlight();
}

void SaveDataJob::work() {
    switch (state.load(std::memory_order_acquire)) {
    case 1:
        state.store(process->prepare() ? 2 : 4, std::memory_order_release);
        break;
    case 2:
        process->step();
        if (process->isDone()) state.store(4, std::memory_order_release);
        break;
    case 5:
        state.store(6, std::memory_order_release);
        break;
    default:
        break;
    }
}

SaveDataJobRunner::~SaveDataJobRunner() {
    shutdown();
}

void SaveDataJobRunner::shutdown() {
    while (SaveDataJob* job = queued.front())
        finish(job);
    if (jobs != nullptr) {
        for (u32 i = 0; i < capacity; ++i)
            jobs[i].~SaveDataJob();
        pool->free(jobs);
        jobs = nullptr;
    }
    capacity = 0;
}

bool SaveDataJobRunner::initialize(u32 jobCapacity, ks::memory::MemoryPool* jobPool) {
    pool = jobPool;
    if (pool == nullptr) return false;
    auto* storage =
        static_cast<SaveDataJob*>(pool->allocate(u64(jobCapacity != 0 ? jobCapacity : 1) * sizeof(SaveDataJob), 16));
    if (storage == nullptr) return false;
    if (!used.initialize(jobCapacity, pool)) {
        pool->free(storage);
        return false;
    }
    for (u32 i = 0; i < jobCapacity; ++i)
        ::new (&storage[i]) SaveDataJob();
    jobs = storage;
    capacity = jobCapacity;
    return true;
}

SaveDataJob* SaveDataJobRunner::queue(SaveDataProcessBase* process, SaveDataJobListener* listener, bool threaded,
                                      SaveDataRecord* record) {
    if (process == nullptr || jobs == nullptr) return nullptr;
    const ks::fnd::BitSet::SearchResult slot = used.setFirstZero(0);
    if (!slot.found || slot.index >= capacity) return nullptr;
    SaveDataJob* job = &jobs[slot.index];
    job->listener = listener;
    job->threaded = threaded ? 1 : 0;
    job->state.store(0, std::memory_order_release);
    job->process = process;
    process->addReference();
    job->record = record;
    if (record != nullptr) ++record->jobReferences;
    job->slotIndex = slot.index;
    queued.pushBack(job);
    return job;
}

bool SaveDataJobRunner::refersTo(const SaveDataRecord* record) const {
    for (const SaveDataJob& job : queued)
        if (job.record == record) return true;
    return false;
}

void SaveDataJobRunner::step() {
    SaveDataJob* job = queued.front();
    if (job == nullptr || active == 0) return;
    switch (job->getState()) {
    case 0:
        job->state.store(1, std::memory_order_release);
        if (job->threaded != 0) {
            void* block = pool->allocate(sizeof(ks::thread::Thread), 16);
            if (block != nullptr) {
                ks::thread::ThreadDesc desc{nullptr, JobThreadPriority, JobThreadStackSize, job, pool, 0};
                job->thread = ::new (block) ks::thread::Thread(desc);
                job->threadWorking.store(1, std::memory_order_release);
                common::BeginWorkInFlight();
                if (job->thread->start()) break;
                common::EndWorkInFlight();
                job->threadWorking.store(0, std::memory_order_release);
                job->thread->~Thread();
                pool->free(block);
                job->thread = nullptr;
            }
            // No thread to be had: the runner does the work itself.
            job->threaded = 0;
        }
        job->work();
        break;
    case 4:
        if (job->listener != nullptr) job->listener->onJobPhase(*job, 0);
        job->state.store(5, std::memory_order_release);
        break;
    case 6:
        if (job->process->getResult() != SaveDataResultSuccess && job->listener != nullptr)
            job->listener->onJobPhase(*job, 1);
        job->state.store(7, std::memory_order_release);
        break;
    case 7:
        if (job->listener != nullptr) job->listener->onJobPhase(*job, 2);
        job->state.store(8, std::memory_order_release);
        break;
    case 8:
        if (!job->threadRunning()) finish(job);
        break;
    default:
        if (!job->threadRunning()) job->work();
        break;
    }
}

void SaveDataJobRunner::finish(SaveDataJob* job) {
    queued.remove(job);
    if (job->record != nullptr && job->record->jobReferences != 0) --job->record->jobReferences;
    const u32 index = job->slotIndex;
    job->~SaveDataJob();
    ::new (job) SaveDataJob();
    used.reset(index);
}

// Manager.

void SaveDataManager::operator delete(void* ptr) {
    ks::memory::free(ptr);
}

SaveDataManager* SaveDataManager::create(ks::memory::MemoryPool* pool, u32 jobCapacity,
                                         const SaveDataManagerDesc& desc) {
    if (pool == nullptr) return nullptr;
    void* block = pool->allocate(sizeof(SaveDataManager), 16);
    if (block == nullptr) return nullptr;
    auto* manager = ::new (block) SaveDataManager(pool);
    manager->addReference();
    if (!manager->build(jobCapacity, desc)) {
        manager->releaseReference();
        return nullptr;
    }
    return manager;
}

bool SaveDataManager::build(u32 jobCapacity, const SaveDataManagerDesc& desc) {
    if (!runner.initialize(jobCapacity, pool)) return false;
    const u32 count = desc.slotCount < SaveDataManagerDesc::MaxSlots ? desc.slotCount : SaveDataManagerDesc::MaxSlots;
    if (count == 0) return true;
    slots = static_cast<SaveDataSlot**>(pool->allocateZeroed(u64(count) * sizeof(SaveDataSlot*), 16));
    entryIds = static_cast<SaveDataEntryId*>(
        pool->allocateZeroed(u64(count) * SaveDataSlotDesc::MaxEntries * sizeof(SaveDataEntryId), 16));
    if (slots == nullptr || entryIds == nullptr) return false;
    for (u32 s = 0; s < count; ++s) {
        void* block = pool->allocate(sizeof(SaveDataSlot), 16);
        if (block == nullptr) return false;
        SaveDataSlot* slot = ::new (block) SaveDataSlot(desc.slots[s], pool);
        slots[s] = slot;
        slotCount = s + 1;
        if (!slot->isValid() || slot->getImpl() == nullptr) return false;
        const SaveDataSlotDesc& d = slot->getDesc();
        for (u32 e = 0; e < d.entryCount; ++e)
            entryIds[s * SaveDataSlotDesc::MaxEntries + e] =
                slot->registerEntry(d.entries[e].name, d.entries[e].word, 0, d.entries[e].tags, nullptr);
    }
    return true;
}

SaveDataManager::~SaveDataManager() {
    // Jobs first: they may still be working for a slot's process.
    runner.shutdown();
    for (u32 s = 0; s < slotCount; ++s) {
        if (slots[s] == nullptr) continue;
        slots[s]->~SaveDataSlot();
        pool->free(slots[s]);
    }
    if (slots != nullptr) pool->free(slots);
    if (entryIds != nullptr) pool->free(entryIds);
}

SaveDataEntryId SaveDataManager::getEntryId(u32 slot, u32 entry) const {
    if (slot >= slotCount || entry >= SaveDataSlotDesc::MaxEntries || entryIds == nullptr) return {0, 0};
    return entryIds[slot * SaveDataSlotDesc::MaxEntries + entry];
}

SaveDataJob* SaveDataManager::queueJob(SaveDataProcessBase* process, SaveDataJobListener* listener, bool threaded,
                                       SaveDataRecord* record) {
    return runner.queue(process, listener, threaded, record);
}

void SaveDataManager::update() {
    runner.step();
    for (u32 s = 0; s < slotCount; ++s)
        slots[s]->releaseUnreferenced(true);
}

void SaveDataManager::cancelAll() {
    for (u32 s = 0; s < slotCount; ++s)
        slots[s]->cancelAll();
}

bool SaveDataManager::drain() {
    bool recordsLeft = false;
    for (u32 s = 0; s < slotCount; ++s) {
        slots[s]->releaseUnreferenced(false);
        if (slots[s]->getRecordCount() != 0) recordsLeft = true;
    }
    // Records still held by jobs go once the jobs finish.
    runner.step();
    return !recordsLeft;
}

} // namespace ks::savedata
