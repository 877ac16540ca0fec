#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ForecastUnitState.h"
#include "kivo/application/battle/Knockback.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using battle_test::GiveStatus;
using kivo::tools::GameDataWriter;

namespace {

// The attacker at (2, 3) facing +x, the target at (3, 3) on an 8 x 8 map. Terrain 1 is a pit,
// terrain 2 cannot be entered; blocked pushes take 10 % of the maximum hit points, falls 5 % a
// step.
class KnockbackTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& t = w.table(28, 32);
        t.ensureRows(3);
        t.setU8(0, 1, 1);
        t.setU8(1, 1, 1);
        t.setU8(1, 16, 1);
        t.setI8(2, 1, -1);
        auto& c = w.table(54, 4);
        c.ensureRows(200);
        c.setI32(139, 0, 10);
        c.setI32(140, 0, 5);
        w.table(20, 125).ensureRows(89);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        for (int i = 0; i < 3; ++i) {
            UNIT& u = battle.Field(i, i == 0 ? 1 : 2);
            u.param.derived[0] = 200;
            u.param.pool0 = 200;
            battle->objects.Add(&u);
        }
        attacker = &battle->units[0];
        target = &battle->units[1];
        attacker->cell = PackedCell{2, 3};
        target->cell = PackedCell{3, 3};
        battle->units[2].cell = PackedCell{7, 7};
    }
    KnockbackOutcome Resolve(u32& answer) {
        BuildForecastUnitStates(states, battle->units, nullptr, nullptr);
        result = ActionResult{};
        result.actorIndex = 0;
        result.targetIndex = 1;
        result.facing = 0;
        KnockbackOutcome out;
        const ForecastContext context{battle.get(), nullptr, &states, nullptr, 0, 0};
        answer = ResolveKnockback(result, out, KnockbackRequest{}, attacker->cell, context);
        if (answer != 0) ApplyKnockback(result, out, context);
        return out;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* attacker = nullptr;
    UNIT* target = nullptr;
    ForecastUnitStates states;
    ActionResult result;
};

TEST_F(KnockbackTest, DestinationsFromTheSourceCell) {
    const PackedCell a{2, 3};
    EXPECT_EQ(KnockbackDestination(a, 0, PackedCell{3, 3}, PackedCell{2, 3}), (PackedCell{4, 3}));
    EXPECT_EQ(KnockbackDestination(a, 0, PackedCell{3, 5}, PackedCell{3, 3}), (PackedCell{3, 6}));
    EXPECT_EQ(KnockbackDestination(a, 1, PackedCell{3, 3}, PackedCell{3, 3}), (PackedCell{3, 4}));
    // Diagonal: the larger of the two source offsets (with the facing step) decides.
    EXPECT_EQ(KnockbackDestination(PackedCell{2, 2}, 0, PackedCell{4, 3}, PackedCell{2, 2}), (PackedCell{5, 3}));
    EXPECT_EQ(KnockbackDestination(PackedCell{2, 0}, 1, PackedCell{3, 3}, PackedCell{2, 0}), (PackedCell{3, 4}));
}

TEST_F(KnockbackTest, KindsTwoToSix) {
    u32 answer = 0;
    KnockbackOutcome out = Resolve(answer);
    ASSERT_EQ(answer, 1u);
    EXPECT_EQ(out.shown.display, KnockbackKind::moved);
    EXPECT_EQ(states.units[1].x, 4);

    // Two steps down with no fall tolerance: 2 x 5 % of 200.
    battle->grid.At(3, 3).height = 2;
    out = Resolve(answer);
    EXPECT_EQ(out.shown.display, KnockbackKind::fell);
    EXPECT_EQ(out.shown.value, 20);
    EXPECT_EQ(states.units[1].hp, 180);
    battle->grid.At(3, 3).height = 0;

    // A pit: a walker falls in (out of play), a flier hovers where it was.
    battle->grid.At(4, 3).attribute = 1;
    out = Resolve(answer);
    EXPECT_EQ(out.shown.display, KnockbackKind::pit);
    EXPECT_EQ(states.units[1].fate, 6);
    GiveStatus(*target, 30);
    out = Resolve(answer);
    EXPECT_EQ(out.shown.display, KnockbackKind::hovering);
    EXPECT_EQ(out.shown.x, 4);
    EXPECT_EQ(states.units[1].x, 3);
    target->param.status = UNIT_STATUS_RECORD{};

    // Blocked by terrain, by a unit standing there, or by a step up: 10 % collision damage.
    battle->grid.At(4, 3).attribute = 2;
    out = Resolve(answer);
    EXPECT_EQ(out.shown.display, KnockbackKind::blocked);
    EXPECT_EQ(out.shown.value, 20);
    EXPECT_EQ(states.units[1].x, 3);
    battle->grid.At(4, 3).attribute = 0;
    battle->units[2].cell = PackedCell{4, 3};
    out = Resolve(answer);
    EXPECT_EQ(out.shown.display, KnockbackKind::blocked);
    battle->units[2].cell = PackedCell{7, 7};
    battle->grid.At(4, 3).height = 1;
    out = Resolve(answer);
    EXPECT_EQ(out.shown.display, KnockbackKind::blocked);
    battle->grid.At(4, 3).height = 0;

    // Off the map: no knock-back at all.
    target->cell = PackedCell{7, 3};
    Resolve(answer);
    EXPECT_EQ(answer, 0u);
}

TEST_F(KnockbackTest, ACriticalPushesWithoutARollAndOnlyOnce) {
    BuildForecastUnitStates(states, battle->units, nullptr, nullptr);
    u32 seed = 9;
    const ForecastContext context{battle.get(), &seed, &states, nullptr, 0, 0};
    result = ActionResult{};
    result.actorIndex = 0;
    result.targetIndex = 1;
    result.flags = ResultFlag::critical;
    ACTION_REF action{};
    action.kind = 3;
    const ActionActorRef a{attacker, attacker->cell.Packed(), 0};
    TryKnockback(result, context, KnockbackRequest{}, action, a, target);
    EXPECT_EQ(seed, 9u);
    EXPECT_EQ(result.knockbackCount, 1);
    TryKnockback(result, context, KnockbackRequest{}, action, a, target);
    EXPECT_EQ(result.knockbackCount, 1);
    // Without the critical flag a zero base chance pushes nothing, after its roll.
    result = ActionResult{};
    result.actorIndex = 0;
    result.targetIndex = 1;
    TryKnockback(result, context, KnockbackRequest{}, action, a, target);
    EXPECT_EQ(result.knockbackCount, 0);
    EXPECT_NE(seed, 9u);
    EXPECT_EQ(KnockbackChance(40, attacker, target), 40);
    EXPECT_EQ(KnockbackChance(0, attacker, target), 0);
}

} // namespace
