#include "kivo/application/army/ClassListEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuDataManager.h"
#include "writers/MenuDataWriter.h"
#include "kivo/application/save/GameImage.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

constexpr u64 Bit(u32 n) {
    return u64{1} << n;
}

class ClassListEntryTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        for (PROGRESS_ENTRY& e : GetProgressRecord().entries)
            e = {0, 0xFFFF};
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
    }
    void TearDown() override {
        Kivo::Application::MenuDataManager::Release();
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        kivo_test::GameDataTest::TearDown();
    }
    static PROGRESS_ENTRY& Record(u32 c) { return GetProgressRecord().entries[c]; }
    static void SetRecord(u32 c, u64 value, u8 a, u8 b) { Record(c) = {value, static_cast<u16>(a | (b << 8))}; }
};

TEST_F(ClassListEntryTest, EntriesComeSortedWithTheirLooks) {
    GameDataWriter w;
    auto& classes = w.table(16, 176);
    classes.ensureRows(80);
    const std::pair<u32, u8> keys[] = {{2, 30}, {5, 10}, {21, 20}, {9, 5}, {7, 1}};
    for (auto [c, key] : keys)
        classes.setU8(c, 168, key);
    classes.setU8(9, 88, 1); // class 9 is special
    classes.setU16(5, 2, 9999);
    classes.setU16(5, 4, 100); // the first parameter is held at 9,999
    classes.setU16(5, 14, 10);
    classes.setU16(5, 16, 15); // parameter 3: 10 + 49 x 15 / 10 = 83
    classes.setU16(5, 66, 900);
    classes.setU16(5, 68, 30); // 1,047, held at 999
    LoadGameData(w);
    SetRecord(2, Bit(0), 4, 255); // the first look
    // Both looks, the second preferred (bit 0x20 of byte 4, which is also a new-mark bit: it stays
    // only because the looks were seen before).
    SetRecord(5, Bit(0) | Bit(1) | Bit(37) | Bit(38), 1, 2);
    SetRecord(21, Bit(2), 3, 255);  // listed without a look bit: the stored look
    SetRecord(7, Bit(0), 255, 255); // listed, no look: no entry
    SetRecord(9, Bit(20), 6, 255);  // special
    SetRecord(11, 0, 1, 2);         // not listed
    for (u32 slot : {0u, 3u}) {
        g_army.roster[slot].inUse = 1;
        g_army.roster[slot].param.classId = 5;
    }

    ClassListEntry entries[ClassRecords];
    ASSERT_EQ(BuildClassListEntries(entries), 4u);
    struct Expect {
        u8 classId, looks;
        i8 shown;
        u8 newMark, shownNew, units;
    };
    const Expect expect[] = {{9, 1, 6, 0, 0, 0}, {5, 2, 2, 0, 1, 2}, {21, 1, 3, 1, 1, 0}, {2, 1, 4, 0, 0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        const ClassListEntry& e = entries[i];
        EXPECT_EQ(e.classId, expect[i].classId) << i;
        EXPECT_EQ(e.variantCount, expect[i].looks) << i;
        EXPECT_EQ(e.shownVariant, expect[i].shown) << i;
        EXPECT_EQ(e.newMark, expect[i].newMark) << i;
        EXPECT_EQ(e.shownNew, expect[i].shownNew) << i;
        EXPECT_EQ(e.unitCount, expect[i].units) << i;
        EXPECT_EQ(e.level, 50) << i;
    }
    EXPECT_EQ(entries[1].params[0], 83);
    EXPECT_EQ(entries[1].paramA, 999);
    const u8 five = 5, two = 2, unknown = 200; // order bytes 10 and 30; a class past the table reads row 0
    EXPECT_LT(CompareClassOrder(&five, &two), 0);
    EXPECT_GT(CompareClassOrder(&two, &unknown), 0);
    i32 params[10];
    CalcClassBaseParams(params, 5, 50);
    EXPECT_EQ(params[0], 9999);
    // Reading marks the looks: class 21's become new (all three bits), class 2's are seen.
    EXPECT_EQ(Record(21).value & (Bit(37) | Bit(38) | Bit(39)), Bit(37) | Bit(38) | Bit(39));
    EXPECT_EQ(Record(2).value & (Bit(37) | Bit(38) | Bit(39)), Bit(38));
    // A second build finds the same entries.
    ClassListEntry again[ClassRecords];
    ASSERT_EQ(BuildClassListEntries(again), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(again[i].classId, entries[i].classId);
}

TEST_F(ClassListEntryTest, OwnedItemsUnlockOnlyClassesNotListed) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.setU8(50, 2, RequiredItemCategory);
    items.setU8(51, 2, 3);
    kivo::tools::MenuDataWriter menu;
    auto& requirements = menu.table(ClassItemMenuWord, 2);
    requirements.ensureRows(12);
    const std::pair<u32, u16> needs[] = {{3, 50}, {4, 51}, {6, 50}, {8, 50}, {19, 50}};
    for (auto [c, item] : needs)
        requirements.setU16(c, 0, item);
    auto& classes = w.table(16, 176);
    classes.ensureRows(80);
    classes.setU64(3, 136, Bit(2) | Bit(5));
    classes.setU8(3, 152, 9);
    classes.setU64(6, 136, Bit(5));
    classes.setU64(4, 136, Bit(5));
    auto& units = w.table(25, 64);
    units.ensureRows(10);
    units.setU8(7, 56, 5); // the first unit row of kind 5
    units.setU8(9, 56, 5);
    LoadGameData(w);
    std::vector<u8> menuFile = menu.build();
    menuFile.push_back(0);
    MenuDataManager::Install(menuFile.data(), menuFile.size() - 1);
    EXPECT_EQ(GetClassRequiredItem(3), 50);
    EXPECT_EQ(GetClassRequiredItem(4), 0) << "not of category 35";
    EXPECT_EQ(GetClassRequiredItem(40), 0) << "past the table";

    SetRecord(6, Bit(0), 2, 255); // listed already
    g_equippedStock.blocks[0].itemCount[50] = 1;
    UnlockClassesByItems(false);
    EXPECT_EQ(Record(3).value, 0u) << "equipped copies are not owned ones";

    SetItemCount(g_army, 50, 1);
    UnlockClassesByItems(false);
    EXPECT_EQ(Record(3).value, Bit(5));
    EXPECT_EQ(Record(3).word & 0xFF, 9) << "the first look from the class row";
    EXPECT_EQ(Record(6).value, Bit(0));
    EXPECT_EQ(Record(6).word, 0xFF02);
    EXPECT_EQ(Record(4).value, 0u);
    EXPECT_EQ(Record(8).value, 0u) << "no look mask";
}

TEST_F(ClassListEntryTest, RecountingTheEquippedCopies) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.setU8(6, 80, 1); // unique
    LoadGameData(w);
    const std::vector<std::vector<u16>> worn = {{6, 12, 12}, {6, 12}};
    for (u32 i = 0; i < worn.size(); ++i) {
        ARMY_UNIT_SLOT& slot = g_army.roster[2 * i];
        slot.inUse = 1;
        for (u32 k = 0; k < worn[i].size(); ++k)
            slot.param.equipment.itemIds[k] = worn[i][k];
    }
    g_army.roster[0].param.linkedIds[1] = 1005;
    g_army.roster[2].param.linkedIds[0] = 2001;
    g_army.roster[5].param.equipment.itemIds[0] = 12; // not in use
    g_equippedStock.blocks[0].itemCount[40] = 9;
    PrepareOrganize(0);
    EXPECT_EQ(g_equippedStock.blocks[0].itemCount[6], 1);
    EXPECT_EQ(g_equippedStock.blocks[0].itemCount[12], 3);
    EXPECT_EQ(g_equippedStock.blocks[0].itemCount[40], 0);
    EXPECT_EQ(g_equippedStock.blocks[1].spellCount[5], 1);
    EXPECT_TRUE(HasStock(g_equippedStock.blocks[1], 2001));

    // The counts and bit sets go; the bytes between the item and ability counts stay.
    ArmyStock block;
    std::memset(&block, 0xA5, sizeof block);
    ClearStockCounts(block);
    const auto* bytes = reinterpret_cast<const u8*>(&block);
    for (u32 at = 0; at < sizeof block; ++at)
        ASSERT_EQ(bytes[at], at >= 1522 && at < 1536 ? 0xA5 : 0) << at;
}

} // namespace
