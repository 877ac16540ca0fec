#include "kivo/application/menu/UnitClassTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/platform/FileLayerTestSupport.h"
#include "writers/GameDataWriter.h"

using namespace Kivo::Application;

namespace {

// Classes 1-3 name class-text rows 1-3 for their names; their style bytes are 0, 1 and 2. Class 1's
// description is row 5, class 2's row 6 (an empty label); class 3 names none.
class UnitClassTextsTest : public filelayer_test::FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& classes = w.table(GameDataWord::classTable, 200);
        classes.ensureRows(4);
        auto& texts = w.table(GameDataWord::classTextTable, 32);
        texts.ensureRows(4);
        for (u32 c = 1; c <= 3; ++c) {
            classes.setU16(c, 178, static_cast<u16>(c));
            classes.setU8(c, 196, static_cast<u8>(c - 1));
            texts.setLabel(c, 8, "name" + std::to_string(c));
        }
        // A name variant in the second label must not be taken for the description.
        texts.setLabel(1, 16, "name1 variant");
        texts.ensureRows(7);
        texts.setLabel(5, 8, "the first class's description");
        texts.setLabel(6, 8, "");
        classes.setU16(1, 180, 5);
        classes.setU16(2, 180, 6);
        gameData = w.build();
        std::string error;
        ASSERT_TRUE(g_battleDataManager.Load(gameData.data(), gameData.size(), &error)) << error;
    }
    void TearDown() override {
        g_battleDataManager.Release();
        FileLayerTest::TearDown();
    }
    kivo::tools::Bytes gameData;
};

TEST_F(UnitClassTextsTest, TheStyleByteDecidesTheAlternativeStyleAndTheDescriptionIsTheClassRowsSecondTextRow) {
    const struct {
        int classId;
        bool alternative;
        int style;
    } cases[] = {{1, false, 1}, {1, true, 257}, {2, false, 258}, {2, true, 258}, {3, false, 3}, {3, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(GetClassStyleIndex(c.classId, c.alternative), c.style)
            << "class " << c.classId << " alternative " << c.alternative;
    const char* help = UNIT::GetEquippedAbilityText(g_battleDataManager, 1);
    ASSERT_NE(help, nullptr);
    EXPECT_STREQ(help, "the first class's description");
    EXPECT_EQ(UNIT::GetEquippedAbilityText(g_battleDataManager, 2), nullptr) << "an empty label";
    EXPECT_EQ(UNIT::GetEquippedAbilityText(g_battleDataManager, 3), nullptr) << "no description row";
    // The class value picks the name variant; the description never shows as a name.
    UNIT_PARAM unit;
    InitUnitParam(unit);
    unit.classId = 1;
    EXPECT_STRNE(GetUnitClassName(&unit), "the first class's description");
    // A class value that picks an empty label shows the first one.
    unit.classId = 3;
    EXPECT_STREQ(GetUnitClassName(&unit), "name3");
    EXPECT_STREQ(GetUnitClassName(nullptr), "");
}

} // namespace
