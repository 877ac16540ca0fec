#include "FwTestSupport.h"

#include "ks/fw/PhaseGroup.h"
#include "ks/fw/TaskDataBase.h"
#include "ks/fw/TaskSystemModule.h"

namespace ks::fw::test {
namespace {

using Names = std::vector<std::string>;

// Logs "<name>.u<phase>", "<name>.d<phase>" and "<name>.released"; can remove tasks when it runs.
class RecordingTask : public Task {
public:
    RecordingTask(Log& log, std::string name, u32 id, u32 update, u32 drawMask_) : log(log), name(std::move(name)) {
        taskId = id;
        updateMask = update;
        drawMask = drawMask_;
    }
    ~RecordingTask() override { log.push_back(name + ".released"); }

    void updatePhase(u32 phase) override {
        log.push_back(name + ".u" + std::to_string(phase));
        if (phase == removeInUpdatePhase)
            for (TaskNode* n : toRemove)
                n->requestRemove();
    }
    void drawPhase(u32 phase) override { log.push_back(name + ".d" + std::to_string(phase)); }

    u32 removeInUpdatePhase = ~0u;
    std::vector<TaskNode*> toRemove;

private:
    Log& log;
    std::string name;
};

TaskSystemModuleDesc gameTaskDesc(ks::memory::MemoryPool* pool) {
    TaskSystemModuleDesc d;
    d.pool = pool;
    return d;
}

class TaskSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = pool->getAllocationCount();
        module = new (pool.get(), 16u) TaskSystemModule(desc);
        ASSERT_NE(module, nullptr);
        module->enable();
        module->initialize();
        ASSERT_EQ(module->getGroupCount(), desc.groupCount);
        group = module->getGroup(0);
        ASSERT_NE(group, nullptr);
    }
    void TearDown() override {
        if (module != nullptr) {
            module->finalize();
            delete module;
        }
        EXPECT_EQ(pool->getAllocationCount(), baseline) << "the task system left something behind";
    }

    RecordingTask* makeTask(const char* name, u32 id, u32 update, u32 draw) {
        return new (pool.get(), 16u) RecordingTask(log, name, id, update, draw);
    }
    TaskNode* add(u32 list, const char* name, u32 id, u32 update, u32 draw) {
        RecordingTask* t = makeTask(name, id, update, draw);
        TaskNode* n = group->addTask(list, t);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }
    // One frame as the frame step runs it: first pass, second pass, end-of-frame hook.
    void frame(u32 drawPhases = 0xFFFFFFFFu) {
        module->runUpdatePass();
        module->runDrawPass(drawPhases);
        module->endFrame();
    }

    TestPool pool;
    Log log;
    TaskSystemModuleDesc desc = gameTaskDesc(pool.get());
    u32 baseline = 0;
    TaskSystemModule* module = nullptr;
    PhaseGroup* group = nullptr;
};

TEST_F(TaskSystemTest, TheGameConfigurationRunsItsPassesOverOneEmptyGroup) {
    EXPECT_STREQ(module->getName(), "taskSystemModule");
    EXPECT_EQ(TaskSystemModule::getInstance(), module);
    EXPECT_EQ(getDefaultPhaseGroup(), group);
    EXPECT_EQ(group->getEntryListCount(), 1u);
    EXPECT_EQ(group->getUpdatePhaseCount(), 8u);
    EXPECT_EQ(group->getDrawPhaseCount(), 3u);
    ASSERT_NE(module->getDataBase(), nullptr);
    EXPECT_EQ(ks::fnd::TaskDataBase::getInstance(), module->getDataBase());
    EXPECT_EQ(module->getDataBase()->getCapacity(), 256u);
    EXPECT_EQ(module->getDataBase()->getBucketCount(), 64u);
    EXPECT_FALSE(module->isBusy());

    const u32 allocations = pool->getAllocationCount();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(group->getEntryList(0)->count, 0u);
    EXPECT_EQ(group->getReleasedCount(), 0u);
    EXPECT_EQ(pool->getAllocationCount(), allocations) << "the passes allocate nothing";

    module->finalize();
    EXPECT_EQ(module->getGroupCount(), 0u);
    EXPECT_EQ(module->getDataBase(), nullptr);
    EXPECT_EQ(ks::fnd::TaskDataBase::getInstance(), nullptr);
    EXPECT_EQ(getDefaultPhaseGroup(), nullptr);
    // Passes after finalisation have nothing to visit.
    frame();
}

