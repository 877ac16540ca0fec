#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/application/battle/UNIT.h"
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
        w.table(27, 100).setU8(5, 6, 9);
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
        auto& abilities = w.table(27, 100);
        abilities.ensureRows(7);
        abilities.setU16(3, 4, 10);
        abilities.setU16(4, 4, 12);
        actions.setU8(10, 68, 2);
        actions.setU8(12, 42, 1);
        // Action 10 is of group 2, which class 3 may use and class 4 may not; action 12 of
        // group 3, flagged as an item action; the item actions' ability rows 3 and 4 name them.
        // Class 3 reads matrix column 1, class 4 column 5.
        actions.setU16(10, 144, 2);
        actions.setU16(12, 144, 3);
        actions.setU8(12, 39, 1);
        classes.setU8(3, 81, 1);
        classes.setU8(4, 81, 5);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(5);
        matrix.setU8(2, 1, 1);
        matrix.setU8(3, 1, 1);
        matrix.setU8(2, 5, 255);
        matrix.setU8(3, 5, 1);
        auto& itemAbilities = w.table(15, 8);
        itemAbilities.ensureRows(7);
        itemAbilities.setU16(3, 4, 10);
        itemAbilities.setU16(4, 4, 12);
        // Skill 1 (the sword's category) grants art kind 9 at the slot's level.
        abilities.setU8(1, 6, 9);
        abilities.setU8(1, 7, 1);
        // Skills 1, 2 and 6 are of kind 4; skill 2 has the alias 9, which makes it a rank of
        // group 9, a group no class reaches.
        for (u32 row : {1u, 2u, 6u})
            abilities.setU8(row, 2, 4);
        abilities.setU16(2, 88, 9);
        // Level caps: the rings 6 (item 4) and 5 (item 5), the special item 9; the amulet (6)
        // is flagged, so it never leaves the stock.
        items.setU8(4, 96, 6);
        items.setU8(5, 96, 5);
        items.setU8(7, 96, 9);
        items.setU8(6, 81, 1);
        // Graphics: class 3 pictures 50 (51 for units of the alternative look), graphics 300
        // and 301; class 5 always its own (picture 60, graphic 505); the special looks' rows 51
        // and 55, and class 54 which unit 3 keeps. Unit 4 has a graphic of its own (444), unit
        // 6 the alternative look.
        classes.ensureRows(56);
        const u16 classGraphics[][4] = {{3, 50, 300, 301}, {5, 60, 505, 0}, {51, 70, 510, 0}, {55, 80, 550, 0}, {54, 90, 540, 0}};
        for (const auto& g : classGraphics) {
            classes.setU16(g[0], 104, g[1]);
            classes.setU16(g[0], 144, g[2]);
            classes.setU16(g[0], 146, g[3]);
        }
        classes.setU16(3, 118, 51);
        classes.setU8(5, 89, 1);
        auto& units = w.table(25, 84);
        units.ensureRows(7);
        units.setU16(4, 58, 444);
        units.setU8(6, 3, 1);
        units.setU8(1, 2, 1); // unit kind 1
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

TEST_F(EquipmentRulesTest, GearBelowItsLevelCapCountsForFlaggedUnitsOfSide1OrTheSecondBlock) {
    struct Case {
        u8 levelGear; // byte 40
        u8 side;
        u8 flags;
        u32 slot;
        u16 item;
        bool usable;
    };
    // At level 5: item 4's cap is 6, item 5's 5, item 7's 9.
    const Case cases[] = {
        {0, 1, 0, 0, 4, false},
        {1, 2, 0, 0, 4, false},
        {1, 2, UnitFlagSecondBlock, 0, 4, true},
        {1, 1, 0, 0, 5, false}, // a cap equal to the level is reached
        {1, 1, 0, 4, 4, true},
        {1, 1, 0, 5, 4, true},
        {1, 1, 0, 5, 5, false},
        {1, 1, 0, 6, 7, false}, // the special slot is not looked at
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.effectFlag = c.levelGear;
        p.side = c.side;
        p.flags = c.flags;
        p.equipment.itemIds[c.slot] = c.item;
        EXPECT_EQ(CanUseEquipmentAtLevel(p, 5), c.usable)
            << "byte 40 " << int(c.levelGear) << " side " << int(c.side) << " slot " << c.slot << " item " << c.item;
    }
}

