#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/BattleRewind.h"
#include "kivo/application/battle/FortuneRingManager.h"
#include "kivo/application/battle/job/TurnEndJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/data/GameStatistics.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/fortunering/FortuneRingRoot.h"
#include "kivo/application/fortunering/FortuneRingTreeMenu.h"
#include "writers/SystemDataWriter.h"

using namespace Kivo::Application;

namespace {

constexpr int CapacityRow = 2180;

// A real ring heap and root, a battle to save from, and the capacity variable as a byte.
class FortuneRingTreeTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(CapacityRow, kivo::tools::byteVariable(20));
        LoadVariables(vars);
        std::fill(GameFlagWorkStore().bytes, GameFlagWorkStore().bytes + GameFlagWorkStore().size, 0);
        SetVariable(GameFlagWorkStore(), CapacityRow, 50);
        FortuneRingManager::Setup(state);
        ring = state.root;
        ASSERT_NE(ring, nullptr);
        battle->mapSize = 4 | (4 << 8);
    }
    void TearDown() override {
        FortuneRingManager::Release(state);
        battle_test::BattleTest::TearDown();
    }
    // A step told apart by its log: one tag-1 entry of `kind`.
    static FortuneRingLogOwner Step(u8 kind) {
        FortuneRingLogOwner o{};
        ClearUnitWork(o.record);
        o.log.Append(kind, 1);
        return o;
    }
    // Appends a step with the battle's random state marking the moment.
    void Append(u8 kind, u32 moment) {
        battle->random = moment;
        ring->Append(Step(kind), *battle);
    }
    static u32 MomentOf(const FortuneRingRoot& r, const FortuneRingNode* n) {
        return r.GetRecord(n->header->recordNumber)->body.random;
    }

    battle_test::CurrentBattle battle;
    FortuneRingState state;
    FortuneRingRoot* ring = nullptr;
};

