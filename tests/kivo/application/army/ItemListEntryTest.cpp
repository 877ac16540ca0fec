#include "kivo/application/army/ItemListEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/GameImage.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

constexpr u16 ListHerb = 1005, ListTonic = 1009, ListFire = 1012, ListSword = 12, ListCharm = 30;

class ItemListEntryTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.setU16(ListSword, 100, 300);
        items.setU8(ListSword, 2, 3);
        items.setU8(ListCharm, 2, 21);
        items.setU8(ListCharm, 81, 1);
        auto& abilities = w.table(15, 64);
        abilities.setU8(ListHerb - 1000, 2, 0x20);
        abilities.setU16(ListHerb - 1000, 8, 40);
        abilities.setU8(ListTonic - 1000, 2, 0x20);
        abilities.setU16(ListTonic - 1000, 8, 40000);
        abilities.setU8(ListFire - 1000, 2, 0x22);
        abilities.setU16(ListFire - 1000, 4, 77); // the spell's group
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        UseMenuTextFile(nullptr, 0);
        kivo_test::GameDataTest::TearDown();
    }
    static UNIT_PARAM& Member(u32 slot) {
        g_army.roster[slot].inUse = 1;
        return g_army.roster[slot].param;
    }
};

TEST_F(ItemListEntryTest, TheTotalRowPricesTheMissingCarriedCopies) {
    // Two herbs carried, none owned (2 x 40); three tonics carried, one owned: 2 x 40,000, past
    // what 16 bits hold.
    UNIT_PARAM& a = Member(0);
    a.linkedIds[0] = ListHerb;
    a.linkedIds[1] = ListTonic;
    a.linkedIds[2] = ListTonic;
    UNIT_PARAM& b = Member(5);
    b.linkedIds[0] = ListHerb;
    b.linkedIds[3] = ListTonic;
    b.linkedIdFlags[3] = 1; // missing copies count too
    g_army.stock.spellCount[ListTonic - 1000] = 1;
    struct Case {
        const char* name;
        std::vector<u16> ids;
        u32 funds;
        u32 total;
        bool unaffordable;
    };
    const Case cases[] = {
        {"first", {TotalRowId, ListHerb, ListTonic}, 0, 80080, true},
        {"middle: ids[0] is not summed", {ListHerb, TotalRowId, ListTonic}, 0, 80000, true},
        {"funds cover it", {TotalRowId, ListHerb, ListTonic}, 80080, 80080, false},
        {"herbs only", {TotalRowId, ListSword, ListHerb}, 79, 80, true},
        {"alone", {TotalRowId}, 0, 0, false},
    };
    for (const Case& c : cases) {
        g_army.money = c.funds;
        std::vector<ItemListEntry> rows(c.ids.size());
        BuildItemList(rows.data(), c.ids.data(), static_cast<i32>(c.ids.size()), false, false, 7, true);
        const ItemListEntry& total =
            *std::find_if(rows.begin(), rows.end(), [](const ItemListEntry& e) { return e.id == TotalRowId; });
        EXPECT_EQ(total.totalPrice, c.total) << c.name;
        EXPECT_EQ(total.ownedCount, c.total > 0xFFFF ? 0xFFFF : c.total) << c.name;
        EXPECT_EQ((total.flags & ItemEntryUnaffordable) == ItemEntryUnaffordable, c.unaffordable) << c.name;
        EXPECT_EQ(total.labelKind, 4) << c.name;
        EXPECT_EQ(total.option, 7) << c.name;
    }
}

TEST_F(ItemListEntryTest, RowsCountOwnedAndUsedCopies) {
    SetItemCount(g_army, ListSword, 3);
    SetItemCount(g_army, ListHerb, 2);
    SetItemCount(g_army, ListFire, 1);
    g_equippedStock.blocks[0].itemCount[ListSword] = 3; // every sword is worn
    Member(0).linkedIds[0] = ListHerb;
    Member(1).setSpells[2] = ListFire;
    Member(2).setSpells[0] = ListFire;
    g_army.stock.instanceOwned[0] = 0x01;
    const u16 ids[] = {ListSword, ListHerb, ListFire, ListCharm, 2000, 4000};
    ItemListEntry rows[6];
    std::memset(rows, 0xAB, sizeof rows);
    BuildItemList(rows, ids, 6, false, false, 0, false);
    struct Expect {
        u16 owned, inUse, price;
        u8 equipment;
        u32 flags;
    };
    const Expect expect[] = {
        {3, 3, 300, 1, ItemEntryNoSpare}, // worn out: no spare
        {2, 1, 40, 1, 0},                 // carried category: in use by the carried count
        {1, 0, 0, 0, ItemEntryNoSpare},   // two magic users for one copy
        {0, 0, 0, 1, ItemEntryUnlimited | ItemEntryNoSpare},
        {1, 0, 0, 1, 0},
        {0, 0, 0, 1, ItemEntryNoSpare},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(rows[i].ownedCount, expect[i].owned) << ids[i];
        EXPECT_EQ(rows[i].inUseCount, expect[i].inUse) << ids[i];
        EXPECT_EQ(rows[i].price, expect[i].price) << ids[i];
        EXPECT_EQ(rows[i].isEquipment, expect[i].equipment) << ids[i];
        EXPECT_EQ(rows[i].flags, expect[i].flags) << ids[i];
        EXPECT_EQ(rows[i].labelText, nullptr) << ids[i];
        EXPECT_EQ(rows[i].labelKind, 0) << ids[i];
    }
    EXPECT_EQ(CountMagicUsers(g_army, 77), 2u);
    BuildItemList(rows, ids, 0, false, false, 0, false); // nothing to fill
    EXPECT_EQ(rows[0].id, ListSword);
}

