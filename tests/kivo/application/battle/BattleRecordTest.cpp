#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/EventTrigger.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class BattleRecordTest : public battle_test::BattleTest {
protected:
    // A battle set up by an earlier case leaves its trigger state rule installed.
    void SetUp() override {
        BattleTest::SetUp();
        SetTriggerStateRule(nullptr);
    }
    void TearDown() override {
        SetTriggerStateRule(nullptr);
        g_battleMapMetrics = BattleMapMetrics{};
        BattleTest::TearDown();
    }
};

TEST_F(BattleRecordTest, MapSizeAndCellPositionsComeFromTheCurrentBattle) {
    EXPECT_EQ(GetMapSize(), 0); // no battle
    CurrentBattle battle;
    battle->mapSize = static_cast<u16>(12 | (9 << 8));
    EXPECT_EQ(GetMapSize(), 0x090C);
    EXPECT_EQ(battle->MapWidth(), 12u);
    EXPECT_EQ(battle->MapHeight(), 9u);
    EXPECT_TRUE(battle->InsideMap(11, 8));
    EXPECT_FALSE(battle->InsideMap(12, 0));
    EXPECT_FALSE(battle->InsideMap(0, -1));

    g_battleMapMetrics.cellWidth = 2.0f;
    g_battleMapMetrics.cellDepth = 3.0f;
    battle->grid.cells[CellIndex(4, 5)].height = 6;
    const Vec4 p = GridToWorld(4, 5);
    EXPECT_FLOAT_EQ(p.x, 9.0f);
    EXPECT_FLOAT_EQ(p.y, 6 * 0.40824896f);
    EXPECT_FLOAT_EQ(p.z, 16.5f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
    EXPECT_FLOAT_EQ(GridToWorld(40, 5).y, 0.0f); // outside the grid: no height
}

// An object that reports a fixed height.
class TallObject : public OBJECT {
public:
    explicit TallObject(int h) : h_(h) {}
    int GetHeight() const override { return h_; }

private:
    int h_;
};

TEST_F(BattleRecordTest, ACellTopIsRaisedByThreeUnitsOrByTheTallerObjectOnIt) {
    CurrentBattle battle;
    g_battleMapMetrics.heightUnit = 0.5f;
    battle->grid.cells[CellIndex(2, 2)].height = 2;
    const f32 ground = 2 * MapHeightStep;
    TallObject low(3), tall(9);
    struct Case {
        OBJECT* object;
        f32 expected;
    };
    const Case cases[] = {{nullptr, ground + 1.5f}, {&low, ground + 1.5f}, {&tall, ground + 4.5f}};
    for (const Case& c : cases) {
        battle->Cell(2, 2).occupant = c.object;
        const Vec4 top = GetCellTopPosition(battle.get(), {2, 2});
        EXPECT_FLOAT_EQ(top.y, c.expected);
        EXPECT_FLOAT_EQ(top.x, 2.5f);
        EXPECT_FLOAT_EQ(top.z, 2.5f);
    }
    EXPECT_FLOAT_EQ(GetCellTopPosition(nullptr, {2, 2}).y, 0.0f * MapHeightStep + 1.5f);
}

TEST_F(BattleRecordTest, TurnEntriesSortByValueThenBySideIndex) {
    CurrentBattle battle;
    for (int i = 0; i < 4; ++i)
        battle->units[i].sideIndex = static_cast<u8>(10 - i);
    TurnEntry list[] = {{&battle->units[0], 5},
                        {&battle->units[1], -3},
                        {&battle->units[2], 5},
                        {&battle->units[3], 5},
                        {&battle->units[0], 2}};
    std::qsort(list, 5, sizeof(TurnEntry), CompareTurnEntries);
    const i32 values[] = {-3, 2, 5, 5, 5};
    const u8 sides[] = {9, 10, 7, 8, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].sortValue, values[i]) << i;
        EXPECT_EQ(list[i].unit->sideIndex, sides[i]) << i;
    }
    const TurnEntry a{&battle->units[0], 1}, b{&battle->units[0], 1};
    EXPECT_EQ(CompareTurnEntries(&a, &b), 0);
    const TurnEntry big{&battle->units[0], 0x7FFFFFFF}, small{&battle->units[0], -0x7FFFFFFF};
    EXPECT_GT(CompareTurnEntries(&big, &small), 0);
    EXPECT_LT(CompareTurnEntries(&small, &big), 0);
}

