#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/IndividualItem.h"
#include "kivo/application/save/EntryRecord.h"
#include "kivo/application/save/GameImage.h"

using namespace Kivo::Application;

namespace {

TEST(BattleRandomTest, SequenceFromAKnownState) {
    u32 state = 0;
    const u32 rolls[] = {38, 7719, 21238};
    const u32 states[] = {0x269EC3, 0x1E278E7A, 0xD2F65B55};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(BattleRandom(&state), rolls[i]);
        EXPECT_EQ(state, states[i]);
    }
    state = 12345;
    EXPECT_EQ(BattleRandom(&state), 7584u);
}

TEST(IndividualBonusTest, DrawCountsAndDegenerateWeights) {
    struct Case {
        const char* what;
        i16 n, w0, w1;
        u32 rollsUsed;
    };
    const Case cases[] = {
        {"no draw", 0, 10, 1, 0},
        {"negative count", -3, 10, 1, 1},
        {"one value", 1, 10, 1, 1},
        {"one value, zero weight", 1, 0, 0, 1},
        // w(0) = -1 and the sum truncates to -1: the bound would be 0.
        {"sum of -1", 1, -1, -1, 1},
        {"sum far below zero", 4, -100, -200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 seed : {0u, 1u, 77777u, 0xFFFFFFFFu}) {
            u32 state = seed;
            EXPECT_EQ(RollIndividualBonus(c.n, c.w0, c.w1, &state), 0);
            u32 expect = seed;
            for (u32 i = 0; i < c.rollsUsed; ++i)
                BattleRandom(&expect);
            EXPECT_EQ(state, expect);
        }
    }
}

TEST(IndividualBonusTest, SmallBonusesAreTheCommonOnes) {
    u32 state = 4242;
    u32 counts[5] = {};
    for (int i = 0; i < 4000; ++i) {
        const u16 v = RollIndividualBonus(5, 50, 2, &state);
        ASSERT_LT(v, 5);
        ++counts[v];
    }
    for (u32 k = 0; k + 1 < 5; ++k)
        EXPECT_GT(counts[k], counts[k + 1]) << k;
    EXPECT_GT(counts[4], 0u);
}

TEST(IndividualBonusTest, TemplateRollFillsEveryBonusInOrder) {
    INDIVIDUAL_ITEM_TEMPLATE t{};
    t.fields[0] = 123;
    INDIVIDUAL_ITEM_DESC d;
    std::memset(&d, 0xEE, sizeof(d));
    u32 state = 99;
    RollIndividualItem(&d, &t, &state);
    EXPECT_EQ(state, 99u); // every count is 0: no draw
    EXPECT_EQ(d.fields[0], 123);
    for (u32 i = 1; i < 47; ++i)
        EXPECT_EQ(d.fields[i], 0) << i;

    // Each triple with N = 1 uses one roll: 23 bonuses, 23 rolls.
    for (const IndividualBonusPlace& p : IndividualBonusPlaces)
        t.fields[p.templateAt / 2] = 1;
    RollIndividualItem(&d, &t, &state);
    u32 expect = 99;
    for (u32 i = 0; i < IndividualBonusCount; ++i)
        BattleRandom(&expect);
    EXPECT_EQ(state, expect);

    // A wide triple on bonus H8 alone lands in its own field.
    INDIVIDUAL_ITEM_TEMPLATE h{};
    h.fields[134 / 2] = 100;
    h.fields[136 / 2] = 1000;
    h.fields[138 / 2] = 1000;
    u32 s = 5;
    bool sawNonZero = false;
    for (int i = 0; i < 20; ++i) {
        RollIndividualItem(&d, &h, &s);
        for (u32 f = 1; f < 47; ++f)
            if (f != 76 / 2) {
                ASSERT_EQ(d.fields[f], 0) << f;
            }
        ASSERT_LT(d.fields[76 / 2], 100);
        sawNonZero |= d.fields[76 / 2] != 0;
    }
    EXPECT_TRUE(sawNonZero);
}

class IndividualItemExpansionTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU8(0, 2, 99); // row 0 marks itself
        items.setU8(12, 2, 7);
        items.setU8(12, 40, 100);
        items.setU8(12, 41, 100);
        items.setI8(12, 48, -10);
        items.setU8(12, 66, 126);
        items.setU8(12, 150, 0x5A);
        LoadGameData(w);
    }
};

TEST_F(IndividualItemExpansionTest, BonusesAddToTheBaseItemUpToTheirCaps) {
    INDIVIDUAL_ITEM_DESC d{};
    d.fields[0] = 12;
    d.fields[1] = 200; // A -> byte 40
    d.fields[7] = 50;  // D -> byte 41
    d.fields[13] = 4;  // G1 -> byte 48
    d.fields[38] = 9;  // H8 -> byte 66
    d.fields[2] = 30;  // B -> byte 47, which the base item does not have
    ITEM_RECORD r;
    BuildItemParam(&d, &r);
    EXPECT_EQ(r.bytes[2], 7);
    EXPECT_EQ(r.bytes[40], 255);
    EXPECT_EQ(r.bytes[41], 127);
    EXPECT_EQ(static_cast<i8>(r.bytes[48]), -6);
    EXPECT_EQ(r.bytes[66], 127);
    EXPECT_EQ(r.bytes[47], 0);
    EXPECT_EQ(r.bytes[150], 0x5A);

    for (u16 base : {u16(0), u16(761), u16(5000)}) {
        d.fields[0] = base;
        BuildItemParam(&d, &r);
        EXPECT_EQ(r.bytes[2], 99) << base;
        EXPECT_EQ(r.bytes[40], 0) << base;
    }
}

TEST_F(IndividualItemExpansionTest, ExpansionFillsTheIndividualRecords) {
    std::vector<INDIVIDUAL_ITEM_DESC> descs(IndividualItemCount);
    descs[3].fields[0] = 12;
    descs[3].fields[1] = 5;
    ExpandIndividualItems(descs.data(), GetItemRecords());
    EXPECT_EQ(GetItemByte2(3003), 7);
    EXPECT_EQ(GetItemRecords()->individualRecords[3].bytes[40], 105);
    EXPECT_EQ(GetItemByte2(3004), 99);
}

// A loaded game keeps only the upgrade records of ids 3000-3999: the load builds each item's
// record again from its base item and its bonuses, so an upgraded weapon acts as its base does.
TEST_F(IndividualItemExpansionTest, ALoadedGameRebuildsTheUpgradedItemsFromTheirSavedRecords) {
    auto army = std::make_unique<ARMY>();
    auto part = std::make_unique<ARMY_SAVE_PART>();
    u8* saved = part->items.instances[3];
    saved[0] = 12; // the base item
    saved[2] = 5;  // A: byte 40
    saved[26] = 2; // G1: byte 48
    std::memset(GetItemRecords()->individualRecords[4].bytes, 0x33, ItemRecordSize); // left from before
    GameImageSerialisers hooks;
    InstallEntryAndItemSerialisers(hooks);
    ASSERT_NE(hooks.rebuildItemRecords, nullptr);
    hooks.rebuildItemRecords(*army, *part);
    const DataRow upgraded = GetItemRecord(3003);
    EXPECT_EQ(upgraded.U8(2), 7);
    EXPECT_EQ(upgraded.U8(40), 105);
    EXPECT_EQ(upgraded.U8(41), 100);
    EXPECT_EQ(upgraded.I8(48), -8);
    EXPECT_EQ(upgraded.U8(150), 0x5A);
    // A record without a saved base is row 0's copy.
    EXPECT_EQ(GetItemByte2(3004), 99);
}

} // namespace