TEST_F(TaskSystemTest, PassesRunPhasesInOrderOverListsAndNodesByTheirMasks) {
    desc.entryListCount = 2;
    TearDown();
    SetUp();
    add(0, "a", 1, 0b101, 0b011); // update 0 and 2, draw 0 and 1
    add(0, "b", 2, 0b001, 0b100); // update 0, draw 2
    add(1, "c", 3, 0b100, 0b001); // update 2, draw 0
    add(1, "never", 4, 0, 0);
    add(0, "drawOnly", 5, 0, 0b010); // no update phase, still drawn

    module->runUpdatePass();
    EXPECT_EQ(log, (Names{"a.u0", "b.u0", "a.u2", "c.u2"}));
    log.clear();
    module->runDrawPass(0xFFFFFFFFu);
    EXPECT_EQ(log, (Names{"a.d0", "c.d0", "a.d1", "drawOnly.d1", "b.d2"}));

    // The framework's phase mask limits the draw phases.
    log.clear();
    module->runDrawPass(0b100);
    EXPECT_EQ(log, Names{"b.d2"});

    // Phases beyond the configured counts are never run, whatever the masks say.
    log.clear();
    add(1, "late", 6, 1u << 8, 1u << 3);
    frame();
    for (const std::string& e : log)
        EXPECT_EQ(e.rfind("late", 0), std::string::npos) << e;
}

TEST_F(TaskSystemTest, APausedListIsSkippedByTheUpdatePassAndStillDrawn) {
    desc.entryListCount = 2;
    TearDown();
    SetUp();
    add(0, "paused", 1, 1, 1);
    add(1, "running", 2, 1, 1);
    group->setPaused(0, true);
    frame();
    EXPECT_EQ(log, (Names{"running.u0", "paused.d0", "running.d0"}));
    group->setPaused(0, false);
    log.clear();
    module->runUpdatePass();
    EXPECT_EQ(log, (Names{"paused.u0", "running.u0"}));
}

TEST_F(TaskSystemTest, ATaskRemovedDuringTheUpdatePassIsSkippedAndReleasedAtTheEndOfTheFrame) {
    TaskNode* a = add(0, "a", 10, 0b111, 0b1);
    TaskNode* b = add(0, "b", 74, 0b111, 0b1); // same bucket as 10
    TaskNode* c = add(0, "c", 11, 0b111, 0b1);
    auto* ta = static_cast<RecordingTask*>(a->task);
    ta->removeInUpdatePhase = 1;
    ta->toRemove = {a, c}; // itself and a later node of the same list
    ks::fnd::TaskDataBase* db = module->getDataBase();
    ASSERT_EQ(db->getRecordCount(), 3u);

    module->runUpdatePass();
    EXPECT_EQ(log, (Names{"a.u0", "b.u0", "c.u0", "a.u1", "b.u1", "b.u2"}));

    log.clear();
    module->runDrawPass(0xFFFFFFFFu);
    EXPECT_EQ(log, Names{"b.d0"}) << "removed tasks are not drawn, and not released yet";
    EXPECT_EQ(group->getEntryList(0)->count, 1u);
    EXPECT_EQ(group->getEntryList(0)->first, b);
    EXPECT_EQ(group->getReleasedCount(), 2u);
    EXPECT_TRUE(a->released);
    EXPECT_EQ(db->getRecordCount(), 1u);
    EXPECT_EQ(db->find(10), nullptr);
    EXPECT_EQ(db->find(11), nullptr);
    EXPECT_NE(db->find(74), nullptr);

    log.clear();
    module->endFrame();
    EXPECT_EQ(log, (Names{"a.released", "c.released"}));
    EXPECT_EQ(group->getReleasedFirst(), nullptr);

    // A released id can be used again.
    log.clear();
    add(0, "again", 10, 1, 0);
    module->runUpdatePass();
    EXPECT_EQ(log, (Names{"b.u0", "again.u0", "b.u1", "b.u2"}));
}

