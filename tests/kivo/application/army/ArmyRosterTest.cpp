#include "kivo/application/army/ArmyRoster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kivo/application/army/ArmyEquipment.h"
#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/RosterSkills.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Class 2 teaches through skill column 1; skill 40 needs class level 3 there, skill 41 belongs
// to unit group 7, skill 42 is closed to class row 51's column 2. Magic 1010-1012 are category
// 34; ability 1020 sets the element to 3, 1021 gives 150 points, 1022 raises stat 1 by its
// constant (289: 5) and 1023 stat 11 (299: 30).
constexpr u16 ClassLevelSkill = 40, GroupSkill = 41, ClosedSkill = 42, TraitSkill = 45;
constexpr u16 MagicA = 1010, MagicB = 1011, MagicC = 1012, ElementCharm = 1020, PointCharm = 1021,
              StatCharm = 1022, PercentCharm = 1023;

class ArmyRosterTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& classes = w.table(16, 200);
        classes.setU8(2, 83, 1);
        classes.setU8(51, 83, 2);
        classes.setU8(2, 85, 1);
        classes.setU8(3, 85, 2); // a higher tier
        auto& skills = w.table(27, 104);
        skills.setU8(ClassLevelSkill, 2, 1);
        skills.setU8(ClassLevelSkill, 17, 3);
        skills.setU8(GroupSkill, 101, 7);
        skills.setU8(44, 101, 8);
        skills.setU8(ClosedSkill, 18, 255);
        skills.setU8(ClassLevelSkill, 7, 5); // skill group 5
        skills.setU8(TraitSkill, 2, 3);        // a trait, that class 2 teaches at level 2
        skills.setU8(TraitSkill, 17, 2);
        auto& abilities = w.table(15, 64);
        for (u16 id : {MagicA, MagicB, MagicC}) {
            abilities.setU8(id - 1000, 2, 34);
            abilities.setU16(id - 1000, 4, static_cast<u16>(id - 1000));
        }
        abilities.setU8(ElementCharm - 1000, 44, 4);
        abilities.setU16(ElementCharm - 1000, 46, 3);
        abilities.setU8(PointCharm - 1000, 44, 1);
        abilities.setU16(PointCharm - 1000, 46, 150);
        abilities.setU8(StatCharm - 1000, 44, 3);
        abilities.setU16(StatCharm - 1000, 46, 1);
        abilities.setU8(PercentCharm - 1000, 44, 3);
        abilities.setU16(PercentCharm - 1000, 46, 11);
        auto& constants = w.table(54, 4);
        constants.setU32(289, 0, 5);
        constants.setU32(299, 0, 30);
        auto& units = w.table(25, 196);
        units.setU8(5, 80, 4); // unit 5's personality
        units.setU8(6, 83, 7); // unit 6 is of unit group 7
        for (u16 u : {1, 2, 3})
            units.setU8(u, 2, 9); // units 1-3 share group 9
        auto& levels = w.table(51, 4);
        levels.setU32(0, 0, 100);
        levels.setU32(1, 0, 250);
        LoadGameData(w);
        savedCaps = LevelCaps;
        LevelCaps.first = LevelCaps.second = 50;
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
        *GetGameImageState().armyPart = ARMY_SAVE_PART{};
    }
    void TearDown() override {
        LevelCaps = savedCaps;
        *GetGameImageState().armyPart = ARMY_SAVE_PART{};
        kivo_test::GameDataTest::TearDown();
    }
    static UNIT_PARAM& Member(u32 slot, u16 unitId, u8 classId, u8 level) {
        ARMY_UNIT_SLOT& s = g_army.roster[slot];
        s.inUse = 1;
        s.param.rosterIndex = static_cast<i8>(slot);
        s.param.unitId = unitId;
        s.param.classId = classId;
        s.param.level = level;
        s.param.templateMarker = 1;
        s.param.side = 1;
        return s.param;
    }
    LEVEL_CAPS savedCaps{};
};

