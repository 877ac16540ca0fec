#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/data/RuleDataFixture.h"
#include "kivo/application/ai/AiBehaviourRules.h"

namespace {

using namespace Kivo::Application;
using battle_test::BattleTest;
using battle_test::CurrentBattle;

struct Rule {
    u16 group = 0;
    u8 last = 0;
    u8 combine = 0;
    u16 kind = 0;
    u16 type = 0;
    u16 arg = 0;
    i16 value = 0;
    i16 conditionA = 0; // code of condition A (0: none)
    i16 conditionB = 0;
    i16 paramA = 0; // first parameter of condition A
};

// Conditions by code against a unit that has taken no turn: code 1 (turns == 0) holds, code 2
// (turns != 0) does not; code 1000 with p 3 reads flag bit 3 of the output pair.

class AiBehaviourRulesTest : public BattleTest {
protected:
    // Rule sets: set i starts at row firsts[i].
    void Load(const std::vector<Rule>& rules, const std::vector<i32>& firsts) {
        kivo_test::RuleData data;
        auto& index = data.table(72, 4);
        for (u32 i = 0; i < firsts.size(); ++i)
            index.setI32(i, 0, firsts[i]);
        auto& rows = data.table(80, RuleField::rowSize);
        rows.ensureRows(static_cast<u32>(rules.size()));
        for (u32 i = 0; i < rules.size(); ++i) {
            const Rule& r = rules[i];
            rows.setU16(i, RuleField::group, r.group);
            rows.setU8(i, RuleField::last, r.last);
            rows.setU8(i, RuleField::combine, r.combine);
            rows.setU16(i, RuleField::kind, r.kind);
            rows.setU16(i, RuleField::type, r.type);
            rows.setU16(i, RuleField::arg, r.arg);
            rows.setI16(i, RuleField::value, r.value);
            if (r.conditionA != 0) {
                rows.setU16(i, RuleField::conditionA, 1);
                rows.setI16(i, RuleField::conditionA + 4, r.conditionA);
                rows.setI16(i, RuleField::conditionA + 6, r.paramA);
            }
            if (r.conditionB != 0) {
                rows.setU16(i, RuleField::conditionB, 1);
                rows.setI16(i, RuleField::conditionB + 4, r.conditionB);
            }
        }
        auto& params = data.table(48, 100);
        params.ensureRows(8);
        params.setI16(3, 2, 77);
        data.load();
        context.weights = weights;
        context.unit = &unit;
        context.battleFlags = &flags;
    }
    i16 Word(u32 w) const { return static_cast<i16>(weights[2 * w] | weights[2 * w + 1] << 8); }
    u8 weights[AiParamBytes] = {};
    u8 flags = 0;
    UNIT unit;
    AiRuleContext context;
};

TEST_F(AiBehaviourRulesTest, ModifiersAndJumps) {
    Load(
        {
            {0, 0, 0, 0, 0, 9, 0, 2},      // 0: skipped jump (false condition)
            {0, 0, 0, 0, 200, 1, 20, 1},   // 1: word 1 = 20
            {0, 0, 0, 0, 201, 1, -30, 1},  // 2: 20 - 30 crosses zero: 0
            {0, 0, 0, 0, 100, 3, 0, 1},    // 3: out bit 3
            {0, 0, 0, 0, 0, 5, 0, 1},      // 4: jump to group 5
            {1, 0, 0, 0, 200, 2, 99, 0},   // 5: another group, never reached
            {5, 0, 0, 0, 203, 4, 50, 0},   // 6: word 4 x 150 %
            {5, 0, 1, 0, 300, 2, 0, 1, 2}, // 7: both must hold: no
            {5, 0, 0, 0, 300, 6, 0, 1, 2}, // 8: either: flag bit 6
            {5, 1, 0, 0, 202, 3, 0, 0},    // 9: copy parameter row 3, last
            {5, 0, 0, 0, 100, 7, 0, 0},    // 10: after the last rule
        },
        {0});
    weights[8] = 10; // word 4
    u8 out[2] = {};
    EXPECT_EQ(RunBehaviourRules(context, nullptr, 0, 0, out), 0);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 1 << 3);
    EXPECT_EQ(flags, 1 << 6);
    // Row 3 of the parameter table replaced the weights after word 4 became 15.
    EXPECT_EQ(Word(1), 77);
    EXPECT_EQ(Word(4), 0);
}

