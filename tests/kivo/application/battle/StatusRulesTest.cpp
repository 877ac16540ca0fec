#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/StatusRules.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/framework/MenuWindow.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::g_popups;
using battle_test::RecordPopup;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// Status 40 has a timer in word 0, 41 one in word 1 that ends silently; 15 ticks every 4 with
// counter byte 1 (10% of maximum hit points, spread 2), 33 every 5 with counter byte 2; 42 is
// cleared by damage and an ailment; 43 cannot join 40; 44 is refused on flag 0x20, 45 on side-2
// units with flag 0x80.
class StatusRulesTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        g_popups.clear();
        GameDataWriter w;
        auto& s = w.table(20, 120);
        s.ensureRows(StatusCount);
        s.setU8(40, 0, 2);
        s.setU8(40, 1, 0);
        s.setU8(41, 0, 2);
        s.setU8(41, 1, 1);
        s.setU8(41, 16, 1);
        for (auto [st, period, counter] : {std::tuple{15, 4, 1}, std::tuple{33, 5, 2}}) {
            s.setU8(st, 2, static_cast<u8>(period));
            s.setU8(st, 3, static_cast<u8>(counter));
            s.setU8(st, 4, 10);
            s.setU8(st, 5, 2);
        }
        s.setU8(42, 7, 1);
        s.setU8(42, 11, 1);
        s.setU8(43, 21 + 40, 2);
        s.setU8(44, 12, 1);
        s.setU8(45, 13, 1);
        auto& c = w.table(54, 4);
        c.ensureRows(100);
        c.setI32(86, 0, 3);
        c.setI32(90, 0, 4);
        LoadGameData(w);
        popupWindow.procedure = RecordPopup;
        SetHudPopupWindow(&popupWindow);
        unit = &battle->units[3];
        unit->Reset(battle.get());
        unit->inUse = 1;
        unit->slot = 3;
        unit->unitKind = 2;
        unit->param.side = 2;
        unit->param.derived[0] = 200;
        unit->param.pool0 = 100;
    }
    void TearDown() override {
        SetHudPopupWindow(nullptr);
        battle_test::BattleTest::TearDown();
    }
    void SetTimer(u32 word, u16 v) {
        unit->param.status.bytes[StatusBlock::wordCounters + 2 * word] = static_cast<u8>(v);
        unit->param.status.bytes[StatusBlock::wordCounters + 2 * word + 1] = static_cast<u8>(v >> 8);
    }
    u8& TickCounter(u32 i) { return unit->param.status.bytes[StatusBlock::linkedBytes + i]; }

    CurrentBattle battle;
    Kivo::Framework::MenuWindow popupWindow;
    UNIT* unit = nullptr;
};

TEST_F(StatusRulesTest, InflictingFollowsFlagsAndTheBlockingMatrix) {
    UNIT_STATUS_RECORD& block = unit->param.status;
    EXPECT_TRUE(CanInflictStatus(block, 43, unit));
    GiveStatus(*unit, 40);
    EXPECT_FALSE(CanInflictStatus(block, 43, unit));
    EXPECT_FALSE(CanInflictStatus(block, 43, nullptr)); // the matrix alone without a unit

    EXPECT_TRUE(CanInflictStatus(block, 44, unit));
    unit->param.variantFlags = 0x20;
    EXPECT_FALSE(CanInflictStatus(block, 44, unit));
    EXPECT_TRUE(CanInflictStatus(block, 44, nullptr));
    unit->param.variantFlags = 0x80;
    EXPECT_FALSE(CanInflictStatus(block, 45, unit));
    unit->param.side = 1;
    EXPECT_TRUE(CanInflictStatus(block, 45, unit));
    EXPECT_FALSE(IsStatusBlockedByAbility(*unit, 4)); // no abilities held
}

TEST_F(StatusRulesTest, TimersEndStatusesAndTicksFallPerPeriod) {
    GiveStatus(*unit, 40);
    GiveStatus(*unit, 41);
    GiveStatus(*unit, 15);
    SetTimer(0, 3);
    SetTimer(1, 9);
    TickCounter(1) = 3;
    RunStatusTurn(unit->param.status, 10 - 5, unit, nullptr, 1);
    // The 3-turn timer passed 5 ticks ends its status; the 9-tick one keeps 4.
    EXPECT_FALSE(IsStatusBitSet(unit->param.status, 40));
    EXPECT_EQ(GetStatusCounter(unit->param.status, 40), 0);
    EXPECT_TRUE(IsStatusBitSet(unit->param.status, 41));
    EXPECT_EQ(GetStatusCounter(unit->param.status, 41), 4);
    // 5 + 3 ticks of period 4: two ticks, counter 0.
    EXPECT_EQ(TickCounter(1), 0);
    // Status order: status 15's two damage pop-ups, then 40's end.
    ASSERT_EQ(g_popups.size(), 3u);
    EXPECT_EQ(g_popups[0].kind, 1u);
    EXPECT_EQ(g_popups[2].kind, 30u);
    EXPECT_EQ(g_popups[2].value, 40u);

    TickCounter(1) = 3;
    g_popups.clear();
    const u16 before = unit->param.pool0;
    RunStatusTurn(unit->param.status, 10, unit, nullptr, 1);
    EXPECT_EQ(TickCounter(1), 1); // three ticks
    // Without a random state each tick is 10% of 200 minus the spread: 18.
    EXPECT_EQ(unit->param.pool0, before - 3 * 18);
    EXPECT_FALSE(IsStatusBitSet(unit->param.status, 41)); // ended silently
    for (const HudPopupMessage& p : g_popups)
        EXPECT_NE(p.kind, 30u);

    // Mode 0 moves the counters only; the ticks still fall on the unit.
    TickCounter(1) = 0;
    g_popups.clear();
    RunStatusTurn(unit->param.status, 4, unit, nullptr, 0);
    EXPECT_TRUE(g_popups.empty());
}

