#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/ai/AiBackgroundThink.h"
#include "kivo/application/ai/AiBehaviourRules.h"
#include "kivo/application/ai/AiThinkContext.h"
#include "kivo/application/battle/ActionOutcome.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BuffCards.h"
#include "kivo/application/battle/BattleSetup.h"
#include "kivo/application/battle/MoveSearch.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/TurnReplay.h"
#include "kivo/application/battle/UnitQueries.h"
#include "kivo/application/battle/job/AiControlJobs.h"
#include "kivo/application/battle/job/FrontlineJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/data/BATTLE_DATA_MANAGER.h"
#include "kivo/application/unit/UnitParam.h"
#include "kivo/application/unit/UnitStatRules.h"
#include "ov/threading/KestoThreadManager.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

// A flat 8 x 8 map, every unit holding item 3 (a one-cell weapon) with a move of 4. Computer
// units have AI type 1, whose parameter row favours damage and closing in. The think runs on
// background-task slot 0 of real slots; the camera is skipped.
class AiControlTest : public battle_test::BattleTest {
protected:
    static constexpr u16 SelfItem = 4;
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        battle_test::WriteOneCellWeaponData(w, 20);
        auto& classes = w.table(16, 128);
        classes.ensureRows(4);
        classes.setU8(0, 86, 5);
        auto& terrain = w.table(28, 32);
        terrain.ensureRows(4);
        for (u32 kind = 1; kind <= 6; ++kind)
            terrain.setU8(0, kind, 1);
        auto& items = w.table(13, 152);
        items.setU8(3, 19, 1); // a second strike of power 30 that always lands
        items.setU8(3, 21, 100);
        items.setU8(3, 22, 3);
        items.setU8(3, 23, 30);
        auto& matrix = w.table(53, 8);
        matrix.ensureRows(4);
        matrix.setU8(0, 0, 1);
        auto& params = w.table(BATTLE_DATA_MANAGER::CatalogueWords[AiTable::params - 1], 100);
        params.ensureRows(100);
        for (u32 row : {1u, 7u}) {
            params.setI16(row, 2, 100); // damage
            params.setI16(row, 8, 50);  // defeat
            params.setI16(row, 42, 10); // toward the enemy
            params.setI16(row, 40, 5);  // keep moves in hand
        }
        auto& actions = w.table(18, 180);
        actions.setU8(SelfItem, 0, 6); // range type 6: the user's own cell
        actions.setU8(SelfItem, 1, 1);
        actions.setU8(SelfItem, 2, 1);
        LoadGameData(w);
        ResetAiThinkContext(g_aiThinkContext);
        ASSERT_TRUE(CreateBackgroundTasks());
        Map(*battle);
        Map(battle.Scratch());
    }
    void TearDown() override {
        CancelAiThink(g_aiThinkContext);
        DestroyBackgroundTasks();
        ResetAiThinkContext(g_aiThinkContext);
        battle_test::BattleTest::TearDown();
    }
    static void Map(Battle& b) {
        b.mapSize = 8 | (8 << 8);
        b.grid.Clear();
        b.grid.size = b.mapSize;
        b.cameraSkip = 1;
        b.noCamera = 1;
    }
    static UNIT& Place(CurrentBattle& cb, int slot, int side, PackedCell cell, bool computer, u16 hp = 100) {
        UNIT& u = cb.Field(slot, side);
        u.param.derived[0] = u.param.pool0 = hp;
        u.param.derived[1] = u.param.pool1 = 50;
        u.param.equipment.itemIds[0] = 3;
        u.param.blockCHead = computer ? 1 : 0; // the turn flow's test
        u.aiBlock[0] = computer ? 1 : 0;       // the think's AI type
        u.SetGridPosition(cell);
        u.SetPerform(PerformIdle, nullptr);
        cb->objects.Add(&u);
        return u;
    }
    UNIT& Place(int slot, int side, PackedCell cell, bool computer, u16 hp = 100) {
        return Place(battle, slot, side, cell, computer, hp);
    }
    // One frame; a think or frontline analysis still running is given the time a frame would
    // have (and more, so the number of frames does not depend on the machine's speed).
    static void Frame(Battle& b, BattleStateJob& root) {
        for (int i = 0; i < 10000 && (IsAiThinkBusy(g_aiThinkContext) || !IsBackgroundTaskDone(FrontlineTaskSlot)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        b.grid.Rebuild(b.objects);
        root.Update();
        for (UNIT& u : b.units)
            if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
    }
    void Frame(BattleStateJob& root) { Frame(*battle, root); }
    // What the battle records hold that a turn can change.
    static u64 Digest(const Battle& b) {
        u64 h = 1469598103934665603ull;
        auto mix = [&](u64 v) { h = (h ^ v) * 1099511628211ull; };
        mix(b.random);
        mix(b.turnCounter);
        mix(b.totalTicks);
        for (const UNIT& u : b.units) {
            mix(u.inUse);
            mix(u.cell.Packed());
            mix(u.facing);
            mix(u.param.pool0);
            mix(u.param.pool1);
            mix(u.param.withdrawn);
            for (u8 v : u.aiMemory)
                mix(v);
            for (u8 v : u.param.status.bytes)
                mix(v);
        }
        return h;
    }
    u64 Digest() { return Digest(*battle); }
    // The think's output as a think for `actor` would leave it.
    static void SetThinkOutput(u8 actor, std::initializer_list<ACTION_REF> steps, PackedCell moveCell,
                               PackedCell targetCell) {
        AiCommand& c = g_aiThinkContext.output.command;
        ClearUnitWork(c);
        c.actor = actor;
        for (const ACTION_REF& step : steps)
            c.steps[c.stepCount++] = step;
        c.moveCell = moveCell;
        c.targetCell = targetCell;
    }
    static ACTION_REF Step(u8 kind, u16 id = 0) {
        ACTION_REF r{};
        r.Set(kind, id, 0);
        return r;
    }
    // As the turn's wait for the think does (a cancel would forget whose think it was).
    static void WaitForThink() {
        for (int i = 0; i < 10000 && IsAiThinkBusy(g_aiThinkContext); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Runs a computer turn of `actor` (its think already written) to its end.
    bool PlayTurn(UNIT& actor, TurnContext& lane, int frames = 400) {
        lane.Begin(&actor, battle.get());
        AIControlRootJob root(battle.get(), &lane);
        // A composite reads as finished until its first update has pushed its children.
        for (int i = 0; i < frames && (i == 0 || !root.IsFinished()); ++i)
            Frame(root);
        return root.IsFinished();
    }

    GameDataWriter w;
    CurrentBattle battle;
    Ov::Threading::Kesto::KestoThreadManager threads;
};

TEST_F(AiControlTest, AComputerTurnIsThoughtInTheBackgroundAndPlayedAsJobs) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    UNIT& enemy = Place(1, 1, PackedCell{4, 1}, false);
    actor.SetDirection(2);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&actor, battle.get());
    BeginUnitTurn(*battle, actor);
    ASSERT_EQ(battle->computerControlled, 1);
    BattleStateCompositeJob turn;
    turn.Push(BattleStateJob::Create<KickAiJob>(battle.get(), &actor));
    turn.Push(BattleStateJob::Create<AIControlRootJob>(battle.get(), &lane));

    Frame(turn);
    // The kick posted the think to slot 0's thread.
    EXPECT_TRUE(g_backgroundTaskSlots->threads[AiThinkTaskSlot]->IsStarted());
    EXPECT_EQ(g_aiThinkContext.unitSlot, 0);
    for (int i = 0; i < 2000 && !turn.IsFinished(); ++i)
        Frame(turn);
    ASSERT_TRUE(turn.IsFinished());
    EXPECT_FALSE(IsAiThinkBusy(g_aiThinkContext));

    // Move, attack, end: the unit closed in, struck the enemy and faces it.
    const AiCommand& c = lane.aiCommand;
    EXPECT_EQ(lane.commandReceived, 1);
    EXPECT_EQ(c.actor, 0);
    ASSERT_EQ(c.stepCount, 3);
    EXPECT_EQ(c.steps[0].kind, 1);
    EXPECT_EQ(c.steps[1].kind, 2);
    EXPECT_EQ(c.steps[2].kind, 6);
    EXPECT_EQ(battle->currentCommand.stepCount, 3);
    EXPECT_EQ(actor.cell, (PackedCell{3, 1}));
    EXPECT_EQ(c.targetCell, enemy.cell);
    EXPECT_EQ(enemy.lastAttacker, 0);
    EXPECT_LT(enemy.param.pool0, 100);
    EXPECT_EQ(actor.facing, 0);
    EXPECT_EQ(lane.turnDone, 1);
    EXPECT_EQ(battle->moveUndoCount, 1);
}

TEST_F(AiControlTest, ATurnIsRecordedAsTheCommandThatReplaysIt) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    UNIT& enemy = Place(1, 1, PackedCell{4, 1}, false);
    actor.SetDirection(2);
    battle->grid.Rebuild(battle->objects);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&actor, battle.get());
    BeginUnitTurn(*battle, actor);
    // The turn's start, kept as a rewind would find it (the think's scratch record plays the
    // turn ahead of time, so the copy is one of its own).
    auto start = std::make_unique<Battle>();
    start->index = 2;
    ASSERT_TRUE(InitAiThinkContext(start.get(), battle.get()));
    BattleStateCompositeJob turn;
    turn.Push(BattleStateJob::Create<KickAiJob>(battle.get(), &actor));
    turn.Push(BattleStateJob::Create<AIControlRootJob>(battle.get(), &lane));
    for (int i = 0; i < 2000 && (i == 0 || !turn.IsFinished()); ++i)
        Frame(turn);
    ASSERT_TRUE(turn.IsFinished());
    ASSERT_EQ(lane.aiCommand.stepCount, 3);
    ASSERT_LT(enemy.param.pool0, 100);

    AiCommand computer;
    RecordTurnCommand(*battle, lane, computer);
    EXPECT_EQ(std::memcmp(&computer, &lane.aiCommand, sizeof computer), 0);

    // The same turn as the player's control leaves it: its log, its decided command, no think.
    TurnContext player;
    player.Begin(&actor, battle.get());
    player.turnLog = lane.turnLog;
    player.command.action = lane.aiCommand.steps[1];
    player.command.target = lane.aiCommand.targetCell;
    AiCommand recorded;
    RecordTurnCommand(*battle, player, recorded);
    ASSERT_EQ(recorded.stepCount, 3);
    EXPECT_EQ(recorded.actor, 0);
    EXPECT_EQ(recorded.target, 1);
    EXPECT_EQ(recorded.steps[0].kind, 1);
    EXPECT_EQ(recorded.steps[1].kind, lane.aiCommand.steps[1].kind);
    EXPECT_EQ(recorded.steps[1].id, lane.aiCommand.steps[1].id);
    EXPECT_EQ(recorded.steps[2].kind, 6);
    EXPECT_EQ(recorded.moveCell, actor.cell);
    EXPECT_EQ(recorded.targetCell, enemy.cell);
    EXPECT_EQ(recorded.facing, actor.facing);

    // Replayed on the turn's start, the record leaves the units as the turn did.
    start->grid.Rebuild(start->objects);
    ReplayTurn(*start, &start->units[0], recorded, nullptr, &start->random);
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(start->units[slot].cell, battle->units[slot].cell);
        EXPECT_EQ(start->units[slot].facing, battle->units[slot].facing);
        EXPECT_EQ(start->units[slot].param.pool0, battle->units[slot].param.pool0);
    }

    // A player turn without a move or an action records its end step alone, at its cell.
    TurnContext idle;
    idle.Begin(&actor, battle.get());
    battle->turnStartCell = actor.cell;
    RecordTurnCommand(*battle, idle, recorded);
    ASSERT_EQ(recorded.stepCount, 1);
    EXPECT_EQ(recorded.steps[0].kind, 6);
    EXPECT_EQ(recorded.target, 30);
}

