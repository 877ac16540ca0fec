#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/ai/AiRules.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitBattleRules.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

u32 NextRoll(u32& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// Game data for the rules: gauge constants, classes with equipment bits, items with class
// masks, categories, flags and bonus bytes, equipment limits, ability categories and factors.
class UnitRulesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& constants = w.table(54, 8);
        constants.ensureRows(170);
        constants.setI16(167, 0, 10);
        constants.setI16(168, 0, -30);
        constants.setI16(169, 0, 200);
        auto& classes = w.table(16, 128);
        classes.ensureRows(10);
        classes.setU16(4, 96, 3);
        classes.setU16(5, 96, 64 + 5); // taken modulo 64
        auto& items = w.table(13, 152);
        items.ensureRows(761);
        items.setU64(20, 88, 1ull << 3); // class 4 only
        items.setU64(21, 88, (1ull << 3) | (1ull << 5));
        items.setU64(22, 88, 0);
        items.setU8(30, 2, 22);
        items.setU8(31, 2, 5);
        items.setU8(40, 81, 1); // never taken from the stock
        const i8 bonus[11] = {-4, 9, 50, -50, 127, 0, 3, 3, 3, 3, 3};
        for (int k = 0; k < 11; ++k)
            items.setI8(50, 27 + k, bonus[k]);
        items.setI8(30, 27, 77);
        items.setI8(31, 27, 66);
        items.setI8(0, 27, 11); // row 0, what id 0 reads
        auto& limits = w.table(82, 16);
        limits.ensureRows(4);
        const i8 row2[9] = {10, 0, -60, 100, 2, 3, 4, -1, 3};
        for (int k = 0; k < 9; ++k)
            limits.setI8(2, k, row2[k]);
        auto& abilities = w.table(15, 64);
        abilities.ensureRows(20);
        abilities.setU8(12, 13, 1); // ability 1012 is never taken
        auto& categories = w.table(41, 48);
        categories.ensureRows(20);
        categories.setU8(3, 41, 6);
        categories.setU8(9, 41, 6);
        categories.setU8(4, 41, 5);
        auto& factorIndex = w.table(18, 8);
        factorIndex.ensureRows(10);
        factorIndex.setU8(7, 2, 3);
        auto& factors = w.table(61, 16);
        factors.ensureRows(5);
        factors.setU16(3, 10, 250);
        factors.setU16(0, 10, 40);
        LoadGameData(w);
    }
};

} // namespace

TEST_F(UnitRulesTest, StateSetMarksTheFlagsAndAddsTheGaugeConstantWithinZeroToHundred) {
    struct Case {
        u8 oldFlags;
        i32 gauge;
        i32 expected;
    };
    const Case cases[] = {
        {0x08, 95, 100}, // constant 10
        {0x08, 40, 50},  {0x10, 20, 0},  {0x18, 0, 100}, // -30 and 200, clamped
        {0x00, 95, 95},  {0x87, 60, 60}, // bits 3-4 clear: no constant
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.oldFlags));
        UNIT_STATE_RECORD unit{c.oldFlags, 0, 0, 7, 9, c.gauge};
        SetUnitState(unit, 0x1234, 0x3F);
        EXPECT_EQ(unit.gauge, c.expected);
        EXPECT_EQ(unit.flags, 0x80 | 0x1F);
        EXPECT_EQ(unit.pending, 0x1234);
        EXPECT_EQ(unit.counterA, 0);
        EXPECT_EQ(unit.counterB, 0);
        EXPECT_TRUE(IsUnitStatePending(unit));
    }
    UNIT_STATE_RECORD idle{};
    EXPECT_FALSE(IsUnitStatePending(idle));
    SetUnitState(idle, 0, 2);
    EXPECT_FALSE(IsUnitStatePending(idle));
    EXPECT_EQ(idle.flags, 0x82);
}

