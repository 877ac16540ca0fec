#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UnitPlacement.h"
#include "kivo/application/battle/UnitState.h"
#include "kivo/application/battle/UnitStatus.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class UnitStateTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& statuses = w.table(20, 120);
        statuses.ensureRows(StatusCount);
        statuses.setU8(0, 0, 1); // status 0 counts in byte 0
        auto& unitRows = w.table(25, 84);
        unitRows.ensureRows(10);
        unitRows.setU8(7, 62, 44); // a boss byte
        unitRows.setU8(8, 6, 1);   // held three turns
        LoadGameData(w);
        g_battleManager.battleMode = 0;
        unit = &battle->units[3];
        unit->Reset(battle.get());
        unit->inUse = 1;
        unit->slot = 3;
        unit->param.side = 1;
        unit->param.pool0 = 40;
        unit->param.traits[2] = 9;
    }
    void TearDown() override {
        g_battleManager.battleMode = 0;
        battle_test::BattleTest::TearDown();
    }
    CurrentBattle battle;
    UNIT* unit = nullptr;
};

TEST_F(UnitStateTest, TheStateTableSaysWhatEachStateDoes) {
    const u8 leaves[UnitStateCount] = {0, 0, 1, 1, 1, 0, 1, 1, 0};
    const u8 lost[UnitStateCount] = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    for (u32 s = 0; s < UnitStateCount; ++s) {
        EXPECT_EQ(GetUnitStateFlags(s).leavesField, leaves[s]) << s;
        EXPECT_EQ(GetUnitStateFlags(s).lostForGood, lost[s]) << s;
        EXPECT_EQ(GetUnitStateFlags(s).outOfPlay, leaves[s]) << s;
    }
    EXPECT_EQ(GetUnitStateFlags(9).leavesField, 0);
}

TEST_F(UnitStateTest, AChangeNowStartsTheDefeatPerformanceUnlessLockedOrFree) {
    unit->pendingState[0] = 2;
    ChangeState(*unit, 0, 1, 5, 1, 7);
    EXPECT_EQ(unit->param.pool0, 0);
    EXPECT_EQ(unit->param.traits[2], 0);
    EXPECT_EQ(unit->pendingState[0], 0u);
    ASSERT_NE(unit->perform, nullptr);
    EXPECT_EQ(unit->perform->kind, PerformDead);
    EXPECT_FALSE(unit->IsStateIdle());
    EXPECT_EQ(unit->inUse, 1); // state 0 leaves the unit on the field

    // Locked: the request is parked, the performance stays.
    unit->SetPerform(PerformIdle, nullptr);
    unit->motionFlags |= 1;
    ChangeState(*unit, 8, 1, 5, 1, 3);
    EXPECT_TRUE(unit->IsStateIdle());
    EXPECT_EQ(unit->pendingDefeat.defeatKind, 8u);
    EXPECT_EQ(unit->pendingDefeat.b, 5u);
    EXPECT_EQ(unit->pendingDefeat.value, 3);
    unit->SetPerform(PerformMove, nullptr); // refused while locked
    EXPECT_TRUE(unit->IsStateIdle());
    unit->motionFlags = 0;

    // A free slot always takes the idle performance.
    unit->inUse = 0;
    ChangeState(*unit, 8, 0, 0, 1, 0);
    EXPECT_TRUE(unit->IsStateIdle());
}

