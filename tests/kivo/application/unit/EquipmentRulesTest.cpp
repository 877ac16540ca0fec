#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/unit/EquipmentRules.h"

using namespace Kivo::Application;

namespace {

// Items: 1 a sword (category 1, a weapon), 2 a two-handed axe (1), 3 a shield (22), 4 and 5
// rings (23), 6 an amulet (24), 7 a special item (29), 8 a potion (5, no weapon). Skill group 5
// learns category 9: action 10 at level 2 for any class, 11 at level 2 for class 7 only, 12 at 3.
// Item 1 has an action of its own (10, two charges) and item 6 one that its row holds back
// (12); item 1 may be worn by the classes of bits 5 and 40 (classes 3 and 4), class 5 has no bit.
class EquipmentRulesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& items = w.table(13, 152);
        items.ensureRows(9);
        const u8 categories[9] = {0, 1, 1, 22, 23, 23, 24, 29, 5};
        for (u32 i = 1; i < 9; ++i)
            items.setU8(i, 2, categories[i]);
        items.setU8(2, 13, 1);
        items.setU16(1, 68, 10);
        items.setU8(1, 70, 2);
        items.setU16(6, 68, 12);
        items.setU8(6, 70, 1);
        items.setU64(1, 88, (1ull << 5) | (1ull << 40));
        auto& classes = w.table(16, 200);
        classes.ensureRows(6);
        classes.setI16(3, 96, 5);
        classes.setI16(4, 96, 40);
        classes.setI16(5, 96, -1);
        auto& cat = w.table(43, 8);
        cat.ensureRows(30);
        cat.setU8(1, 2, 1);
        auto& c = w.table(54, 4);
        c.ensureRows(30);
        c.setI32(25, 0, 3);
        c.setI32(26, 0, 100);
        w.table(27, 16).setU8(5, 6, 9);
        auto& actions = w.table(18, 180);
        actions.ensureRows(14);
        for (u32 row : {10u, 11u, 12u})
            actions.setU8(row, 2, 9);
        actions.setU8(10, 130, 2);
        actions.setU16(11, 124, 7);
        actions.setU8(11, 130, 2);
        actions.setU8(12, 130, 3);
        actions.setU8(12, 36, 1);
        actions.setU8(13, 2, 9); // no learn level: never a level-up skill, an art at any level
        // Abilities 3 and 4 name actions 10 (effect kind 2 in its second slot) and 12 (kind 1
        // first); ability 6 names none.
        auto& abilities = w.table(27, 16);
        abilities.ensureRows(7);
        abilities.setU16(3, 4, 10);
        abilities.setU16(4, 4, 12);
        actions.setU8(10, 68, 2);
        actions.setU8(12, 42, 1);
        // Action 10 is of group 2, which class 3 may use and class 4 may not; action 12 of
        // group 3, flagged as an item action; the item actions' ability rows 3 and 4 name them.
        actions.setU16(10, 164, 2);
        actions.setU16(12, 164, 3);
        actions.setU8(12, 39, 1);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(5);
        matrix.setU8(3, 2, 1);
        matrix.setU8(3, 3, 1);
        matrix.setU8(4, 2, 255);
        matrix.setU8(4, 3, 1);
        auto& itemAbilities = w.table(15, 8);
        itemAbilities.ensureRows(7);
        itemAbilities.setU16(3, 4, 10);
        itemAbilities.setU16(4, 4, 12);
        // Skill 1 (the sword's category) grants art kind 9 at the slot's level.
        abilities.setU8(1, 6, 9);
        abilities.setU8(1, 7, 1);
        LoadGameData(w);
    }
};

