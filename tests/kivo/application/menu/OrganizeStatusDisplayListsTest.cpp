// The unit detail's three display-only lists without their layout: the card ring read from head to
// tail, the card atlas cells, the skills a unit's arms give and the conditions in display order;
// and the charm window's rules: the refusals per kind and the charms it lists.
#include "kivo/application/menu/OrganizeStatusDisplayLists.h"

#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/GameDataFixture.h"
#include "kivo/application/menu/OrganizeCharm.h"
#include "kivo/application/unit/UNIT_PARAM.h"
#include "kivo/application/unit/UnitParam.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

std::vector<i16> Cards(const UNIT_RING& ring) {
    i16 out[BuffCardCapacity];
    const int n = ReadCardRing(ring, out);
    std::vector<i16> got(out, out + n);
    for (int i = n; i < BuffCardCapacity; ++i)
        EXPECT_EQ(out[i], NoCard) << "slot " << i;
    return got;
}

TEST(BuffCardRingTest, TheRingIsReadFromHeadToTailTakenModFiveAndHoldsAtMostFour) {
    const struct {
        u8 head, tail;
        std::vector<i16> cards;
    } cases[] = {
        {2, 2, {}},
        {0, 2, {10, 11}},
        // Around the end of the ring.
        {3, 2, {13, 14, 10, 11}},
        {4, 0, {14}},
        // A saved head and tail past the ring: 7 and 9 are slots 2 and 4, nothing is read past it.
        {7, 9, {12, 13}},
        {9, 7, {14, 10, 11}},
        {255, 255, {}},
    };
    for (const auto& c : cases) {
        const UNIT_RING ring{{10, 11, 12, 13, 14}, c.head, c.tail};
        EXPECT_EQ(Cards(ring), c.cards) << "head " << int(c.head) << " tail " << int(c.tail);
    }
}

TEST(BuffCardRingTest, ACardShowsCellIdPlusTwoOfTheAtlasEightToALine) {
    const struct {
        i32 card;
        u32 column, line;
    } cases[] = {{0, 2, 0}, {3, 5, 0}, {6, 0, 1}, {14, 0, 2}, {253, 7, 31}, {254, 0, 0}, {-2, 0, 0}};
    for (const auto& c : cases) {
        const CardAtlasCell cell = GetCardAtlasCell(c.card);
        EXPECT_EQ(cell.column, c.column) << "card " << c.card;
        EXPECT_EQ(cell.line, c.line) << "card " << c.card;
    }
}

TEST(BuffCardRingTest, TheListTakesTheEntrysCardsAndNoneWithoutAnEntry) {
    UNIT_PARAM unit{};
    InitUnitParam(unit);
    unit.ring = UNIT_RING{{3, 5, 17, 0, 0}, 1, 4};
    UnitListEntry entry{};
    entry.unit = &unit;
    OrganizeStatusBuffCardList list;
    list.SetCards(&entry);
    EXPECT_EQ(list.cardCount, 3);
    EXPECT_EQ(list.cards[0], 5);
    EXPECT_EQ(list.cards[1], NoCard);
    EXPECT_EQ(list.cards[3], NoCard);
    // No row under the cursor names anything.
    EXPECT_EQ(list.GetNamePlateText(), nullptr);
    list.SetCards(nullptr);
    EXPECT_EQ(list.cardCount, 0);
    EXPECT_EQ(list.cards[0], NoCard);
    EXPECT_FALSE(list.HasEntries());
    EXPECT_FALSE(list.CanFocusJump());
}

