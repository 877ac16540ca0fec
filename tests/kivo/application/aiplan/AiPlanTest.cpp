#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "kivo/application/ai/AiPlan.h"
#include "kivo/application/ai/AiSquads.h"
#include "kivo/application/ai/AiThinkSteps.h"
#include "kivo/application/battle/ActionRules.h"
#include "kivo/application/battle/ActionTargets.h"
#include "kivo/application/battle/cell/UnitGrid.h"
#include "kivo/application/battle/BattleTestSupport.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

i32 NoMove(const UNIT&) {
    return 0;
}

// An 8 x 8 map; the computer unit (slot 0, side 2) and its enemies (side 1) hold item 3, a
// one-cell weapon. Parameter row 7 (the default) favours damage and closing in.
class AiPlanTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle_test::WriteOneCellWeaponData(w, 20);
        auto& items = w.table(13, 152);
        items.setU8(3, 19, 1); // a second strike of power 30 that always lands
        items.setU8(3, 21, 100);
        items.setU8(3, 22, 3);
        items.setU8(3, 23, 30);
        auto& actions = w.table(18, 180);
        // Action 13: a strike of power 60 at up to two cells for 10 magic points.
        actions.setU8(13, 0, 1);
        actions.setU8(13, 1, 3);
        actions.setU8(13, 2, 1);
        actions.setU8(13, 7, 2);
        actions.setU16(13, 8, 10);
        actions.setU8(13, 42, 1);
        actions.setU8(13, 46, 26);
        actions.setU8(13, 47, 2);
        actions.setU8(13, 48, 100);
        actions.setU8(13, 50, 3);
        actions.setU16(13, 52, 60);
        auto& classes = w.table(16, 128); // an allowance of 5: a move of four cells
        classes.ensureRows(4);
        classes.setU8(0, 86, 5);
        auto& terrain = w.table(28, 32); // every cell costs 1 to enter
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        auto& matrix = w.table(53, 8); // every class may use action group 0
        matrix.ensureRows(4);
        matrix.setU8(0, 0, 1);
        auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
        params.ensureRows(100);
        params.setI16(7, 2, 100); // damage
        params.setI16(7, 8, 50);  // defeat
        params.setI16(7, 42, 10); // toward the enemy
        params.setI16(7, 40, 5);  // keep moves in hand
        Configure();
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->index = 1;
        context = std::make_unique<AiThinkContext>();
        ResetAiThinkContext(*context);
        state = std::make_unique<AiPlanState>();
        state->context = context.get();
    }
    void TearDown() override {
        SetAiMovePointsRule(nullptr);
        battle_test::BattleTest::TearDown();
    }
    virtual void Configure() {}

    UNIT& Place(int slot, int side, PackedCell cell) { return battle.FieldArmed(slot, side, cell); }
    const AiCommand& Think(UNIT& unit) { return ThinkUnitTurn(*state, *battle, unit); }
    static i32 Find(const AiCommand& c, u8 kind) {
        for (i32 i = 0; i < c.stepCount; ++i)
            if (c.steps[i].kind == kind) return i;
        return -1;
    }

    GameDataWriter w;
    CurrentBattle battle;
    std::unique_ptr<AiThinkContext> context;
    std::unique_ptr<AiPlanState> state;
};

} // namespace

TEST_F(AiPlanTest, AnEnemyInReachIsAttacked) {
    UNIT& self = Place(0, 2, PackedCell{1, 1});
    Place(1, 1, PackedCell{2, 1});
    Place(2, 1, PackedCell{6, 6});
    const AiCommand& c = Think(self);
    EXPECT_EQ(c.actor, 0);
    const i32 action = Find(c, 2);
    ASSERT_GE(action, 0);
    EXPECT_EQ(c.steps[action].id, 3);
    EXPECT_EQ(c.targetCell, (PackedCell{2, 1}));
    EXPECT_EQ(c.steps[c.stepCount - 1].kind, 6);
    EXPECT_EQ(c.facing, 0); // toward the enemy at +x
}