// A turn played, then rewound to the moment saved at its start and replayed from its record,
// leaves the battle as the turn did.
TEST_F(AiControlTest, ARewoundTurnReplaysToTheSameBattle) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 1, PackedCell{4, 1}, false);
    actor.SetDirection(2);
    battle->grid.Rebuild(battle->objects);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&actor, battle.get());
    BeginUnitTurn(*battle, actor);
    auto saved = std::make_unique<FortuneRingSnapshotRecord>();
    CaptureBattleState(*battle, *saved);
    ASSERT_TRUE(InitAiThinkContext(&battle.Scratch(), battle.get()));
    BattleStateCompositeJob turn;
    turn.Push(BattleStateJob::Create<KickAiJob>(battle.get(), &actor));
    turn.Push(BattleStateJob::Create<AIControlRootJob>(battle.get(), &lane));
    for (int i = 0; i < 2000 && (i == 0 || !turn.IsFinished()); ++i)
        Frame(turn);
    ASSERT_TRUE(turn.IsFinished());
    ASSERT_EQ(lane.aiCommand.stepCount, 3);
    AiCommand recorded;
    RecordTurnCommand(*battle, lane, recorded);
    struct UnitDigest {
        PackedCell cell;
        u8 facing;
        u16 hp, mp;
        bool operator==(const UnitDigest&) const = default;
    };
    auto digest = [&] {
        std::vector<UnitDigest> d;
        for (int slot : {0, 1}) {
            const UNIT& u = battle->units[slot];
            d.push_back({u.cell, u.facing, u.param.pool0, u.param.pool1});
        }
        return d;
    };
    const std::vector<UnitDigest> played = digest();
    ASSERT_LT(played[1].hp, 100) << "the turn struck";

    RestoreBattleState(*battle, *saved);
    EXPECT_EQ(battle->units[0].cell, (PackedCell{1, 1})) << "the rewind is back at the turn's start";
    EXPECT_EQ(battle->units[1].param.pool0, 100);
    battle->grid.Rebuild(battle->objects);
    ReplayTurn(*battle, &battle->units[0], recorded, nullptr, &battle->random);
    EXPECT_EQ(digest(), played);
}

