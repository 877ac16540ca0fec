#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

TEST(UnitParamTest, InitGivesTheDefaults) {
    UNIT_PARAM p;
    std::memset(&p, 0xAB, sizeof(p));
    InitUnitParam(p);
    struct Default {
        u32 at;
        u8 value;
    };
    const Default defaults[] = {{offsetof(UNIT_PARAM, copyMarker), 255},
                                {offsetof(UNIT_PARAM, linkMarker), 255},
                                {offsetof(UNIT_PARAM, tableColumnB), 1},
                                {offsetof(UNIT_PARAM, tableColumnA), 1},
                                {offsetof(UNIT_PARAM, rosterIndex), 255}};
    const u8* bytes = reinterpret_cast<const u8*>(&p);
    for (u32 i = 0; i < sizeof(p); ++i) {
        u8 want = 0;
        for (const Default& d : defaults)
            if (d.at == i) want = d.value;
        ASSERT_EQ(bytes[i], want) << "byte " << i;
    }
    EXPECT_EQ(p.linkClass, 0);
    EXPECT_EQ(p.reportFlag, 0);
}

TEST(UnitParamTest, UnitIdOfTheSecondBlock) {
    UNIT_PARAM p{};
    p.unitId = 5;
    EXPECT_EQ(GetUnitId(p), 5);
    p.flags = UnitFlagSecondBlock | 0x07;
    EXPECT_EQ(GetUnitId(p), 1005);
}

TEST(UnitParamTest, LevelLimitByFlagSideAndLinkClass) {
    const LEVEL_CAPS saved = LevelCaps;
    LevelCaps = {50, 99};
    struct Case {
        u8 flags;
        u8 side;
        u16 linkClass;
        i32 limit;
    };
    const Case cases[] = {{UnitFlagLevelCap2, 1, 0, 99},
                          {UnitFlagLevelCap2, 2, 5, 99},
                          {0, 1, 0, 50},
                          {0, 1, 3, 99},
                          {0, 2, 0, 99},
                          {0, 2, 3, 50},
                          {0, 3, 0, 99},
                          {0, 0, 7, 50}};
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.flags = c.flags;
        p.side = c.side;
        p.linkClass = c.linkClass;
        EXPECT_EQ(GetUnitLevelLimit(p), c.limit) << int(c.flags) << " " << int(c.side) << " " << c.linkClass;
    }
    UNIT_PARAM p{};
    p.side = 1;
    p.level = 60;
    EXPECT_EQ(GetEffectiveLevel(p), 50);
    p.level = 2;
    p.levelBonus = -5;
    EXPECT_EQ(GetEffectiveLevel(p), 1);
    p.level = 10;
    p.levelBonus = 5;
    EXPECT_EQ(GetEffectiveLevel(p), 15);
    LevelCaps = saved;
}

class UnitParamTableTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& classes = w.table(16, 200);
        classes.ensureRows(80);
        classes.setU16(51, 104, 5100);
        classes.setU16(55, 104, 5500);
        classes.setU16(54, 104, 5400);
        classes.setU8(4, 89, 1);
        classes.setU16(4, 104, 400);
        classes.setU16(6, 104, 6040);
        classes.setU16(6, 106, 6060);
        classes.setU16(6, 118, 6180);
        classes.setU16(6, 120, 6200);
        classes.setU16(6, 122, 6220);
        classes.setU16(6, 64, 10); // turn-order term
        classes.setU8(6, 78, 3);   // movement kind
        auto& units = w.table(25, 84);
        units.ensureRows(15);
        units.setU16(10, 64, 1064);
        units.setI8(10, 46, -3);
        units.setU8(10, 48, 2);
        units.setU16(11, 64, 1100);
        units.setU8(11, 61, 255); // the graphic varies by side column
        units.setU16(11, 66, 1166);
        units.setU16(11, 68, 1168);
        units.setU8(12, 3, 1);
        units.setU8(14, 48, 4);
        auto& variants = w.table(GraphicVariantTableWord, 4);
        variants.setU8(2, 2, 1); // side-1 column
        variants.setU8(2, 3, 2); // other sides
        auto& items = w.table(13, 152);
        items.ensureRows(10);
        items.setI8(1, 38, -20);
        items.setI8(2, 38, 5);
        items.setU8(4, 138, 4);
        items.setU8(5, 138, 5);
        items.setU8(6, 138, 6);
        items.setU16(7, 76, 33); // skill bonus to ability 33
        items.setU8(7, 78, 2);
        // Movement pairs and the innate weapons.
        auto& moves = w.table(35, 6);
        const u8 pairs[7][2] = {{0, 0}, {3, 2}, {255, 254}, {0, 0}, {32, 7}, {5, 5}, {6, 6}};
        for (u32 r = 0; r < 7; ++r) {
            moves.setU8(r, 0, pairs[r][0]);
            moves.setU8(r, 1, pairs[r][1]);
        }
        // Skill 7 is a rank group of its own, mastered at growth level 4.
        auto& skills = w.table(27, 104);
        skills.setU16(7, 88, 7);
        skills.setU8(7, 16, 4);
        items.setU8(8, 2, 9);  // category 9 carries both category flags
        items.setU8(9, 2, 22); // a shield, flagged too
        auto& categories = w.table(43, 8);
        categories.ensureRows(23);
        categories.setU8(9, 2, 1);
        categories.setU8(9, 3, 1);
        categories.setU8(22, 2, 1);
        units.setU16(10, 50, 500);
        units.setU16(10, 52, 520);
        classes.setU16(6, 74, 740);
        classes.setU16(6, 76, 760);
        classes.setU8(6, 86, 7);
        auto& constants = w.table(54, 4);
        const i32 values[][2] = {{184, 0x1A3}, {185, 1},  {186, 2},  {187, -20}, {188, 10},
                                 {189, 3},     {190, 20}, {191, 30}, {192, 100}};
        for (const auto& v : values)
            constants.setI32(static_cast<u32>(v[0]), 0, v[1]);
        LoadGameData(w);
        LevelCaps = {50, 99};
        g_abilities.clear();
        UnitAbilityRules rules;
        rules.abilityLevel = [](const UNIT_PARAM&, u16 a) -> u32 {
            for (u16 have : g_abilities)
                if (have == a) return 1;
            return 0;
        };
        rules.abilityValue = [](const UNIT_PARAM&, u16 a) -> u32 { return a == 671 ? g_level671 : 0; };
        SetUnitAbilityRules(rules);
    }
    void TearDown() override {
        SetUnitAbilityRules({});
        kivo_test::GameDataTest::TearDown();
    }
    static inline std::vector<u16> g_abilities;
    static inline u32 g_level671 = 0;
};

