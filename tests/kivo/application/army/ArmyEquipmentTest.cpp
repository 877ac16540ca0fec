#include "kivo/application/army/ArmyEquipment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/unit/UnitGeneration.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

// Item 9 is a helmet every class may wear, item 10 a single-copy ring of the same slot kind;
// item 11 is what ability 1004 stands for. Skills 30 and 31 share exclusion byte 5.
constexpr u16 Helmet = 9, Ring = 10, Scroll = 11, ScrollAbility = 1004;
constexpr u16 SkillA = 30, SkillB = 31, SkillC = 32;

class ArmyEquipmentTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& items = w.table(13, 152);
        for (u16 id : {Helmet, Ring}) {
            items.setU8(id, 2, 23);
            items.setU64(id, 88, ~0ull);
        }
        items.setU8(Ring, 80, 1);
        items.setU8(Helmet, 26, 3); // rank
        auto& abilities = w.table(15, 64);
        abilities.setU16(ScrollAbility - 1000, 4, Scroll);
        auto& skills = w.table(27, 104);
        skills.setU8(SkillA, 13, 5);
        skills.setU8(SkillB, 13, 5);
        skills.setU8(SkillA, 7, 2);
        skills.setU8(SkillC, 7, 4);
        auto& constants = w.table(54, 4);
        constants.setI32(130, 0, 40);
        constants.setI32(131, 0, 20);
        auto& levels = w.table(51, 4);
        levels.setU32(0, 0, 100); // level 2
        levels.setU32(1, 0, 250); // level 3
        auto& rewards = w.table(69, 8);
        rewards.setU16(1, 0, 1), rewards.setU16(1, 2, 4), rewards.setI32(1, 4, 100);
        rewards.setU16(2, 0, 5), rewards.setU16(2, 2, 3), rewards.setI32(2, 4, 0);
        rewards.setU16(3, 0, 9), rewards.setU16(3, 2, 2), rewards.setI32(3, 4, 40);
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        GetProgressRecord() = GAME_PROGRESS_RECORD{};
    }
    void TearDown() override {
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        kivo_test::GameDataTest::TearDown();
    }
    static UNIT_PARAM& Member(u32 slot) {
        ARMY_UNIT_SLOT& s = g_army.roster[slot];
        s.inUse = 1;
        s.param.rosterIndex = static_cast<i8>(slot);
        s.param.templateMarker = 1;
        return s.param;
    }
};

TEST_F(ArmyEquipmentTest, AutomaticEquipmentTakesOnlyWhatTheOthersLeaveFree) {
    g_army.stock.itemCount[Helmet] = 2;
    Member(0).equipment.itemIds[2] = Helmet;
    UNIT_PARAM& second = Member(1);
    UNIT_PARAM& third = Member(2);
    EXPECT_EQ(AutoEquipUnit(&second), 1);
    EXPECT_EQ(second.equipment.itemIds[2], Helmet) << "one of the two copies is free";
    EXPECT_EQ(AutoEquipUnit(&third), 1);
    EXPECT_EQ(third.equipment.itemIds[2], 0) << "both copies are worn by the others";
    EXPECT_EQ(g_army.stock.itemCount[Helmet], 2) << "the stock itself is not spent";

    UNIT_PARAM outside{};
    outside.rosterIndex = -1;
    EXPECT_EQ(AutoEquipUnit(&outside), 0);
    EXPECT_EQ(AutoEquipUnit(nullptr), 0);
}

TEST_F(ArmyEquipmentTest, UnequippingKeepsTheTallyAndIsRefusedOutsideTheRoster) {
    UNIT_PARAM& unit = Member(4);
    unit.equipment.itemIds[2] = Helmet;
    unit.equipment.first[2] = 7;
    g_equippedStock.blocks[0].itemCount[Helmet] = 1;

    UNIT_PARAM copy = unit; // its roster index names slot 4, but slot 4 holds another record
    EXPECT_EQ(UnequipAll(&copy, false), 0u);
    EXPECT_EQ(copy.equipment.itemIds[2], Helmet);
    EXPECT_EQ(UnequipAll(&copy, true), 128u) << "a temporary unequip needs no roster slot";
    EXPECT_EQ(g_equippedStock.blocks[0].itemCount[Helmet], 1) << "and leaves the tally alone";

    EXPECT_EQ(UnequipAll(&unit, false), 128u);
    EXPECT_EQ(unit.equipment.itemIds[2], 0);
    EXPECT_EQ(unit.equipment.first[2], 0);
    EXPECT_EQ(g_equippedStock.blocks[0].itemCount[Helmet], 0);
    EXPECT_EQ(UnequipAll(&unit, false), 0u) << "nothing left to take off";
}

