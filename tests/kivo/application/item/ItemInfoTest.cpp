#include <gtest/gtest.h>

#include <vector>

#include <climits>
#include <cstring>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/RuleDataFixture.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStats.h"

using namespace Kivo::Application;

namespace {

class ItemInfoTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        records = GetItemRecords();
        ASSERT_NE(records, nullptr);
    }
    ItemRecords* records = nullptr;
};

// Every item row carries its own row number as its sort value, so a resolved record names its row.
TEST_F(ItemInfoTest, IdsResolveByTheirRange) {
    kivo_test::RuleData data;
    auto& items = data.items();
    items.ensureRows(761);
    for (u32 r = 0; r <= 760; ++r)
        items.setU16(r, 106, static_cast<u16>(r));
    data.load();
    records->customSlots[0].inUse = 1;
    ks::util::storeLE16(records->customRecords[0].bytes + 106, 9000);
    ks::util::storeLE16(records->individualRecords[999].bytes + 106, 9999);
    struct Case {
        u16 id;
        u16 row;
    };
    const Case cases[] = {
        {0, 0},      {1, 1},      {760, 760},  {761, 0},  {999, 0},  {1000, 0},    {1999, 0}, {2000, 9000},
        {2004, 610}, {2005, 611}, {2754, 760}, {2755, 0}, {2999, 0}, {3999, 9999}, {4000, 0}, {65535, 0},
    };
    // The item-record view and the id rule answer alike (abilities aside, which the id rule
    // reads from the ability table).
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveItemRecord(records, c.id).U16(106), c.row) << c.id;
        if (!IsAbilityId(c.id)) {
            EXPECT_EQ(GetItemRecord(c.id, records).data(), ResolveItemRecord(records, c.id).data()) << c.id;
        }
    }
    // Without the records object no slot is in use and there is no second block.
    for (u16 id : {2000, 3999}) {
        EXPECT_EQ(GetItemRecord(id, nullptr).data(), ResolveItemRecord(nullptr, id).data()) << id;
    }
    EXPECT_EQ(ResolveItemRecord(nullptr, 2000).U16(106), 610);
    EXPECT_EQ(ResolveItemRecord(nullptr, 3999).U16(106), 0);
}

class ItemLevelTest : public ItemInfoTest {
protected:
    void SetUp() override {
        ItemInfoTest::SetUp();
        kivo_test::RuleData data;
        auto& items = data.items();
        items.ensureRows(2);
        items.setU8(1, 25, 200);
        items.setU8(1, 26, 100);
        items.setU8(1, 27, 5);
        items.setU8(1, 29, 10);
        items.setU8(1, 96, 10); // level cap
        data.constant(267, zeroDivisors ? 0 : 10)
            .constant(268, zeroDivisors ? 0 : 100)
            .constant(271, 0)
            .constant(272, 200000)
            .constant(269, 10)
            .constant(270, 100)
            .constant(273, 0)
            .constant(274, 200000);
        // Level table: column 0 has key 3, column 1 key 0 (the record's curve kind).
        auto& levels = data.levels();
        levels.ensureRows(11);
        levels.setI32(0, 0, 300);
        levels.setI32(0, 4, 0);
        for (u32 l = 1; l <= 10; ++l) {
            levels.setI32(l, 0, 99900);
            levels.setI32(l, 4, 100 * static_cast<i32>(l + 2));
        }
        // Bonus caps of level 5: stat bonus byte 29 is held to 3.
        auto& caps = data.table(kivo_test::RuleData::BonusCaps, 16);
        caps.ensureRows(6);
        caps.setU8(5, 0, 3);
        data.load();
    }
    bool zeroDivisors = false;
};

