#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/data/RuleDataFixture.h"
#include "kivo/application/ai/AiScoring.h"
#include "kivo/application/battle/ActionRecords.h"

namespace {

using namespace Kivo::Application;
using battle_test::BattleTest;
using battle_test::CurrentBattle;

// An 88-byte weight row with the given signed words.
struct Weights {
    u8 bytes[96] = {};
    Weights& set(u32 offset, i16 v) {
        bytes[offset] = static_cast<u8>(v);
        bytes[offset + 1] = static_cast<u8>(static_cast<u16>(v) >> 8);
        return *this;
    }
};

ActionEffectEntry DamageEntry(i32 amount, i16 hitChance = 100) {
    ActionEffectEntry e;
    e.used = 1;
    e.hitChance = hitChance;
    e.targetOutcome.effectKind = 1;
    e.targetOutcome.amount = amount;
    return e;
}

class AiScoringTest : public BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        kivo_test::RuleData data;
        data.table(kivo_test::RuleData::Statuses, 120).ensureRows(89);
        data.table(kivo_test::RuleData::Statuses, 120).setU8(10, 112, 50); // status 10 worth half the max hp
        data.table(kivo_test::RuleData::Statuses, 120).setU8(23, 112, 50);
        data.constantRows(300);
        data.load();
        actor = &battle.Field(0, 2);
        target = &battle.Field(1, 1);
        target->param.pool0 = 40;
        target->param.derived[0] = 100;
        actor->param.pool0 = 50;
        actor->param.derived[0] = 50;
        eval.params = weights.bytes;
        eval.actor = actor;
        eval.target = target;
        eval.battle = battle.get();
    }
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
    Weights weights;
    AiActionEval eval;
};

TEST_F(AiScoringTest, DamageScalesByWeightAndShare) {
    weights.set(2, 10).set(6, 5); // damage and damage-share weights
    i32 damage = 0;
    const AiScorePair p = ScoreEntry(eval, DamageEntry(-30), &damage);
    EXPECT_EQ(damage, 30);
    // 100 x (10 x 100 x 30 / 100) / 100 = 300; share 30 / 40 = 75 %: 100 x 75 x 100 x 5 / 100 / 100 = 375.
    EXPECT_EQ(p, (AiScorePair{675, 0}));
    // Against an ally the friendly-damage percent turns it into a loss.
    weights.set(10, -50);
    eval.hostile = 0;
    const AiScorePair q = ScoreEntry(eval, DamageEntry(-30));
    EXPECT_EQ(q.gain, 0);
    EXPECT_EQ(q.loss, 150 + 187);
}

TEST_F(AiScoringTest, DefeatSaturatesAtTheCapThroughA64BitProduct) {
    // 32767 x (h + max hp - total + h) overflows 32 bits; the gain holds at the cap.
    weights.set(8, 32767);
    target->param.pool0 = 65000;
    target->param.derived[0] = 65000;
    const AiScorePair p = ScoreDefeat(eval, 0, 65000);
    EXPECT_EQ(p.gain, ScoreCap);
    EXPECT_EQ(p.loss, 0);
    // Further additions leave it there.
    EXPECT_EQ(AddScores(p, AiScorePair{5, 0}).gain, ScoreCap);
    AiScorePair q{ScoreCap - 1, 0};
    AddSignedScore(q, 1);
    EXPECT_EQ(q.gain, ScoreCap);
}

TEST_F(AiScoringTest, InvalidCandidates) {
    ActionResult r;
    InitActionResult(r);
    r.entryCount = 1;
    r.entries[0] = DamageEntry(-50);
    weights.set(2, 10).set(8, 10);
    // Defeating an enemy is worth the bonus.
    EXPECT_TRUE(ScoreResult(eval, r).Valid());
    EXPECT_GT(ScoreResult(eval, r).gain, ScoreEntry(eval, r.entries[0]).gain);
    // Defeating an ally, or the actor itself, is never chosen.
    eval.hostile = 0;
    EXPECT_EQ(ScoreResult(eval, r), InvalidScore);
    eval.hostile = 1;
    eval.target = actor;
    EXPECT_EQ(ScoreResult(eval, r), InvalidScore);
    eval.target = target;
    // A status-2 entry against an ally is invalid too, and one invalid entry spoils the result.
    ActionEffectEntry s2;
    s2.targetOutcome.effectKind = 17;
    eval.hostile = 0;
    EXPECT_EQ(ScoreEntry(eval, s2), InvalidScore);
    r.entries[0] = DamageEntry(-1);
    r.entries[1] = s2;
    r.entryCount = 2;
    EXPECT_EQ(ScoreResult(eval, r), InvalidScore);
    EXPECT_EQ(AddScores(AiScorePair{5, 5}, InvalidScore), InvalidScore);
}

