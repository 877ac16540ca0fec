#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/item/ItemInfo.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/application/unit/UnitRules.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

std::string Str(const char* s) {
    return s ? std::string(s) : std::string("<null>");
}

// Item row r names text row r and helps with text row 4000 + r; no pack defines those labels,
// so a name shows as its label and tells which row was read.
class ItemIdTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        auto& texts = w.table(37, 24);
        for (u32 r = 0; r <= 760; ++r) {
            items.setU8(r, 2, static_cast<u8>(r % 200));
            items.setU16(r, 134, static_cast<u16>(r));
            items.setU16(r, 98, static_cast<u16>(4000 + r));
            items.setU16(r, 112, static_cast<u16>(r + 1));
            items.setU8(r, 115, static_cast<u8>(r % 7));
            texts.setLabel(r, 8, "name_" + std::to_string(r));
            texts.setLabel(4000 + r, 16, "help_" + std::to_string(r));
        }
        items.setU8(7, 81, 1);
        for (u32 r = 2463; r < 3463; ++r) {
            texts.setLabel(r, 8, "tr_" + std::to_string(r));
            texts.setLabel(r, 16, "trhelp_" + std::to_string(r));
        }
        auto& abilities = w.table(15, 64);
        abilities.setU16(5, 42, 1005);
        abilities.setU16(6, 42, 1100);
        abilities.setU16(6, 10, 1200);
        abilities.setU8(6, 2, 34);
        abilities.setU8(6, 13, 1);
        abilities.setU16(6, 22, 321);
        abilities.setU8(6, 24, 4);
        abilities.setU16(6, 4, 77); // group
        // Ability 34 is a rank group of its own that class 9 (group 2) masters at level 5.
        w.table(16, 184).setU8(9, 83, 2);
        auto& skills = w.table(27, 104);
        skills.setU16(34, 88, 34);
        skills.setU8(34, 16 + 2, 5);
        auto& statuses = w.table(20, 32);
        statuses.setU8(3, 19, 1);
        statuses.setU8(3, 10, 1);
        statuses.setU8(40, 11, 1);
        statuses.setU8(88, 10, 1);
        statuses.setU8(88, 11, 1);
        LoadGameData(w);
    }
};

TEST_F(ItemIdTest, IdsReadTheRowsOfTheirRange) {
    struct Case {
        ITEM_ID id;
        const char* name;
    };
    const Case cases[] = {
        {0, "name_0"},      {1, "name_1"},      {760, "name_760"},  {761, "name_0"},    {999, "name_0"},
        {2000, "name_610"}, {2004, "name_610"}, {2005, "name_611"}, {2754, "name_760"}, {2755, "name_0"},
        {2999, "name_0"},   {2090, "name_628"}, {4000, ""},         {65535, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(GetItemName(c.id, true, false)), c.name) << c.id;
        EXPECT_EQ(Str(GetItemNameFromRecords(GetItemRecords(), c.id)), c.name) << c.id;
    }
    AddPack(4000, 1, kivo::tools::TextPackWriter::single({{"name_760", "Crown"}}));
    EXPECT_EQ(Str(GetItemName(2754, true, false)), "Crown");
}

TEST_F(ItemIdTest, AbilityNamesFollowTheirReference) {
    EXPECT_EQ(Str(GetItemName(1005, true, false)), "tr_2468");
    EXPECT_EQ(Str(GetItemName(1006, true, false)), "tr_2563");                 // reference 1100
    EXPECT_EQ(Str(GetItemNameFromRecords(GetItemRecords(), 1006)), "tr_2469"); // the id itself
    EXPECT_EQ(Str(GetItemData(1006)), "trhelp_2663");                          // help reference 1200
    EXPECT_EQ(GetItemByte2(1006), 34);
    EXPECT_TRUE(IsItemCategory34(1006));
}