TEST_F(AiControlTest, ACommandOfZeroStepsOrAnotherUnitsPlaysNothing) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 1, PackedCell{4, 1}, false);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&actor, battle.get());
    // No think was asked for slot 0: the output belongs to nobody.
    AIControlRootJob* root = BattleStateJob::Create<AIControlRootJob>(battle.get(), &lane);
    for (int i = 0; i < 100 && !root->IsFinished(); ++i)
        Frame(*root);
    EXPECT_TRUE(root->IsFinished());
    EXPECT_EQ(lane.aiCommand.stepCount, 0);
    EXPECT_EQ(actor.cell, (PackedCell{1, 1}));
    delete root;
}

TEST_F(AiControlTest, ACancelledThinkLeavesTheLiveBattleUntouched) {
    Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 1, PackedCell{4, 1}, false);
    Place(2, 1, PackedCell{6, 5}, false);
    const u64 before = Digest();
    const i32 counter = g_aiThinkContext.output.counter;

    RestartAiThink(0);
    CancelAiThink(g_aiThinkContext);
    EXPECT_FALSE(IsAiThinkBusy(g_aiThinkContext));
    // Turn preparation analysed the frontline on the scratch copy only.
    EXPECT_GT(battle.Scratch().frontline.count, 0);
    EXPECT_EQ(battle->frontline.count, 0);
    EXPECT_EQ(g_aiThinkContext.unit, nullptr);
    EXPECT_EQ(g_aiThinkContext.unitSlot, AiNoSlot);
    EXPECT_EQ(Digest(), before);

    // Two requests in a row: the second waits for the first, both write their command.
    RestartAiThink(0);
    RestartAiThink(0);
    CancelAiThink(g_aiThinkContext);
    EXPECT_EQ(g_aiThinkContext.output.counter, counter + 3);
    EXPECT_EQ(Digest(), before);
    // The think moved and fought on the scratch copy only.
    EXPECT_EQ(battle->units[0].cell, (PackedCell{1, 1}));
    EXPECT_EQ(battle->units[1].param.pool0, 100);
}