TEST_F(AiScoringTest, StatusValuesFollowTheTableAndThreatFlags) {
    weights.set(20, 100);
    ActionEffectEntry add;
    add.hitChance = 100;
    add.targetOutcome.effectKind = 18;
    add.targetOutcome.amount = 10;
    // Status 10 on an enemy counts only with its second threat flag.
    EXPECT_EQ(ScoreEntry(eval, add).gain, 0);
    eval.threatFlags = 2;
    // 100 x 100 x (50 x 100 / 100) / 100 x 100 / 100 = 5000.
    EXPECT_EQ(ScoreEntry(eval, add).gain, 5000);
    // Status 23 is an ally's status: worth nothing on an enemy.
    add.targetOutcome.amount = 23;
    EXPECT_EQ(ScoreEntry(eval, add).gain, 0);
    // A status the target already has adds nothing.
    add.targetOutcome.amount = 10;
    battle_test::GiveStatus(*target, 10);
    EXPECT_EQ(ScoreEntry(eval, add), ZeroScore);

    struct Row {
        int status, side, rule, parameter;
    } rows[] = {{4, 1, 1, 0},  {10, 1, 2, 0}, {23, 2, 1, 0},  {37, 2, 18, 0}, {40, 1, 5, 0}, {59, 2, 6, 1},
                {66, 2, 6, 8}, {78, 1, 8, 1}, {58, 1, 14, 0}, {0, 0, 0, 0},   {87, 0, 0, 0}};
    for (const Row& r : rows) {
        const StatusValueRow v = GetStatusValueRow(r.status);
        EXPECT_EQ(v.side, r.side) << r.status;
        EXPECT_EQ(v.rule, r.rule) << r.status;
        EXPECT_EQ(v.parameter, r.parameter) << r.status;
    }
}

TEST(AiRatings, RatingsCombineThreeHorizons) {
    AiUnitEval e{};
    e.threatens[0][0] = 1;
    e.threatens[0][2] = 4;
    e.threatenedBy[0][1] = 2;
    e.threatenedBy[1][0] = 8;
    e.incomingKinds[0] = 1 << 3;
    e.incomingKinds[2] = 1 << 3;
    e.outgoingKinds2[0] = 1 << 2;
    e.outgoingKinds2[1] = 1 << 2;
    e.outgoingKinds[1] = 1 << 2;
    struct Case {
        int rating, k, expected;
    } cases[] = {
        {1, 0, 90 - 30 + 10}, {2, 0, 0}, {7, 0, 90 - 60}, {8, 0, 90 - 30}, {9, 0, 60 + 30},
        {5, 3, 90 - 30 + 10}, {5, 4, 0}, {3, 2, 60},      {10, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RateUnitThreats(e, c.rating, c.k), c.expected) << c.rating << "/" << c.k;
}

TEST(AiScoreActions, SpecialThrowAndForecastableKinds) {
    ACTION_REF a{};
    a.kind = 3;
    a.id = 879;
    EXPECT_TRUE(IsSpecialThrow(a));
    a.id = 882;
    EXPECT_FALSE(IsSpecialThrow(a));
    a.kind = 4;
    a.id = 782;
    EXPECT_TRUE(IsNotForecastable(a));
    a.kind = 5;
    a.id = 1;
    EXPECT_TRUE(IsNotForecastable(a));
    EXPECT_FALSE(IsSpecialThrow(a));
}

} // namespace