TEST_F(UnitParamTableTest, GraphicIdRulesInOrder) {
    struct Case {
        u16 unit;
        u8 classId;
        u8 variant;
        u8 variantRow;
        u8 side;
        u16 expect;
    };
    const Case cases[] = {
        {1, 6, 7, 0, 1, 5100},   {1, 6, 9, 0, 2, 5100},  {1, 6, 8, 0, 1, 6040},  // unit 1's special looks
        {2, 6, 0, 0, 1, 634},    {2, 6, 9, 0, 1, 634},   {2, 6, 1, 0, 1, 6040},  // unit 2 unless variant 1
        {3, 6, 7, 0, 1, 5500},   {3, 54, 7, 0, 1, 5400},                         // class 54 keeps its own
        {10, 4, 0, 0, 1, 400},                                                   // the class forces its look
        {10, 6, 0, 2, 1, 1064},                                                  // the unit row's graphic
        {11, 6, 0, 2, 1, 1166},  {11, 6, 0, 2, 2, 1168},                         // by the side column
        {12, 6, 0, 2, 1, 6200},  {12, 6, 0, 2, 3, 6220}, {12, 6, 0, 0, 1, 6180}, // class side columns
        {13, 6, 0, 2, 1, 6060},                                                  // 14 bytes lower
        {500, 6, 0, 0, 1, 6040},                                                 // unknown unit: row 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcGraphicIdByClass(c.unit, c.classId, c.variant, c.variantRow, c.side), c.expect)
            << c.unit << " class " << int(c.classId) << " variant " << int(c.variant);
    UNIT_PARAM p{};
    p.unitId = 11;
    p.classId = 6;
    p.variantFlags = 0x22; // row 2 in bits 0-4
    p.side = 2;
    CalcUnitGraphicId(p);
    EXPECT_EQ(p.graphicId, 1168);
}

TEST_F(UnitParamTableTest, EquipSumIsNeverNegative) {
    UNIT_PARAM p{};
    EXPECT_EQ(CalcUnitEquipSum(p), 0);
    p.unitId = 10;
    p.classId = 6;
    p.equipment.itemIds[0] = 1;
    EXPECT_EQ(CalcUnitEquipSum(p), 0); // -20 - 3 + 10
    p.equipment.itemIds[0] = 2;
    p.equipment.itemIds[6] = 2;
    EXPECT_EQ(CalcUnitEquipSum(p), 17);
    p.unitId = 500; // past the table: row 0
    EXPECT_EQ(CalcUnitEquipSum(p), 20);
}

TEST_F(UnitParamTableTest, MovementKindByPriority) {
    struct Case {
        u16 unit;
        u16 items[3];
        u8 expect;
    };
    const Case cases[] = {
        {10, {0, 0, 0}, 2}, {13, {0, 0, 0}, 3}, // the unit's, else the class's
        {10, {6, 0, 0}, 6}, {10, {6, 5, 0}, 5}, {10, {6, 5, 4}, 4},
        {10, {5, 4, 0}, 4}, {14, {6, 5, 0}, 4}, // kind 4 from the table outranks both
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.unitId = c.unit;
        p.classId = 6;
        for (u32 i = 0; i < 3; ++i)
            p.equipment.itemIds[2 + i] = c.items[i];
        RecalcUnitParam(p);
        EXPECT_EQ(p.movementKind, c.expect) << c.unit << " " << c.items[0] << c.items[1] << c.items[2];
    }
}

TEST_F(UnitParamTableTest, RecalcHoldsPoolsToTheirNewMaxima) {
    UNIT_PARAM p{};
    p.unitId = 10;
    p.classId = 6;
    p.level = 1;
    p.growthLevel = 1;
    p.side = 1;
    p.stat0Rows[0] = 500;    // 50 hit points
    p.statBlock[0][1] = 200; // 20 magic points
    p.abilities.slots[0].id = 33;
    p.abilities.slots[0].b = 9;
    p.abilities.slots[1].b = 9; // empty slot: left alone
    p.equipment.itemIds[0] = 7;
    p.equipment.itemIds[1] = 7;
    p.pool0 = 80;
    p.pool1 = 25;
    RecalcUnitParam(p);
    EXPECT_EQ(p.derived[0], 50);
    EXPECT_EQ(p.derived[1], 20);
    EXPECT_EQ(p.pool0, 50);
    EXPECT_EQ(p.pool1, 20);
    EXPECT_EQ(p.abilities.slots[0].b, 4);
    EXPECT_EQ(p.abilities.slots[1].b, 9);
    // Raising the maximum keeps the current value; a current value negative as 16 bits stays.
    p.stat0Rows[0] = 900;
    p.pool0 = 30;
    p.pool1 = 0xFFFF;
    RecalcUnitParam(p);
    EXPECT_EQ(p.derived[0], 90);
    EXPECT_EQ(p.pool0, 30);
    EXPECT_EQ(p.pool1, 0xFFFF);
}

void SetStatus(UNIT_PARAM& p, u32 s) {
    p.status.bytes[s >> 3] = static_cast<u8>(p.status.bytes[s >> 3] | 1u << (s & 7));
}

TEST_F(UnitParamTableTest, MovementPairByStatusKindAndAbility) {
    struct Case {
        int status; // -1: none
        i8 kind;
        u8 movementKind;
        u16 ability;
        u16 expect;
    };
    const Case cases[] = {
        {26, -1, 1, 184, 0x2020}, {18, 1, 1, 0, 0xA3A3},  // statuses 26 and 18 decide alone
        {-1, -1, 1, 0, 0x0203},   {-1, -1, 0, 0, 0x0203}, // own kind, 0 read as 1
        {30, -1, 1, 0, 0x0720},                           // kind 4: g = 32 keeps h
        {31, -1, 1, 0, 0x0606},   {32, -1, 1, 0, 0x0505},
        {-1, 1, 6, 184, 0x0405},  {-1, 1, 6, 183, 0x0304},  // ability bonuses
        {-1, 2, 1, 184, 0x0001},                            // each byte kept to 8 bits
        {-1, 50, 1, 0, 0x0000},   {-1, 50, 1, 184, 0x0202}, // no row: zeros
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.movementKind = c.movementKind;
        if (c.status >= 0) SetStatus(p, static_cast<u32>(c.status));
        g_abilities = {c.ability};
        EXPECT_EQ(GetUnitTypedParamPair(p, c.kind), c.expect) << c.status << " " << int(c.kind) << " " << c.ability;
    }
}

TEST_F(UnitParamTableTest, ClassBonusValueTerms) {
    struct Case {
        bool status17;
        bool trait43;
        u32 level671;
        std::vector<u16> abilities;
        i32 expect;
    };
    const Case cases[] = {
        {false, false, 0, {}, 7},          {true, false, 0, {}, 0},     // 7 - 20 held at 0
        {false, true, 3, {}, 7 + 10 + 6},  {false, true, 1, {182}, 17}, // the trait replaces 182
        {false, false, 0, {182, 181}, 37}, {false, false, 0, {181}, 27},
        {false, false, 0, {194}, 107},     {false, true, 2, {194}, 7 + 10 + 3 + 100},
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.classId = 6;
        if (c.status17) SetStatus(p, 17);
        if (c.trait43) p.traits[2] = 43;
        g_level671 = c.level671;
        g_abilities = c.abilities;
        EXPECT_EQ(CalcUnitClassBonusValue(p, false), c.expect) << c.trait43 << " " << c.level671;
        EXPECT_EQ(CalcUnitClassBonusValue(p, true), 7);
    }
}

TEST_F(UnitParamTableTest, InnateWeaponAndUsableSkills) {
    struct Case {
        u16 unit;
        u16 hands[2];
        u16 a;
        u16 b;
    };
    const Case cases[] = {
        {10, {0, 0}, 500, 520}, {10, {8, 0}, 0, 0},
        {10, {0, 8}, 0, 0},     {10, {0, 9}, 500, 520}, // a shield in the second hand does not count
        {13, {0, 0}, 740, 760},                         // the class's when the unit has none
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.unitId = c.unit;
        p.classId = 6;
        p.equipment.itemIds[0] = c.hands[0];
        p.equipment.itemIds[1] = c.hands[1];
        EXPECT_EQ(GetUnitClassValue50(p), c.a) << c.unit << " " << c.hands[0] << " " << c.hands[1];
        EXPECT_EQ(GetUnitClassValue50B(p), c.b);
    }

    UNIT_PARAM p{};
    const u16 skills[5] = {5, 0, 7, 9, 11}; // the fifth slot is no set skill
    for (u32 i = 0; i < 5; ++i)
        p.abilities.slots[i].id = skills[i];
    p.rosterIndex = -1;
    EXPECT_EQ(LookupFourUnitIds(p), 5u | static_cast<u64>(9) << 48);
    p.growthLevel = 4;
    EXPECT_EQ(LookupFourUnitIds(p), 5u | static_cast<u64>(7) << 32 | static_cast<u64>(9) << 48);
}

} // namespace
