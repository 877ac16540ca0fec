#include <gtest/gtest.h>

#include <array>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/unit/ItemUseCheck.h"
#include "kivo/application/unit/UnitAbility.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitRules.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

class UnitAbilityTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(300);
        abilities.setU8(40, 7, 1); // levelled
        abilities.setU16(100, 88, 100); // a rank group of one, mastered at growth level 9
        abilities.setU8(100, 16, 9);
        auto& constants = w.table(54, 4);
        constants.ensureRows(30);
        constants.setU32(24, 0, 5); // the level cap
        LoadGameData(w);
        InitUnitParam(param);
    }
    void TearDown() override {
        kivo_test::GameDataTest::TearDown();
    }
    UNIT_PARAM param;
};

TEST_F(UnitAbilityTest, SetSkillsGiveTheirCappedLevelAndFallBackToTheSetBonus) {
    struct Case {
        const char* what;
        u16 ability;
        u8 level, bonus, set;
        u8 expected;
    };
    const Case cases[] = {
        {"not levelled: 1 whatever the slot level", 41, 7, 0, 0, 1},
        {"levelled: level plus bonus", 40, 2, 1, 0, 3},
        {"levelled: capped by constant 24", 40, 4, 4, 0, 5},
        {"level 0 falls through to nothing", 40, 0, 0, 0, 0},
        {"set 3 gives ability 277 without a slot", 277, 0, 0, 3, 1},
        {"set 0 gives nothing", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitUnitParam(param);
        param.abilities.head[1] = c.set;
        if (c.ability != 277) {
            param.abilities.slots[1].id = c.ability;
            param.abilities.slots[1].a = c.level;
            param.abilities.slots[1].b = c.bonus;
        }
        EXPECT_EQ(GetUnitAbilityLevel(param, c.ability), c.expected);
    }
    // A slot whose ability the unit has not mastered does not count.
    InitUnitParam(param);
    param.abilities.slots[0].id = 100;
    param.abilities.slots[0].a = 2;
    EXPECT_EQ(GetUnitAbilityLevel(param, 100), 0);
    param.growthLevel = 9;
    EXPECT_EQ(GetUnitAbilityLevel(param, 100), 1);
    EXPECT_EQ(GetSetBonusAbility(6), 169);
    EXPECT_EQ(GetSetBonusAbility(7), 0);
}

// Ability 100 is usable only from growth level 9: before that its slot reads as empty.
TEST_F(UnitAbilityTest, TheSlotOfAnAbilityCountsOnlyWhatTheUnitCanUse) {
    param.abilities.slots[1].id = 100;
    param.abilities.slots[1].a = 1;
    param.abilities.slots[2].id = 100;
    EXPECT_EQ(FindAbilitySlotIndex(param, 100), -1);
    EXPECT_EQ(FindAbilitySlotIndex(param, 0), 0); // the empty first slot
    param.abilities.slots[0].id = 100;
    EXPECT_EQ(FindAbilitySlotIndex(param, 0), 0) << "an unusable slot matches 0";
    param.growthLevel = 9;
    EXPECT_EQ(FindAbilitySlotIndex(param, 100), 0);
    EXPECT_EQ(FindAbilitySlotIndex(param, 0), 3);
    param.abilities.slots[3].id = 100;
    EXPECT_EQ(FindAbilitySlotIndex(param, 0), -1);
}

// Classes 1 and 51 are of group 1, class 2 of group 2. Rank group 100 is rows 100-103, row 103
// only for units of restriction code 7; group 2 may never learn them. Ability 60 stands alone.
class AbilityCheckTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& classes = w.table(16, 184);
        classes.ensureRows(52);
        classes.setU8(1, 83, 1);
        classes.setU8(2, 83, 2);
        classes.setU8(51, 83, 1);
        auto& units = w.table(25, 84);
        units.ensureRows(23);
        units.setU8(20, 83, 5);
        units.setU8(21, 83, 7);
        auto& abilities = w.table(27, 104);
        abilities.ensureRows(300);
        const u8 mastery[4] = {1, 3, 6, 2};
        for (u32 r = 0; r < 4; ++r) {
            abilities.setU16(100 + r, 88, 100);
            abilities.setU8(100 + r, 17, mastery[r]);
            abilities.setU8(100 + r, 18, 255);
        }
        abilities.setU8(103, 101, 7);
        abilities.setU8(60, 17, 4);
        abilities.setU8(60, 18, 255);
        LoadGameData(w);
        g_levels = {};
        g_learned = {};
        SetRosterAbilitySource([](int) { return RosterAbilityData{g_levels.data(), g_learned.data(), 100}; });
    }
    void TearDown() override {
        SetRosterAbilitySource(nullptr);
        kivo_test::GameDataTest::TearDown();
    }
    static std::array<u8, 256> g_levels;
    static std::array<u8, 100> g_learned;
};
std::array<u8, 256> AbilityCheckTest::g_levels;
std::array<u8, 100> AbilityCheckTest::g_learned;

constexpr u32 Packed(u32 level, u32 ability) {
    return level << 16 | ability;
}

