#include <gtest/gtest.h>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitStatRules.h"

using namespace Kivo::Application;

namespace {

class UnitStatRulesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& c = w.table(54, 4);
        c.setI32(36, 0, 50);
        c.setI32(37, 0, 200);
        c.setI32(38, 0, 10);
        c.setI32(288, 0, 7);   // stat 0 rises 7 points
        c.setI32(298, 0, -20); // stat 10 would fall
        c.setI32(299, 0, 30);  // stat 11
        c.setI32(182, 0, 100);
        c.setI32(183, 0, 100);
        c.setI32(264, 0, 100);
        auto& cls = w.table(16, 200);
        cls.setU8(1, 169 + 4, 1);
        cls.setU8(1, 169 + 6, 2);
        cls.ensureRows(3);
        cls.setI16(2, 2 + 6 * 3, 5);    // class 2: base 5 of stat 3
        c.setI32(243, 0, 1);            // option type 9 of a 255 option byte
        w.table(25, 16).setU8(3, 3, 1); // unit 3 has class value 1
        LoadGameData(w);
        InitUnitParam(p);
        p.classId = 1;
        p.level = 1;
    }
    UNIT_PARAM p{};
};

TEST_F(UnitStatRulesTest, AddStatChangesTheBonusRowAndAnswersTheEffectiveChange) {
    p.statBlock[0][3] = 400;
    p.statBlock[1][3] = 100;
    EXPECT_EQ(AddStat(p, 3, 15), 1); // 515 tenths: 50 to 51
    EXPECT_EQ(p.statBlock[3][3], 15);

    p.stat10 = 90;
    EXPECT_EQ(AddStat(p, 10, 30), 10);
    EXPECT_EQ(p.stat10, 100);
    p.stat11 = 5;
    EXPECT_EQ(AddStat(p, 11, -30), -5);
    EXPECT_EQ(p.stat11, 0);

    // Stats 1-9 saturate at their 16-bit width and never store below 0.
    p.statBlock[3][4] = 65000;
    AddStat(p, 4, 1000);
    EXPECT_EQ(p.statBlock[3][4], 65535);
    AddStat(p, 4, -70000);
    EXPECT_EQ(p.statBlock[3][4], 0);
    EXPECT_EQ(AddStat(p, 12, 10), 0);
}

TEST_F(UnitStatRulesTest, ANegativeDeltaOnHitPointsFallsInsteadOfJumpingToTheCap) {
    p.stat0Rows[0] = 1000;
    EXPECT_EQ(AddStat(p, 0, -500), -50);
    EXPECT_EQ(static_cast<i32>(p.stat0Rows[3]), -500);
    p.stat0Rows[3] = 0x7FFFFF00;
    AddStat(p, 0, 0x1000);
    EXPECT_EQ(p.stat0Rows[3], 0x7FFFFFFFu);
}

TEST_F(UnitStatRulesTest, SummaryAndScaledBytesFloorAndCap) {
    StatGrowth g{};
    g.base[0] = 3;          // 0 points: shown as 1
    g.base[1] = -9;         // floors at 0
    g.base[2] = 99995;      // 999 cap
    g.levelGrowth[3] = 250; // 25
    u16 summary[UnitStatCount];
    CalcStatSummary(g, summary);
    EXPECT_EQ(summary[0], 1);
    EXPECT_EQ(summary[1], 0);
    EXPECT_EQ(summary[2], 999);
    EXPECT_EQ(summary[3], 25);
    g.base[0] = 99995;
    CalcStatSummary(g, summary);
    EXPECT_EQ(summary[0], 9999);

    const i32 percent[UnitStatCount] = {1, 100, 50, 200, 0, 0, 0, 0, 0, 0};
    u8 bytes[UnitStatCount];
    CalcScaledStatBytes(g, percent, bytes);
    EXPECT_EQ(bytes[0], 99); // 9999 x 1%
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255); // 999 x 50% held to a byte
    EXPECT_EQ(bytes[3], 50);
}

TEST_F(UnitStatRulesTest, SnapshotRoundTripsTheWorkRecordAndPercentages) {
    p.stat0Rows[2] = 1230;
    p.statBlock[1][5] = 77;
    p.stat10 = 12;
    p.stat11 = 34;
    StatSnapshot s;
    SaveStatSnapshot(p, s);
    EXPECT_EQ(s.bytes[160], 12);
    EXPECT_EQ(s.bytes[161], 34);
    UNIT_PARAM q{};
    InitUnitParam(q);
    q.classId = 1;
    RestoreStatSnapshot(q, s);
    EXPECT_EQ(q.stat0Rows[2], 1230u);
    EXPECT_EQ(q.statBlock[1][5], 77);
    EXPECT_EQ(q.stat10, 12);
    EXPECT_EQ(q.stat11, 34);

    const i32 bonus[UnitStatCount] = {5, -3, 0, 0, 0, 0, 0, 0, 0, 7000};
    p.statBlock[0][1] = 10;
    AddStatBonusRecord(p, bonus);
    EXPECT_EQ(p.stat0Rows[0], 50u);
    EXPECT_EQ(p.statBlock[0][1], 0);
    EXPECT_EQ(p.statBlock[0][9], 65535);
}