TEST_F(UnitRulesTest, ClassCheckTakesOffItemsOfSlotsTwoToFiveThatTheClassCannotUse) {
    UNIT_EQUIPMENT_RECORD e{};
    const u16 ids[7] = {22, 22, 20, 21, 22, 0, 22};
    for (int i = 0; i < 7; ++i) {
        e.itemIds[i] = ids[i];
        e.first[i] = static_cast<u8>(10 + i);
        e.second[i] = static_cast<u8>(20 + i);
    }
    UNIT_EQUIPMENT_RECORD forClass5 = e;
    EXPECT_TRUE(CheckEquipmentClass(e, 4)); // bit 3
    const u16 kept4[7] = {22, 22, 20, 21, 0, 0, 22};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(e.itemIds[i], kept4[i]) << i;
        EXPECT_EQ(e.first[i], kept4[i] || i == 5 ? 10 + i : 0) << i;
        EXPECT_EQ(e.second[i], kept4[i] || i == 5 ? 20 + i : 0) << i;
    }
    EXPECT_TRUE(CheckEquipmentClass(forClass5, 5)); // bit 69 mod 64 = 5
    const u16 kept5[7] = {22, 22, 0, 21, 0, 0, 22};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(forClass5.itemIds[i], kept5[i]) << i;
    EXPECT_FALSE(CheckEquipmentClass(forClass5, 5));

    // The menu's pass covers in-use roster entries only.
    auto army = std::make_unique<ARMY>();
    std::memset(army.get(), 0, sizeof(ARMY));
    army->roster[0].inUse = 1;
    army->roster[0].param.classId = 4;
    army->roster[0].param.equipment.itemIds[3] = 22;
    army->roster[1].param.classId = 4;
    army->roster[1].param.equipment.itemIds[3] = 22;
    CheckArmyEquipmentClasses(*army);
    EXPECT_EQ(army->roster[0].param.equipment.itemIds[3], 0);
    EXPECT_EQ(army->roster[1].param.equipment.itemIds[3], 22);
}

TEST_F(UnitRulesTest, ConsumptionInModeOneTakesEachEquippedIdFromTheStock) {
    auto army = std::make_unique<ARMY>();
    std::memset(army.get(), 0, sizeof(ARMY));
    army->stock.itemCount[20] = 3;
    army->stock.itemCount[21] = 0;
    army->stock.itemCount[40] = 2;
    army->stock.itemCount[31] = 1;
    army->stock.spellCount[11] = 4;
    army->stock.spellCount[12] = 4;
    army->stock.instanceOwned[0] = 0x06; // customs 2001 and 2002
    army->stock.secondBlockOwned[1] = 0x01; // individual 3008
    UNIT_PARAM unit{};
    const u16 first[7] = {20, 21, 40, 2001, 0, 3008, 20};
    const u16 second[7] = {1011, 1012, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        unit.equipment.itemIds[i] = first[i];
    for (int i = 0; i < 4; ++i)
        unit.setSpells[i] = second[i];
    unit.linkedIds[0] = second[4];
    unit.linkedIds[1] = second[5];
    unit.linkedIds[2] = second[6];
    unit.linkedIds[3] = 31;

    ConsumeEquipment(army.get(), 0, unit); // only mode 1 consumes
    EXPECT_EQ(army->stock.itemCount[20], 3);
    ConsumeEquipment(nullptr, 1, unit);

    ConsumeEquipment(army.get(), 1, unit);
    EXPECT_EQ(army->stock.itemCount[20], 1); // equipped twice
    EXPECT_EQ(army->stock.itemCount[21], 0); // none to take
    EXPECT_EQ(army->stock.itemCount[40], 2); // flag 81
    EXPECT_EQ(army->stock.itemCount[31], 0); // the further id
    EXPECT_EQ(army->stock.spellCount[11], 3);
    EXPECT_EQ(army->stock.spellCount[12], 4); // ability flag 13
    EXPECT_EQ(army->stock.instanceOwned[0], 0x04);
    EXPECT_EQ(army->stock.secondBlockOwned[1], 0x00);
}

TEST_F(UnitRulesTest, BonusLimitsHoldBytesTwentyNineToThirtySevenToTheLimitRow) {
    i8 out[EquipBonusBytes];
    u8 report[EquipBonusBytes];
    std::memset(report, 9, sizeof(report));
    GetEquipBonusLimits(nullptr, out, report, 50, 1, 2);
    // Record: -4, 9 | 50, -50, 127, 0, 3, 3, 3, 3, 3; limits 10, 127, -60, 100, 2, 3, 4, -1, 3.
    const i8 expected[EquipBonusBytes] = {-4, 9, 10, -50, -60, 0, 2, 3, 3, -1, 3, 0};
    const u8 cut[EquipBonusBytes] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 0};
    for (u32 i = 0; i < EquipBonusBytes; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
        EXPECT_EQ(report[i], cut[i]) << i;
    }
    // b equal to d: nothing is limited.
    GetEquipBonusLimits(nullptr, out, nullptr, 50, 2, 2);
    const i8 whole[EquipBonusBytes] = {-4, 9, 50, -50, 127, 0, 3, 3, 3, 3, 3, 0};
    for (u32 i = 0; i < EquipBonusBytes; ++i)
        EXPECT_EQ(out[i], whole[i]) << i;
}

