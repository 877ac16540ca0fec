#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <memory>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/application/result/UnitLevelUp.h"
#include "kivo/application/unit/AbilityAvailability.h"
#include "writers/GameDataWriter.h"
#include "writers/SystemDataWriter.h"

namespace {

using namespace Kivo::Application;

// Levels need 100 points per level (level 2: 100, level 3: 200, ...); level-gap weights 0, 10,
// 20, 255 (row 3 is the last one read); point bonus 7 per participant; the boost row for cap 5
// makes spell 1001 (worth 40) for 100 pool. Variables 2178 (level cap) and 2181 are bytes 0
// and 1.
class ResultComputeTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        result_test::WriteLevelTable(w, 40);
        auto& weights = w.table(LevelGapWeightTableWord, 4);
        weights.ensureRows(5);
        for (u32 r = 0; r < 5; ++r)
            weights.setU8(r, 0, static_cast<u8>(r == 3 ? 255 : r * 10));
        weights.setCount(4);
        w.table(PointBonusTableWord, 4).ensureRows(24);
        w.table(PointBonusTableWord, 4).setI32(23, 0, 7);
        auto& boost = w.table(BoostConversionTableWord, 8);
        boost.ensureRows(6);
        boost.setU16(5, 0, 1001);
        boost.setI32(5, 4, 100);
        boost.setCount(6);
        auto& spells = w.table(15, 64);
        spells.ensureRows(2);
        spells.setU16(1, 8, 40);
        spells.setU8(1, 53, 100);
        LoadGameData(w);
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(2178, kivo::tools::byteVariable(0));
        vars.setVariable(2181, kivo::tools::byteVariable(1));
        LoadVariables(vars);
        std::fill(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size, 0);
        LevelCaps.first = 5;
        SetVariable(GameFlagWorkStore(), 2178, 5);
        std::memset(static_cast<void*>(&g_army), 0, sizeof(g_army));
        g_gameProgress = GAME_PROGRESS{};
        accounts = std::make_unique<ArmyResultState>();
        records = std::make_unique<BattleResultRecords>();
        SetBattleResultServices({});
    }
    void TearDown() override {
        SetBattleResultServices({});
        battle_test::BattleTest::TearDown();
    }

    // A side-1 unit in slot `slot` for roster entry `roster` at `level` with the level's points.
    UNIT& Member(int slot, int roster, int level) {
        UNIT& u = battle.Field(slot, 1);
        u.param.rosterIndex = static_cast<i8>(roster);
        u.param.level = static_cast<u8>(level);
        ARMY_UNIT_SLOT& entry = g_army.roster[roster];
        entry.inUse = 1;
        entry.param = u.param;
        entry.points = LevelPoints(level);
        return u;
    }
    BattleResultInput Input(bool cleared) {
        BattleResultInput in;
        in.battle = battle.get();
        in.army = &g_army;
        in.accounts = accounts.get();
        in.logs = &logs;
        in.stage = &stage;
        in.flags = GameFlagWorkStore();
        in.cleared = cleared;
        return in;
    }
    BattleExperienceRecord Record(i32 experience) {
        BattleExperienceRecord r;
        r.units = battle->units;
        r.experience = experience;
        r.levelCap = 5;
        return r;
    }

    kivo::tools::GameDataWriter w;
    battle_test::CurrentBattle battle;
    std::unique_ptr<ArmyResultState> accounts;
    std::unique_ptr<BattleResultRecords> records;
    BattleResultLogs logs;
    StageResultInfo stage;
};

TEST_F(ResultComputeTest, ExperienceSharesFollowTheLevelGapWeights) {
    // Cap 5: level 4 (gap 1, weight 10), level 2 (gap 3, weight 255), level 1 (gap 4 reads the
    // last row read, 3: weight 255), level 5 at the cap takes no part; one guest takes a per-unit share.
    Member(0, 10, 4);
    Member(1, 11, 2);
    Member(2, 12, 1);
    Member(3, 13, 5);
    UNIT& guest = battle.Field(4, 1);
    guest.stateByte = 0x20;
    battle.Field(5, 2); // the other side counts for nothing
    const ResultUnitList list = BattleResultRecords::BuildUnitList(battle->units, 0);
    ASSERT_EQ(list.count, 4u);
    EXPECT_EQ(BattleResultRecords::CountBattleSides(battle->units), (1u << 16) | 5u);

    records->DistributeExperience(Record(600), list, 300, 100);
    const ExperienceDistribution& d = records->experience;
    EXPECT_EQ(d.poolIn, 100);
    EXPECT_EQ(d.total, 1000);
    EXPECT_EQ(d.guestCount, 1);
    EXPECT_EQ(d.perUnitShare, 200);
    EXPECT_EQ(d.rosterAmount, 800);
    EXPECT_EQ(d.share[10], 800 * 10 / 520);
    EXPECT_EQ(d.share[11], 800 * 255 / 520);
    EXPECT_EQ(d.share[12], 800 * 255 / 520);
    EXPECT_EQ(d.share[13], 0);
    EXPECT_EQ(d.leftover, 800 - d.share[10] - d.share[11] - d.share[12]);
}

