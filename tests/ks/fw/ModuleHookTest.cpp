#include <algorithm>
#include <functional>

#include "FwTestSupport.h"

namespace ks::fw::test {
namespace {

using Names = std::vector<std::string>;

struct Hook {
    const char* name;
    std::function<void()> run;
};

const FrameUpdateContext kContext{0.25f, 15.0f, 1};

const Hook kHooks[] = {
    {"beginFrame", [] { beginFrameModules(); }},
    {"update", [] { updateModules(kContext); }},
    {"postUpdate", [] { postUpdateModules(kContext); }},
    {"preDraw", [] { preDrawModules(); }},
    {"draw", [] { drawModules(); }},
    {"syncJobs", [] { syncModuleJobs(); }},
    {"endFrame", [] { endFrameModules(); }},
};

class ModuleHookTest : public ModuleListFixture {};

// The game's modules, created in the game's order into the game's lists: every hook reaches list
// 0 first, so input control (made last) runs before the graphics system (made first).
TEST_F(ModuleHookTest, EveryHookVisitsTheListsInOrderAndModulesInAdditionOrder) {
    make("gfx", 2);
    make("file", 0);
    make("effect", 2);
    make("layout", 2);
    make("task", 3);
    make("font", 2);
    make("text", 2);
    make("input", 0);

    const Names expected{"file", "input", "gfx", "effect", "layout", "font", "text", "task"};
    for (const Hook& hook : kHooks) {
        log.clear();
        hook.run();
        EXPECT_EQ(callsOf(hook.name), expected) << hook.name;
        EXPECT_EQ(log.size(), expected.size()) << hook.name << " called something else too";
    }
}

TEST_F(ModuleHookTest, UpdateHooksReceiveTheFrameContext) {
    RecordingModule* m = make("m", 1);
    updateModules(FrameUpdateContext{0.5f, 30.0f, 1});
    EXPECT_FLOAT_EQ(m->lastContext.deltaSeconds, 0.5f);
    EXPECT_FLOAT_EQ(m->lastContext.deltaFrames, 30.0f);
    postUpdateModules(FrameUpdateContext{0.125f, 7.5f, 1});
    EXPECT_FLOAT_EQ(m->lastContext.deltaSeconds, 0.125f);
    EXPECT_FLOAT_EQ(m->lastContext.deltaFrames, 7.5f);
}

TEST_F(ModuleHookTest, AModuleInNoListIsNeverReachedAndLeavesNothingToUnlink) {
    RecordingModule* outside = make("outside", Module::NoList);
    make("inside", 0);
    EXPECT_EQ(outside->listIndex, -1);
    EXPECT_TRUE(outside->isEnabled());
    for (const Hook& hook : kHooks)
        hook.run();
    for (const Hook& hook : kHooks)
        EXPECT_TRUE(callsOf(hook.name) == Names{"inside"}) << hook.name;
    // Its owner deletes it; the lists are not touched.
    delete outside;
    EXPECT_EQ(names(0), Names{"inside"});
}

TEST_F(ModuleHookTest, AddingRefusesAnIndexOutsideTheListsAndASecondList) {
    RecordingModule* m = make("m", Module::NoList);
    EXPECT_FALSE(m->addToList(4));
    EXPECT_FALSE(m->addToList(Module::NoList));
    EXPECT_EQ(m->listIndex, -1);
    EXPECT_TRUE(m->addToList(1));
    EXPECT_FALSE(m->addToList(2));
    EXPECT_EQ(m->listIndex, 1);
    EXPECT_EQ(names(1), Names{"m"});
    EXPECT_TRUE(getModuleList(2).empty());
}

TEST_F(ModuleHookTest, DeletingAModuleTakesItOutOfItsList) {
    make("a", 2);
    RecordingModule* b = make("b", 2);
    make("c", 2);
    delete b;
    EXPECT_EQ(names(2), (Names{"a", "c"}));
    EXPECT_EQ(getModuleList(2).size(), 2u);
}

TEST_F(ModuleHookTest, ADisabledModuleIsSkippedByHooksAndFinalizationButPolledAndDeleted) {
    make("on", 0);
    make("off", 0, /*enabled=*/false);
    for (const Hook& hook : kHooks)
        hook.run();
    for (const Hook& hook : kHooks)
        EXPECT_TRUE(callsOf(hook.name) == Names{"on"}) << hook.name;

    log.clear();
    teardownModules();
    EXPECT_EQ(callsOf("isBusy"), (Names{"on", "off"}));
    EXPECT_EQ(callsOf("finalize"), Names{"on"});
    EXPECT_EQ(callsOf("deleted"), (Names{"on", "off"}));
    for (u32 i = 0; i < Module::ModuleListCount; ++i)
        EXPECT_TRUE(getModuleList(i).empty());
}

TEST_F(ModuleHookTest, FinalizeModulesFinalizesNothingWhileAnyModuleIsBusy) {
    RecordingModule* quick = make("quick", 0);
    RecordingModule* slow = make("slow", 2, true, /*busyPolls=*/2);

    EXPECT_FALSE(finalizeModules());
    EXPECT_FALSE(finalizeModules());
    EXPECT_TRUE(callsOf("finalize").empty());
    // Every module is asked on every poll, the busy one included.
    EXPECT_EQ(callsOf("isBusy"), (Names{"quick", "slow", "quick", "slow"}));
    EXPECT_EQ(slow->shutdownStage, 2);

    EXPECT_TRUE(finalizeModules());
    EXPECT_EQ(callsOf("finalize"), (Names{"quick", "slow"}));
    EXPECT_FALSE(quick->isEnabled());
    EXPECT_FALSE(slow->isEnabled());

    // Finalised modules are not finalised again.
    log.clear();
    finalizeAllModules();
    EXPECT_TRUE(log.empty());
}

TEST_F(ModuleHookTest, TeardownPollsUntilNoModuleIsBusyThenFinalizesAndDeletesEveryModule) {
    make("file", 0, true, /*busyPolls=*/3);
    make("gfx", 2);
    make("effect", 2, true, /*busyPolls=*/1);
    make("task", 3);

    teardownModules();

    // Four polls: three while "file" is busy, one that finds nobody busy.
    EXPECT_EQ(callsOf("isBusy").size(), 16u);
    const Names order{"file", "gfx", "effect", "task"};
    EXPECT_EQ(callsOf("finalize"), order);
    EXPECT_EQ(callsOf("deleted"), order);
    // Nothing is finalised before the last poll.
    const auto firstFinalize = std::find(log.begin(), log.end(), "file.finalize");
    EXPECT_EQ(std::count(firstFinalize, log.end(), "file.isBusy"), 0);
    EXPECT_EQ(std::count(log.begin(), firstFinalize, "task.isBusy"), 4);
    for (u32 i = 0; i < Module::ModuleListCount; ++i)
        EXPECT_TRUE(getModuleList(i).empty());
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

} // namespace
} // namespace ks::fw::test