TEST_F(StatusRulesTest, TicksDrawOnceAndHonourTheirFloors) {
    u32 state = 0;
    u32 expect = 0;
    const i32 r = static_cast<i32>(BattleRandom(&expect));
    const u16 before = unit->param.pool0;
    ApplyStatusTick(15, unit, &state, 0);
    EXPECT_EQ(state, expect);
    EXPECT_EQ(unit->param.pool0, before - (r % 5 + 20 - 2));

    unit->param.derived[0] = 10; // 1 - 2 + r % 5 is below the floor of 3
    unit->param.pool0 = 5;
    ApplyStatusTick(15, unit, nullptr, 0);
    EXPECT_EQ(unit->param.pool0, 2);
    ApplyStatusTick(33, unit, nullptr, 1);
    EXPECT_EQ(unit->param.pool0, 6); // at least constant 90
    ASSERT_FALSE(g_popups.empty());
    EXPECT_EQ(g_popups.back().kind, 2u);
    EXPECT_EQ(g_popups.back().value, 4u);
    ApplyStatusTick(9, unit, nullptr, 1); // no periodic effect
    EXPECT_EQ(unit->param.pool0, 6);
}

TEST_F(StatusRulesTest, DamageDealsWhatIsLeftAndAddsItToTheSide) {
    UNIT& attacker = battle->units[7];
    attacker.slot = 7;
    GiveStatus(*unit, 42);
    unit->param.pool0 = 5;
    const u64 r = ApplyDamage(*unit, 9, &attacker);
    EXPECT_EQ(r >> 32, 9u);
    EXPECT_EQ(r & 0xFFFFFFFFu, 5u);
    EXPECT_EQ(unit->param.pool0, 0);
    EXPECT_EQ(unit->lastAttacker, 7);
    EXPECT_EQ(battle->forceDamage[2], 5u);
    EXPECT_FALSE(IsStatusBitSet(unit->param.status, 42));

    UNIT& other = battle->units[5];
    other.Reset(battle.get());
    other.inUse = 1;
    other.unitKind = 2;
    other.param.pool0 = 50;
    EXPECT_EQ(ApplyDamage(other, 20, nullptr) & 0xFFFFFFFFu, 20u);
    EXPECT_EQ(ApplyDamage(other, -5, nullptr) & 0xFFFFFFFFu, 0u); // never heals
    EXPECT_EQ(other.param.pool0, 30);
    EXPECT_EQ(battle->forceDamage[2], 25u);
}

TEST_F(StatusRulesTest, HealingStopsAtTheMaximumAndSkipsADownedUnit) {
    UNIT& u = battle->units[6];
    u.Reset(battle.get());
    u.inUse = 1;
    u.param.derived[0] = 40;
    u.param.derived[1] = 12;
    u.param.pool0 = 30;
    EXPECT_EQ(HealUnit(u, 25, false, nullptr), 10);
    EXPECT_EQ(u.param.pool0, 40);
    EXPECT_EQ(HealUnit(u, -3, false, nullptr), 0);
    u.param.pool0 = 0;
    GiveStatus(u, 0);
    EXPECT_EQ(HealUnit(u, 25, false, nullptr), 0) << "a unit that is down is not healed";
    EXPECT_EQ(u.param.pool0, 0);
    u.param.pool1 = 10;
    EXPECT_EQ(AddUnitMp(u, 5), 2);
    EXPECT_EQ(SubUnitMp(u, 20), 12);
    EXPECT_EQ(u.param.pool1, 0);
}

TEST_F(StatusRulesTest, AilmentsClearInOrderAndLastingFlags) {
    GiveStatus(*unit, 42);
    GiveStatus(*unit, 40);
    ClearAilments(unit->param.status, unit);
    EXPECT_FALSE(IsStatusBitSet(unit->param.status, 42));
    EXPECT_TRUE(IsStatusBitSet(unit->param.status, 40));
    LastingStatusFlags f;
    GetLastingStatusFlags(f, *unit);
    EXPECT_EQ(f.computerControlled, 0);
    unit->param.blockCHead = 1;
    GetLastingStatusFlags(f, *unit);
    EXPECT_EQ(f.computerControlled, 1);
    EXPECT_EQ(f.status5, 0);
}

} // namespace
