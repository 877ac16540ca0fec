#include <gtest/gtest.h>

#include "BattleTestSupport.h"
#include "kivo/application/battle/UnitQueries.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

class DownedUnitsTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        // Action 5 removes status 0 in its second effect slot; action 6 removes status 3.
        GameDataWriter w;
        auto& actions = w.table(18, 180);
        actions.ensureRows(8);
        actions.setU8(5, 42 + 26, 19);
        actions.setU8(6, 42, 19);
        actions.setU16(6, 42 + 2, 3);
        w.table(20, 125).ensureRows(89);
        LoadGameData(w);
    }
    UNIT& Down(int slot, int side, u16 pending) {
        UNIT& u = battle.Field(slot, side);
        battle_test::GiveStatus(u, 0);
        u.pendingAction = pending;
        return u;
    }
    CurrentBattle battle;
};

TEST_F(DownedUnitsTest, DownedUnitsOfTheSideAreListedUnlessTheyWillReviveThemselves) {
    const UNIT& plain = Down(0, 1, 0);
    Down(1, 1, 5);
    const UNIT& other = Down(2, 1, 6);
    Down(3, 2, 0);
    battle.Field(4, 1);
    Down(5, 1, 0).param.withdrawn = 2;
    const UNIT* out[BattleUnitCount] = {};
    ASSERT_EQ(ListDownedUnits(battle->units, out, 1), 2);
    EXPECT_EQ(out[0], &plain);
    EXPECT_EQ(out[1], &other);
    EXPECT_EQ(ListDownedUnits(battle->units, out, 2), 1);
    EXPECT_EQ(ListDownedUnits(battle->units, out, 3), 0);
}

} // namespace
