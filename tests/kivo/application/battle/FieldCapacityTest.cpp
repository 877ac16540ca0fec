#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/UnitStatus.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;

namespace {

// Side 2 holds three units of a battle limited to five; the stage lets a force summon four.
class FieldCapacityTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        for (int i = 0; i < BattleUnitCount; ++i) {
            battle->units[i].Reset(battle.get());
            battle->units[i].slot = static_cast<u8>(i);
        }
        for (int i = 0; i < 4; ++i) {
            UNIT& u = battle->units[i];
            u.inUse = 1;
            u.param.side = i < 3 ? 2 : 1;
        }
        battle->unitLimit = 5;
        stage[20] = 4;
        savedStage = g_entryManager.currentStage;
        SetReserveEntries(2);
        g_entryManager.currentStage = stage;
    }
    void TearDown() override {
        SetReserveEntries(0);
        g_entryManager.currentStage = savedStage;
        battle_test::BattleTest::TearDown();
    }
    CurrentBattle battle;
    u8 stage[64] = {};
    // The entry file's first `n` records are reserve entries (their available byte set).
    static void SetReserveEntries(i32 n) {
        std::memset(g_entryManager.records, 0, sizeof g_entryManager.records);
        for (i32 i = 0; i < n; ++i)
            g_entryManager.records[i * EntryRecordSize + 26] = 1;
        g_entryManager.count = n;
    }
    const u8* savedStage = nullptr;
};

TEST_F(FieldCapacityTest, ASideFieldsMoreWhileReservesUnitLimitAndForceLimitAllow) {
    struct Case {
        const char* what;
        i32 reserves;
        bool stageRecord;
        u8 spawned;
        int side, extra;
        bool expected;
    };
    const Case cases[] = {
        {"room on every count", 2, true, 0, 2, 1, true},
        {"three units plus two reach the unit limit", 2, true, 0, 2, 2, false},
        {"no reserve entries left", 0, true, 0, 2, 1, false},
        {"three summoned plus one reach the force limit", 2, true, 3, 2, 1, false},
        {"two summoned plus one stay below it", 2, true, 2, 2, 1, true},
        {"without a stage record the force limit does not apply", 2, false, 3, 2, 1, true},
        {"but the unit limit still does", 2, false, 0, 2, 2, false},
        {"another side counts its own units", 2, true, 0, 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetReserveEntries(c.reserves);
        g_entryManager.currentStage = c.stageRecord ? stage : nullptr;
        battle->forceSpawned[c.side] = c.spawned;
        EXPECT_EQ(CanSideFieldMore(battle.get(), c.side, c.extra), c.expected);
        battle->forceSpawned[c.side] = 0;
    }
    EXPECT_FALSE(CanSideFieldMore(nullptr, 2, 0));
    // A side number outside the force table has no summoned count.
    g_entryManager.currentStage = stage;
    EXPECT_TRUE(CanSideFieldMore(battle.get(), 7, 1));
}

TEST_F(FieldCapacityTest, StatusThirtyFourStopsAUnitFieldingAnother) {
    UNIT& u = battle->units[0];
    EXPECT_TRUE(CanFieldAnother(u));
    battle->forceSpawned[2] = 3;
    EXPECT_FALSE(CanFieldAnother(u));
    battle->forceSpawned[2] = 0;
    battle_test::GiveStatus(u, 34);
    EXPECT_FALSE(CanFieldAnother(u));
}

TEST_F(FieldCapacityTest, AResetForgetsTheSummonedCounts) {
    battle->forceSpawned[1] = 9;
    battle->Reset(0);
    for (u8 n : battle->forceSpawned)
        EXPECT_EQ(n, 0);
}

} // namespace