struct Trigger {
    TriggerCondition condition;
    TriggerCheckEntry entry;
};

class TriggerTest : public BattleRecordTest {
protected:
    void Run(u8 kind, u16 threshold, bool second, const TriggerStateRecord& counters, bool expected) {
        battle->triggerCounters = counters;
        battle->eventCount = 0;
        TriggerCondition cond{kind, 0, threshold};
        TriggerCheckEntry entries[2] = {{0, nullptr, 0}, {0, &cond, 0}};
        TriggerList list{entries, 2, {}};
        EventTriggerChecksA(list);
        if (second) EventTriggerChecksB(list, TriggerCheckBArgs{5, 0});
        EXPECT_EQ(entries[1].satisfied, expected ? 1 : 0) << "kind " << int(kind) << " threshold " << threshold;
        ASSERT_EQ(battle->eventCount, expected ? 1u : 0u) << "kind " << int(kind);
        if (expected) {
            EXPECT_EQ(battle->events[0], 2); // entry index + 1
        }
    }
    CurrentBattle battle;
};

TEST_F(TriggerTest, TheFirstCheckComparesTheCounters) {
    TriggerStateRecord s;
    s.counterA = 5;
    s.counterB = -1;
    s.counterC = 7;
    s.zeroWord = 0;
    s.counterD = 3;
    s.counterE = 40000;
    s.gateFlag = 0;
    s.openFlag = 0;
    s.limitValue = 0;
    struct Case {
        u8 kind;
        u16 threshold;
        bool expected;
    };
    const Case cases[] = {
        {3, 5, true},  {3, 6, false},  {4, 0, false}, // a negative counter never reaches a threshold
        {5, 7, true},  {6, 99, true},  {8, 40000, true}, {8, 40001, false}, // unsigned
        {11, 3, true}, {11, 4, false}, {2, 0, false},    {1, 0, false},     {7, 0, false},
        {9, 0, false}, {10, 0, false}, {13, 0, false}, // not looked up
        {0, 0, false}, {12, 0, false}, {14, 0, false},   {15, 0, false},    {200, 0, false},
    };
    for (const Case& c : cases)
        Run(c.kind, c.threshold, false, s, c.expected);
    s.zeroWord = 1;
    Run(6, 0, false, s, false);
}

