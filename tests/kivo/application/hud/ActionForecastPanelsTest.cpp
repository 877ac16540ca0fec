#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../battle/BattleTestSupport.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/hud/ActionForecastPanels.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

MapObjectHitInfo EveryCategory(const MAP_OBJECT&) {
    return MapObjectHitInfo{7, 0};
}

// Unit 0 (side 1) at (1, 1) aims item 3, a one-cell weapon of power 9 against map objects, at
// the imp, unit 1 (side 2) at (2, 1). Map object 0 at (1, 2) is breakable (row 1), object 1 at
// (0, 1) is not (row 2).
class ActionForecastPanelsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& c = battle_test::WriteOneCellWeaponData(w);
        c.setI32(156, 0, 35); // ability 89 counters at 35
        w.table(13, 152).setU8(3, 44, 9);
        w.table(13, 152).setU8(3, 39, 1);
        auto& objects = w.table(40, 32);
        objects.ensureRows(3);
        for (u32 at = 5; at <= 7; ++at)
            objects.setU8(1, at, 1);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.size = battle->mapSize;
        actor = &battle.FieldArmed(0, 1, PackedCell{1, 1});
        imp = &battle.FieldArmed(1, 2, PackedCell{2, 1});
        imp->param.pool0 = 40;
        for (int i = 0; i < 2; ++i) {
            MAP_OBJECT& o = battle->mapObjects[i];
            o.inUse = 1;
            o.tableRow = static_cast<u16>(1 + i);
            o.cell = i == 0 ? PackedCell{1, 2} : PackedCell{0, 1};
            battle->objects.Add(&o);
            battle->grid.At(o.cell.x, o.cell.y).shown = &o;
        }
        strike.Set(2, 3, 0);
        SetMapObjectHitRule(EveryCategory);
    }
    void TearDown() override {
        SetMapObjectHitRule(nullptr);
        battle_test::BattleTest::TearDown();
    }

    std::vector<HudPanelInfo> Aim(PackedCell cell) {
        battle->cursorCell = cell;
        HudPanelInfo p[2];
        BuildAimPanels(*battle, actor, strike, p);
        return {p[0], p[1]};
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* imp = nullptr;
    ACTION_REF strike{};
};

TEST_F(ActionForecastPanelsTest, WithoutATargetTheActorShowsItsPlainPanel) {
    // An empty cell, and an unbreakable object, which is no forecast target.
    for (PackedCell cell : {PackedCell{4, 4}, PackedCell{0, 1}}) {
        SCOPED_TRACE(cell.x);
        const std::vector<HudPanelInfo> p = Aim(cell);
        EXPECT_EQ(p[0].object, actor);
        EXPECT_EQ(p[0].mode, HudPanelMode::Unit);
        EXPECT_EQ(p[1].object, nullptr);
    }
    EXPECT_FALSE(IsForecastTarget(&battle->mapObjects[1]));
    EXPECT_TRUE(IsForecastTarget(&battle->mapObjects[0]));
    // Off the map nothing is chosen.
    EXPECT_EQ(Aim(PackedCell{0xFFFF, 1})[0].object, nullptr);
}

TEST_F(ActionForecastPanelsTest, ABreakableObjectShowsTheHitChanceAndTheObjectPower) {
    const std::vector<HudPanelInfo> p = Aim(PackedCell{1, 2});
    EXPECT_EQ(p[0].object, actor);
    EXPECT_EQ(p[0].mode, HudPanelMode::Forecast);
    EXPECT_EQ(p[0].value, 100);
    EXPECT_EQ(p[0].pairs[0].kind, 1);
    EXPECT_EQ(p[0].pairs[0].amount, 9);
    EXPECT_EQ(p[0].relation, 255);
    EXPECT_EQ(p[1].object, &battle->mapObjects[0]);
    EXPECT_EQ(p[1].mode, HudPanelMode::Unit);
}

TEST_F(ActionForecastPanelsTest, TheTargetsCounterShowsOnlyWhenItCanCounter) {
    // No counter ability: a plain panel of the imp in slot 1.
    std::vector<HudPanelInfo> p = Aim(PackedCell{2, 1});
    EXPECT_EQ(p[0].mode, HudPanelMode::Forecast);
    EXPECT_EQ(p[0].pairs[0].kind, 1); // damage
    EXPECT_EQ(p[0].value, 100);
    EXPECT_NE(p[0].relation, 255);
    EXPECT_EQ(p[1].object, imp);
    EXPECT_EQ(p[1].mode, HudPanelMode::Unit);

    // With ability 89 it counters with its weapon: the counter's hit chance and damage.
    imp->param.abilities.slots[0].id = 89;
    imp->param.abilities.slots[0].a = 1;
    p = Aim(PackedCell{2, 1});
    EXPECT_EQ(p[1].object, imp);
    EXPECT_EQ(p[1].mode, HudPanelMode::Forecast);
    EXPECT_EQ(p[1].pairs[0].kind, 1);
    EXPECT_GT(p[1].value, 0);
}