// The think reads the battle it works on: the main thread rebuilding the live grid meanwhile,
// here into walls, changes nothing of what it decides.
TEST_F(AiControlTest, TheThinkReadsItsOwnGridWhileTheLiveOneChanges) {
    Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 1, PackedCell{4, 1}, false);
    battle->grid.Rebuild(battle->objects);
    RestartAiThink(0);
    WaitForThink();
    const AiCommand quiet = g_aiThinkContext.output.command;
    ASSERT_EQ(quiet.actor, 0);
    ASSERT_GT(quiet.stepCount, 1);

    MapTerrainTables walls;
    for (u32 i = 0; i < MapCellCount; ++i) {
        walls.heights[i] = static_cast<i16>(i % 2 == 0 ? 0 : 100);
        walls.attributes[i] = 5;
    }
    RestartAiThink(0);
    int writes = 0;
    while (IsAiThinkBusy(g_aiThinkContext) || writes == 0) {
        battle->grid.CopyTerrain(battle->mapSize, walls);
        battle->grid.Rebuild(battle->objects);
        ++writes;
    }
    const AiCommand& busy = g_aiThinkContext.output.command;
    EXPECT_EQ(busy.actor, quiet.actor);
    ASSERT_EQ(busy.stepCount, quiet.stepCount);
    for (int i = 0; i < quiet.stepCount; ++i)
        EXPECT_EQ(busy.steps[i].kind, quiet.steps[i].kind) << i;
    EXPECT_EQ(busy.moveCell, quiet.moveCell);
    EXPECT_EQ(busy.targetCell, quiet.targetCell);
    EXPECT_EQ(busy.facing, quiet.facing);
}

TEST_F(AiControlTest, TheSignatureFollowsUnitsAndTheRandomState) {
    UNIT& a = Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 1, PackedCell{4, 1}, false);
    const u32 s = CalcBattleSignature(*battle);
    a.SetGridPosition(PackedCell{2, 1});
    EXPECT_EQ(CalcBattleSignature(*battle), s + 1);
    a.SetGridPosition(PackedCell{1, 1});
    battle->random += 5;
    EXPECT_EQ(CalcBattleSignature(*battle), s + 5);
    a.param.withdrawn = 2; // a withdrawn unit counts for nothing
    EXPECT_NE(CalcBattleSignature(*battle), s + 5);
}

TEST_F(AiControlTest, ASelfActionWhoseMoveBecameAWaitIsAimedWhereTheUnitStands) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 2, PackedCell{3, 1}, true); // stands on the planned cell since the think
    // The think planned the move to (3, 1) and aimed the self action there.
    SetThinkOutput(0, {Step(1), Step(2, SelfItem), Step(6)}, PackedCell{3, 1}, PackedCell{3, 1});
    TurnContext& lane = battle->lanes[0];
    ASSERT_TRUE(PlayTurn(actor, lane));
    EXPECT_EQ(actor.cell, (PackedCell{1, 1}));
    EXPECT_EQ(lane.command.action.id, SelfItem);
    EXPECT_EQ(lane.command.target, actor.cell);
    EXPECT_EQ(battle->executing, 1); // the action started: its target passed the check again
    EXPECT_EQ(lane.turnDone, 1);
}

TEST_F(AiControlTest, TheComputerTurnWaitsWhileActionsAreProhibitedAndALockOnlyKeepsItsRowOut) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    SetThinkOutput(0, {Step(6)}, actor.cell, PackedCell{0xFFFF, 0xFFFF});
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&actor, battle.get());
    AIControlRootJob root(battle.get(), &lane);
    battle->actionFlags = 0x03; // prohibited and locked
    battle->controlMode.b0 = 77;
    for (int i = 0; i < 60; ++i)
        Frame(root);
    EXPECT_FALSE(root.IsFinished());
    EXPECT_EQ(lane.commandReceived, 0);
    EXPECT_EQ(battle->controlMode.b0, 77); // the lock keeps its control row out
    // Still locked but no longer prohibited: the turn plays on without installing the root's row.
    battle->actionFlags = 0x01;
    for (int i = 0; i < 100 && lane.commandReceived == 0; ++i)
        Frame(root);
    EXPECT_EQ(lane.commandReceived, 1);
    battle->actionFlags = 0;
    for (int i = 0; i < 100 && !root.IsFinished(); ++i)
        Frame(root);
    EXPECT_TRUE(root.IsFinished());
    EXPECT_EQ(lane.turnDone, 1);
}

