#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "BattleTestSupport.h"
#include "kivo/application/ai/AiFrontline.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/job/FrontlineJobs.h"
#include "kivo/application/core/BackgroundTask.h"
#include "ov/threading/KestoThreadManager.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;

namespace {

// An open 8 x 8 map; every unit on it is in the unit grid.
class AiFrontlineTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        work = std::make_unique<FrontlineWork>();
    }
    UNIT& Place(int slot, int side, PackedCell cell, u16 hp = 100, u16 maxHp = 100) {
        UNIT& u = battle.Field(slot, side);
        u.param.derived[0] = maxHp;
        u.param.pool0 = hp;
        u.SetGridPosition(cell);
        battle->objects.Add(&u);
        battle->grid.Rebuild(battle->objects);
        return u;
    }
    void Analyse(const UNIT& unit) { AnalyseFrontline(*battle, unit, battle->grid, DefaultFrontlineParams, *work); }
    bool OnUnit(PackedCell c) {
        for (const UNIT& u : battle->units)
            if (u.inUse != 0 && u.cell == c) return true;
        return false;
    }
    // The map holds exactly the result.
    void ExpectMapMatchesResult() {
        u8 expected[FrontlineCellCount] = {};
        for (i32 i = 0; i < battle->frontline.count; ++i) {
            const FrontlineEntry& e = battle->frontline.entries[i];
            expected[e.cell.y * 32u + e.cell.x] = static_cast<u8>(e.value);
        }
        for (u32 i = 0; i < FrontlineCellCount; ++i)
            ASSERT_EQ(battle->frontlineMap[i], expected[i]) << i;
    }

    CurrentBattle battle;
    std::unique_ptr<FrontlineWork> work;
};

TEST_F(AiFrontlineTest, AUnitWithoutAnEnemySideLeavesAnEmptyFrontline) {
    UNIT& loner = Place(0, 0, PackedCell{1, 1});
    Place(1, 2, PackedCell{5, 5});
    battle->frontline.count = 5;
    battle->frontlineMap[40] = 9;
    Analyse(loner);
    EXPECT_EQ(battle->frontline.count, 0);
    for (u8 v : battle->frontlineMap)
        ASSERT_EQ(v, 0);
}

TEST_F(AiFrontlineTest, EvenSidesHoldTheFrontWithValueTen) {
    UNIT& a = Place(0, 1, PackedCell{1, 3});
    Place(1, 2, PackedCell{6, 3});
    Analyse(a);
    ASSERT_GT(battle->frontline.count, 0);
    bool middle = false;
    for (i32 i = 0; i < battle->frontline.count; ++i) {
        const FrontlineEntry& e = battle->frontline.entries[i];
        EXPECT_EQ(e.value, 10);
        EXPECT_FALSE(OnUnit(e.cell));
        EXPECT_LT(e.cell.x, 8);
        EXPECT_LT(e.cell.y, 8);
        // The front lies between the two; the held band reaches two cells either side.
        EXPECT_GE(e.cell.x, 1);
        EXPECT_LE(e.cell.x, 6);
        middle = middle || e.cell == PackedCell{3, 3} || e.cell == PackedCell{4, 3};
    }
    EXPECT_TRUE(middle);
    ExpectMapMatchesResult();
}

TEST_F(AiFrontlineTest, ASideBehindRalliesInTheOneToHundredBand) {
    // Side 1 has lost half its hit points: it is behind and its values lean to its leader.
    UNIT& a = Place(0, 1, PackedCell{1, 1}, 50);
    Place(1, 1, PackedCell{1, 6}, 50);
    battle->units[1].param.variantFlags = 0x80; // the leader
    Place(2, 2, PackedCell{6, 3});
    Analyse(a);
    ASSERT_GT(battle->frontline.count, 0);
    i32 top = 0;
    for (i32 i = 0; i < battle->frontline.count; ++i) {
        const FrontlineEntry& e = battle->frontline.entries[i];
        EXPECT_GE(e.value, 1);
        EXPECT_LE(e.value, 100);
        EXPECT_FALSE(OnUnit(e.cell));
        if (e.value > top) top = e.value;
    }
    EXPECT_GE(top, 90);
    ExpectMapMatchesResult();
}