TEST_F(ItemIdTest, CustomItemsShowTheirStoredNameInItsLanguage) {
    CUSTOM_ITEM_SLOT& slot = g_army.customSlots[3];
    slot.inUse = 1;
    std::strcpy(slot.name.text, "Blade");
    slot.name.defaultNameId = 12;
    struct Converter : name_detail::NameConverter {
        int ToId(const char*) const override { return 0; }
        const char* ToName(int id) const override { return id == 12 ? "Default twelve" : "?"; }
    } converter;
    SetUnitNameConverter(&converter);

    struct Case {
        u8 tag;
        int language;
        const char* name;
    };
    for (const Case c : {Case{0, 1, "Blade"}, Case{0, 5, "Blade"}, Case{2, 1, "Blade"}, Case{3, 1, "Default twelve"}}) {
        slot.name.languageTag = c.tag;
        SetLanguage(c.language);
        EXPECT_EQ(Str(GetItemName(2003, true, false)), c.name) << int(c.tag) << " " << c.language;
    }
    SetUnitNameConverter(nullptr);
    EXPECT_EQ(Str(ResolveStoredName(&slot.name)), ""); // no converter yet: the empty text

    // Only the chosen army's slots count: no battle army, and an entry army without the slot.
    EXPECT_EQ(Str(GetItemName(2003, false, false)), "name_610");
    ARMY* entry = new ARMY{};
    SetEntryArmy(entry);
    EXPECT_EQ(Str(GetItemName(2003, true, true)), "name_610");
    entry->customSlots[3] = slot;
    slot.name.languageTag = 0;
    entry->customSlots[3].name.languageTag = 0;
    EXPECT_EQ(Str(GetItemName(2003, false, true)), "Blade");
    SetEntryArmy(nullptr);
    delete entry;

    // A custom item shows the help of its base item.
    GetItemRecords()->customSlots[3].inUse = 1;
    EXPECT_EQ(Str(GetItemText(GetItemRecords(), 2003)), "help_610");
}

TEST_F(ItemIdTest, RecordsOfCustomAndIndividualItemsComeFromTheItemRecords) {
    ItemRecords* records = GetItemRecords();
    records->customSlots[4].inUse = 1;
    records->customRecords[4].bytes[2] = 33;
    records->individualRecords[9].bytes[2] = 34;
    records->individualRecords[9].bytes[134] = 12;
    records->individualRecords[9].bytes[98] = 4005 & 0xFF;
    records->individualRecords[9].bytes[99] = 4005 >> 8;
    EXPECT_EQ(GetItemByte2(2004), 33);
    EXPECT_EQ(GetItemByte2(2009), 611 % 200); // slot 9 not in use: the variant row 610 + 9 / 5
    EXPECT_TRUE(IsItemCategory34(3009));
    EXPECT_EQ(Str(GetItemName(3009, true, false)), "name_12");
    EXPECT_EQ(Str(GetItemText(records, 3009)), "help_5");
    EXPECT_EQ(Str(GetItemData(3009)), "help_5");

    // A record object of its own (a battle's copy) answers for the ids it holds; none at all
    // leaves custom ids their variant row and second-block ids the empty row.
    auto owned = std::make_unique<ItemRecords>(*records);
    ItemRecords& copy = *owned;
    copy.customRecords[4].bytes[2] = 44;
    copy.individualRecords[9].bytes[2] = 45;
    EXPECT_EQ(GetItemRecord(2004, &copy).U8(2), 44);
    EXPECT_EQ(GetItemRecord(3009, &copy).U8(2), 45);
    EXPECT_EQ(GetItemRecord(2004).U8(2), 33);
    EXPECT_EQ(GetItemRecord(2004, nullptr).U8(2), 610 % 200);
    EXPECT_EQ(GetItemRecord(3009, nullptr).data(), GetItemRecord(0, nullptr).data());
    EXPECT_EQ(GetItemRecord(1006, nullptr).data(), GetItemRecord(1006).data());
}

TEST_F(ItemIdTest, FlagsAndIcons) {
    EXPECT_FALSE(IsItemFlag81Set(0));
    EXPECT_TRUE(IsItemFlag81Set(7));
    EXPECT_FALSE(IsItemFlag81Set(8));
    EXPECT_TRUE(IsItemFlag81Set(1006)); // ability flag byte 13
    EXPECT_EQ(GetItemIconId(1006), 321u | (4u << 16));
    EXPECT_EQ(GetItemIconId(20), 21u | (6u << 16));
    EXPECT_EQ(GetItemIconId(2007), 612u | ((611u % 7) << 16)); // variant row 611
    GetItemRecords()->customSlots[7].inUse = 1;                // a custom item in use takes row 627 + n / 5
    EXPECT_EQ(GetItemIconId(2007), 629u | ((628u % 7) << 16));
}