TEST_F(ArmyRosterTest, LevelSyncHoldsEveryMemberToTheLowerLevelAndGivesTheOwnLevelsBack) {
    UNIT_PARAM& high = Member(0, 2, 2, 5);
    UNIT_PARAM& low = Member(4, 3, 2, 2);
    ApplyLevelSync(g_army, 0);
    EXPECT_EQ(high.levelSync, 0) << "a level below 1 syncs nothing";

    ApplyLevelSync(g_army, 3);
    EXPECT_EQ(GetEffectiveLevel(high), 3);
    EXPECT_EQ(GetEffectiveLevel(low), 2) << "a member below the sync keeps its own level";
    EXPECT_EQ(high.level, 5) << "the own level is kept";
    EXPECT_EQ(high.levelSync, 1);
    EXPECT_EQ(low.levelSync, 1);
    EXPECT_EQ(high.pool0, high.derived[0]) << "hit points refilled";

    high.pool0 = 1;
    RestoreOwnLevels(g_army);
    EXPECT_EQ(GetEffectiveLevel(high), 5);
    EXPECT_EQ(high.levelSync, 0);
    EXPECT_EQ(high.pool0, high.derived[0]);
}

TEST_F(ArmyRosterTest, SlotMarksSkipMembersWithTheUnmarkableBit) {
    UNIT_PARAM& marked = Member(1, 2, 2, 1);
    UNIT_PARAM& unmarkable = Member(2, 3, 2, 1);
    unmarkable.variantFlags = 0x20;
    unmarkable.slotMark = 9;
    g_army.entryBytesA[1] = 4, g_army.entryBytesA[2] = 5;
    g_army.entryBytesB[1] = 6, g_army.entryBytesB[2] = 8;

    ResetSlotMarks(g_army);
    EXPECT_EQ(g_army.entryBytesA[1], 0);
    EXPECT_EQ(marked.slotMark, 0);
    EXPECT_EQ(g_army.entryBytesA[2], 5) << "an unmarkable member's table byte stays";
    EXPECT_EQ(unmarkable.slotMark, 9);

    RestoreSlotMarks(g_army);
    EXPECT_EQ(g_army.entryBytesA[1], 6);
    EXPECT_EQ(marked.slotMark, 6);
    EXPECT_EQ(g_army.entryBytesA[2], 5);
    EXPECT_EQ(unmarkable.slotMark, 9);
}

TEST_F(ArmyRosterTest, ASkillIsUsableByDefaultClassLevelOrLearningWithinItsGroups) {
    Member(0, 2, 2, 1);
    Member(1, 6, 2, 1); // unit group 7
    Member(3, 1, 4, 1); // the leader, of a class that teaches nothing
    UNIT_PARAM other{};
    other.classId = 2;
    struct Case {
        const char* what;
        int slot;
        u16 skill;
        i8 defaultSkill;
        u8 classLevel;
        bool learned;
        const UNIT_PARAM* other;
        bool usable;
    };
    const Case cases[] = {
        {"the default skill", 0, 190, 1, 0, false, nullptr, true},
        {"below the class level", 0, ClassLevelSkill, 0, 2, false, nullptr, false},
        {"at the class level", 0, ClassLevelSkill, 0, 3, false, nullptr, true},
        {"learned", 0, GroupSkill, 0, 0, true, nullptr, true},
        {"not learned", 0, GroupSkill, 0, 0, false, nullptr, false},
        {"learned, of another unit group", 1, 43, 0, 0, true, nullptr, true},
        {"learned, the unit's own group", 1, GroupSkill, 0, 0, true, nullptr, true},
        {"learned, another unit group's skill", 1, 44, 0, 0, true, nullptr, false},
        {"learned, closed by class row 51", 0, ClosedSkill, 0, 0, true, nullptr, false},
        {"opened by another unit's class", 3, ClassLevelSkill, 0, 0, false, &other, false},
        {"a slot not in use", 2, 190, 1, 0, false, nullptr, false},
    };
    for (const Case& c : cases) {
        ROSTER_SAVE_PART& part = *RosterProgress(c.slot);
        part = ROSTER_SAVE_PART{};
        g_army.roster[c.slot].param.defaultSkill = c.defaultSkill;
        part.part256[g_army.roster[c.slot].param.classId] = c.classLevel;
        if (c.learned) SetLearnedBit(part.part128, c.skill);
        EXPECT_EQ(CanUnitUseSkill(g_army, c.slot, c.skill, c.other), c.usable) << c.what;
    }
    // The other unit's class opens the skill once the member's own level reaches it.
    g_army.roster[3].param.level = 3;
    EXPECT_TRUE(CanUnitUseSkill(g_army, 3, ClassLevelSkill, &other));
    EXPECT_FALSE(CanUnitUseSkill(g_army, 3, ClassLevelSkill, nullptr));
    EXPECT_TRUE(CanLeaderUseSkill(g_army, ClassLevelSkill, &other));
    g_army.roster[3].inUse = 0;
    EXPECT_FALSE(CanLeaderUseSkill(g_army, ClassLevelSkill, &other)) << "no leader";
}