TEST_F(FortuneRingTreeTest, CapacityFollowsTheFlagKindAndRange) {
    struct Case {
        const char* name;
        u32 descriptor;
        int value;
        int capacity;
    };
    const Case cases[] = {
        {"nibble below 2", kivo::tools::nibbleVariable(3, false), 1, 2},
        {"nibble", kivo::tools::nibbleVariable(3, false), 9, 9},
        {"byte in range", kivo::tools::byteVariable(20), 49, 49},
        {"byte above", kivo::tools::byteVariable(20), 200, 50},
        {"byte below 2", kivo::tools::byteVariable(20), 0, 2},
        {"word above", kivo::tools::wordVariable(2), 300, 50},
        {"bit", kivo::tools::bitVariable(4, 1), 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(CapacityRow, c.descriptor);
        LoadVariables(vars);
        SetVariable(GameFlagWorkStore(), CapacityRow, c.value);
        EXPECT_EQ(GetFortuneRingCapacity(), c.capacity);
    }
}

TEST_F(FortuneRingTreeTest, NodesAndHeadersRunOut) {
    for (int i = 0; i < FortuneRingNodeCount; ++i)
        ASSERT_NE(ring->AllocNode(), nullptr) << i;
    EXPECT_EQ(ring->AllocNode(), nullptr);

    FortuneRingManager::Release(state);
    FortuneRingManager::Setup(state);
    ring = state.root;
    const FortuneRingLogOwner origin = Step(1);
    for (int i = 0; i < FortuneRingHeaderCount; ++i)
        ring->GetSlotHeader(i + 1)->flags = 3;
    EXPECT_EQ(ring->FirstFreeSlotHeader(), 0);
    FortuneRingNode* node = ring->AllocNode();
    EXPECT_FALSE(ring->CreateNodeSnapshot(node, 0, origin, nullptr, &*battle));
    EXPECT_EQ(node->header, nullptr);
}

TEST_F(FortuneRingTreeTest, AppendingBuildsAChainAndFollowsAnEqualStep) {
    Append(1, 100); // the origin: an empty entry, the battle's moment
    ASSERT_NE(ring->rootNode, nullptr);
    EXPECT_EQ(ring->rootNode->header->log.used, 0);
    EXPECT_EQ(MomentOf(*ring, ring->rootNode), 100u);
    Append(1, 200);
    Append(2, 300);
    FortuneRingNode* a = ring->rootNode->firstChild;
    ASSERT_NE(a, nullptr);
    FortuneRingNode* b = a->firstChild;
    ASSERT_EQ(ring->currentNode, b);
    EXPECT_EQ(a->header->depth, 1);
    EXPECT_EQ(b->header->depth, 2);
    EXPECT_EQ(b->header->startValue, a->header->value);
    EXPECT_EQ(ring->total, 2);
    // Only the newest node is a leaf.
    EXPECT_EQ(ring->rootNode->header->flags & FortuneRingHeaderFlag::Leaf, 0);
    EXPECT_EQ(a->header->flags & FortuneRingHeaderFlag::Leaf, 0);
    EXPECT_NE(b->header->flags & FortuneRingHeaderFlag::Leaf, 0);

    // Back at the root, the same first step follows the stored child and stores nothing.
    ring->currentNode = ring->rootNode;
    const int records = ring->FirstFreeRecord();
    Append(1, 999);
    EXPECT_EQ(ring->currentNode, a);
    EXPECT_EQ(ring->viewedNode, b);
    EXPECT_EQ(ring->FirstFreeRecord(), records);
    EXPECT_EQ(MomentOf(*ring, a), 200u);
    // A different step branches beside it.
    ring->currentNode = ring->rootNode;
    Append(3, 400);
    EXPECT_EQ(ring->rootNode->childCount, 2);
    EXPECT_EQ(ring->currentNode, ring->rootNode->lastChild);
    EXPECT_TRUE(HasBranching(ring->rootNode));
    EXPECT_EQ(CountLeaves(ring->rootNode), 2);
    EXPECT_EQ(CountDescendants(ring->rootNode), 3);
}

TEST_F(FortuneRingTreeTest, TwoEqualChildrenEndOnTheLaterOne) {
    Append(1, 1);
    Append(1, 2);
    ring->currentNode = ring->rootNode;
    Append(2, 3);
    FortuneRingNode* later = ring->rootNode->lastChild;
    // Make the later child's step equal to the first one.
    later->header->log = ring->rootNode->firstChild->header->log;
    ring->currentNode = ring->rootNode;
    EXPECT_TRUE(ring->FollowExistingBranch(Step(1)));
    EXPECT_EQ(ring->currentNode, later);
    EXPECT_FALSE(ring->FollowExistingBranch(Step(9)));
}

TEST_F(FortuneRingTreeTest, AFullChainDropsItsRootAndRenumbers) {
    SetVariable(GameFlagWorkStore(), CapacityRow, 3);
    Append(1, 10);
    Append(2, 20);
    Append(3, 30);
    EXPECT_EQ(ring->FirstFreeRecord(), 0);
    FortuneRingNode* oldRoot = ring->rootNode;
    FortuneRingNode* second = oldRoot->firstChild;
    Append(4, 40);
    EXPECT_EQ(ring->rootNode, second);
    EXPECT_EQ(second->parent, nullptr);
    EXPECT_EQ(CountDescendants(second), 2);
    // The freed node and header are the first free ones again: the new moment takes them.
    EXPECT_EQ(ring->currentNode, oldRoot);
    EXPECT_EQ(oldRoot->parent, second->firstChild);
    EXPECT_EQ(MomentOf(*ring, ring->currentNode), 40u);
    // Further drops: the chain stays three long and numbers from its root.
    bool shifted = false;
    for (u8 k = 5; k < 9; ++k) {
        const i32 before = ring->total;
        Append(k, 10u * k);
        shifted = shifted || ring->total == before;
        const FortuneRingNode* n = ring->rootNode;
        ASSERT_EQ(n->header->depth, 0);
        ASSERT_EQ(n->header->startValue, 0);
        for (int depth = 1; depth < 3; ++depth) {
            ASSERT_EQ(n->childCount, 1);
            const FortuneRingNode* c = n->firstChild;
            EXPECT_EQ(c->header->depth, depth);
            EXPECT_EQ(c->header->startValue, n->header->value);
            n = c;
        }
        EXPECT_EQ(n, ring->currentNode);
        EXPECT_EQ(ring->total, n->header->value + 1);
        EXPECT_EQ(MomentOf(*ring, n), 10u * k);
    }
    // Once the dropped root carried a value, the total was taken down with the values.
    EXPECT_TRUE(shifted);
}

TEST_F(FortuneRingTreeTest, DroppingOnABranchingTreeNeverTakesTheCurrentNode) {
    SetVariable(GameFlagWorkStore(), CapacityRow, 5);
    Append(1, 10);
    Append(1, 20); // a
    Append(2, 30); // a/b
    ring->currentNode = ring->rootNode;
    Append(3, 40); // c
    ring->currentNode = ring->rootNode;
    Append(4, 50); // d, the fifth record
    FortuneRingNode* d = ring->currentNode;
    FortuneRingNode* c = d->previous;
    FortuneRingNode* b = ring->rootNode->firstChild->firstChild;
    // d has the smallest score; the oldest other leaf goes instead.
    d->header->value = -5;
    ASSERT_EQ(ring->FirstFreeRecord(), 0);
    ASSERT_TRUE(ring->DropOldest());
    EXPECT_EQ(d->inUse, 1);
    EXPECT_EQ(b->inUse, 0);
    EXPECT_EQ(c->inUse, 1);
    EXPECT_NE(ring->rootNode->firstChild->header->flags & FortuneRingHeaderFlag::Leaf, 0);
    EXPECT_NE(ring->FirstFreeRecord(), 0);
}

TEST_F(FortuneRingTreeTest, RewindLoadsTheMomentAndCountsUpTo255) {
    GetGameStatistics() = GameStatistics{};
    Append(1, 10);
    Append(2, 20);
    Append(3, 30);
    FortuneRingNode* a = ring->rootNode->firstChild;
    FortuneRingNode* b = a->firstChild;

    ring->Rewind(a, true, *battle);
    EXPECT_EQ(battle->random, 20u);
    EXPECT_EQ(ring->currentNode, a);
    // Without the kept bit the parent's moment is loaded and the node is looked at.
    ring->Rewind(b, false, *battle);
    EXPECT_EQ(battle->random, 20u);
    EXPECT_EQ(ring->currentNode, a);
    EXPECT_EQ(ring->viewedNode, b);
    EXPECT_TRUE(ring->CanRewind());
    EXPECT_EQ(GetGameStatistics().counters[RewindCounter], 2u);
    EXPECT_EQ(GetGameStatistics().fortuneRingUsed, 1);
    ring->rewindCount = 254;
    ring->Rewind(a, true, *battle);
    ring->Rewind(a, true, *battle);
    EXPECT_EQ(ring->rewindCount, 255);
}

TEST_F(FortuneRingTreeTest, RewindingTheLiveBattleResumesWithoutSavingTheSameTurnAgain) {
    Append(1, 10);
    Append(2, 20);
    FortuneRingNode* a = ring->currentNode;
    battle->endState.phase = BattlePhase::Over;
    battle->endState.weatherLevel = 3;
    battle->random = 77;
    RewindLiveBattle(*battle, *ring, a, true);
    EXPECT_EQ(battle->endState.phase, BattlePhase::Jobs);
    EXPECT_EQ(battle->flowFlags & 0x48, 0x48);
    EXPECT_EQ(battle->random, 20u);

    // The restored turn's save stores nothing and clears the flag; the next one saves.
    const int free = ring->FirstFreeRecord();
    SaveFortuneRing(*battle, ring, 0);
    EXPECT_EQ(battle->flowFlags & 0x08, 0);
    EXPECT_EQ(battle->random, 20u);
    EXPECT_EQ(ring->FirstFreeRecord(), free);
    battle->lastTurnLog = Step(5).log;
    SaveFortuneRing(*battle, ring, 0);
    EXPECT_EQ(battle->random, 20u * 214013u + 2531011u); // one draw, value unused
    EXPECT_NE(ring->FirstFreeRecord(), free);
    EXPECT_EQ(ring->currentNode->parent, a);
}

TEST_F(FortuneRingTreeTest, AFlashbackReplaysTheTurnUntilTheViewEndsIt) {
    battle.Field(3, 1).cell = PackedCell{1, 1};
    Append(1, 10);
    Append(2, 20);
    FortuneRingNode* a = ring->currentNode;
    ASSERT_EQ(g_fortuneRingState, &state);
    Battle& replay = g_battleManager.battles[2];
    TurnStartState start{};
    ClearUnitWork(start.unitWork);
    start.values[0] = 7;
    // The recorded command: a move to (2, 1), then the end facing 3.
    start.unitWork.actor = 3;
    start.unitWork.stepCount = 2;
    start.unitWork.steps[0].kind = 1;
    start.unitWork.steps[1].kind = 6;
    start.unitWork.moveCell = PackedCell{2, 1};
    start.unitWork.facing = 3;
    StartFlashback(replay, a, &start, 3);
    EXPECT_EQ(replay.endState.phase, BattlePhase::Flashback);
    EXPECT_EQ(replay.random, 20u);
    ASSERT_EQ(replay.actingUnit, &replay.units[3]);
    EXPECT_EQ(replay.secondUnit, &replay.units[3]);
    EXPECT_EQ(replay.turnStart.values[0], 7);

    StepBattlePhase(replay, nullptr);
    const TurnContext* lane = nullptr;
    for (const TurnContext& l : replay.lanes)
        if (!l.IsIdle()) lane = &l;
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->flashback, 1);
    EXPECT_EQ(lane->start.values[0], 7);
    EXPECT_EQ(lane->starts, 1u);
    EXPECT_EQ(std::memcmp(&lane->aiCommand, &start.unitWork, sizeof(AiCommand)), 0)
        << "the replayed turn plays the command the turn start recorded";

    // The end of the replayed turn loads the entry again and replays it.
    replay.random = 5;
    replay.rewindTurnEnded = 1;
    StepFlashback(replay);
    EXPECT_EQ(replay.rewindTurnEnded, 0);
    EXPECT_EQ(replay.random, 20u);
    EXPECT_EQ(replay.endState.phase, BattlePhase::Flashback);
    EXPECT_EQ(replay.turnStart.values[0], 7);

    // An entry pruned from the tree ends the replay instead of reading freed memory.
    replay.flashbackEntry = 42;
    replay.rewindTurnEnded = 1;
    StepFlashback(replay);
    for (const TurnContext& l : replay.lanes)
        EXPECT_TRUE(l.IsIdle());
}