TEST_F(EquipmentRulesTest, EntryRecordsAreFoundByIndexOrUnitIdAndGateTheFullCardRing) {
    // Records 0 and 2 are of unit 2, record 1 of unit 2 in the second id block.
    const u16 ids[3] = {2, 1002, 2};
    const u8 flags[3] = {5, 7, 9};
    for (u32 i = 0; i < 3; ++i) {
        u8* r = g_entryManager.records + i * EntryRecordSize;
        r[2] = static_cast<u8>(ids[i]);
        r[3] = static_cast<u8>(ids[i] >> 8);
        r[194] = flags[i];
    }
    g_entryManager.count = 3;
    struct Case {
        u8 index; // the unit's byte 9; 255 is none
        u8 unitFlags;
        u16 unitId;
        u8 flag;
    };
    const Case cases[] = {
        {2, 0, 7, 9}, {255, 0, 2, 5}, {255, UnitFlagSecondBlock, 2, 7}, {255, 0, 3, 0}, {3, 0, 2, 0},
    };
    for (const Case& c : cases) {
        UNIT_PARAM p{};
        p.copyMarker = c.index;
        p.flags = c.unitFlags;
        p.unitId = c.unitId;
        EXPECT_EQ(IsEntryFlagSet(p), c.flag) << "index " << int(c.index) << " unit " << c.unitId;
    }

    u8* entry = g_entryManager.records + EntryRecordSize;
    std::fill(entry + 173, entry + 177, u8{1});
    auto unitWith = [](u8 entryNumber, u32 cards) {
        auto u = std::make_unique<UNIT>();
        u->entryNumber = entryNumber;
        u8 counter = 0;
        for (u32 k = 0; k < cards; ++k)
            PushTurnKind(u->param.ring, &counter, static_cast<u16>(k + 1));
        return u;
    };
    EXPECT_FALSE(IsTurnRingReady(*unitWith(2, 4)));
    EXPECT_TRUE(IsTurnRingReady(*unitWith(2, 3)));
    EXPECT_TRUE(IsTurnRingReady(*unitWith(0, 4))) << "no entry record";
    entry[175] = 0;
    EXPECT_TRUE(IsTurnRingReady(*unitWith(2, 4))) << "byte 175 clear";
    std::memset(g_entryManager.records, 0, 3 * EntryRecordSize);
    g_entryManager.count = 0;
}

TEST_F(EquipmentRulesTest, SetSkillsAreListedByKindAndCopiedUnderTheirAliases) {
    const UNIT_ABILITY_SLOT entries[5] = {{2, 3, 0xAA, 400}, {1, 4, 1, 7}, {0, 0, 0, 0}, {6, 2, 5, 1}, {2, 9, 9, 9}};
    UNIT_ABILITY_SLOT area[4];
    std::fill(area, area + 4, UNIT_ABILITY_SLOT{77, 77, 77, 77});
    CopyAbilitiesToListRecord(area, entries, 5);
    const UNIT_ABILITY_SLOT want[4] = {{9, 3, 0, 400}, {1, 4, 0, 7}, {0, 0, 0, 0}, {6, 2, 0, 1}};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(area[k].id, want[k].id) << k;
        EXPECT_EQ(area[k].a, want[k].a) << k;
        EXPECT_EQ(area[k].b, 0) << k;
        EXPECT_EQ(area[k].c, want[k].c) << k;
    }
    std::fill(area, area + 4, UNIT_ABILITY_SLOT{77, 77, 77, 77});
    CopyAbilitiesToListRecord(area, entries, 1);
    EXPECT_EQ(area[1].id, 77) << "only the given entries are copied";

    UNIT_PARAM p{};
    p.rosterIndex = -1;
    p.classId = 3;
    const u16 slots[4] = {2, 1, 3, 6}; // 2 is of kind 4 but not usable, 3 of another kind
    for (u32 k = 0; k < 4; ++k)
        p.abilities.slots[k].id = slots[k];
    u16 out[4] = {};
    ASSERT_EQ(ListAbilitiesOfKind4(out, p), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 6);
}

