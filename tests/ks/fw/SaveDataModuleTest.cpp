#include <gtest/gtest.h>

#include "FwTestSupport.h"
#include "ks/fw/SaveDataModule.h"
#include "ks/savedata/SaveDataImpl.h"
#include "ks/savedata/SaveDataManager.h"
#include "ks/savedata/SaveDataProcess.h"
#include "nn/account/Account.h"

namespace ks::fw::test {
namespace {

// Jobs here end at the user step, so no test touches save storage.
class SaveDataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        nn::account::host::SetPreselectedUserAvailable(false);
        nn::account::host::SetUserSelectorCancelled(true);
        desc.pool = pool.get();
        desc.jobCapacity = 3;
        desc.slotCount = 2;
        desc.slots[0].mountName = "first";
        desc.slots[0].recordCapacity = 4;
        desc.slots[0].entries[0].name = "options";
        desc.slots[0].entries[0].word = 0x55;
        desc.slots[0].entries[0].tags[2] = 9;
        desc.slots[0].entries[1].name = "progress";
        desc.slots[0].entryCount = 2;
        desc.slots[1].mountName = "second";
        desc.slots[1].recordCapacity = 1;
        desc.slots[1].entries[0].name = "extra";
        desc.slots[1].entryCount = 1;
    }
    void TearDown() override {
        nn::account::host::SetPreselectedUserAvailable(true);
        nn::account::host::SetUserSelectorCancelled(false);
    }

    SaveDataModule* make() {
        auto* m = new (pool.get(), 16u) SaveDataModule(desc);
        m->enable();
        m->initialize();
        return m;
    }

    TestPool pool;
    SaveDataModuleDesc desc;
};

TEST_F(SaveDataModuleTest, InitializeMakesTheManagerFromTheSlotDescriptions) {
    SaveDataModule* m = make();
    ks::savedata::SaveDataManager* manager = m->getSaveDataManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ks::savedata::SaveDataManager::getInstance(), manager);
    ASSERT_EQ(manager->getSlotCount(), 2u);
    EXPECT_STREQ(manager->getSlot(1)->getImpl()->getStorageParam().mountName, "second");
    EXPECT_EQ(manager->getJobRunner().getCapacity(), 3u);
    const ks::savedata::SaveDataEntryId first = manager->getEntryId(0, 0);
    ASSERT_TRUE(first.valid);
    EXPECT_EQ(first.id, ks::savedata::EntryIdStart);
    const ks::savedata::SaveDataRecord* options = manager->getSlot(0)->findEntry(first.id);
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(options->name, "options");
    EXPECT_EQ(options->word64, 0x55u);
    EXPECT_EQ(options->tags[2], 9);
    EXPECT_TRUE(manager->getEntryId(1, 0).valid);

    // A second initialize replaces the manager, and the ids start over.
    m->initialize();
    ks::savedata::SaveDataManager* again = m->getSaveDataManager();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ks::savedata::SaveDataManager::getInstance(), again);
    EXPECT_EQ(again->getEntryId(0, 0).id, ks::savedata::EntryIdStart);

    delete m;
    EXPECT_EQ(ks::savedata::SaveDataManager::getInstance(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataModuleTest, ShutdownStaysBusyWhileAJobHoldsARecord) {
    SaveDataModule* m = make();
    ks::savedata::SaveDataManager* manager = m->getSaveDataManager();
    ASSERT_NE(manager, nullptr);
    ks::savedata::SaveDataSlot* slot = manager->getSlot(0);
    ks::savedata::SaveDataRecord* held = slot->findEntry(manager->getEntryId(0, 1).id);
    ks::savedata::SaveDataProcessBase* p = slot->getImpl()->createExistProcess({}, pool.get());
    ASSERT_NE(manager->queueJob(p, nullptr, false, held), nullptr);

    FrameUpdateContext frame;
    m->update(frame);         // the job is on its way
    EXPECT_TRUE(m->isBusy()); // stage 0: every record is cancelled
    EXPECT_EQ(m->shutdownStage, 1);
    int polls = 0;
    while (m->isBusy() && polls < 50)
        ++polls;
    EXPECT_GT(polls, 0); // the held record kept it busy for a while
    EXPECT_LT(polls, 50);
    EXPECT_EQ(m->shutdownStage, 2);
    EXPECT_EQ(p->getResult(), 1u); // the cancelled selector
    EXPECT_TRUE(p->isDone());
    for (u32 s = 0; s < manager->getSlotCount(); ++s)
        EXPECT_EQ(manager->getSlot(s)->getRecordCount(), 0u);
    EXPECT_FALSE(m->isBusy());
    p->releaseReference();
    m->finalize();
    delete m;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataModuleTest, UpdateDrivesTheJobs) {
    SaveDataModule* m = make();
    ks::savedata::SaveDataManager* manager = m->getSaveDataManager();
    ASSERT_NE(manager, nullptr);
    ks::savedata::SaveDataProcessBase* p = manager->getSlot(1)->getImpl()->createListProcess(pool.get());
    ASSERT_NE(manager->queueJob(p, nullptr, false), nullptr);
    FrameUpdateContext frame;
    int frames = 0;
    while (manager->getJobRunner().getQueuedCount() != 0 && frames < 50) {
        m->update(frame);
        ++frames;
    }
    EXPECT_EQ(manager->getJobRunner().getQueuedCount(), 0u);
    EXPECT_TRUE(p->isDone());
    EXPECT_EQ(p->getEntryList(), nullptr);
    // Nothing was cancelled, so the records stay.
    EXPECT_EQ(manager->getSlot(0)->getRecordCount(), 2u);
    p->releaseReference();
    delete m;
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

} // namespace
} // namespace ks::fw::test
