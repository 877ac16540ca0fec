#include "kivo/application/army/ArmyMembership.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kivo/application/army/ArmyOperations.h"
#include "kivo/application/army/SortieTeam.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/data/UnitReference.h"
#include "kivo/application/shop/EmploySequence.h"
#include "kivo/application/unit/UnitFromRow.h"
#include "kivo/application/unit/UnitGeneration.h"
#include "kivo/application/unit/UnitRules.h"
#include "writers/UnitDataTableWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::unitDataTable;

namespace {

constexpr u16 Story = 2, GenericUnit = 5, Sword = 1;

Bytes Row(u16 nameRule, u16 unit, u8 level, u8 flags, u8 restore, u16 mainHand) {
    Bytes r(UnitDataRowBytes, 0);
    kivo::tools::putU16(r, 0, nameRule);
    kivo::tools::putU16(r, 2, unit);
    // A unit template with the table's own bytes (the generic mark at 10, restore at 25).
    r[5] = level; // the name group of a drawn name
    r[6] = 1;     // class
    r[8] = level;
    r[16] = 1; // side
    r[10] = flags;
    r[25] = restore;
    kivo::tools::putU16(r, 74, mainHand);
    return r;
}

class ArmyMembershipTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        kivo::tools::GameDataWriter w;
        auto& constants = w.table(54, 4); // the level caps
        constants.ensureRows(261);
        constants.setU32(259, 0, 50);
        constants.setU32(260, 0, 99);
        LoadGameData(w);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        std::memset(&g_lastRemovedUnit, 0, sizeof g_lastRemovedUnit);
        bytes =
            unitDataTable({Row(1, Story, 4, 0, 1, Sword), Row(1, 7, 3, 0, 0, 0), Row(0, GenericUnit, 2, 0x40, 0, 0)});
        table = UnitDataTable(bytes.data(), static_cast<u32>(bytes.size()));
    }
    void TearDown() override {
        SetUnitNameConverter(nullptr);
        std::memset(&g_lastRemovedUnit, 0, sizeof g_lastRemovedUnit);
        kivo_test::GameDataTest::TearDown();
    }
    static u32 SlotsOf(u16 id) {
        u32 n = 0;
        for (const ARMY_UNIT_SLOT& m : g_army.roster)
            n += m.inUse != 0 && GetUnitId(m.param) == id ? 1 : 0;
        return n;
    }
    Bytes bytes;
    UnitDataTable table;
};

TEST_F(ArmyMembershipTest, ATableThatDoesNotFitItsBufferIsAbsentAndLogged) {
    struct Case {
        const char* what;
        u32 at; // header word to change (0: none)
        u32 value;
        u32 cut; // bytes cut from the end
        bool present;
    };
    const Case cases[] = {
        {"whole", 0, 0, 0, true},
        {"cut inside the last row", 0, 0, 1, false},
        {"only the header", 0, 0, static_cast<u32>(3 * UnitDataRowBytes), false},
        {"no rows", 4, 0, 0, false},
        {"a row count past the buffer", 4, 4, 0, false},
        {"a row count that wraps", 4, 0xFFFFFFFFu, 0, false},
        {"a stride below a row", 12, 100, 0, false},
        {"a huge stride", 12, 0x80000000u, 0, false},
        {"row 0 inside the header", 8, 4, 0, false},
        {"row 0 past the end", 8, 0xFFFFFFF0u, 0, false},
    };
    for (const Case& c : cases) {
        Bytes b = bytes;
        if (c.at != 0) kivo::tools::putU32(b, c.at, c.value);
        b.erase(b.end() - static_cast<std::ptrdiff_t>(c.cut), b.end());
        testing::internal::CaptureStderr();
        const UnitDataTable t = UnitDataTable::Open(b.data(), static_cast<u32>(b.size()), "units.bin");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t.Present(), c.present) << c.what;
        EXPECT_EQ(log.find("unit data table units.bin is absent") != std::string::npos, !c.present) << c.what;
        EXPECT_EQ(FindUnitDataRow(t, Story) != nullptr, c.present) << c.what;
        UNIT_PARAM out{};
        EXPECT_EQ(CreateGenericUnit(out, t, 1, 0), c.present ? 0 : -1) << c.what;
        EXPECT_EQ(BuildUnitFromData(out, t, Story), c.present ? 0 : -1) << c.what;
    }
    Bytes mark = bytes;
    mark[2] = 'x';
    EXPECT_FALSE(UnitDataTable(mark.data(), static_cast<u32>(mark.size())).Present());
    EXPECT_FALSE(UnitDataTable(nullptr, 100).Present());
    EXPECT_EQ(FindUnitDataRow(table, 99), nullptr);
    // Rows past the last are no rows; row 0 counts as row 1.
    UNIT_PARAM out{};
    EXPECT_EQ(CreateGenericUnit(out, table, 4, 0), -1);
    EXPECT_EQ(CreateGenericUnit(out, table, 0, 0), 0);
    EXPECT_EQ(GetUnitId(out), Story);
}