TEST_F(FortuneRingTreeTest, TheReplayTurnEndJobMarksTheTurnEnded) {
    BattleJobs::TurnEndRewindJob job(&*battle);
    job.OnBegin();
    EXPECT_EQ(battle->rewindTurnEnded, 1);
}

} // namespace

// A lost battle can go on from the ring only once it holds a moment after its first; it then
// goes on from the latest one.
TEST_F(FortuneRingTreeTest, ALostBattleGoesOnFromTheLatestMomentOnceThereIsASecond) {
    EXPECT_FALSE(HasChildBattleRecord());
    EXPECT_FALSE(RestartBattleFromRing());
    Append(1, 10);
    EXPECT_FALSE(HasChildBattleRecord());
    EXPECT_FALSE(RestartBattleFromRing());
    Append(2, 20);
    Append(3, 30);
    ASSERT_TRUE(HasChildBattleRecord());
    battle->endState.phase = BattlePhase::Over;
    battle->random = 99;
    EXPECT_TRUE(RestartBattleFromRing());
    EXPECT_EQ(battle->random, 30u);
    EXPECT_EQ(battle->endState.phase, BattlePhase::Jobs);

    // Without a ring in use there is nothing to go on from.
    FortuneRingManager::Release(state);
    EXPECT_FALSE(HasChildBattleRecord());
    EXPECT_FALSE(RestartBattleFromRing());
}

