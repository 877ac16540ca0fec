#include <gtest/gtest.h>

#include <map>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/unit/UnitGeneration.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

std::map<std::pair<u32, u16>, u32> g_granted;
bool RecordGrant(Battle&, u32 side, u16 id) {
    ++g_granted[{side, id}];
    return true;
}

class OutcomeHelpersTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        w.table(54, 4).ensureRows(400);
        w.table(54).setI32(216, 0, 10); // drops in use at once
        w.table(16, 202).ensureRows(4);
        w.table(20, 125).ensureRows(89);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.size = battle->mapSize;
        battle->dropItemsPrimary = 1;
        for (int i = 0; i < 2; ++i) {
            UNIT& u = battle.Field(i, i + 1);
            u.param.derived[0] = 100;
            u.param.pool0 = 60;
            battle->objects.Add(&u);
        }
        unit = &battle->units[1];
        g_granted.clear();
    }
    void TearDown() override {
        SetOutcomeLootGrant(nullptr);
        battle_test::BattleTest::TearDown();
    }
    void Apply(u8 kind, i32 amount, i32 extra = 0, UNIT* by = nullptr) {
        UnitOutcome o;
        o.unitIndex = 1;
        o.effectKind = kind;
        o.amount = amount;
        o.extra = extra;
        ApplyUnitOutcome(o, OutcomeApplyContext{battle.get(), &random, nullptr, 0},
                         by != nullptr ? by : &battle->units[0], nullptr, OutcomePresentation{});
    }
    void Queue(u32 index, u16 id, u8 owner, u8 group, u8 hold, u8 count) {
        u8* b = battle->loot.entries[index].bytes;
        b[0] = static_cast<u8>(id);
        b[1] = static_cast<u8>(id >> 8);
        b[2] = owner;
        b[3] = group;
        b[5] = hold;
        b[6] = count;
    }
    u32 DropsInUse() {
        u32 n = 0;
        for (const DROP_ITEM& d : battle->dropItems)
            if (d.inUse != 0) ++n;
        return n;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* unit = nullptr;
    u32 random = 12345;
};

TEST_F(OutcomeHelpersTest, LootIsCollectedInPassesMergedByIdAndSummonedUnitsLeaveNone) {
    // 200 distinct items of group 4: more than one pass of 128.
    for (u32 i = 0; i < 200; ++i)
        Queue(i, static_cast<u16>(100 + i), 0, 4, 0, 1);
    Queue(200, 100, 0, 4, 0, 2);  // merged with the first
    Queue(201, 500, 9, 4, 0, 3);  // a summoned unit's: dropped
    Queue(202, 501, 0, 4, 1, 1);  // held back: stays
    Queue(203, 502, 0, 5, 0, 1);  // another group: stays
    u8 summoned[32] = {};
    summoned[1] = 1 << 1; // owner bit 9
    EXPECT_EQ(CollectLoot(*battle, 1, 4, summoned, &RecordGrant), 202u);
    EXPECT_EQ(g_granted.size(), 200u);
    EXPECT_EQ((g_granted[{1, 100}]), 3u);
    EXPECT_EQ((g_granted[{1, 299}]), 1u);
    EXPECT_EQ(g_granted.count({1, 500}), 0u);
    for (u32 i = 0; i <= 201; ++i)
        EXPECT_EQ(battle->loot.entries[i].bytes[0] | battle->loot.entries[i].bytes[1], 0) << i;
    EXPECT_EQ(battle->loot.entries[202].bytes[0], 501 & 0xFF);
    EXPECT_EQ(battle->loot.entries[203].bytes[0], 502 & 0xFF);
    // No way to hand it over: nothing is taken off the queue.
    EXPECT_EQ(CollectLoot(*battle, 1, 5, nullptr, nullptr), 0u);
    EXPECT_EQ(battle->loot.entries[203].bytes[0], 502 & 0xFF);
}

TEST_F(OutcomeHelpersTest, ScatterDropsByChanceOnAFreeCellNearby) {
    const PackedCell at{3, 3};
    EXPECT_EQ(ScatterItem(*battle, at, 0, &random, nullptr), -1);
    EXPECT_EQ(DropsInUse(), 0u);
    for (int i = 0; i < 5; ++i) {
        const i32 slot = ScatterItem(*battle, at, 100, &random, nullptr);
        ASSERT_GE(slot, 30);
        const PackedCell c = battle->dropItems[slot].cell;
        const i32 d = std::abs(c.SignedX() - 3) + std::abs(c.SignedY() - 3);
        EXPECT_GE(d, 1);
        EXPECT_LE(d, 2);
    }
    // Drops forbidden by the rule record or in a working copy: no draw either.
    u8 rule[256] = {};
    rule[199] = 1;
    const u32 before = random;
    EXPECT_EQ(ScatterItem(*battle, at, 100, &random, rule), -1);
    battle->dropItemsPrimary = 0;
    EXPECT_EQ(ScatterItem(*battle, at, 100, &random, nullptr), -1);
    EXPECT_EQ(random, before);
}

