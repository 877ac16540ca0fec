// Whether the status mark shows over a unit: not for the dead, nor once the battle is decided.
#include <gtest/gtest.h>

#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/BattleTestSupport.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/UnitStatusMark.h"
#include "kivo/application/unit/UNIT_PARAM.h"

using namespace Kivo::Application;

namespace {

class StatusMarkTest : public battle_test::BattleTest {};

TEST_F(StatusMarkTest, HiddenForTheDeadAndOnceTheBattleIsDecided) {
    battle_test::CurrentBattle battle;
    UNIT& leader = battle.FieldArmed(0, 1, PackedCell{1, 1});
    leader.param.unitId = 1;
    leader.param.templateMarker = 0;
    UNIT& foe = battle.FieldArmed(1, 2, PackedCell{2, 1});
    Battle& b = *battle;
    EXPECT_TRUE(ShouldShowStatusMark(foe, b)); // end checks not armed
    b.endCondition = 1;
    EXPECT_TRUE(ShouldShowStatusMark(foe, b));
    foe.inUse = 0; // won
    EXPECT_FALSE(ShouldShowStatusMark(leader, b));
    foe.inUse = 1;
    leader.param.withdrawn = 2; // the leader off the field without lives: lost
    EXPECT_FALSE(ShouldShowStatusMark(foe, b));
    UNIT& other = battle.FieldArmed(2, 1, PackedCell{0, 1});
    EXPECT_FALSE(ShouldShowStatusMark(foe, b));
    leader.param.templateMarker = 1; // a life left keeps the battle going
    EXPECT_TRUE(ShouldShowStatusMark(foe, b));
    g_battleSetupRecord.snapshot.leaderRule = 1; // unless the entry counts the fall anyway
    EXPECT_FALSE(ShouldShowStatusMark(foe, b));
    g_battleSetupRecord.snapshot.leaderRule = 0;
    other.perform = GetPerform(PerformDead);
    EXPECT_FALSE(ShouldShowStatusMark(other, b));
    other.perform = nullptr;
}

} // namespace