TEST_F(ArmyRosterTest, JoiningLearnsTheFourSkillsAndInheritingTakesTheSkillState) {
    UNIT_PARAM param{};
    InitUnitParam(param);
    param.unitId = 2;
    param.classId = 2;
    param.level = 1;
    param.abilities.slots[0].id = ClassLevelSkill;
    param.abilities.slots[3].id = GroupSkill;
    param.abilities.slots[4].id = ClosedSkill; // past the four
    const ArmyServices saved = GetArmyServices();
    InstallArmyServices();
    ARMY_UNIT_SLOT* joined = AddMember(g_army, param, nullptr, 0);
    SetArmyServices(saved);
    ASSERT_NE(joined, nullptr);
    const int slot = joined->param.rosterIndex;
    const ROSTER_SAVE_PART& part = *RosterProgress(slot);
    const RosterAbilityData data{part.part256, part.part128, sizeof part.part128};
    EXPECT_TRUE(IsSkillLearned(data, ClassLevelSkill));
    EXPECT_TRUE(IsSkillLearned(data, GroupSkill));
    EXPECT_FALSE(IsSkillLearned(data, ClosedSkill));
    EXPECT_EQ(part.table[5].value, 1) << "the learned skill's group";

    UNIT_PARAM& heir = Member(7, 3, 2, 1);
    g_army.roster[7].points = 500;
    joined->points = 200;
    InheritMemberProgress(g_army, 7, slot);
    EXPECT_EQ(g_army.roster[7].points, 500u) << "the larger accumulator";
    EXPECT_TRUE(IsSkillLearned({nullptr, RosterProgress(7)->part128, 128}, GroupSkill));
    EXPECT_EQ(RosterProgress(7)->table[5].value, 1);
    InheritMemberProgress(g_army, 7, 50); // no such member
    EXPECT_EQ(heir.unitId, 3);
}

TEST_F(ArmyRosterTest, MagicGoesToTheMemberFromTheCopiesTheOthersLeaveFree) {
    g_army.stock.spellCount[MagicA - 1000] = 1;
    g_army.stock.spellCount[MagicB - 1000] = 2;
    g_army.stock.spellCount[MagicC - 1000] = 0;
    g_army.stock.spellCount[ElementCharm - 1000] = 5; // not magic
    Member(0, 2, 2, 1).setSpells[0] = MagicA;
    UNIT_PARAM& unit = Member(1, 3, 2, 1);
    unit.setSpells[2] = MagicC;
    AutoAssignMagic(g_army, 1);
    EXPECT_EQ(unit.setSpells[0], MagicB) << "MagicA's one copy is used by the other member";
    EXPECT_EQ(unit.setSpells[1], 0);
    EXPECT_EQ(unit.setSpells[2], 0) << "what the member had is cleared first";
    AutoAssignMagic(g_army, 105); // past the roster: nothing
}