TEST_F(AiControlTest, ALaterMoveHasOnlyThePointsTheFirstLeft) {
    UNIT& actor = Place(0, 2, PackedCell{0, 1}, true);
    const i32 allowance = GetUnitMoveAllowance(actor);
    ASSERT_GE(allowance, 3);
    TurnContext& lane = battle->lanes[0];
    SetThinkOutput(0, {Step(1), Step(6)}, PackedCell{2, 1}, PackedCell{0xFFFF, 0xFFFF});
    ASSERT_TRUE(PlayTurn(actor, lane));
    ASSERT_EQ(actor.cell, (PackedCell{2, 1}));
    EXPECT_EQ(lane.moveLeft, allowance - 2);

    // A move step after a move: a cell it can enter below what is left, it walks to; one that
    // takes all that is left, it waits.
    struct Case {
        i32 left;
        PackedCell end;
    };
    for (const Case& k : {Case{3, PackedCell{4, 1}}, Case{2, PackedCell{2, 1}}}) {
        SCOPED_TRACE(k.left);
        actor.SetGridPosition(PackedCell{2, 1});
        SetThinkOutput(0, {Step(1), Step(6)}, PackedCell{4, 1}, PackedCell{0xFFFF, 0xFFFF});
        lane.Begin(&actor, battle.get());
        lane.moveLeft = k.left;
        AIControlRootJob root(battle.get(), &lane);
        for (int i = 0; i < 400 && (i == 0 || !root.IsFinished()); ++i)
            Frame(root);
        EXPECT_TRUE(root.IsFinished());
        EXPECT_EQ(actor.cell, k.end);
    }
}

TEST_F(AiControlTest, AThinkThatCannotStartLeavesNoCommandToReplay) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    Place(1, 1, PackedCell{4, 1}, false);
    RestartAiThink(0);
    CancelAiThink(g_aiThinkContext);
    ASSERT_EQ(g_aiThinkContext.output.command.actor, 0);
    ASSERT_GT(g_aiThinkContext.output.command.stepCount, 0);

    // No unit in the slot asked for: the last command goes.
    RequestAiThink(g_aiThinkContext, 30);
    CancelAiThink(g_aiThinkContext);
    EXPECT_EQ(g_aiThinkContext.output.command.actor, 30);
    EXPECT_EQ(g_aiThinkContext.output.command.stepCount, 0);

    // No battle records to think on.
    RestartAiThink(0);
    CancelAiThink(g_aiThinkContext);
    ASSERT_EQ(g_aiThinkContext.output.command.actor, 0);
    Battle* records = g_battleManager.battles;
    g_battleManager.battles = nullptr;
    RestartAiThink(0);
    g_battleManager.battles = records;
    EXPECT_EQ(g_aiThinkContext.output.command.stepCount, 0);
    TurnContext& lane = battle->lanes[0];
    ASSERT_TRUE(PlayTurn(actor, lane));
    EXPECT_EQ(actor.cell, (PackedCell{1, 1}));
    EXPECT_EQ(lane.aiCommand.stepCount, 0);
}

TEST_F(AiControlTest, ATurnStartThinksAgainOnlyWhenTheBattleChangedSinceTheThinkAhead) {
    UNIT& actor = Place(0, 2, PackedCell{1, 1}, true);
    UNIT& enemy = Place(1, 1, PackedCell{4, 1}, false);
    // The weather holds: a turn's preparation draws nothing for it.
    battle->ruleSetup.fixedWeather = 1;
    BeginUnitTurn(*battle, actor);
    ASSERT_EQ(battle->computerControlled, 1);
    // A think ahead for slot 0 on the battle as it stands.
    RestartAiThink(0);
    WaitForThink();
    const u32 counter = g_aiThinkContext.output.counter;
    struct Case {
        const char* what;
        i32 moveEnemyBy;
        u8 hold;
        u32 thinks; // new thinks the turn start asks for
    };
    const Case cases[] = {
        {"unchanged", 0, 0, 0},
        {"a unit moved one cell", 1, 0, 1},
        {"moved, but the check is held", 1, 1, 0},
    };
    u32 expected = counter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The think ahead's slot; the turn start's kick leaves a think for this unit alone.
        battle->thinkSlot = 0;
        KickAiThink(*battle, actor);
        WaitForThink();
        EXPECT_EQ(g_aiThinkContext.output.counter, expected);
        enemy.SetGridPosition(PackedCell{static_cast<u16>(enemy.cell.x + c.moveEnemyBy), 1});
        battle->thinkHold = c.hold;
        BattlePreATJob check(battle.get());
        check.Update();
        WaitForThink();
        expected += c.thinks;
        EXPECT_EQ(g_aiThinkContext.output.counter, expected);
        EXPECT_EQ(battle->thinkSlot, NoThinkSlot);
        EXPECT_EQ(battle->thinkHold, 0);
        // The new think was prepared on the battle as it now stands.
        if (c.thinks != 0) {
            EXPECT_EQ(g_aiThinkContext.battleSignature, CalcBattleSignature(*battle));
        }
    }
}

