#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/WaitTime.h"
#include "kivo/application/battle/job/BattleRootJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// Constants: MP period 50 (28) or 20 with ability 157 (30); MP gain 5 (128) plus 3 per card 12
// (207); HP regeneration 10% of the maximum (204) spread 0 (205) every 100 ticks (206);
// postponed reinforcements wait 77 (27). Classes 1-3 give equipment sums 30, 50 and 70.
class WaitTimeTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        LoadData(50, 100);
        battle->mapSize = 8 | 8 << 8;
        battle->grid.size = battle->mapSize;
    }
    void LoadData(i32 mpPeriod, i32 hpPeriod) {
        GameDataWriter w;
        auto& c = w.table(54, 4);
        c.ensureRows(210);
        c.setI32(27, 0, 77);
        c.setI32(28, 0, mpPeriod);
        c.setI32(30, 0, 20);
        c.setI32(128, 0, 5);
        c.setI32(207, 0, 3);
        c.setI32(204, 0, 10);
        c.setI32(206, 0, hpPeriod);
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU16(1, 64, 30);
        classes.setU16(2, 64, 50);
        classes.setU16(3, 64, 70);
        LoadGameData(w);
    }
    UNIT& Unit(u32 slot, u16 wait, u8 classId = 1) {
        UNIT& u = battle->units[slot];
        u.Reset(battle.get());
        u.inUse = 1;
        u.slot = static_cast<u8>(slot);
        u.param.classId = classId;
        u.param.equipSum = wait;
        u.param.derived[0] = 100;
        u.param.derived[1] = 100;
        u.param.pool0 = 50;
        return u;
    }

    CurrentBattle battle;
};

TEST_F(WaitTimeTest, TheWaitListHoldsEveryTimedObjectAndUnitAscendingAndStable) {
    std::mt19937 rng(3);
    for (u32 i = 0; i < MapObjectCount; ++i) {
        MAP_OBJECT& m = battle->mapObjects[i];
        m.inUse = 1;
        m.timerKind = 1;
        m.timer = static_cast<u16>(rng() % 20);
    }
    battle->mapObjects[4].timer = 0x8005; // not counting
    battle->mapObjects[5].timerKind = 0;
    for (u32 s = 0; s < BattleUnitCount; ++s)
        Unit(s, static_cast<u16>(rng() % 20));
    battle->units[7].param.withdrawn = 2;
    GiveStatus(battle->units[8], 14); // keeps its wait: listed last
    WaitList list;
    BuildWaitList(*battle, list);
    ASSERT_EQ(list.count, 108u + 29u);
    // Build order: map objects in table order, then units in slot order.
    auto rank = [](i32 id) { return id >= WaitListMapObject ? id - WaitListMapObject : 1000 + id; };
    for (u32 i = 1; i < list.count; ++i) {
        ASSERT_LE(list.entries[i - 1].sortValue, list.entries[i].sortValue);
        if (list.entries[i - 1].sortValue == list.entries[i].sortValue) {
            EXPECT_LT(rank(list.entries[i - 1].id), rank(list.entries[i].id)) << "equal values keep the build order";
        }
    }
    EXPECT_EQ(list.entries[list.count - 1].id, 8);
    EXPECT_EQ(list.entries[list.count - 1].sortValue, NoWaitEvent);
}

TEST_F(WaitTimeTest, AnEmptyListPassesNoTime) {
    WaitList list;
    list.count = 0;
    battle->tickCounter = 5;
    UpdateWtJob* job = BattleStateJob::Create<UpdateWtJob>(battle.get(), list, &battle->random);
    ASSERT_NE(job, nullptr);
    job->Update();
    EXPECT_TRUE(job->IsFinished());
    EXPECT_EQ(battle->totalTicks, 0u);
    EXPECT_EQ(battle->tickCounter, 5);
    delete job;
}

