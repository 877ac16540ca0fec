#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/BattleStateJob.h"
#include "kivo/application/menu/MenuSystemButton.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuRequestFlags.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

// Counts the frames the job tree runs; never finishes.
class CountingJob final : public BattleStateAtomicJob {
public:
    explicit CountingJob(int* frames) : frames(frames) {}
    void OnStep() override { ++*frames; }
    bool IsFinished() override { return false; }
    int* frames;
};

// A scripted opening effect: loaded from the start, done once entry 2 has played, and after
// entry 4 in `stateAfterEntry4` (5 ended, 3 still playing, 0 gone: the library released it).
struct FakeEffect {
    u32 handle = 0;
    i32 state = 2;
    i32 stateAfterEntry4 = 5;
    std::vector<i32> entries;
    std::vector<int> entryFrames;
    bool skip = false;
    int frame = 0;
    u32 createdId = 0;
};
FakeEffect g_effect;

class BattlePhaseTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        g_effect = FakeEffect{};
        g_effect.handle = 77;
        BattlePhaseServices s;
        s.createEffect = [](u32 id) {
            g_effect.createdId = id;
            return g_effect.handle;
        };
        s.effectState = [](u32) { return g_effect.state; };
        s.startEffect = [](u32) {};
        s.playEntry = [](u32, i32 entry) {
            g_effect.entries.push_back(entry);
            g_effect.entryFrames.push_back(g_effect.frame);
            if (entry == 2) g_effect.state = 5;
            if (entry == 4) g_effect.state = g_effect.stateAfterEntry4;
        };
        s.releaseEffect = [](u32) {};
        s.skipPressed = [] { return g_effect.skip; };
        SetBattlePhaseServices(s);
        battle->cameraSkip = 1;
        battle->jobRoot.Push(BattleStateJob::Create<CountingJob>(&rootFrames));
    }
    void TearDown() override {
        SetBattlePhaseServices({});
        battle_test::BattleTest::TearDown();
    }
    // Steps until the job phase (at most `limit` frames); answers the frames stepped.
    int FramesToJobPhase(int limit = 2000) {
        int n = 0;
        while (battle->endState.phase != BattlePhase::Jobs && n < limit) {
            ++g_effect.frame;
            StepBattlePhase(*battle, nullptr);
            ++n;
        }
        return n;
    }

    CurrentBattle battle;
    int rootFrames = 0;
};

TEST_F(BattlePhaseTest, ABattleWithoutAnOpeningRunsItsJobsOnTheFirstFrame) {
    StepBattlePhase(*battle, nullptr);
    EXPECT_EQ(battle->endState.phase, BattlePhase::Jobs);
    EXPECT_EQ(rootFrames, 1);
    EXPECT_EQ(battle->controlMode.w1, 1u); // the job phase's control row
    EXPECT_EQ(battle->controlMode.b1, 1);
    EXPECT_EQ(battle->flowFlags & BattleFlowFlag::OpeningRunning, 0);
    StepBattlePhase(*battle, nullptr);
    EXPECT_EQ(rootFrames, 2);
}

TEST_F(BattlePhaseTest, TheJobPhaseKeepsTheSystemButtonClosedWhileTheMenusAreSuppressed) {
    kivo::test::RegisteredPool pool{1u << 20, "battle phase system button"};
    auto& area = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU];
    ks::memory::MemoryPool* savedPool = area.pool;
    area.pool = pool.get();
    Kivo::Framework::InitMenuSystem();
    ASSERT_NE(MenuSystemButton::Create(), nullptr);
    MenuSystemButton::Close(nullptr, true);
    ASSERT_TRUE(MenuSystemButton::IsClosed());
    StepBattlePhase(*battle, nullptr);
    EXPECT_FALSE(MenuSystemButton::IsClosed()) << "the battle opens it";
    Kivo::Framework::g_menuSuppress = 1;
    for (int frame = 0; frame < 2; ++frame) {
        StepBattlePhase(*battle, nullptr);
        EXPECT_TRUE(MenuSystemButton::IsClosed()) << frame;
    }
    Kivo::Framework::g_menuSuppress = 0;
    StepBattlePhase(*battle, nullptr);
    EXPECT_FALSE(MenuSystemButton::IsClosed()) << "back once the menus may show";
    MenuSystemButton::DestroyResident();
    Kivo::Framework::ShutdownMenuSystem();
    area.pool = savedPool;
}

TEST_F(BattlePhaseTest, AMissingOrFailedOpeningEffectGoesOnToTheJobPhase) {
    for (u32 handle : {0u, 77u}) {
        battle->endState.phase = BattlePhase::Opening;
        battle->opening = BattleOpening{};
        battle->opening.kind = 1;
        g_effect.handle = handle;
        g_effect.state = 0; // a failed load reads as gone
        EXPECT_EQ(FramesToJobPhase(), 2) << handle;
        EXPECT_EQ(g_effect.createdId, 2021u);
        EXPECT_EQ(battle->flowFlags & BattleFlowFlag::CameraOnOpening, 0);
        EXPECT_EQ(battle->opening.handle, 0u);
    }
    // Without any installed effect services: the effect library has nothing loaded.
    SetBattlePhaseServices({});
    battle->endState.phase = BattlePhase::Opening;
    battle->opening = BattleOpening{};
    battle->opening.kind = 1;
    EXPECT_LE(FramesToJobPhase(), 3);
}