TEST_F(ResultComputeTest, ExperienceEdgeCases) {
    const i32 big = 0x7FFFFF00;
    struct Case {
        const char* name;
        int levelA, levelB;
        i32 experience;
        i32 wantShareA, wantShareB, wantLeftover;
    } cases[] = {
        // Both at the cap: nobody takes part and the whole amount is left over.
        {"all at cap", 5, 5, 400, 0, 0, 400},
        // Weights 255 and 10: amount x 255 needs 64 bits.
        {"amount near 2^31", 2, 4, big, static_cast<i32>(i64{big} * 255 / 265), static_cast<i32>(i64{big} * 10 / 265),
         big - static_cast<i32>(i64{big} * 255 / 265) - static_cast<i32>(i64{big} * 10 / 265)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < BattleUnitCount; ++i)
            battle->units[i].inUse = 0;
        Member(0, 20, c.levelA);
        Member(1, 21, c.levelB);
        const ResultUnitList list = BattleResultRecords::BuildUnitList(battle->units, 0);
        records->DistributeExperience(Record(c.experience), list, 0, 0);
        EXPECT_EQ(records->experience.share[20], c.wantShareA);
        EXPECT_EQ(records->experience.share[21], c.wantShareB);
        EXPECT_EQ(records->experience.leftover, c.wantLeftover);
    }
}

TEST_F(ResultComputeTest, ZeroTotalWeightSharesNothing) {
    kivo::tools::GameDataWriter zero = w;
    auto& weights = zero.table(LevelGapWeightTableWord, 4);
    for (u32 r = 0; r < 5; ++r)
        weights.setU8(r, 0, 0);
    LoadGameData(zero);
    Member(0, 1, 2);
    Member(1, 2, 3);
    const ResultUnitList list = BattleResultRecords::BuildUnitList(battle->units, 0);
    records->DistributeExperience(Record(500), list, 0, 0);
    EXPECT_EQ(records->experience.rosterAmount, 500);
    EXPECT_EQ(records->experience.share[1], 0);
    EXPECT_EQ(records->experience.share[2], 0);
    EXPECT_EQ(records->experience.leftover, 0);
}

