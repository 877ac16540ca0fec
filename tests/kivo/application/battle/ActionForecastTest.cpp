#include <gtest/gtest.h>

#include <string>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionForecast.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/MAP_OBJECT.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

MapObjectHitInfo EveryCategory(const MAP_OBJECT&) {
    return MapObjectHitInfo{7, 5};
}

// Item 3 (category 4, flagged in columns 0 and 2 of the category table) strikes map objects
// with power 9 and category 1; its second effect is kind 13 at chance 100. Action 5 adds
// status 40, which blocks knock-back; action 6 has a cell effect. Map-object rows: 1 has all
// three flag bytes, 2 none, 3 only the first (it lets a cell effect through), 4 flags byte 6
// with byte 2 set.
class ActionForecastTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(3, 2, 4);
        items.setU8(3, 44, 9);
        items.setU8(3, 39, 1);
        items.setU8(3, 19, 13);
        items.setU8(3, 21, 100);
        auto& cat = w.table(43, 8);
        cat.ensureRows(8);
        cat.setU8(4, 0, 1);
        cat.setU8(4, 2, 1);
        auto& a = w.table(18, 180);
        a.ensureRows(10);
        a.setU8(5, 42, 18); // slot 0: add status 40 for 3 turns, sure hit
        a.setU16(5, 44, 40);
        a.setU8(5, 46, 26);
        a.setU8(5, 47, 2);
        a.setU8(5, 48, 100);
        a.setU8(5, 50, 4);
        a.setU16(5, 52, 3);
        a.setU8(5, 18, 26);
        a.setU8(6, 126, 1);
        auto& s = w.table(20, 125);
        s.ensureRows(89);
        s.setU8(40, 124, 1);
        auto& c = w.table(54, 4);
        c.ensureRows(320);
        c.setI32(156, 0, 35);
        c.setI32(211, 0, 100); // every roll drops a card
        c.setI32(10, 0, 100);
        c.setI32(94, 0, 100);
        w.table(27, 110).ensureRows(100);
        auto& objects = w.table(40, 32);
        objects.ensureRows(5);
        for (u32 at = 5; at <= 7; ++at)
            objects.setU8(1, at, 1);
        objects.setU8(3, 5, 1);
        objects.setU8(4, 2, 1);
        objects.setU8(4, 6, 1);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.size = battle->mapSize;
        for (int i = 0; i < 2; ++i) {
            UNIT& u = battle.Field(i, i + 1);
            u.param.derived[0] = 100;
            u.param.pool0 = 100;
            battle->objects.Add(&u);
        }
        actor = &battle->units[0];
        target = &battle->units[1];
        actor->cell = PackedCell{1, 1};
        target->cell = PackedCell{2, 1};
        object = &battle->mapObjects[0];
        object->inUse = 1;
        object->cell = PackedCell{3, 3};
        object->tableRow = 1;
        battle->objects.Add(object);
        BuildForecastUnitStates(states, battle->units, nullptr, nullptr);
    }
    void TearDown() override {
        SetMapObjectHitRule(nullptr);
        battle_test::BattleTest::TearDown();
    }
    bool Forecast(ActionResult& r, const ACTION_REF& action, OBJECT* on, PackedCell cell, u32* random) {
        InitActionResult(r);
        ForecastContext context{battle.get(), random, &states, nullptr, 0, 0};
        ActionActorRef a{actor, actor->cell.Packed(), 0};
        ForecastTarget t{on, static_cast<i16>(cell.x), static_cast<i16>(cell.y)};
        ActionUse use;
        use.action = &action;
        return CalcActionForecast(r, context, a, t, use);
    }
    static ACTION_REF Item(u16 id) {
        ACTION_REF r{};
        r.kind = 2;
        r.id = id;
        return r;
    }
    static ACTION_REF Action(u16 id) {
        ACTION_REF r{};
        r.kind = 3;
        r.id = r.derived = id;
        return r;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
    MAP_OBJECT* object = nullptr;
    ForecastUnitStates states;
};