TEST_F(ItemLevelTest, ValuesScaleOnlyBetweenLevelOneAndTheCap) {
    struct Case {
        u8 level;
        i32 a, b;
        bool scaled, belowCap;
    };
    // A: top 19, cur = (L - 1) + 10: v = 0.2 * 200 + 200 / 19 * cur.
    // B: top 19, cur = (L + 2) from column 1: v = 0.2 * 100 + 100 / 19 * cur.
    const Case cases[] = {
        {0, 200, 100, false, true}, {1, 145, 35, true, true},     {5, 187, 56, true, true},
        {9, 200, 77, true, true},   {10, 200, 100, false, false}, {11, 200, 100, false, false},
    };
    for (const Case& c : cases) {
        const ItemInfo info = MakeItemInfo(records, 1, c.level);
        EXPECT_EQ(info.effective.bytes[25], c.a) << int(c.level);
        EXPECT_EQ(info.effective.bytes[26], c.b) << int(c.level);
        EXPECT_EQ(info.valueAScaled, c.scaled) << int(c.level);
        EXPECT_EQ(info.valueBScaled, c.scaled) << int(c.level);
        EXPECT_EQ(info.belowCap, c.belowCap) << int(c.level);
        EXPECT_EQ(info.source.U8(25), 200);
    }
    const ItemInfo at5 = MakeItemInfo(records, 1, 5);
    EXPECT_EQ(at5.effective.bytes[27], 5);
    EXPECT_EQ(at5.effective.bytes[29], 3);
    EXPECT_EQ(at5.bonusCapped[2], 1);
    EXPECT_EQ(at5.bonusCapped[0], 0);
}

class ZeroDivisorTest : public ItemLevelTest {
protected:
    void SetUp() override {
        zeroDivisors = true;
        ItemLevelTest::SetUp();
    }
};

TEST_F(ZeroDivisorTest, AZeroCurveTopGivesNoLevelShare) {
    // A zero top: only the flat fifth of 200 remains.
    EXPECT_EQ(MakeItemInfo(records, 1, 5).effective.bytes[25], 40);
}