TEST_F(UnitStateTest, EveryStateOfAPlayerUnitWithItsTallies) {
    struct Case {
        u32 state;
        u8 downed, lost;
        u8 withdrawn;
        bool down, held; // statuses 0 and 2
        u8 lives;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, false, 2}, {1, 1, 0, 0, true, false, 2}, {2, 0, 0, 2, true, false, 2},
        {3, 0, 0, 2, true, false, 2},  {4, 0, 1, 2, true, false, 1}, {5, 0, 0, 0, false, true, 2},
        {6, 1, 1, 2, true, false, 1},  {7, 0, 0, 2, true, false, 2}, {8, 0, 0, 0, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        unit->param.status = {};
        unit->param.withdrawn = 0;
        unit->param.pool0 = 40;
        unit->param.templateMarker = 2;
        unit->param.traits[2] = 9;
        unit->pendingState[0] = 4;
        battle->downedCount = 0;
        battle->lostCount = 0;
        ChangeState(*unit, c.state, 0, 0, 0, 0);
        EXPECT_EQ(battle->downedCount, c.downed);
        EXPECT_EQ(battle->lostCount, c.lost);
        EXPECT_EQ(unit->param.withdrawn, c.withdrawn);
        EXPECT_EQ(unit->inUse, 1) << "a player unit keeps its slot";
        EXPECT_EQ(unit->HasStatus(0), c.down);
        EXPECT_EQ(unit->HasStatus(2), c.held);
        EXPECT_EQ(unit->param.templateMarker, c.lives);
        EXPECT_EQ(unit->param.pool0, 0);
        EXPECT_EQ(unit->param.traits[2], 0);
        EXPECT_EQ(unit->pendingState[0], 0u);
    }
}

TEST_F(UnitStateTest, FallingUnitsAreTalliedAndLeaveTheField) {
    // A player unit downed: status 0 for three turns, counted, still on the field.
    ChangeState(*unit, 1, 0, 0, 0, 0);
    EXPECT_TRUE(unit->HasStatus(0));
    EXPECT_EQ(GetStatusCounter(unit->param.status, 0), 3);
    EXPECT_EQ(battle->downedCount, 1);
    EXPECT_EQ(unit->param.withdrawn, 0);
    battle->downedCount = 255;
    ChangeState(*unit, 1, 0, 0, 0, 0);
    EXPECT_EQ(battle->downedCount, 255);

    // Lost for good: a life spent, withdrawn, counted.
    unit->param.templateMarker = 2;
    ChangeState(*unit, 4, 0, 0, 0, 0);
    EXPECT_EQ(unit->param.withdrawn, 2);
    EXPECT_EQ(unit->inUse, 1);
    EXPECT_EQ(unit->param.templateMarker, 1);
    EXPECT_EQ(battle->lostCount, 1);

    // Enemies add their rewards, capped, and free their slot.
    UNIT& enemy = battle->units[5];
    enemy.Reset(battle.get());
    enemy.inUse = 1;
    enemy.slot = 5;
    enemy.param.side = 2;
    enemy.param.unitId = 7;
    enemy.param.flags = 0x0B; // class bits 3
    battle->rewardA = 9990;
    enemy.pendingState[1] = 30;
    enemy.pendingState[2] = 4;
    battle->mapObjects[2].inUse = 1;
    battle->mapObjects[2].kind = MAP_OBJECT::KindSpecial;
    battle->mapObjects[2].ownerUnit = 5;
    battle->mapObjects[2].mark = 1;
    ChangeState(enemy, 2, 0, 0, 0, 0);
    EXPECT_EQ(battle->rewardA, 9999u);
    EXPECT_EQ(battle->rewardB, 4u);
    EXPECT_EQ(battle->lastBossByte, 44);
    EXPECT_EQ(battle->defeatedByClass[3], 1);
    EXPECT_EQ(enemy.inUse, 0);
    EXPECT_EQ(battle->mapObjects[2].fadeOut, 1);
    EXPECT_EQ(battle->mapObjects[2].mark, 0);
}

