#include <gtest/gtest.h>

#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/EffectEstimate.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameDataFixture.h"

using namespace Kivo::Application;
using kivo::tools::GameDataWriter;

namespace {

TEST(EffectEstimateCycles, AffinityAndRelation) {
    struct Case {
        int k, a, affinity;
    } affinities[] = {{3, 3, 1}, {6, 1, 2}, {1, 2, 2}, {2, 1, 0}, {8, 7, 2},
                      {7, 8, 2}, {7, 1, 0}, {0, 0, 0}, {9, 9, 0}};
    for (const Case& c : affinities)
        EXPECT_EQ(EstimateAffinity(c.k, c.a), c.affinity) << c.k << " against " << c.a;
    struct Pair {
        int a, b, relation;
    } relations[] = {{1, 2, 1}, {6, 1, 1}, {1, 6, 2}, {3, 2, 2}, {1, 3, 0}, {7, 8, 1}, {8, 7, 1}, {2, 0, 0}, {0, 1, 0}};
    for (const Pair& p : relations)
        EXPECT_EQ(EstimateRelation(p.a, p.b), p.relation) << p.a << " against " << p.b;
}

class EffectEstimateTest : public kivo_test::GameDataTest {
protected:
    void SetUp() override {
        GameDataTest::SetUp();
        GameDataWriter w;
        auto& constants = w.table(54, 4);
        constants.ensureRows(261);
        constants.setU32(79, 0, 500);
        constants.setU32(80, 0, static_cast<u32>(-90));
        constants.setU32(81, 0, 5);
        for (u32 t = 1; t <= 8; ++t)
            constants.setU32(234 + t, 0, 10 * t);
        auto& formulas = w.table(22, 260);
        formulas.ensureRows(4);
        // Row 1: the actor's lost hit points alone, weighted heavily enough to pass the cap.
        formulas.setI16(1, 6, 1000);
        formulas.setI16(1, 258, 30000);
        LoadGameData(w);
        unit.Reset(nullptr);
    }
    static void Push(UNIT_RING& ring, u16 kind) {
        ring.entries[ring.tail % 5] = kind;
        ring.tail = static_cast<u8>((ring.tail + 1) % 5);
    }
    UNIT unit;
};

TEST_F(EffectEstimateTest, TheResultStaysInRangeAndOneRandomStepIsDrawn) {
    EffectEstimateContext ctx;
    struct Case {
        u16 maxHp, hp;
        int row;
        bool random;
        int low, high;
    } cases[] = {
        {100, 100, 1, false, 1, 1},     // full hit points: nothing lost, the floor
        {100, 0, 1, false, 9999, 9999}, // everything lost: held to the cap
        {100, 50, 0, true, 1, 5},       // an empty row: the spread alone, at most 5 above the floor
        {100, 0, 1, true, 9999, 9999},  // the cap holds with the spread too
        {0, 0, 1, false, 1, 1},         // no maximum: nothing lost
    };
    for (const Case& c : cases) {
        unit.param.derived[0] = c.maxHp;
        unit.param.pool0 = c.hp;
        u32 state = 1234, expected = 1234;
        if (c.random) BattleRandom(&expected);
        const int v = EstimateActionEffect(&unit, nullptr, c.row, ctx, c.random ? &state : nullptr);
        EXPECT_GE(v, c.low) << c.maxHp << "/" << c.hp;
        EXPECT_LE(v, c.high) << c.maxHp << "/" << c.hp;
        EXPECT_EQ(state, expected) << "exactly one step with a state, none without";
    }
}

TEST_F(EffectEstimateTest, RecentKindsJoinTheKindListByTheirCount) {
    UNIT_RING ring{};
    for (u16 k : {5, 5, 5, 4})
        Push(ring, k);
    EXPECT_EQ(CountRecentKind(ring, 5), 3);
    EffectEstimateContext ctx;
    ctx.reference = ACTION_REF{3, 0, 10, 0, 0};
    EstimateKind out[EstimateKindLimit];
    ASSERT_EQ(ListEstimateKinds(ring, ctx, out), 2);
    EXPECT_EQ(out[0].kind, 2); // ring kind 4
    EXPECT_EQ(out[0].value, 20);
    EXPECT_EQ(out[1].kind, 3); // ring kind 5, three times: one entry of three times its constant
    EXPECT_EQ(out[1].value, 90);

    ctx.kind = 1;
    ctx.y = 7;
    ASSERT_EQ(ListEstimateKinds(ring, ctx, out), 3);
    EXPECT_EQ(out[0].kind, 1) << "the context's own kind comes first";
    EXPECT_EQ(out[0].value, 7);

    ctx.reference = ACTION_REF{4, 0, 780, 0, 0}; // special: the context's kind alone
    ctx.kind = 3;
    ASSERT_EQ(ListEstimateKinds(ring, ctx, out), 1);
    EXPECT_EQ(out[0].kind, 3);
    EXPECT_EQ(out[0].value, 7 + 30 * 3);
}

} // namespace