TEST_F(ItemIdTest, WithoutGameDataNamesAreNull) {
    g_battleDataManager.Release();
    EXPECT_EQ(GetItemName(5, true, false), nullptr);
    EXPECT_EQ(GetItemText(GetItemRecords(), 5), nullptr);
    EXPECT_EQ(GetItemData(1005), nullptr);
    EXPECT_FALSE(IsItemFlag81Set(0));
    EXPECT_EQ(GetItemByte2(5), 0);
}

TEST(VariantIdTest, FiveIdsPerBaseRowThenNone) {
    u8 bits[95] = {};
    for (ITEM_ID want = 2010; want <= 2014; ++want)
        EXPECT_EQ(AllocateVariantId(bits, sizeof(bits), 612), want);
    EXPECT_EQ(AllocateVariantId(bits, sizeof(bits), 612), 0);
    EXPECT_EQ(AllocateVariantId(bits, sizeof(bits), 613), 2015);
    bits[1] = static_cast<u8>(bits[1] & ~(1u << 4)); // free 2012 again
    EXPECT_EQ(AllocateVariantId(bits, sizeof(bits), 612), 2012);
    EXPECT_EQ(AllocateVariantId(bits, sizeof(bits), 760), 2750);
    EXPECT_EQ(AllocateVariantId(bits, sizeof(bits), 609), 0);
    EXPECT_EQ(AllocateVariantId(bits, 10, 760), 0); // the set is too small for the row
}

TEST_F(ItemIdTest, AbilityGroupAndCategoryMatches) {
    const u16 four[4] = {0, 1005, 1006, 0};
    EXPECT_TRUE(MatchesAnyOfFour(four, 77));
    EXPECT_FALSE(MatchesAnyOfFour(four, 78));
    EXPECT_FALSE(MatchesAnyOfFour(four, 0));

    UNIT_PARAM unit{};
    unit.classId = 9;
    unit.growthLevel = 5;
    unit.abilities.slots[0].id = 20;
    unit.abilities.slots[1].id = 34;
    EXPECT_TRUE(MatchesUnitAbilityCategory(unit, 34)); // category 34 == slot 1
    EXPECT_TRUE(MatchesUnitAbilityCategory(unit, 20)); // category 20 == slot 0
    EXPECT_FALSE(MatchesUnitAbilityCategory(unit, 21));
    EXPECT_TRUE(MatchesUnitAbilityCategory(unit, 200)); // category 0 meets an empty slot
    EXPECT_FALSE(MatchesUnitAbilityCategory(unit, 0));  // no record
    // A slot the unit may not use yet counts as empty.
    unit.growthLevel = 4;
    EXPECT_FALSE(MatchesUnitAbilityCategory(unit, 34));
}

TEST_F(ItemIdTest, StatusSetLookUps) {
    UNIT_STATUS_RECORD s{};
    EXPECT_TRUE(HasNoStatusWithFlag19(s));
    EXPECT_EQ(CountStatusesWithFlag11(s), 0);
    auto set = [&](u32 n) { s.bytes[n >> 3] = static_cast<u8>(s.bytes[n >> 3] | (1u << (n & 7))); };
    set(88);
    set(40);
    set(5);
    EXPECT_TRUE(HasNoStatusWithFlag19(s));
    EXPECT_EQ(CountStatusesWithFlag11(s), 2);
    set(3);
    EXPECT_FALSE(HasNoStatusWithFlag19(s));
    STATUS_LIST list;
    list.count = 77;
    ListStatusesWithFlag10(s, list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.entries[0].status, 3);
    EXPECT_EQ(list.entries[1].status, 88);
    EXPECT_EQ(list.entries[1].row, g_battleDataManager.statusTable().Row(88).data());
    EXPECT_EQ(list.state, 0u);
}

} // namespace