TEST_F(AiPlanTest, WithNothingInReachTheUnitClosesIn) {
    UNIT& self = Place(0, 2, PackedCell{0, 0});
    Place(1, 1, PackedCell{7, 7});
    const AiCommand& c = Think(self);
    EXPECT_LT(Find(c, 2), 0);
    ASSERT_EQ(c.stepCount, 2);
    EXPECT_EQ(c.steps[0].kind, 1);
    EXPECT_EQ(c.steps[1].kind, 6);
    // Four cells of movement bring it to distance 10 of the enemy, the best the enemy map offers.
    const i32 d = std::abs(7 - c.moveCell.SignedX()) + std::abs(7 - c.moveCell.SignedY());
    EXPECT_EQ(d, 10);
    EXPECT_EQ(c.moveCost, 4);
}

TEST_F(AiPlanTest, AHeldBackChoiceIsRetriedWithoutMagicCosts) {
    SetAiMovePointsRule(NoMove);
    UNIT& self = Place(0, 2, PackedCell{1, 1});
    Place(1, 1, PackedCell{2, 1});
    // Action 13 is once-per-battle and strikes harder than the weapon, but it costs 10 magic
    // points the unit lacks: held back (7).
    self.param.setSpells[0] = 13;
    self.param.pool1 = 5;
    AiActionEntry list[AiActionLimit];
    const u32 n = BuildCandidateActions(self, battle.get(), list);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(list[0].action.kind, 2);
    EXPECT_EQ(list[1].action.id, 13);
    EXPECT_EQ(list[1].usability, 7);
    EXPECT_EQ(list[2].action.kind, 1);

    // The first choice is the held-back action; the retry without magic costs takes the weapon.
    const AiCommand& c = Think(self);
    EXPECT_LT(Find(c, 3), 0);
    const i32 action = Find(c, 2);
    ASSERT_GE(action, 0);
    EXPECT_EQ(c.steps[action].id, 3);
    EXPECT_EQ(c.targetCell, (PackedCell{2, 1}));

    // With the magic points the action itself is chosen.
    self.param.pool1 = 50;
    const AiCommand& d = Think(self);
    ASSERT_GE(Find(d, 3), 0);
    EXPECT_EQ(d.steps[Find(d, 3)].id, 13);
}

TEST_F(AiPlanTest, TheSameBattleAndRandomStateGiveTheSameCommand) {
    // The think plays its plan out on the battle it thinks on, so each think starts from the
    // same field.
    const auto think = [&] {
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->objects.Clear();
        UNIT& self = Place(0, 2, PackedCell{2, 2});
        Place(1, 1, PackedCell{5, 4});
        Place(2, 1, PackedCell{1, 6});
        battle->random = 12345;
        return Think(self);
    };
    const AiCommand first = think();
    const AiCommand second = think();
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_EQ(context->output.counter, 2u);
}

TEST(AiPlanTerms, ProductsAreTakenIn64BitsThenSaturated) {
    AiTerm terms[7] = {};
    terms[1] = {131070, 1, 32767}; // 4,294,770,690: beyond 32 bits
    EXPECT_EQ(SumTerms(terms), (AiScorePair{ScoreCap, 0}));
    terms[1] = {-131070, 1, 32767};
    EXPECT_EQ(SumTerms(terms), (AiScorePair{0, ScoreCap}));
    // A product of exactly the cap sets the gain to it; later terms leave it there.
    terms[1] = {ScoreCap, 1, 1};
    terms[2] = {5, 1, 1};
    EXPECT_EQ(SumTerms(terms).gain, ScoreCap);
    // Multiplier 0 does not count.
    AiTerm none[7] = {};
    none[0] = {1000, 0, 5};
    EXPECT_EQ(SumTerms(none), ZeroScore);
}