TEST_F(ArmyRosterTest, AbilityItemsApplyTheirKindAndAreUsedOnlyWhenTheyTake) {
    UNIT_PARAM& unit = Member(0, 2, 2, 1);
    unit.classAttribute = 1;
    g_army.stock.spellCount[ElementCharm - 1000] = 2;
    AbilityItemEffect effect;
    EXPECT_TRUE(UseItemOnRosterUnit(g_army, effect, 0, 50, ElementCharm));
    EXPECT_TRUE(effect.applied);
    EXPECT_EQ(unit.classAttribute, 3);
    EXPECT_EQ(g_army.stock.spellCount[ElementCharm - 1000], 1);
    EXPECT_TRUE(UseItemOnRosterUnit(g_army, effect, 0, 50, ElementCharm)) << "held";
    EXPECT_FALSE(effect.applied) << "the element is already 3";
    EXPECT_EQ(g_army.stock.spellCount[ElementCharm - 1000], 1) << "nothing used";

    g_army.stock.spellCount[PointCharm - 1000] = 1;
    EXPECT_TRUE(UseItemOnRosterUnit(g_army, effect, 0, 3, PointCharm));
    EXPECT_EQ(effect.kind, 1);
    EXPECT_TRUE(effect.applied);
    EXPECT_EQ(g_army.roster[0].points, 150u) << "the points go to the member's accumulator";
    EXPECT_EQ(g_army.stock.spellCount[PointCharm - 1000], 0);
    EXPECT_FALSE(UseItemOnRosterUnit(g_army, effect, 0, 50, PointCharm)) << "none left";
    EXPECT_FALSE(UseItemOnRosterUnit(g_army, effect, 9, 50, ElementCharm)) << "no member";

    EXPECT_FALSE(UseConsumable(g_army, &unit, 0, 0, 0));
    EXPECT_FALSE(UseConsumable(g_army, &unit, 0, 0, PointCharm)) << "not held";
    EXPECT_TRUE(UseConsumable(g_army, &unit, 0, 0, ElementCharm));
    EXPECT_EQ(g_army.stock.spellCount[ElementCharm - 1000], 0);
}

TEST_F(ArmyRosterTest, AStatCharmRaisesItsStatByItsConstantAndIsUsed) {
    UNIT_PARAM& unit = Member(0, 2, 2, 1);
    unit.stat11 = 80;
    RecalcUnitParam(unit);
    const u16 before = unit.derived[1];
    g_army.stock.spellCount[StatCharm - 1000] = 1;
    g_army.stock.spellCount[PercentCharm - 1000] = 1;
    AbilityItemEffect effect;
    EXPECT_TRUE(UseItemOnRosterUnit(g_army, effect, 0, 50, StatCharm));
    EXPECT_EQ(effect.kind, 3);
    EXPECT_TRUE(effect.applied);
    EXPECT_EQ(unit.statBlock[3][1], 50) << "the bonus row, in tenths";
    EXPECT_EQ(unit.derived[1], before + 5) << "the second maximum";
    EXPECT_EQ(g_army.stock.spellCount[StatCharm - 1000], 0) << "one used";
    EXPECT_TRUE(UseItemOnRosterUnit(g_army, effect, 0, 50, PercentCharm));
    EXPECT_EQ(unit.stat11, 100) << "held to 100";
}

