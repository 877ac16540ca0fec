#include <gtest/gtest.h>

#include <memory>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ControlHandlers.h"
#include "kivo/application/battle/EffectCamera.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/job/BattleControlMode.h"
#include "kivo/application/battle/job/PlayerControlJobs.h"
#include "kivo/application/battleflow/BattleCommandMenus.h"
#include "kivo/application/battlemenu/BattleCommandMain.h"
#include "kivo/application/battlemenu/ContextMenu.h"
#include "kivo/application/menu/MenuCommand.h"
#include "kivo/application/menu/MenuHelp.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/MenuListTable.h"
#include "ks/memory/MemoryArea.h"
#include "support/RegisteredPool.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;
namespace Button = Kivo::Framework::MenuButton;

namespace {

// The player's unit (slot 0) at (1, 1) with a one-cell weapon and a move of 4, and an enemy
// (slot 1) at (4, 1), on a flat 8 x 8 map; the camera is skipped. A player turn runs from its
// root job with one frame's menu input at a time, its commands taken from the battle command
// panel over the real menu system.
class PlayerControlTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedPool = ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool;
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = pool.get();
        Kivo::Framework::InitMenuSystem();
        Kivo::Framework::CreateMenuCursor(nullptr);
        MenuHelp::CreateAll();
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
        DestroyBattleCommandMenus();
        Kivo::Framework::g_menuInputState = Kivo::Framework::MenuInputState{};
        MenuHelp::DestroyAll();
        Kivo::Framework::DestroyMenuCursor();
        Kivo::Framework::ShutdownMenuSystem();
        ks::memory::GetMemoryAreaTable()[Ov::Memory::MS_MENU].pool = savedPool;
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
        Kivo::Framework::UpdateMenuLayer(0, true, false);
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
    bool MenuOpen() {
        return g_contextMenu != nullptr && g_contextMenu->state == ContextMenu::StateOpen &&
               g_battleCommandMain != nullptr &&
               g_battleCommandMain->openState == Kivo::Framework::MenuCommandPanel::Active;
    }
    bool Lists(i16 command) { return g_battleCommandMain->FindEntryByCommand(command).index >= 0; }
    // Waits for the command panel and lets the command root take input (two frames after it
    // resumes).
    void AwaitMenu() {
        ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
        for (int i = 0; i < 6; ++i)
            Frame();
        ASSERT_TRUE(MenuOpen());
    }
    // Decides `command` on the panel, as its buttons do.
    void Pick(i16 command) {
        AwaitMenu();
        const Kivo::Framework::PanelCursor at = g_battleCommandMain->FindEntryByCommand(command);
        ASSERT_GE(at.index, 0) << "command " << command << " is not on the panel";
        g_battleCommandMain->SetCursorMemory(at, false); // the cells' cursor goes there first
        g_battleCommandMain->DecideEntry(at);
        Frame();
    }
    // A command the panel's sub panel decides (skills, items): left in the panel's decided
    // record, which the controller polls.
    void PickFromSubPanel(i16 command, i16 first, i32 second) {
        AwaitMenu();
        g_battleCommandMain->CloseNow();
        g_battleCommandMain->decided = CommandRef{command, first, second};
        g_battleCommandMain->state = BattleCommandMain::StateDecided;
        g_contextMenu->PollDecided();
        Frame();
    }
    void MoveTo(int dx) {
        Pick(BattleCommand::Move);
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
    kivo::test::RegisteredPool pool{8u << 20, "player control test"};
    ks::memory::MemoryPool* savedPool = nullptr;
};

TEST_F(PlayerControlTest, AScriptedTurnMovesAttacksAndEndsFacingTheChosenWay) {
    MoveTo(2);
    EXPECT_EQ(actor->cell, (PackedCell{3, 1}));
    EXPECT_EQ(battle->moveUndoCount, 1);
    // The move is used: taking it back stands in its place.
    EXPECT_FALSE(Lists(BattleCommand::Move));
    EXPECT_TRUE(Lists(BattleCommand::Return));
    EXPECT_TRUE(Lists(BattleCommand::Wait));
    // Neither the turn nor its move keeps the battle's menus shut.
    EXPECT_FALSE(battle->ActingContextRunning());

    PickFromSubPanel(21, 3, 0); // the weapon's attack
    ASSERT_TRUE(Until([&] { return InRow(8); }));
    Frame(Button::Right); // onto the enemy
    EXPECT_EQ(battle->cursorCell, (PackedCell{4, 1}));
    EXPECT_FALSE(battle->ActingContextRunning()) << "aiming commits nothing";
    Frame(Button::Decide);
    // The committed action runs until its end, and a turn that moved and acted goes on to its
    // facing.
    EXPECT_TRUE(battle->ActingContextRunning());
    ASSERT_TRUE(Until([&] { return InRow(16); }));
    EXPECT_FALSE(battle->ActingContextRunning());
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

// While the move is chosen the battle's focus pairs hold the point between the unit and the
// cursor (less the 4.5 the camera-focus hook adds to x and z), so an effect's focus aims there.
TEST_F(PlayerControlTest, TheFocusPairsHoldTheCellsDuringTheMoveSelection) {
    for (f32& v : g_battleFocusPairs)
        v = 0.0f;
    Pick(BattleCommand::Move);
    ASSERT_TRUE(Until([&] { return InRow(6); }));
    Frame(Button::Right);
    Frame(Button::Right);
    const Vec4 unit = GridToWorld(actor->cell.x, actor->cell.y);
    const Vec4 cursor = GridToWorld(battle->cursorCell.x, battle->cursorCell.y);
    ASSERT_NE(battle->cursorCell, actor->cell);
    EXPECT_FLOAT_EQ(g_battleFocusPairs[0] + 4.5f, (unit.x + cursor.x) * 0.5f);
    EXPECT_FLOAT_EQ(g_battleFocusPairs[1], (unit.y + cursor.y) * 0.5f);
    EXPECT_FLOAT_EQ(g_battleFocusPairs[2] + 4.5f, (unit.z + cursor.z) * 0.5f);
    EXPECT_EQ(g_battleFocusPairs[3], 1.0f);
}

TEST_F(PlayerControlTest, EveryCancelGoesBackOneStage) {
    // Move selection -> the command menu, nothing moved and nothing taken back.
    actor->SetDirection(2);
    const u32 random = battle->random;
    Pick(BattleCommand::Move);
    ASSERT_TRUE(Until([&] { return InRow(6); }));
    EXPECT_FALSE(MenuOpen());
    Frame(Button::Right);
    Frame(Button::Cancel);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_EQ(actor->cell, (PackedCell{1, 1}));
    EXPECT_EQ(battle->cursorCell, actor->cell);
    EXPECT_EQ(actor->facing, 2) << "no saved move to take back";
    EXPECT_EQ(battle->random, random);

    // The menu after a move: its cancel takes the move back and opens the menu on the move.
    MoveTo(1);
    EXPECT_EQ(actor->cell, (PackedCell{2, 1}));
    g_battleCommandMain->CancelInput();
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5) && Lists(BattleCommand::Move); }));
    EXPECT_EQ(actor->cell, (PackedCell{1, 1}));
    EXPECT_EQ(battle->moveUndoCount, 0);
    EXPECT_EQ(battle->controlFlags & ControlBit::Moved, 0);
    EXPECT_EQ(g_battleCommandMain->cursor, g_battleCommandMain->FindEntryByCommand(BattleCommand::Move));

    // Target selection -> the command menu.
    PickFromSubPanel(21, 3, 0);
    ASSERT_TRUE(Until([&] { return InRow(8); }));
    Frame(Button::Cancel);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_EQ(battle->cursorCell, actor->cell);
    EXPECT_EQ(battle->controlFlags & ControlBit::Acted, 0);

    // Facing selection -> the command menu, the facing it began with.
    actor->SetDirection(3);
    Pick(BattleCommand::Wait);
    ASSERT_TRUE(Until([&] { return InRow(16); }));
    Frame(Button::Left);
    EXPECT_EQ(actor->facing, 2);
    Frame(Button::Cancel);
    EXPECT_EQ(actor->facing, 3);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));

    // The command menu itself -> free mode; decide on the unit opens it again.
    AwaitMenu();
    g_battleCommandMain->CancelInput();
    ASSERT_TRUE(Until([&] { return !IsCommandMenuBusy() && InRow(4); }));
    EXPECT_FALSE(root->IsFinished());
    Frame(Button::Decide);
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_EQ(lane->turnDone, 0);
}