TEST_F(AiPlanTest, FacingCountsNearbyHostilesThenTheEnemyCentre) {
    UNIT& self = Place(0, 2, PackedCell{4, 4});
    state->battle = battle.get();
    context->unit = &self;
    self.param.facing = 2;
    // No enemy at all: the current facing stays.
    EXPECT_EQ(ChooseFacing(*state, self.cell), 2);
    // One at +x and one at -y, both at distance 2: q0 = q3, so 0.
    Place(1, 1, PackedCell{6, 4});
    Place(2, 1, PackedCell{4, 2});
    EXPECT_EQ(ChooseFacing(*state, self.cell), 0);
    // Nobody within 3: toward the average position of the enemy side.
    battle->units[1].cell = PackedCell{4, 7};
    battle->units[2].cell = PackedCell{4, 7};
    EXPECT_EQ(ChooseFacing(*state, PackedCell{4, 0}), 1);
}

TEST_F(AiPlanTest, TheUnitNeverActsFromTerrainCodes86And87) {
    // Every terrain costs what plain ground costs; the cell beside the enemy takes each code in
    // turn. Codes 86 and 87 are closed to the sweep whatever their row says; a code whose row
    // imposes status 86 is not.
    struct Case {
        u8 code;
        u8 status;
        bool usable;
    };
    for (const Case& k : {Case{86, 0, false}, Case{87, 0, false}, Case{2, 86, true}, Case{88, 0, true}}) {
        SCOPED_TRACE(k.code);
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(90);
        for (u32 kind = 1; kind <= 6; ++kind) {
            terrain.setU8(k.code, kind, 1);
        }
        terrain.setU8(k.code, 13, k.status);
        LoadGameData(w);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        UNIT& self = Place(0, 2, PackedCell{1, 1});
        Place(1, 1, PackedCell{3, 1});
        battle->grid.At(2, 1).attribute = k.code;
        EXPECT_EQ(IsAiUsableCell(*battle, PackedCell{2, 1}), k.usable);
        const AiCommand& c = Think(self);
        ASSERT_GE(Find(c, 2), 0);
        EXPECT_EQ(c.targetCell, (PackedCell{3, 1}));
        EXPECT_EQ(ManhattanDistance(c.moveCell, PackedCell{3, 1}), 1);
        if (!k.usable) {
            EXPECT_NE(c.moveCell, (PackedCell{2, 1})) << "the closed cell beside the enemy";
        }
        // The plan is played out: the unit stands where it moves, and only there.
        if (!(c.moveCell == PackedCell{2, 1})) {
            EXPECT_EQ(battle->grid.At(2, 1).occupant, nullptr) << "the sweep leaves no unit on a cell it tried";
        }
        EXPECT_EQ(self.cell, c.moveCell);
    }
}

TEST(AiListedIds, OnlyTheEightListedIdsSetTheirBits) {
    struct Case {
        u16 id;
        u8 bits;
    };
    for (const Case& k : {Case{13, 0x01}, Case{31, 0x02}, Case{49, 0x04}, Case{67, 0x08}, Case{85, 0x10},
                          Case{103, 0x20}, Case{123, 0x40}, Case{164, 0x80}, Case{14, 0}, Case{200, 0}, Case{0, 0}}) {
        u8 marks[16] = {};
        SetListedIdBit(marks, k.id);
        EXPECT_EQ(marks[6], k.bits) << k.id;
    }
    u8 marks[16] = {};
    marks[6] = 0x80;
    SetListedIdBit(marks, 13);
    SetListedIdBit(marks, 14);
    EXPECT_EQ(marks[6], 0x81) << "bits once set stay set";
}