// A battle entered again from a suspend save goes on from its ring's latest moment when its
// opening ends, once, counting no rewind; without a request or a moment nothing is loaded.
TEST_F(FortuneRingTreeTest, AResumedBattleGoesOnFromTheLatestMomentOnceWithoutARewind) {
    GetGameStatistics() = GameStatistics{};
    SetBattleResume(true);
    EXPECT_FALSE(ResumeBattleIfRequested(*battle)) << "an empty ring has no moment";
    EXPECT_FALSE(ResumeBattleIfRequested(*battle));
    Append(1, 10);
    Append(2, 20);
    FortuneRingNode* latest = ring->currentNode;
    battle->random = 99;
    EXPECT_FALSE(ResumeBattleIfRequested(*battle)) << "nothing was requested";
    EXPECT_EQ(battle->random, 99u);

    SetBattleResume(true);
    battle->endState.phase = BattlePhase::Opening;
    EXPECT_TRUE(ResumeBattleIfRequested(*battle));
    EXPECT_EQ(battle->random, 20u);
    EXPECT_EQ(battle->endState.phase, BattlePhase::Jobs);
    EXPECT_EQ(battle->flowFlags & 0x48, 0x48);
    EXPECT_EQ(ring->currentNode, latest);
    EXPECT_EQ(ring->rewindCount, 0);
    EXPECT_EQ(GetGameStatistics().counters[RewindCounter], 0u);
    EXPECT_FALSE(ResumeBattleIfRequested(*battle)) << "taken once";
}

