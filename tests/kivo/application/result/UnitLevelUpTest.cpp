#include <gtest/gtest.h>

#include "ResultTestSupport.h"

#include <cstring>
#include <memory>
#include <utility>
#include <tuple>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/result/ResultCompute.h"
#include "kivo/application/result/UnitLevelUp.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Levels 2-5 need 100, 200, 300 and 400 points. Class 2 grows stat 2 by 20 and stat 0 by 50 a
// level; unit 3 adds 3 to stat 2. Ability row 7 opens for class 2 (group 0) at level 2.
class UnitLevelUpTest : public kivo_test::GameDataTest {
protected:
    void Load(i32 gaugeConstant) {
        GameDataWriter w;
        result_test::WriteLevelTable(w, 4);
        auto& classes = w.table(16, 200);
        classes.ensureRows(4);
        classes.setU16(2, 4 + 6 * 0, 50);
        classes.setU16(2, 4 + 6 * 2, 20);
        auto& units = w.table(25, 84);
        units.ensureRows(4);
        units.setU8(3, 31, 3);
        auto& kinds = w.table(27, 104);
        kinds.ensureRows(10);
        kinds.setU8(7, 2, 1);
        kinds.setU8(7, 16, 2);
        auto& constants = w.table(54, 4);
        constants.ensureRows(300);
        constants.setI32(LevelGaugeConstantRow, 0, gaugeConstant);
        constants.setI32(259, 0, 5);
        constants.setI32(260, 0, 9);
        LoadGameData(w);
        LevelCaps = {5, 9};
    }
    ARMY_UNIT_SLOT Unit(u32 points) {
        ARMY_UNIT_SLOT u;
        std::memset(static_cast<void*>(&u), 0, sizeof(u));
        InitUnitParam(u.param);
        u.inUse = 1;
        u.param.side = 1;
        u.param.classId = 2;
        u.param.unitId = 3;
        u.param.level = u.param.growthLevel = 1;
        u.points = points;
        return u;
    }
    static std::vector<std::pair<i32, i32>> Records(const GrowthRecord& g) {
        std::vector<std::pair<i32, i32>> out;
        for (i32 i = 0; i < g.count; ++i)
            out.emplace_back(g.entries[i].kind, g.entries[i].value);
        return out;
    }
};

TEST_F(UnitLevelUpTest, LevelFromExperienceFollowsTheThresholds) {
    Load(0);
    const std::pair<u32, i32> cases[] = {{0, 1}, {99, 1}, {100, 2}, {299, 3}, {400, 5}, {99999, 5}};
    for (const auto& [exp, level] : cases)
        EXPECT_EQ(GetLevelFromExp(exp), level) << exp;
}

TEST_F(UnitLevelUpTest, TwoLevelsAtOnceWriteEachLevelThenTheExperience) {
    Load(0);
    ARMY_UNIT_SLOT u = Unit(250);
    const u16 stat2Before = u.param.statBlock[StatGrowth::LevelGrowth][2];
    auto g = std::make_unique<GrowthRecord>();
    ApplyUnitExp(u, g.get());
    // Level 2 opens ability row 7, level 3 opens nothing; no set skill is learned.
    const std::vector<std::pair<i32, i32>> want = {{2, 100}, {0, 1}, {2, 200}, {0, 0}, {2, 250}};
    EXPECT_EQ(Records(*g), want);
    EXPECT_EQ(u.param.level, 3);
    EXPECT_EQ(u.param.growthLevel, 3);
    EXPECT_EQ(u.param.statBlock[StatGrowth::LevelGrowth][2], stat2Before + 2 * 23);
    EXPECT_EQ(u.param.stat0Rows[StatGrowth::LevelGrowth], 100u);
    EXPECT_NE(u.availableAbilities[0] & (1u << 7), 0);
}

TEST_F(UnitLevelUpTest, BelowTheFirstThresholdOnlyTheFinalRecordIsWritten) {
    Load(0);
    ARMY_UNIT_SLOT u = Unit(60);
    auto g = std::make_unique<GrowthRecord>();
    g->count = 7; // left from an earlier battle
    ApplyUnitExp(u, g.get());
    EXPECT_EQ(Records(*g), (std::vector<std::pair<i32, i32>>{{2, 60}}));
    EXPECT_EQ(u.param.level, 1);
}