TEST_F(UnitStateTest, DefeatStatesByUnitAndBattleMode) {
    struct Case {
        const char* what;
        u8 side;
        u16 variant;
        u8 flags;
        u16 unitId;
        u32 mode;
        u32 state;
    };
    const Case cases[] = {{"treasure drop", 1, 0x20, 0, 0, 0, 3},     {"held by flag", 2, 0, 0x20, 0, 0, 5},
                          {"held by the unit row", 2, 0, 0, 8, 0, 5}, {"an enemy", 2, 0, 0, 0, 0, 2},
                          {"a player unit", 1, 0, 0, 0, 0, 1},        {"a player unit in mode 1", 1, 0, 0, 0, 1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unit->param.side = c.side;
        unit->param.variantFlags = c.variant;
        unit->param.flags = c.flags;
        unit->param.unitId = c.unitId;
        g_battleManager.battleMode = c.mode;
        EXPECT_EQ(GetDefeatState(*unit), c.state);
    }

    // In the sneak-in mode a unit whose entry record keeps it off the field goes to state 8;
    // with the byte clear the usual rules apply.
    unit->param.side = 2;
    unit->param.variantFlags = 0;
    unit->param.flags = 0;
    unit->param.unitId = 0;
    unit->entryNumber = 1;
    const i32 savedCount = g_entryManager.count;
    g_entryManager.count = 1;
    g_entryManager.records[155] = 1;
    g_battleManager.battleMode = 2;
    EXPECT_EQ(GetDefeatState(*unit), 8u);
    g_battleManager.battleMode = 0;
    EXPECT_EQ(GetDefeatState(*unit), 2u);
    g_battleManager.battleMode = 2;
    g_entryManager.records[155] = 0;
    EXPECT_EQ(GetDefeatState(*unit), 2u);
    g_entryManager.count = savedCount;
}

TEST_F(UnitStateTest, AllUnitsAreIdleWhenEveryFieldedUnitIsInTheIdlePerformance) {
    EXPECT_FALSE(AreAllUnitsIdle(battle->units)); // in use without a performance
    unit->SetPerform(PerformIdle, nullptr);
    EXPECT_TRUE(AreAllUnitsIdle(battle->units));
    battle->units[6].inUse = 1;
    battle->units[6].param.withdrawn = 2; // off the field: not asked
    EXPECT_TRUE(AreAllUnitsIdle(battle->units));
    unit->performWork[4] = 9;
    unit->SetPerform(PerformFind, nullptr);
    EXPECT_EQ(unit->performWork[4], 0u);
    EXPECT_FALSE(AreAllUnitsIdle(battle->units));
    EXPECT_EQ(GetPerform(12)->kind, PerformIdle);
}

} // namespace

namespace {

struct ServiceCalls {
    int drops = 0;
    int reports = 0;
    int cancels = 0;
    int treasures = 0;
    u8 cancelledSlot = 255;
};
ServiceCalls g_calls;

class UnitDefeatTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& statuses = w.table(20, 120);
        statuses.ensureRows(StatusCount);
        auto& constants = w.table(54, 4);
        constants.ensureRows(300);
        for (u32 r = 13; r <= 22; ++r)
            constants.setU32(r, 0, r);
        constants.setU32(15, 0, 900); // beyond a byte: queued as 255
        constants.setU32(259, 0, 50);
        constants.setU32(260, 0, 99);
        LoadGameData(w);
        g_calls = ServiceCalls{};
        UnitStateServices services;
        services.dropAtDefeat = [](UNIT&, Battle*) { ++g_calls.drops; };
        services.reportItems = [](UNIT&) { ++g_calls.reports; };
        services.cancelCellEvents = [](Battle*, u8 slot) {
            ++g_calls.cancels;
            g_calls.cancelledSlot = slot;
        };
        services.executeTreasureAction = [](UNIT&) { ++g_calls.treasures; };
        SetUnitStateServices(services);
        for (int i = 0; i < 3; ++i) {
            battle->units[i].Reset(battle.get());
            battle->units[i].slot = static_cast<u8>(i);
            battle->units[i].inUse = 1;
        }
        hero = &battle->units[0];
        hero->param.side = 1;
        hero->param.level = 10;
        foe = &battle->units[1];
        foe->param.side = 2;
        foe->param.level = 12;
        foe->param.pool0 = 30;
    }
    void TearDown() override {
        SetUnitStateServices(UnitStateServices{});
        battle_test::BattleTest::TearDown();
    }
    CurrentBattle battle;
    UNIT* hero = nullptr;
    UNIT* foe = nullptr;
};

