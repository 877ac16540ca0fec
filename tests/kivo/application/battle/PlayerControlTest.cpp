#include <gtest/gtest.h>

#include <memory>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/PlayerControlJobs.h"
#include "kivo/framework/MenuInputState.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;
namespace Button = Kivo::Framework::MenuButton;

namespace {

// The player's unit (slot 0) at (1, 1) with a one-cell weapon and a move of 4, and an enemy
// (slot 1) at (4, 1), on a flat 8 x 8 map; the camera is skipped. A player turn runs from its
// root job with one frame's menu input at a time.
class PlayerControlTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle_test::WriteOneCellWeaponData(w);
        auto& classes = w.table(16, 128);
        classes.ensureRows(4);
        classes.setU8(0, 86, 4);         // move 4
        auto& terrain = w.table(28, 32); // every cell costs 1 to enter
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->cameraSkip = 1;
        battle->noCamera = 1;
        actor = &Place(0, 1, PackedCell{1, 1});
        enemy = &Place(1, 2, PackedCell{4, 1});
        lane = &battle->lanes[0];
        lane->Begin(actor, battle.get());
        battle->actingUnit = actor;
        battle->cursorCell = actor->cell;
        battle->controlFlags = ControlBit::FacingAfterAction; // as a turn starts
        root = BattleStateJob::Create<UserControlRootJob>(battle.get(), lane);
    }
    void TearDown() override {
        delete root;
        Kivo::Framework::g_menuInputState = Kivo::Framework::MenuInputState{};
        battle_test::BattleTest::TearDown();
    }
    UNIT& Place(int slot, int side, PackedCell cell) {
        UNIT& u = battle.Field(slot, side);
        u.param.derived[0] = u.param.pool0 = 100;
        u.param.derived[1] = u.param.pool1 = 50;
        u.param.equipment.itemIds[0] = 3;
        u.SetGridPosition(cell);
        u.SetPerform(PerformIdle, nullptr);
        battle->objects.Add(&u);
        return u;
    }
    // One frame with `buttons` just pressed.
    void Frame(u32 buttons = 0) {
        Kivo::Framework::g_menuInputState = Kivo::Framework::MenuInputState{};
        Kivo::Framework::g_menuInputState.trigger = buttons;
        battle->grid.Rebuild(battle->objects);
        root->Update();
        for (UNIT& u : battle->units)
            if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
    }
    // Quiet frames until `done` holds (at most `limit`); answers whether it did.
    template <class F> bool Until(F done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    bool InRow(i32 row) {
        const BattleControlMode* m = GetBattleControlMode(row);
        const BattleControlMode& c = battle->controlMode;
        return m != nullptr && c.w0 == m->w0 && c.w1 == m->w1 && c.w2 == m->w2 && c.w3 == m->w3 && c.w4 == m->w4 &&
               c.w5 == m->w5 && c.b0 == m->b0 && c.b1 == m->b1;
    }
    bool MenuOpen() { return battle->player.menu.state == 0; }
    // Opens the command menu on the first frames and picks item `index`.
    void Pick(int index) {
        ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
        // The command root takes input two frames after it resumes.
        for (int i = 0; i < 6; ++i)
            Frame();
        // The menu keeps its highlighted item: step down from it to `index`.
        const BattleCommandMenu& menu = battle->player.menu;
        while (menu.cursor != index)
            Frame(Button::Down);
        Frame(Button::Decide);
    }
    void MoveTo(int dx) {
        Pick(0); // move
        ASSERT_TRUE(Until([&] { return InRow(6); }));
        for (int i = 0; i < dx; ++i)
            Frame(Button::Right);
        Frame(Button::Decide);
        ASSERT_TRUE(Until([&] { return actor->IsStateIdle() && MenuOpen() && InRow(5); }));
        for (int i = 0; i < 6; ++i)
            Frame();
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* enemy = nullptr;
    TurnContext* lane = nullptr;
    UserControlRootJob* root = nullptr;
};

TEST_F(PlayerControlTest, AScriptedTurnMovesAttacksAndEndsFacingTheChosenWay) {
    MoveTo(2);
    EXPECT_EQ(actor->cell, (PackedCell{3, 1}));
    EXPECT_EQ(battle->moveUndoCount, 1);
    ASSERT_EQ(battle->player.menu.count, 2); // attack and wait: the move is used

    Pick(0); // attack
    ASSERT_TRUE(Until([&] { return InRow(8); }));
    Frame(Button::Right); // onto the enemy
    EXPECT_EQ(battle->cursorCell, (PackedCell{4, 1}));
    Frame(Button::Decide);
    // The action runs, and a turn that moved and acted goes on to its facing.
    ASSERT_TRUE(Until([&] { return InRow(16); }));
    const ActionEvaluation& e = lane->action.run.evaluation;
    ASSERT_EQ(e.resultCount, 1);
    EXPECT_EQ(e.results[0].hitPending, 0); // the hit landed and was applied
    EXPECT_EQ(e.results[0].entries[0].used, 0);
    EXPECT_EQ(enemy->lastAttacker, 0);
    EXPECT_EQ(battle->controlFlags & ControlBit::Acted, ControlBit::Acted);

    Frame(Button::Down);
    EXPECT_EQ(actor->facing, 1);
    Frame(Button::Decide);
    EXPECT_EQ(lane->turnDone, 1);
    Frame();
    EXPECT_TRUE(root->IsFinished());
    EXPECT_EQ(actor->facing, 1);
    EXPECT_EQ(actor->cell, (PackedCell{3, 1}));
}

TEST_F(PlayerControlTest, EveryCancelGoesBackOneStage) {
    // Move selection -> the command menu, nothing moved and nothing taken back.
    actor->SetDirection(2);
    const u32 random = battle->random;
    Pick(0);
    ASSERT_TRUE(Until([&] { return InRow(6); }));
    Frame(Button::Right);
    Frame(Button::Cancel);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_EQ(actor->cell, (PackedCell{1, 1}));
    EXPECT_EQ(battle->cursorCell, actor->cell);
    EXPECT_EQ(actor->facing, 2) << "no saved move to take back";
    EXPECT_EQ(battle->random, random);

    // The menu after a move -> back into move selection with the move taken back.
    MoveTo(1);
    EXPECT_EQ(actor->cell, (PackedCell{2, 1}));
    Frame(Button::Cancel);
    ASSERT_TRUE(Until([&] { return InRow(6); }));
    EXPECT_EQ(actor->cell, (PackedCell{1, 1}));
    EXPECT_EQ(battle->moveUndoCount, 0);
    EXPECT_EQ(battle->controlFlags & ControlBit::Moved, 0);
    Frame(Button::Cancel); // and from there back to the menu
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));

    // Target selection -> the command menu.
    Pick(1);
    ASSERT_TRUE(Until([&] { return InRow(8); }));
    Frame(Button::Cancel);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_EQ(battle->cursorCell, actor->cell);
    EXPECT_EQ(battle->controlFlags & ControlBit::Acted, 0);

    // Facing selection -> the command menu, the facing it began with.
    actor->SetDirection(3);
    Pick(2); // wait
    ASSERT_TRUE(Until([&] { return InRow(16); }));
    Frame(Button::Left);
    EXPECT_EQ(actor->facing, 2);
    Frame(Button::Cancel);
    EXPECT_EQ(actor->facing, 3);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));

    // The command menu itself -> free mode; decide on the unit opens it again.
    for (int i = 0; i < 6; ++i)
        Frame();
    Frame(Button::Cancel);
    ASSERT_TRUE(Until([&] { return !MenuOpen() && InRow(4); }));
    EXPECT_FALSE(root->IsFinished());
    Frame(Button::Decide);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_EQ(lane->turnDone, 0);
}

} // namespace