class AiBattleTest : public AiControlTest {
protected:
    static int AbleOnSide(const Battle& b, int side) {
        int n = 0;
        for (const UNIT& u : b.units)
            if (u.inUse != 0 && u.param.side == side && IsUnitAbleToAct(&u)) ++n;
        return n;
    }
    // Two computer sides of two units each fight on the turn loop of a fresh battle until one
    // side has nobody left able to act; answers the frames it took (0: not within the bound).
    static int Fight(u64& digest, int& turns) {
        CurrentBattle cb;
        Map(*cb);
        Map(cb.Scratch());
        Place(cb, 0, 1, PackedCell{0, 0}, true, 30);
        Place(cb, 1, 1, PackedCell{0, 2}, true, 30);
        Place(cb, 2, 2, PackedCell{7, 7}, true, 30);
        Place(cb, 3, 2, PackedCell{7, 5}, true, 30);
        cb->random = 12345;
        ResetBattleJobStack(*cb);
        for (int frame = 1; frame <= 60000; ++frame) {
            Frame(*cb, cb->jobRoot);
            if ((AbleOnSide(*cb, 1) == 0 || AbleOnSide(*cb, 2) == 0)) {
                CancelAiThink(g_aiThinkContext);
                digest = Digest(*cb);
                turns = cb->turnCounter;
                return frame;
            }
        }
        CancelAiThink(g_aiThinkContext);
        return 0;
    }
};

TEST_F(AiBattleTest, TwoComputerSidesFightToAnEndAndTheSameSeedEndsTheSameWay) {
    u64 first = 0;
    int turns = 0;
    const int frames = Fight(first, turns);
    ASSERT_GT(frames, 0);
    EXPECT_GT(turns, 2);
    u64 second = 0;
    int turnsAgain = 0;
    EXPECT_EQ(Fight(second, turnsAgain), frames);
    EXPECT_EQ(turnsAgain, turns);
    EXPECT_EQ(second, first);
}

// ---- Thinking ahead ----

class ThinkAheadTest : public AiControlTest {
protected:
    void SetUp() override {
        AiControlTest::SetUp();
        // Every unit's new wait is 40 ticks (its class's share of the equipment sum).
        w.table(16, 128).setU16(0, 64, 40);
        LoadGameData(w);
    }
    static void SetWait(UNIT& u, u16 wait) {
        u.param.equipSum = wait;
        u.param.equipSum2 = wait;
    }
    // The live turn order as the lane start runs it: one wait-time step, then the first due unit.
    UNIT* AdvanceLiveTurnOrder() {
        WaitList list;
        BuildWaitList(*battle, list);
        UpdateWtJob wt(battle.get(), list, &battle->random);
        for (int i = 0; i < 100 && (i == 0 || !wt.IsFinished()); ++i)
            Frame(wt);
        return ChooseNextActingUnit(*battle, &battle->random, battle->entryCells, battle->entryCellCount, nullptr);
    }
};

TEST_F(ThinkAheadTest, TheThinkAheadOfACommandIsTheThinkTheNextTurnWouldMake) {
    UNIT& a = Place(0, 2, PackedCell{1, 1}, true);
    UNIT& b = Place(1, 2, PackedCell{1, 6}, true);
    UNIT& p = Place(2, 1, PackedCell{4, 1}, false);
    SetWait(a, 0);
    SetWait(b, 10);
    SetWait(p, 60);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&a, battle.get());
    lane.random = 777;
    BeginUnitTurn(*battle, a);
    RestartAiThink(0);
    WaitForThink();
    ASSERT_EQ(g_aiThinkContext.output.command.actor, 0);
    ASSERT_GE(g_aiThinkContext.output.command.stepCount, 2);

    // The turn collects its command and thinks ahead for the next unit, b, while it plays.
    ASSERT_TRUE(PlayTurn(a, lane));
    EXPECT_EQ(battle->thinkSlot, 1);
    EXPECT_EQ(g_aiThinkContext.unitSlot, 1);
    WaitForThink();
    const AiCommand ahead = g_aiThinkContext.output.command;
    const u32 aheadCounter = g_aiThinkContext.output.counter;
    const u32 aheadSignature = g_aiThinkContext.battleSignature;
    EXPECT_EQ(ahead.actor, 1);
    // The live turn struck the player unit, as the replay did on the scratch battle.
    EXPECT_LT(p.param.pool0, 100);
    EXPECT_EQ(battle.Scratch().units[2].param.pool0, p.param.pool0);
    EXPECT_EQ(battle.Scratch().units[0].cell, a.cell);

    // The turn's end and the turn order bring b's turn; its start keeps the think ahead.
    SetWaitValue(a.param, CalcUnitEquipSum(a.param));
    ASSERT_EQ(AdvanceLiveTurnOrder(), &b);
    BeginUnitTurn(*battle, b);
    KickAiThink(*battle, b);
    BattlePreATJob check(battle.get());
    check.Update();
    WaitForThink();
    EXPECT_EQ(CalcBattleSignature(*battle), aheadSignature);
    EXPECT_EQ(g_aiThinkContext.output.counter, aheadCounter);

    // Thinking now, after the action, gives the same command.
    RestartAiThink(1);
    WaitForThink();
    EXPECT_EQ(std::memcmp(&g_aiThinkContext.output.command, &ahead, sizeof ahead), 0);
}

