// The battle's interrupt window: opened on the battle's interrupt, it is shown until it leaves;
// leaving closes only a shown window, and opening while one is still closing starts a new one.
#include <gtest/gtest.h>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleInputLocks.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/hud/InterventionMenuWindow.h"
#include "kivo/framework/MenuLayer.h"
#include "ks/memory/MemoryArea.h"
#include "ov/memory/Memory.h"
#include "support/RegisteredPool.h"

namespace {

using namespace Kivo::Application;
namespace Fw = Kivo::Framework;

class InterventionMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Fw::InitMenuSystem();
    }
    void TearDown() override {
        DestroyBattleInterruptWindow();
        BattleJobs::SetInterruptServices({});
        Fw::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            ++Fw::g_menuSystem.currentFrame;
            Fw::UpdateMenuLayer(0, false, false);
        }
    }

    kivo::test::RegisteredPool pool{4u << 20, "interrupt window test"};
    ks::memory::MemoryPool* savedPool = nullptr;
};

TEST_F(InterventionMenuWindowTest, ShownFromItsOpeningUntilItLeaves) {
    EXPECT_FALSE(IsBattleInterruptWindowShown());
    EXPECT_FALSE(LeaveBattleInterruptWindow()) << "nothing to leave";

    OpenBattleInterruptWindow();
    EXPECT_TRUE(IsBattleInterruptWindowShown());
    Frames(2);
    EXPECT_TRUE(IsBattleInterruptWindowShown());

    EXPECT_TRUE(LeaveBattleInterruptWindow());
    Frames(30);
    EXPECT_FALSE(IsBattleInterruptWindowShown());
    EXPECT_FALSE(LeaveBattleInterruptWindow()) << "it left once";

    OpenBattleInterruptWindow(); // the same window comes back
    EXPECT_TRUE(IsBattleInterruptWindowShown());
}

// The battle's turn end closes the window through the interrupt services it is installed as.
TEST_F(InterventionMenuWindowTest, TheBattleInterruptCheckOpensAndClosesIt) {
    InstallBattleInterruptWindow();
    const BattleJobs::InterruptServices& s = BattleJobs::GetInterruptServices();
    ASSERT_NE(s.openWindow, nullptr);
    s.openWindow();
    EXPECT_TRUE(s.windowShown());
    s.closeWindow();
    Frames(30);
    EXPECT_FALSE(s.windowShown());
}

// While open, the window hides as long as the intervention lock or the current battle's
// suppression byte is set, and shows again once both are clear.
TEST_F(InterventionMenuWindowTest, ALockOrTheBattlesSuppressionHidesItWhileOpen) {
    Battle battle{};
    Battle* savedBattles = g_battleManager.battles;
    const auto savedCurrent = g_battleManager.current;
    g_battleManager.battles = &battle;
    g_battleManager.current = 0;
    g_battleInputLocks.Reset();
    OpenBattleInterruptWindow();
    InterventionMenuWindow* w = GetBattleInterruptWindow();
    ASSERT_NE(w, nullptr);
    auto active = [w] { return (w->flags & Fw::MenuWindowFlags::Active) != 0; };
    Frames(2);
    ASSERT_TRUE(active());

    const struct {
        u8 lock, suppression;
        bool shown;
    } steps[] = {{1, 0, false}, {1, 1, false}, {0, 1, false}, {0, 0, true}, {0, 1, false}, {0, 0, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "lock " << int(s.lock) << " suppression " << int(s.suppression));
        g_battleInputLocks.intervention = s.lock;
        battle.messageSuppression = s.suppression;
        Frames(1);
        EXPECT_EQ(active(), s.shown);
        EXPECT_TRUE(IsBattleInterruptWindowShown()) << "hidden is not closed";
    }

    // A closed window is left alone by the lock.
    EXPECT_TRUE(LeaveBattleInterruptWindow());
    Frames(30);
    g_battleInputLocks.intervention = 1;
    Frames(1);
    EXPECT_FALSE(IsBattleInterruptWindowShown());
    g_battleInputLocks.Reset();
    g_battleManager.battles = savedBattles;
    g_battleManager.current = savedCurrent;
}

} // namespace