TEST_F(OutcomeHelpersTest, CellMarksAndDropsUnderTheRule) {
    // Kind 17 (no card) marks the cell and lays nothing.
    EXPECT_EQ(MarkCellAndDrop(*battle, PackedCell{3, 4}, 17), -1);
    EXPECT_EQ(battle->cellBits[4], 1u << 3);
    EXPECT_EQ(DropsInUse(), 0u);
    const i32 marked = MarkCellAndDrop(*battle, PackedCell{5, 6}, 2);
    ASSERT_GE(marked, 30);
    EXPECT_EQ(battle->dropItems[marked].cell, (PackedCell{5, 6}));
    EXPECT_NE(battle->cellBits[6] & (1u << 5), 0u);

    // A drop under the rule marks no cell, and the rule record or a working copy forbid it.
    const i32 dropped = DropItemUnderRule(*battle, PackedCell{7, 2}, 4, nullptr);
    ASSERT_GE(dropped, 30);
    EXPECT_EQ(battle->cellBits[2], 0u);
    EXPECT_EQ(DropItemUnderRule(*battle, PackedCell{8, 2}, 17, nullptr), -1);
    u8 rule[256] = {};
    rule[199] = 1;
    EXPECT_EQ(DropItemUnderRule(*battle, PackedCell{8, 2}, 4, rule), -1);
    battle->dropItemsPrimary = 0;
    EXPECT_EQ(DropItemUnderRule(*battle, PackedCell{8, 2}, 4, nullptr), -1);
    EXPECT_EQ(DropsInUse(), 2u);
}

TEST_F(OutcomeHelpersTest, CopiesOfPlayerUnitsJoinTheEnemyAtFullHealth) {
    UNIT& hero = battle->units[0];
    hero.param.level = 0;
    hero.param.variantFlags = 0x20 | 3;
    hero.param.rosterIndex = 4;
    hero.param.linkedIds[0] = 77;
    w.table(16).setU8(0, 80, 3);
    LoadGameData(w);
    UNIT* copy = CopyUnitAsEnemy(*battle, &random, PackedCell{5, 5}, 0, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->slot, 2);
    EXPECT_EQ(copy->param.side, 2);
    EXPECT_EQ(copy->param.level, 1);
    EXPECT_EQ(copy->param.variantFlags, 15);
    EXPECT_EQ(copy->param.rosterIndex, -1);
    EXPECT_EQ(copy->param.copyMarker, 255);
    EXPECT_NE(copy->param.flags & 0x40, 0);
    EXPECT_EQ(copy->param.poolC & 0xFF, 5);
    EXPECT_EQ(copy->param.pool0, copy->param.derived[0]);
    EXPECT_EQ(copy->param.linkedIds[0], 77);
    EXPECT_EQ(hero.param.side, 1); // the original stays
    // A rule record's level bonus and strip; an enemy or an empty slot is not copied.
    u8 rule[256] = {};
    rule[228] = 1;
    rule[229] = static_cast<u8>(-3);
    hero.param.level = 2;
    UNIT* second = CopyUnitAsEnemy(*battle, &random, PackedCell{6, 5}, 0, rule);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->param.level, 1);
    EXPECT_EQ(second->param.linkedIds[0], 0);
    EXPECT_EQ(CopyUnitAsEnemy(*battle, &random, PackedCell{6, 6}, 1, nullptr), nullptr);
    EXPECT_EQ(CopyUnitAsEnemy(*battle, &random, PackedCell{6, 6}, 9, nullptr), nullptr);
}

