#include "kivo/application/data/ItemUpgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/item/ItemRecords.h"
#include "kivo/application/save/GameImage.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

constexpr u32 RowBytes = 2 + 6 * UpgradePropertyCount;

class ItemUpgradeTest : public kivo_test::GameDataTest {
protected:
    // Row 0 is item 40 with cap 4 on property 0, 9 on property 1, 0 on property 2 and 3 on the
    // rest; row 1 is item 41 with cap 2 everywhere; row 2 repeats item 41 with cap 7.
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& t = w.table(66, RowBytes);
        const u16 caps[] = {4, 9, 0};
        for (u32 j = 0; j < UpgradePropertyCount; ++j) {
            t.setU16(0, 2 + 6 * j, j < 3 ? caps[j] : 3);
            t.setU16(1, 2 + 6 * j, 2);
            t.setU16(2, 2 + 6 * j, 7);
            t.setU16(0, 4 + 6 * j, 99); // the other values of a group are no caps
        }
        t.setU16(0, 0, 40);
        t.setU16(1, 0, 41);
        t.setU16(2, 0, 41);
        LoadGameData(w);
    }
    static UpgradeRecord Record(u16 base, u16 level) {
        UpgradeRecord r;
        r.words[0] = base;
        for (u32 k = 1; k < UpgradeRecord::Words; ++k)
            r.words[k] = static_cast<u16>(100 + k); // words outside the properties show where they came from
        for (u8 k : UpgradePropertyWords)
            r.words[k] = level;
        return r;
    }
};

TEST_F(ItemUpgradeTest, EachPropertyRisesAboveTheHigherLevelUpToItsCap) {
    const DataRow row = FindUpgradeRow(40);
    ASSERT_TRUE(row.valid());
    UpgradeRecord a = Record(40, 2), b = Record(50, 2);
    b.words[UpgradePropertyWords[0]] = 5;
    const UpgradeRecord c = CombineUpgradeLevels(a, b, row);
    EXPECT_EQ(c.words[UpgradePropertyWords[0]], 4) << "levels 2 and 5 under cap 4";
    EXPECT_EQ(c.words[UpgradePropertyWords[1]], 3) << "levels 2 and 2 under cap 9";
    EXPECT_EQ(c.words[UpgradePropertyWords[2]], 0) << "cap 0";
    EXPECT_EQ(c.words[0], 40) << "the base id is the first record's";
    for (u32 k : {4u, 5u, 6u, 10u, 22u, 30u, 39u, 46u})
        EXPECT_EQ(c.words[k], 100 + k) << "word " << k << " outside the properties";

    // Combined with itself again and again, every property climbs by one and stops at its cap.
    UpgradeRecord self = Record(40, 0);
    for (int step = 1; step <= 5; ++step) {
        self = CombineUpgradeLevels(self, self, row);
        EXPECT_EQ(self.words[UpgradePropertyWords[0]], std::min(step, 4));
        EXPECT_EQ(self.words[UpgradePropertyWords[22]], std::min(step, 3));
    }
    // Unsigned levels: 0xFFFF is the higher one and the cap holds.
    b.words[UpgradePropertyWords[1]] = 0xFFFF;
    EXPECT_EQ(CombineUpgradeLevels(a, b, row).words[UpgradePropertyWords[1]], 9);
}

TEST_F(ItemUpgradeTest, TheTargetsBaseIdFindsTheFirstRowOrTheUpgradeIsRefused) {
    UpgradeRecord out = Record(0, 77);
    EXPECT_TRUE(CombineForTarget(Record(41, 5), Record(41, 1), Record(41, 0), out));
    EXPECT_EQ(out.words[UpgradePropertyWords[5]], 2) << "the first row of item 41 caps, not the second";
    const UpgradeRecord before = out;
    EXPECT_FALSE(CombineForTarget(Record(41, 1), Record(41, 1), Record(0, 0), out)) << "no base id";
    EXPECT_FALSE(CombineForTarget(Record(41, 1), Record(41, 1), Record(42, 0), out)) << "no row";
    EXPECT_EQ(0, std::memcmp(out.words, before.words, sizeof out.words));
}

