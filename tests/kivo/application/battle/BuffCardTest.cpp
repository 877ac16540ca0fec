#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/cell/CellBitMap.h"
#include "kivo/application/battle/job/PickupJobs.h"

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

TEST(BonusBytesTest, TheRowIsAddedIntoItsCountersAndEachCounterStopsAtItsTop) {
    const u8 bonus[BonusRowBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    u32 counters[16] = {};
    counters[6] = 0xFFFFFFFEu;
    counters[5] = 0xFFFFFFF0u;
    AddBonusBytes(bonus, counters, false);
    EXPECT_EQ(counters[3], 1u);
    EXPECT_EQ(counters[4], 2u);
    EXPECT_EQ(counters[6], 0xFFFFFFFFu) << "held at the top";
    for (int c = 7; c <= 13; ++c)
        EXPECT_EQ(counters[c], static_cast<u32>(c - 3)) << c; // b(c - 4)
    EXPECT_EQ(counters[5], 0xFFFFFFFFu) << "the sum of b2..b9 (52) saturates too";
    EXPECT_EQ(counters[14], 0u);
    EXPECT_EQ(counters[2], 0u);

    // Under special rules only b1 counts.
    u32 special[16] = {};
    AddBonusBytes(bonus, special, true);
    AddBonusBytes(bonus, special, true);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(special[c], c == 4 ? 4u : 0u) << c;
}

// The counter counts every card pushed but card 13, held at 255; a load replaces what the
// ring held and keeps the last four of a longer list.
TEST(CardRing, TheCounterSkipsCardThirteenAndALoadReplacesTheRing) {
    UNIT_RING ring{};
    u8 counter = 0;
    for (u16 kind : {u16{3}, ClearingCard, u16{5}, u16{6}, u16{7}, u16{8}})
        PushTurnKind(ring, &counter, kind);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(Cards(ring), (std::vector<u16>{5, 6, 7, 8})) << "a full ring drops the oldest";
    counter = 255;
    PushTurnKind(ring, &counter, 1);
    EXPECT_EQ(counter, 255);

    TurnKindList list;
    list.count = 2;
    list.kinds[0] = 11;
    list.kinds[1] = 12;
    LoadTurnKinds(ring, list);
    EXPECT_EQ(Cards(ring), (std::vector<u16>{11, 12}));
    list = TurnKindList{5, {1, 2, 3, 4, 5}};
    LoadTurnKinds(ring, list);
    EXPECT_EQ(Cards(ring), (std::vector<u16>{2, 3, 4, 5}));
    LoadTurnKinds(ring, TurnKindList{});
    EXPECT_TRUE(Cards(ring).empty());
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
    battle->dropItems[44].serial = 0;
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

class CardDropRollTest : public battle_test::BattleTest {
protected:
    battle_test::CurrentBattle battle;
};

TEST_F(CardDropRollTest, MissesRaiseTheCounterUntilTheFallbackChanceApplies) {
    GameDataWriter w;
    auto& constants = w.table(GameDataWord::gameConstantTable, 4);
    constants.ensureRows(240);
    constants.setI32(233, 0, 3);
    constants.setI32(234, 0, 100);
    LoadGameData(w);
    u32 random = 12345;
    battle->endState.dropMissCounter = 0;
    for (u8 expected = 1; expected <= 3; ++expected) {
        EXPECT_FALSE(RollCardDrop(*battle, &random));
        EXPECT_EQ(battle->endState.dropMissCounter, expected);
    }
    EXPECT_TRUE(RollCardDrop(*battle, &random)) << "at the limit the chance is rule constant 234";
    EXPECT_EQ(battle->endState.dropMissCounter, 0);
    battle->endState.dropMissCounter = 255;
    constants.setI32(233, 0, 1000);
    LoadGameData(w);
    EXPECT_FALSE(RollCardDrop(*battle, &random));
    EXPECT_EQ(battle->endState.dropMissCounter, 255) << "held at 255";
}

// The tier's byte comes from the set-up when the battle has one, else from rule constants
// 212-214 (their low bytes); a tier other than 1 and 2 reads byte 0.
TEST_F(CardDropRollTest, TheTierPicksItsChanceByteFromTheSetUpOrTheConstants) {
    GameDataWriter w;
    auto& constants = w.table(GameDataWord::gameConstantTable, 4);
    constants.ensureRows(240);
    constants.setI32(212, 0, 0x110 + 10);
    constants.setI32(213, 0, 20);
    constants.setI32(214, 0, 30);
    constants.setI32(233, 0, 5);
    constants.setI32(234, 0, 77);
    LoadGameData(w);
    BattleRuleSetup none;
    EXPECT_EQ(GetPackedTriple(none), 0x1E141Au);
    BattleRuleSetup set;
    set.present = 1;
    set.dropChance[0] = 40;
    set.dropChance[1] = 50;
    set.dropChance[2] = 60;
    const u32 triple = GetPackedTriple(set);
    EXPECT_EQ(triple, 0x3C3228u);
    struct Case {
        i32 tier;
        u8 misses;
        i32 value;
    };
    for (const Case c : {Case{0, 0, 40}, Case{1, 4, 50}, Case{2, 0, 60}, Case{3, 0, 40}, Case{-1, 0, 40},
                         Case{1, 5, 77}, Case{2, 200, 77}}) {
        SCOPED_TRACE(c.tier * 1000 + c.misses);
        EXPECT_EQ(GetTierValue(ChanceRecord{c.tier, c.misses}, triple), c.value);
    }
    ChanceRecord sure{0, 0};
    EXPECT_TRUE(RollChance(nullptr, sure, 100)) << "a draw of 0 is below any chance above 0";
    ChanceRecord never{0, 9};
    constants.setI32(234, 0, 0);
    LoadGameData(w);
    EXPECT_FALSE(RollChance(nullptr, never, triple));
    EXPECT_EQ(never.missCount, 10);
}

} // namespace

namespace {

class CardDropCellTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle->mapSize = 10 | (10 << 8);
        battle->grid.size = battle->mapSize;
        for (i32 y = 0; y < 10; ++y)
            for (i32 x = 0; x < 10; ++x) {
                SetCellBit(standable, PackedCell{static_cast<u16>(x), static_cast<u16>(y)}, true);
                fromUnit[CellIndex(x, y)] = static_cast<i8>(std::abs(x - 5) + std::abs(y - 5));
            }
        maps = CardDropMaps{valueCost, fromUnit, &standable};
    }
    i32 Pick(PackedCell at, u8 facing, u32 seed = 9) {
        u32 random = seed;
        return PickCardDropCell(*battle, maps, at, facing, &random);
    }
    CurrentBattle battle;
    i8 valueCost[MapCellCount] = {};
    i8 fromUnit[MapCellCount] = {};
    CellBitMap standable;
    CardDropMaps maps;
};