TEST_F(ActionForecastTest, InitialisedResultHoldsTheNoneValues) {
    ActionResult r;
    r.entryCount = 3;
    r.flags = 0xFF;
    InitActionResult(r);
    EXPECT_EQ(r.persuadeChance, 255);
    EXPECT_EQ(r.reflectorSlot, 255);
    EXPECT_EQ(r.objectCardKind, 17);
    EXPECT_EQ(r.cellCardKind, 17);
    EXPECT_EQ(r.grantedCard, 17);
    EXPECT_EQ(r.entryCount, 0);
    EXPECT_EQ(r.flags, 0);
}

TEST_F(ActionForecastTest, APreviewDrawsNothingAndNeverSetsACard) {
    SetMapObjectHitRule(EveryCategory);
    ActionResult r;
    u32 seed = 31;
    EXPECT_TRUE(Forecast(r, Item(3), object, object->cell, nullptr));
    EXPECT_EQ(r.flags & ResultFlag::objectHit, ResultFlag::objectHit);
    EXPECT_EQ(r.objectPower, 9);
    EXPECT_EQ(r.objectHitChance, 100);
    EXPECT_EQ(r.objectCardKind, 17);
    EXPECT_EQ(r.targetIndex, 2);
    // Live, the same hit makes the card roll and the card pick: two draws.
    EXPECT_TRUE(Forecast(r, Item(3), object, object->cell, &seed));
    u32 expect = 31;
    BattleRandom(&expect);
    BattleRandom(&expect);
    EXPECT_EQ(seed, expect);
    EXPECT_NE(r.objectCardKind, 17);

    // A cell effect only with a random state.
    EXPECT_FALSE(Forecast(r, Action(6), nullptr, PackedCell{5, 5}, nullptr));
    EXPECT_EQ(r.flags & ResultFlag::cellEffect, 0);
    seed = 31;
    EXPECT_TRUE(Forecast(r, Action(6), nullptr, PackedCell{5, 5}, &seed));
    EXPECT_EQ(r.flags & ResultFlag::cellEffect, ResultFlag::cellEffect);
    EXPECT_EQ(seed, 31u); // the cell effect itself draws nothing

    // Without a rule no category matches: an item attack still lands without effect.
    SetMapObjectHitRule(nullptr);
    EXPECT_TRUE(Forecast(r, Item(3), object, object->cell, nullptr));
    EXPECT_EQ(r.objectPower, 0);
    EXPECT_EQ(r.objectHitChance, 100);
}

// Whether an object breaks follows its kind and its row's flag bytes; only an object whose
// flag byte is exactly 1 lets a cell effect reach its cell.
TEST_F(ActionForecastTest, MapObjectFlagsDecideBreakingAndCellEffects) {
    SetMapObjectHitRule(EveryCategory);
    struct Case {
        u8 kind;
        u8 row;
        u8 flags;
        bool breakable;
    };
    const Case cases[] = {{MAP_OBJECT::KindOrdinary, 1, 7, true},
                          {MAP_OBJECT::KindOrdinary, 2, 0, false},
                          {MAP_OBJECT::KindOrdinary, 3, 1, true},
                          {MAP_OBJECT::KindOrdinary, 4, 2, true},
                          {MAP_OBJECT::KindSpecial, 2, 7, true},
                          {2, 1, 0, true},
                          {2, 4, 0, false},
                          {MAP_OBJECT::KindOrdinary, 9, 0, false}};
    const ACTION_REF strike = Action(7); // power 9 against category 1, no effect slots
    w.table(18).setU8(7, 120, 9);
    w.table(18).setU8(7, 121, 1);
    w.table(18).setU8(7, 126, 1);
    w.table(18).setU8(7, 18, 26);
    LoadGameData(w);
    for (const Case& c : cases) {
        object->kind = c.kind;
        object->tableRow = c.row;
        const std::string at = "kind " + std::to_string(c.kind) + " row " + std::to_string(c.row);
        EXPECT_EQ(GetMapObjectFlags(*object), c.flags) << at;
        EXPECT_EQ(IsObjectBreakable(*object), c.breakable) << at;
        ActionResult r;
        Forecast(r, strike, object, object->cell, nullptr);
        EXPECT_EQ(r.objectPower, c.breakable ? 9 : 0) << at;
        // The object stands on its cell in the grid: a live cell effect there.
        battle->grid.At(3, 3).shown = object;
        u32 seed = 5;
        Forecast(r, strike, nullptr, object->cell, &seed);
        EXPECT_EQ((r.flags & ResultFlag::cellEffect) != 0, c.flags == 1) << at;
        battle->grid.At(3, 3).shown = nullptr;
    }
}