TEST_F(ArmyRosterTest, TheUnionNameShowsTheLeadersTitleUnlessItIsTheUnionName) {
    SetUnionName(g_army, "Silver Oaths");
    EXPECT_STREQ(GetUnionNameText(g_army), "Silver Oaths") << "no leader";
    UNIT_PARAM& leader = Member(2, 1, 2, 1);
    leader.variantFlags = 19;
    EXPECT_STREQ(GetUnionNameText(g_army), "Silver Oaths");
    leader.variantFlags = 0x40 | 3;
    EXPECT_STREQ(GetUnionNameText(g_army), "") << "title 3 has no label in this data";
}

TEST_F(ArmyRosterTest, CommentLinesFollowThePersonalityTierAndVariant) {
    struct Case {
        const char* what;
        u16 unitId;
        u8 classId, state, flags;
        u16 flagWord;
        u32 first, second;
    };
    // Unit 5 has personality 4; unit 9 none; class 3 is of tier 2; flag bits 3-4 the variant.
    const Case cases[] = {
        {"down", 5, 2, 0, 0, 0, 13077, 2 * 4 + 14016},
        {"personality", 5, 2, 1, 0, 0, 4 + 13026, 2 * 4 + 14016},
        {"personality, leader-like", 5, 2, 1, 0, 0x20, 4 + 15999, 2 * 4 + 14016},
        {"generic", 9, 2, 1, 0, 0, 13000, 14000},
        {"generic, higher tier", 9, 3, 1, 0, 0, 13018, 14012},
        {"generic, variant 2", 9, 2, 1, 2 << 3, 0, 13003, 14002},
        {"generic, variant 3", 9, 2, 1, 3 << 3, 0, 13006, 14004},
    };
    for (const Case& c : cases) {
        UNIT_PARAM unit{};
        unit.unitId = c.unitId;
        unit.classId = c.classId;
        unit.templateMarker = c.state;
        unit.flags = c.flags;
        unit.variantFlags = c.flagWord;
        u32 random = 0;
        const u32 first = GetUnitCommentTextId(&unit, &random);
        // The variant lines add a draw of 0-2; the others draw nothing.
        EXPECT_GE(first, c.first) << c.what;
        EXPECT_LE(first, c.first + ((c.flags >> 3) != 0 ? 2 : 0)) << c.what;
        EXPECT_EQ(random != 0, (c.flags >> 3) != 0 && c.state != 0 && c.unitId == 9) << c.what;
        EXPECT_EQ(GetUnitCommentTextId2(&unit, false), c.second) << c.what;
        EXPECT_EQ(GetUnitCommentTextId2(&unit, true), c.second + 1) << c.what;
    }
    UNIT_PARAM leader{};
    leader.unitId = 1;
    EXPECT_TRUE(IsUnitLeaderLike(&leader));
    leader.unitId = 4;
    EXPECT_FALSE(IsUnitLeaderLike(&leader));
    leader.variantFlags = 0x20;
    EXPECT_TRUE(IsUnitLeaderLike(&leader));
}

TEST_F(ArmyRosterTest, RelatedUnitsShareTheGroupAndLeaveOutTheUnitAndGuests) {
    UNIT_PARAM& unit = Member(0, 1, 2, 1);
    Member(1, 2, 2, 1);
    Member(2, 3, 2, 1).flags = 0x20; // a guest
    Member(3, 6, 2, 1);              // another group
    Member(4, 3, 2, 1);
    GAME_PROGRESS_WORK& order = GetProgressRecord().work;
    ResetRosterOrderTable(order);
    order.rosterOrder[0] = {1, 4};
    order.rosterOrder[1] = {2, 0};
    order.rosterOrder[2] = {3, 1};
    order.rosterOrder[3] = {4, 2};
    order.rosterOrder[4] = {5, 3};
    EXPECT_EQ(BuildSameGroupUnitList(nullptr, &unit, true), 2u);
    auto entries = std::make_unique<UnitListEntry[]>(UnitListEntries);
    ASSERT_EQ(BuildSameGroupUnitList(entries.get(), &unit, false), 2u);
    EXPECT_EQ(entries[0].rosterSlot, 4) << "roster order table order";
    EXPECT_EQ(entries[1].rosterSlot, 1);
    EXPECT_EQ(entries[1].index, 1);

    const char* name = nullptr;
    unit.templateMarker = 1;
    EXPECT_EQ(CheckAbility1147Action(&unit, &name), 5062u) << "state byte set";
    unit.templateMarker = 0;
    EXPECT_EQ(CheckAbility1147Action(&unit, &name), 5063u) << "the army lacks ability 1147";
    g_army.stock.spellCount[147] = 1;
    EXPECT_EQ(CheckAbility1147Action(&unit, &name), 0u);
    g_army.roster[1].inUse = g_army.roster[4].inUse = 0;
    EXPECT_EQ(CheckAbility1147Action(&unit, &name), 5088u) << "no related unit";
    UNIT_PARAM stranger{};
    stranger.rosterIndex = -1;
    EXPECT_EQ(CheckAbility1147Action(&stranger, &name), 5064u);
}