TEST_F(AiBehaviourRulesTest, ConditionsReadTheFlagBitsEarlierRulesSet) {
    Load(
        {
            {0, 0, 0, 0, 100, 3, 0, 1},           // out bit 3
            {0, 0, 0, 0, 200, 1, 20, 1000, 0, 3}, // bit 3 set: word 1 = 20
            {0, 0, 0, 0, 200, 2, 30, 1000, 0, 4}, // bit 4 clear: word 2 stays
            {0, 0, 0, 0, 200, 3, 40, 1001, 0, 4}, // bit 4 clear: word 3 = 40
            {0, 1, 0, 0, 200, 5, 50, 1001, 0, 8}, // bit 8 is past the byte: false
        },
        {0});
    u8 out[2] = {};
    EXPECT_EQ(RunBehaviourRules(context, nullptr, 0, 0, out), 0);
    EXPECT_EQ(out[1], 1 << 3);
    EXPECT_EQ(Word(1), 20);
    EXPECT_EQ(Word(2), 0);
    EXPECT_EQ(Word(3), 40);
    EXPECT_EQ(Word(5), 0);
}

TEST_F(AiBehaviourRulesTest, StepCapEndsAJumpLoop) {
    Load({{0}, {4, 0, 0, 0, 201, 0, 1, 0}, {4, 0, 0, 0, 0, 4, 0, 0}}, {1});
    u8 out[2] = {};
    EXPECT_EQ(RunBehaviourRules(context, nullptr, 0, 4, out), 0);
    // 63 steps: the modifier on every even step.
    EXPECT_EQ(Word(0), 32);
}

TEST_F(AiBehaviourRulesTest, JumpToAMissingGroupEndsTheWalk) {
    Load({{0, 0, 0, 0, 0, 8, 0, 0}, {0, 1, 0, 0, 100, 0, 0, 0}}, {0});
    u8 out[2] = {};
    EXPECT_EQ(RunBehaviourRules(context, nullptr, 0, 0, out), 0);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 0);
}

TEST_F(AiBehaviourRulesTest, CommandsAndEndings) {
    Load(
        {
            {0, 1, 0, 4, 1, 0, 0, 2}, // set 0: last rule with a false condition
            {0, 0, 0, 4, 1, 0, 0, 1}, // set 1: forced end action
            {0, 0, 0, 4, 9, 7, 3, 1}, // set 2: both setting bytes
        },
        {0, 1, 2});
    u8 out[2] = {};
    AiRuleCommand command;
    EXPECT_EQ(RunBehaviourRules(context, &command, 0, 0, out), 0);
    EXPECT_EQ(RunBehaviourRules(context, &command, 1, 0, out), 1);
    EXPECT_EQ(command.action.kind, 6);
    EXPECT_EQ(RunBehaviourRules(context, &command, 2, 0, out), 1);
    EXPECT_EQ(command.done, 1);
    EXPECT_EQ(command.settings[0], 7);
    EXPECT_EQ(command.settings[1], 3);
    // A set past the index table does nothing.
    EXPECT_EQ(RunBehaviourRules(context, &command, 3, 0, out), 0);
}

TEST_F(AiBehaviourRulesTest, OutOfRangeParametersAreIgnored) {
    Load({{0, 0, 0, 0, 100, 8, 0, 0}, {0, 0, 0, 0, 200, 44, 5, 0}, {0, 1, 0, 0, 202, 500, 0, 0}}, {0});
    weights[0] = 9;
    u8 out[2] = {};
    RunBehaviourRules(context, nullptr, 0, 0, out);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(Word(0), 9);
}

TEST_F(AiBehaviourRulesTest, FilterCodes) {
    CurrentBattle battle;
    UNIT& u = battle.Field(0, 1);
    u.param.pool0 = 50;
    u.param.derived[0] = 100;
    u.param.classId = 7;
    EXPECT_TRUE(UnitMatchesFilter(u, 500, 50));
    EXPECT_TRUE(UnitMatchesFilter(u, 501, 50));
    EXPECT_FALSE(UnitMatchesFilter(u, 500, 49));
    EXPECT_TRUE(UnitMatchesFilter(u, 100, 7));
    EXPECT_FALSE(UnitMatchesFilter(u, 101, 7));
    EXPECT_TRUE(UnitMatchesFilter(u, 1200, 0));
    EXPECT_FALSE(UnitMatchesFilter(u, 999, 0));
    u.param.derived[1] = 0;
    EXPECT_TRUE(UnitMatchesFilter(u, 600, 0)); // no maximum: 0 %
}