TEST_F(UnitRulesTest, SlotBonusLooksAtSlotOneByItsCategoryForIndicesOneAndSeven) {
    UNIT_EQUIPMENT_RECORD e{};
    e.itemIds[0] = 31;
    e.itemIds[3] = 50;
    struct Case {
        u16 slot1;
        int index;
        i8 first;
    };
    const Case cases[] = {
        {30, 1, 77}, // category 22 at index 1
        {30, 7, 11}, // not at index 7: id 0 reads row 0
        {31, 1, 11}, {31, 7, 66}, {31, 0, 66}, {31, 3, -4}, {31, 8, 11}, {31, -1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot1 << " index " << c.index);
        e.itemIds[1] = c.slot1;
        i8 out[EquipBonusBytes];
        GetSlotEquipBonus(e, c.index, 0, 0, out);
        EXPECT_EQ(out[0], c.first);
    }
}

TEST_F(UnitRulesTest, AiRulesOnTargetsFactorsAndAbilitySets) {
    const struct {
        AI_TARGET target;
        bool usable;
    } targets[] = {
        {{2, 0, 31}, true}, {{2, 0, 30}, false}, {{3, 0, 877}, true}, {{3, 0, 878}, false},
        {{3, 0, 881}, false}, {{3, 0, 882}, true}, {{1, 0, 31}, false}, {{4, 0, 31}, false},
    };
    for (const auto& t : targets)
        EXPECT_EQ(IsAiTargetKindUsable(t.target), t.usable) << int(t.target.kind) << " " << t.target.id;

    u8 record[12] = {};
    EXPECT_FLOAT_EQ(GetActionTableFactor(record), 1.0f); // id 0
    storeLE16(record + 6, 7);
    EXPECT_FLOAT_EQ(GetActionTableFactor(record), 2.5f);
    storeLE16(record + 6, 8); // index row 8 selects factor row 0
    EXPECT_FLOAT_EQ(GetActionTableFactor(record), 0.4f);

    AI_ABILITY_SET set{{3, 4, 9, 0}, {30, 40, 90, 1}};
    DropKind6Abilities(set);
    const u8 ids[4] = {0, 4, 0, 0}, values[4] = {0, 40, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set.ids[i], ids[i]) << i;
        EXPECT_EQ(set.values[i], values[i]) << i;
    }
}

TEST_F(UnitRulesTest, FactorIsOneWithoutTheIndexTable) {
    g_battleDataManager.Release();
    u8 record[12] = {};
    storeLE16(record + 6, 7);
    EXPECT_FLOAT_EQ(GetActionTableFactor(record), 1.0f);
}

TEST(AiRules, RandomNonZeroPickUsesOneRollOverTheNonZeroValues) {
    const u8 values[4] = {0, 5, 0, 9};
    for (u32 seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        u32 state = seed, expectedState = seed;
        const u32 roll = NextRoll(expectedState);
        EXPECT_EQ(PickRandomNonZero(values, &state), roll % 2 == 0 ? 5 : 9) << seed;
        EXPECT_EQ(state, expectedState);
    }
    const u8 zeros[4] = {};
    u32 state = 77;
    EXPECT_EQ(PickRandomNonZero(zeros, &state), 0);
    EXPECT_EQ(state, 77u);
    const u8 one[4] = {0, 0, 0, 3};
    EXPECT_EQ(PickRandomNonZero(one, &state), 3);
    EXPECT_NE(state, 77u);
}

TEST(AiRules, PlanRecordsAreEqualOnlyWhenEveryFieldMatches) {
    const AI_PLAN_RECORD base{{1, 2, 3, 4, 5, 6}, 7, 8};
    EXPECT_TRUE(AiPlanRecordsEqual(base, base));
    for (int f = 0; f < 8; ++f) {
        AI_PLAN_RECORD other = base;
        if (f < 6)
            other.fields[f] ^= 0x80000000u;
        else if (f == 6)
            other.a = 0;
        else
            other.b = 0;
        EXPECT_FALSE(AiPlanRecordsEqual(base, other)) << f;
    }
}

TEST(AiRules, TallyMergeWrapsTheTotalAndFillsAtMostFourValues) {
    AI_TALLY_TARGET target{250, 1, {100, 0, 0, 0}};
    const AI_TALLY_SOURCE source{10, 5, {1, 2, 3, 4, 5, 0, 0, 0}};
    MergeAiTally(target, source);
    EXPECT_EQ(target.total, 4); // 260 wraps
    EXPECT_EQ(target.count, 4);
    const u16 expected[4] = {100, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target.values[i], expected[i]);
    // A full target still takes the total; a source count past its array is held to eight.
    const AI_TALLY_SOURCE big{1, 200, {9, 9, 9, 9, 9, 9, 9, 9}};
    MergeAiTally(target, big);
    EXPECT_EQ(target.total, 5);
    EXPECT_EQ(target.values[3], 3);
}
