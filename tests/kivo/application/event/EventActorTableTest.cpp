// The event actor table's look-ups: by actor id in slot order, battle units by their unit's id,
// and the binding of the current battle's units.
#include "kivo/application/event/EventActorTable.h"

#include <memory>

#include <gtest/gtest.h>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"

using namespace Kivo::Application;

namespace {

class EventActorTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_battleManager.battles;
        savedCurrent = g_battleManager.current;
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        table.InitSlots();
    }
    void TearDown() override {
        g_battleManager.battles = saved;
        g_battleManager.current = savedCurrent;
    }
    UNIT& Listed(int i, u16 unitId) {
        UNIT& u = battle->units[i];
        u.inUse = 1;
        u.param.unitId = unitId;
        battle->objects.Add(&u);
        return u;
    }

    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    Battle* saved = nullptr;
    int savedCurrent = 0;
    EventActorTable table;
};

TEST_F(EventActorTableTest, FindByIdTakesTheFirstSlotInOrder) {
    table.slots[3].actorId = 12;
    table.slots[3].kind = EventActorObject;
    table.slots[5].actorId = 12;
    table.slots[5].kind = EventActorUnit;
    EXPECT_EQ(table.FindById(12), &table.slots[3]);
    table.slots[3].flags &= ~EventActorFlags::Active; // inactive slots are still found
    EXPECT_EQ(table.FindById(12), &table.slots[3]);
    EXPECT_EQ(table.FindById(13), nullptr);
    EXPECT_EQ(table.FindById(-1), &table.slots[0]); // the first unnamed slot
}

TEST_F(EventActorTableTest, BattleUnitsAreNamedByTheirUnit) {
    UNIT& arlen = Listed(0, 101);
    Listed(1, 102);
    battle->units[2].inUse = 1; // not in the object list: no actor
    battle->units[2].param.unitId = 103;
    table.slots[0].actorId = 7; // an event object holds slot 0
    table.slots[0].handle = 200;
    table.slots[0].kind = EventActorObject;

    EXPECT_EQ(table.RegisterBattleUnits(*battle), 2);
    EXPECT_EQ(table.RegisterBattleUnits(*battle), 0); // once each
    EventActorSlot* s = table.FindById(101);
    ASSERT_EQ(s, &table.slots[1]);
    EXPECT_EQ(s->kind, EventActorBattleUnit);
    EXPECT_NE(s->flags & EventActorFlags::Active, 0);
    EXPECT_EQ(table.ObjectOf(*s), &arlen);
    EXPECT_EQ(table.FindById(102), &table.slots[2]);
    EXPECT_EQ(table.FindById(103), nullptr);
    // A battle-unit slot answers to its unit's id, never to the actor id it carries.
    table.slots[1].actorId = 55;
    EXPECT_EQ(table.FindById(55), nullptr);
    EXPECT_EQ(table.ObjectOf(table.slots[0]), nullptr); // a handle past the list
}

} // namespace