// Statuses 1, 3 and 5 are listed by their display orders 4, 7 and 2; status 9 is hidden, status
// 12 has order 2 like status 5. Items 1 and 4 are swords, 6 a bow, 8 a shield; the ability table
// has the sword's and the bow's rows.
class DisplayListDataTest : public kivo_test::GameDataTest {
protected:
    static constexpr u16 Sword = 1, SecondSword = 4, Bow = 6, Shield = 8;
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& statuses = w.table(20, 120);
        const struct {
            u32 status;
            i16 order;
            u8 hidden;
        } rows[] = {{1, 4, 0}, {3, 7, 0}, {5, 2, 0}, {9, 1, 1}, {12, 2, 0}, {88, 0, 0}};
        for (const auto& r : rows) {
            statuses.setI16(r.status, 110, r.order);
            statuses.setU8(r.status, 1, r.hidden);
            statuses.setU8(r.status, 99, static_cast<u8>(r.status + 1));
        }
        auto& items = w.table(13, 152);
        const struct {
            u16 id;
            u8 category;
        } kinds[] = {{Sword, 1}, {SecondSword, 1}, {Bow, 3}, {Shield, 22}};
        for (const auto& k : kinds) {
            items.setU8(k.id, 2, k.category);
            items.setU64(k.id, 88, ~0ull);
        }
        auto& abilities = w.table(27, 104);
        abilities.setU8(1, 2, 1);
        abilities.setU8(3, 2, 1);
        LoadGameData(w);
        InitUnitParam(unit);
        unit.templateMarker = 1;
    }
    void SetStatus(u32 s) { unit.status.bytes[s >> 3] |= static_cast<u8>(1u << (s & 7)); }
    std::vector<u32> Codes(u8 traits[4]) {
        u32 out[ConditionCapacity];
        const int n = CollectConditionCodes(unit, out, traits);
        return std::vector<u32>(out, out + n);
    }
    UNIT_PARAM unit{};
};

TEST_F(DisplayListDataTest, ConditionsComeSpecialFirstThenByDisplayOrderThenTheTraitsInByteOrder) {
    for (u32 s : {3u, 5u, 9u, 12u})
        SetStatus(s);
    // A state byte of 0 lists status 1 without its bit.
    unit.templateMarker = 0;
    unit.flags |= 0x20;
    unit.traits[1] = 2;
    unit.traits[3] = 7;
    u8 traits[4] = {9, 9, 9, 9};
    EXPECT_EQ(Codes(traits), (std::vector<u32>{250, 5, 12, 1, 3, 252, 254}));
    EXPECT_EQ(traits[0], 0);
    EXPECT_EQ(traits[1], 2);
    EXPECT_EQ(traits[3], 7);
    EXPECT_EQ(GetConditionIconNumber(250), 86);
    EXPECT_EQ(GetConditionIconNumber(253), 87);
    EXPECT_EQ(GetConditionIconNumber(5), 6);
    EXPECT_EQ(GetConditionIconNumber(200), -1);
}

TEST_F(DisplayListDataTest, AUnitWithoutConditionsShowsOneEmptyRowThatTakesNoFocus) {
    u8 traits[4] = {};
    EXPECT_TRUE(Codes(traits).empty());
    OrganizeStatusCondition list;
    list.SetUnit(&unit);
    EXPECT_EQ(list.empty, 1);
    EXPECT_EQ(list.codeCount, 1u);
    EXPECT_FALSE(list.HasEntries());
    EXPECT_FALSE(list.CanFocusJump());
    EXPECT_TRUE(list.IsHighlightFrameHidden());
    EXPECT_EQ(list.GetNamePlateText(), nullptr);
    // A status gives the list its row.
    SetStatus(88);
    list.SetUnit(&unit);
    EXPECT_EQ(list.empty, 0);
    EXPECT_EQ(list.codeCount, 1u);
    EXPECT_EQ(list.codes[0], 88u);
    EXPECT_TRUE(list.CanFocusJump());
    EXPECT_FALSE(list.IsHighlightFrameHidden());
}