TEST_F(ArmyEquipmentTest, AnItemLeavesEveryUnitWithItsLinkedSpell) {
    UNIT_PARAM& a = Member(0);
    UNIT_PARAM& b = Member(3);
    UNIT_PARAM& guest = Member(5);
    a.equipment.itemIds[2] = Helmet;
    b.linkedIds[1] = Helmet;
    b.linkedIdBytes[1] = 100;
    b.setSpells[2] = ScrollAbility;
    b.linkedIds[0] = Scroll;
    guest.flags = 0x20; // counts only while flag 1181 is set, which it is not here
    guest.equipment.itemIds[3] = Helmet;

    EXPECT_EQ(GetAbilityForItem(Scroll), ScrollAbility);
    EXPECT_EQ(GetAbilityForItem(Helmet), 0);
    EXPECT_TRUE(RemoveItemFromAllUnits(Helmet));
    EXPECT_EQ(a.equipment.itemIds[2], 0);
    EXPECT_EQ(b.linkedIds[1], 0);
    EXPECT_EQ(b.linkedIdBytes[1], 0);
    EXPECT_EQ(guest.equipment.itemIds[3], Helmet);
    EXPECT_EQ(b.setSpells[2], ScrollAbility);
    EXPECT_TRUE(RemoveItemFromAllUnits(Scroll));
    EXPECT_EQ(b.linkedIds[0], 0);
    EXPECT_EQ(b.setSpells[2], 0) << "the spell the item stands for goes with it";
    EXPECT_FALSE(RemoveItemFromAllUnits(Scroll));
}

TEST_F(ArmyEquipmentTest, ASharedSingleCopyItemComesOffWhileTheStockHoldsIt) {
    UNIT_PARAM& a = Member(0);
    UNIT_PARAM& b = Member(1);
    a.equipment.itemIds[4] = Ring;
    b.equipment.itemIds[5] = Ring;
    a.equipment.itemIds[2] = Helmet;
    b.equipment.itemIds[2] = Helmet;
    RemoveSharedUniqueItems(g_army.roster[0]);
    EXPECT_EQ(a.equipment.itemIds[4], Ring) << "no copy in the stock";
    g_army.stock.itemCount[Ring] = 1;
    g_army.stock.itemCount[Helmet] = 1;
    RemoveSharedUniqueItems(g_army.roster[0]);
    EXPECT_EQ(a.equipment.itemIds[4], 0);
    EXPECT_EQ(a.equipment.itemIds[2], Helmet) << "only single-copy items";
    EXPECT_EQ(b.equipment.itemIds[5], Ring);
}