namespace {

// Item row r carries price r at +100 (percentage 100), so the money value tells which record an
// id read; custom and second-block records carry their own.
class ItemRecordRuleTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        for (u32 r = 0; r <= 760; ++r) {
            items.setU16(r, 100, static_cast<u16>(r));
            items.setU8(r, 147, 100);
            items.setU16(r, 68, static_cast<u16>(r));
            items.setU8(r, 70, 3);
            items.setU16(r, 108, static_cast<u16>(r + 1));
            items.setU8(r, 114, 4);
        }
        items.setU8(11, 119, 2);
        items.setU8(12, 119, 2);
        items.setU8(13, 119, 2);
        items.setU8(21, 119, 5);
        items.setU8(22, 119, 5);
        items.setU8(23, 119, 5);
        items.setU8(30, 2, 4); // category 4: column 3 set
        items.setU16(40, 120, 1002);
        auto& spells = w.table(15, 64);
        spells.setU16(2, 8, 150);
        spells.setU8(2, 53, 50);
        spells.setU16(2, 4, 321); // action number
        spells.setU16(2, 30, 40);
        w.table(43, 8).setU8(4, 3, 1);
        w.table(27, 104).setU16(9, 4, 555); // ability 9 -> action 555
        LoadGameData(w);
        ItemRecords* records = GetItemRecords();
        ASSERT_NE(records, nullptr);
        auto price = [](ITEM_RECORD& r, u16 p) {
            r.bytes[100] = static_cast<u8>(p);
            r.bytes[101] = static_cast<u8>(p >> 8);
            r.bytes[147] = 100;
        };
        price(records->customRecords[5], 9005);
        price(records->individualRecords[999], 9999);
        // Whatever follows the 85 slot entries is never taken as slot 85's in-use flag.
        records->reserved[0] = 1;
    }
};

TEST_F(ItemRecordRuleTest, IdsReadTheRecordOfTheirRange) {
    ItemRecords* records = GetItemRecords();
    const struct {
        ITEM_ID id;
        bool slot5InUse;
        u32 money;
    } cases[] = {
        {2005, false, 611}, {2005, true, 9005},  {2085, false, 627}, {2085, true, 627},
        {2755, false, 0},   {3999, false, 9999}, {761, false, 0},    {4000, false, 0},
        {760, false, 760},  {0, false, 0},       {2754, false, 760},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        records->customSlots[5].inUse = c.slot5InUse ? 1 : 0;
        EXPECT_EQ(GetItemMoneyValue(c.id), c.money);
    }
    records->customSlots[5].inUse = 0;
    EXPECT_EQ(GetItemMoneyValue(1002), 75u) << "a spell of price 150 at 50 %";
    EXPECT_EQ(GetItemValue68(2005), (3u << 16) | 611u);
    records->customSlots[5].inUse = 1;
    EXPECT_EQ(GetItemValue68(2005), 0u) << "an instance in use has no type pair";
    EXPECT_EQ(GetItemValue108(2005), (4u << 16) | 629u) << "in use: row 627 + slot / 5 (628)";
    records->customSlots[5].inUse = 0;
    EXPECT_EQ(GetItemValue108(2005), (4u << 16) | 612u) << "its base row 611";
    EXPECT_EQ(GetItemValue108(1002), 0u);
    EXPECT_EQ(GetItemTypeId(1002), 321u);
    EXPECT_EQ(GetItemAttr120(1002), 40);
    EXPECT_EQ(GetItemAttr120(40), 1002);
    EXPECT_FALSE(IsItemCategoryFlagA(30));
    EXPECT_TRUE(IsItemCategoryFlagB(30));
    EXPECT_TRUE(IsItemCategoryFlagged(30));
    EXPECT_FALSE(IsItemCategoryFlagB(0));
    EXPECT_FALSE(IsItemCategoryFlagged(1002));
}