TEST_F(WaitTimeTest, AdvancingAUnitRegeneratesByPeriod) {
    UNIT& u = Unit(0, 200);
    u.param.pool1 = 0;
    u32 state = 0;
    AdvanceUnitWait(u, 120, &state, 1);
    EXPECT_EQ(u.param.equipSum, 80);
    EXPECT_EQ(u.param.pool1, 10); // two gains of 5
    EXPECT_EQ(u.mpRegenCarry, 20);
    EXPECT_EQ(state, 0u); // no card 11: nothing drawn

    // Card 12 adds to each gain; ability 157 shortens the period when usable.
    u.param.ring.entries[0] = 12;
    u.param.ring.tail = 1;
    u.mpRegenCarry = 0;
    AdvanceUnitWait(u, 50, &state, 1);
    EXPECT_EQ(u.param.pool1, 18);

    // Card 11: one draw on every advance, even when no heal falls due.
    u.param.ring.entries[1] = 11;
    u.param.ring.tail = 2;
    AdvanceUnitWait(u, 10, &state, 1);
    u32 expect = 0;
    BattleRandom(&expect);
    EXPECT_EQ(state, expect);
    EXPECT_EQ(u.param.pool0, 50);
    EXPECT_EQ(u.hpRegenCarry, 10);
    AdvanceUnitWait(u, 90, &state, 1);
    EXPECT_EQ(u.param.pool0, 60); // 10% of 100 once
    EXPECT_EQ(u.hpRegenCarry, 0);

    // Status 14 keeps the wait and gains nothing.
    GiveStatus(u, 14);
    const u16 wait = u.param.equipSum, mp = u.param.pool1;
    AdvanceUnitWait(u, 50, &state, 1);
    EXPECT_EQ(u.param.equipSum, wait);
    EXPECT_EQ(u.param.pool1, mp);
}

TEST_F(WaitTimeTest, ZeroPeriodsFromTheGameDataGainNothing) {
    LoadData(0, 0);
    UNIT& u = Unit(0, 200);
    u.param.ring.entries[0] = 11;
    u.param.ring.tail = 1;
    u.param.pool1 = 7;
    u32 state = 0;
    AdvanceUnitWait(u, 120, &state, 1);
    EXPECT_EQ(u.param.pool1, 7);
    EXPECT_EQ(u.param.pool0, 50);
    EXPECT_EQ(u.param.equipSum, 80);
}

TEST_F(WaitTimeTest, DueUnitsActInSlotOrderAndReinforcementsEnterOnFreeCells) {
    Unit(3, 0);
    Unit(1, 0);
    Unit(2, 5);
    EXPECT_EQ(ChooseNextActingUnit(*battle, nullptr, nullptr, 0, nullptr), &battle->units[1]);
    battle->units[1].param.equipSum = 9;
    EXPECT_EQ(ChooseNextActingUnit(*battle, nullptr, nullptr, 0, nullptr), &battle->units[3]);
    battle->units[3].param.equipSum = 9;
    EXPECT_EQ(ChooseNextActingUnit(*battle, nullptr, nullptr, 0, nullptr), nullptr);

    // A reinforcement with its countdown run out and every entry cell taken waits again.
    battle->units[1].cell = PackedCell{4, 4};
    UNIT& r = Unit(6, 0);
    r.param.withdrawn = 1;
    const EntryCell cells[2] = {{PackedCell{4, 4}, 1}, {PackedCell{5, 4}, 2}};
    u32 state = 0;
    bool arrived = true;
    EXPECT_EQ(ChooseNextActingUnit(*battle, &state, cells, 1, &arrived), nullptr);
    EXPECT_FALSE(arrived);
    EXPECT_EQ(r.param.equipSum, 77);
    EXPECT_EQ(r.param.withdrawn, 1);
    EXPECT_EQ(state, 0u);

    r.param.equipSum = 0;
    r.entryCountdown = 0;
    EXPECT_EQ(ChooseNextActingUnit(*battle, &state, cells, 2, &arrived), &r);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(r.cell, (PackedCell{5, 4}));
    EXPECT_EQ(r.param.withdrawn, 0);
    EXPECT_NE(state, 0u); // the free entry was drawn

    // A countdown still running gives a new wait and counts down.
    UNIT& later = Unit(7, 0, 2);
    later.param.withdrawn = 1;
    later.entryCountdown = 2;
    r.param.equipSum = 9;
    EXPECT_EQ(ChooseNextActingUnit(*battle, &state, cells, 2, nullptr), nullptr);
    EXPECT_EQ(later.entryCountdown, 1);
    EXPECT_EQ(later.param.equipSum, 50);
}