TEST_F(CardDropCellTest, TheCellInFrontComesFirstThenTheSides) {
    EXPECT_EQ(Pick(PackedCell{5, 5}, 0), static_cast<i32>(PackedCell{6, 5}.Packed()));
    EXPECT_EQ(Pick(PackedCell{5, 5}, 1), static_cast<i32>(PackedCell{5, 6}.Packed()));
    UNIT blocker;
    battle->Cell(6, 5).occupant = &blocker;
    battle->Cell(6, 5).shown = &blocker;
    for (u32 seed : {1u, 2u, 3u, 4u, 5u}) {
        const PackedCell got = PackedCell::FromPacked(static_cast<u32>(Pick(PackedCell{5, 5}, 0, seed)));
        EXPECT_TRUE(got == (PackedCell{5, 4}) || got == (PackedCell{5, 6})) << got.x << "," << got.y;
    }
    // Only behind is left.
    SetCellBit(standable, PackedCell{5, 4}, false);
    SetCellBit(standable, PackedCell{5, 6}, false);
    EXPECT_EQ(Pick(PackedCell{5, 5}, 0), static_cast<i32>(PackedCell{4, 5}.Packed()));
    SetCellBit(standable, PackedCell{4, 5}, false);
    EXPECT_EQ(Pick(PackedCell{5, 5}, 0), -1);
}