namespace {

using Cell = FortuneRingCellEntry;

const Cell& At(const FortuneRingTreeMenu& m, int column, int row) {
    return m.CellAt(column, row);
}

} // namespace

TEST_F(FortuneRingTreeTest, OneMomentBelowTheRootGivesItsCellAndThePlaceholderUnderTheCursor) {
    Append(1, 10);
    Append(2, 20);
    FortuneRingTreeMenu m;
    m.BuildLayout(*ring, nullptr);
    EXPECT_EQ(m.columns, 1);
    EXPECT_EQ(m.rows, 2);
    const FortuneRingNode* a = ring->rootNode->firstChild;
    EXPECT_EQ(At(m, 0, 0).node, a);
    EXPECT_EQ(At(m, 0, 0).flags & FortuneRingCell::NextTurn, 0);
    EXPECT_NE(At(m, 0, 1).flags & FortuneRingCell::NextTurn, 0);
    EXPECT_NE(At(m, 0, 1).flags & FortuneRingCell::Cursor, 0);
    EXPECT_EQ(m.cursorColumn, 0);
    EXPECT_EQ(m.cursorRow, 1);
    EXPECT_EQ(At(m, 0, 1).y, static_cast<i16>(m.cellHeight + 32));
    // Up goes to the moment's cell; from the top row the root is never the cursor.
    EXPECT_TRUE(m.MoveCursor(FortuneRingTreeMenu::Up, nullptr));
    EXPECT_EQ(m.cursorRow, 0);
    EXPECT_FALSE(m.MoveCursor(FortuneRingTreeMenu::Up, nullptr));
    EXPECT_EQ(m.cursorRow, 0);
    EXPECT_NE(m.CellAt(5, 5).flags & FortuneRingCell::Fallback, 0);
}

