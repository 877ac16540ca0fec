#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/SpoilsRecord.h"
#include "kivo/application/result/ResultCompute.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Item 2 is unique (byte 80) and worth 20 (price 40 at 50 percent); item 3 is worth 7; spell
// 1001 is unique (byte 12).
class SpoilsRecordTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(5);
        items.setU8(2, 80, 1);
        items.setU16(2, 100, 40);
        items.setU8(2, 147, 50);
        items.setU16(3, 100, 7);
        items.setU8(3, 147, 100);
        auto& spells = w.table(15, 56);
        spells.ensureRows(3);
        spells.setU8(1, 12, 1);
        LoadGameData(w);
    }
};

TEST_F(SpoilsRecordTest, SpoilsAreStockedUpToTheirCapAndTheRestTurnsIntoMoney) {
    SpoilsRecord r;
    EXPECT_EQ(r.AddSpoil(0, 3), 0u) << "mode 0 books nothing";
    EXPECT_EQ(r.AddSpoil(1, 0), 0u) << "id 0 books nothing";
    EXPECT_EQ(r.stock.itemCount[3], 0);
    EXPECT_EQ(r.AddSpoil(1, 3), StockAddedFirst);
    EXPECT_EQ(r.AddSpoil(1, 3), StockAdded);
    EXPECT_EQ(r.stock.itemCount[3], 2);
    // A unique item is counted once; the second one is its money.
    EXPECT_EQ(r.AddSpoil(1, 2), StockAddedFirst);
    EXPECT_EQ(r.AddSpoil(1, 2), 20ull << 32);
    EXPECT_EQ(r.stock.itemCount[2], 1);
    EXPECT_EQ(r.AddSpoil(1, 1001), StockAddedFirst);
    EXPECT_EQ(r.AddSpoil(1, 1001) & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(r.stock.spellCount[1], 1);
    // Ids that name no item (761-999) and custom ids are never written.
    for (ITEM_ID id : {761, 999, 2000, 3100}) {
        const ArmyStock before = r.stock;
        EXPECT_EQ(r.AddSpoil(1, id) & 0xFFFFFFFFu, 0u) << id;
        EXPECT_EQ(std::memcmp(&before, &r.stock, sizeof before), 0) << id;
    }
}

TEST_F(SpoilsRecordTest, TheMoneyIsHeldAtItsCapWhileTheTotalKeepsCounting) {
    SpoilsRecord r;
    r.stock.itemCount[2] = 1;
    r.money = 99999990;
    r.moneyTotal = 5;
    EXPECT_EQ(r.AddSpoil(1, 2), 20ull << 32);
    EXPECT_EQ(r.money, 99999999u);
    EXPECT_EQ(r.moneyTotal, 25u);

    ARMY army{};
    army.money = 123456789;
    army.stock.itemCount[4] = 6;
    r.CopyStockAndMoney(army);
    EXPECT_EQ(r.money, 99999999u);
    EXPECT_EQ(r.stock.itemCount[4], 6);
}

TEST_F(SpoilsRecordTest, ConsumingAndTakingEquipmentWorkOnTheWorkingStock) {
    SpoilsRecord r;
    r.stock.itemCount[3] = 5;
    r.ConsumeRepeated(0, 3, 2);
    EXPECT_EQ(r.stock.itemCount[3], 5);
    r.ConsumeRepeated(1, 3, 2);
    EXPECT_EQ(r.stock.itemCount[3], 3);
    r.ConsumeRepeated(1, 3, 9);
    EXPECT_EQ(r.stock.itemCount[3], 0) << "never below 0";

    const u16 ids[7] = {3, 0, 2, 0, 0, 0, 0};
    u8 taken[7] = {};
    r.TakeEquipmentList(1, ids, taken);
    EXPECT_TRUE(TestSlotFlag(taken, 0));
    EXPECT_FALSE(TestSlotFlag(taken, 1));
    EXPECT_TRUE(TestSlotFlag(taken, 2));
    EXPECT_EQ(r.stock.itemCount[3], 1);
}

TEST_F(SpoilsRecordTest, CustomSlotsAreCopiedByTheirMaskBits) {
    std::vector<CUSTOM_ITEM_SLOT> source(CustomItemSlots), target(CustomItemSlots);
    for (u32 i = 0; i < CustomItemSlots; ++i) {
        source[i].inUse = 1;
        target[i].inUse = 2;
    }
    u8 mask[11] = {};
    mask[0] = 0x05;  // slots 0 and 2
    mask[10] = 0x10; // slot 84
    CopyCustomSlotsByMask(target.data(), source.data(), mask);
    for (u32 i = 0; i < CustomItemSlots; ++i)
        EXPECT_EQ(target[i].inUse, (i == 0 || i == 2 || i == 84) ? 1 : 0) << i;
    EXPECT_TRUE(IsCustomItemId(2000));
    EXPECT_TRUE(IsCustomItemId(2999));
    EXPECT_FALSE(IsCustomItemId(3000));
    ArmyStock a{}, b{};
    StockCopyCustomItem(a, b, 3009);
    StockCopyCustomItem(a, b, 2003);
    EXPECT_EQ(a.secondBlockOwned[1], 0x02);
    EXPECT_EQ(a.instanceOwned[0], 0x08);
}

TEST_F(SpoilsRecordTest, ThePlayersLootInTheLiveBattleIsBookedAndLogged) {
    g_spoilsRecord = SpoilsRecord{};
    g_battleResultLogs.Clear();
    battle_test::CurrentBattle battle;
    battle->index = 0;
    EXPECT_FALSE(GrantBattleSpoil(*battle, 1, 3));
    EXPECT_EQ(g_spoilsRecord.stock.itemCount[3], 1);
    ASSERT_EQ(g_battleResultLogs.items.size(), 1u);
    EXPECT_EQ(g_battleResultLogs.items[0].itemId, 3);
    // A second unique item is money only; another side's loot and a working record's are not
    // the player's.
    g_spoilsRecord.stock.itemCount[2] = 1;
    GrantBattleSpoil(*battle, 1, 2);
    EXPECT_EQ(g_spoilsRecord.moneyTotal, 20u);
    GrantBattleSpoil(*battle, 2, 3);
    battle->index = 1;
    GrantBattleSpoil(*battle, 1, 3);
    EXPECT_EQ(g_spoilsRecord.stock.itemCount[3], 1);
    EXPECT_EQ(g_battleResultLogs.items.size(), 1u);
    g_spoilsRecord = SpoilsRecord{};
    g_battleResultLogs.Clear();
}

TEST_F(SpoilsRecordTest, ADefeatedUnitsEquipmentAndSkillsBecomeSpoils) {
    SpoilsRecord r;
    UNIT_PARAM from{}, to{};
    from.equipment.itemIds[0] = 3;
    from.equipment.itemIds[1] = 2;
    from.equipment.second[1] = 1; // taken already
    from.equipment.itemIds[2] = 2005;
    r.TakeEquipment(1, from, to);
    EXPECT_EQ(r.stock.itemCount[3], 1);
    EXPECT_EQ(r.stock.itemCount[2], 0) << "a taken slot is no spoil";
    EXPECT_EQ(to.equipment.second[1] & 1, 1);
    EXPECT_EQ(to.equipment.itemIds[2], 2005) << "a custom item keeps its record and moves";
    from.setSpells[0] = 1001;
    from.linkedIds[0] = 3;
    from.linkedIds[1] = 3;
    from.linkedIdFlags[1] = 2; // used up
    r.TakeSkills(1, from);
    EXPECT_EQ(r.stock.spellCount[1], 1);
    EXPECT_EQ(r.stock.itemCount[3], 2);
}

} // namespace
