#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;

namespace {

namespace T = UnitTemplateColumn;

// Class 1: hit points base 3, 40 tenths a level, 10 flat; stat 2 base 2, 12 a level; random
// growth spread 20. Unit 7: hit points base 20 with a bonus of 5 a level, stat 2 base 6 with 1.
// Level caps 50 and 99, so the effective level is the level.
class UnitFromEntryTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& constants = w.table(54, 4);
        constants.ensureRows(300);
        constants.setU32(259, 0, 50);
        constants.setU32(260, 0, 99);
        auto& classes = w.table(16, 200);
        classes.ensureRows(2);
        classes.setU16(1, 2, 3);
        classes.setU16(1, 4, 40);
        classes.setU16(1, 6, 10);
        classes.setU16(1, 14, 2);
        classes.setU16(1, 16, 12);
        classes.setU16(1, 62, 20);
        auto& units = w.table(25, 84);
        units.ensureRows(8);
        units.setU16(7, 24, 20);
        units.setU8(7, 28, 5);
        units.setU8(7, 30, 6);
        units.setU8(7, 31, 1);
        LoadGameData(w);
        std::memset(record, 0, sizeof record);
        record[T::nameId] = 4;
        record[EntryRecordColumn::unitId] = 7;
        record[T::classId] = 1;
        record[T::level] = 3;
        record[T::side] = 2;
        record[EntryRecordColumn::facing] = 2;
        record[T::blockCHead] = 1;
        record[T::equipment] = 1;     // main hand: item 1
        record[T::equipment + 8] = 2; // slot 2: item 2
        // The entry's own bytes are not the template's.
        record[EntryRecordColumn::x] = 9;
        record[EntryRecordColumn::group] = 2;
        record[EntryRecordColumn::placement] = 2;
    }
    u8 record[EntryRecordBytes];
};

TEST_F(UnitFromEntryTest, AnEntryUnitIsMadeFromItsTemplateAndEntersAliveWithFullHitPoints) {
    struct Case {
        const char* name;
        u8 recordLevel;
        const u8* callerLevel;
        u8 level;
        u16 hp;    // (unit + class base) x 10 + flat + (class + unit growth) x (level - 1), in tenths
        int stat2; // (6 + 2) x 10 + 13 x (level - 1), in tenths
    };
    static const u8 five = 5;
    const Case cases[] = {
        {"the record's level", 3, &five, 3, 33, 10},
        {"the caller's level for a record level of 0", 0, &five, 5, 42, 13},
        {"level 1 without either", 0, nullptr, 1, 24, 8},
    };
    for (const Case& c : cases) {
        record[T::level] = c.recordLevel;
        UNIT_PARAM p;
        ASSERT_TRUE(MakeEntryUnitParam(p, record, nullptr, c.callerLevel, nullptr, nullptr)) << c.name;
        EXPECT_EQ(p.level, c.level) << c.name;
        EXPECT_EQ(p.growthLevel, c.level) << c.name;
        EXPECT_EQ(p.derived[0], c.hp) << c.name;
        EXPECT_EQ(p.pool0, c.hp) << c.name;
        EXPECT_EQ(GetUnitStat(p, 2), c.stat2) << c.name;
        EXPECT_EQ(p.templateMarker, 1) << c.name; // alive
    }
    UNIT_PARAM p;
    record[T::level] = 3;
    ASSERT_TRUE(MakeEntryUnitParam(p, record, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(p.unitId, 7);
    EXPECT_EQ(p.nameId, 4);
    EXPECT_EQ(p.origin, 2);
    EXPECT_EQ(p.classId, 1);
    EXPECT_EQ(p.side, 2);
    EXPECT_EQ(p.facing, 2);
    EXPECT_EQ(p.blockCHead, 1);
    EXPECT_EQ(p.flags, 0) << "the post and the group are no template bytes";
    EXPECT_EQ(p.rosterIndex, -1);
    EXPECT_EQ(p.equipment.itemIds[0], 1);
    EXPECT_EQ(p.equipment.itemIds[2], 2);
    EXPECT_EQ(p.pool1, p.derived[1]);
}

TEST_F(UnitFromEntryTest, TheGrowthDrawsComeFromTheSecondStateAlone) {
    u32 a = 12345, b = 12345, drawA = 1, drawB = 99;
    UNIT_PARAM first;
    UNIT_PARAM second;
    ASSERT_TRUE(MakeEntryUnitParam(first, record, nullptr, nullptr, &drawA, &a));
    ASSERT_TRUE(MakeEntryUnitParam(second, record, nullptr, nullptr, &drawB, &b));
    EXPECT_NE(a, 12345u);
    EXPECT_EQ(a, b) << "the names and stat 10 do not move the growth state";
    EXPECT_EQ(first.derived[0], second.derived[0]);
    for (int k = 1; k < 10; ++k)
        EXPECT_EQ(GetUnitStat(first, k), GetUnitStat(second, k)) << k;
    // Two levels of random growth and a base draw per stat: a few points on top of the 33.
    EXPECT_GT(first.derived[0], 33);
    EXPECT_LT(first.derived[0], 45);
    EXPECT_EQ(first.pool0, first.derived[0]);
}

// The hero of a new game is made from his data row: he joins the army available, with his
// hit points full, and keeps them through the recovery after a battle.
TEST_F(UnitFromEntryTest, AUnitMadeFromItsDataRowJoinsAvailableWithFullHitPoints) {
    u8 row[UnitRowColumn::bytes] = {};
    row[UnitRowColumn::unitId] = 7;
    row[UnitRowColumn::classId] = 1;
    const u8 level = 3;
    u32 random = 1;
    UNIT_PARAM hero;
    ASSERT_TRUE(CreateUnitParamFromRow(hero, row, sizeof row, nullptr, &level, &random, nullptr));
    EXPECT_EQ(hero.templateMarker, 1);
    ARMY_UNIT_SLOT* joined = AddMember(g_army, hero, nullptr, 0);
    ASSERT_NE(joined, nullptr);
    const u16 full = joined->param.derived[0];
    EXPECT_GT(full, 0);
    EXPECT_EQ(joined->param.pool0, full);
    joined->param.pool0 = 1; // wounded in a battle
    RecoverAfterBattle(g_army);
    EXPECT_EQ(joined->param.pool0, full);
}

TEST_F(UnitFromEntryTest, AMissingRecordOrAListedUnitIsRefused) {
    UNIT_PARAM p;
    EXPECT_FALSE(MakeEntryUnitParam(p, nullptr, nullptr, nullptr, nullptr, nullptr));
    const i32 listed[] = {3, 7, -1};
    EXPECT_FALSE(MakeEntryUnitParam(p, record, listed, nullptr, nullptr, nullptr));
    const i32 others[] = {3, 8, -1};
    EXPECT_TRUE(MakeEntryUnitParam(p, record, others, nullptr, nullptr, nullptr));
}

} // namespace