TEST_F(AbilityCheckTest, UnitsOutsideTheArmyTakeTheHighestRankTheyMeet) {
    struct Case {
        const char* what;
        u16 ability;
        u8 classId, growth;
        u16 unitId;
        u8 setId;
        u16 linkClass;
        u8 linkLevel;
        u32 expected;
    };
    const Case cases[] = {
        {"ranks 1 and 2 met: rank 2 answers", 101, 1, 3, 20, 0, 0, 0, Packed(2, 101)},
        {"any row of the group answers the same", 100, 1, 5, 20, 0, 0, 0, Packed(2, 101)},
        {"a code-7 unit also has the restricted fourth rank", 100, 1, 3, 21, 0, 0, 0, Packed(4, 103)},
        {"below every rank", 100, 1, 0, 20, 0, 0, 0, 0},
        {"a group that may never learn them, even at 255", 100, 2, 255, 20, 0, 0, 0, 0},
        {"then the link class answers", 100, 2, 255, 22, 0, 1, 6, Packed(4, 103)},
        {"an ability of no group: level 1", 60, 2, 0, 20, 0, 0, 0, Packed(1, 60)},
        {"set id 3 grants 277 at level 1", 277, 2, 0, 20, 3, 0, 0, Packed(1, 277)},
        {"set id 0 grants nothing", 0, 2, 0, 20, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckUnitCanUseAbility(c.setId, c.ability, {c.classId, c.growth, c.unitId}, -1, c.linkClass,
                                         c.linkLevel),
                  c.expected);
    }
    u32 answer[8];
    ASSERT_EQ(GetRankGroupAnswer(100, {1, 3, 20}, answer), 2);
    EXPECT_EQ(answer[0], Packed(2, 101));
    EXPECT_EQ(answer[1], Packed(1, 100));
}

TEST_F(AbilityCheckTest, ArmyUnitsUseTheirClassMasteryAndTheBetterOfTwoChecks) {
    UNIT_PARAM param;
    InitUnitParam(param);
    param.rosterIndex = 0;
    param.unitId = 22;
    param.classId = 2;
    // Mastery 255 in a class whose group must never learn an ability does not unlock it.
    g_levels[2] = 255;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 60), 0u);
    // Mastered in another class.
    g_levels[1] = 4;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 60), Packed(1, 60));
    // Set id 3 gives 277 without any mastery.
    param.abilities.head[1] = 3;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 277), Packed(1, 277));
    EXPECT_EQ(GetUnitAbilityLevel(param, 277), 1);

    // Mastery of class 1 at 1 reaches rank 1; the unit's own class and growth reach rank 4.
    g_levels = {};
    g_levels[1] = 1;
    param.classId = 1;
    param.growthLevel = 6;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 100), Packed(4, 103));
    // The link raises class 1's level for the mastery check.
    param.growthLevel = 0;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 100), Packed(1, 100));
    param.linkClass = 1;
    param.linkLevel = 3;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 100), Packed(4, 103));
}

TEST_F(AbilityCheckTest, AnItemCheckLeansOnThePartnerOnlyWhenTheUnitCannotUseIt) {
    UNIT_PARAM param;
    InitUnitParam(param);
    param.rosterIndex = 3;
    param.unitId = 22;
    param.classId = 2; // its group never learns rank group 100
    param.growthLevel = 255;
    UNIT_PARAM& partner = g_army.roster[3].param;
    InitUnitParam(partner);
    partner.classId = 1;
    partner.growthLevel = 6;
    partner.unitId = 21;
    SortieSlot sortie[12];
    const u32 viaPartner = CheckUnitCanUseAbility(param.EquipSetId(), 100, {1, 6, 21}, 3, 0, 0);
    ASSERT_NE(viaPartner, 0u);
    ASSERT_EQ(GetUnitParamAbilityValue(param, 100), 0u);

    EXPECT_EQ(CheckUnitCanUseItem(param, 100, sortie), 0u) << "no sortie entry names the partner";
    EXPECT_EQ(FindPartnerRecord(sortie, 3), nullptr);
    sortie[5].rosterIndex = 3; // not in use
    EXPECT_EQ(CheckUnitCanUseItem(param, 100, sortie), 0u);
    sortie[5].inUse = 1;
    EXPECT_EQ(FindPartnerRecord(sortie, 3), &partner);
    EXPECT_EQ(FindPartnerRecord(sortie, -1), nullptr);
    EXPECT_EQ(CheckUnitCanUseItem(param, 100, sortie), viaPartner);
    // A unit that can use it answers for itself.
    param.classId = 1;
    param.growthLevel = 0;
    g_levels[1] = 1;
    EXPECT_EQ(CheckUnitCanUseItem(param, 100, sortie), Packed(1, 100)) << "its own rank, not the partner's";
    // Outside the army there is no partner.
    param.classId = 2;
    param.rosterIndex = -1;
    EXPECT_EQ(CheckUnitCanUseItem(param, 100, sortie), GetUnitParamAbilityValue(param, 100));
    InitUnitParam(partner);
}

TEST_F(AbilityCheckTest, RosterUnitsOfClass51UseOnlyWhatTheyLearnt) {
    UNIT_PARAM param;
    InitUnitParam(param);
    param.rosterIndex = 0;
    param.unitId = 22;
    param.classId = 51;
    g_army.roster[0].param = param;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 60), 0u);
    g_learned[60 / 8] = 1u << (60 % 8);
    EXPECT_EQ(GetUnitParamAbilityValue(param, 60), Packed(1, 60));
    // Any other class may use it unlearnt.
    g_learned = {};
    g_army.roster[0].param.classId = 1;
    param.classId = 1;
    EXPECT_EQ(GetUnitParamAbilityValue(param, 60), Packed(1, 60));
}

} // namespace
