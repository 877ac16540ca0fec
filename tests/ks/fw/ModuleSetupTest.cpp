#include "FwTestSupport.h"

#include "ks/fw/EffectModule.h"
#include "ks/fw/FileSystemModule.h"
#include "ks/fw/FontModule.h"
#include "ks/fw/GfxSystemModule.h"
#include "ks/fw/InputControlModule.h"
#include "ks/fw/LayoutModule.h"
#include "ks/fw/ModuleSetup.h"
#include "ks/fw/SaveDataModule.h"
#include "ks/fw/TaskSystemModule.h"
#include "ks/fw/TextModule.h"
#include "ks/fio/FileIOManager.h"
#include "nn/os/Thread.h"

namespace ks::fw::test {
namespace {

using Names = std::vector<std::string>;

using ModuleSetupTest = GameModulesFixture;

TEST_F(ModuleSetupTest, TheGameDescriptionFillsTheListsInTheGameOrder) {
    const CreatedModules made = setupModules(gameDesc(pool.get(), vram.get()));
    ASSERT_EQ(made.success, 1);

    EXPECT_EQ(names(0), (Names{"fileSystemModule", "inputControlModule"}));
    EXPECT_TRUE(getModuleList(1).empty());
    EXPECT_EQ(names(2), (Names{"GfxSystemModule", "EffectModule", "LayoutModule", "FontModule", "TextModule"}));
    EXPECT_EQ(names(3), Names{"taskSystemModule"});

    const Module* created[] = {made.gfxSystemModule,    made.effectModule,     made.layoutModule, made.fileSystemModule,
                               made.inputControlModule, made.taskSystemModule, made.fontModule,   made.textModule};
    const i32 lists[] = {2, 2, 2, 0, 0, 3, 2, 2};
    for (size_t i = 0; i < std::size(created); ++i) {
        ASSERT_NE(created[i], nullptr) << i;
        EXPECT_TRUE(created[i]->isEnabled()) << created[i]->getName();
        EXPECT_EQ(created[i]->listIndex, lists[i]) << created[i]->getName();
        EXPECT_EQ(created[i]->shutdownStage, 0) << created[i]->getName();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(created[i]) % 16, 0u) << created[i]->getName();
    }
    // The save-data entry is disabled; the other place is never filled.
    EXPECT_EQ(made.saveDataModule, nullptr);
    EXPECT_EQ(made.unusedModule, nullptr);

    EXPECT_EQ(TaskSystemModule::getInstance(), made.taskSystemModule);
    EXPECT_EQ(FontModule::getInstance(), made.fontModule);
    EXPECT_EQ(TextModule::getInstance(), made.textModule);
    EXPECT_EQ(InputControlModule::getInstance(), made.inputControlModule);
    EXPECT_EQ(EffectModule::getInstance(), made.effectModule);
    EXPECT_EQ(LayoutModule::getInstance(), made.layoutModule);
    EXPECT_EQ(SaveDataModule::getInstance(), nullptr);

