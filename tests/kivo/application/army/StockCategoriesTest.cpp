#include "kivo/application/army/StockCategories.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Items 1-3 of categories 7, 7 and 9 (item 3 never consumed), the custom base rows 610 and 611
// of category 12, spell 1004 of category 20 and spell 1005, never consumed, of category 21.
class StockCategoriesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(620);
        for (auto [row, category] : {std::pair{1, 7}, {2, 7}, {3, 9}, {610, 12}, {611, 12}})
            items.setU8(static_cast<u32>(row), 2, static_cast<u8>(category));
        items.setU8(3, 81, 1);
        items.setU16(2, 120, 233); // linked index 233: values[1]
        auto& spells = w.table(15, 64);
        spells.ensureRows(6);
        spells.setU8(4, 2, 20);
        spells.setU8(5, 2, 21);
        spells.setU8(5, 13, 1);
        spells.setU16(4, 30, 232); // values[0]
        LoadGameData(w);
        stock = std::make_unique<ArmyStock>();
        std::memset(stock.get(), 0, sizeof(ArmyStock));
    }
    static std::vector<u16> Values(const CategoryList& l) { return {l.values, l.values + l.count}; }
    static std::vector<u16> Ids(const OwnedItemList& l) { return {l.ids, l.ids + l.count}; }
    std::unique_ptr<ArmyStock> stock;
};

TEST_F(StockCategoriesTest, CategoriesComeOnceInTheOrderOfTheStocksParts) {
    stock->spellCount[4] = 1; // spells first in id, but last in the walk
    stock->spellCount[5] = 2;
    stock->itemCount[3] = 1;
    stock->itemCount[1] = 4;
    stock->itemCount[2] = 1;        // the same category as item 1
    stock->instanceOwned[0] = 0x01; // custom slot 0: base row 610
    EXPECT_EQ(Values(CollectStockCategories(*stock)), (std::vector<u16>{7, 9, 12, 20, 21}));
    EXPECT_EQ(Values(CollectStockCategoriesConsumable(*stock)), (std::vector<u16>{7, 12, 20}));
    const u16 values[2] = {1, 1};
    EXPECT_EQ(Values(CollectCategoriesByLinkedIndex(values, 2)), (std::vector<u16>{7, 20}));
    const u16 second[2] = {0, 1};
    EXPECT_EQ(Values(CollectCategoriesByLinkedIndex(second, 2)), (std::vector<u16>{7}));
    EXPECT_TRUE(Values(CollectCategoriesByLinkedIndex(second, 1)).empty()) << "index past the values";
}

TEST_F(StockCategoriesTest, AListKeepsItsFirstThirtyNineCategories) {
    CategoryList list;
    for (u16 v = 0; v < 40; ++v) {
        list.Add(v);
        list.Add(v);
    }
    EXPECT_EQ(list.count, 39u);
    EXPECT_EQ(list.values[38], 38);
}

TEST_F(StockCategoriesTest, OwnedBaseItemsAreTheCountedItemsThenEachBaseOnce) {
    stock->itemCount[0] = 1; // id 0 counts when it is set
    stock->itemCount[2] = 3;
    stock->instanceOwned[0] = 0x11;    // slots 0 and 4: one base, row 610
    stock->instanceOwned[0] |= 0x20;   // slot 5: row 611
    stock->secondBlockOwned[0] = 0x07; // items 3000-3002
    EXPECT_EQ(Ids(ListOwnedBaseItems(*stock, nullptr)), (std::vector<u16>{0, 2, 610, 611}));
    const auto bases = [](u32 i) -> u16 { return i == 0 ? 2 : i == 1 ? 0 : 5; };
    EXPECT_EQ(Ids(ListOwnedBaseItems(*stock, bases)), (std::vector<u16>{0, 2, 610, 611, 2, 5}))
        << "a base counted too comes again; base 0 is none";
    OwnedItemList full;
    for (u32 i = 0; i < OwnedItemList::Capacity + 5; ++i)
        full.Append(1);
    EXPECT_EQ(full.count, OwnedItemList::Capacity);
}

} // namespace