TEST_F(ActionForecastPanelsTest, APersuasionShowsItsChanceEvenWhenTheTargetRefuses) {
    w.table(18, 180).setU8(5, 42 + 26, 29); // action 5's second effect slot persuades
    LoadGameData(w);
    ACTION_REF persuade{};
    persuade.Set(3, 5, 0);
    EXPECT_TRUE(HasPersuadeEffect(persuade));
    EXPECT_FALSE(HasPersuadeEffect(strike));
    HudPanelInfo p[2];
    // The imp's class cannot be recruited: refused (code 3), chance 0, still a persuasion.
    ASSERT_TRUE(BuildActionForecast(*battle, actor, imp, &persuade, p));
    EXPECT_EQ(p[0].pairs[0].kind, 29);
    EXPECT_EQ(p[0].persuadeCode, 3);
    EXPECT_EQ(p[0].value, 0);
    EXPECT_EQ(p[0].action, &persuade);
    // Against an object there is no unit to persuade.
    ASSERT_TRUE(BuildActionForecast(*battle, actor, &battle->mapObjects[0], &persuade, p));
    EXPECT_EQ(p[0].persuadeCode, 3);
    EXPECT_FALSE(BuildActionForecast(*battle, actor, nullptr, &persuade, p));
}

TEST_F(ActionForecastPanelsTest, TheForecastLeavesTheBattleAsItWas) {
    imp->param.abilities.slots[0].id = 89;
    imp->param.abilities.slots[0].a = 1;
    battle->random = 0x1234567u;
    g_battleManager.randomSeed = 0x89ABCDEu;
    struct Digest {
        u32 random, seed;
        std::vector<u8> units;
        bool operator==(const Digest&) const = default;
    };
    auto digest = [&] {
        Digest d{battle->random, g_battleManager.randomSeed, {}};
        for (const UNIT& u : battle->units) {
            const u8* b = reinterpret_cast<const u8*>(&u.param);
            d.units.insert(d.units.end(), b, b + sizeof u.param);
            d.units.push_back(static_cast<u8>(u.facing));
        }
        return d;
    };
    const Digest before = digest();
    for (PackedCell cell : {PackedCell{2, 1}, PackedCell{1, 2}, PackedCell{4, 4}})
        Aim(cell);
    EXPECT_TRUE(digest() == before);
}

TEST_F(ActionForecastPanelsTest, StatusBitsAreCopiedUpToTheLastStatus) {
    battle_test::GiveStatus(*imp, 0);
    battle_test::GiveStatus(*imp, 88);
    u8 bits[12];
    std::memset(bits, 0xEE, sizeof bits);
    CopyStatusBits(bits, *imp);
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[11], 1); // bit 88; 89-95 stay clear
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(bits[i], 0);
    HudPanelInfo info;
    info.value = 7;
    InitHudPanelInfo(info);
    EXPECT_EQ(info.value, 0);
    EXPECT_EQ(info.relation, 255);
}

} // namespace

TEST_F(ActionForecastPanelsTest, TheCursorPanelsFollowTheRunningControlModesCursorWord) {
    // The steps' own rows: free look and the command menu show the unit under the cursor, the
    // move choice the same beside the active unit, aiming the forecast, the action its object
    // panel, a computer turn nothing, the job phase hides them.
    struct Case {
        i32 row;
        u32 mode;
    };
    for (const Case c :
         {Case{4, 4}, Case{5, 4}, Case{6, 5}, Case{7, 5}, Case{8, 2}, Case{10, 3}, Case{25, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.row);
        battle->rowByte = 255;
        battle->controlMode = *GetBattleControlMode(c.row);
        EXPECT_EQ(GetBattleCursorPanelMode(*battle), c.mode);
    }
    // The first select byte without the second picks the alternative word.
    battle->controlMode = *GetBattleControlMode(5);
    battle->controlMode.b1 = 0;
    EXPECT_EQ(GetBattleCursorPanelMode(*battle), 1u);
    // A pending table row answers for the record, by the same select bytes.
    battle->rowByte = 8;
    EXPECT_EQ(GetBattleCursorPanelMode(*battle), 2u);
    battle->controlMode.b1 = 1;
    battle->rowByte = 6;
    EXPECT_EQ(GetBattleCursorPanelMode(*battle), 5u);
    battle->controlMode.b1 = 0;
    EXPECT_EQ(GetBattleCursorPanelMode(*battle), 0u);
}

TEST_F(ActionForecastPanelsTest, AnActionOnItsOwnActorShowsNoForecastOnlyWhenItsRowTargetsTheActor) {
    // Action row 5 targets the actor itself (kind 10) without a condition; row 6 targets others.
    kivo::tools::GameDataWriter data;
    auto& c = battle_test::WriteOneCellWeaponData(data);
    c.setI32(156, 0, 35);
    auto& actions = data.table(18, 180);
    actions.setU8(5, 13, 10);
    actions.setU8(6, 13, 1);
    LoadGameData(data);
    struct Case {
        u16 row;
        bool forecast;
    };
    for (const Case k : {Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(k.row);
        ACTION_REF self{};
        self.Set(3, k.row, 0);
        HudPanelInfo p[2];
        EXPECT_EQ(BuildActionForecast(*battle, actor, actor, &self, p), k.forecast);
        // Aimed at the imp, the same row forecasts as any other.
        EXPECT_TRUE(BuildActionForecast(*battle, actor, imp, &self, p));
    }
}