TEST_F(AiPlanTest, TheBattlesListedIdsAreMarkedByTheirIdForAUnitNotOnSideOne) {
    UNIT& enemy = Place(0, 2, PackedCell{1, 1});
    UNIT& player = Place(1, 1, PackedCell{3, 1});
    AiCommand& listed = battle->currentCommand;
    listed = AiCommand{};
    listed.stepCount = 3;
    listed.steps[0].Set(4, 31, 0); // an ability whose own id is listed, whatever its action
    listed.steps[0].derived = 500;
    listed.steps[1].Set(2, 3, 0);
    listed.steps[1].derived = 13; // a derived action of a listed id does not count
    listed.steps[2].Set(3, 164, 0);
    listed.steps[3].Set(3, 13, 0); // past the count
    MarkListedIds(*battle, enemy);
    EXPECT_EQ(enemy.aiBlock[6], 0x82);
    MarkListedIds(*battle, player);
    EXPECT_EQ(player.aiBlock[6], 0) << "side 1 is not marked";
    listed.stepCount = 0xFF; // a negative count lists nothing
    enemy.aiBlock[6] = 0;
    MarkListedIds(*battle, enemy);
    EXPECT_EQ(enemy.aiBlock[6], 0);
}

TEST_F(AiPlanTest, ADualWielderWeighsOnePairedAttackInsteadOfEachHand) {
    auto& items = w.table(13, 152);
    items.setU8(4, 2, 22); // an off-hand item of a category that passes the weapon test
    auto& categories = w.table(43, 8);
    categories.ensureRows(23);
    categories.setU8(22, 2, 1);
    LoadGameData(w);
    UNIT& self = Place(0, 2, PackedCell{1, 1});
    struct {
        const char* what;
        u16 ability;
        u16 offHand;
        u32 weaponEntries;
        u8 paired;
    } cases[] = {
        {"two weapons and ability 192", 192, 3, 1, 1},
        {"two weapons without it", 0, 3, 2, 0},
        {"an off-hand item in the second hand", 192, 4, 2, 0},
        {"nothing in the second hand", 192, 0, 1, 0},
    };
    for (const auto& k : cases) {
        self.param.abilities.slots[0].id = k.ability;
        self.param.equipment.itemIds[1] = k.offHand;
        AiActionEntry entries[AiActionLimit];
        const u32 n = BuildCandidateActions(self, battle.get(), entries);
        u32 weapons = 0;
        for (u32 i = 0; i < n; ++i)
            weapons += entries[i].action.kind == 2 ? 1 : 0;
        EXPECT_EQ(weapons, k.weaponEntries) << k.what;
        EXPECT_EQ(entries[0].action.kind, 2) << k.what;
        EXPECT_EQ(entries[0].action.spare, k.paired) << k.what;
        EXPECT_EQ(entries[weapons - 1].action.id, 3) << k.what << ": the main hand comes last";
    }
}

TEST_F(AiPlanTest, AFlankSquadsMemberWeighsItsPositionATenthAsMuch) {
    UNIT& self = Place(0, 2, PackedCell{0, 0});
    Place(1, 1, PackedCell{7, 7});
    state->battle = battle.get();
    context->unit = &self;
    const i16 towardEnemy = 10;
    std::memcpy(context->params + 42, &towardEnemy, 2);
    PrepareCandidateCells(*state, -1);
    PaintThinkMaps(*state);
    AiActionEntry move;
    move.action.kind = 1;
    const AiWeights weights{&self, 0, 0, 0, 0};
    auto bestCellGain = [&] {
        EvaluateCandidates(*state, state->results, weights, &move, 1, 0);
        const AiCandidate* best = GetCandidateByMode(state->results, 0);
        return best != nullptr ? best->cellPair.gain : -1;
    };
    const i32 plain = bestCellGain();
    ASSERT_GT(plain, 0);
    // The squad look-up reads the allegiance off the manager's scratch record.
    g_battleManager.battles[1].units[0].param.side = 2;
    AiSquadRecord& squads = context->squads[1]; // allegiance 2
    squads.entries[1] = AiSquadEntry{AiSquadFlank, 1u << 0};
    squads.list[0] = &squads.entries[1];
    squads.listCount = 1;
    EXPECT_EQ(bestCellGain() * 10, plain);
}