TEST_F(FortuneRingTreeTest, ABranchStartsAColumnAndLightsItsConnectorOnlyOnThePath) {
    Append(1, 10);
    Append(2, 20);
    Append(3, 30);
    FortuneRingNode* a = ring->rootNode->firstChild;
    FortuneRingNode* b = a->firstChild;
    ring->Rewind(a, true, *battle);
    Append(4, 40);
    FortuneRingNode* c = a->lastChild;
    ASSERT_NE(c, b);
    for (const bool onBranch : {true, false}) {
        SCOPED_TRACE(onBranch);
        if (!onBranch) {
            ring->Rewind(b, true, *battle);
        }
        FortuneRingTreeMenu m;
        m.BuildLayout(*ring, nullptr);
        EXPECT_EQ(m.columns, 2);
        EXPECT_EQ(m.rows, 3);
        EXPECT_EQ(At(m, 1, 1).node, c);
        EXPECT_NE(At(m, 1, 1).flags & FortuneRingCell::Branch, 0);
        EXPECT_EQ(At(m, 1, 1).columnOffset, 1);
        EXPECT_EQ((At(m, 0, 1).flags & FortuneRingCell::Connector) != 0, onBranch);
        EXPECT_EQ(At(m, 0, 0).flags & FortuneRingCell::Connector, 0);
        EXPECT_EQ(At(m, 1, 1).groupColumn, 0);
        // Draw order runs from the bottom-right cells' (rows - 1 - row) + column downwards.
        for (int i = 1; i < m.cellCount; ++i) {
            EXPECT_GE(m.cells[i - 1].drawOrder, m.cells[i].drawOrder);
        }
        if (onBranch) {
            // Up from the branch's top cell goes to its parent's cell.
            m.SelectCell(1, 1, nullptr);
            EXPECT_TRUE(m.MoveCursor(FortuneRingTreeMenu::Up, nullptr));
            EXPECT_EQ(m.cursorColumn, 0);
            EXPECT_EQ(m.cursorRow, 0);
        }
    }
}

TEST_F(FortuneRingTreeTest, ACurrentMomentThatWasPlayedOnShowsItsEndMarkAndNoPlaceholder) {
    Append(1, 10);
    Append(2, 20);
    Append(3, 30);
    FortuneRingNode* a = ring->rootNode->firstChild;
    ring->Rewind(a, true, *battle);
    FortuneRingTreeMenu m;
    m.BuildLayout(*ring, nullptr);
    EXPECT_NE(At(m, 0, 0).flags & FortuneRingCell::CurrentEnd, 0);
    EXPECT_EQ(At(m, 0, 1).node, a->firstChild);
    EXPECT_EQ(At(m, 0, 1).flags & FortuneRingCell::NextTurn, 0);
    EXPECT_NE(At(m, 0, 2).flags & FortuneRingCell::NextTurn, 0);
    EXPECT_EQ(m.cursorRow, 0);
    bool kept = false;
    EXPECT_EQ(m.CursorNode(kept), a);
    EXPECT_TRUE(kept);
    // Equal icon ids share their ordinal.
    EXPECT_EQ(At(m, 0, 0).iconOrdinal, At(m, 0, 1).iconOrdinal);
    EXPECT_NE(At(m, 0, 0).iconOrdinal, 0);
}

TEST_F(FortuneRingTreeTest, TheViewScrollsOnlyWhenTheCursorLeavesItsFourTopRows) {
    for (u8 k = 1; k <= 7; ++k) {
        Append(k, 10u * k);
    }
    FortuneRingTreeMenu m;
    m.BuildLayout(*ring, nullptr);
    ASSERT_EQ(m.rows, 7);
    EXPECT_EQ(m.cursorRow, 6);
    EXPECT_EQ(m.scrollY, 3 * m.cellHeight);
    m.scrollY = 0.0f;
    EXPECT_TRUE(m.SelectCell(0, 3, nullptr));
    EXPECT_EQ(m.scrollY, 0.0f);
    EXPECT_TRUE(m.SelectCell(0, 5, nullptr));
    EXPECT_EQ(m.scrollY, 2 * m.cellHeight);
    EXPECT_TRUE(m.SelectCell(0, 1, nullptr));
    EXPECT_EQ(m.scrollY, m.cellHeight);
    EXPECT_FALSE(m.SelectCell(0, 1, nullptr));
}