TEST_F(AiFrontlineTest, SideSharesAndLeaders) {
    Place(0, 1, PackedCell{0, 0}, 30, 0); // no maximum: the side counts 0 %
    Place(1, 2, PackedCell{1, 0}, 25, 100);
    Place(2, 2, PackedCell{2, 0}, 50, 100);
    Place(3, 2, PackedCell{3, 0});
    EXPECT_EQ(GetSideHpPercent(battle->units, 1), 0);
    EXPECT_EQ(GetSideHpPercent(battle->units, 2), 58);
    EXPECT_EQ(GetSideHpPercent(battle->units, 3), 0);

    EXPECT_EQ(GetSideLeader(battle->units, 2), &battle->units[1]); // none flagged: the lowest slot
    battle->units[3].param.variantFlags = 0x80;
    EXPECT_EQ(GetSideLeader(battle->units, 2), &battle->units[3]);
    battle->units[3].param.withdrawn = 2; // off the field
    EXPECT_EQ(GetSideLeader(battle->units, 2), &battle->units[1]);
    EXPECT_EQ(GetSideLeader(battle->units, 3), nullptr);

    FrontlineResult r;
    r.count = 3;
    r.entries[0] = {PackedCell{1, 0}, 300};
    r.entries[1] = {PackedCell{2, 1}, -4};
    r.entries[2] = {PackedCell{3, 2}, 42};
    u8 map[FrontlineCellCount];
    std::fill(std::begin(map), std::end(map), u8{7});
    FrontlineResultToMap(r, map);
    EXPECT_EQ(map[1], 255);
    EXPECT_EQ(map[32 + 2], 0);
    EXPECT_EQ(map[64 + 3], 42);
    EXPECT_EQ(map[5], 0);
}

TEST_F(AiFrontlineTest, TheTurnStartAnalysesOnSlotTwoAndWaitsForIt) {
    Ov::Threading::Kesto::KestoThreadManager threads;
    ASSERT_TRUE(CreateBackgroundTasks());
    UNIT& a = Place(0, 1, PackedCell{1, 3});
    Place(1, 2, PackedCell{6, 3});
    Analyse(a);
    const FrontlineResult expected = battle->frontline;
    ASSERT_GT(expected.count, 0);
    auto expectResult = [&](const char* what) {
        ASSERT_EQ(battle->frontline.count, expected.count) << what;
        for (i32 i = 0; i < expected.count; ++i) {
            EXPECT_EQ(battle->frontline.entries[i].cell, expected.entries[i].cell) << what;
            EXPECT_EQ(battle->frontline.entries[i].value, expected.entries[i].value) << what;
        }
    };
    battle->frontline.count = 0;
    {
        std::unique_ptr<UpdateBattleFrontlineJob> job(
            BattleStateJob::Create<UpdateBattleFrontlineJob>(battle.get(), &a));
        ASSERT_NE(job, nullptr);
        job->Update();
        EXPECT_EQ(job->posted, 1);
        for (int i = 0; i < 5000 && job->done.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(job->IsFinished()); // not in the frame of its post
        job->Update();
        EXPECT_EQ(job->state, 2u);
        expectResult("after the job's frames");
    }
    // Destroyed while running: the job waits for its analysis first.
    battle->frontline.count = 0;
    std::unique_ptr<UpdateBattleFrontlineJob> job(BattleStateJob::Create<UpdateBattleFrontlineJob>(battle.get(), &a));
    ASSERT_NE(job, nullptr);
    job->Update();
    job.reset();
    expectResult("after destruction");
    DestroyBackgroundTasks();
}

} // namespace