TEST_F(ItemUpgradeTest, ARecordBytesLimitIsTheCapOfThePropertyThatRaisesIt) {
    // Item 40's row caps property j at 10 + j, and item 800 has none of its own.
    GameDataWriter w;
    auto& t = w.table(66, RowBytes);
    t.setU16(0, 0, 40);
    for (u32 j = 0; j < UpgradePropertyCount; ++j) {
        t.setU16(0, 2 + 6 * j, static_cast<u16>(10 + j));
        t.setU16(0, 4 + 6 * j, 99);
    }
    LoadGameData(w);
    const DataRow row = GetUpgradeLimitRow(40);
    ASSERT_TRUE(row.valid());
    const struct {
        u32 recordByte, limit;
    } cases[] = {
        {40, 10}, {47, 11}, {58, 12},           // the typed values
        {41, 13}, {43, 15},                     // the attack types
        {48, 16}, {56, 24},                     // the races
        {59, 25}, {66, 32},                     // the elements
        {39, 0},  {57, 0},  {24, 0},  {67, 0},  // bytes no property raises
    };
    for (const auto& c : cases) EXPECT_EQ(UpgradeLimitAt(row, c.recordByte), c.limit) << "byte " << c.recordByte;
    EXPECT_EQ(UpgradeLimitAt(DataRow{}, 40), 0u) << "no row";
    EXPECT_FALSE(GetUpgradeLimitRow(41).valid()) << "no row of its own";
    EXPECT_EQ(GetUpgradeLimitRow(800).U16(0), 40) << "an id above 760 reads row 0";
}

} // namespace

namespace {

class ItemUpgradeApplyTest : public ItemUpgradeTest {};

} // namespace

TEST_F(ItemUpgradeApplyTest, ApplyingStoresTheCombinationAndRebuildsOnlyTheTargetsRecord) {
    auto upgrades = std::make_unique<ITEM_INSTANCES>();
    auto records = std::make_unique<ItemRecords>();
    std::memset(upgrades.get(), 0, sizeof(ITEM_INSTANCES));
    std::memset(records.get(), 0, sizeof(ItemRecords));
    UpgradeRecord a = Record(40, 2), b = Record(40, 1);
    b.words[UpgradePropertyWords[1]] = 6;
    SetUpgradeRecord(*upgrades, 5, a);
    SetUpgradeRecord(*upgrades, 7, b);
    const DataRow row = FindUpgradeRow(40);

    // The preview builds what the upgrade will give and stores nothing.
    ITEM_RECORD preview{};
    ASSERT_TRUE(PreviewUpgrade(*upgrades, 3005, 3007, row, &preview));
    EXPECT_EQ(GetUpgradeRecord(*upgrades, 5).words[UpgradePropertyWords[1]], 2);

    ASSERT_TRUE(ApplyUpgrade(records.get(), *upgrades, 3005, 3007, 3005, row));
    const UpgradeRecord stored = GetUpgradeRecord(*upgrades, 5);
    EXPECT_EQ(stored.words[UpgradePropertyWords[0]], 3);
    EXPECT_EQ(stored.words[UpgradePropertyWords[1]], 7);
    EXPECT_EQ(stored.words[0], 40);
    EXPECT_EQ(GetUpgradeRecord(*upgrades, 7).words[UpgradePropertyWords[1]], 6) << "the material is unchanged";
    EXPECT_EQ(std::memcmp(records->individualRecords[5].bytes, preview.bytes, sizeof preview.bytes), 0)
        << "the target's record is the previewed one";

    // Refused: an id outside the second block, or no row to cap by; nothing changes.
    const UpgradeRecord before = GetUpgradeRecord(*upgrades, 5);
    EXPECT_FALSE(ApplyUpgrade(records.get(), *upgrades, 3005, 1, 3005, row));
    EXPECT_FALSE(ApplyUpgrade(records.get(), *upgrades, 3005, 3007, 3005, DataRow{}));
    EXPECT_FALSE(PreviewUpgrade(*upgrades, 2999, 3007, row, &preview));
    EXPECT_EQ(std::memcmp(GetUpgradeRecord(*upgrades, 5).words, before.words, sizeof before.words), 0);
}