TEST_F(CardDropCellTest, WeightsFallWithTheCostAndCostlierCellsThanTheUnitsAreLeftOut) {
    for (i32 d = 0; d <= 9; ++d)
        EXPECT_EQ(CardDropWeight(d), (std::vector<i32>{100, 50, 30, 10, 5, 2, 1, 0, 1, 1})[d]) << d;
    for (i8& v : valueCost)
        v = 10; // too costly to walk on
    valueCost[CellIndex(5, 5)] = 3;
    valueCost[CellIndex(6, 5)] = 4; // costlier than the unit's own cell: never
    valueCost[CellIndex(5, 4)] = 2;
    valueCost[CellIndex(5, 6)] = 1;
    // The front is out; of the sides the cheaper one weighs 100 against 50.
    int cheaper = 0;
    for (u32 seed = 1; seed <= 60; ++seed) {
        const PackedCell got = PackedCell::FromPacked(static_cast<u32>(Pick(PackedCell{5, 5}, 0, seed)));
        ASSERT_TRUE(got == (PackedCell{5, 4}) || got == (PackedCell{5, 6}));
        cheaper += got == (PackedCell{5, 6}) ? 1 : 0;
    }
    EXPECT_GT(cheaper, 30);
}

TEST_F(CardDropCellTest, NoCandidatesWhenTheCheapestDirectionLeavesTheMap) {
    for (i8& v : valueCost)
        v = 100;
    EXPECT_EQ(Pick(PackedCell{0, 0}, 0), -1);
    EXPECT_NE(Pick(PackedCell{5, 5}, 0), -1);
}

} // namespace

namespace {

// An open 8 x 8 map, one walking unit of character 7 at (2, 2) facing 0, one valued cell at
// (6, 2) and a set-up that lets up to ten cards lie.
class AutomaticCardDropTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        for (u32 kind = 0; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        auto& constants = w.table(GameDataWord::gameConstantTable, 4);
        constants.ensureRows(240);
        constants.setI32(233, 0, 5); // misses before the fallback chance
        constants.setI32(234, 0, 50);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        unit = &battle.Field(0, 1);
        unit->param.unitId = 7;
        unit->SetGridPosition(PackedCell{2, 2});
        battle->cellMap[CellIndex(6, 2)] = 10;
        RebuildCellValueList(*battle);
        battle->eventObjectBits = 1;
        battle->ruleSetup.present = 1;
        battle->ruleSetup.maxDrops = 10;
        battle->ruleSetup.turnThreshold = 3;
    }
    // The card lying on the map, -1 when none.
    i32 CardCell() {
        for (u32 i = FirstCardDrop; i <= LastCardDrop; ++i)
            if (battle->dropItems[i].inUse != 0) return static_cast<i32>(battle->dropItems[i].cell.Packed());
        return -1;
    }
    CurrentBattle battle;
    UNIT* unit = nullptr;
};

TEST_F(AutomaticCardDropTest, TheForcedCardOfTheCharacterDropsBesideItWithoutAChanceRoll) {
    ASSERT_EQ(battle->cellValueCount, 1u);
    battle->forcedCardCharacter = 7;
    battle->forcedCardKind = 5;
    u32 random = 11;
    const i32 cell = RunAutomaticCardDrop(*battle, *unit, &random);
    ASSERT_GE(cell, 0);
    EXPECT_EQ(cell, CardCell());
    const PackedCell at = PackedCell::FromPacked(static_cast<u32>(cell));
    EXPECT_FALSE(at == unit->cell);
    EXPECT_GT(at.x, unit->cell.x) << "toward the valued cell";
    EXPECT_EQ(battle->dropItems[FirstCardDrop].itemId, 5);
    EXPECT_EQ(battle->forcedCardCharacter, 0);
    EXPECT_EQ(battle->endState.dropMissCounter, 0);
}