TEST_F(ResultComputeTest, PointSharesWithAndWithoutTheClearBonus) {
    Member(0, 1, 2);
    Member(1, 2, 2);
    UNIT& taken = Member(2, 3, 2);
    taken.param.withdrawn = 2; // counts only in battle mode 1
    struct Case {
        const char* name;
        u8 mode;
        bool notCleared;
        u8 noBonus;
        i32 wantTotal, wantEach, wantRemainder;
    } cases[] = {
        {"cleared", 0, false, 0, 5 + 30 + 2 * 7, (5 + 30 + 14) / 2, (5 + 30 + 14) % 2},
        {"not cleared", 0, true, 0, 35, 17, 1},
        {"stage forbids the bonus", 0, false, 1, 35, 17, 1},
        {"battle mode 1 counts the removed unit", 1, false, 0, 35 + 21, 56 / 3, 56 % 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage.noPointBonus = c.noBonus;
        records->DistributePoints(battle->units, c.mode, c.notCleared, stage, 5, 30);
        EXPECT_EQ(records->points.carriedIn, 5);
        EXPECT_EQ(records->points.total, c.wantTotal);
        EXPECT_EQ(records->points.share[0], c.wantEach);
        EXPECT_EQ(records->points.share[2], c.mode == 1 ? c.wantEach : 0);
        EXPECT_EQ(records->points.remainder, c.wantRemainder);
    }
}

TEST_F(ResultComputeTest, ClearedBattleSpendsThePoolAndNotClearedSetsItAside) {
    for (bool cleared : {true, false}) {
        SCOPED_TRACE(cleared ? "cleared" : "not cleared");
        std::memset(&g_army, 0, sizeof(g_army));
        for (int i = 0; i < BattleUnitCount; ++i)
            battle->units[i].inUse = 0;
        *accounts = ArmyResultState{};
        records = std::make_unique<BattleResultRecords>();
        accounts->experiencePool = 50;
        stage.clearExperience = 2; // 200
        logs = {};
        logs.baseExperience = 10;
        logs.bonuses.push_back({0, 0, 40, {}, 1});
        logs.bonuses.push_back({0, 0, 1000, {}, 0});
        Member(0, 1, 2);
        Member(1, 2, 2);

        records->ComputeResults(Input(cleared));
        const ResultTotals& t = records->totals;
        if (cleared) {
            // 50 pool + 200 stage + 10 base + 40 achieved bonus, shared equally.
            EXPECT_EQ(records->experience.total, 300);
            EXPECT_EQ(t.bonusExperience, 40);
            EXPECT_EQ(t.experienceWithoutBonuses, 260);
            EXPECT_EQ(records->experience.share[1], 150);
            EXPECT_EQ(t.newPool, 0);
        } else {
            // No stage experience, no achieved bonus; the old pool comes back whole.
            EXPECT_EQ(records->experience.total, 10);
            EXPECT_EQ(t.bonusExperience, 0);
            EXPECT_EQ(records->bonuses[0].achieved, 0);
            EXPECT_EQ(records->experience.share[1], 5);
            EXPECT_EQ(t.newPool, 50);
            EXPECT_EQ(t.experienceTotal, 60);
        }
        EXPECT_EQ(accounts->experiencePool, t.newPool);
        ASSERT_EQ(records->unitResultCount, 2);
        EXPECT_EQ(records->unitResults[0].experienceGained, records->experience.share[1]);
    }
}

TEST_F(ResultComputeTest, LevelCapUnitsTurnThePoolIntoBoostItems) {
    // Both at the cap: the whole amount goes to the pool, which buys boost items at 100 each.
    struct Case {
        i32 pool;
        u16 stockBefore;
        i32 wantCount, wantPool;
        u8 wantToFunds;
        u32 wantMoney;
    } cases[] = {{100, 0, 1, 0, 0, 0},
                 {250, 0, 2, 50, 0, 0},
                 {99, 0, 0, 99, 0, 0},
                 {100, 999, 1, 0, 1, 40},
                 {350, 998, 3, 50, 1, 80}}; // one stocked, two sold at once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        std::memset(&g_army, 0, sizeof(g_army));
        g_gameProgress.lifetimeMoney = 0;
        std::fill(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size, 0);
        SetVariable(GameFlagWorkStore(), 2178, 5);
        *accounts = ArmyResultState{};
        records = std::make_unique<BattleResultRecords>();
        logs = {};
        stage = {};
        accounts->experiencePool = c.pool;
        g_army.stock.spellCount[1] = c.stockBefore;
        Member(0, 1, 5);
        records->ComputeResults(Input(true));
        EXPECT_EQ(records->totals.newPool, c.pool);
        EXPECT_EQ(records->totals.poolAfterConversion, c.wantPool);
        EXPECT_EQ(accounts->experiencePool, c.wantPool);
        if (c.wantCount == 0) {
            EXPECT_TRUE(records->boostItems.empty());
            EXPECT_EQ(records->totals.firstConversion, 0);
            continue;
        }
        ASSERT_EQ(records->boostItems.size(), 1u);
        EXPECT_EQ(records->boostItems[0].itemId, 1001);
        EXPECT_EQ(records->boostItems[0].count, c.wantCount);
        EXPECT_EQ(records->totals.firstConversion, 1);
        EXPECT_EQ(GetVariable(GameFlagWorkStore(), 2181), 1);
        EXPECT_EQ(records->totals.convertedBoostItem, c.wantToFunds);
        // Refused boost items are sold into the army's money like any other item.
        EXPECT_EQ(g_army.money, c.wantMoney);
        EXPECT_EQ(g_gameProgress.lifetimeMoney, c.wantMoney);
        EXPECT_EQ(g_army.stock.spellCount[1], std::min<u32>(999, c.stockBefore + c.wantCount));
    }
    // Once the flag is set, the next conversion is not the first.
    records = std::make_unique<BattleResultRecords>();
    accounts->experiencePool = 100;
    records->ComputeResults(Input(true));
    EXPECT_EQ(records->totals.firstConversion, 0);
}

