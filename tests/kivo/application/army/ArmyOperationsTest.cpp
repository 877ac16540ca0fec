#include "kivo/application/army/ArmyOperations.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/army/ArmyStock.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/SaveDataBase.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

constexpr u16 Single = 6, Unlimited = 7, Dear = 8, Magic = 40, SingleAbility = 1003;

class ArmyOperationsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU8(Single, 80, 1);
        items.setU8(Unlimited, 81, 1);
        items.setU8(Magic, 2, 34);
        items.setU16(5, 100, 100);
        items.setU8(5, 146, 50);
        items.setU16(Dear, 100, 60000);
        items.setU8(Dear, 146, 200); // 120,000: more than 16 bits hold
        auto& abilities = w.table(15, 64);
        abilities.setU8(SingleAbility - 1000, 12, 1);
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        kivo_test::GameDataTest::TearDown();
    }
    static std::vector<u16> List(const u16* list, u32 n) {
        std::vector<u16> out;
        for (u32 i = 0; i < n && list[i]; ++i)
            out.push_back(list[i]);
        return out;
    }
    static std::vector<u16> List1() { return List(ObtainedIdLists().list1, GeneralOwnedIds); }
    static ARMY_UNIT_SLOT& Member(u32 slot) {
        ARMY_UNIT_SLOT& s = g_army.roster[slot];
        s.inUse = 1;
        s.param.rosterIndex = static_cast<i8>(slot);
        return s;
    }
};

