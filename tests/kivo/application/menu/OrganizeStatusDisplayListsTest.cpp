// The unit detail's three display-only lists without their layout: the card ring read from head to
// tail, the card atlas cells, the skills a unit's arms give and the conditions in display order.
#include "kivo/application/menu/OrganizeStatusDisplayLists.h"

#include <gtest/gtest.h>

#include <vector>

#include "kivo/application/army/UnitListEntry.h"
#include "kivo/application/data/GameDataFixture.h"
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