TEST_F(ActionForecastTest, AnItemPassStopsAtFourEntries) {
    actor->param.traits[0] = 13; // a trait-13 status follow-up
    GiveStatus(*actor, 59);      // an imbued weapon
    GiveStatus(*actor, 67);      // a status-67 follow-up
    ActionResult r;
    EXPECT_TRUE(Forecast(r, Item(3), target, target->cell, nullptr));
    EXPECT_EQ(r.entryCount, 4); // the second effect would have been the fifth
    EXPECT_EQ(r.entries[0].targetOutcome.effectKind, 1);
    EXPECT_EQ(r.entries[1].targetOutcome.effectKind, 18);
    EXPECT_EQ(r.entries[1].targetOutcome.amount, 22);
    EXPECT_EQ(r.entries[2].targetOutcome.effectKind, 1);
    EXPECT_EQ(r.entries[3].targetOutcome.amount, 10);
    EXPECT_EQ(r.slotHit[1], 0);

    // With fewer follow-ups the second effect gets its entry.
    actor->param.traits[0] = 0;
    EXPECT_TRUE(Forecast(r, Item(3), target, target->cell, nullptr));
    EXPECT_EQ(r.entryCount, 4);
    EXPECT_EQ(r.entries[3].targetOutcome.effectKind, 13);
    EXPECT_EQ(r.slotHit[1], 1);
}

TEST_F(ActionForecastTest, CounterChanceByAbilityAndBlockingTraits) {
    ActionResult r;
    Forecast(r, Item(3), target, target->cell, nullptr);
    EXPECT_EQ(r.counterChance, 0);
    target->param.abilities.slots[0].id = 89;
    Forecast(r, Item(3), target, target->cell, nullptr);
    EXPECT_EQ(r.counterChance, 35);
    target->param.traits[1] = 39;
    Forecast(r, Item(3), target, target->cell, nullptr);
    EXPECT_EQ(r.counterChance, 0);
    target->param.traits[1] = 0;
    actor->param.traits[1] = 51; // the attacker's trait stops the counter
    Forecast(r, Item(3), target, target->cell, nullptr);
    EXPECT_EQ(r.counterChance, 0);
    actor->param.traits[1] = 0;
    Forecast(r, Action(5), target, target->cell, nullptr);
    EXPECT_EQ(r.counterChance, 0); // only item attacks are countered
}

TEST_F(ActionForecastTest, AKnockBackBlockingStatusDropsTheListAndTheMove) {
    ActionResult r;
    InitActionResult(r);
    r.knockbacks[0] = KnockbackResult{0, 3, 5, 6, 6};
    r.knockbackCount = 1;
    states.units[1].x = 6;
    states.units[1].y = 6;
    ForecastContext context{battle.get(), nullptr, &states, nullptr, 0, 0};
    const ACTION_REF action = Action(5);
    ActionUse use;
    use.action = &action;
    EXPECT_TRUE(CalcActionForecast(r, context, ActionActorRef{actor, actor->cell.Packed(), 0},
                                   ForecastTarget{target, 2, 1}, use));
    ASSERT_EQ(r.entryCount, 1);
    EXPECT_EQ(r.entries[0].targetOutcome.effectKind, 18);
    EXPECT_NE(r.entries[0].targetOutcome.display, 3);
    EXPECT_EQ(r.entries[0].targetOutcome.flags & OutcomeFlag::knockedBack, 0);
    EXPECT_EQ(states.units[1].x, 2);
    EXPECT_EQ(states.units[1].y, 1);
}

} // namespace