TEST_F(OutcomeHelpersTest, WeatherWaitsSidesAndScatterFromOutcomes) {
    struct Weather {
        u8 kind;
        i8 level;
        i32 amount;
        i8 after;
    };
    for (const Weather& c : {Weather{21, 5, 3, 5}, Weather{22, 1, -2, 1}, Weather{21, 2, 2, 4}, Weather{22, 4, -1, 3}}) {
        battle->endState.weatherLevel = c.level;
        Apply(c.kind, c.amount);
        EXPECT_EQ(battle->endState.weatherLevel, c.after) << int(c.kind) << " from " << int(c.level);
    }
    // Kind 72: another unit's wait counter, the actor's own second wait word.
    Apply(72, 40);
    EXPECT_EQ(unit->param.equipSum, 40);
    Apply(72, 12, 0, unit);
    EXPECT_EQ(unit->param.equipSum2, 12);
    EXPECT_EQ(unit->param.equipSum, 40);
    battle->flags = 3;
    Apply(74, 0);
    EXPECT_EQ(battle->flags, 2u);

    // A persuaded unit changes sides and hands its queued loot to the new side.
    SetOutcomeLootGrant(&RecordGrant);
    unit->lootOwner = 6;
    unit->param.flags = 1 << 3; // grade 1
    w.table(54).setI32(167, 0, -5);
    LoadGameData(w);
    unit->param.stat11 = 3;
    Queue(0, 42, 0, 6, 0, 2);
    Apply(29, 1, 7);
    EXPECT_EQ(unit->param.side, 1);
    EXPECT_EQ(unit->param.variantFlags & 0x1F, 7);
    EXPECT_NE(unit->param.flags & 0x80, 0);
    EXPECT_EQ(unit->param.stat11, 0);
    EXPECT_EQ((g_granted[{1, 42}]), 2u);

    // Kind 76 scatters with its amount as the chance.
    Apply(76, 0);
    EXPECT_EQ(DropsInUse(), 0u);
    unit->cell = PackedCell{4, 4};
    Apply(76, 100);
    EXPECT_EQ(DropsInUse(), 1u);
}

TEST_F(OutcomeHelpersTest, AnEntryCopiesACalledAllyAndTakesAStruckObjectAway) {
    ActionResult r;
    InitActionResult(r);
    r.actorIndex = 1;
    r.targetIndex = -1;
    r.targetX = 6;
    r.targetY = 2;
    r.pickedAlly = 0;
    ActionEffectEntry entry;
    entry.entryFlags = 0x02;
    ApplyEffectEntry(r, entry, ActionExecEnv{battle.get(), nullptr, nullptr, nullptr, 0}, false);
    EXPECT_EQ(battle->units[2].inUse, 0); // no random state: nobody is copied
    ApplyEffectEntry(r, entry, ActionExecEnv{battle.get(), &random, nullptr, nullptr, 0}, false);
    ASSERT_EQ(battle->units[2].inUse, 1);
    EXPECT_EQ(battle->units[2].param.side, 2);
    EXPECT_EQ(battle->units[2].cell, (PackedCell{6, 2}));

    MAP_OBJECT& rock = battle->mapObjects[0];
    rock.inUse = 1;
    rock.kind = MAP_OBJECT::KindSpecial;
    battle->grid.At(6, 3).occupant = &rock;
    battle->grid.At(6, 3).shown = &rock;
    r.targetY = 3;
    entry.entryFlags = 0x08;
    ApplyEffectEntry(r, entry, ActionExecEnv{battle.get(), &random, nullptr, nullptr, 0}, false);
    EXPECT_EQ(rock.inUse, 0);

    // Bit 2: the actor leaves a stand-in in its class's picture and on its side.
    w.table(16).setU8(3, 144, 9);
    LoadGameData(w);
    battle->units[1].param.classId = 3;
    entry.entryFlags = 0x04;
    entry.appliedValue = 1;
    ApplyEffectEntry(r, entry, ActionExecEnv{battle.get(), &random, nullptr, nullptr, 0}, false);
    const MAP_OBJECT* placed = nullptr;
    for (const MAP_OBJECT& m : battle->mapObjects)
        if (m.inUse != 0 && m.cell == (PackedCell{6, 3})) placed = &m;
    ASSERT_NE(placed, nullptr);
    const MAP_OBJECT& standIn = *placed;
    EXPECT_EQ(standIn.kind, MAP_OBJECT::KindSpecial);
    EXPECT_EQ(standIn.ownerUnit, 1);
    EXPECT_EQ(standIn.graphicId, 9);
    EXPECT_EQ(standIn.side, 2);
}