TEST_F(EquipmentRulesTest, TidyPutsEachItemWhereItMayBe) {
    using Slots = std::array<u16, 7>;
    struct Case {
        const char* what;
        Slots before, after;
    };
    const Case cases[] = {
        {"an off-hand item moves to an empty off hand", {3, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0}},
        {"an off-hand item in a full main hand goes; the weapon moves over",
         {3, 1, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0, 0}},
        {"a two-handed weapon empties the off hand", {2, 3, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0}},
        {"a weapon in the off hand moves to an empty main hand", {0, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}},
        {"no weapon in the hands", {8, 8, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"two rings: the lower slot keeps its own", {1, 0, 4, 5, 6, 0, 0}, {1, 0, 4, 0, 6, 0, 0}},
        {"a weapon among the accessories", {0, 0, 1, 6, 0, 0, 0}, {0, 0, 0, 6, 0, 0, 0}},
        {"only the special slot when it is wrong", {8, 0, 4, 5, 0, 0, 4}, {8, 0, 4, 5, 0, 0, 0}},
        {"the special slot's own item stays", {1, 3, 4, 6, 0, 0, 7}, {1, 3, 4, 6, 0, 0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT_EQUIPMENT_RECORD e{};
        for (u32 s = 0; s < 7; ++s) {
            e.itemIds[s] = c.before[s];
            e.first[s] = 1;
        }
        TidyEquipment(e);
        Slots got;
        for (u32 s = 0; s < 7; ++s)
            got[s] = e.itemIds[s];
        EXPECT_EQ(got, c.after);
    }
}

TEST_F(EquipmentRulesTest, AbilityPointsLevelUpToTheCapWithTheirSkills) {
    UNIT_PARAM p{};
    InitUnitParam(p);
    p.side = 1;
    p.classId = 2;
    p.stat11 = 90;
    UNIT_ABILITY_SLOT& s = p.abilities.slots[0];
    s.id = 5;
    s.a = 1;
    s.c = 90;
    AbilityPointGain g = AddAbilityPoints(p, 0, 5);
    EXPECT_EQ(g.count, 0u);
    EXPECT_EQ(s.c, 95);
    g = AddAbilityPoints(p, 0, 20);
    EXPECT_EQ(s.a, 2);
    EXPECT_EQ(s.c, 0);
    ASSERT_EQ(g.count, 1u);
    EXPECT_EQ(g.skills[0], 10);
    EXPECT_EQ(p.stat11, 100);

    s.a = 5; // above the cap of 3
    s.c = 40;
    g = AddAbilityPoints(p, 0, 500);
    EXPECT_EQ(g.count, 0u);
    EXPECT_EQ(s.a, 3);
    EXPECT_EQ(s.c, 0);

    p.side = 2;
    s.a = 1;
    AddAbilityPoints(p, 0, 500);
    EXPECT_EQ(s.a, 1);

    u16 out[4];
    EXPECT_EQ(ListSkillsGainedBetween(out, 4, 5, 7, 0, 3), 3u);
    EXPECT_EQ(ListSkillsGainedBetween(out, 4, 22, 7, 0, 3), 0u);
}

TEST_F(EquipmentRulesTest, TheClassMaskDecidesWhatStaysOn) {
    EXPECT_TRUE(CanClassEquip(1, 3));
    EXPECT_TRUE(CanClassEquip(1, 4)); // a bit of the mask's upper half
    EXPECT_FALSE(CanClassEquip(1, 5)); // no bit of its own
    EXPECT_FALSE(CanClassEquip(3, 3));

    UNIT_EQUIPMENT_RECORD e{};
    e.itemIds[0] = 1;
    e.itemIds[1] = 3;
    e.itemIds[4] = 3;
    e.first[1] = e.second[1] = 2;
    u16 out[7] = {};
    ASSERT_EQ(UnequipForbidden(e, out, 3), 2u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(e.itemIds[0], 1);
    EXPECT_EQ(e.itemIds[1], 0);
    EXPECT_EQ(e.first[1], 0);
    EXPECT_EQ(e.second[1], 0);
    EXPECT_EQ(e.itemIds[4], 0);
}

TEST_F(EquipmentRulesTest, ActionsOfTheEquipmentAndTheStrikingWeapon) {
    UNIT_PARAM p{};
    p.equipment.itemIds[0] = 1;
    p.equipment.itemIds[2] = 6;
    p.equipment.itemIds[3] = 8;
    EquipmentAction actions[7];
    ASSERT_EQ(ListEquipmentActions(p.equipment, actions), 1u); // item 6's action is held back
    EXPECT_EQ(actions[0].id, 1);
    EXPECT_EQ(actions[0].slot, 0);
    u16 ids[7];
    EXPECT_EQ(ListItemsWithActions(p.equipment, ids), 2u);
    EXPECT_EQ(ids[1], 6);
    p.equipment.first[0] = 2; // both charges used
    EXPECT_EQ(ListEquipmentActions(p.equipment, actions), 0u);

    // The weapon: an off-hand item first, else a main-hand item of a category flagged A.
    EXPECT_EQ(GetActionWeaponId(p), 1);
    p.equipment.itemIds[1] = 3;
    EXPECT_EQ(GetActionWeaponId(p), 3);
    p.equipment.itemIds[1] = 0;
    p.equipment.itemIds[0] = 8;
    EXPECT_EQ(GetActionWeaponId(p), 0);

    p.equipment.itemIds[4] = 8;
    p.equipment.first[4] = 1;
    UnequipItemEverywhere(p.equipment, 8);
    EXPECT_EQ(p.equipment.itemIds[0], 0);
    EXPECT_EQ(p.equipment.itemIds[3], 0);
    EXPECT_EQ(p.equipment.itemIds[4], 0);
    EXPECT_EQ(p.equipment.first[4], 0);
    EXPECT_EQ(p.equipment.itemIds[2], 6);

    EXPECT_FALSE(IsFallbackItemRow(609));
    EXPECT_TRUE(IsFallbackItemRow(610));
    EXPECT_TRUE(IsFallbackItemRow(626));
    EXPECT_FALSE(IsFallbackItemRow(627));
}

TEST_F(EquipmentRulesTest, EquippedAbilitiesAreSearchedForActionsAndEffectKinds) {
    EXPECT_TRUE(AbilityHasEffectKind(3, 2)) << "any of the three slots";
    EXPECT_FALSE(AbilityHasEffectKind(3, 1));
    EXPECT_TRUE(AbilityHasEffectKind(4, 1));
    EXPECT_FALSE(AbilityHasEffectKind(6, 0)) << "no action, no effect, not even kind 0";
    struct Case {
        std::array<u16, 4> ids;
        bool hasAction;
        bool hasKind1;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, false, false},
        {{6, 0, 6, 0}, false, false},
        {{0, 0, 0, 3}, true, false},
        {{6, 3, 0, 4}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnyEquippedAbilityHasAction(c.ids.data()), c.hasAction) << c.ids[0] << c.ids[1] << c.ids[2] << c.ids[3];
        EXPECT_EQ(AnyEquippedAbilityHasEffect(c.ids.data(), 1), c.hasKind1) << c.ids[0] << c.ids[1] << c.ids[2] << c.ids[3];
    }
}

TEST_F(EquipmentRulesTest, AbilitiesTheClassMayNotUseOrThatAreItemActionsAreCleared) {
    struct Case {
        u16 classId;
        std::array<u16, 4> kept;
    };
    // Abilities 3 (action 10, group 2), 4 (action 12, group 3) and 6 (no action).
    const Case cases[] = {
        {3, {3, 4, 6, 0}},
        {4, {0, 4, 6, 0}}, // 255 in the matrix is no leave
        {2, {0, 0, 6, 0}}, // no row: nothing allowed
    };
    for (const Case& c : cases) {
        u16 ids[4] = {3, 4, 6, 0};
        RemoveClassInvalidAbilities(ids, c.classId);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(ids[k], c.kept[k]) << "class " << c.classId << " slot " << k;
    }
    u16 ids[4] = {4, 3, 0, 4};
    RemoveFlaggedAbilities(ids);
    const u16 unflagged[4] = {0, 3, 0, 0};
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(ids[k], unflagged[k]) << k;
}

TEST_F(EquipmentRulesTest, ProfileIdsKeepOnlyTheArtsTheHandsGrant) {
    // Arts 10 (kind 9 from level 2, any class), 11 (class 7 only), 12 (from level 3) and 13
    // (at any level). Skill 1 (swords) grants kind 9 at its slot's level, skill 5 (potions) at 1.
    struct Case {
        u16 mainHand;
        u16 offHand;
        u16 slotSkill;
        u8 slotLevel;
        std::array<i16, 4> kept;
    };
    const Case cases[] = {
        {1, 3, 1, 2, {10, 0, 0, 13}}, // the shield grants nothing
        {1, 3, 1, 3, {10, 0, 12, 13}},
        {0, 1, 1, 3, {10, 0, 12, 13}}, // an empty main hand: the off hand's alone
        {1, 0, 1, 0, {0, 0, 0, 0}},    // a grant of level 0 is dropped
        {8, 0, 5, 3, {0, 0, 0, 13}},   // level 1: the skill row has no level byte
        {8, 0, 1, 3, {0, 0, 0, 0}},    // no slot holds the potion's category
    };
    for (const Case& c : cases) {
        UNIT_PARAM unit{};
        unit.rosterIndex = -1;
        unit.classId = 3;
        unit.equipment.itemIds[0] = c.mainHand;
        unit.equipment.itemIds[1] = c.offHand;
        unit.abilities.slots[2].id = c.slotSkill;
        unit.abilities.slots[2].a = c.slotLevel;
        const i16 held[8] = {10, 11, 12, 13};
        std::copy(held, held + 8, unit.heldArts);
        UpdateProfileIds(unit);
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(unit.heldArts[k], c.kept[k])
                << c.mainHand << "/" << c.offHand << " skill " << c.slotSkill << " level " << int(c.slotLevel) << " art " << k;
    }
    const i16 ids[8] = {0, 7, 0, 0, 9, 0, 0, 4};
    u16 listed[8] = {};
    ASSERT_EQ(ListNonZeroProfileIds(ids, listed), 3u);
    EXPECT_EQ(listed[0], 7);
    EXPECT_EQ(listed[1], 9);
    EXPECT_EQ(listed[2], 4);
}

} // namespace
