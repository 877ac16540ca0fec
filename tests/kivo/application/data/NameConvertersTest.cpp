#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/NameConverters.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/text/TextLanguage.h"
#include "writers/MenuDataWriter.h"

using namespace Kivo::Application;

namespace name_converters_test {

std::string Text(const char* s) {
    return s != nullptr ? s : "(null)";
}

class NameConvertersTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& names = w.table(GameDataWord::unitNameTable, 8);
        names.ensureRows(5);
        names.setLabel(0, 0, "Nobody");
        names.setLabel(2, 0, "Bo");
        names.setLabel(3, 0, "Hero"); // the player's name, later in the table
        names.setLabel(4, 0, "Bo");   // a second row with the same text
        LoadGameData(w);
        std::snprintf(save.playerName, sizeof save.playerName, "Hero");
        g_systemSaveData = &save;

        kivo::tools::MenuDataWriter menu;
        auto& unions = menu.table(MenuTextFirstWord + 19, 16);
        unions.ensureRows(66);
        unions.setLabel(51, 8, longName.c_str());
        unions.setLabel(65, 8, "Last union");
        menuData = menu.build();
        menuData.push_back(0);
        UseMenuTextFile(menuData.data(), menuData.size() - 1);
    }
    void TearDown() override {
        UseMenuTextFile(nullptr, 0);
        g_systemSaveData = nullptr;
        SetUnitNameConverter(nullptr);
        kivo_test::GameDataTest::TearDown();
    }
    SystemSaveData save;
    std::vector<u8> menuData;
    // 52 bytes: four more than the army name holds.
    const std::string longName = "The Company of the Long Road Beyond the Grey Hills!!";
};

TEST_F(NameConvertersTest, UnitNamesByNumberAndBack) {
    const name_detail::UnitNameConverter& units = UnitNames();
    const struct {
        int id;
        const char* name;
    } toName[] = {{0, "Nobody"}, {1, "Hero"}, {2, "Bo"}, {3, "Hero"}, {5, nullptr}, {-1, nullptr}, {99999, nullptr}};
    for (const auto& c : toName)
        EXPECT_EQ(Text(units.ToName(c.id)), Text(c.name)) << c.id;
    const struct {
        const char* name;
        int id;
    } toId[] = {{"Bo", 2}, {"Hero", 1}, {"Nobody", 0}, {"nobody", 0}, {nullptr, 0}};
    for (const auto& c : toId)
        EXPECT_EQ(units.ToId(c.name), c.id) << Text(c.name);
    // Installed, it answers the game's default names.
    SetUnitNameConverter(&units);
    EXPECT_STREQ(GetDefaultUnitName(2), "Bo");
}

TEST_F(NameConvertersTest, ArmyNamesAreTheSecondLabelsOfTheirMenuTexts) {
    const name_detail::UnionNameConverter& unions = UnionNames();
    EXPECT_EQ(unions.ToId("Last union"), 19065);
    EXPECT_EQ(unions.ToId(longName.c_str()), 19051);
    EXPECT_EQ(unions.ToId("Bo"), 0);
    EXPECT_EQ(unions.ToId(nullptr), 0);
    EXPECT_EQ(Text(unions.ToName(19052)), "(null)");

    SetLanguage(3);
    ARMY_NAME_SHORT name;
    std::memset(&name, 0x5A, sizeof name);
    SetDefaultArmyName(name);
    EXPECT_EQ(std::string(name.text, sizeof name.text), longName.substr(0, 48));
    EXPECT_EQ(name.zero, 0);
    EXPECT_EQ(name.defaultNameId, 19051);
    EXPECT_EQ(name.languageTag, 4);
    // Without the menu text: the id alone, typed-by-nobody stamp.
    UseMenuTextFile(nullptr, 0);
    SetDefaultArmyName(name);
    EXPECT_EQ(name.text[0], '\0');
    EXPECT_EQ(name.defaultNameId, 19051);
    EXPECT_EQ(name.languageTag, 0);
}

TEST_F(NameConvertersTest, AResetArmyIsEmptyWithItsDefaultNames) {
    g_army.money = 500;
    g_army.stock.itemCount[7] = 3;
    g_army.roster[4].inUse = 1;
    g_army.roster[4].param.unitId = 9;
    g_army.entryBytesA[4] = 2;
    SetLanguage(2);
    ARMY::Reset(g_army);
    EXPECT_EQ(g_army.money, 0u);
    EXPECT_EQ(g_army.stock.itemCount[7], 0);
    EXPECT_EQ(g_army.entryBytesA[4], 0);
    for (const ARMY_UNIT_SLOT& entry : g_army.roster) {
        ASSERT_EQ(entry.inUse, 0);
        ASSERT_EQ(entry.param.unitId, 0);
        ASSERT_EQ(entry.param.copyMarker, 255);
        ASSERT_EQ(entry.param.rosterIndex, -1);
        ASSERT_EQ(entry.param.tableColumnA, 1);
        ASSERT_EQ(entry.param.tableColumnB, 1);
        ASSERT_EQ(entry.param.linkClass, 0);
        ASSERT_EQ(entry.param.linkMarker, 255);
        ASSERT_EQ(entry.param.reportFlag, 0);
    }
    EXPECT_STREQ(g_army.secondName.text, "Hero");
    EXPECT_EQ(g_army.secondName.defaultNameId, 1);
    EXPECT_EQ(g_army.secondName.languageTag, 3);
    EXPECT_EQ(g_army.firstName.defaultNameId, 19051);
    EXPECT_EQ(std::string(g_army.firstName.text, 48), longName.substr(0, 48));
    // Without a player's name the leader keeps id 1 and no text.
    g_systemSaveData = nullptr;
    ARMY::Reset(g_army);
    EXPECT_EQ(g_army.secondName.text[0], '\0');
    EXPECT_EQ(g_army.secondName.defaultNameId, 1);
    EXPECT_EQ(g_army.secondName.languageTag, 0);
}

} // namespace name_converters_test
