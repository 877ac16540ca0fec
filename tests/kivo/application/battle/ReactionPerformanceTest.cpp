#include <gtest/gtest.h>

#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/ReactionPerformances.h"
#include "kivo/application/battle/UnitState.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

int g_closePolls = 0;

ReactionParams Reaction(u32 kind, i32 amount = 0, const OBJECT* source = nullptr) {
    ReactionParams p;
    p.kind = kind;
    p.amount = amount;
    p.source = source;
    return p;
}
std::vector<const char*> g_opened;

// An enemy (slot 4) with 100 hit points at (2, 2) of a flat 8 x 8 map, and the unit that hits it.
class ReactionPerformanceTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        GameDataWriter w;
        w.table(25, 84).ensureRows(10);
        w.table(20, 125).ensureRows(89);
        LoadGameData(w);
        g_battleManager.battleMode = 0;
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        unit = &battle.Field(4, 2);
        unit->param.derived[0] = unit->param.pool0 = 100;
        unit->SetGridPosition(PackedCell{2, 2});
        unit->SetPerform(PerformIdle, nullptr);
        attacker = &battle.Field(0, 1);
        attacker->SetGridPosition(PackedCell{1, 2});
        g_closePolls = 0;
        g_opened.clear();
    }
    void TearDown() override {
        SetReactionSpeechWindow({});
        battle_test::BattleTest::TearDown();
    }
    void React(const ReactionParams& p) { unit->SetPerform(PerformReaction, &p); }
    // Updates until the reaction is over; answers how many it took.
    int FramesUntilOver(int limit = 1000) {
        int n = 0;
        while (unit->perform->kind == PerformReaction && n < limit) {
            unit->perform->Update(*unit);
            ++n;
        }
        return n;
    }

    CurrentBattle battle;
    UNIT* unit = nullptr;
    UNIT* attacker = nullptr;
};

TEST_F(ReactionPerformanceTest, APlainHitPicksItsAnimationByDamageRecoilsAndWaitsThirtyFrames) {
    struct Case {
        i32 amount;
        int status; // -1 none
        u8 animation;
    } cases[] = {
        {30, -1, 12}, // exactly 0.3 of the hit points: the light hit
        {31, -1, 11},
        {90, 14, 0}, // a unit that may not show hit reactions keeps its pose
    };
    for (const Case& c : cases) {
        unit->param.status = UNIT_STATUS_RECORD{};
        if (c.status >= 0) battle_test::GiveStatus(*unit, c.status);
        unit->SetPerform(PerformIdle, nullptr);
        unit->display.set = 0;
        React(Reaction(ReactionKind::Hit, c.amount, attacker));
        EXPECT_EQ(unit->display.set, c.animation) << c.amount;
        EXPECT_EQ(unit->bounceActive, 1);
        EXPECT_EQ(FramesUntilOver(), 30) << c.amount;
        EXPECT_TRUE(unit->IsStateIdle());
    }
    // The recoil grows with the damage up to 0.6 of the hit points and points away from the source.
    React(Reaction(ReactionKind::Hit, 30, attacker));
    EXPECT_FLOAT_EQ(unit->bounceAmplitude, 0.4f);
    EXPECT_EQ(unit->bounceAxis, 0);
}

TEST_F(ReactionPerformanceTest, APushSlidesTheUnitLockedOntoItsDestination) {
    ReactionParams p = Reaction(ReactionKind::Push, 10, attacker);
    p.destination = PackedCell{3, 2};
    React(p);
    EXPECT_EQ(unit->motionFlags & 1, 1);
    const f32 startX = unit->world.x;
    int frames = 0;
    f32 lastX = startX;
    while (unit->perform->kind == PerformReaction && frames < 400) {
        unit->perform->Update(*unit);
        EXPECT_GE(unit->world.x, lastX); // only forward
        lastX = unit->world.x;
        ++frames;
    }
    EXPECT_LT(frames, 400);
    EXPECT_EQ(unit->cell.x, 3);
    EXPECT_EQ(unit->cell.y, 2);
    EXPECT_FLOAT_EQ(unit->world.x, GridToWorld(3, 2).x);
    EXPECT_EQ(unit->motionFlags & 1, 0); // the lock is gone with the push
    EXPECT_TRUE(unit->IsStateIdle());

    // A push off the map is a plain hit: no lock, thirty frames, the unit stays.
    p.destination = PackedCell{9, 2};
    React(p);
    EXPECT_EQ(unit->motionFlags & 1, 0);
    EXPECT_EQ(FramesUntilOver(), 30);
    EXPECT_EQ(unit->cell.x, 3);
}