TEST_F(ArmyMembershipTest, JoiningAMemberAgainAddsNoSecondSlot) {
    UNIT_PARAM out{};
    EXPECT_EQ(JoinUnitFromData(out, table, 99, 0), 0);
    ASSERT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    ARMY_UNIT_SLOT* member = FindMember(g_army, Story);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->param.level, 4);
    EXPECT_NE(member->param.variantFlags & EventJoinMark, 0);
    EXPECT_EQ(member->param.pool0, member->param.derived[0]);
    EXPECT_EQ(out.rosterIndex, member->param.rosterIndex);
    // A member whose state byte is 0 comes back alive on its rejoin.
    member->param.templateMarker = 0;
    member->param.pool0 = 0;
    EXPECT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    EXPECT_EQ(SlotsOf(Story), 1u);
    EXPECT_EQ(member->param.templateMarker, 1);
    EXPECT_EQ(member->param.pool0, member->param.derived[0]);
    EXPECT_EQ(member->param.variantFlags & (EventJoinMark | TemporaryMark), EventJoinMark | TemporaryMark);
}

TEST_F(ArmyMembershipTest, AUnitThatLeftIsBuiltBackFromTheKeptCopyOnlyWhenItsRowAllows) {
    UNIT_PARAM out{};
    ASSERT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    ARMY_UNIT_SLOT* member = FindMember(g_army, Story);
    member->param.level = 9; // grown since it joined
    SetItemCount(g_army, Sword, 2);
    EXPECT_EQ(RemoveArmyUnit(0, 99, false, false), 0);
    ASSERT_EQ(RemoveArmyUnit(0, Story, false, false), 1);
    EXPECT_EQ(SlotsOf(Story), 0u);
    ASSERT_EQ(g_lastRemovedUnit.valid, 1);
    EXPECT_EQ(g_lastRemovedUnit.slot.param.equipment.itemIds[0], Sword);
    EXPECT_EQ(GetStock(g_army.stock, Sword), 2u); // mode 0 leaves the copies in the stock

    UNIT_PARAM back{};
    ASSERT_EQ(BuildUnitFromData(back, table, Story), 0);
    EXPECT_EQ(back.level, 9);
    EXPECT_EQ(back.origin, 2);
    EXPECT_EQ(back.nameId, Story);
    EXPECT_EQ(back.side, 1);

    // Another unit's row clears the copy, and without the restore flag the row builds anew.
    ASSERT_EQ(BuildUnitFromData(back, table, 7), 0);
    EXPECT_EQ(g_lastRemovedUnit.valid, 0);
    EXPECT_EQ(BuildUnitFromData(back, table, 99), -1);
    ASSERT_EQ(BuildUnitFromData(back, table, Story), 0);
    EXPECT_EQ(back.level, 4);
}

