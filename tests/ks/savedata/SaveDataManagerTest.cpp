#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ks/savedata/SaveDataImpl.h"
#include "ks/savedata/SaveDataManager.h"
#include "ks/savedata/SaveDataProcess.h"
#include "ks/savedata/platform/SaveDataImplPlatform.h"
#include "ks/savedata/SaveDataTestSupport.h"

namespace ks::savedata {
namespace {

using savedatatest::Pattern;
using savedatatest::TestPool;

const u8 kTags[4] = {1, 2, 3, 4};

class Owner : public ks::fnd::IntrusiveRefCounter {
public:
    explicit Owner(int* deaths) : deaths(deaths) {}
    ~Owner() override { ++*deaths; }
    int* deaths;
};

class PhaseLog : public SaveDataJobListener {
public:
    void onJobPhase(SaveDataJob& job, u32 phase) override {
        phases.push_back(phase);
        results.push_back(job.getProcess()->getResult());
    }
    std::vector<u32> phases;
    std::vector<u32> results;
};

SaveDataSlotDesc slotDesc(const char* mount, u32 capacity, std::initializer_list<const char*> names) {
    SaveDataSlotDesc d;
    d.storage.mountName = mount;
    d.recordCapacity = capacity;
    for (const char* n : names) {
        d.entries[d.entryCount].name = n;
        d.entries[d.entryCount].word = 0x1000 + d.entryCount;
        d.entries[d.entryCount].tags[0] = static_cast<u8>(d.entryCount);
        ++d.entryCount;
    }
    return d;
}

class SaveDataManagerTest : public savedatatest::SaveStorageTest {
protected:
    void SetUp() override {
        SaveStorageTest::SetUp();
        clearSaveDataImplFactories();
        registerSaveDataImplFactory(platform::SaveDataImplPlatform::getFactory());
        resetEntryIdCounter();
    }
    void TearDown() override {
        clearSaveDataImplFactories();
        SaveStorageTest::TearDown();
    }

    SaveDataManager* make(std::initializer_list<SaveDataSlotDesc> slots, u32 jobs = 4) {
        auto* desc = new SaveDataManagerDesc;
        for (const SaveDataSlotDesc& s : slots)
            desc->slots[desc->slotCount++] = s;
        SaveDataManager* m = SaveDataManager::create(pool.get(), jobs, *desc);
        delete desc;
        return m;
    }

    TestPool pool{4u << 20};
};

TEST_F(SaveDataManagerTest, ConstructionRegistersTheDescriptorEntries) {
    SaveDataManager* m = make({slotDesc("first", 4, {"alpha", "beta", "alpha"}), slotDesc("second", 1, {"x", "y"})});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(SaveDataManager::getInstance(), m);
    ASSERT_EQ(m->getSlotCount(), 2u);
    EXPECT_NE(m->getSlot(0)->getImpl(), nullptr);
    EXPECT_STREQ(m->getSlot(1)->getImpl()->getStorageParam().mountName, "second");

    struct Case {
        u32 slot, entry;
        u32 id;
        u8 valid;
    } cases[] = {
        {0, 0, EntryIdStart, 1},
        {0, 1, EntryIdStart + EntryIdStep, 1},
        {0, 2, 0, 0}, // the same name again
        {1, 0, EntryIdStart + 2 * EntryIdStep, 1},
        {1, 1, 0, 0}, // the slot's record pool is full
        {1, 2, 0, 0}, // not an entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << "/" << c.entry);
        const SaveDataEntryId id = m->getEntryId(c.slot, c.entry);
        EXPECT_EQ(id.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(id.id, c.id);
        }
    }
    const SaveDataRecord* beta = m->getSlot(0)->findEntry(m->getEntryId(0, 1).id);
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->name, "beta");
    EXPECT_EQ(beta->word64, 0x1001u);
    EXPECT_EQ(beta->tags[0], 1);
    EXPECT_EQ(m->getSlot(0)->findEntry(m->getEntryId(1, 0).id), nullptr);
    EXPECT_EQ(m->getSlot(0)->getRecordCount(), 2u);