TEST_F(ResultComputeTest, GainedItemsGoToTheStockAndRefusedOnesToTheFunds) {
    g_army.stock.spellCount[1] = 998;
    logs.items.push_back({1001, 3, 1});    // one fits, two become money
    logs.items.push_back({5, 1, 0});       // outside the filter: listed but not stocked
    logs.drops.push_back({7, 1001, 1, 1}); // its unit is gone: dropped
    logs.drops.push_back({8, 9, 2, 1});
    battle.Field(8, 2);
    logs.bonuses.push_back({1001, 2, 0, {}, 1});
    Member(0, 1, 2);
    records->ComputeResults(Input(true));
    ASSERT_EQ(records->itemCount, 3);
    EXPECT_EQ(records->items[2].itemId, 9);
    EXPECT_EQ(records->items[2].count, 2);
    EXPECT_TRUE(records->IsItemConverted(0));
    EXPECT_FALSE(records->IsItemConverted(1));
    EXPECT_FALSE(records->IsItemConverted(2));
    EXPECT_EQ(g_army.stock.spellCount[1], 999);
    EXPECT_EQ(g_army.stock.itemCount[9], 2);
    EXPECT_EQ(g_army.stock.itemCount[5], 0);
    EXPECT_EQ(records->convertedBonus, 1);
    EXPECT_EQ(g_army.money, 4u * 40u);
}

// Side-2 units on the field in state 2 hand over what they carry; one in another state, one
// taken off the field and a player unit keep theirs.
TEST_F(ResultComputeTest, CarriedItemsOfSideTwoUnitsInStateTwoAreGained) {
    struct Case {
        int side;
        u8 stateByte;
        u8 withdrawn;
        bool gains;
    };
    const Case cases[] = {{2, 2, 0, true},  {2, 2 | 0x20, 0, true}, {2, 1, 0, false},
                          {2, 2, 2, false}, {1, 2, 0, false},       {3, 2, 0, false}};
    for (const Case& c : cases) {
        records = std::make_unique<BattleResultRecords>();
        std::memset(static_cast<void*>(&g_army), 0, sizeof(g_army));
        UNIT& u = battle.Field(9, c.side);
        u.stateByte = c.stateByte;
        u.param.withdrawn = c.withdrawn;
        u.param.linkedIds[0] = 9;
        u.param.linkedIds[2] = 7;
        records->CollectBattleItems(Input(true));
        SCOPED_TRACE(testing::Message() << "side " << c.side << " state " << int(c.stateByte));
        ASSERT_EQ(records->itemCount, c.gains ? 2 : 0);
        if (!c.gains) continue;
        EXPECT_EQ(records->items[0].itemId, 9);
        EXPECT_EQ(records->items[1].itemId, 7);
        EXPECT_EQ(records->items[0].count, 1);
        EXPECT_EQ(g_army.stock.itemCount[9], 1);
        EXPECT_EQ(g_army.stock.itemCount[7], 1);
    }
}