TEST_F(PlayerControlTest, CommandsNotYetAvailableGiveThePanelBack) {
    // The battle menu root of command 15 is not built: the panel opens again on it.
    Pick(BattleCommand::Attack);
    EXPECT_FALSE(root->IsFinished());
    ASSERT_TRUE(Until([&] { return MenuOpen() && InRow(5); }));
    EXPECT_TRUE(Lists(BattleCommand::Attack));
    EXPECT_EQ(battle->player.decision.command, 0) << "taken on the frame it came";
    // The turn goes on from there.
    Pick(BattleCommand::Move);
    ASSERT_TRUE(Until([&] { return InRow(6); }));
}

TEST_F(PlayerControlTest, APanelGivenBackKeepsItsCursorOnTheCommand) {
    // The panel's row of cells moves its cursor and chooses the cell under it, as the pad does.
    auto padTo = [&](int cell) {
        ASSERT_FALSE(g_battleCommandMain->categories.empty());
        if (Kivo::Framework::MenuListTable* t = g_battleCommandMain->categories[0].listTable)
            t->SetCursorImmediate(cell, false);
        g_battleCommandMain->categoryCursors[0] = cell;
        Frame();
    };
    auto padDecide = [&] {
        ASSERT_TRUE(g_battleCommandMain->DecideShownCell(g_battleCommandMain->categoryCursors[0], 0, false));
        Frame();
    };
    AwaitMenu();
    const int attack = g_battleCommandMain->FindEntryByCommand(BattleCommand::Attack).index;
    ASSERT_GT(attack, 0);
    padTo(attack);
    EXPECT_EQ(g_battleCommandMain->cursor.index, attack);
    padDecide();
    EXPECT_EQ(battle->player.decision.command, BattleCommand::Attack);
    // Not available yet: the panel comes back with its cursor, and its rows' cursor, on it.
    AwaitMenu();
    EXPECT_EQ(g_battleCommandMain->cursor.index, attack);
    EXPECT_EQ(g_battleCommandMain->categoryCursors[0], attack);
    padDecide();
    EXPECT_EQ(battle->player.decision.command, BattleCommand::Attack);
    // One row down from there is the next command: the wait.
    AwaitMenu();
    padTo(attack + 1);
    EXPECT_EQ(g_battleCommandMain->cursor.index, attack + 1);
    padDecide();
    EXPECT_EQ(battle->player.decision.command, BattleCommand::Wait);
}

TEST_F(PlayerControlTest, OtherUnitsAndFacingStepsOpenNoPanel) {
    // Facing step: the menu is not asked for.
    battle->controlFlags = ControlBit::Moved | ControlBit::Acted | ControlBit::FacingAfterAction;
    EXPECT_EQ(CommandMenuDecision(*battle, false), ControlCode::ChooseFacing);
    EXPECT_FALSE(IsCommandMenuBusy());
    // A unit under the computer's control gets no panel.
    battle->controlFlags = 0;
    battle->actingUnit = enemy;
    enemy->param.blockCHead = 1;
    EXPECT_EQ(CommandMenuDecision(*battle, false), ControlCode::MenuOpened);
    EXPECT_FALSE(IsCommandMenuBusy());
}

} // namespace