TEST_F(ReactionPerformanceTest, CancelEndsAtOnceButChangesNothingOnALockedUnit) {
    React(Reaction(ReactionKind::Cancel));
    EXPECT_TRUE(unit->IsStateIdle());

    ReactionParams push = Reaction(ReactionKind::Push, 10, attacker);
    push.destination = PackedCell{3, 2};
    React(push);
    React(Reaction(ReactionKind::Cancel));
    EXPECT_EQ(unit->perform->kind, PerformReaction); // the push goes on
    EXPECT_EQ(unit->motionFlags & 1, 1);
}

TEST_F(ReactionPerformanceTest, AFatalHitStartsTheDefeatWhenTheReactionIsOver) {
    unit->pendingState[0] = 2;
    React(Reaction(ReactionKind::Hit, 100, attacker));
    EXPECT_EQ(FramesUntilOver(), 30);
    ASSERT_EQ(unit->perform->kind, PerformDead);
    EXPECT_EQ(unit->pendingState[0], 0u);

    // A pushed unit that falls stores the defeat until the push has let go of it.
    UNIT& other = battle.Field(5, 2);
    other.param.derived[0] = other.param.pool0 = 100;
    other.SetGridPosition(PackedCell{5, 5});
    other.SetPerform(PerformIdle, nullptr);
    ReactionParams push = Reaction(ReactionKind::Push, 100, attacker);
    push.destination = PackedCell{6, 5};
    other.SetPerform(PerformReaction, &push);
    ChangeState(other, 2, 0, 0, 1, 0); // parked: the push holds the lock
    EXPECT_EQ(other.perform->kind, PerformReaction);
    EXPECT_EQ(other.pendingDefeat.defeatKind, 2u);
    int frames = 0;
    while (other.perform->kind != PerformDead && frames < 400) {
        other.perform->Update(other);
        ++frames;
    }
    EXPECT_EQ(other.perform->kind, PerformDead); // the idle after the push started it
}

TEST_F(ReactionPerformanceTest, ALineWaitsForItsWindowAndMessageSuppressionOpensNone) {
    SetReactionSpeechWindow({[](UNIT&, const char* text) {
                                 g_opened.push_back(text);
                                 return true;
                             },
                             [](UNIT&) { return ++g_closePolls > 3; }, nullptr});
    const char* line = "stand aside";
    ReactionParams p = Reaction(ReactionKind::Line);
    p.text = line;
    React(p);
    EXPECT_EQ(unit->display.set, 20);
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], line);
    EXPECT_EQ(FramesUntilOver(), 4); // closed on the fourth poll

    battle->messageSuppression = 1;
    React(p);
    EXPECT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(FramesUntilOver(), 1);
}

TEST_F(ReactionPerformanceTest, GuardsAndTurnsFaceTheSourceAndALongWaitTakesLonger) {
    unit->SetDirection(1);
    React(Reaction(ReactionKind::Guard, 0, attacker));
    EXPECT_EQ(unit->facing, 2);       // toward (1, 2)
    EXPECT_EQ(unit->display.set, 28); // level ground
    unit->SetDirection(1);
    React(Reaction(ReactionKind::GuardNoTurn, 0, attacker));
    EXPECT_EQ(unit->facing, 1);
    React(Reaction(ReactionKind::Turn, 0, attacker));
    EXPECT_EQ(unit->facing, 2);
    EXPECT_EQ(unit->display.set, 9);
    EXPECT_EQ(FramesUntilOver(), 30);
    React(Reaction(ReactionKind::LongWait));
    EXPECT_EQ(FramesUntilOver(), 120);
}

} // namespace

TEST_F(ReactionPerformanceTest, ADefeatWithASpriteEndsThroughTheUnitsOwnFrames) {
    // Animation data whose collapse set holds no motion: the motion runs its empty length, so
    // the defeat can only end when the unit's frame steps the sprite.
    std::vector<u8> sprite(1024, 0);
    unit->display.SetData(sprite.data(), sprite.size());
    DefeatRequest defeat;
    defeat.defeatKind = 2;
    unit->SetPerform(PerformDead, &defeat);
    int frames = 0;
    while (unit->perform->kind == PerformDead && frames < 1000) {
        unit->Update(0);
        ++frames;
    }
    EXPECT_NE(unit->perform->kind, PerformDead);
    // The collapse's empty motion, then the 60-frame fade.
    EXPECT_GT(frames, 60);
    EXPECT_LT(frames, 200);
}