TEST_F(ArmyRosterTest, TheStageTableAnswersByStageIndex) {
    std::vector<u8> table(16 + 2 * 44, 0);
    auto put = [&](u32 at, i32 v) { std::memcpy(table.data() + at, &v, 4); };
    put(12, 2);
    put(16, 4), put(20, 70);
    put(60, 9), put(64, 35);
    EXPECT_EQ(GetStageTableValue(nullptr, 0, 4), 11);
    EXPECT_EQ(GetStageTableValue(table.data(), table.size(), 9), 35);
    EXPECT_EQ(GetStageTableValue(table.data(), table.size(), 5), 0);
    EXPECT_EQ(GetStageTableValue(table.data(), table.size(), -1), 0);
    EXPECT_EQ(GetStageTableValue(table.data(), 16 + 44, 9), 0) << "an entry the bytes do not hold";
    put(12, 1000000);
    EXPECT_EQ(GetStageTableValue(table.data(), table.size(), 9), 35) << "a count past the bytes";
}

TEST_F(ArmyRosterTest, SortieTurnNumbersFollowThePreviewAndStayProvisionalOutsideTheWindow) {
    auto units = std::make_unique<UNIT[]>(3);
    auto entries = std::make_unique<UnitListEntry[]>(UnitListEntries);
    UnitMarkerList& records = g_unitMarkerList;
    records.Clear();
    for (u8 k = 0; k < 3; ++k) {
        Member(k, static_cast<u16>(2 + k), 2, 1);
        units[k].slot = static_cast<u8>(4 + k);
        records.Add(UnitMarkerEntry{&g_army.roster[k].param, &units[k], k}, false);
        entries[k].unit = &g_army.roster[k].param;
    }
    // The preview: unit 2 acts, then unit 0, then unit 2 again; unit 1 not at all.
    const UNIT* preview[] = {&units[2], &units[0], &units[2]};
    AssignTurnOrderNumbers(entries.get(), 3, preview, 3);
    EXPECT_EQ(entries[2].mark, 3) << "without the wait-turn window every number stays provisional";
    EXPECT_EQ(entries[0].mark, 2);
    EXPECT_EQ(entries[1].mark, 99);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_NE(entries[k].flags & UnitEntryProvisional, 0) << k;
    }
    EXPECT_EQ(GetTurnWindowPosition(&units[0]), 0u);
    EXPECT_EQ(GetTurnWindowPosition(nullptr), 0u);
    records.Clear();
}