TEST_F(UnitStatRulesTest, StatEffects) {
    ApplyStatEffect(p, {4, 4});
    EXPECT_EQ(p.classAttribute, 4);
    ApplyStatEffect(p, {4, 6}); // option byte 2 is not choosable
    EXPECT_EQ(p.classAttribute, 4);
    ApplyStatEffect(p, {4, 200});
    EXPECT_EQ(p.classAttribute, 4);
    EXPECT_EQ(GetDefaultClassOption(1), 6);

    p.pool0 = 1;
    ApplyStatEffect(p, {3, 0});
    EXPECT_EQ(p.stat0Rows[3], 70u);
    EXPECT_GT(p.derived[0], 1);
    EXPECT_EQ(p.pool0, p.derived[0]);

    p.stat10 = 10;
    ApplyStatEffect(p, {3, 10});
    EXPECT_EQ(p.stat10, 0);
    p.stat11 = 80;
    ApplyStatEffect(p, {3, 11});
    EXPECT_EQ(p.stat11, 100);
    const UNIT_PARAM before = p;
    ApplyStatEffect(p, {9, 0});
    EXPECT_EQ(p.stat0Rows[3], before.stat0Rows[3]);
}

TEST_F(UnitStatRulesTest, WaitValueScalesByStatusAndConsumesTheCarry) {
    struct Case {
        const char* what;
        int status; // -1 none
        i16 carry;
        i32 a;
        i32 scaled;
        u16 stored;
    };
    const Case cases[] = {
        {"plain", -1, 5, 100, 100, 105},
        {"status 0 by constant 38", 0, 0, 100, 10, 10},
        {"status 23 by constant 36", 23, 0, 100, 50, 50},
        {"status 24 by constant 37", 24, 0, 100, 200, 200},
        {"negative result held at 0", -1, -300, 100, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT_PARAM q{};
        InitUnitParam(q);
        if (c.status >= 0) q.status.bytes[c.status >> 3] = static_cast<u8>(1u << (c.status & 7));
        q.other20 = static_cast<u16>(c.carry);
        EXPECT_EQ(SetWaitValue(q, c.a), c.scaled);
        EXPECT_EQ(q.equipSum, c.stored);
        EXPECT_EQ(q.equipSum2, c.stored);
        EXPECT_EQ(q.other20, 0);
    }
}

TEST_F(UnitStatRulesTest, EmployValuesDrawTwiceFromTheKindsRange) {
    struct Case {
        u8 kind;
        u16 unit;
        i32 low;
    };
    const Case cases[] = {{1, 0, 65}, {2, 0, 67}, {3, 0, 69}, {1, 3, 71}, {3, 3, 75}, {0, 0, 0}};
    for (const Case& c : cases) {
        UNIT_PARAM q{};
        InitUnitParam(q);
        q.unitId = c.unit;
        q.flags = static_cast<u8>(c.kind << 3);
        u32 state = 0;
        DrawEmployValues(q, &state);
        u32 expect = 0;
        const i32 width = c.kind == 0 ? 1 : 2;
        EXPECT_EQ(q.tableColumnA, c.low + static_cast<i32>(BattleRandom(&expect)) % width);
        EXPECT_EQ(q.tableColumnB, c.low + static_cast<i32>(BattleRandom(&expect)) % width);
        EXPECT_EQ(state, expect);
    }
}

TEST_F(UnitStatRulesTest, LevelAndBattleResets) {
    p.growthLevel = 5; // the level cap
    SetUnitLevel(p, 9);
    EXPECT_EQ(p.level, 5);
    EXPECT_EQ(p.pool0, p.derived[0]);
    SetUnitLevel(p, 3);
    EXPECT_EQ(p.level, 3);

    for (u8 alive : {u8(1), u8(0)}) {
        UNIT_PARAM q = p;
        q.templateMarker = alive;
        q.pool1 = 9;
        q.withdrawn = 2;
        q.equipSum = q.equipSum2 = 40;
        q.other70 = q.other71 = 3;
        q.traits[3] = q.traitValues[3] = 4;
        q.other165[6] = 5;
        q.equipment.first[6] = 6;
        q.equipment.itemIds[6] = 77;
        q.status.bytes[46] = 1;
        q.flags = 0x81;
        q.variantFlags = 0x0201;
        ResetUnitBattleState(q);
        EXPECT_EQ(q.pool0, alive ? q.derived[0] : 0);
        EXPECT_EQ(q.pool1 | q.withdrawn | q.equipSum | q.equipSum2 | q.other70 | q.other71, 0);
        EXPECT_EQ(q.traits[3] | q.traitValues[3] | q.other165[6] | q.equipment.first[6] | q.status.bytes[46], 0);
        EXPECT_EQ(q.equipment.itemIds[6], 77);
        EXPECT_EQ(q.flags, 0x01);
        EXPECT_EQ(q.variantFlags, 0x0001);
    }

    UNIT_PARAM s = p;
    s.equipment.itemIds[2] = 12;
    s.equipment.first[2] = 3;
    s.equipment.second[2] = 1; // taken off for the sortie
    s.equipment.itemIds[3] = 13;
    s.equipment.second[3] = 2;
    s.traits[0] = 9;
    s.status.bytes[0] = 1;
    s.pool0 = 0;
    ResetUnitForSortie(s);
    EXPECT_EQ(s.equipment.itemIds[2], 0);
    EXPECT_EQ(s.equipment.first[2], 0);
    EXPECT_EQ(s.equipment.second[2], 0);
    EXPECT_EQ(s.equipment.itemIds[3], 13);
    EXPECT_EQ(s.traits[0], 0);
    EXPECT_EQ(s.status.bytes[0], 0);
    EXPECT_EQ(s.pool0, s.derived[0]);
}

TEST_F(UnitStatRulesTest, NewUnitsGrowToThePartyLevelWithinTheirLimit) {
    LevelCaps = {10, 20};
    for (const auto& [party, level] : {std::pair{15, 10}, std::pair{4, 4}, std::pair{0, 1}}) {
        UNIT_PARAM q = p;
        q.side = 1;
        for (u32 r = 0; r < 4; ++r) {
            q.statBlock[r][7] = static_cast<u16>(70 + r);
            q.statBlock[r][8] = static_cast<u16>(80 + r);
        }
        u32 random = 5;
        InitNewUnitStats(q, party, &random);
        EXPECT_EQ(q.level, level) << party;
        EXPECT_EQ(q.growthLevel, level) << party;
        for (u32 r = 0; r < 4; ++r) {
            EXPECT_EQ(q.statBlock[r][7], 70 + r);
            EXPECT_EQ(q.statBlock[r][8], 80 + r);
        }
    }
}

TEST_F(UnitStatRulesTest, StatRowHelpers) {
    StatGrowth g{};
    g.base[3] = 70;
    g.base[4] = 30;
    RemoveClassBase(g, 2);
    EXPECT_EQ(g.base[3], 20); // 70 - 5 x 10
    g.base[3] = 20;
    RemoveClassBase(g, 2);
    EXPECT_EQ(g.base[3], 0); // never below 0
    EXPECT_EQ(g.base[4], 30);
    ClearStatGrowth(g);
    EXPECT_EQ(g.bonus[9], 0);

    UNIT_PARAM a = p, b = p;
    for (u32 r = 0; r < 4; ++r)
        for (u32 k = 0; k < UnitStatCount; ++k) {
            a.statBlock[r][k] = static_cast<u16>(100 + k);
            b.statBlock[r][k] = static_cast<u16>(200 + k);
        }
    a.abilities.slots[3] = {11, 1, 2, 300};
    b.abilities.slots[3] = {22, 3, 4, 400};
    a.abilities.slots[4].id = 5;
    SwapStatEntries7And8(a, b);
    EXPECT_EQ(a.statBlock[2][7], 207);
    EXPECT_EQ(a.statBlock[2][8], 208);
    EXPECT_EQ(a.statBlock[2][6], 106);
    EXPECT_EQ(b.statBlock[3][8], 108);
    SwapAbilityValues(a.abilities, b.abilities);
    EXPECT_EQ(a.abilities.slots[3].id, 22);
    EXPECT_EQ(a.abilities.slots[3].b, 4);
    EXPECT_EQ(a.abilities.slots[3].c, 400);
    EXPECT_EQ(b.abilities.slots[3].c, 300);
    EXPECT_EQ(a.abilities.slots[4].id, 5);
    ClearStatRows(a);
    ClearHpRows(a);
    EXPECT_EQ(a.statBlock[3][9], 0);
    EXPECT_EQ(a.stat0Rows[3], 0u);
}

TEST_F(UnitStatRulesTest, ClassOptionUsability) {
    u8 options[9] = {0, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(IsClassOptionUsable(options, 1, 0, 3)); // class 1 has a default option
    EXPECT_TRUE(IsClassOptionUsable(options, 0, 0, 9));  // the option byte is not 255
    EXPECT_FALSE(IsClassOptionUsable(options, 0, 1, 9)); // constant 243
    EXPECT_TRUE(IsClassOptionUsable(options, 0, 1, 10)); // constant 244 is 0
    EXPECT_TRUE(IsClassOptionUsable(options, 0, 1, 3));  // other types read nothing
}

} // namespace