TEST_F(ArmyEquipmentTest, RosterEquipmentSlotsAreSetAndClearedByIndex) {
    UNIT_PARAM& unit = Member(2);
    struct Case {
        bool set;
        int roster;
        u16 id;
        int slot;
        int result;
    };
    const Case cases[] = {
        {true, 2, Helmet, 3, 3},   {true, 2, Helmet, -1, -1}, {true, 2, Helmet, 7, -1}, {true, 9, Helmet, 3, -1},
        {true, -1, Helmet, 3, -1}, {false, 2, Ring, 0, -1},   {false, 2, Helmet, 0, 3}, {false, 2, Helmet, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetRosterEquipSlot(c.set, c.roster, c.id, c.slot), c.result)
            << c.set << " " << c.roster << " " << c.id << " " << c.slot;
    EXPECT_EQ(unit.equipment.itemIds[3], 0);
}

TEST_F(ArmyEquipmentTest, AbilitySlotsDropTheSkillsOfTheSameExclusionGroup) {
    UNIT_PARAM& unit = Member(1);
    unit.abilities.slots[0].id = SkillA;
    unit.abilities.slots[2].id = SkillC;
    SetAbilitySlot(&unit, 1, SkillB);
    EXPECT_EQ(unit.abilities.slots[0].id, 0) << "skill 30 shares exclusion byte 5";
    EXPECT_EQ(unit.abilities.slots[1].id, SkillB);
    EXPECT_EQ(unit.abilities.slots[2].id, SkillC);
    SetAbilitySlot(&unit, 1, 0);
    EXPECT_EQ(unit.abilities.slots[1].id, 0);

    UNIT_PARAM outside = unit;
    outside.rosterIndex = -1;
    SetAbilitySlot(&outside, 3, SkillA);
    EXPECT_EQ(outside.abilities.slots[3].id, 0) << "only units in a used roster slot";

    const u16 ids[4] = {SkillA, 0, SkillC, SkillA};
    EXPECT_EQ(AbilityCategoryMask(ids), (1u << 2) | (1u << 4));
    u16 four[4] = {SkillA, SkillB, SkillC, 0};
    DropSameGroupAbilities(four, SkillC);
    EXPECT_EQ(four[0], SkillA) << "skill 32 has no exclusion byte";
    DropSameGroupAbilities(four, SkillA);
    EXPECT_EQ(four[0], 0);
    EXPECT_EQ(four[1], 0);
    EXPECT_EQ(four[2], SkillC);
}

TEST_F(ArmyEquipmentTest, UnitChecksAndLinesAnswerWithTheirTextIds) {
    GameDataWriter w;
    auto& units = w.table(25, 200);
    units.setU8(3, 80, 4); // unit 3's personality
    units.setU8(5, 56, 1); // unit 5 may be used
    units.setU8(0, 80, 9); // what ids past the table read
    units.setU8(6, 80, 0);
    LoadGameData(w);
    struct Case {
        u16 unitId;
        u8 flags;
        u8 state;
        u32 usable, select, selectSpecial, classChange;
    };
    const Case cases[] = {
        {3, 0, 1, 5079, 16303, 17000, 16103},
        {5, 0, 1, 0, 16300, 16300, 16100},
        {5, 0, 0, 5074, 16300, 16300, 16100},
        {40, 0, 1, 5079, 16308, 16308, 16108},                  // past the table: row 0
        {3, UnitFlagSecondBlock, 1, 5079, 16300, 16300, 16100}, // unit 1003 has no personality
    };
    for (const Case& c : cases) {
        UNIT_PARAM& unit = Member(0);
        unit.unitId = c.unitId;
        unit.flags = c.flags;
        unit.templateMarker = c.state;
        EXPECT_EQ(CheckUnitUsable(&unit), c.usable) << c.unitId;
        EXPECT_EQ(GetUnitSelectTextId(&unit, false), c.select) << c.unitId;
        EXPECT_EQ(GetUnitSelectTextId(&unit, true), c.selectSpecial) << c.unitId;
        EXPECT_EQ(GetUnitClassChangeTextId(&unit), c.classChange) << c.unitId;
    }
    EXPECT_EQ(CheckUnitUsable(nullptr), 0u);
    EXPECT_EQ(GetUnitSelectTextId(nullptr, true), 0u);
}

TEST_F(ArmyEquipmentTest, PointsBuyTheRewardOfTheGrade) {
    struct Case {
        const char* name;
        u8 grade;
        i32 pool;
        bool given;
        u16 id;
        u32 count;
        i32 poolAfter;
    };
    const Case cases[] = {
        {"below the first threshold", 0, 250, false, 0, 0, 250}, {"two copies at 100", 1, 250, true, 4, 2, 50},
        {"grade 4 still takes row 1", 4, 100, true, 4, 1, 0},    {"a pool short of one copy", 1, 50, false, 4, 0, 50},
        {"a row that costs nothing", 5, 250, false, 0, 0, 250},  {"the last row reached", 200, 130, true, 2, 3, 10},
    };
    for (const Case& c : cases) {
        g_army.pointPool = c.pool;
        g_army.stock.itemCount[4] = 0;
        g_army.stock.itemCount[2] = 0;
        ExchangeResult got{7, 7};
        u32 total = 99;
        EXPECT_EQ(ExchangePoints(g_army, got, total, c.grade), c.given) << c.name;
        EXPECT_EQ(got.id, c.id) << c.name;
        EXPECT_EQ(got.count, c.count) << c.name;
        EXPECT_EQ(total, 0u) << c.name;
        EXPECT_EQ(g_army.pointPool, c.poolAfter) << c.name;
        EXPECT_EQ(GetStock(g_army.stock, c.id == 0 ? 4 : c.id), c.count) << c.name;
    }
}

TEST_F(ArmyEquipmentTest, TheLeaderIsRevivedAndTheRosterRecoversAfterABattle) {
    UNIT_PARAM& leader = Member(3);
    leader.unitId = 1;
    leader.templateMarker = 0;
    leader.derived[0] = 30;
    UNIT_PARAM& down = Member(4);
    down.unitId = 7;
    down.templateMarker = 0;
    down.pool0 = 12;
    down.status.bytes[0] = 0xFF;
    ReviveLeader(g_army);
    EXPECT_EQ(leader.templateMarker, 1);
    EXPECT_EQ(leader.pool0, 30);
    RecoverAfterBattle(g_army);
    EXPECT_EQ(leader.pool0, leader.derived[0]);
    EXPECT_EQ(down.pool0, 0) << "a fallen unit stays at 0";
    EXPECT_EQ(down.status.bytes[0], 0);
}

TEST_F(ArmyEquipmentTest, TheRandomStatIsRolledAgainOnTheSharedGenerator) {
    UNIT_PARAM& a = Member(0);
    UNIT_PARAM& b = Member(2);
    u32 state = 12345;
    RerollRandomStats(g_army, state);
    u32 expected = 12345;
    for (int k = 0; k < 4; ++k)
        expected = expected * 214013u + 2531011u;
    EXPECT_EQ(state, expected) << "two draws a unit";

    // One unit alone from the same start, then the second from where the first left off.
    UNIT_PARAM single{};
    u32 s = 12345;
    RerollUnitRandomStat(single, s);
    EXPECT_EQ(single.stat10, a.stat10);
    RerollUnitRandomStat(single, s);
    EXPECT_EQ(single.stat10, b.stat10);
    for (u32 seed : {0u, 1u, 777u, 0xFFFFFFFFu}) {
        u32 t = seed;
        RerollUnitRandomStat(single, t);
        // Mean 10 with deviation 2 around the base of 40.
        EXPECT_GE(single.stat10, 40) << seed;
        EXPECT_LE(single.stat10, 40 + 20) << seed;
    }
}

TEST_F(ArmyEquipmentTest, AbilityEntriesRotateAndTheSmallEntryHelpersClear) {
    UNIT_PARAM& unit = Member(0);
    auto ids = [&unit] {
        std::vector<u16> out;
        for (const UNIT_ABILITY_SLOT& s : unit.abilities.slots)
            out.push_back(s.id);
        return out;
    };
    for (u16 k = 0; k < 10; ++k)
        unit.abilities.slots[k].id = static_cast<u16>(k + 1);
    MoveAbilityEntry(&unit, 1, 4);
    EXPECT_EQ(ids(), (std::vector<u16>{1, 3, 4, 5, 2, 6, 7, 8, 9, 10}));
    MoveAbilityEntry(&unit, 9, 0);
    EXPECT_EQ(ids(), (std::vector<u16>{10, 1, 3, 4, 5, 2, 6, 7, 8, 9}));
    MoveAbilityEntry(&unit, 3, 10); // past the entries: nothing
    MoveAbilityEntry(&unit, -1, 2);
    EXPECT_EQ(ids(), (std::vector<u16>{10, 1, 3, 4, 5, 2, 6, 7, 8, 9}));

    unit.abilities.head[0] = 7;
    unit.heldArts[5] = 3;
    EXPECT_EQ(ClearUnitSkillBlock(&unit), &unit.abilities);
    EXPECT_EQ(unit.abilities.head[0], 7) << "the block's first byte stays";
    EXPECT_EQ(unit.abilities.head[1], 0);
    EXPECT_EQ(ids(), std::vector<u16>(10, 0));
    EXPECT_EQ(unit.heldArts[5], 0);

    SetSecondEntry(&unit, 2, Helmet);
    EXPECT_EQ(unit.linkedIds[2], Helmet);
    EXPECT_EQ(unit.linkedIdBytes[2], 100);
    unit.linkedIdFlags[2] = 1;
    ClearSecondEntry(&unit, 2);
    EXPECT_EQ(unit.linkedIds[2], 0);
    EXPECT_EQ(unit.linkedIdBytes[2], 0);
    EXPECT_EQ(unit.linkedIdFlags[2], 0);
    SetSecondEntry(&unit, 4, Helmet); // past the four entries
    unit.setSpells[3] = ScrollAbility;
    ClearValueEntry(&unit, 3);
    EXPECT_EQ(unit.setSpells[3], 0);
}

TEST_F(ArmyEquipmentTest, TheLeadersNameDataIsThePlayersName) {
    UNIT_PARAM& leader = Member(0);
    leader.unitId = 1;
    UNIT_PARAM& other = Member(1);
    other.unitId = 8;
    std::strcpy(g_army.roster[1].name.text, "Mira");
    g_army.roster[1].name.defaultNameId = 44;

    auto system = std::make_unique<SystemSaveData>();
    // 64 bytes without an end, a two-byte character across byte 56.
    std::memset(system->playerName, 'a', sizeof system->playerName);
    system->playerName[55] = static_cast<char>(0xC3);
    system->playerName[56] = static_cast<char>(0xA9);
    SystemSaveData* before = g_systemSaveData;
    g_systemSaveData = system.get();
    const STORED_NAME name = GetMemberNameData(g_army, 0);
    g_systemSaveData = before;
    EXPECT_EQ(std::string(name.text), std::string(55, 'a')) << "cut before the character, never inside it";
    EXPECT_EQ(name.defaultNameId, 1);
    EXPECT_EQ(name.languageTag, 2) << "the fixture's text language 1, plus 1";

    const STORED_NAME copy = GetMemberNameData(g_army, 1);
    EXPECT_STREQ(copy.text, "Mira");
    EXPECT_EQ(copy.defaultNameId, 44);
    EXPECT_EQ(GetMemberNameData(g_army, 2).text[0], 0) << "a free slot";
    EXPECT_EQ(GetMemberNameData(g_army, 105).text[0], 0);
}

TEST_F(ArmyEquipmentTest, PointsAreAwardedUpToTheLevelsNeed) {
    LevelCaps.first = 50;
    Member(0).unitId = 1;
    Member(2).unitId = 2;
    g_army.roster[2].points = 200;
    Member(4).unitId = 3;
    u32 points[ArmyRosterSlots] = {};
    points[0] = 40;
    points[2] = 90; // 290 against the 250 of level 3: 40 do not fit
    points[3] = 70; // a free slot gains nothing
    EXPECT_EQ(AwardUnitPoints(g_army, nullptr, points, 3), 40u);
    EXPECT_EQ(g_army.roster[0].points, 40u);
    EXPECT_EQ(g_army.roster[2].points, 250u);
    EXPECT_EQ(g_army.roster[3].points, 0u);
    EXPECT_EQ(g_army.roster[4].points, 0u);
    EXPECT_EQ(AwardUnitPoints(g_army, nullptr, nullptr, 3), 0u);
}

TEST_F(ArmyEquipmentTest, AcquiringAndJoiningFromATemplate) {
    // The ring holds one copy: the second acquisition turns into money (its resale value).
    GameDataWriter w;
    auto& items = w.table(13, 152);
    items.setU8(Ring, 80, 1);
    items.setU16(Ring, 100, 200);
    items.setU8(Ring, 147, 50);
    items.setU8(Helmet, 2, 23);
    LoadGameData(w);
    EXPECT_EQ(AcquireItemMoney(g_army, Ring), 0);
    EXPECT_EQ(GetStock(g_army.stock, Ring), 1u);
    EXPECT_EQ(AcquireItemMoney(g_army, Ring), 100);
    EXPECT_EQ(g_army.money, 100u);
    EXPECT_EQ(ObtainedIdLists().list1[0], Ring);

    u8 t[UnitTemplateBytes] = {};
    t[UnitTemplateColumn::unitId] = 7;
    t[UnitTemplateColumn::classId] = 1;
    t[UnitTemplateColumn::level] = 3;
    t[UnitTemplateColumn::side] = 1;
    t[UnitTemplateColumn::linkedIds] = Scroll;
    t[UnitTemplateColumn::equipment + 2 * 4] = Helmet;
    u32 random = 5;
    ARMY_UNIT_SLOT* slot = AddMemberFromTemplate(g_army, t, &random);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, &g_army.roster[0]);
    EXPECT_EQ(slot->param.unitId, 7);
    EXPECT_EQ(slot->param.linkedIds[0], Scroll);
    EXPECT_EQ(slot->param.linkedIdBytes[0], 100) << "a carried item starts at its full value";
    EXPECT_EQ(slot->param.linkedIdBytes[1], 0);
    EXPECT_EQ(AddMemberFromTemplate(g_army, nullptr, &random), nullptr);
}

} // namespace