TEST_F(UnitDefeatTest, AQueuedDefeatTalliesItsRewardsAndLeavesADrop) {
    QueueDefeat(*foe, hero, 0);
    // Two levels above the attacker: rows 15 (cut to a byte) and 20.
    EXPECT_EQ(battle->rewardA, 255u);
    EXPECT_EQ(battle->rewardB, 20u);
    EXPECT_EQ(foe->inUse, 0);
    EXPECT_EQ(foe->pendingState[0], 0u);
    EXPECT_EQ(g_calls.drops, 1);
    EXPECT_EQ(g_calls.cancels, 0); // applied at once: no cell events to cancel

    // A variant marked bit 6 leaves nothing; played out, its cell events are cancelled.
    UNIT& other = battle->units[2];
    other.param.side = 2;
    other.param.level = 10;
    other.param.variantFlags = 0x40;
    QueueDefeat(other, nullptr, 1);
    EXPECT_EQ(g_calls.drops, 1);
    EXPECT_EQ(g_calls.cancels, 1);
    EXPECT_EQ(g_calls.cancelledSlot, 2);
    EXPECT_EQ(battle->rewardB, 20u + 22u); // level with the best hero: row 22

    // A player unit queues state 4, which gives no rewards and reports nothing.
    QueueDefeat(*hero, nullptr, 0);
    EXPECT_EQ(hero->param.withdrawn, 2);
    EXPECT_EQ(battle->lostCount, 1);
    EXPECT_EQ(g_calls.reports, 0);
}

TEST_F(UnitDefeatTest, ItemsAreReportedOutsideKeptBattlesAndTreasureDefeatsDelayTheirDrop) {
    ChangeState(*hero, 6, 0, 0, 0, 0);
    EXPECT_EQ(g_calls.reports, 1);
    g_battleManager.battleMode = 1;
    battle->units[2].param.side = 2;
    battle->units[2].param.reportFlag = 1;
    ChangeState(battle->units[2], 6, 0, 0, 0, 0);
    EXPECT_EQ(g_calls.reports, 1);
    g_battleManager.battleMode = 0;

    LeaveFieldWithDrops(*foe, 1);
    EXPECT_EQ(g_calls.treasures, 1);
    EXPECT_EQ(battle->dropDelay, 30);
    battle->dropDelay = 0;
    foe->param.pool0 = 0;
    LeaveFieldWithDrops(*foe, 1);
    EXPECT_EQ(battle->dropDelay, 0);
}

// A fatal hit on a unit whose entry record gives it a last word plays its defeat line: a foe
// falls as one lost for good (state 4) and the line's window opens; a foe without it, and a
// player unit (which is downed first) with it, fall without a line.
TEST_F(UnitDefeatTest, AFatalHitOpensTheDefeatLineOnlyOfAFoeWithALastWord) {
    static int opened = 0;
    SetDefeatLineWindow(DefeatLineWindow{[](UNIT&) { return ++opened, true; }, [](UNIT&) { return true; },
                                         [](UNIT&) {}});
    const i32 savedCount = g_entryManager.count;
    const u8 savedByte = g_entryManager.records[25];
    g_entryManager.count = 1;
    struct Case {
        u8 side;
        u8 lastWord;
        u32 state;
        int lines;
    };
    for (const Case c : {Case{2, 0, 2, 0}, Case{2, 1, 4, 1}, Case{1, 1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << "side " << int(c.side) << ", last word " << int(c.lastWord));
        opened = 0;
        UNIT& u = battle->units[2];
        u.Reset(battle.get());
        u.slot = 2;
        u.inUse = 1;
        u.param.side = c.side;
        u.param.pool0 = 5;
        u.entryNumber = 1;
        g_entryManager.records[25] = c.lastWord;
        EXPECT_EQ(GetDefeatState(u), c.state);
        EXPECT_EQ(DefeatLineFlag(u, c.state), c.lines == 1 ? 1u : 0u);
        ApplyDamage(u, 9, hero);
        EXPECT_EQ(u.param.pool0, 0);
        EXPECT_EQ(opened, c.lines);
    }
    g_entryManager.records[25] = savedByte;
    g_entryManager.count = savedCount;
    SetDefeatLineWindow(DefeatLineWindow{});
}

} // namespace