TEST_F(ItemRecordRuleTest, EquipmentSetsActionReferencesAndIconNames) {
    const struct {
        ITEM_ID ids[7];
        u8 set;
    } sets[] = {
        {{11, 12, 13, 21, 22, 23, 0}, 5}, // both qualify: the higher set
        {{11, 12, 13, 0, 0, 0, 0}, 2},
        {{11, 12, 21, 22, 0, 0, 1}, 0},
        {{0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto& s : sets) {
        u8 result[2] = {0xAB, 0xFF};
        GetEquipSetBonusId(result, s.ids);
        EXPECT_EQ(result[1], s.set);
        EXPECT_EQ(result[0], 0xAB);
    }

    // Putting a third set-2 item into a slot clears its value and wear bytes and makes set 2.
    UNIT_PARAM unit{};
    const ITEM_ID worn[7] = {11, 12, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        unit.equipment.itemIds[i] = worn[i];
    unit.equipment.first[4] = 9;
    unit.equipment.second[4] = 7;
    unit.abilities.head[0] = 0x5A;
    SetEquipSlot(unit, 4, 13);
    EXPECT_EQ(unit.equipment.itemIds[4], 13);
    EXPECT_EQ(unit.equipment.first[4], 0);
    EXPECT_EQ(unit.equipment.second[4], 0);
    EXPECT_EQ(unit.abilities.head[1], 2);
    EXPECT_EQ(unit.abilities.head[0], 0x5A);
    SetEquipSlot(unit, 0, 0);
    EXPECT_EQ(unit.abilities.head[1], 0) << "two left: no set";
    SetEquipSlot(unit, 7, 11);
    EXPECT_EQ(unit.equipment.itemIds[6], 0) << "no slot 7";

    const struct {
        u8 kind;
        u16 id;
        u16 parameter;
        u16 derived;
    } refs[] = {
        {2, 1002, 0, 321}, {2, 1002, 40, 40}, {5, 1002, 7, 321}, {3, 77, 9, 77}, {4, 9, 0, 555}, {1, 9, 9, 0},
    };
    for (const auto& r : refs) {
        SCOPED_TRACE(r.kind);
        ACTION_REF ref{9, 9, 9, 9, 9};
        ref.Set(r.kind, r.id, r.parameter);
        EXPECT_EQ(ref.kind, r.kind);
        EXPECT_EQ(ref.spare, 0);
        EXPECT_EQ(ref.id, r.id);
        EXPECT_EQ(ref.parameter, r.parameter);
        EXPECT_EQ(ref.derived, r.derived);
    }

    const u16 first[2] = {12, 3};
    const char* name = GetItemIconName(first);
    EXPECT_STREQ(name, "item_icon_0012_03");
    const u16 second[2] = {4321, 10};
    EXPECT_EQ(GetItemIconName(second), name) << "one shared buffer";
    EXPECT_STREQ(name, "item_icon_4321_10");
}

} // namespace

namespace {

TEST_F(ItemRecordRuleTest, RemovingStockAndSecondValuePairs) {
    ARMY& army = g_army;
    army.stock.itemCount[5] = 2;
    army.stock.spellCount[3] = 1;
    army.stock.instanceOwned[0] = 0xFF;
    army.stock.secondBlockOwned[124] = 0xFF;
    const struct { ITEM_ID id; } ids[] = {{5}, {5}, {5}, {1003}, {1003}, {2003}, {3999}, {761}, {999}, {4000}, {2999}};
    for (const auto& c : ids)
        RemoveStock(army, c.id);
    EXPECT_EQ(army.stock.itemCount[5], 0) << "a count at 0 stays 0";
    EXPECT_EQ(army.stock.spellCount[3], 0);
    EXPECT_EQ(army.stock.instanceOwned[0], 0xF7);
    EXPECT_EQ(army.stock.secondBlockOwned[124], 0x7F);
    EXPECT_EQ(army.stock.spellCount[0], 0) << "ids 761-999 touch nothing past the item counts";
}

// Items 1 and 2 share collection index 7 (one entry), item 3 has 9 and is of another category
// (its kind selects category row 4, whose first byte is 2), ability 1005 has 7 too and ability
// 1006 has 12; item 4 has none.
TEST_F(ItemRecordRuleTest, CollectionsCountEachIndexOnce) {
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.setU16(1, 150, 7);
    items.setU16(2, 150, 7);
    items.setU8(3, 2, 4);
    items.setU16(3, 150, 9);
    auto& abilities = w.table(15, 64);
    abilities.setU16(5, 62, 7);
    abilities.setU16(6, 62, 12);
    w.table(43, 8).setU8(4, 0, 2);
    LoadGameData(w);
    u8 bits[220] = {};
    auto own = [&bits](u32 id) { bits[id / 8] = u8(bits[id / 8] | 1u << (id % 8)); };
    const struct {
        std::vector<u32> owned;
        int category;
        u32 total, obtained;
    } cases[] = {
        {{}, 0, 2, 0},
        {{2}, 0, 2, 1},         // the second row of index 7 obtains it
        {{1, 2, 1005}, 0, 2, 1}, // three rows of one index
        {{1006}, 0, 2, 1},      // an ability row
        {{3, 4}, 0, 2, 0},      // item 3 is not of category 0, item 4 has no index
        {{3}, 2, 1, 1},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(bits), std::end(bits), u8{0});
        for (u32 id : c.owned)
            own(id);
        const CollectionCount n = CountCollection(bits, sizeof bits, c.category);
        EXPECT_EQ(n.total, c.total) << "category " << c.category << ", " << c.owned.size() << " owned";
        EXPECT_EQ(n.obtained, c.obtained) << "category " << c.category << ", " << c.owned.size() << " owned";
    }
    own(1006);
    EXPECT_EQ(CountCollection(bits, 100, 0).obtained, 0u) << "ids past the bit set are not obtained";
}

TEST_F(ItemRecordRuleTest, LinkedOwnedSpells) {
    GameDataWriter w;
    auto& spells = w.table(15, 64);
    spells.setU8(4, 2, 37); // spell 1004 is of category 37
    auto& items = w.table(13, 152);
    items.setU8(8, 2, 12);
    items.setU16(8, 120, 1004);
    LoadGameData(w);
    EXPECT_FALSE(HasLinkedOwnedSpell(g_army, 12)) << "the spell is not owned";
    g_army.stock.spellCount[4] = 1;
    EXPECT_TRUE(HasLinkedOwnedSpell(g_army, 12));
    EXPECT_FALSE(HasLinkedOwnedSpell(g_army, 13));
}

} // namespace

namespace {

// Items take category r % 200 and spell 1006 is of category 34 (the fixture's rows).
TEST_F(ItemIdTest, OwnedItemsOfACategoryComeInIdOrderOrInTheirSavedOrder) {
    ARMY& army = g_army;
    army = ARMY{};
    for (ITEM_ID id : {3, 4, 203})
        army.stock.itemCount[id] = 1;
    army.stock.spellCount[6] = 2;
    ORDER_LISTS& lists = ObtainedIdLists();
    const ORDER_LISTS saved = lists;
    lists = ORDER_LISTS{};
    lists.list1[0] = 203;
    lists.list1[1] = 4;
    lists.list1[2] = 3;
    std::vector<u16> out(OwnedIdBitCount);
    auto collect = [&](u8 category, u64 filter, bool sort) {
        const u32 n = CollectOwnedItems(out.data(), category, filter, sort);
        return std::vector<u16>(out.begin(), out.begin() + n);
    };
    EXPECT_EQ(collect(3, 0, false), (std::vector<u16>{3, 203}));
    EXPECT_EQ(collect(3, 0, true), (std::vector<u16>{203, 3}));
    EXPECT_EQ(collect(255, (1ull << 3) | (1ull << 4), false), (std::vector<u16>{3, 4, 203}));
    EXPECT_EQ(collect(255, (1ull << 3) | (1ull << 4), true), (std::vector<u16>{203, 4, 3}));
    EXPECT_EQ(collect(255, 0, true), (std::vector<u16>{})) << "a filter that selects nothing";
    EXPECT_EQ(collect(34, 0, true), (std::vector<u16>{1006}));
    lists = saved;
    army = ARMY{};
}

} // namespace

namespace {

// Items take category r % 200, custom items the category of rows 610 up, item instances row 0's,
// item 7 is flagged and spell 1006 is of category 34 (the fixture's rows).
TEST_F(ItemIdTest, OwnedIdsOfACategoryGoInstancesFirstThenStockThenCustomItems) {
    ARMY army{};
    for (ITEM_ID id : {400, 200, 7, 10})
        army.stock.itemCount[id] = 1;
    army.stock.spellCount[6] = 2;
    army.stock.secondBlockOwned[0] = 0x22;   // instances 3001 and 3005
    army.stock.instanceOwned[0] = 0x01;      // custom item 2000 (row 610, category 10)
    std::vector<u16> out(64, 0xFFFF);
    auto collect = [&](u8 category, bool skipStock, bool skipFlagged) {
        const u32 n = CollectOwnedByCategory(army, out.data(), static_cast<u32>(out.size()), category, skipStock,
                                             skipFlagged);
        EXPECT_EQ(out[n], 0) << "the ids are closed by a 0";
        return std::vector<u16>(out.begin(), out.begin() + n);
    };
    EXPECT_EQ(collect(0, false, false), (std::vector<u16>{3001, 3005, 200, 400}));
    EXPECT_EQ(collect(0, true, false), (std::vector<u16>{3001, 3005})) << "the stock skipped";
    EXPECT_EQ(collect(10, false, false), (std::vector<u16>{10, 2000}));
    EXPECT_EQ(collect(7, false, false), (std::vector<u16>{7}));
    EXPECT_EQ(collect(7, false, true), (std::vector<u16>{})) << "a flagged item left out";
    EXPECT_EQ(collect(34, false, false), (std::vector<u16>{1006}));
    EXPECT_EQ(collect(34, true, false), (std::vector<u16>{})) << "abilities are stock";
    // A short output keeps room for its closing 0.
    EXPECT_EQ(CollectOwnedByCategory(army, out.data(), 2, 0, false, false), 1u);
    EXPECT_EQ(out[0], 3001);
    EXPECT_EQ(out[1], 0);

    const u8 both[] = {34, 10};
    out.assign(out.size(), 0xFFFF);
    ASSERT_EQ(CollectOwnedByCategories(army, out.data(), static_cast<u32>(out.size()), both, 2, false, false), 3u);
    EXPECT_EQ((std::vector<u16>(out.begin(), out.begin() + 4)), (std::vector<u16>{1006, 10, 2000, 0}));
    out[0] = 0xFFFF;
    EXPECT_EQ(CollectOwnedByCategories(army, out.data(), static_cast<u32>(out.size()), both, 0, false, false), 0u);
    EXPECT_EQ(out[0], 0) << "no category: nothing and a first entry of 0";
}

class PlayerNameConverter : public Kivo::Application::name_detail::NameConverter {
public:
    int ToId(const char*) const override { return 0; }
    const char* ToName(int id) const override { return id == 1 ? "Player" : "default"; }
};

TEST_F(ItemIdTest, UnitReferencesNameThePlayerTheRosterAndTheNameTable) {
    GameDataWriter w;
    auto& names = w.table(30, 8);
    names.ensureRows(4);
    names.setLabel(2, 0, "unit_name_2");
    LoadGameData(w);
    PlayerNameConverter converter;
    SetUnitNameConverter(&converter);
    ARMY& army = g_army;
    army.roster[5].inUse = 1;
    army.roster[5].param.unitId = 7;
    std::snprintf(army.roster[5].name.text, sizeof army.roster[5].name.text, "Arlen");
    army.roster[6].inUse = 1;
    army.roster[6].param.unitId = 1;
    struct Case {
        UnitRef ref;
        const char* expected;
    } cases[] = {
        {{5, UnitRefRoster, -1}, "Arlen"},
        {{6, UnitRefRoster, -1}, "Player"}, // unit id 1 is the player whatever its record says
        {{7, UnitRefRoster, -1}, nullptr},  // an empty slot
        {{2, UnitRefNameNumber, -1}, "unit_name_2"},
        {{1, UnitRefNameNumber, -1}, "Player"},
        {{9, UnitRefNameNumber, -1}, nullptr}, // past the table
        {{3, UnitRefGeneric, -1}, "default"},
        {{3, 4, -1}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(GetUnitRefName(c.ref)), Str(c.expected)) << int(c.ref.kind) << " " << c.ref.id;
    // A battle unit goes by its roster record when it has one, else by its unit id.
    struct BattleCase {
        i8 rosterIndex;
        u16 unitId;
        const char* expected;
    } battleCases[] = {{5, 2, "Arlen"}, {-1, 2, "unit_name_2"}, {-1, 1, "Player"}, {-1, 9, nullptr}};
    for (const BattleCase& c : battleCases) {
        UNIT_PARAM p{};
        p.rosterIndex = c.rosterIndex;
        p.unitId = c.unitId;
        EXPECT_EQ(Str(GetBattleUnitName(p)), Str(c.expected)) << int(c.rosterIndex) << " " << c.unitId;
    }
    SetUnitNameConverter(nullptr);
    army.roster[5] = ARMY_UNIT_SLOT{};
    army.roster[6] = ARMY_UNIT_SLOT{};
}

TEST_F(ItemIdTest, UnitNameDataCopiesTheRosterRecordOrMakesOneFromGameData) {
    GameDataWriter w;
    auto& names = w.table(30, 8);
    names.ensureRows(4);
    names.setLabel(2, 0, "unit_name_2");
    // 55 bytes, then a two-byte character across the 56-byte cut.
    std::string longName(55, 'a');
    longName += "\xC3\xA9" "bbb";
    names.setLabel(3, 0, longName.c_str());
    LoadGameData(w);
    PlayerNameConverter converter;
    SetUnitNameConverter(&converter);
    const int language = GetLanguage();
    SetLanguage(2);
    ARMY& army = g_army;
    army.roster[5].inUse = 1;
    army.roster[5].param.unitId = 7;
    std::snprintf(army.roster[5].name.text, sizeof army.roster[5].name.text, "Arlen");
    army.roster[5].name.defaultNameId = 44;
    army.roster[5].name.languageTag = 9;
    struct Case {
        UnitRef ref;
        const char* text;
        u16 id;
        u8 stamp;
    } cases[] = {
        {{5, UnitRefRoster, -1}, "Arlen", 44, 9}, // the stored record as it is
        {{7, UnitRefRoster, -1}, "", 0, 0},
        {{1, UnitRefNameNumber, -1}, "Player", 1, 3},
        {{2, UnitRefNameNumber, -1}, "unit_name_2", 2, 3},
        {{3, UnitRefNameNumber, -1}, nullptr, 3, 3}, // cut before the split character
        {{9, UnitRefNameNumber, -1}, "", 9, 0},       // no text: only the id
        {{3, UnitRefGeneric, -1}, "default", 3, 3},
        {{3, 4, -1}, "", 0, 0},
    };
    for (const Case& c : cases) {
        const STORED_NAME n = GetUnitNameData(c.ref);
        EXPECT_EQ(std::string(n.text), c.text != nullptr ? std::string(c.text) : longName.substr(0, 55))
            << int(c.ref.kind) << " " << c.ref.id;
        EXPECT_EQ(n.defaultNameId, c.id) << int(c.ref.kind) << " " << c.ref.id;
        EXPECT_EQ(n.languageTag, c.stamp) << int(c.ref.kind) << " " << c.ref.id;
    }
    EXPECT_EQ(GetUnitEntry(UnitRef{0, UnitRefEntry, -1}), nullptr);

    // A record outside the army names itself by its name number; unit id 1 is the player.
    UNIT_PARAM outside{};
    outside.unitId = 4;
    outside.nameId = 2;
    outside.rosterIndex = -1;
    EXPECT_STREQ(GetUnitNameData(outside).text, "unit_name_2");
    outside.unitId = 1;
    EXPECT_STREQ(GetUnitNameData(outside).text, "Player");
    EXPECT_EQ(GetUnitNameData(outside).defaultNameId, 0);
    UNIT_PARAM member = army.roster[5].param;
    member.nameId = 5;
    member.rosterIndex = 5;
    EXPECT_STREQ(GetUnitNameData(member).text, "Arlen");

    // Joining without a name record, the new entry takes the name the record stands for.
    const ArmyServices saved = GetArmyServices();
    InstallArmyServices();
    outside.unitId = 4;
    ARMY_UNIT_SLOT* joined = AddMember(army, outside, nullptr, 0);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined->name.text, "unit_name_2");
    EXPECT_EQ(joined->param.nameId, static_cast<u16>(joined - army.roster));
    *joined = ARMY_UNIT_SLOT{};
    SetArmyServices(saved);
    SetLanguage(language);
    SetUnitNameConverter(nullptr);
    army.roster[5] = ARMY_UNIT_SLOT{};
}

} // namespace

TEST_F(ItemIdTest, StockInACategoryLooksAtTheBlocksOfItsKind) {
    ItemRecords* records = GetItemRecords();
    records->individualRecords[9].bytes[2] = 21;
    records->customSlots[4].inUse = 1;
    records->customRecords[4].bytes[2] = 25;
    auto army = std::make_unique<ARMY>();
    ArmyStock& s = army->stock;
    s.itemCount[7] = 1;   // category 7, never consumed
    s.itemCount[8] = 2;   // category 8
    s.itemCount[32] = 1;  // an item of category 32: ability categories never look at items
    s.spellCount[6] = 1;  // ability 1006: category 34, never consumed
    s.secondBlockOwned[1] |= 1u << 1; // record 3009
    s.instanceOwned[0] |= 1u << 4;    // custom item 2004 in its slot
    s.instanceOwned[1] |= 1u << 1;    // custom item 2009, slot free: variant row 611 (category 11)
    const struct {
        u16 category;
        bool skip, expected;
    } cases[] = {{7, false, true},   {7, true, false},  {8, true, true},   {34, false, true},
                 {34, true, false},  {32, false, false}, {21, true, true},  {25, true, true},
                 {11, false, true},  {9, false, false},  {263, false, false}, {7 + 256, false, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ARMY::HasStockInCategory(army.get(), c.category, c.skip), c.expected)
            << c.category << " skip " << c.skip;
    EXPECT_FALSE(ARMY::HasStockInCategory(nullptr, 7, false));
}
