// The menu block words and the small menu helpers.
#include <cstring>

#include <gtest/gtest.h>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuUtility.h"
#include "kivo/application/unit/UnitParam.h"

using namespace Kivo::Application;

namespace {

class MenuBlockFlagsTest : public ::testing::Test {
protected:
    void SetUp() override { std::memcpy(saved, MenuBlockFlags, sizeof saved); }
    void TearDown() override { std::memcpy(MenuBlockFlags, saved, sizeof saved); }
    static void Clear() { std::memset(MenuBlockFlags, 0, sizeof MenuBlockFlags); }
    u32 saved[MenuBlockFlagWords] = {};
};

TEST_F(MenuBlockFlagsTest, BitsAndWordsAreClampedForSetClearAndRead) {
    struct Case {
        int bit, word;
        int expectWord;
        u32 expectBits;
    };
    const Case cases[] = {
        {9, 20, 17, 0x80}, {-1, -1, 0, 0x01}, {3, 5, 5, 0x08}, {7, 17, 17, 0x80}, {0, 18, 17, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bit << "," << c.word);
        Clear();
        SetMenuBlockBit(c.bit, c.word);
        for (int w = 0; w < MenuBlockFlagWords; ++w)
            EXPECT_EQ(MenuBlockFlags[w], w == c.expectWord ? c.expectBits : 0u) << w;
        EXPECT_EQ(GetMenuBlockBits(c.word), c.expectBits);
        ClearMenuBlockBit(c.bit, c.word);
        EXPECT_EQ(MenuBlockFlags[c.expectWord], 0u);
    }
    // Clearing one bit leaves the others of the word.
    Clear();
    MenuBlockFlags[4] = 0x0F;
    ClearMenuBlockBit(2, 4);
    EXPECT_EQ(GetMenuBlockBits(4), 0x0Bu);
    EXPECT_EQ(GetMenuBlockBits(-3), MenuBlockFlags[0]);
}

TEST_F(MenuBlockFlagsTest, SetAllNeverTouchesWords14_16And17) {
    Clear();
    MenuBlockFlags[14] = 0x40;
    MenuBlockFlags[16] = 0x00;
    MenuBlockFlags[17] = 0x08;
    SetMenuBlockBitAll(3, true);
    for (int w = 0; w < MenuBlockFlagWords; ++w) {
        const bool untouched = w == 14 || w == 16 || w == 17;
        if (!untouched) {
            EXPECT_EQ(MenuBlockFlags[w], 0x08u) << w;
        }
    }
    EXPECT_EQ(MenuBlockFlags[14], 0x40u);
    EXPECT_EQ(MenuBlockFlags[16], 0x00u);
    EXPECT_EQ(MenuBlockFlags[17], 0x08u);
    // Clearing (bit clamped as well) leaves them too.
    MenuBlockFlags[2] |= 0x80;
    SetMenuBlockBitAll(3, false);
    SetMenuBlockBitAll(12, false);
    EXPECT_EQ(MenuBlockFlags[2], 0x00u);
    EXPECT_EQ(MenuBlockFlags[15], 0x00u);
    EXPECT_EQ(MenuBlockFlags[17], 0x08u);
}

TEST(MenuUtilityTest, Utf8SequenceLengthByLeadByte) {
    struct Case {
        u8 lead;
        int expected;
    };
    const Case cases[] = {
        {0x00, 0}, {0x41, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 0}, {0xC1, 0}, {0xC2, 2},
        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFC, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) {
        const char s[2] = {static_cast<char>(c.lead), 0};
        EXPECT_EQ(Utf8SequenceLength(s), c.expected) << std::hex << int(c.lead);
    }
    EXPECT_EQ(Utf8SequenceLength(nullptr), 0);
}

class AbilityMatchTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(60);
        abilities.setI16(10, 88, 5); // ability 10: group 5, levelled
        abilities.setU8(10, 7, 1);
        abilities.setI16(11, 88, 5); // ability 11: same group
        abilities.setI16(20, 88, 6); // ability 20: another group
        // ability 30: no group
        auto& constants = w.table(54, 4);
        constants.ensureRows(30);
        constants.setU32(24, 0, 9);
        LoadGameData(w);
        InitUnitParam(param);
    }
    UNIT_PARAM param;
};

TEST_F(AbilityMatchTest, LevelOnlyWhenASetAbilitySharesTheGroup) {
    param.abilities.slots[2].id = 10;
    param.abilities.slots[2].a = 3;
    EXPECT_EQ(GetAbilityValueIfMatched(&param, 10), 3);
    // Ability 11 shares group 5 through slot 2, but the unit does not hold it.
    EXPECT_EQ(GetAbilityValueIfMatched(&param, 11), 0);
    EXPECT_EQ(GetAbilityValueIfMatched(&param, 20), 0);
    // A group-0 ability answers 0 whatever the unit holds.
    param.abilities.slots[0].id = 30;
    param.abilities.slots[0].a = 4;
    EXPECT_EQ(GetAbilityValueIfMatched(&param, 30), 0);
    EXPECT_EQ(GetAbilityValueIfMatched(nullptr, 10), 0);
}

} // namespace