TEST_F(DisplayListDataTest, TheArmsGiveTheCategorySkillsOfBothHandsOnceEach) {
    const struct {
        u16 main, off;
        std::vector<u16> skills;
    } cases[] = {
        {Sword, Bow, {1, 3}}, {Sword, SecondSword, {1}}, {Sword, Shield, {1}}, {0, Bow, {3}},
        {0, 0, {}},           {Shield, 0, {}},
    };
    for (const auto& c : cases) {
        unit.equipment.itemIds[0] = c.main;
        unit.equipment.itemIds[1] = c.off;
        const ArmsSkillRecord r = BuildArmsSkillRecord(unit);
        std::vector<u16> got;
        for (int i = 0; i < r.count; ++i) {
            got.push_back(r.rows[i].abilityId);
            EXPECT_EQ(r.rows[i].armsSkillId, 0);
        }
        EXPECT_EQ(got, c.skills) << "main " << c.main << " off " << c.off;
    }
    OrganizeStatusArmsSkillList list;
    unit.equipment.itemIds[0] = Sword;
    unit.equipment.itemIds[1] = Bow;
    list.SetUnit(&unit);
    EXPECT_EQ(list.record.count, 2);
    EXPECT_TRUE(list.CanFocusJump());
    // Without a cursor row nothing is named.
    EXPECT_EQ(list.CursorEntry(), nullptr);
    list.Refresh(nullptr);
    EXPECT_FALSE(list.CanFocusJump());
}

} // namespace

namespace {

// Charms 604 (level), 605 and 606 (parameters 0 and 5), 607 (element 2), 608 (another kind);
// 609 is of another category. Class 1 allows element 2 only.
class CharmRulesTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        kivo_test::GameDataTest::SetUp();
        GameDataWriter w;
        auto& abilities = w.table(15, 64);
        const struct {
            u32 row;
            u8 category, kind;
            u16 value, order;
        } rows[] = {{604, 38, 1, 100, 30}, {605, 38, 3, 0, 10}, {606, 38, 3, 5, 20},
                    {607, 38, 4, 2, 40},   {608, 38, 9, 0, 50}, {609, 33, 1, 100, 0}};
        for (const auto& r : rows) {
            abilities.setU8(r.row, 2, r.category);
            abilities.setU8(r.row, 44, r.kind);
            abilities.setU16(r.row, 46, r.value);
            abilities.setU16(r.row, 20, r.order);
        }
        auto& classes = w.table(16, 200);
        classes.setU8(1, 169 + 2, 1);
        auto& constants = w.table(54, 4);
        constants.setU32(259, 0, 99);
        constants.setU32(260, 0, 99);
        LoadGameData(w);
        InitUnitParam(unit);
        unit.classId = 1;
        unit.level = 4;
        unit.side = 1;
    }
    UNIT_PARAM unit{};
};

TEST_F(CharmRulesTest, EachKindRefusesWithItsOwnMessage) {
    struct Case {
        const char* what;
        u16 id;
        void (*set)(UNIT_PARAM&);
        u16 refusal;
    };
    const Case cases[] = {
        {"a level charm below the cap", 1604, [](UNIT_PARAM&) {}, 0},
        {"a level charm at the cap", 1604, [](UNIT_PARAM& u) { u.level = 10; }, 5103},
        {"a level charm on a lowered level", 1604, [](UNIT_PARAM& u) { u.levelBonus = -1; }, 5125},
        {"parameter 0 below 9999", 1605, [](UNIT_PARAM& u) { u.derived[0] = 9998; }, 0},
        {"parameter 0 at 9999", 1605, [](UNIT_PARAM& u) { u.derived[0] = 9999; }, 5104},
        {"parameter 0 at 9999, level lowered", 1605,
         [](UNIT_PARAM& u) {
             u.derived[0] = 9999;
             u.levelBonus = -1;
         },
         5126},
        {"parameter 5 below 999", 1606, [](UNIT_PARAM& u) { u.derived[5] = 998; }, 0},
        {"parameter 5 at 999", 1606, [](UNIT_PARAM& u) { u.derived[5] = 999; }, 5104},
        {"the element the unit has", 1607, [](UNIT_PARAM& u) { u.classAttribute = 2; }, 5105},
        {"an element the class allows", 1607, [](UNIT_PARAM&) {}, 0},
        {"an element the class refuses", 1607, [](UNIT_PARAM& u) { u.classId = 2; }, 5107},
        {"another kind", 1608, [](UNIT_PARAM& u) { u.level = 10; }, 0},
    };
    for (const Case& c : cases) {
        UNIT_PARAM u = unit;
        c.set(u);
        EXPECT_EQ(GetCharmRefusal(u, c.id, 10), c.refusal) << c.what;
    }
}