TEST_F(BattlePhaseTest, TheTitleShowsBetween160And220FramesAndTheEndingAtMost500) {
    struct Case {
        bool skip;
        i32 stateAfterEntry4;
        int titleFrames; // frames from entry 1 to entry 2
        int total;
    } cases[] = {
        {false, 5, 221, 1 + 1 + 1 + 221 + 1 + 1 + 1 + 1},
        {true, 5, 161, 1 + 1 + 1 + 161 + 1 + 1 + 1 + 1},
        {false, 3, 221, 1 + 1 + 1 + 221 + 1 + 1 + 501 + 1},
        // An effect gone by its ending has nothing left to wait for.
        {false, 0, 221, 1 + 1 + 1 + 221 + 1 + 1 + 1 + 1},
    };
    for (const Case& c : cases) {
        battle->endState.phase = BattlePhase::Opening;
        battle->opening = BattleOpening{};
        battle->opening.kind = 1;
        g_effect = FakeEffect{};
        g_effect.handle = 77;
        g_effect.skip = c.skip;
        g_effect.stateAfterEntry4 = c.stateAfterEntry4;
        const int frames = FramesToJobPhase();
        ASSERT_GE(g_effect.entries.size(), 3u);
        EXPECT_EQ(g_effect.entries[0], 1);
        EXPECT_EQ(g_effect.entries[1], 2);
        EXPECT_EQ(g_effect.entryFrames[1] - g_effect.entryFrames[0], c.titleFrames) << c.skip;
        EXPECT_EQ(g_effect.entries[2], 4);
        EXPECT_EQ(frames, c.total) << c.skip << c.stateAfterEntry4;
    }
    EXPECT_EQ(g_effect.entries.back(), 4); // no skip: the ending's entry 5 never plays
}

TEST_F(BattlePhaseTest, SettingAPhaseInstallsItsRowAndKeepChangesNothing) {
    struct Case {
        u32 mode;
        u32 phase;  // expected afterwards
        u32 w0, w1; // the installed row's first words
    };
    for (const Case& c : {Case{22, 22, 0, 1}, Case{8, 8, 4, 2}, Case{BattlePhase::Keep, 3, 9, 9}}) {
        battle->endState.phase = 3;
        battle->opening.subState = 5;
        battle->opening.counter = 40;
        battle->controlMode = BattleControlMode{9, 9, 9, 9, 9, 9, 9, 9};
        SetBattlePhase(*battle, c.mode);
        EXPECT_EQ(battle->endState.phase, c.phase) << c.mode;
        EXPECT_EQ(battle->controlMode.w0, c.w0) << c.mode;
        EXPECT_EQ(battle->controlMode.w1, c.w1) << c.mode;
        const bool kept = c.mode == BattlePhase::Keep;
        EXPECT_EQ(battle->opening.subState, kept ? 5u : 0u) << c.mode;
        EXPECT_EQ(battle->opening.counter, kept ? 40 : 0) << c.mode;
    }
}

TEST_F(BattlePhaseTest, AnEndedBattleStopsTheJobTreeAndOtherPhasesRunNothing) {
    battle->endState.phase = BattlePhase::Flashback;
    StepBattlePhase(*battle, nullptr);
    EXPECT_EQ(rootFrames, 0);
    battle->endState.phase = BattlePhase::Jobs;
    battle->endState.endRule = 1;
    battle->endState.endCheckRequest = 1; // nobody left on the player's side: a defeat
    StepBattlePhase(*battle, nullptr);
    EXPECT_EQ(battle->endState.phase, BattlePhase::Over);
    EXPECT_EQ(rootFrames, 0);
}

TEST_F(BattlePhaseTest, LaneSteppersSkipFinishedLanesAndForgetFinishedEffects) {
    TurnContext& running = battle->lanes[2];
    running.jobs.Push(BattleStateJob::Create<CountingJob>(&rootFrames));
    running.action.run.words[ActionRunWord::Effect] = 0x123; // nothing loaded: finished
    TurnContext& idle = battle->lanes[3];
    idle.action.run.words[ActionRunWord::Effect] = 0x123;
    running.action.run.words[ActionRunWord::TargetStep] = 1;
    idle.action.run.words[ActionRunWord::TargetStep] = 1;
    UNIT& u = battle.Field(1, 1);
    running.unit = &u;
    ReleaseLaneEffects(battle->lanes);
    EXPECT_EQ(running.action.run.words[ActionRunWord::Effect], 0u);
    EXPECT_EQ(idle.action.run.words[ActionRunWord::Effect], 0x123u);
    EXPECT_EQ(StepLaneTargets(battle->lanes, *battle), &u);
    EXPECT_EQ(running.action.run.words[ActionRunWord::TargetStep], 0u);
    EXPECT_EQ(idle.action.run.words[ActionRunWord::TargetStep], 1u);
}

} // namespace
