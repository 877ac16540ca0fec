#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

class ActionOutcomeTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(800);
        items.setU8(5, 2, 9);
        w.table(20, 125).ensureRows(89);
        w.table(20).setU8(7, 11, 1); // an ailment
        LoadGameData(w);
        for (int i = 0; i < 2; ++i) {
            UNIT& u = battle.Field(i, i + 1);
            u.param.derived[0] = 100;
            u.param.pool0 = 60;
            u.param.derived[1] = 40;
            u.param.pool1 = 30;
            battle->objects.Add(&u);
        }
        unit = &battle->units[1];
    }
    void Apply(u8 kind, i32 amount, i32 extra = 0, i16 index = 1) {
        UnitOutcome o;
        o.unitIndex = index;
        o.effectKind = kind;
        o.amount = amount;
        o.extra = extra;
        ApplyUnitOutcome(o, OutcomeApplyContext{battle.get(), nullptr, nullptr, 0}, &battle->units[0], nullptr,
                         OutcomePresentation{});
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* unit = nullptr;
};

TEST_F(ActionOutcomeTest, PointsStatusesAndTraitsByKind) {
    Apply(2, 70);
    EXPECT_EQ(unit->param.pool0, 100); // held to the maximum
    Apply(4, -50);
    EXPECT_EQ(unit->param.pool1, 0);
    Apply(5, 15);
    EXPECT_EQ(unit->param.pool1, 15);
    Apply(12, 999);
    EXPECT_EQ(unit->param.equipSum, 999);
    Apply(16, 2);
    EXPECT_EQ(unit->facing, 2);

    // Status 5 leaves the points; status 0 takes hit points, magic points and traits.
    unit->param.traits[1] = 9;
    unit->param.traitValues[1] = 3;
    Apply(18, 5, 3);
    EXPECT_TRUE(unit->param.HasStatusBit(5));
    EXPECT_EQ(unit->param.pool0, 100);
    EXPECT_EQ(unit->param.traits[1], 9);
    Apply(18, 0, 3);
    EXPECT_TRUE(unit->param.HasStatusBit(0));
    EXPECT_EQ(unit->param.pool0, 0);
    EXPECT_EQ(unit->param.pool1, 0);
    EXPECT_EQ(unit->param.traits[1], 0);
    EXPECT_EQ(unit->param.traitValues[1], 0);
    Apply(19, 5);
    EXPECT_FALSE(unit->param.HasStatusBit(5));

    GiveStatus(*unit, 7);
    Apply(25, 0);
    EXPECT_FALSE(unit->param.HasStatusBit(7));
    Apply(20, 12, 1);
    EXPECT_EQ(unit->param.traits[0], 12);
    Apply(41, 12);
    EXPECT_EQ(unit->param.traits[0], 0);

    // Kind 65 changes stat k (in tenths); a stat index past the twelve stats is ignored.
    const int before = GetUnitStat(unit->param, 2);
    Apply(65, 50, 2);
    EXPECT_EQ(GetUnitStat(unit->param, 2), before + 5);
    const UNIT_PARAM copy = unit->param;
    Apply(65, 5, 12);
    EXPECT_EQ(std::memcmp(&copy, &unit->param, sizeof copy), 0);
    Apply(73, 150);
    EXPECT_EQ(unit->param.stat10, 100);
    Apply(75, 44);
    EXPECT_EQ(unit->param.other24, 44);
    EXPECT_EQ(unit->param.equipSum, 0);
}

TEST_F(ActionOutcomeTest, AChangeOfHitPointsStartsTheGaugeFromTheOldValue) {
    struct Case {
        u8 kind;
        i32 amount;
        u8 settled;
        i16 start;
    };
    const Case cases[] = {
        {1, -25, 0, 60}, // damage
        {2, 30, 0, 60},  // healing
        {2, 0, 1, 0},    // no change: the gauge stays settled
        {5, 10, 1, 0},   // magic points only
    };
    for (const Case& c : cases) {
        unit->param.pool0 = 60;
        unit->gauges = UnitGaugeState{};
        Apply(c.kind, c.amount);
        EXPECT_EQ(unit->gauges.gaugeSettled, c.settled) << int(c.kind) << " " << c.amount;
        EXPECT_EQ(unit->gauges.gaugeStart, c.start) << int(c.kind) << " " << c.amount;
        if (c.settled == 0) {
            EXPECT_EQ(unit->gauges.gaugeMaximum, 100);
            EXPECT_EQ(unit->gauges.gaugeFrame, 0);
        }
    }
}

TEST_F(ActionOutcomeTest, WithdrawalRemovalAndCapturedEquipment) {
    UNIT& player = battle->units[0];
    Apply(36, 0, 0, 0);
    EXPECT_EQ(player.param.withdrawn, 2);
    EXPECT_EQ(player.inUse, 1);
    Apply(36, 0);
    EXPECT_EQ(unit->inUse, 0);
    Apply(2, 10); // a unit no longer in use takes nothing
    EXPECT_EQ(unit->param.pool0, 60);

    unit->inUse = 1;
    unit->param.withdrawn = 0;
    Apply(60, 3); // an empty slot: nothing
    EXPECT_EQ(unit->param.withdrawn, 0);
    EXPECT_EQ(battle->capturedCount, 0);
    unit->param.equipment.itemIds[3] = 5;
    Apply(60, 3);
    EXPECT_EQ(unit->param.withdrawn, 3);
    EXPECT_EQ(battle->capturedCount, 1);
    EXPECT_EQ(GetItemRecords()->customSlots[5].inUse, 1);
    EXPECT_EQ(GetItemRecords()->customRecords[5].bytes[2], 9);

    // Item 761 names no custom slot (761 of 85): the custom slots stay as they are.
    ItemRecords before = *GetItemRecords();
    battle->capturedCount = 254;
    unit->param.equipment.itemIds[4] = 761;
    Apply(60, 4);
    EXPECT_EQ(std::memcmp(&before, GetItemRecords(), sizeof before), 0);
    EXPECT_EQ(battle->capturedCount, 255);
    Apply(60, 4);
    EXPECT_EQ(battle->capturedCount, 255); // held
    Apply(60, 7);                          // no such slot
}

} // namespace