TEST_F(ArmyMembershipTest, LeavingWithItemsTakesBackOnlyWhatTheJoinStocked) {
    const ArmyServices saved = GetArmyServices();
    InstallArmyServices();
    UNIT_PARAM out{};
    // Two copies the army bought; the joining unit wears a sword of its own.
    SetItemCount(g_army, Sword, 2);
    ASSERT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    EXPECT_EQ(GetStock(g_army.stock, Sword), 3u);
    ASSERT_EQ(RemoveArmyUnit(1, Story, false, false), 1);
    EXPECT_EQ(GetStock(g_army.stock, Sword), 2u);
    EXPECT_EQ(g_lastRemovedUnit.valid, 0);
    // With none bought, the leave leaves none and no count below zero.
    SetItemCount(g_army, Sword, 0);
    ASSERT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    ASSERT_EQ(RemoveArmyUnit(1, Story, false, false), 1);
    EXPECT_EQ(GetStock(g_army.stock, Sword), 0u);
    SetArmyServices(saved);
    // A temporary member stays.
    ASSERT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    FindMember(g_army, Story)->param.variantFlags |= TemporaryMark;
    EXPECT_EQ(RemoveArmyUnit(0, Story, false, false), 1);
    EXPECT_EQ(SlotsOf(Story), 1u);
}

// Every join stocks what the unit brings (its equipment, set skills and backed carried items),
// so that a leave with its items takes out only those copies.
TEST_F(ArmyMembershipTest, EveryJoinStocksWhatTheUnitBringsAndItsLeaveTakesBackJustThat) {
    constexpr u16 Skill = 1005, Herb = 3, Guest = 40, Hired = 41;
    const ArmyServices saved = GetArmyServices();
    InstallArmyServices();
    std::vector<u8> record(EntryRecordBytes, 0);
    {
        u8* e = record.data();
        kivo::tools::putU16(record, UnitTemplateColumn::unitId, Guest);
        e[UnitTemplateColumn::classId] = 1;
        e[UnitTemplateColumn::level] = 2;
        e[UnitTemplateColumn::side] = 1;
        e[17] = 1; // a guest
        kivo::tools::putU16(record, UnitTemplateColumn::abilities, Skill);
        kivo::tools::putU16(record, UnitTemplateColumn::equipment, Sword);
        kivo::tools::putU16(record, UnitTemplateColumn::linkedIds, Herb);
    }
    struct Case {
        const char* join;
        u16 unit;
        std::function<bool()> run;
    } cases[] = {
        {"the story join", Story,
         [&] {
             UNIT_PARAM out{};
             return JoinUnitFromData(out, table, Story, 0) == 1;
         }},
        {"the sortie guest", Guest,
         [&] {
             u32 random = 9;
             return JoinSortieGuests(g_army, record.data(), 1, &random, [](const UNIT_PARAM&) { return true; }) == 1;
         }},
        {"the hire", Hired,
         [&] {
             EmployCandidate c;
             InitUnitParam(c.param);
             c.param.unitId = Hired;
             c.param.classId = 1;
             c.param.equipment.itemIds[0] = Sword;
             c.param.abilities.slots[0].id = Skill;
             c.param.linkedIds[0] = Herb;
             u32 random = 1;
             return MakeEmployedUnit(g_army, c, 1, 3, random) != nullptr;
         }},
    };
    const u16 ids[] = {Sword, Skill, Herb};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        ARMY::Reset(g_army);
        std::memset(&g_equippedStock, 0, sizeof g_equippedStock);
        SetItemCount(g_army, Sword, 2); // two copies the army bought
        u32 before[3], held[3] = {};
        for (int i = 0; i < 3; ++i)
            before[i] = GetStock(g_army.stock, ids[i]);
        ASSERT_TRUE(c.run());
        const ARMY_UNIT_SLOT* m = FindMember(g_army, c.unit);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 3; ++i) {
            for (u16 id : m->param.equipment.itemIds)
                held[i] += id == ids[i] ? 1 : 0;
            for (int k = 0; k < 4; ++k) {
                held[i] += m->param.abilities.slots[k].id == ids[i] ? 1 : 0;
                held[i] += m->param.linkedIds[k] == ids[i] && m->param.linkedIdFlags[k] == 0 ? 1 : 0;
            }
        }
        EXPECT_GE(held[0], 1u) << "the unit wears the sword";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(GetStock(g_army.stock, ids[i]), before[i] + held[i]) << "id " << ids[i] << " after the join";
        ASSERT_EQ(RemoveArmyUnit(1, c.unit, false, false), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(GetStock(g_army.stock, ids[i]), before[i]) << "id " << ids[i] << " after the leave";
    }
    SetArmyServices(saved);
}