TEST_F(AiPlanTest, CandidateCellsListTheOwnCellOnceAndLastAndNoStaleAllyMap) {
    UNIT& self = Place(0, 2, PackedCell{3, 3});
    UNIT& ally = Place(2, 2, PackedCell{6, 6});
    Place(1, 1, PackedCell{0, 7});
    state->battle = battle.get();
    context->unit = &self;
    PrepareCandidateCells(*state, -1);
    const AiCellList& list = context->candidates;
    ASSERT_GT(list.count, 1);
    u32 own = 0;
    for (i32 i = 0; i < list.count; ++i)
        own += list.cells[i] == self.cell ? 1 : 0;
    EXPECT_EQ(own, 1u);
    EXPECT_EQ(list.cells[list.count - 1], self.cell);

    // A thinker under status 5 has no ally map, whatever the thinker before it painted.
    PaintThinkMaps(*state);
    EXPECT_EQ(context->byteMaps[AiMapAlly][3 * 32 + 3], 3 + 3) << "the ally's distance";
    ally.param.status.bytes[0] |= 1u << 5;
    context->unit = &ally;
    PaintThinkMaps(*state);
    for (u32 i = 0; i < AiMapCells; ++i)
        ASSERT_EQ(context->byteMaps[AiMapAlly][i], -1) << "cell " << i;
}

TEST_F(AiPlanTest, TheAiTypeOfTheUnitsAiBlockPicksItsParameterRow) {
    UNIT& self = Place(0, 2, PackedCell{1, 1});
    Place(1, 1, PackedCell{6, 6});
    const DataTable params = g_battleDataManager.Entry(AiTable::params);
    struct Case {
        u8 type;
        bool status5;
        u32 row;
    } cases[] = {{0, false, 7}, {9, false, 9}, {9, true, 7}};
    for (const Case& k : cases) {
        self.aiBlock[0] = k.type;
        self.param.status.bytes[0] = k.status5 ? 1u << 5 : 0;
        Think(self);
        EXPECT_EQ(context->paramRow, params.Row(k.row).data()) << int(k.type) << " " << k.status5;
        EXPECT_EQ(context->unitSlot, 0);
    }
}

// A stage's objective cell draws the computer unit to it when its parameters weigh the objective;
// without the weight or without a cell the unit closes in on the enemy as before.
TEST_F(AiPlanTest, TheStagesObjectiveCellSteersTheMoveWhenTheParametersWeighIt) {
    const PackedCell none{0xFFFF, 0xFFFF}, corner{0, 7};
    const struct {
        i16 weight;
        PackedCell objective;
        bool toObjective;
    } cases[] = {{0, corner, false}, {200, none, false}, {200, corner, true}};
    for (const auto& c : cases) {
        auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
        params.setI16(7, 80, c.weight);
        LoadGameData(w);
        ResetAiThinkContext(*context);
        battle->objectiveCell = c.objective;
        UNIT& self = Place(0, 2, PackedCell{3, 0});
        Place(1, 1, PackedCell{7, 7});
        const AiCommand& command = Think(self);
        ASSERT_GE(Find(command, 1), 0) << c.weight;
        const PackedCell to = command.moveCell;
        const i32 toCorner = to.SignedX() + std::abs(7 - to.SignedY());
        const i32 toEnemy = std::abs(7 - to.SignedX()) + std::abs(7 - to.SignedY());
        if (c.toObjective) {
            EXPECT_EQ(toCorner, 6) << "four cells nearer the objective";
            EXPECT_EQ(context->byteMaps[AiMapObjective][7 * 32 + 0], 0) << "the objective cell is the goal";
        } else {
            EXPECT_EQ(toEnemy, 7) << "weight " << c.weight << ": four cells nearer the enemy";
        }
    }
}