TEST_F(ItemListEntryTest, AnEmptyRowTakesTheTextsOfItsMenuText) {
    const u16 ids[] = {0};
    ItemListEntry row{};
    BuildItemList(&row, ids, 1, false, true, 0, false);
    EXPECT_EQ(row.labelKind, 0) << "no menu texts loaded";
    kivo::tools::MenuDataWriter m;
    auto& texts = m.table(MenuTextFirstWord + 5, 16);
    texts.ensureRows(86);
    texts.setLabel(85, 0, "Empty");
    texts.setLabel(85, 8, "Nothing is set here.");
    const std::vector<u8> file = m.build();
    UseMenuTextFile(file.data(), file.size());
    BuildItemList(&row, ids, 1, false, true, 0, false);
    EXPECT_EQ(row.labelKind, 3);
    EXPECT_EQ(row.helpKind, 3);
    EXPECT_EQ(row.labelText, FindMenuTextEntry(EmptyRowMenuText).first);
    EXPECT_EQ(row.helpText, FindMenuTextEntry(EmptyRowMenuText).second);
    ASSERT_NE(row.labelText, nullptr);
    BuildItemList(&row, ids, 1, false, false, 0, false);
    EXPECT_EQ(row.labelText, nullptr);
}

TEST_F(ItemListEntryTest, IconGroupsByCategory) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    const std::pair<u8, int> cases[] = {{1, 1},  {20, 1}, {21, 0}, {22, 2}, {23, 6}, {24, 3}, {25, 7},
                                        {26, 7}, {27, 4}, {28, 4}, {29, 5}, {30, 0}, {0, 0}};
    for (u32 i = 0; i < std::size(cases); ++i)
        items.setU8(100 + i, 2, cases[i].first);
    LoadGameData(w);
    for (u32 i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(GetItemIconGroupOfId(static_cast<int>(100 + i)), cases[i].second) << int(cases[i].first);
        const u32 ref = 100 + i;
        EXPECT_EQ(GetItemIconGroup(&ref), cases[i].second);
    }
    const u32 none = 0;
    EXPECT_EQ(GetItemIconGroup(&none), 0);
    EXPECT_EQ(GetItemIconGroup(nullptr), 0);
    const i16 ids[] = {-3, 5};
    EXPECT_LT(CompareIds16(&ids[0], &ids[1]), 0);
    EXPECT_GT(CompareIds16(&ids[1], &ids[0]), 0);
    EXPECT_EQ(CompareIds16(&ids[1], &ids[1]), 0);
}

TEST_F(ItemListEntryTest, IdsSortByTheirPlaceInTheObtainedIdLists) {
    ORDER_LISTS lists{};
    const u16 general[] = {40, 7, 3000, 12};
    std::copy(std::begin(general), std::end(general), lists.list1);
    lists.list2[0] = 1500;
    lists.list2[1] = 1002;
    std::vector<u16> ids = {12, 3000, 99, 7};
    SortItemIds(lists, 0, ids.data(), static_cast<int>(ids.size()));
    EXPECT_EQ(ids, (std::vector<u16>{99, 7, 3000, 12})) << "an unrecorded id has place 0";
    std::vector<u16> abilities = {1002, 1500};
    SortItemIds(lists, 1, abilities.data(), 2);
    EXPECT_EQ(abilities, (std::vector<u16>{1500, 1002}));
    SortItemIds(lists, 0, abilities.data(), 2); // not in the general list: all at place 0
    EXPECT_EQ(abilities.size(), 2u);
    std::vector<u16> one = {7};
    SortItemIds(lists, 0, one.data(), 1);
    EXPECT_EQ(one, std::vector<u16>{7});
}

} // namespace
