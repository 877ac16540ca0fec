#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BuffCards.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

std::vector<u16> Cards(const UNIT_RING& ring) {
    std::vector<u16> out;
    for (u32 i = ring.head % 5; i != ring.tail % 5; i = (i + 1) % 5)
        out.push_back(ring.entries[i]);
    return out;
}

TEST(CardRing, HoldsFourCardsAndAFifthDropsTheOldest) {
    UNIT_RING ring{};
    EXPECT_EQ(NewestCard(ring), NoNewestCard) << "an empty ring has no newest card";
    PushCard(ring, 0); // no card
    EXPECT_EQ(NewestCard(ring), NoNewestCard);
    for (u16 code : {1, 3, 5, 7}) {
        EXPECT_TRUE(RingHasRoom(ring));
        PushCard(ring, code);
    }
    EXPECT_EQ(Cards(ring), (std::vector<u16>{0, 2, 4, 6}));
    EXPECT_FALSE(RingHasRoom(ring));
    EXPECT_FALSE(AddGrantedCard(ring, 9)) << "a card an action grants needs room";
    PushCard(ring, 10);
    EXPECT_EQ(Cards(ring), (std::vector<u16>{2, 4, 6, 9}));
    EXPECT_EQ(NewestCard(ring), 9);
    EXPECT_TRUE(RingContainsCard(ring, 2));
    EXPECT_FALSE(RingContainsCard(ring, 0)) << "the dropped card is gone";
    // The ring keeps wrapping round its five entries.
    for (u16 code = 1; code <= 12; ++code)
        PushCard(ring, code);
    EXPECT_EQ(Cards(ring), (std::vector<u16>{8, 9, 10, 11}));
}

TEST(CardRing, CardThirteenEmptiesTheRingWhenPicked) {
    UNIT_RING ring{};
    PushCard(ring, 2);
    AfterCardPickup(ring);
    EXPECT_EQ(Cards(ring), std::vector<u16>{1}) << "any other card stays";
    PushCard(ring, ClearingCard + 1);
    EXPECT_EQ(NewestCard(ring), ClearingCard) << "it is signalled first";
    AfterCardPickup(ring);
    EXPECT_TRUE(Cards(ring).empty());
    EXPECT_EQ(NewestCard(ring), NoNewestCard);
    EXPECT_TRUE(AddGrantedCard(ring, 4));
    EXPECT_FALSE(AddGrantedCard(ring, 17)) << "17 is no card";
    EXPECT_EQ(Cards(ring), std::vector<u16>{4});
}

class CardPlacementTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 20 | (20 << 8);
    }
    CurrentBattle battle;
};

TEST_F(CardPlacementTest, CardsGoToEntriesThirtyToFiftyNineAndReplaceTheOldest) {
    u32 random = 1;
    std::vector<i32> slots;
    for (u16 i = 0; i < 30; ++i)
        slots.push_back(PlaceBuffCard(*battle, PackedCell{static_cast<u16>(i % 20), static_cast<u16>(i / 20)},
                                      static_cast<u8>(i % 15), 100, &random));
    for (i32 i = 0; i < 30; ++i)
        EXPECT_EQ(slots[i], 30 + i);
    const DROP_ITEM& first = battle->dropItems[30];
    EXPECT_EQ(first.displayKind, 2);
    EXPECT_EQ(first.cell, (PackedCell{0, 0}));
    EXPECT_FLOAT_EQ(first.world.x, 0.5f);

    // Entry 44 is made the oldest: the next card takes it.
    battle->dropItems[44].age = 0;
    EXPECT_EQ(PlaceBuffCard(*battle, PackedCell{5, 5}, 3, 100, &random), 44);
    EXPECT_EQ(battle->dropItems[44].cell, (PackedCell{5, 5}));
    EXPECT_EQ(battle->dropItems[44].itemId, 3);
    // With the plain ages the first card laid is now the oldest.
    EXPECT_EQ(PlaceBuffCard(*battle, PackedCell{6, 5}, 1, 100, &random), 30);

    EXPECT_EQ(PlaceBuffCard(*battle, PackedCell{6, 5}, 1, 100, &random), -1) << "a drop lies there";
    EXPECT_EQ(PlaceBuffCard(*battle, PackedCell{7, 7}, 1, 30, &random), -1) << "the maximum is in use";
}

TEST_F(CardPlacementTest, AFreedEntryIsTakenFirstAndARandomCardIsDrawn) {
    u32 random = 7;
    for (u16 i = 0; i < 30; ++i)
        PlaceBuffCard(*battle, PackedCell{i, 1}, 2, 100, &random);
    battle->dropItems[50].Reset();
    EXPECT_EQ(PlaceBuffCard(*battle, PackedCell{3, 3}, RandomCardKind, 100, &random), 50);
    EXPECT_LT(battle->dropItems[50].itemId, 16) << "kind 17 draws one of the 16 kinds";
}

class CardDropRollTest : public battle_test::BattleTest {};

TEST_F(CardDropRollTest, MissesRaiseTheCounterUntilTheFallbackChanceApplies) {
    GameDataWriter w;
    auto& constants = w.table(GameDataWord::gameConstantTable, 4);
    constants.ensureRows(240);
    constants.setI32(233, 0, 3);
    constants.setI32(234, 0, 100);
    LoadGameData(w);
    u32 random = 12345;
    u8 misses = 0;
    for (u8 expected = 1; expected <= 3; ++expected) {
        EXPECT_FALSE(RollCardDrop(&random, misses, 0));
        EXPECT_EQ(misses, expected);
    }
    EXPECT_TRUE(RollCardDrop(&random, misses, 0)) << "at the limit the chance is rule constant 234";
    EXPECT_EQ(misses, 0);
    misses = 255;
    constants.setI32(233, 0, 1000);
    LoadGameData(w);
    EXPECT_FALSE(RollCardDrop(&random, misses, 0));
    EXPECT_EQ(misses, 255) << "held at 255";
}

} // namespace