TEST_F(UnitLevelUpTest, ArmyPointsRaiseLevelsThroughTheInstalledStep) {
    Load(0);
    SetArmyServices({});
    InstallLevelUpService();
    ARMY_UNIT_SLOT u = Unit(0);
    auto g = std::make_unique<GrowthRecord>();
    // The cap of 4 holds the points at level 4's need; the rest comes back.
    EXPECT_EQ(AddUnitPoints(u, g.get(), 350, 4, nullptr), 50u);
    SetArmyServices({});
    EXPECT_EQ(u.param.level, 4);
    ASSERT_EQ(g->count, 7);
    EXPECT_EQ(g->entries[6].kind, GrowthKindLevel);
    EXPECT_EQ(g->entries[6].value, 300);
}

TEST_F(UnitLevelUpTest, RecordsStopAtTheirCapacityAndTheLevelAtTheCap) {
    Load(0);
    ARMY_UNIT_SLOT u = Unit(400);
    auto g = std::make_unique<GrowthRecord>();
    ApplyUnitLevels(u, g.get(), 200); // two records a level: 398 and the final one would not fit
    EXPECT_EQ(g->count, static_cast<i32>(GrowthRecordEntries));
    EXPECT_EQ(g->entries[0].kind, GrowthKindLevel);
    EXPECT_EQ(u.param.level, 5);
}

TEST_F(UnitLevelUpTest, GrowthSaturatesAtTheStatWidths) {
    Load(0);
    ARMY_UNIT_SLOT u = Unit(100);
    u.param.statBlock[StatGrowth::LevelGrowth][2] = 65535;
    u.param.stat0Rows[StatGrowth::LevelGrowth] = 0x7FFFFFF0;
    ApplyUnitExp(u, nullptr);
    EXPECT_EQ(u.param.statBlock[StatGrowth::LevelGrowth][2], 65535);
    EXPECT_EQ(u.param.stat0Rows[StatGrowth::LevelGrowth], 0x7FFFFFFFu);
}

TEST_F(UnitLevelUpTest, LevelsAreHeldToTheUnitsCap) {
    Load(0);
    struct Case {
        u8 side, flags;
        u16 link;
        i32 level, want;
    };
    const Case cases[] = {
        {1, 0, 0, 7, 5},    // cap A for side 1
        {1, 0, 0, 0, 1},    // 0 counts as 1
        {1, 0x80, 0, 7, 7}, // flag bit 7: cap B
        {2, 0, 0, 12, 9},   // other sides: cap B
        {1, 0, 4, 8, 8},    // a link class swaps them
        {2, 0, 4, 8, 5},
    };
    for (const Case& c : cases) {
        UNIT_PARAM p;
        InitUnitParam(p);
        p.side = c.side;
        p.flags = c.flags;
        p.linkClass = c.link;
        SetUnitLevel(p, c.level, c.level);
        EXPECT_EQ(p.level, c.want) << c.level << " side " << int(c.side);
        EXPECT_EQ(p.growthLevel, c.want);
    }
}

TEST_F(UnitLevelUpTest, GaugeStaysWithinZeroToHundred) {
    for (const auto& [constant, start, want] : {std::tuple{-30, 10, 0}, {40, 90, 100}, {5, 20, 25}}) {
        Load(constant);
        UNIT_PARAM p;
        InitUnitParam(p);
        p.classId = 2;
        p.unitId = 3;
        p.stat10 = static_cast<u8>(start);
        const LevelUpGain gain = LevelUpGrowth(p);
        EXPECT_EQ(gain.count, 0);
        EXPECT_EQ(p.stat10, want) << constant;
    }
}

TEST_F(UnitLevelUpTest, AUnitWhosePointsLagItsLevelKeepsItsLevel) {
    Load(0);
    ARMY_UNIT_SLOT u = Unit(50);
    u.param.level = u.param.growthLevel = 4;
    ApplyUnitExp(u, nullptr);
    EXPECT_EQ(u.param.level, 4);
}

TEST(UnitBonusPairs, OnlySlotsOneToNinetyNineAreCopied) {
    u64 table[UnitBonusSlots] = {};
    const UnitBonusPair pairs[4] = {{5, 7, -1}, {0, 1, 1}, {100, 2, 2}, {99, 3, 4}};
    CopyBonusPairs(table, pairs);
    EXPECT_EQ(table[5], 0xFFFFFFFF00000007ull);
    EXPECT_EQ(table[99], (4ull << 32) | 3);
    EXPECT_EQ(table[0], 0u);
}

} // namespace
