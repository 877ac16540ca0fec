#include "kivo/application/army/RosterSkills.h"

#include <gtest/gtest.h>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/ArmyRoster.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Skills 1-6; classes 0-2 teach in columns 1, 2 and none; unit 3 is of kind 7.
class RosterSkillsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& classes = w.table(16, 200);
        classes.ensureRows(3);
        classes.setU8(0, 83, 1);
        classes.setU8(1, 83, 2);
        auto& skills = w.table(27, 104);
        skills.ensureRows(8);
        skills.setU8(1, 16 + 1, 3); // class 0 teaches skill 1 at level 3
        skills.setU8(2, 16 + 1, 2); // and skill 2 at level 2, but skill 2 opts out of class levels
        skills.setU8(2, 94, 1);
        skills.setU8(3, 16 + 2, 255); // class 1 never teaches skill 3
        skills.setU8(4, 101, 5);      // skill 4 is for units of kind 5
        skills.setU8(4, 16 + 1, 9);
        skills.setU16(5, 88, 1); // skill 5 is skill 1 by another name
        skills.setU8(6, 2, 1);
        skills.setU16(6, 88, 6);
        skills.setU8(7, 2, 1);
        skills.setU8(7, 69, 1);
        auto& units = w.table(25, 120);
        units.ensureRows(4);
        units.setU8(3, 83, 7);
        LoadGameData(w);
        unit.data = RosterAbilityData{levels, learned, sizeof learned};
    }
    u8 levels[256] = {};
    u8 learned[128] = {};
    RosterSkillUnit unit;
};

TEST_F(RosterSkillsTest, AvailabilityComesFromTheSpecialSkillTheClassLevelsOrTheLearnedBit) {
    unit.specialSkill = 3;
    EXPECT_EQ(GetSkillAvailabilityCode(unit, 3), SkillAvailable) << "whatever its bits and levels";
    EXPECT_TRUE(IsSkillAvailableTo(unit, 3));

    EXPECT_FALSE(IsSkillAvailableTo(unit, 1));
    levels[0] = 2;
    EXPECT_FALSE(IsSkillAvailableTo(unit, 1)) << "level 2 is short of 3";
    levels[0] = 3;
    EXPECT_TRUE(IsSkillAvailableTo(unit, 1));
    EXPECT_TRUE(IsSkillAvailableTo(unit, 5)) << "the alias's requirement";

    // Byte 94: class levels never make the skill available, only its learned bit does.
    EXPECT_FALSE(IsSkillReachedByClassLevels(unit, 2));
    EXPECT_FALSE(IsSkillAvailableTo(unit, 2));
    SetLearnedBit(learned, 2);
    EXPECT_TRUE(IsSkillAvailableTo(unit, 2));
}

TEST_F(RosterSkillsTest, TheCodeSaysWhyASkillIsNotAvailable) {
    struct Case {
        u8 classId;
        u16 unitId;
        u16 skill;
        u32 code;
    };
    const Case cases[] = {
        {0, 0, 1, SkillByClass},  // taught, level not reached
        {1, 0, 1, SkillUntaught}, // class 1 does not teach it
        {1, 0, 3, SkillRefused},  // never taught
        {2, 0, 1, SkillUntaught}, // a class without a column
        {0, 0, 4, SkillByClass},  // a unit without a kind takes any skill
        {0, 3, 4, SkillRefused},  // kind 7 is not the skill's kind 5
    };
    for (const Case& c : cases) {
        unit.classId = c.classId;
        unit.unitId = c.unitId;
        EXPECT_EQ(GetSkillAvailabilityCode(unit, c.skill), c.code) << int{c.classId} << " " << c.skill;
    }
    // A learned skill the unit's kind may not have stays unavailable.
    unit.unitId = 3;
    SetLearnedBit(learned, 4);
    EXPECT_FALSE(IsSkillAvailableTo(unit, 4));
}

TEST_F(RosterSkillsTest, LearnedBitsAliasesAndKinds) {
    SetLearnedBit(learned, 0);
    SetLearnedBit(learned, 800);
    SetLearnedBit(learned, 1000);
    for (u8 b : learned)
        EXPECT_EQ(b, 0);
    SetLearnedBit(learned, 799);
    EXPECT_TRUE(IsSkillLearned(unit.data, 799));
    EXPECT_EQ(learned[99], 0x80);

    EXPECT_EQ(GetSkillAlias(5), 1);
    EXPECT_EQ(GetSkillAlias(1), 1);
    EXPECT_EQ(GetSkillAlias(700), 700) << "past the table";
    EXPECT_TRUE(IsSkillOfKind(6)) << "its own alias";
    EXPECT_FALSE(IsSkillOfKind(7)) << "byte 69";
    EXPECT_FALSE(IsSkillOfKind(5)) << "no kind, another's alias";

    const u32 list[7] = {4, 9, 2};
    EXPECT_TRUE(IsValueListed(list, 3, 2));
    EXPECT_FALSE(IsValueListed(list, 2, 2)) << "beyond the count";
}