TEST_F(CharmRulesTest, TheWindowListsTheStockedCharmsByTheirOrder) {
    for (u32 row : {604u, 606u, 607u, 609u})
        g_army.stock.spellCount[row] = 1;
    const std::vector<u16> ids = CollectCharmIds(g_army);
    EXPECT_EQ(ids, (std::vector<u16>{1604, 1606, 1607}));
    std::vector<CharmEntry> entries;
    for (u16 id : ids)
        entries.push_back({id, 0});
    SortCharmEntries(entries);
    std::vector<u16> sorted;
    for (const CharmEntry& e : entries)
        sorted.push_back(e.id);
    EXPECT_EQ(sorted, (std::vector<u16>{1606, 1604, 1607}));
}

TEST(CharmUseTest, TheSoundsOfAUseFollowTheSettingsAndTheSkip) {
    // {kind, skipping, skip sound, level-up sound} -> sound 2145, sound 37.
    const struct {
        u8 kind;
        bool skipping;
        u8 skipSound, levelUpSound;
        bool use, levelUp;
    } cases[] = {
        {1, false, 0, 1, true, true},  {1, false, 0, 0, false, true}, {1, true, 0, 1, true, false},
        {1, true, 1, 1, false, true},  {2, true, 2, 0, true, true},   {2, true, 3, 1, false, false},
        {3, true, 3, 0, true, true},   {4, false, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        OrganizeEffectSettings s;
        s.skipSound = c.skipSound;
        s.levelUpSound = c.levelUpSound;
        EXPECT_EQ(CharmUseSoundPlays(s, c.kind, c.skipping, false), c.use)
            << "kind " << int(c.kind) << " skip " << c.skipping << " setting " << int(c.skipSound);
        EXPECT_EQ(CharmUseSoundPlays(s, c.kind, c.skipping, true), c.levelUp)
            << "kind " << int(c.kind) << " skip " << c.skipping << " setting " << int(c.skipSound);
    }
}

TEST(CharmUseTest, TheStepLogGivesThePopUpFlagsAndKeepsAtMostThreeHundredRecords) {
    CharmStepLog log;
    EXPECT_EQ(log.Flags(), 0u);
    log.Add(0, 0);
    EXPECT_EQ(log.Flags(), 1u);
    log.Add(1, 0);
    EXPECT_EQ(log.Flags(), 5u);
    log.Add(0, 1);
    log.Add(1, 1);
    EXPECT_EQ(log.Flags(), 15u);
    // Only the records after a report count for the next.
    EXPECT_EQ(log.Flags(3), 12u);
    for (int i = 0; i < 400; ++i)
        log.Add(0, 0);
    EXPECT_EQ(log.count, CharmStepLog::Capacity);
    EXPECT_EQ(log.Flags(CharmStepLog::Capacity), 0u);
}

TEST(CharmUseTest, AUnitHeldToTheStagesLevelIsHeldAgainAfterItsLevelPassesTheCap) {
    const struct {
        const char* what;
        u8 levelSync, level;
        i32 cap;
        bool held;
        i32 bonus; // the effective level's offset from the unit's own
    } cases[] = {
        {"held, the level past the cap", 1, 7, 5, true, -2},
        {"held, the level at the cap", 1, 5, 5, false, 0},
        {"not held", 0, 7, 5, false, 0},
        {"no cap", 1, 7, 0, false, 0},
    };
    for (const auto& c : cases) {
        UNIT_PARAM u{};
        InitUnitParam(u);
        u.side = 1;
        u.level = c.level;
        u.levelSync = c.levelSync;
        EXPECT_EQ(HoldUnitToLevelSyncCap(u, c.cap), c.held) << c.what;
        EXPECT_EQ(u.levelBonus, c.bonus) << c.what;
    }
}

} // namespace