TEST_F(ArmyMembershipTest, AnEventUnitIsTheActivatedMemberOrBuiltFromItsRow) {
    UNIT_PARAM out{};
    ASSERT_EQ(JoinUnitFromData(out, table, Story, 0), 1);
    UNIT_PARAM& member = FindMember(g_army, Story)->param;
    member.side = 2;
    member.templateMarker = 0;
    member.pool0 = 0;
    member.variantFlags = 5 | EventJoinMark | TemporaryMark;
    g_lastRemovedUnit.valid = 1;
    EXPECT_EQ(PrepareEventUnit(out, table, Story), 1);
    EXPECT_EQ(member.side, 1);
    EXPECT_EQ(member.variantFlags, NoLeaderColour); // no leader: colour 19, both marks gone
    EXPECT_EQ(member.templateMarker, 1);
    EXPECT_EQ(member.pool0, member.derived[0]);
    EXPECT_EQ(g_lastRemovedUnit.valid, 0);
    EXPECT_EQ(PrepareEventUnit(out, table, 7), 0);
    EXPECT_EQ(out.level, 3);
    EXPECT_EQ(PrepareEventUnit(out, table, 99), -1);
}

class SameName final : public name_detail::NameConverter {
public:
    int ToId(const char*) const override { return 0; }
    const char* ToName(int) const override { return "Recruit"; }
};