// A roster unit (slot 0, class 0) whose special skill is 190 (special-skill index 1); skill 190
// belongs to skill group 5.
class RosterUnitSkillsTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& classes = w.table(16, 200);
        classes.ensureRows(3);
        classes.setU8(0, 83, 1);
        auto& skills = w.table(27, 104);
        skills.ensureRows(200);
        skills.setU8(1, 2, 1);
        skills.setU8(1, 16 + 1, 3); // class 0 teaches skill 1 at level 3
        skills.setU8(2, 2, 1);
        skills.setU8(2, 16 + 1, 2); // and skill 2 at level 2, but skill 2 opts out of class levels
        skills.setU8(2, 94, 1);
        skills.setU8(190, 2, 1);
        skills.setU8(190, 7, 5);
        w.table(25, 120).ensureRows(4);
        LoadGameData(w);
        *GetGameImageState().armyPart = ARMY_SAVE_PART{};
        saved = g_army.roster[0];
        ARMY_UNIT_SLOT& s = g_army.roster[0];
        s = ARMY_UNIT_SLOT{};
        s.inUse = 1;
        s.param.rosterIndex = 0;
        s.param.unitId = 1;
        s.param.defaultSkill = 1;
    }
    void TearDown() override {
        g_army.roster[0] = saved;
        *GetGameImageState().armyPart = ARMY_SAVE_PART{};
        kivo_test::GameDataTest::TearDown();
    }
    ROSTER_SAVE_PART& Part() { return *RosterProgress(0); }
    ARMY_UNIT_SLOT saved{};
};

TEST_F(RosterUnitSkillsTest, TheSpecialSkillByteNinetyFourAndTheAbilitySlots) {
    Part().part256[0] = 5; // class 0 at level 5: skills 1 and 2 reach their levels
    const u16 asked[4] = {190, 1, 2, 3};
    u32 record[4];
    GetSkillAvailabilityRecord(0, asked, record);
    EXPECT_EQ(record[0], SkillAvailable) << "the special skill, whatever the bits";
    EXPECT_EQ(record[1], 1u) << "by the class level";
    EXPECT_EQ(record[2], 0u) << "byte 94: the class level does not count";
    EXPECT_EQ(record[3], 0u);
    SetLearnedBit(Part().part128, 2);
    GetSkillAvailabilityRecord(0, asked, record);
    EXPECT_EQ(record[2], 1u) << "byte 94: only the learned bit";

    UNIT_ABILITY_RECORD& slots = g_army.roster[0].param.abilities;
    slots.slots[0] = UNIT_ABILITY_SLOT{1, 2, 3, 0};
    slots.slots[1] = UNIT_ABILITY_SLOT{2, 0, 0, 0};
    slots.slots[4] = UNIT_ABILITY_SLOT{190, 1, 1, 0};
    EXPECT_EQ(GetAbilitySlotId(slots, 0), 1u | 2u << 16 | 3u << 24);
    EXPECT_EQ(GetAbilitySlotId(slots, 2), 0u);
    EXPECT_EQ(GetAbilitySlotId(slots, 4), 0u) << "only slots 0-3";
    // Without its learned bit skill 2 goes; the class-level skill stays.
    Part().part128[0] = 0;
    EXPECT_EQ(RemoveUnavailableAbilities(0), 1u);
    EXPECT_EQ(slots.slots[0].id, 1);
    EXPECT_EQ(slots.slots[1].id, 0);
}

TEST_F(RosterUnitSkillsTest, MasteryByTheGroupCountAndTheMasteredBit) {
    struct Case {
        u8 count;
        bool mastered;
        u32 state;
    };
    const Case cases[] = {{0, false, 0}, {0, true, 2}, {1, false, 0}, {1, true, 2}, {2, false, 1}, {2, true, 2}};
    for (const Case& c : cases) {
        Part() = ROSTER_SAVE_PART{};
        Part().table[5].value = c.count;
        if (c.mastered) MarkSkillMastered(0, 190);
        EXPECT_EQ(GetSkillMasteryState(0, 190), c.state) << int{c.count} << " " << c.mastered;
    }
}

} // namespace