TEST_F(ItemInfoTest, SortKeysAndTheirSaturatingComparison) {
    kivo_test::RuleData data;
    auto& items = data.items();
    items.ensureRows(761);
    items.setU16(5, 106, 30);
    items.setU16(6, 106, 30);
    items.setU16(7, 106, 0xFFFF);
    items.setU16(615, 106, 20); // fallback row of ids 2025-2029
    data.abilities().ensureRows(3);
    data.abilities().setU16(2, 20, 44);
    data.load();
    records->customSlots[3].inUse = 1;
    ks::util::storeLE16(records->customRecords[3].bytes + 106, 20);
    ks::util::storeLE16(records->individualRecords[1].bytes + 106, 20);
    i32 custom[CustomItemSlots] = {};
    u32 individual[IndividualItemCount] = {};
    custom[3] = 7;
    custom[25] = 2;
    individual[1] = 0xFFFFFFF0u;
    const ItemOrderValues orders{custom, individual};

    EXPECT_EQ(GetItemSortKey(records, 5, orders), u64{30} << 32);
    EXPECT_EQ(GetItemSortKey(records, 1002, orders), u64{44} << 32);
    EXPECT_EQ(GetItemSortKey(records, 2003, orders), u64{20} << 32 | 7);
    EXPECT_EQ(GetItemSortKey(records, 2025, orders), u64{20} << 32 | 2);
    EXPECT_EQ(GetItemSortKey(records, 3001, orders), u64{20} << 32 | 0xFFFFFFF0u);
    EXPECT_EQ(GetItemSortKey(records, 3002, orders), ~u64{0}); // no sort value
    struct Case {
        u16 a, b;
        i32 result;
    };
    const Case cases[] = {
        {5, 6, 0},
        {2025, 2003, 2 - 7},
        {2003, 5, 20 - 30},
        {7, 5, 0xFFFF - 30},
        {3002, 5, INT32_MAX}, // high halves 0xFFFFFFFF and 30
        {5, 3002, INT32_MIN},
        {3001, 2003, INT32_MAX}, // equal high halves; low 0xFFFFFFF0 against 7
        {2003, 3001, INT32_MIN},
        {3002, 3002, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareItemsForSort(records, c.a, c.b, orders), c.result) << c.a << " " << c.b;
}

TEST_F(ItemInfoTest, TheGameOrderPutsALowerSortValueFirstAndEqualValuesInTheArmysOrder) {
    kivo_test::RuleData data;
    auto& items = data.items();
    items.ensureRows(761);
    items.setU16(4, 106, 50);
    items.setU16(9, 106, 10);
    items.setU16(615, 106, 30); // fallback row of the custom slots 2025-2029
    data.load();
    i32 custom[CustomItemSlots] = {};
    custom[25] = 9;
    custom[26] = 3;
    custom[27] = 6;
    const ItemOrderValues orders{custom, nullptr};
    // Ids 4 and 9 by their values; 2025-2027 share value 30 and go by the army's order numbers.
    u16 ids[] = {4, 2025, 9, 2026, 2027};
    SortIdsByGameOrder(records, ids, 5, orders);
    EXPECT_EQ(std::vector<u16>(ids, ids + 5), (std::vector<u16>{9, 2026, 2027, 2025, 4}));
    // Equal keys keep their places.
    u16 same[] = {2028, 2029};
    SortIdsByGameOrder(records, same, 2, orders);
    EXPECT_EQ(same[0], 2028);
    EXPECT_EQ(same[1], 2029);
}

TEST_F(ItemInfoTest, CustomItemsFromAUnitDrawTwice) {
    kivo_test::RuleData data;
    for (u32 row = 107; row <= 123; ++row)
        data.constant(row, 100);
    data.constant(107, 50);
    auto& classes = data.classes();
    classes.ensureRows(3);
    classes.setU16(2, 120, 1); // roll row 1
    auto& rolls = data.rolls();
    rolls.ensureRows(2);
    const u8 roll[12] = {10, 20, 30, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (u32 i = 0; i < 12; ++i)
        rolls.setU8(1, i, roll[i]);
    data.load();

    UNIT_PARAM unit;
    InitUnitParam(unit);
    unit.classId = 2;
    unit.classAttribute = 4;
    unit.rosterIndex = 3;
    unit.stat0Rows[0] = 1234; // 123 hit points
    for (u32 k = 1; k < UnitStatCount; ++k)
        unit.statBlock[0][k] = static_cast<u16>(100 * k + 5);
    unit.statBlock[0][9] = 4000; // stat 9: 400, scaled 400 and held to 255
    g_army.roster[3].inUse = 1;
    std::strcpy(g_army.roster[3].name.text, "Orsa");
    g_army.roster[3].name.defaultNameId = 31;
    g_army.roster[3].name.languageTag = 2;

    for (u32 seed : {0u, 1u, 77u, 123456u}) {
        u32 state = seed;
        CUSTOM_ITEM_SLOT slot{};
        MakeCustomItemFromUnit(slot, unit, &state);
        u32 expected = seed;
        const u8 tiered = static_cast<u8>(DrawTiered(&expected, roll));
        const u8 weighted = static_cast<u8>(DrawWeighted(&expected, roll + 3));
        EXPECT_EQ(state, expected) << seed;
        EXPECT_EQ(slot.inUse, 1);
        EXPECT_STREQ(slot.name.text, "Orsa");
        EXPECT_EQ(slot.name.defaultNameId, 31);
        EXPECT_EQ(slot.name.languageTag, 2);
        const u8* p = slot.rest;
        EXPECT_EQ(p[0], CalcUnitEquipSum(unit) * 50 / 100);
        EXPECT_EQ(p[1], 40 + 20); // S4 + S2
        EXPECT_EQ(p[2], 30 + 20); // S3 + S2
        EXPECT_EQ(p[3], 123);     // S0
        EXPECT_EQ(p[4], 10);      // S1
        EXPECT_EQ(p[12], 255);    // S9
        EXPECT_EQ(p[13], tiered);
        EXPECT_EQ(p[15], 20);
        EXPECT_EQ(p[16], weighted);
        EXPECT_EQ(p[17], 50 + 30); // S5 + S3
        EXPECT_EQ(p[18], 4);
        EXPECT_EQ(p[19], 80 + 70); // S8 + S7
    }
}

} // namespace