TEST_F(ThinkAheadTest, AThinkAheadCancelledMidWayLeavesTheLiveBattleUntouched) {
    UNIT& a = Place(0, 2, PackedCell{1, 1}, true);
    UNIT& b = Place(1, 2, PackedCell{1, 6}, true);
    UNIT& p = Place(2, 1, PackedCell{5, 1}, false);
    SetWait(a, 0);
    SetWait(b, 10);
    SetWait(p, 60);
    // A random buff card lies where the command moves the unit.
    DROP_ITEM& card = battle->dropItems[30];
    card.inUse = 1;
    card.displayKind = DropKind::Card;
    card.itemId = 15;
    card.cell = PackedCell{3, 1};
    BeginUnitTurn(*battle, a);
    SetThinkOutput(0, {Step(1), Step(6)}, PackedCell{3, 1}, PackedCell{0xFFFF, 0xFFFF});
    AiCommand command = g_aiThinkContext.output.command;
    command.facing = 1;
    const u64 before = Digest();
    const u32 random = battle->random;

    const u32 turnRandom = 4242;
    EXPECT_EQ(PrecedeThinking(*battle, 0, &command, nullptr, turnRandom), 1);
    CancelAiThink(g_aiThinkContext);
    EXPECT_FALSE(IsAiThinkBusy(g_aiThinkContext));
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(battle->random, random);
    EXPECT_EQ(card.inUse, 1);
    EXPECT_EQ(a.param.ring.head, a.param.ring.tail);

    // The scratch battle took the move, the card drawn from the turn's random state, the facing
    // and the new wait.
    const UNIT& moved = battle.Scratch().units[0];
    EXPECT_EQ(moved.cell, (PackedCell{3, 1}));
    EXPECT_EQ(moved.facing, 1);
    EXPECT_EQ(battle.Scratch().dropItems[30].inUse, 0);
    u32 expected = turnRandom + 1 * 32 + 3; // mixed with the cell (y * 32 + x)
    const u16 type = static_cast<u16>(BattleRandom(&expected) % 15);
    EXPECT_EQ(NewestCard(moved.param.ring), type);
    EXPECT_EQ(moved.param.equipSum, 40 - 10); // 40 from the turn's end, 10 ticks to b's turn
}

TEST_F(ThinkAheadTest, AnInstantMoveOntoItsOwnCellChangesNothing) {
    UNIT& a = Place(0, 2, PackedCell{2, 2}, true);
    a.SetDirection(3);
    u32 random = 99;
    EXPECT_FALSE(InstantMove(*battle, a, PackedCell{2, 2}, &random));
    EXPECT_EQ(random, 99u);
    EXPECT_EQ(a.facing, 3);
    // A move takes the path the unit would walk and faces the way of its last step.
    MoveStep path[32];
    const u32 n = FindUnitMovePath(battle->grid, path, 32, a, PackedCell{2, 4}, 255, nullptr, 0);
    ASSERT_GE(n, 2u);
    const u8 last = GetDirectionTo(PackedCell{static_cast<u16>(path[n - 2].x), static_cast<u16>(path[n - 2].y)},
                                   PackedCell{2, 4}, 9);
    EXPECT_TRUE(InstantMove(*battle, a, PackedCell{2, 4}, &random));
    EXPECT_EQ(random, 99u + 4 * 32 + 2);
    EXPECT_EQ(a.cell, (PackedCell{2, 4}));
    EXPECT_EQ(a.facing, last);
    EXPECT_EQ(battle->Cell(2, 4).occupant, &a);
    EXPECT_EQ(battle->Cell(2, 2).occupant, nullptr);
}

TEST_F(ThinkAheadTest, NoThinkIsPostedWhenTheNextUnitIsThePlayersOrNoneBecomesDue) {
    UNIT& a = Place(0, 2, PackedCell{1, 1}, true);
    UNIT& p = Place(1, 1, PackedCell{5, 5}, false);
    SetWait(a, 0);
    SetWait(p, 10);
    AiCommand end{};
    ClearUnitWork(end);
    end.steps[end.stepCount++] = Step(6);
    const u32 counter = g_aiThinkContext.output.counter;
    EXPECT_EQ(PrecedeThinking(*battle, 0, &end, nullptr, 1), NoThinkAhead);
    EXPECT_EQ(battle.Scratch().actingUnit, &battle.Scratch().units[1]);

    // A map object whose timer stays at 0 after it ran out: the wait time never reaches the
    // player unit within the 40 steps.
    SetWait(p, 100);
    MAP_OBJECT& timer = battle->mapObjects[0];
    timer.inUse = 1;
    timer.timerKind = 1;
    timer.timer = 1;
    EXPECT_EQ(PrecedeThinking(*battle, 0, &end, nullptr, 1), NoThinkAhead);
    EXPECT_EQ(battle.Scratch().units[1].param.equipSum, 99);
    EXPECT_EQ(g_aiThinkContext.output.counter, counter);
    EXPECT_FALSE(IsAiThinkBusy(g_aiThinkContext));
}