TEST_F(TaskSystemTest, AddingATaskFailsWithoutChangingAnything) {
    add(0, "first", 7, 1, 1);
    RecordingTask* duplicate = makeTask("duplicate", 7, 1, 1);
    RecordingTask* badList = makeTask("badList", 8, 1, 1);
    EXPECT_EQ(group->addTask(0, duplicate), nullptr);
    EXPECT_EQ(group->addTask(1, badList), nullptr);
    EXPECT_EQ(group->addTask(0, nullptr), nullptr);
    EXPECT_EQ(group->getEntryList(0)->count, 1u);
    EXPECT_EQ(module->getDataBase()->getRecordCount(), 1u);
    frame();
    EXPECT_EQ(log, (Names{"first.u0", "first.d0"}));
    // The caller still owns what was refused.
    delete duplicate;
    delete badList;
}

TEST_F(TaskSystemTest, AFullTaskDataBaseRefusesFurtherTasks) {
    desc.taskDataCount = 2;
    TearDown();
    SetUp();
    add(0, "one", 1, 0, 0);
    add(0, "two", 2, 0, 0);
    RecordingTask* three = makeTask("three", 3, 0, 0);
    EXPECT_EQ(group->addTask(0, three), nullptr);
    delete three;
    EXPECT_EQ(group->getEntryList(0)->count, 2u);
}

TEST_F(TaskSystemTest, FinalizingReleasesTasksStillInTheLists) {
    TaskNode* marked = add(0, "marked", 1, 1, 1);
    add(0, "live", 2, 1, 1);
    marked->requestRemove();
    log.clear();
    module->finalize();
    EXPECT_EQ(log, (Names{"marked.released", "live.released"}));
    EXPECT_EQ(ks::fnd::TaskDataBase::getInstance(), nullptr);
}

TEST_F(TaskSystemTest, ReinitialisingReplacesTheGroupsAndTheDataBase) {
    add(0, "old", 1, 1, 1);
    module->initialize();
    EXPECT_EQ(log, Names{"old.released"});
    ASSERT_EQ(module->getGroupCount(), 1u);
    EXPECT_EQ(ks::fnd::TaskDataBase::getInstance(), module->getDataBase());
    EXPECT_EQ(module->getDataBase()->getRecordCount(), 0u);
    EXPECT_EQ(getDefaultPhaseGroup(), module->getGroup(0));
    group = module->getGroup(0);
}

TEST(TaskDataBaseTest, RecordsAreFoundByIdAcrossSharedBuckets) {
    TestPool pool;
    const u32 baseline = pool->getAllocationCount();
    {
        ks::fnd::TaskDataBase db;
        ASSERT_TRUE(db.initialize(4, pool.get(), 64));
        const u32 ids[] = {5, 69, 133, 6}; // three share bucket 5
        for (u32 id : ids)
            ASSERT_NE(db.add(id), nullptr) << id;
        EXPECT_EQ(db.add(7), nullptr) << "full";
        EXPECT_EQ(db.add(69), nullptr) << "duplicate";
        for (u32 id : ids) {
            const ks::fnd::TaskDataBase::Record* r = db.find(id);
            ASSERT_NE(r, nullptr) << id;
            EXPECT_EQ(r->id, id);
        }
        // Taking out the middle and the last of a bucket keeps the rest reachable.
        EXPECT_TRUE(db.remove(69));
        EXPECT_TRUE(db.remove(133));
        EXPECT_FALSE(db.remove(69));
        EXPECT_FALSE(db.remove(197));
        EXPECT_NE(db.find(5), nullptr);
        EXPECT_EQ(db.find(133), nullptr);
        EXPECT_EQ(db.getRecordCount(), 2u);
        // The freed slots and the bucket's tail are reused correctly.
        ASSERT_NE(db.add(197), nullptr);
        ASSERT_NE(db.add(261), nullptr);
        EXPECT_NE(db.find(197), nullptr);
        EXPECT_NE(db.find(261), nullptr);
        EXPECT_EQ(db.add(8), nullptr);
    }
    EXPECT_EQ(pool->getAllocationCount(), baseline);
}

TEST(TaskDataBaseTest, SetUpFailsCleanlyWithoutBucketsOrMemory) {
    TestPool pool;
    ks::fnd::TaskDataBase db;
    EXPECT_FALSE(db.initialize(16, pool.get(), 0));
    EXPECT_FALSE(db.initialize(16, nullptr, 64));
    EXPECT_FALSE(db.initialize(1u << 30, pool.get(), 64));
    EXPECT_EQ(db.getCapacity(), 0u);
    EXPECT_EQ(db.add(1), nullptr);
    EXPECT_EQ(db.find(1), nullptr);
    EXPECT_FALSE(db.remove(1));
}

} // namespace
} // namespace ks::fw::test