namespace {

// The threat on the objective unit sums each side-1 unit's best forecast damage at its cell.
TEST_F(AiPlanTest, ThreatsSumTheBestDamageOfEachSideOneUnit) {
    UNIT& imp = Place(0, 2, PackedCell{4, 4});
    imp.param.pool0 = imp.param.derived[0] = 500;
    UNIT& near = Place(1, 1, PackedCell{5, 4});
    UNIT& far = Place(2, 1, PackedCell{0, 7}); // far off: the threat is what it could deal
    RebuildUnitGrid(battle->grid, *battle);
    AiObjectiveRecord alone;
    ScoreThreats(alone, imp, *battle);
    ASSERT_EQ(alone.done, 1);
    EXPECT_EQ(alone.unitSlot, 0);
    EXPECT_EQ(alone.count, 2);
    const i32 weapon = alone.maxima[1];
    EXPECT_GT(weapon, 0);
    EXPECT_EQ(alone.maxima[2], weapon); // the same weapon
    EXPECT_EQ(alone.total, 2 * weapon);
    // A stronger action of the far unit is its best.
    far.param.setSpells[0] = 13;
    far.param.pool1 = 50;
    AiObjectiveRecord both;
    ScoreThreats(both, imp, *battle);
    EXPECT_GT(both.maxima[2], weapon);
    EXPECT_EQ(both.maxima[1], weapon);
    EXPECT_EQ(both.total, both.maxima[1] + both.maxima[2]);
    // Units off side 1 threaten nothing.
    near.param.side = 3;
    AiObjectiveRecord third;
    ScoreThreats(third, imp, *battle);
    EXPECT_EQ(third.count, 1);
    EXPECT_EQ(third.maxima[1], 0);
}

// Mode 3, the last stand: one unit off side 1 left, below the objective's threat; for victory
// kind 1 only a leader counts and no other side-2 unit may still act.
TEST_F(AiPlanTest, TheLastStandHoldsForTheLastUnitBelowTheThreat) {
    struct Case {
        const char* what;
        u8 kind;
        u16 hp;
        bool second;   // a second side-2 unit still on the field
        bool leader;   // the last one has the leader flag
        bool holds;
    };
    const Case cases[] = {
        {"one left below the threat", 0, 10, false, false, true},
        {"one left at the threat", 0, 20, false, false, false},
        {"two left", 0, 10, true, false, false},
        {"kind 1: the leader alone", 1, 10, false, true, true},
        {"kind 1: no leader", 1, 10, false, false, false},
        {"kind 1: another unit can still act", 1, 10, true, true, false},
        {"no victory kind", 255, 10, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UNIT& last = Place(0, 2, PackedCell{4, 4});
        last.param.pool0 = c.hp;
        last.param.variantFlags = c.leader ? 0x80 : 0;
        Place(1, 1, PackedCell{1, 1});
        UNIT& other = Place(2, 2, PackedCell{6, 6});
        other.inUse = c.second ? 1 : 0;
        battle->victoryKind = c.kind;
        context->objective.total = 20;
        EXPECT_EQ(HoldsLastStand(*context, *battle), c.holds);
        // Past mode 2 the last stand makes mode 3.
        context->sides[1].present = 1;
        context->sides[2].present = 1;
        EXPECT_EQ(CalcThinkMode(*context, 0, 2, battle.get()), c.holds ? 3 : 2);
    }
}

// The final stand: a side-2 thinker in mode 3 that the objective names thinks with row 98.
TEST_F(AiPlanTest, TheFinalStandSwapsInParameterRow98) {
    GameDataWriter rows;
    auto& params = rows.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
    params.ensureRows(100);
    params.setI16(98, 2, 777);
    LoadGameData(rows);
    UNIT& imp = Place(0, 2, PackedCell{4, 4});
    struct Case {
        u8 side;
        i32 mode;
        u8 named;
        bool swaps;
    };
    for (const Case& c : {Case{2, 3, 0, true}, Case{2, 2, 0, false}, Case{1, 3, 0, false}, Case{2, 3, 5, false}}) {
        imp.param.side = c.side;
        context->thinkMode = c.mode;
        context->objective.done = 1;
        context->objective.unitSlot = c.named;
        std::memset(context->params, 0, sizeof context->params);
        EXPECT_EQ(ApplyFinalStandParams(*context, imp), c.swaps);
        EXPECT_EQ(AiParamWord(context->params, 2), c.swaps ? 777 : 0);
    }
}

} // namespace