TEST_F(ArmyMembershipTest, GenericNamesAreMadeUniqueWithinBoundedTries) {
    UNIT_PARAM first{};
    ASSERT_EQ(CreateGenericUnit(first, table, 3, 0), 0);
    STORED_NAME name{};
    name.defaultNameId = first.nameId;
    ASSERT_NE(AddMember(g_army, first, &name, 0), nullptr);
    UNIT_PARAM second{};
    ASSERT_EQ(CreateGenericUnit(second, table, 3, 0), 0);
    EXPECT_NE(UnitDisplayName(second), UnitDisplayName(first));
    EXPECT_EQ(second.nameId >> 8, 2); // the row's upper byte
    // Names that never change: the tries end and the last name is kept.
    static const SameName same;
    SetUnitNameConverter(&same);
    std::strcpy(g_army.roster[0].name.text, "Recruit");
    UNIT_PARAM third{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateGenericUnit(third, table, 3, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("after 256 tries"), std::string::npos);
    // A row whose first value is not 0 asks no unique name.
    UNIT_PARAM named{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateGenericUnit(named, table, 2, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The name table as the game reads it, with the player's own name for number 1.
class TableNames final : public name_detail::NameConverter {
public:
    int ToId(const char*) const override { return 0; }
    const char* ToName(int id) const override { return id == 1 ? "Player" : BATTLE_DATA_MANAGER::GetUnitName(id); }
};

TEST_F(ArmyMembershipTest, AnArmyUnitIsNamedByItsRosterRecordAndAnyOtherByTheNameTable) {
    kivo::tools::GameDataWriter w;
    auto& constants = w.table(54, 4);
    constants.ensureRows(261);
    constants.setU32(259, 0, 50);
    auto& names = w.table(30, 8);
    names.ensureRows(6);
    for (u32 r : {0u, 1u, 2u, 3u, 5u})
        names.setLabel(r, 0, "row " + std::to_string(r));
    LoadGameData(w);
    static const TableNames converter;
    SetUnitNameConverter(&converter);
    const Bytes rows = unitDataTable({Row(3, Story, 4, 0, 0, 0)});
    const UnitDataTable story(rows.data(), static_cast<u32>(rows.size()));

    UNIT_PARAM hero{};
    InitUnitParam(hero);
    hero.unitId = 1;
    ARMY_UNIT_SLOT* leader = AddMember(g_army, hero, nullptr, 0); // slot 0: name id 0
    UNIT_PARAM joined{};
    ASSERT_EQ(JoinUnitFromData(joined, story, Story, 0), 1); // slot 1, its row's name number 3
    UNIT_PARAM recruit{};
    InitUnitParam(recruit);
    recruit.unitId = GenericUnit;
    STORED_NAME unnamed{};
    unnamed.defaultNameId = 555; // a drawn number the table has no row for
    ARMY_UNIT_SLOT* hired = AddMember(g_army, recruit, &unnamed, 0); // slot 2
    ASSERT_NE(leader, nullptr);
    ASSERT_NE(hired, nullptr);
    const ARMY_UNIT_SLOT& member = g_army.roster[1];
    EXPECT_STREQ(member.name.text, "row 3");
    EXPECT_EQ(member.name.languageTag, GetLanguage() + 1);

    UNIT_PARAM fielded = member.param; // a battle copy keeps its slot
    UNIT_PARAM outsider = member.param; // no slot: name id 2 is a name number, not slot 2
    outsider.rosterIndex = -1;
    outsider.nameId = 2;
    UNIT_PARAM fromTemplate{};
    InitUnitParam(fromTemplate);
    fromTemplate.nameId = 5;
    fromTemplate.origin = UnitRefNameNumber;
    UNIT_PARAM unlisted = fromTemplate;
    unlisted.nameId = 4; // a table row without a label
    struct Case {
        const UNIT_PARAM* param;
        const char* shown;
    } cases[] = {
        {&leader->param, "Player"}, {&member.param, "row 3"}, {&fielded, "row 3"}, {&hired->param, "#555"},
        {&outsider, "row 2"},       {&fromTemplate, "row 5"}, {&unlisted, "#4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitDisplayName(*c.param), c.shown) << c.shown;

    // A record made in another language is named anew from its number; a typed name stays.
    g_army.roster[1].name.languageTag = static_cast<u8>(GetLanguage() + 2);
    g_army.roster[1].name.defaultNameId = 2;
    EXPECT_EQ(UnitDisplayName(member.param), "row 2");
    g_army.roster[1].name.languageTag = 0;
    EXPECT_EQ(UnitDisplayName(member.param), "row 3");
}

TEST_F(ArmyMembershipTest, StockTestsReadEachIdRangeAndCountTheReserve) {
    SetItemCount(g_army, 4, 2);
    SetItemCount(g_army, 1003, 1);
    g_army.stock.instanceOwned[0] = 1 << 5;
    g_army.stock.secondBlockOwned[1] = 1 << 1;
    struct Case {
        u32 id;
        bool has;
    };
    for (const Case& c : {Case{4, true}, Case{5, false}, Case{1003, true}, Case{2005, true}, Case{2006, false},
                          Case{3009, true}, Case{3008, false}, Case{4004, false}, Case{900, false}})
        EXPECT_EQ(HasStockItem(g_army.stock, c.id), c.has) << c.id;

    ArmyStock reserve{};
    reserve.itemCount[4] = 1;
    const StockView view{&g_army.stock, &reserve};
    EXPECT_TRUE(CheckRequiredItems(view, ItemRequirement{}));
    EXPECT_TRUE(CheckRequiredItems(view, ItemRequirement{{{4, 1}, {1003, 1}}, 2}));
    EXPECT_FALSE(CheckRequiredItems(view, ItemRequirement{{{4, 2}}, 1})); // one is reserved
    EXPECT_FALSE(CheckRequiredItems(view, ItemRequirement{{{1003, 1}, {4004, 0}, {5, 1}}, 3}));
}

TEST_F(ArmyMembershipTest, TheArmyColourFollowsTheLeaderOrColourOne) {
    UNIT_PARAM p{};
    InitUnitParam(p);
    p.unitId = 8;
    p.variantFlags = 1;
    AddMember(g_army, p, nullptr, 0);
    p.unitId = 9;
    p.variantFlags = 4 | EventJoinMark;
    AddMember(g_army, p, nullptr, 0);
    SetArmyColour(6);
    EXPECT_EQ(FindMember(g_army, 8)->param.variantFlags, 6);
    EXPECT_EQ(FindMember(g_army, 9)->param.variantFlags, 4 | EventJoinMark);
    p.unitId = 1;
    p.variantFlags = 4;
    AddMember(g_army, p, nullptr, 0);
    SetArmyColour(3);
    EXPECT_EQ(FindMember(g_army, 1)->param.variantFlags, 3);
    EXPECT_EQ(FindMember(g_army, 9)->param.variantFlags, 3 | EventJoinMark);
    EXPECT_EQ(FindMember(g_army, 8)->param.variantFlags, 6);
}

} // namespace