    teardownModules();
    EXPECT_EQ(TaskSystemModule::getInstance(), nullptr);
    EXPECT_EQ(TextModule::getInstance(), nullptr);
    EXPECT_EQ(InputControlModule::getInstance(), nullptr);
    EXPECT_EQ(ks::fio::FileIOManager::getInstance(), nullptr);
    EXPECT_EQ(pool->getAllocationCount(), 0u) << "the modules left something behind";
}

TEST_F(ModuleSetupTest, ModulesKeepTheirDescriptionParameters) {
    const CreatedModules made = setupModules(gameDesc(pool.get(), vram.get()));
    ASSERT_EQ(made.success, 1);

    const GfxSystemModule& gfx = *made.gfxSystemModule;
    EXPECT_EQ(gfx.getPool(), pool.get());
    EXPECT_EQ(gfx.getVramPool(), vram.get());
    EXPECT_EQ(gfx.getConfig().word0, 0x10000100u);
    EXPECT_EQ(gfx.getConfig().dword2, 0x0080000000000040ull);
    EXPECT_EQ(gfx.getConfig().word4, 0x400u);

    const EffectModule& efx = *made.effectModule;
    EXPECT_EQ(efx.getRootCapacity(), 256u);
    EXPECT_EQ(efx.getEmitterCapacity(), 1024u);
    EXPECT_EQ(efx.getParticleCapacity(), 8192u);
    EXPECT_EQ(efx.getTraceCapacity(), 64u);
    EXPECT_EQ(efx.getUseJobs(), 1);

    EXPECT_EQ(made.layoutModule->getInstanceCapacity(), 512u);
    EXPECT_EQ(made.layoutModule->getSystemSize(), 10000u);
    EXPECT_EQ(made.fileSystemModule->getRequestCapacity(), 128u);
    EXPECT_EQ(made.inputControlModule->getPlayerCount(), 1u);
    EXPECT_EQ(made.inputControlModule->getOptions(), 0xE0000u);
    EXPECT_EQ(made.inputControlModule->updateMask, 15u);
    EXPECT_EQ(made.inputControlModule->autoUpdate, 1);

    const TextModule& text = *made.textModule;
    EXPECT_EQ((std::vector<u32>(text.getRenderingConfig(), text.getRenderingConfig() + 4)),
              (std::vector<u32>{512, 2, 66560, 16}));
    EXPECT_EQ(text.getDefaultCoreMask(), 6u);
    EXPECT_EQ(text.getThreadPriority(), 16);
    EXPECT_EQ(text.getStackSize(), 8192u);

    const TaskSystemModule& task = *made.taskSystemModule;
    EXPECT_EQ(task.getGroupCount(), 1u);
    EXPECT_EQ(task.getDesc().updatePhaseCount, 8u);
    EXPECT_EQ(task.getDesc().drawPhaseCount, 3u);

    // The file-system module started the file-IO manager and holds the published one.
    ASSERT_NE(made.fileSystemModule->getManager(), nullptr);
    EXPECT_EQ(made.fileSystemModule->getManager(), ks::fio::FileIOManager::getInstance());
    EXPECT_TRUE(made.fileSystemModule->getManager()->isRunning());
}

TEST_F(ModuleSetupTest, TheGameModulesShutDownOverSeveralPolls) {
    const CreatedModules made = setupModules(gameDesc(pool.get(), vram.get()));
    ASSERT_EQ(made.success, 1);

    // The first poll finds effect, layout and file system busy and finalises nothing.
    EXPECT_FALSE(finalizeModules());
    EXPECT_EQ(made.effectModule->shutdownStage, 1);
    EXPECT_EQ(made.layoutModule->shutdownStage, 1);
    EXPECT_EQ(made.fileSystemModule->shutdownStage, 1);
    EXPECT_TRUE(made.taskSystemModule->isEnabled());

    // Bounded by time, not by a count of polls: a loaded machine may keep the worker waiting.
    bool done = false;
    for (int poll = 0; poll < 10000 && !done; ++poll) {
        done = finalizeModules();
        if (!done) nn::os::SleepThread(nn::TimeSpan::FromMilliSeconds(1));
    }
    ASSERT_TRUE(done) << "the file-IO worker never ended";
    EXPECT_EQ(made.fileSystemModule->shutdownStage, 2);
    EXPECT_FALSE(made.taskSystemModule->isEnabled());
    EXPECT_EQ(made.fileSystemModule->getManager(), nullptr);
    teardownModules();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(ModuleSetupTest, ListIndicesOfAllOnesOrPastTheListsLeaveTheModuleInNoList) {
    ModuleSetupDesc d = gameDesc(pool.get(), vram.get());
    d.font.listIndex = Module::NoList;
    d.text.listIndex = 9;
    const CreatedModules made = setupModules(d);
    ASSERT_EQ(made.success, 1);
    for (Module* m : {static_cast<Module*>(made.fontModule), static_cast<Module*>(made.textModule)}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->listIndex, -1) << m->getName();
        EXPECT_TRUE(m->isEnabled()) << m->getName();
    }
    EXPECT_EQ(names(2), (Names{"GfxSystemModule", "EffectModule", "LayoutModule"}));
    // Modules outside the lists are their holder's to delete.
    delete made.fontModule;
    delete made.textModule;
}

TEST_F(ModuleSetupTest, DisabledEntriesAreNotCreated) {
    ModuleSetupDesc d = gameDesc(pool.get(), vram.get());
    d.effect.enabled = 0;
    d.inputControl.enabled = 0;
    d.saveData.enabled = 1;
    d.saveData.listIndex = 0;
    const CreatedModules made = setupModules(d);
    ASSERT_EQ(made.success, 1);
    EXPECT_EQ(made.effectModule, nullptr);
    EXPECT_EQ(made.inputControlModule, nullptr);
    ASSERT_NE(made.saveDataModule, nullptr);
    EXPECT_EQ(made.saveDataModule->getJobCapacity(), 10u);
    EXPECT_EQ(SaveDataModule::getInstance(), made.saveDataModule);
    // Save data is made last, after the file system in list 0.
    EXPECT_EQ(names(0), (Names{"fileSystemModule", "saveDataModule"}));
    EXPECT_EQ(names(2), (Names{"GfxSystemModule", "LayoutModule", "FontModule", "TextModule"}));
}

// A pool with nothing left in it.
class ExhaustedPool {
public:
    ExhaustedPool() : pool(64u << 10, "exhausted") {
        for (u64 size = pool->getMaxFreeSize(); size >= 16;) {
            if (void* p = pool->allocate(size, 16))
                blocks.push_back(p);
            else
                size /= 2;
        }
    }
    ~ExhaustedPool() {
        for (void* p : blocks)
            pool->free(p);
    }
    ks::memory::MemoryPool* get() const { return pool.get(); }

private:
    TestPool pool;
    std::vector<void*> blocks;
};

TEST_F(ModuleSetupTest, AFailedAllocationStopsTheSetUpAndKeepsTheModulesMadeBefore) {
    struct Case {
        const char* what;
        void (*starve)(ModuleSetupDesc&, ks::memory::MemoryPool*);
        Names list0, list2, list3;
    };
    const Case cases[] = {
        {"graphics (first made)",
         [](ModuleSetupDesc& d, ks::memory::MemoryPool* p) { d.gfxSystem.pool = p; },
         {},
         {},
         {}},
        {"task system (fifth)",
         [](ModuleSetupDesc& d, ks::memory::MemoryPool* p) { d.taskSystem.pool = p; },
         {"fileSystemModule"},
         {"GfxSystemModule", "EffectModule", "LayoutModule"},
         {}},
        {"text (seventh)",
         [](ModuleSetupDesc& d, ks::memory::MemoryPool* p) { d.text.pool = p; },
         {"fileSystemModule"},
         {"GfxSystemModule", "EffectModule", "LayoutModule", "FontModule"},
         {"taskSystemModule"}},
        {"input control (eighth)",
         [](ModuleSetupDesc& d, ks::memory::MemoryPool* p) { d.inputControl.pool = p; },
         {"fileSystemModule"},
         {"GfxSystemModule", "EffectModule", "LayoutModule", "FontModule", "TextModule"},
         {"taskSystemModule"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExhaustedPool empty;
        ModuleSetupDesc d = gameDesc(pool.get(), vram.get());
        c.starve(d, empty.get());
        const CreatedModules made = setupModules(d);
        EXPECT_EQ(made.success, 0);
        const Module* pointers[] = {made.gfxSystemModule,  made.effectModule,       made.layoutModule,
                                    made.fileSystemModule, made.inputControlModule, made.taskSystemModule,
                                    made.unusedModule,     made.saveDataModule,     made.fontModule,
                                    made.textModule};
        for (const Module* m : pointers)
            EXPECT_EQ(m, nullptr);
        EXPECT_EQ(names(0), c.list0);
        EXPECT_TRUE(getModuleList(1).empty());
        EXPECT_EQ(names(2), c.list2);
        EXPECT_EQ(names(3), c.list3);
        // The modules made before the failure are still initialised and torn down as usual.
        for (u32 i = 0; i < Module::ModuleListCount; ++i)
            for (const Module& m : getModuleList(i))
                EXPECT_TRUE(m.isEnabled()) << m.getName();
        teardownModules();
        EXPECT_EQ(pool->getAllocationCount(), 0u);
    }
}

} // namespace
} // namespace ks::fw::test