    m->releaseReference();
    EXPECT_EQ(SaveDataManager::getInstance(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataManagerTest, FactoriesAreAskedInOrder) {
    struct Fake : SaveDataImpl {
        explicit Fake(const SaveDataStorageParam& s) : SaveDataImpl(s) {}
        u32 getKind() const override { return 7; }
        void* getPlatformContext() const override { return nullptr; }
        void* getPlatformUser() const override { return nullptr; }
        SaveDataProcessBase* createSaveProcess(const void*, u64, const SaveDataFileDesc&,
                                               ks::memory::MemoryPool*) override {
            return nullptr;
        }
        SaveDataProcessBase* createLoadProcess(const SaveDataFileDesc&, ks::memory::MemoryPool*) override {
            return nullptr;
        }
        SaveDataProcessBase* createCopyProcess(const SaveDataFileDesc&, const SaveDataFileDesc&,
                                               ks::memory::MemoryPool*) override {
            return nullptr;
        }
        SaveDataProcessBase* createRemoveProcess(const SaveDataFileDesc&, ks::memory::MemoryPool*) override {
            return nullptr;
        }
        SaveDataProcessBase* createExistProcess(const SaveDataFileDesc&, ks::memory::MemoryPool*) override {
            return nullptr;
        }
        SaveDataProcessBase* createListProcess(ks::memory::MemoryPool*) override { return nullptr; }
    };
    SaveDataImplFactory fake{[](const SaveDataStorageParam& s) { return s.words[0] == 7; },
                             [](const SaveDataStorageParam& s, ks::memory::MemoryPool* p) -> SaveDataImpl* {
                                 auto* f = new (p, 16u) Fake(s);
                                 if (f != nullptr) f->addReference();
                                 return f;
                             }};
    clearSaveDataImplFactories();
    ASSERT_TRUE(registerSaveDataImplFactory(fake));
    // The platform factory accepts every slot, so it goes last; a second registration adds nothing.
    ASSERT_TRUE(registerSaveDataImplFactory(platform::SaveDataImplPlatform::getFactory()));
    ASSERT_TRUE(registerSaveDataImplFactory(platform::SaveDataImplPlatform::getFactory()));
    EXPECT_EQ(getSaveDataImplFactoryCount(), 2u);

    SaveDataSlotDesc special = slotDesc("special", 1, {});
    special.storage.words[0] = 7;
    SaveDataManager* m = make({special, slotDesc("plain", 1, {})});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getSlot(0)->getImpl()->getKind(), 7u);
    EXPECT_EQ(m->getSlot(1)->getImpl()->getKind(), 0u);
    m->releaseReference();

    // Without any factory a slot has no storage and the manager cannot be made.
    clearSaveDataImplFactories();
    EXPECT_EQ(make({slotDesc("plain", 1, {})}), nullptr);
    EXPECT_EQ(SaveDataManager::getInstance(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataManagerTest, UpdateReleasesOnlyCancelledRecords) {
    int deaths = 0;
    SaveDataManager* m = make({slotDesc("first", 4, {})});
    ASSERT_NE(m, nullptr);
    SaveDataSlot* slot = m->getSlot(0);
    const SaveDataEntryId a = slot->registerEntry("a", 1, 2, kTags, new Owner(&deaths));
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(slot->findEntry(a.id)->owner->getReferenceCount(), 1);
    m->update();
    EXPECT_EQ(slot->getRecordCount(), 1u);
    m->cancelAll();
    const SaveDataEntryId b = slot->registerEntry("b", 1, 2, kTags, nullptr); // after the cancel
    m->update();
    EXPECT_EQ(slot->findEntry(a.id), nullptr);
    EXPECT_NE(slot->findEntry(b.id), nullptr);
    EXPECT_EQ(deaths, 1);
    // A released name can be registered again, under a new id.
    const SaveDataEntryId again = slot->registerEntry("a", 1, 2, kTags, nullptr);
    ASSERT_TRUE(again.valid);
    EXPECT_NE(again.id, a.id);
    m->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataManagerTest, DrainAnswersTrueExactlyWhenNoSlotHoldsRecords) {
    {
        SaveDataManager* empty = make({});
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->drain());
        empty->releaseReference();
    }
    SaveDataManager* m = make({slotDesc("first", 4, {"kept"}), slotDesc("second", 4, {}), slotDesc("third", 4, {"x"})});
    ASSERT_NE(m, nullptr);
    // A record that a queued job works for stays until the job is finished.
    SaveDataRecord* held = m->getSlot(2)->findEntry(m->getEntryId(2, 0).id);
    ASSERT_NE(held, nullptr);
    SaveDataProcessBase* p = m->getSlot(2)->getImpl()->createExistProcess(SaveDataFileDesc{}, pool.get());
    ASSERT_NE(m->queueJob(p, nullptr, false, held), nullptr);
    p->releaseReference();

    m->cancelAll();
    EXPECT_FALSE(m->drain());
    EXPECT_EQ(m->getSlot(0)->getRecordCount(), 0u); // every slot's free records went at once
    EXPECT_EQ(m->getSlot(2)->getRecordCount(), 1u);
    int polls = 1;
    while (!m->drain() && polls < 50)
        ++polls;
    EXPECT_LT(polls, 50);
    EXPECT_GT(polls, 3);
    EXPECT_EQ(m->getSlot(2)->getRecordCount(), 0u);
    EXPECT_EQ(m->getJobRunner().getQueuedCount(), 0u);
    EXPECT_TRUE(m->drain());
    m->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataManagerTest, JobsRunTheirProcessAndTellTheListener) {
    const std::vector<u8> data = Pattern(40, 1);
    const SaveDataFileDesc file{"job.dat", {'J', 'O', 'B', '0'}};
    struct Case {
        const char* what;
        bool threaded;
        bool cancelSelector;
        std::vector<u32> phases;
        u32 result;
        int updates; // inline: queued, prepared, the process's steps, four hand-overs
    } cases[] = {
        {"inline", false, false, {0, 2}, 0, 9},
        {"threaded", true, false, {0, 2}, 0, 0},
        {"inline, failing", false, true, {0, 1, 2}, 1, 7},
        {"threaded, failing", true, true, {0, 1, 2}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveDataManager* m = make({slotDesc("jobs", 2, {})}, 2);
        ASSERT_NE(m, nullptr);
        nn::account::host::SetPreselectedUserAvailable(!c.cancelSelector);
        nn::account::host::SetUserSelectorCancelled(c.cancelSelector);
        PhaseLog log;
        SaveDataProcessBase* p =
            m->getSlot(0)->getImpl()->createSaveProcess(data.data(), data.size(), file, pool.get());
        SaveDataJob* job = m->queueJob(p, &log, c.threaded);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(p->getReferenceCount(), 2);
        int updates = 0;
        while (m->getJobRunner().getQueuedCount() != 0 && updates < 20000) {
            m->update();
            ++updates;
            // Give a job thread time to work.
            if (c.threaded) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_EQ(m->getJobRunner().getQueuedCount(), 0u);
        EXPECT_EQ(log.phases, c.phases);
        EXPECT_EQ(p->getResult(), c.result);
        EXPECT_TRUE(p->isDone());
        EXPECT_EQ(p->getReferenceCount(), 1);
        if (!c.threaded) {
            EXPECT_EQ(updates, c.updates);
        }
        p->releaseReference();
        m->releaseReference();
    }
    nn::account::host::SetPreselectedUserAvailable(true);
    nn::account::host::SetUserSelectorCancelled(false);
    std::vector<u8> raw;
    ASSERT_TRUE(readRaw(file.fileName, &raw));
    EXPECT_EQ(raw.size(), 88u);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataManagerTest, AFullRunnerRefusesJobsAndDestructionEndsQueuedOnes) {
    SaveDataManager* m = make({slotDesc("jobs", 1, {})}, 1);
    ASSERT_NE(m, nullptr);
    SaveDataImpl* impl = m->getSlot(0)->getImpl();
    SaveDataProcessBase* a = impl->createExistProcess(SaveDataFileDesc{}, pool.get());
    SaveDataProcessBase* b = impl->createExistProcess(SaveDataFileDesc{}, pool.get());
    EXPECT_NE(m->queueJob(a, nullptr, true), nullptr);
    EXPECT_EQ(m->queueJob(b, nullptr, false), nullptr);
    EXPECT_EQ(b->getReferenceCount(), 1);
    m->update(); // starts the thread
    a->releaseReference();
    b->releaseReference();
    // The manager waits for the job's thread before it goes.
    m->releaseReference();
    EXPECT_FALSE(nn::fs::IsMounted("jobs"));
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

} // namespace
} // namespace ks::savedata