TEST_F(WaitTimeTest, MapObjectTimersCountDownAndExpire) {
    MAP_OBJECT m;
    m.timer = 10;
    m.timerFlag = 1;
    CountDownMapObjectTimer(m, 4);
    EXPECT_EQ(m.timer, 6);
    EXPECT_EQ(m.expired, 0);
    CountDownMapObjectTimer(m, 9);
    EXPECT_EQ(m.timer, 0);
    EXPECT_EQ(m.expired, 1);
    EXPECT_EQ(m.timerFlag, 0);
}

TEST_F(WaitTimeTest, TimersFinishOnTheirLastFrame) {
    for (i32 n : {0, 1, 5, 60}) {
        SCOPED_TRACE(n);
        TimerJob* t = BattleStateJob::Create<TimerJob>(n);
        i32 frames = 0;
        do {
            t->Update();
            ++frames;
        } while (!t->IsFinished() && frames < 100);
        EXPECT_EQ(frames, n == 0 ? 1 : n);
        delete t;
    }
}

TEST_F(WaitTimeTest, LanesAreChosenByFewestStartsThenLowestNumber) {
    for (u32 i = 0; i < TurnLaneCount; ++i)
        battle->lanes[i].starts = 3;
    battle->lanes[9].starts = 1;
    battle->lanes[4].starts = 1;
    EXPECT_EQ(ChooseIdleLane(*battle), 4);
    battle->lanes[2].jobs.Push(BattleStateJob::Create<TimerJob>(5));
    EXPECT_EQ(ChooseIdleLane(*battle), -1); // a busy lane: nothing starts
    battle->lanes[2].ClearJobs();
    StartLane(*battle, 4, true);
    EXPECT_EQ(battle->lanes[4].starts, 2u);
    EXPECT_EQ(battle->lanes[4].jobs.count, 1u); // resume: no wait-time job
    EXPECT_EQ(ChooseIdleLane(*battle), -1);
    battle->lanes[4].ClearJobs();
    EXPECT_EQ(ChooseIdleLane(*battle), 9);
    StartLane(*battle, 9, false);
    EXPECT_EQ(battle->lanes[9].jobs.count, 2u);
}

TEST_F(WaitTimeTest, AHeadlessBattleHandsTurnsOverInWaitTimeOrder) {
    // Computer-controlled units: their turns end without waiting for input.
    Unit(0, 30, 1).param.blockCHead = 1;
    Unit(1, 50, 2).param.blockCHead = 1;
    Unit(2, 70, 3).param.blockCHead = 1;
    battle->cameraSkip = 1; // nothing moves the camera here: its waits hold at once
    ResetBattleJobStack(*battle);
    std::vector<int> turns;
    const UNIT* last = nullptr;
    for (int frame = 0; frame < 600 && turns.size() < 9; ++frame) {
        battle->jobRoot.Update();
        if (battle->actingUnit != nullptr && battle->actingUnit != last) turns.push_back(battle->actingUnit->slot);
        last = battle->actingUnit;
        if (battle->actingUnit == nullptr) last = nullptr;
    }
    // Due at 30 60 90 120 150 (slot 0), 50 100 150 (slot 1), 70 140 (slot 2); slot order on 150.
    const std::vector<int> want = {0, 1, 0, 2, 0, 1, 0, 2, 0};
    EXPECT_EQ(turns, want);
    EXPECT_EQ(battle->totalTicks, 150u);
    EXPECT_EQ(battle->turnCounter, 9);
    EXPECT_FALSE(battle->jobRoot.IsFinished());
}

} // namespace