TEST_F(ArmyOperationsTest, StockByIdRange) {
    g_army.stock.instanceOwned[0] = 0x02;    // custom item 2001
    g_army.stock.secondBlockOwned[0] = 0x80; // record 3007
    struct Case {
        u32 id;
        i32 overflow; // of storing 1500
        u32 stored;
        bool owned;
    };
    const Case cases[] = {
        {5, 501, 999, true},
        {Single, 1499, 1, true},
        {760, 501, 999, true},
        {761, 0, 0, false},
        {999, 0, 0, false},
        {1005, 501, 999, true},
        {SingleAbility, 1499, 1, true},
        {2001, 0, 1, true},
        {2002, 0, 0, false},
        {3007, 0, 1, true},
        {4000, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<u8> before(reinterpret_cast<const u8*>(&g_army.stock),
                                     reinterpret_cast<const u8*>(&g_army.stock) + sizeof g_army.stock);
        EXPECT_EQ(StoreItemCount(g_army, c.id, 1500), c.overflow) << c.id;
        EXPECT_EQ(GetStock(g_army.stock, c.id), c.stored) << c.id;
        EXPECT_EQ(HasItem(g_army, c.id), c.owned) << c.id;
        if (c.stored == 0) {
            // Ids without a count of their own touch nothing (761-999 would reach the abilities).
            EXPECT_EQ(std::memcmp(before.data(), &g_army.stock, sizeof g_army.stock), 0) << c.id;
        }
    }
    EXPECT_EQ(ItemCountCap(0), 999);
}

TEST_F(ArmyOperationsTest, SetItemCountKeepsTheSavedObtainedIdLists) {
    SetItemCount(g_army, 5, 3);
    SetItemCount(g_army, 9, 1);
    SetItemCount(g_army, Magic, 2);
    SetItemCount(g_army, 900, 4); // no stock: no list entry
    EXPECT_EQ(List1(), (std::vector<u16>{5, 9, Magic}));
    EXPECT_EQ(List(ObtainedIdLists().list3, Category34OwnedIds), (std::vector<u16>{Magic}));
    EXPECT_EQ(g_gameProgress.dirty, 1);
    SetItemCount(g_army, 5, 7); // still owned: stays in place
    EXPECT_EQ(List1(), (std::vector<u16>{5, 9, Magic}));
    SetItemCount(g_army, 5, 0);
    EXPECT_EQ(List1(), (std::vector<u16>{9, Magic}));
    SetItemCount(g_army, 5, 1);
    EXPECT_EQ(List1(), (std::vector<u16>{9, Magic, 5}));
    SetItemCount(g_army, 1002, 1);
    EXPECT_EQ(List(ObtainedIdLists().list2, AbilityOwnedIds), (std::vector<u16>{1002}));

    // RemoveOneItem takes an unlimited-use item away; ConsumeItem never uses it up.
    SetItemCount(g_army, Unlimited, 1);
    ConsumeItem(g_army, Unlimited);
    EXPECT_EQ(g_army.stock.itemCount[Unlimited], 1);
    RemoveOneItem(g_army, Unlimited);
    EXPECT_EQ(g_army.stock.itemCount[Unlimited], 0);
    EXPECT_EQ(List1(), (std::vector<u16>{9, Magic, 5}));

    EXPECT_EQ(GrantSpecialItem(g_army), 0);
    EXPECT_EQ(g_army.stock.itemCount[535], 1);
    EXPECT_EQ(List1().back(), 535);
}

TEST_F(ArmyOperationsTest, SurplusEquipmentLeavesTheLowerRosterSlotFirst) {
    constexpr u16 Sword = 12;
    g_army.stock.itemCount[Sword] = 2;
    ARMY_UNIT_SLOT& low = Member(3);
    ARMY_UNIT_SLOT& high = Member(10);
    low.param.equipment.itemIds[0] = Sword;
    low.param.equipment.itemIds[4] = Sword;
    high.param.equipment.itemIds[1] = Sword;
    high.param.equipment.itemIds[2] = Sword;
    EXPECT_EQ(CountEquippedArms(g_army, Sword), 4u);
    ReleaseSurplusEquipment(g_army, Sword);
    EXPECT_EQ(CountIdInEquipment(low.param.equipment.itemIds, Sword), 0u);
    EXPECT_EQ(CountIdInEquipment(high.param.equipment.itemIds, Sword), 2u);
    ReleaseSurplusEquipment(g_army, Sword); // nothing over the stock any more
    EXPECT_EQ(CountEquippedArms(g_army, Sword), 2u);
}

TEST_F(ArmyOperationsTest, OthersEquipmentCountsAtTheCaps) {
    const std::vector<std::vector<u16>> worn = {{Single, 5, 800}, {Single, 5, 2003}, {5}};
    for (u32 i = 0; i < worn.size(); ++i)
        for (u32 k = 0; k < worn[i].size(); ++k)
            Member(i).param.equipment.itemIds[k] = worn[i][k];
    ArmyStock counts{};
    CountOthersEquipment(g_army, counts, 2);
    EXPECT_EQ(counts.itemCount[Single], 1) << "a single-copy row counts once";
    EXPECT_EQ(counts.itemCount[5], 2);
    EXPECT_TRUE(HasStock(counts, 2003));
    EXPECT_EQ(counts.spellCount[0], 0) << "id 800 has no count";
    EquippedStock record{};
    AddStockOfKind(record, 1005);
    AddStockOfKind(record, 5);
    EXPECT_EQ(record.blocks[1].spellCount[5], 1);
    EXPECT_EQ(record.blocks[0].itemCount[5], 1);
    EXPECT_EQ(record.blocks[0].spellCount[5], 0);
}

TEST_F(ArmyOperationsTest, CarriedSlotsMarkedMissing) {
    constexpr u16 Potion = 1010;
    ARMY_UNIT_SLOT& first = Member(0);
    ARMY_UNIT_SLOT& second = Member(4);
    first.param.linkedIds[1] = Potion;
    first.param.linkedIdFlags[1] = 1; // spent: kept but missing
    first.param.linkedIds[2] = Potion;
    first.param.linkedIdFlags[2] = 1;
    second.param.linkedIds[3] = Potion;
    EXPECT_EQ(CountCarriedItem(first.param, Potion, false), 0u);
    EXPECT_EQ(CountCarriedItem(first.param, Potion, true), 2u);
    EXPECT_EQ(CountCarriedItem(first.param, 0, true), 0u);
    EXPECT_EQ(CountMissingCarried(g_army, Potion), 2u);
    EXPECT_TRUE(IsCarriedOverStock(g_army, Potion));
    g_army.stock.spellCount[Potion - 1000] = 3;
    EXPECT_FALSE(IsCarriedOverStock(g_army, Potion));

    RemoveCarriedItem(g_army, Potion); // the first unit carries it only in missing slots
    EXPECT_EQ(first.param.linkedIds[1], Potion);
    EXPECT_EQ(first.param.linkedIds[2], Potion);
    EXPECT_EQ(second.param.linkedIds[3], 0);
    RemoveCarriedItem(g_army, Potion); // only missing slots are left
    EXPECT_EQ(CountCarriedItem(first.param, Potion, true), 2u);
    ClearCarriedMissing(first.param, 2);
    ClearCarriedMissing(first.param, 4); // no such slot
    EXPECT_EQ(CountCarriedItem(first.param, Potion, false), 1u);
}

TEST_F(ArmyOperationsTest, FundsAndTheirStatistics) {
    struct Case {
        const char* name;
        u32 funds, gained, spent;
        i32 delta;
        u32 fundsAfter, gainedAfter, spentAfter;
    };
    const Case cases[] = {
        {"gain", 100, 0, 0, 50, 150, 50, 0},
        {"at the cap", ArmyMoneyCap - 9, 5, 0, 20, ArmyMoneyCap, 14, 0},
        {"cost", 500, 0, 3, -100, 400, 0, 103},
        {"cost above the funds", 500, 0, 0, -900, 0, 0, 500},
        {"the lowest delta", 500, 0, 0, INT_MIN, 0, 0, 500},
        {"the highest delta", 0, 0, 0, INT_MAX, ArmyMoneyCap, ArmyMoneyCap, 0},
        {"gained saturates", 0, 0xFFFFFFF0u, 0, 100, 100, 0xFFFFFFFFu, 0},
        {"spent saturates", 100, 0, 0xFFFFFFFFu, -50, 50, 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        g_army.money = c.funds;
        g_gameProgress.lifetimeMoney = c.gained;
        g_gameProgress.fundsSpent = c.spent;
        EXPECT_EQ(AddFunds(g_army, g_gameProgress, c.delta), c.fundsAfter) << c.name;
        EXPECT_EQ(g_army.money, c.fundsAfter) << c.name;
        EXPECT_EQ(g_gameProgress.lifetimeMoney, c.gainedAfter) << c.name;
        EXPECT_EQ(g_gameProgress.fundsSpent, c.spentAfter) << c.name;
    }
}

TEST_F(ArmyOperationsTest, SalesTakeOnlyWhatIsOwnedAndNotWorn) {
    EXPECT_EQ(GetItemValue(5), 50u);
    EXPECT_EQ(GetItemValue(Dear), 120000u);
    SetItemCount(g_army, 5, 3);
    g_equippedStock.blocks[0].itemCount[5] = 1; // one copy is worn
    EXPECT_EQ(SellableCount(g_army, 5), 2u);
    struct Case {
        i32 count;
        bool sold;
        u16 left;
        u32 funds;
    };
    const Case cases[] = {{3, false, 3, 0}, {-1, false, 3, 0}, {0, true, 3, 0}, {2, true, 1, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(SellItems(g_army, g_gameProgress, 5, c.count), c.sold) << c.count;
        EXPECT_EQ(g_army.stock.itemCount[5], c.left) << c.count;
        EXPECT_EQ(g_army.money, c.funds) << c.count;
    }
    g_army.money = 0;
    SetItemCount(g_army, Dear, 1);
    EXPECT_TRUE(SellItems(g_army, g_gameProgress, Dear, 1));
    EXPECT_EQ(g_army.money, 120000u) << "the value is credited whole";
    EXPECT_FALSE(HasItem(g_army, Dear));
    EXPECT_EQ(List1(), (std::vector<u16>{5}));
}

TEST_F(ArmyOperationsTest, RosterOrderTakesTheSmallestFreeNumber) {
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    for (ROSTER_ORDER_ENTRY& e : order.rosterOrder)
        e = ROSTER_ORDER_ENTRY{};
    const UNIT_PARAM unit{};
    for (int slot : {0, 1, 2})
        AddRosterOrderEntry(order, g_gameProgress, slot, unit);
    EXPECT_EQ(FindRosterOrderEntry(order, 2)->value, 3);
    AddRosterOrderEntry(order, g_gameProgress, 2, unit); // entered already
    EXPECT_EQ(order.rosterOrder[3].slot, -1);
    order.RemoveRosterEntry(1);
    AddRosterOrderEntry(order, g_gameProgress, 7, unit);
    EXPECT_EQ(FindRosterOrderEntry(order, 7)->value, 2);
    // A saved slot byte past the roster is an empty entry: its number is free and it is reused.
    order.rosterOrder[3].slot = 120;
    order.rosterOrder[3].value = 4;
    AddRosterOrderEntry(order, g_gameProgress, 9, unit);
    EXPECT_EQ(&order.rosterOrder[3], FindRosterOrderEntry(order, 9));
    EXPECT_EQ(order.rosterOrder[3].value, 4);
    AddRosterOrderEntry(order, g_gameProgress, -1, unit);
    EXPECT_EQ(FindRosterOrderEntry(order, -1), nullptr);
    EXPECT_EQ(g_gameProgress.dirty, 1);

    // The member's class becomes available in its class record; a second-block unit marks none.
    UNIT_PARAM member{};
    member.classId = 4;
    AddRosterOrderEntry(order, g_gameProgress, 11, member);
    EXPECT_NE(GetProgressRecord().entries[4].value, 0u);
    member.classId = 6;
    member.flags = UnitFlagSecondBlock;
    AddRosterOrderEntry(order, g_gameProgress, 12, member);
    EXPECT_EQ(GetProgressRecord().entries[6].value, 0u);
}

TEST_F(ArmyOperationsTest, RestoringAnInventoryUpdatesTheObtainedIdLists) {
    SetItemCount(g_army, 5, 2);
    SetItemCount(g_army, 9, 1);
    g_army.customSlots[3].inUse = 1;
    auto snapshot = std::make_unique<ARMY_INVENTORY>();
    CopyInventory(*snapshot, g_army);
    SetItemCount(g_army, 5, 0);
    SetItemCount(g_army, 12, 4);
    g_army.customSlots[3].inUse = 0;
    g_army.money = 70;
    ASSERT_EQ(List1(), (std::vector<u16>{9, 12}));
    RestoreInventory(g_army, *snapshot);
    EXPECT_EQ(g_army.stock.itemCount[5], 2);
    EXPECT_EQ(g_army.stock.itemCount[12], 0);
    EXPECT_EQ(g_army.customSlots[3].inUse, 1);
    EXPECT_EQ(g_army.money, 70u) << "the funds are not part of the inventory";
    EXPECT_EQ(List1(), (std::vector<u16>{9, 5})) << "5 comes back at the end, 12 leaves";
}

TEST_F(ArmyOperationsTest, TheSortieRecordCarriesTheChosenUnits) {
    std::strcpy(g_army.firstName.text, "Lanterns");
    Member(4).param.unitId = 21;
    std::strcpy(Member(4).name.text, "Ria");
    Member(9).param.unitId = 22;
    Member(9).param.side = 3;
    SetItemCount(g_army, 5, 2);
    g_army.money = 321;
    const i8 slots[SortieUnits] = {9, -1, 4, 7, 120, -1, -1, -1, -1, -1, -1, -1};
    const u8 orders[SortieUnits] = {3, 0, 1, 2, 5};
    auto record = std::make_unique<SORTIE_RECORD>();
    std::memset(static_cast<void*>(record.get()), 0xEE, sizeof *record);
    BuildSortieRecord(*record, g_army, slots, orders, 6);
    EXPECT_STREQ(record->unionName.text, "Lanterns");
    struct Expect {
        u8 inUse;
        i8 slot;
        u16 unit;
    };
    const Expect expect[] = {{1, 9, 22}, {0, 0, 0}, {1, 4, 21}, {0, 0, 0}, {0, 0, 0}};
    for (u32 i = 0; i < 5; ++i) {
        const SORTIE_UNIT& u = record->units[i];
        EXPECT_EQ(u.inUse, expect[i].inUse) << i;
        EXPECT_EQ(u.rosterSlot, expect[i].slot) << i;
        EXPECT_EQ(u.param.unitId, expect[i].unit) << i;
        if (u.inUse) {
            EXPECT_EQ(u.param.side, 1) << i;
            EXPECT_EQ(u.param.nameId, i);
            EXPECT_EQ(u.order, orders[i]);
        }
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(record->units[2].name), "Ria");
    EXPECT_EQ(record->inventory.stock.itemCount[5], 2);
    EXPECT_EQ(record->funds, 321u);
    EXPECT_EQ(record->limit, 6);
    EXPECT_EQ(record->reserved[0], 0) << "every other byte is 0";
    EXPECT_EQ(g_army.roster[9].param.side, 3) << "the army keeps its own records";
}

TEST_F(ArmyOperationsTest, UnionNameKeepsFortyEightBytesAndTheLanguage) {
    SetLanguage(2);
    const std::string text(60, 'a');
    const ARMY_NAME_SHORT& name = SetUnionName(g_army, text.c_str());
    EXPECT_EQ(std::string(name.text, sizeof name.text), text.substr(0, 48));
    EXPECT_EQ(name.languageTag, 3);
    EXPECT_EQ(name.defaultNameId, 0);
    ARMY_NAME_SHORT fixed{};
    fixed.defaultNameId = 12;
    CopyUnionName(g_army, fixed);
    EXPECT_EQ(g_army.firstName.defaultNameId, 12);
    SetUnionName(g_army, nullptr);
    EXPECT_EQ(g_army.firstName.languageTag, 0);
    EXPECT_EQ(g_army.firstName.text[0], 0);
    EXPECT_EQ(g_army.firstName.defaultNameId, 0);
}

TEST_F(ArmyOperationsTest, ASavedGameKeepsTheObtainedIdListsInPlace) {
    SetItemCount(g_army, 9, 1);
    g_army.AddItem(5);
    SetItemCount(g_army, Magic, 2);
    SetItemCount(g_army, 1002, 1);
    SetItemCount(g_army, 9, 0);
    SetItemCount(g_army, 9, 1);
    const std::vector<u16> list1 = List1();
    ASSERT_EQ(list1, (std::vector<u16>{5, Magic, 9}));

    Kivo::Framework::SaveDataBase image(GameImageVersions::Current);
    ASSERT_GT(WriteGameImage(image, GetGameImageState()), 0u);
    std::memset(&g_army, 0, sizeof g_army);
    GetProgressRecord() = GAME_PROGRESS_RECORD{};
    ASSERT_TRUE(ReadGameImage(image, GameImageMask::LoadMask, GetGameImageState()));
    EXPECT_EQ(List1(), list1);
    EXPECT_EQ(List(ObtainedIdLists().list2, AbilityOwnedIds), (std::vector<u16>{1002}));
    EXPECT_EQ(List(ObtainedIdLists().list3, Category34OwnedIds), (std::vector<u16>{Magic}));
    EXPECT_EQ(g_army.stock.itemCount[9], 1);
}

} // namespace