TEST_F(AutomaticCardDropTest, TheTurnStartsDropShowsTheCardUnlessReplayed) {
    battle->cameraSkip = 1;
    battle->noCamera = 1;
    battle->ruleSetup.dropChance[0] = 100;
    for (u8 flag : {1, 0}) {
        for (u32 i = FirstCardDrop; i <= LastCardDrop; ++i)
            battle->dropItems[i].Reset();
        BattleStateJob* job =
            BattleStateJob::Create<BattleJobs::ATAutoDropBuffCardJob>(battle.get(), unit, &battle->random, flag);
        int frames = 0;
        do {
            job->Update();
            ++frames;
        } while (!job->IsFinished() && frames < 200);
        delete job;
        EXPECT_EQ(CardCell(), static_cast<i32>(PackedCell{6, 2}.Packed())) << int(flag);
        if (flag != 0)
            EXPECT_GE(frames, 90) << "the camera looks at the card for 90 frames";
        else
            EXPECT_LE(frames, 2);
    }
}

TEST_F(AutomaticCardDropTest, DropsNeedTheStageBitTheSetUpAndAValuedCell) {
    struct Case {
        const char* name;
        u8 eventBits, noDrop;
        bool valued;
    };
    const Case cases[] = {
        {"no stage bit", 0, 0, true}, {"no-drop set-up", 1, 1, true}, {"no valued cell", 1, 0, false}};
    for (const Case& c : cases) {
        battle->eventObjectBits = c.eventBits;
        battle->ruleSetup.noDrop = c.noDrop;
        if (!c.valued) battle->cellValueCount = 0;
        battle->forcedCardCharacter = 7;
        battle->turnCounter = 10;
        battle->ruleSetup.dropChance[0] = 100;
        u32 random = 11;
        EXPECT_EQ(RunAutomaticCardDrop(*battle, *unit, &random), -1) << c.name;
        EXPECT_EQ(CardCell(), -1) << c.name;
        battle->turnCounter = 10;
        EXPECT_EQ(RunAutomaticCardDrop(*battle, *unit, &random), -1) << c.name;
        EXPECT_EQ(random, 11u) << c.name << ": nothing drawn";
        RebuildCellValueList(*battle);
    }
}

TEST_F(AutomaticCardDropTest, EarlyTurnsDropOnTheValuedCellsLaterOnesNearTheUnitBothOnAChanceRoll) {
    u32 random = 5;
    battle->turnCounter = 3; // not above the threshold: the value map
    battle->ruleSetup.dropChance[0] = 0;
    EXPECT_EQ(RunAutomaticCardDrop(*battle, *unit, &random), -1);
    EXPECT_EQ(battle->endState.dropMissCounter, 1);
    battle->ruleSetup.dropChance[0] = 100;
    EXPECT_EQ(RunAutomaticCardDrop(*battle, *unit, &random), static_cast<i32>(PackedCell{6, 2}.Packed()));
    EXPECT_EQ(battle->endState.dropMissCounter, 0);
    EXPECT_LT(battle->dropItems[FirstCardDrop].itemId, 16) << "a random kind";

    battle->dropItems[FirstCardDrop].Reset();
    battle->turnCounter = 4; // above: near the unit
    const i32 cell = RunAutomaticCardDrop(*battle, *unit, &random);
    ASSERT_GE(cell, 0);
    EXPECT_GT(PackedCell::FromPacked(static_cast<u32>(cell)).x, 2) << "in front, toward the valued cell";
}

} // namespace