TEST_F(EquipmentRulesTest, TheGraphicPairJoinsThePictureAndTheUnitGraphic) {
    struct Case {
        u16 unitId;
        u8 classId;
        u8 variant;
        u16 picture;
        u16 graphic;
    };
    const Case cases[] = {
        {5, 3, 0, 50, 300}, {6, 3, 0, 51, 301}, {4, 3, 0, 50, 444}, {4, 5, 0, 60, 505},
        {1, 3, 7, 70, 510}, {3, 3, 9, 80, 550}, {3, 54, 9, 90, 540}, // unit 3 keeps class 54's look
    };
    for (const Case& c : cases) {
        const u32 pair = GetUnitGraphicPair(c.unitId, c.classId, c.variant, 1, 0);
        EXPECT_EQ(pair & 0xFFFFu, c.picture) << "unit " << c.unitId << " class " << int(c.classId);
        EXPECT_EQ(pair >> 16, c.graphic) << "unit " << c.unitId << " class " << int(c.classId);
    }
    struct KindCase {
        u16 unitId;
        u8 classId;
        u8 flags;
        u32 word;
    };
    const KindCase kinds[] = {{1, 3, 0, 0x10001}, {1, 3, 0x20, 0x60006}, {5, 3, 0x20, 0}, {5, 18, 0, 0x50005}};
    for (const KindCase& k : kinds) {
        UNIT_PARAM p{};
        p.unitId = k.unitId;
        p.classId = k.classId;
        p.flags = k.flags;
        EXPECT_EQ(GetUnitKindWord(p), k.word) << "unit " << k.unitId << " class " << int(k.classId);
    }
}

TEST_F(EquipmentRulesTest, ADepartingUnitsItemsLeaveTheStockOfSide1Once) {
    UNIT_PARAM p{};
    p.side = 1;
    const u16 carried[4] = {4, 0, 8, 0};
    std::copy(carried, carried + 4, p.linkedIds);
    const u16 worn[7] = {1, 3, 6, 5, 0, 0, 0};
    std::copy(worn, worn + 7, p.equipment.itemIds);
    p.equipment.second[3] = 2; // item 5 is not the army's
    p.setSpells[0] = 1003;
    auto stock = [] {
        ArmyStock s{};
        for (u16 id : {1, 1, 3, 4, 5, 6})
            ++s.itemCount[id];
        s.spellCount[3] = 1;
        return s;
    };
    g_army.stock = stock();
    p.side = 2;
    RemoveUnitItemsFromStock(p, g_army);
    const ArmyStock before = stock();
    EXPECT_EQ(std::memcmp(&g_army.stock, &before, sizeof(ArmyStock)), 0) << "another side's unit takes nothing";
    p.side = 1;
    RemoveUnitItemsFromStock(p, g_army);
    const u16 left[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0}; // ids 0-8: the flagged amulet and item 5 stay
    for (u16 id = 0; id < 9; ++id)
        EXPECT_EQ(g_army.stock.itemCount[id], left[id]) << "item " << id;
    EXPECT_EQ(g_army.stock.spellCount[3], 0);

    struct Recorder : UnitIdCollection {
        std::vector<std::pair<u16, bool>> ids;
        void AddEquipment(u16 id, u32* random) override { ids.emplace_back(id, random != nullptr); }
        void AddId(u16 id) override { ids.emplace_back(id, false); }
    } recorder;
    u32 random = 1;
    RegisterUnitIds(recorder, 0, p, &random);
    EXPECT_TRUE(recorder.ids.empty());
    RegisterUnitIds(recorder, 1, p, &random);
    ASSERT_EQ(recorder.ids.size(), 15u);
    EXPECT_EQ(recorder.ids[2], std::make_pair(u16{6}, true));
    EXPECT_EQ(recorder.ids[7], std::make_pair(u16{1003}, false)) << "the equipped abilities follow the equipment";
    EXPECT_EQ(recorder.ids[11], std::make_pair(u16{4}, false)) << "then the carried items";
}

} // namespace