AiCandidate Make(int x, i32 g1, i32 l1, i32 g3, i32 l3) {
    AiCandidate c;
    c.moveCell = PackedCell{static_cast<u16>(x), 0};
    c.cellPair = {g1, l1};
    c.targetPair = {g3, l3};
    return c;
}

TEST(AiCandidateRecords, EachSlotKeepsItsOwnBest) {
    AiResultSet set;
    ResetCandidateRecord(set);
    EXPECT_EQ(GetCandidateByMode(set, 0), nullptr);
    EXPECT_EQ(set.blocks[4].worst, WorstScore);
    AiCandidateBlock& b = set.blocks[4];
    OfferCandidate(b, Make(1, 10, 0, 50, 40)); // net 20, gain 60, risk 40
    OfferCandidate(b, Make(2, 5, 0, 30, 0));   // net 35, gain 35, risk 0
    OfferCandidate(b, Make(3, 100, 90, 0, 0)); // net 10, gain 100, risk 90
    OfferCandidate(b, Make(4, 6, 0, 0, 0));    // risk 0 like 2 but less gain
    EXPECT_EQ(b.slots[0].moveCell.x, 2);       // best net
    EXPECT_EQ(b.slots[1].moveCell.x, 3);       // highest gain
    EXPECT_EQ(b.slots[2].moveCell.x, 2);       // lowest risk, then more gain
    EXPECT_EQ(b.slots[3].moveCell.x, 2);       // gains on the target at lower risk
    EXPECT_EQ(b.slots[6].moveCell.x, 3);       // the largest gain plus loss
    EXPECT_EQ(GetCandidateByMode(set, 0)->moveCell.x, 2);
    EXPECT_EQ(GetCandidateByMode(set, 1)->moveCell.x, 2);
    EXPECT_EQ(GetCandidateByMode(set, 2)->moveCell.x, 3);
    // Blocks by action: the block that holds it, else the last free one.
    ACTION_REF a{};
    a.kind = 2;
    a.id = 5;
    EXPECT_EQ(FindCandidateBlock(set, a, 0), &set.blocks[3]);
    AiCandidate c = Make(1, 1, 0, 1, 0);
    c.action = a;
    OfferCandidate(set.blocks[0], c);
    EXPECT_EQ(FindCandidateBlock(set, a, 0), &set.blocks[0]);
    EXPECT_EQ(FindCandidateBlock(set, a, 7), &set.blocks[3]);
}

TEST_F(AiBehaviourRulesTest, EqualPositionsFallBackToThreatsAlone) {
    CurrentBattle battle;
    UNIT& unit = battle.Field(0, 2);
    static i8 goals[7][1024];
    static i8 cells[6][1024];
    std::memset(goals, 0, sizeof goals);
    std::memset(cells, 0, sizeof cells);
    u8 params[AiParamBytes] = {};
    params[54] = 2;  // danger weight
    params[56] = 50; // danger cap
    cells[4][1] = 10;
    cells[4][2] = 80;
    AiMoveContext move;
    move.params = params;
    move.unit = &unit;
    move.goalMaps = goals;
    move.cellMaps = cells;
    const PackedCell list[3] = {{0, 0}, {1, 0}, {2, 0}};
    AiScorePair out[3];
    RateCandidateCells(move, list, nullptr, 3, out);
    EXPECT_EQ(out[0], ZeroScore);
    EXPECT_EQ(out[1], (AiScorePair{20, 0}));
    EXPECT_EQ(out[2], (AiScorePair{100, 0})); // the cap of 50 holds the danger term

    // Goal distance: a step toward the enemy map's goal gains weight 42 per cell of distance.
    params[42] = 10;
    for (int x = 0; x < 3; ++x)
        goals[1][x] = static_cast<i8>(5 - x);
    RateCandidateCells(move, list, nullptr, 3, out);
    EXPECT_EQ(out[0], ZeroScore);
    EXPECT_GT(out[2].Net(), out[1].Net());
}

} // namespace