TEST_F(ResultComputeTest, UnitResultsSortFormationMembersFirst) {
    // Roster 1 and 2 in the formation (slots 3 and 1), 3 and 4 outside; 2 and 1 gain the same.
    stage.formation[1] = {1, 2};
    stage.formation[3] = {1, 1};
    Member(0, 3, 2);
    Member(1, 1, 2);
    Member(2, 2, 2);
    Member(3, 4, 2);
    records->unitResultCount = 4;
    const i32 gained[] = {5, 9, 9, 5};
    const i32 roster[] = {3, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        records->unitResults[i].rosterIndex = roster[i];
        records->unitResults[i].experienceGained = gained[i];
    }
    records->unitResults[3].experienceGained = -1; // compared unsigned: largest
    records->SortUnitResults(stage);
    const i32 want[] = {2, 1, 4, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(records->displayOrder[i]->rosterIndex, want[i]) << i;
}

i32 ArtWeapon(u32 art) {
    return art == 300 ? 7 : 3;
}
i32 ItemWeapon(u32 item) {
    return item == 44 ? 7 : 0;
}
int g_rebuilt = 0;
void Rebuild(UNIT_PARAM&) {
    ++g_rebuilt;
}
// Stands in for the level-up rules: each level reached grants class ability 90 + level and the
// arts 200 and 300, and is written into the report.
void LevelUp(ARMY_UNIT_SLOT& entry, void* report, void*) {
    auto* growth = static_cast<GrowthRecord*>(report);
    while (entry.param.level < 5 && entry.points >= LevelPoints(entry.param.level + 1)) {
        ++entry.param.level;
        entry.classAbilities.ids[entry.classAbilities.count++] = static_cast<u16>(90 + entry.param.level);
        if (growth) growth->entries[growth->count++] = {0, entry.param.level};
    }
    entry.param.abilities.slots[0].id = 17;
    entry.param.heldArts[0] = 200;
    entry.param.heldArts[1] = 300;
}

TEST_F(ResultComputeTest, LearnedAbilitiesComeKindZeroFirstAndHeldWeaponArtsFirst) {
    SetArmyServices({.processLevelUp = LevelUp});
    BattleResultServices services;
    services.artWeaponType = ArtWeapon;
    services.itemWeaponType = ItemWeapon;
    services.updateHeldWeaponArts = Rebuild;
    SetBattleResultServices(services);
    g_rebuilt = 0;
    UNIT& u = Member(0, 1, 2);
    g_army.roster[1].param.equipment.itemIds[6] = 44;
    u.param.equipment.itemIds[6] = 44;
    logs.baseExperience = 250; // level 2 (100) + 250 reaches level 4 (300)
    records->ComputeResults(Input(false));
    SetArmyServices({});
    ASSERT_EQ(records->unitResultCount, 1);
    const UnitResultRecord& r = records->unitResults[0];
    EXPECT_EQ(r.levelBefore, 2);
    EXPECT_EQ(r.levelAfter, 4);
    ASSERT_EQ(r.growth.count, 2);
    EXPECT_EQ(r.growth.entries[1].value, 4);
    ASSERT_EQ(r.learned.size(), 3u);
    EXPECT_EQ(r.learned[0].id, 17u);
    EXPECT_EQ(r.learned[0].kind, 0);
    EXPECT_EQ(r.learned[1].id, 93u);
    EXPECT_EQ(r.learned[2].id, 94u);
    ASSERT_EQ(r.arts.size(), 2u);
    EXPECT_EQ(r.arts[0], 300u);
    EXPECT_EQ(r.arts[1], 200u);
    EXPECT_EQ(records->learnedSkill, 1);
    EXPECT_EQ(g_rebuilt, 1);
}

// The abilities a reached level opens are learned when the ability table lists them (byte 5):
// rows 3 (level 3) and 4 (level 4) are listed, row 5 opens at level 4 unlisted, row 6 waits for
// level 6, and row 2 was open before the battle.
TEST_F(ResultComputeTest, AbilitiesOpenedByTheLevelsReachedAreLearnedWhenListed) {
    auto& abilities = w.table(27, 104);
    abilities.ensureRows(7);
    const auto ability = [&](u32 row, u8 level, bool listed) {
        abilities.setU8(row, 2, 1);
        abilities.setU8(row, 16, level);
        abilities.setU8(row, AbilityListedColumn, listed ? 1 : 0);
    };
    ability(2, 1, true);
    ability(3, 3, true);
    ability(4, 4, true);
    ability(5, 4, false);
    ability(6, 6, true);
    abilities.setCount(7);
    LoadGameData(w);
    InstallLevelUpService();
    const auto caps = LevelCaps;
    LevelCaps = {5, 5};
    UNIT& u = Member(0, 1, 2);
    u.param.classId = 0;
    u.param.growthLevel = 2;
    ARMY_UNIT_SLOT& entry = g_army.roster[1];
    entry.param = u.param;
    entry.availableAbilities[0] = 1u << 2; // row 2
    logs.baseExperience = 250;             // level 2 (100) + 250 reaches level 4 (300)
    records->ComputeResults(Input(false));
    SetArmyServices({});
    LevelCaps = caps;
    ASSERT_EQ(records->unitResultCount, 1);
    const UnitResultRecord& r = records->unitResults[0];
    EXPECT_EQ(r.levelAfter, 4);
    std::vector<u32> ids;
    for (const auto& e : r.learned)
        ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<u32>{3, 4}));
    EXPECT_EQ(records->learnedSkill, 1);
}

} // namespace