TEST_F(TriggerTest, TheSecondCheckReadsTheFlagsTheLimitAndTheCount) {
    TriggerStateRecord s;
    s.limitValue = 10;
    struct Case {
        u8 kind;
        u16 threshold;
        u8 gate;
        u8 open;
        bool expected;
    };
    const Case cases[] = {
        {9, 0, 1, 0, true},   {9, 0, 0, 1, false},   {10, 0, 0, 1, true}, {10, 0, 1, 0, false},
        {14, 11, 0, 0, true}, {14, 10, 0, 0, false}, {13, 5, 0, 0, true}, {13, 4, 0, 0, false},
        {13, 6, 0, 0, true},  {7, 0, 0, 0, false},   {1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        s.gateFlag = c.gate;
        s.openFlag = c.open;
        Run(c.kind, c.threshold, true, s, c.expected);
    }
}

TEST_F(TriggerTest, SatisfiedEntriesAreSkippedOnLaterPasses) {
    TriggerCondition cond{3, 0, 1};
    TriggerCheckEntry entries[3] = {{0, &cond, 0}, {0, &cond, 1}, {0, &cond, 0}};
    TriggerList list{entries, 3, {}};
    battle->triggerCounters.counterA = 1;
    EXPECT_EQ(EventTriggerChecksA(list), 2);
    EXPECT_EQ(EventTriggerChecksA(list), 0);
    ASSERT_EQ(battle->eventCount, 2u);
    EXPECT_EQ(battle->events[0], 1);
    EXPECT_EQ(battle->events[1], 3);
    EXPECT_EQ(list.state.counterA, 1); // refilled from the battle
}

TEST_F(TriggerTest, AbilityTriggersLookAtTheFirstGroupsFourAbilityValues) {
    GameDataWriter w;
    w.table(70, 4).setU8(6, 0, 42); // trigger row 6 names ability value 42
    LoadGameData(w);
    TriggerCondition cond{12, 0, 1};
    TriggerCheckEntry entry{6, &cond, 0};
    TriggerList list{&entry, 1, {}};

    battle->units[12].param.abilities.slots[0].id = 42; // second group: not looked at
    battle->units[3].param.abilities.slots[4].id = 42;  // fifth slot: not looked at
    EventTriggerChecksB(list, {});
    EXPECT_EQ(entry.satisfied, 0);
    battle->units[11].param.abilities.slots[3].id = 42;
    EventTriggerChecksB(list, {});
    EXPECT_EQ(entry.satisfied, 1);

    // Another threshold goes through the table, which has no check for kind 12.
    TriggerCondition other{12, 0, 2};
    TriggerCheckEntry second{6, &other, 0};
    TriggerList list2{&second, 1, {}};
    EventTriggerChecksB(list2, {});
    EXPECT_EQ(second.satisfied, 0);
}

TEST_F(TriggerTest, TheBattleStatesOwnKindsGoThroughItsRule) {
    GameDataWriter w;
    w.table(70, 4).setU8(2, 0, 77);
    LoadGameData(w);
    static std::vector<std::pair<int, int>> seen;
    seen.clear();
    SetTriggerStateRule([](int table, const TriggerCheckEntry& e, u8 rowByte, const TriggerStateRecord&) {
        seen.push_back({table * 100 + e.condition->kind, rowByte});
        return e.condition->kind != 12;
    });
    TriggerCondition kinds[] = {{0, 0, 0}, {12, 0, 0}, {14, 0, 0}, {1, 0, 0}};
    TriggerCheckEntry entries[4];
    for (int i = 0; i < 4; ++i)
        entries[i] = {2, &kinds[i], 0};
    TriggerList list{entries, 4, {}};
    EventTriggerChecksA(list);
    EventTriggerChecksB(list, {});
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 77}, {12, 77}, {14, 77}, {101, 77}}));
    EXPECT_EQ(entries[0].satisfied, 1);
    EXPECT_EQ(entries[1].satisfied, 0);
    EXPECT_EQ(entries[2].satisfied, 1);
    EXPECT_EQ(entries[3].satisfied, 1);
}

TEST_F(BattleRecordTest, TheEventQueueRefusesPostsWhenFull) {
    CurrentBattle battle;
    for (u32 i = 0; i < Battle::EventQueueSize; ++i)
        EXPECT_TRUE(battle->PostEvent(static_cast<u16>(i)));
    EXPECT_FALSE(battle->PostEvent(99));
    EXPECT_EQ(battle->eventCount, Battle::EventQueueSize);
}

TEST_F(BattleRecordTest, TheManagerBuildsThreeRecordsInTheBattleAreaAndFreesThem) {
    BattleManager m;
    m.Initialize();
    ASSERT_EQ(m.initialized, 1);
    ASSERT_NE(m.battles, nullptr);
    EXPECT_NE(ks::memory::GetAreaPool(Ov::Memory::MS_BATTLE)->findOwner(m.battles), nullptr);
    for (int i = 0; i < BattleManager::BattleCount; ++i) {
        EXPECT_EQ(m.battles[i].units[29].inUse, 0);
        EXPECT_EQ(m.battles[i].mapObjects[109].IsMapObject(), 1);
        EXPECT_EQ(m.battles[i].objects.count, 170u); // map objects and dropped items
    }
    m.battles[0].result = 7;
    g_entryManager.resources.ReadGraphic(4, 5);
    m.Finalize();
    EXPECT_EQ(g_entryManager.resources.GraphicCount(), 0u);
    EXPECT_EQ(m.initialized, 0);
    EXPECT_EQ(m.battles, nullptr);
    EXPECT_EQ(m.battleResult, 7u);
}

} // namespace