TEST_F(ThinkAheadTest, APlayersTurnEndThinksAheadForTheNextComputerUnit) {
    UNIT& p = Place(0, 1, PackedCell{1, 1}, false);
    UNIT& b = Place(1, 2, PackedCell{6, 6}, true);
    SetWait(p, 0);
    SetWait(b, 10);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(&p, battle.get());
    BeginUnitTurn(*battle, p);
    lane.pendingValue = static_cast<u32>(CalcUnitEquipSum(p.param));
    // Under the computer's control the turn thought ahead when its command came.
    battle->computerControlled = 1;
    UserTurnEndPrecedeThinkingJob(battle.get(), &lane).Update();
    EXPECT_EQ(battle->thinkSlot, NoThinkSlot);
    EXPECT_FALSE(IsAiThinkBusy(g_aiThinkContext));

    battle->computerControlled = 0;
    UserTurnEndPrecedeThinkingJob(battle.get(), &lane).Update();
    EXPECT_EQ(battle->thinkSlot, 1);
    WaitForThink();
    EXPECT_EQ(g_aiThinkContext.output.command.actor, 1);
    // The player unit's new wait went to the scratch battle only.
    EXPECT_EQ(battle.Scratch().units[0].param.equipSum, 40 - 10);
    EXPECT_EQ(p.param.equipSum, 0);
}

// Loot: {id, taken bit, owner, not-yet-owned, hold, count}.
struct LootRow {
    u16 id;
    u8 takenBit, owner, notOwned, hold, count;
};
void PutLoot(Battle& b, std::initializer_list<LootRow> rows) {
    u32 i = 0;
    for (const LootRow& r : rows) {
        u8* e = b.loot.entries[i++].bytes;
        e[0] = static_cast<u8>(r.id);
        e[1] = static_cast<u8>(r.id >> 8);
        e[2] = r.takenBit;
        e[3] = r.owner;
        e[4] = r.notOwned;
        e[5] = r.hold;
        e[6] = r.count;
    }
}
std::vector<u16> g_granted;
bool RecordGrant(Battle&, u32 side, u16 id) {
    if (side != 1) return false;
    g_granted.push_back(id);
    return id != 9; // the stock refuses item 9
}

TEST_F(ThinkAheadTest, LootCollectionMergesAnOwnersEntriesAndCapsTheMoney) {
    SetOutcomeLootGrant(RecordGrant);
    g_granted.clear();
    auto& items = w.table(13, 152);
    items.setU16(3, 100, 200); // worth 200 at 50 percent
    items.setU8(3, 147, 50);
    LoadGameData(w);
    const u32 value = GetItemMoneyValue(3);
    ASSERT_EQ(value, 100u);
    u8 taken[32] = {};
    taken[0] = 1 << 5; // taken bit 5
    PutLoot(*battle, {{3, 0, 7, 0, 0, 2},
                      {9, 0, 7, 0, 0, 1},
                      {3, 0, 7, 0, 0, 1},
                      {3, 5, 7, 0, 0, 4},
                      {3, 0, 7, 0, 1, 1},
                      {3, 0, 8, 0, 0, 1}});
    // Any other mode or owner 0 collects nothing.
    EXPECT_EQ(CollectOwnerLoot(*battle, 0, 7, 1, taken), 0u);
    EXPECT_EQ(CollectOwnerLoot(*battle, LootCollectToArmy, 0, 1, taken), 0u);
    EXPECT_TRUE(g_granted.empty());

    battle->sides[1].money = BattleMoneyCap - 1;
    EXPECT_EQ(CollectOwnerLoot(*battle, LootCollectToArmy, 7, 1, taken), 3 * value);
    // Item 3 once with the summed count 3, item 9 refused; the taken entry freed ungranted.
    EXPECT_EQ(g_granted, (std::vector<u16>{3, 3, 3, 9}));
    EXPECT_EQ(battle->sides[1].money, BattleMoneyCap);
    const LootEntry* e = battle->loot.entries;
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(e[i].bytes[0], 0) << i;
    EXPECT_EQ(e[4].bytes[0], 3); // held back
    EXPECT_EQ(e[5].bytes[0], 3); // another owner's
    SetOutcomeLootGrant(nullptr);
}

TEST_F(ThinkAheadTest, ReassignedLootJoinsTheNewOwnersEntriesOfTheSameItem) {
    u8 taken[32] = {};
    taken[0] = 1 << 5;
    PutLoot(*battle, {{3, 0, 4, 1, 0, 2}, {3, 0, 6, 0, 0, 1}, {3, 5, 6, 0, 0, 8}, {5, 0, 4, 1, 0, 1}});
    ReassignLoot(*battle, 6, 4, taken);
    const LootEntry* e = battle->loot.entries;
    EXPECT_EQ(e[0].bytes[3], 6);
    EXPECT_EQ(e[0].bytes[4], 0);
    EXPECT_EQ(e[0].bytes[6], 3); // 2 + 1
    EXPECT_EQ(e[1].bytes[0], 0); // merged away
    EXPECT_EQ(e[2].bytes[6], 8); // a taken entry stays apart
    EXPECT_EQ(e[3].bytes[3], 6);
    EXPECT_EQ(e[3].bytes[4], 0);
}

} // namespace