// A summon takes one of the entry file's available records (byte 26) at random and adds its
// unit at the cell for the summoner's force; without an available record or a free slot no unit
// arrives and the counters stay, and a full battle leaves the cell empty.
TEST_F(OutcomeHelpersTest, ASummonBringsAReserveUnitOfTheEntryFile) {
    struct SavedEntries {
        u8 records[EntryRecordCapacity * EntryRecordSize];
        i32 count;
    };
    auto saved = std::make_unique<SavedEntries>();
    std::memcpy(saved->records, g_entryManager.records, sizeof saved->records);
    saved->count = g_entryManager.count;
    std::memset(g_entryManager.records, 0, sizeof g_entryManager.records);
    g_entryManager.count = 3;
    for (int i = 0; i < 3; ++i) {
        u8* r = g_entryManager.records + i * EntryRecordSize;
        r[UnitTemplateColumn::unitId] = static_cast<u8>(4 + i);
        r[UnitTemplateColumn::classId] = 3;
        r[UnitTemplateColumn::level] = 2;
        r[UnitTemplateColumn::side] = 2;
    }
    struct Case {
        const char* what;
        bool available[3];
        bool full;
        bool arrives;
    };
    const Case cases[] = {
        {"no record is available", {false, false, false}, false, false},
        {"two records are available", {false, true, true}, false, true},
        {"two are available but the 30 slots are taken", {false, true, true}, true, false},
    };
    const PackedCell cell{5, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i)
            g_entryManager.records[i * EntryRecordSize + 26] = c.available[i] ? 1 : 0;
        for (int i = 2; i < BattleUnitCount; ++i) {
            battle->units[i].Reset(battle.get());
            battle->units[i].inUse = c.full ? 1 : 0;
            battle->units[i].cell = PackedCell{0, 7};
        }
        std::memset(battle->summonedUnits, 0, sizeof battle->summonedUnits);
        battle->forceSpawned[2] = 0;
        battle->unitCounter = 4;
        MAP_OBJECT& marker = battle->mapObjects[1];
        marker.inUse = 1;
        battle->grid.At(cell.x, cell.y).shown = &marker;
        u32 state = 99;
        UNIT* u = SummonReinforcement(*battle, cell, 2, &state);
        ASSERT_EQ(u != nullptr, c.arrives);
        EXPECT_EQ(battle->forceSpawned[2], c.arrives ? 1 : 0);
        EXPECT_EQ(battle->unitCounter, c.arrives ? 5u : 4u);
        if (!c.arrives) {
            // The cell is emptied only when a record was drawn and found no slot.
            EXPECT_EQ(battle->grid.At(cell.x, cell.y).shown, c.full ? nullptr : &marker);
            u32 none = 0;
            for (u8 b : battle->summonedUnits)
                none |= b;
            EXPECT_EQ(none, 0u);
            continue;
        }
        EXPECT_EQ(u->slot, 2);
        EXPECT_EQ(u->cell, cell);
        EXPECT_EQ(battle->grid.At(cell.x, cell.y).occupant, u);
        // The draw picks one of the available records; its index is the parameters' entry byte.
        u32 draw = 99;
        const u32 index = 1 + BattleRandom(&draw) % 2;
        EXPECT_EQ(u->param.templateMarker, index);
        EXPECT_EQ(GetUnitId(u->param), 4 + index);
        EXPECT_EQ(u->param.side, 2);
        EXPECT_EQ(u->param.pool0, u->param.derived[0]);
        EXPECT_EQ(u->entryNumber, 5);
        EXPECT_TRUE(TestBit(battle->summonedUnits, u->lootOwner));
        // The parameters are the template's with the one state for both of its draws.
        UNIT_PARAM expected;
        u32 both = draw;
        MakeUnitParamFromTemplate(expected, g_entryManager.Record(static_cast<i32>(index)), nullptr, nullptr, &both,
                                  &both);
        EXPECT_EQ(u->param.derived[0], expected.derived[0]);
        EXPECT_EQ(u->param.nameId, expected.nameId);
    }
    // An effect entry's bit 0 summons for the actor's side.
    for (int i = 2; i < BattleUnitCount; ++i)
        battle->units[i].Reset(battle.get());
    battle->forceSpawned[2] = 0;
    ActionResult r;
    InitActionResult(r);
    r.actorIndex = 1;
    r.targetIndex = -1;
    r.targetX = 6;
    r.targetY = 6;
    ActionEffectEntry entry;
    entry.entryFlags = 0x01;
    ApplyEffectEntry(r, entry, ActionExecEnv{battle.get(), &random, nullptr, nullptr, 0}, false);
    EXPECT_EQ(battle->units[2].inUse, 1);
    EXPECT_EQ(battle->units[2].cell, (PackedCell{6, 6}));
    EXPECT_EQ(battle->forceSpawned[2], 1);

    std::memcpy(g_entryManager.records, saved->records, sizeof saved->records);
    g_entryManager.count = saved->count;
}

} // namespace