TEST_F(ArmyRosterTest, JoiningRegistersTheClassSkillsUpToTheGrowthLevelAndTheBattleListsTheTraits) {
    UNIT_PARAM param{};
    InitUnitParam(param);
    param.unitId = 2;
    param.classId = 2;
    param.level = 3;
    param.growthLevel = 3;
    param.abilities.slots[1].id = GroupSkill;
    UNIT_PARAM young = param;
    young.unitId = 3;
    young.growthLevel = 1;
    const ArmyServices saved = GetArmyServices();
    InstallArmyServices();
    const int slot = AddMember(g_army, param, nullptr, 0)->param.rosterIndex;
    const int youngSlot = AddMember(g_army, young, nullptr, 0)->param.rosterIndex;
    SetArmyServices(saved);

    const RosterAbilityData data = GetRosterAbilityData(slot);
    EXPECT_TRUE(IsSkillLearned(data, GroupSkill)) << "a set skill";
    EXPECT_TRUE(IsSkillLearned(data, ClassLevelSkill)) << "the class grants it at level 3";
    EXPECT_TRUE(IsSkillLearned(data, TraitSkill));
    EXPECT_FALSE(IsSkillLearned(data, ClosedSkill));
    EXPECT_EQ(RosterProgress(slot)->table[5].value, 1) << "the granted skill's group";
    EXPECT_FALSE(IsSkillLearned(GetRosterAbilityData(youngSlot), TraitSkill)) << "growth level 1 is short of 2";

    u16 out[8] = {};
    ASSERT_EQ(ListAvailableSkills(slot, out, 8, 0), 3);
    EXPECT_EQ(out[0], ClassLevelSkill);
    EXPECT_EQ(out[1], GroupSkill);
    EXPECT_EQ(out[2], TraitSkill);
    ASSERT_EQ(ListAvailableSkills(slot, out, 8, TraitSkillKind), 1);
    EXPECT_EQ(out[0], TraitSkill);
    EXPECT_EQ(ListAvailableSkills(slot, out, 1, 0), 1) << "the capacity";
    EXPECT_EQ(ListAvailableSkills(-1, out, 8, 0), 0);

    // The battle unit of the slot lists its battle trait, then the slot's trait skill once.
    UNIT unit;
    unit.param = g_army.roster[slot].param;
    unit.param.traits[0] = 7;
    unit.param.traits[1] = TraitSkill;
    ASSERT_EQ(ListBattleUnitTraits(&unit, out, 8), 2);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], TraitSkill);
    unit.param.traits[1] = 0;
    unit.param.rosterIndex = -1;
    EXPECT_EQ(ListBattleUnitTraits(&unit, out, 8), 1) << "a unit outside the army has its battle traits alone";

    g_army.roster[slot].inUse = g_army.roster[youngSlot].inUse = 0;
}

TEST_F(ArmyRosterTest, TheGainSummaryListsNewAbilitiesLearnedSkillsAndGrownGroups) {
    UNIT_PARAM& unit = Member(5, 2, 2, 1);
    unit.abilities.slots[0].id = GroupSkill;
    const RosterSkillSummary before = BuildRosterSkillSummary(5, 0);
    const SkillGainSummary none = BuildSkillGainSummary(before, BuildRosterSkillSummary(5, 0));
    EXPECT_EQ(none.abilityCount, 0u);
    EXPECT_EQ(none.skillCount, 0u);

    unit.abilities.slots[2].id = 1020;
    unit.abilities.slots[1].id = 1010;
    ROSTER_SAVE_PART& part = *RosterProgress(5);
    SetLearnedBit(part.part128, TraitSkill);
    part.table[5].value = 1; // ClassLevelSkill's group
    const SkillGainSummary gain = BuildSkillGainSummary(before, BuildRosterSkillSummary(5, 0));
    ASSERT_EQ(gain.abilityCount, 2u);
    EXPECT_EQ(gain.abilities[0], 1010u) << "ascending";
    EXPECT_EQ(gain.abilities[1], 1020u);
    ASSERT_EQ(gain.skillCount, 2u);
    EXPECT_EQ(gain.skills[0], TraitSkill);
    EXPECT_EQ(gain.skills[1], ClassLevelSkill | SkillGainAliased) << "the skill whose group grew";
    g_army.roster[5] = ARMY_UNIT_SLOT{};
}

} // namespace
