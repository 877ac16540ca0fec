// Icon names over a game-data file of the test's own: item row r has icon number r + 1 and
// variant r % 7, category byte r % 9.
#include "kivo/application/menu/MenuIconNames.h"

#include <cstring>
#include <string>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/ITEM_ID.h"
#include "kivo/application/item/ItemRecords.h"
#include "nn/diag/Log.h"

using namespace Kivo::Application;

namespace {

class MenuIconNamesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        for (u32 r = 0; r <= 760; ++r) {
            items.setU16(r, 112, static_cast<u16>(r + 1));
            items.setU8(r, 115, static_cast<u8>(r % 7));
            items.setU8(r, 116, static_cast<u8>(r % 9));
        }
        // The special-item list: items 5 and 1004 count as category 4.
        auto& special = w.table(93, 4);
        special.setU16(0, 0, 5);
        special.setU16(1, 0, 1004);
        LoadGameData(w);
        // Individual item 3001 carries its own record.
        ITEM_RECORD& own = GetItemRecords()->individualRecords[1];
        own.bytes[112] = 42;
        own.bytes[115] = 3;
    }
    void TearDown() override {
        g_menuIconTable = {};
        kivo_test::GameDataTest::TearDown();
    }
};

TEST_F(MenuIconNamesTest, NamesOfEachKind) {
    const u8 iconRows[] = {5, 0, 0, 0, 0x12, 0x01, 1, 0}; // row 1: icon 0x112, square
    g_menuIconTable = {iconRows, 2};
    struct Case {
        std::string name;
        const char* expect;
    };
    const Case cases[] = {
        {GetSpellIconName(7), "icon_spell_0007"},
        {GetSkillIconName(12), "icon_skill_0012"},
        {GetFinishBlowIconName(3), "icon_finishblow_0003"},
        {GetItemIconNameForId(1), "item_icon_0002_01"},
        {[] {
             const u16 pair[2] = {1001, 2};
             return std::string(GetItemIconName(pair));
         }(),
         "item_icon_1001_02"},
        {GetItemIconNameForId(2003), "item_icon_0611_01"}, // custom base row 610, slot unused
        {GetItemIconNameForId(3001), "item_icon_0042_03"},
        {GetIconPartsName(0), "com_icon_0005_00"},
        {GetIconPartsName(1), "com_icon_0274_00_sqr"},
        {GetIconPartsName(9), "com_icon_0009_00"}, // outside the table: the argument
        {GetBodyCategoryIconName(0), "body_category_0000_00"},
        {GetBodyCategoryIconName(4), "body_category_0003_00"},
        {GetSelectIconName(false), "com_parts00_select_icon_0001_00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, c.expect);
    g_menuIconTable = {};
    EXPECT_STREQ(GetIconPartsName(1), "com_icon_0001_00");
}

TEST_F(MenuIconNamesTest, NamesShareOneBuffer) {
    const char* first = GetSpellIconName(1);
    const char* second = GetSkillIconName(2);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "icon_skill_0002");
}

TEST_F(MenuIconNamesTest, ItemCategories) {
    EXPECT_EQ(GetItemCategory(3500), 4);
    EXPECT_EQ(GetItemCategory(3), 3);
    EXPECT_EQ(GetItemCategory(9), 0);  // row value 9 counts as 0
    EXPECT_EQ(GetItemCategory(16), 0); // 16 % 9 = 7: counts as 0
    EXPECT_EQ(GetItemCategory(0), 0);
    EXPECT_EQ(GetItemCategory(2015), 1); // custom base row 613
    EXPECT_EQ(GetItemCategory(5), 4);    // listed: row value 5 does not count
    EXPECT_EQ(GetItemCategory(1004), 4);
    EXPECT_EQ(GetItemCategory(6), 6); // not listed
    EXPECT_FALSE(IsSpecialItem(0)) << "row 0 of the list is no id 0";
    EXPECT_EQ(GetCustomItemRow(2003, -1), 627);
    EXPECT_EQ(GetCustomItemRow(2010, -1), 629);
    EXPECT_EQ(GetCustomItemRow(1999, -1), -1);
}

TEST_F(MenuIconNamesTest, MissingIconsGiveTheEmptyChipAndOneLogLineEach) {
    // Ids no other test looks up: the table of names already logged lives for the process. The
    // lines are -v's (the sample content lacks icons a player only sees as empty chips).
    const int level = nn::diag::GetLogLevel();
    nn::diag::SetLogLevel(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FindIconTextureId(GetSpellIconName(7391)), -1);
    EXPECT_EQ(FindIconTextureId(GetSpellIconName(7391)), -1);
    EXPECT_EQ(FindIconTextureId(GetSkillIconName(7391)), -1);
    EXPECT_EQ(FindIconTextureId(nullptr), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    nn::diag::SetLogLevel(level);
    auto count = [&](const char* name) {
        u32 n = 0;
        for (auto at = log.find(name); at != std::string::npos; at = log.find(name, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"icon_spell_7391\""), 1u);
    EXPECT_EQ(count("\"icon_skill_7391\""), 1u);
}

TEST(ChipRect, FlipsExchangeTheEdgesAndSizeDrivenSetsTheSize) {
    u8 table[16] = {};
    // Chip 1 at (10, 20), 30 x 40, attribute 7.
    const u32 packed = 30u | (40u << 12) | (7u << 24);
    table[8] = 10;
    table[10] = 20;
    std::memcpy(table + 12, &packed, 4);
    ChipRectResult r;
    ASSERT_TRUE(ApplyChipRect(table, 2, 1, 0, r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_EQ(r.attribute, 7);
    ASSERT_TRUE(ApplyChipRect(table, 2, 1, ChipFlipH | ChipFlipV | ChipSizeDriven, r));
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_FLOAT_EQ(r.width, 40);
    EXPECT_FLOAT_EQ(r.height, 60);
    EXPECT_FALSE(ApplyChipRect(table, 2, 2, 0, r));
    EXPECT_FALSE(ApplyChipRect(nullptr, 0, 0, 0, r));
}

} // namespace
