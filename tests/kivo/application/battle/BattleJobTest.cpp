#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/job/BattleRootJobs.h"

using namespace Kivo::Application;

namespace {

using Log = std::vector<std::string>;

// A leaf that finishes after `frames` steps and can be told to suspend.
class Leaf : public BattleStateAtomicJob {
public:
    Leaf(Log* log, std::string name, int frames = 1) : log(log), name(std::move(name)), frames(frames) {}
    ~Leaf() override { log->push_back(name + ":delete"); }
    void OnBegin() override { log->push_back(name + ":begin"); }
    void OnStep() override {
        log->push_back(name + ":step");
        ++steps;
    }
    void OnEnd() override { log->push_back(name + ":end"); }
    bool IsFinished() override { return steps >= frames; }
    bool IsSuspended() override { return suspend; }

    Log* log;
    std::string name;
    int frames;
    int steps = 0;
    bool suspend = false;
};

class Composite : public BattleStateCompositeJob {
public:
    Composite(Log* log, std::vector<int> frames) : log(log), frames(std::move(frames)) {}
    void OnBegin() override {
        for (size_t i = 0; i < frames.size(); ++i)
            Push(Create<Leaf>(log, "c" + std::to_string(i), frames[i]));
    }
    void OnEnd() override { log->push_back("composite:end"); }
    Log* log;
    std::vector<int> frames;
};

// Builds batches of one-frame leaves, one batch per entry of `batches`.
class Loop : public BattleStateDoWhileJob {
public:
    Loop(Log* log, std::vector<int> batches) : log(log), batches(std::move(batches)) {}
    void BuildQueue() override {
        log->push_back("build");
        if (built >= batches.size()) return;
        for (int i = 0; i < batches[built]; ++i)
            Push(Create<Leaf>(log, "b" + std::to_string(built) + "." + std::to_string(i)));
        ++built;
    }
    void OnEnd() override { log->push_back("loop:end"); }
    Log* log;
    std::vector<int> batches;
    size_t built = 0;
};

class BattleJobTest : public battle_test::BattleTest {
protected:
    Log log;
    // Frames until the job is finished or suspended, at most `limit`.
    static int RunFrames(BattleStateJob& job, int limit) {
        for (int f = 1; f <= limit; ++f) {
            job.Update();
            if (job.IsSuspended() || job.IsFinished()) return f;
        }
        return limit + 1;
    }
};

TEST_F(BattleJobTest, LeafBeginsStepsAndEndsInOneFrame) {
    Leaf leaf(&log, "a");
    leaf.Update();
    EXPECT_EQ(log, (Log{"a:begin", "a:step", "a:end"}));
    EXPECT_EQ(leaf.state, 2u);
}

TEST_F(BattleJobTest, CompositeRunsChildrenInOrderAndDeletesThemAtOnce) {
    Composite instant(&log, {1, 1, 1});
    EXPECT_EQ(RunFrames(instant, 5), 1); // all finish in their first frame
    EXPECT_EQ(log.back(), "composite:end");
    EXPECT_EQ(log[3], "c0:delete");

    log.clear();
    Composite slow(&log, {2, 1});
    EXPECT_EQ(RunFrames(slow, 5), 2);
    EXPECT_EQ(log, (Log{"c0:begin", "c0:step", "c0:step", "c0:end", "c0:delete", "c1:begin", "c1:step", "c1:end",
                        "c1:delete", "composite:end"}));

    log.clear();
    Composite empty(&log, {});
    EXPECT_EQ(RunFrames(empty, 5), 1);
}

TEST_F(BattleJobTest, DoWhileBuildsRunsOnTheNextFrameAndRebuildsWhenDrained) {
    Loop loop(&log, {2, 1});
    loop.Update(); // frame 1: nothing to run, the first batch is built
    EXPECT_EQ(log, (Log{"build"}));
    EXPECT_FALSE(loop.IsFinished());
    log.clear();
    loop.Update(); // frame 2: the batch runs, the ring drains and the next batch is built
    EXPECT_EQ(log, (Log{"b0.0:begin", "b0.0:step", "b0.0:end", "b0.0:delete", "b0.1:begin", "b0.1:step", "b0.1:end",
                        "b0.1:delete", "build"}));
    log.clear();
    loop.Update(); // frame 3: the last batch runs; the build finds nothing and the loop ends
    EXPECT_EQ(log.back(), "loop:end");
    EXPECT_TRUE(loop.IsFinished());

    log.clear();
    Loop nothing(&log, {});
    EXPECT_EQ(RunFrames(nothing, 3), 1);
    EXPECT_EQ(log, (Log{"build", "loop:end"}));
}

TEST_F(BattleJobTest, QueueRingHoldsFifteenAndDestroysARefusedChild) {
    Loop queue(&log, {});
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(queue.Push(BattleStateJob::Create<Leaf>(&log, "q")));
    log.clear();
    EXPECT_FALSE(queue.Push(BattleStateJob::Create<Leaf>(&log, "refused")));
    EXPECT_EQ(log, (Log{"refused:delete"}));
    EXPECT_FALSE(queue.Push(nullptr));
}

// A child whose work empties the queue that runs it.
class Drainer : public BattleStateAtomicJob {
public:
    explicit Drainer(BattleStateQueueJob* parent) : parent(parent) {}
    void OnStep() override {
        // Drops every entry behind this one: the parent's ring is empty afterwards.
        for (u32 i = (parent->head + 1) % 16; i != parent->tail; i = (i + 1) % 16) {
            delete parent->ring[i];
            parent->ring[i] = nullptr;
        }
        parent->tail = parent->head;
    }
    bool IsFinished() override { return true; }
    BattleStateQueueJob* parent;
};

TEST_F(BattleJobTest, ChildEmptyingItsQueueStopsTheRunWithoutAdvancing) {
    Loop queue(&log, {});
    queue.state = 1;
    queue.head = queue.tail = 5;
    queue.Push(BattleStateJob::Create<Drainer>(&queue));
    queue.Push(BattleStateJob::Create<Leaf>(&log, "later"));
    queue.Update();
    EXPECT_EQ(queue.head, 5u);
    EXPECT_EQ(queue.tail, 5u);
    EXPECT_EQ(log, (Log{"later:delete", "build", "loop:end"}));
}

TEST_F(BattleJobTest, SuspensionClimbsToTheRootAndNothingEnds) {
    auto own = std::make_unique<Battle>();
    Battle& battle = *own;
    Leaf* leaf = BattleStateJob::Create<Leaf>(&log, "s", 100);
    Composite* mid = BattleStateJob::Create<Composite>(&log, std::vector<int>{});
    mid->state = 1;
    mid->Push(leaf);
    battle.jobRoot.Push(mid);
    battle.jobRoot.Update();
    leaf->suspend = true;
    log.clear();
    battle.jobRoot.Update();
    EXPECT_TRUE(mid->IsSuspended());
    EXPECT_TRUE(battle.jobRoot.IsSuspended());
    for (int i = 0; i < 3; ++i)
        battle.jobRoot.Update();
    leaf->frames = 0; // finished as well: suspension still wins
    battle.jobRoot.Update();
    for (const std::string& e : log)
        EXPECT_EQ(e.find(":end"), std::string::npos) << e;
    EXPECT_EQ(battle.jobRoot.state, 1u);
}

class StackState : public BattleStateStackJob {
public:
    StackState(Log* log, std::string name) : log(log), name(std::move(name)) {}
    bool IsFinished() override { return false; }
    bool IsReturnRequested() override { return request != 0; }
    void SetReturnRequested(bool v) override { request = v ? 1 : 0; }
    u16 GetReturnValue() override { return value; }
    void SetReturnValue(u16 v) override { value = v; }
    void OnEnd() override { log->push_back(name + ":end"); }
    void OnPush() override { log->push_back(name + ":push"); }
    void OnPop() override { log->push_back(name + ":pop"); }
    void OnIdle() override {
        log->push_back(name + ":idle request=" + std::to_string(request) + " value=" + std::to_string(value));
    }
    Log* log;
    std::string name;
    u8 request = 0;
    u16 value = 29;
};

class PlainStack : public BattleStateStackJob {
public:
    bool IsFinished() override { return false; }
    bool IsReturnRequested() override { return false; }
};

TEST_F(BattleJobTest, StackReturnRunsEndThenOneIdleWithTheChildsValue) {
    StackState parent(&log, "parent");
    parent.Update(); // begins, idles without a child
    StackState* child = BattleStateJob::Create<StackState>(&log, "child");
    parent.pushed = child;
    log.clear();
    parent.Update();
    EXPECT_EQ(parent.state, 2u);
    EXPECT_EQ(log, (Log{"parent:push", "child:idle request=0 value=29"}));

    child->SetReturnRequested(true);
    child->SetReturnValue(7);
    log.clear();
    parent.Update();
    EXPECT_EQ(log, (Log{"parent:end"}));
    EXPECT_EQ(parent.pushed, nullptr);
    EXPECT_EQ(parent.state, 3u);
    EXPECT_TRUE(parent.IsReturnRequested());

    log.clear();
    parent.Update();
    EXPECT_EQ(log, (Log{"parent:idle request=1 value=7"}));
    EXPECT_FALSE(parent.IsReturnRequested());
    log.clear();
    parent.Update();
    EXPECT_EQ(log, (Log{"parent:idle request=0 value=7"}));

    PlainStack plain;
    EXPECT_EQ(plain.GetReturnValue(), 0xFFFF);
}

TEST_F(BattleJobTest, ResetBattleJobStackPushesTheRootOfTheBattleMode) {
    auto battle = std::make_unique<Battle>();
    battle->jobRoot.Push(BattleStateJob::Create<Leaf>(&log, "old", 100));
    const u32 savedMode = g_battleManager.battleMode;
    g_battleManager.battleMode = 2;
    ResetBattleJobStack(*battle);
    EXPECT_EQ(log, (Log{"old:delete"}));
    ASSERT_EQ(battle->jobRoot.count, 1u);
    auto* sneak = dynamic_cast<BattleJobs::SneakInRootJob*>(battle->jobRoot.children[0]);
    ASSERT_NE(sneak, nullptr);
    EXPECT_EQ(sneak->mode, 255);
    EXPECT_EQ(sneak->battle, battle.get());

    g_battleManager.battleMode = 0;
    ResetBattleJobStack(*battle);
    ASSERT_EQ(battle->jobRoot.count, 1u);
    EXPECT_NE(dynamic_cast<BattleJobs::WholeUnitUpdateJob*>(battle->jobRoot.children[0]), nullptr);
    g_battleManager.battleMode = savedMode;
}

TEST_F(BattleJobTest, TraitsDecoratorInstallsItsRowEveryFrame) {
    auto battle = std::make_unique<Battle>();
    BattleJobs::StateTraitsJobDecorator deco(BattleStateJob::Create<Leaf>(&log, "in", 2), battle.get(), 8);
    deco.Update();
    EXPECT_EQ(battle->controlMode.w0, 4u);
    EXPECT_EQ(battle->controlMode.w5, 3u);
    battle->controlMode = BattleNoControlMode;
    deco.Update();
    EXPECT_EQ(battle->controlMode.w0, 4u);
    EXPECT_TRUE(deco.IsFinished());
    EXPECT_EQ(GetBattleControlMode(26), nullptr);
    EXPECT_EQ(GetBattleControlMode(25)->b0, 1);
}

TEST(BattleRandomTest, DrawsConsumeOneRollEach) {
    u32 s = 0;
    EXPECT_EQ(BattleRandom(&s), 38u);
    EXPECT_EQ(s, 2531011u);

    const u8 tiers[3] = {0, 0, 0};
    const u8 weights[9] = {10, 10, 10, 10, 10, 0, 0, 0, 0};
    const u8 tiers2[3] = {30, 30, 30};
    struct Case {
        const char* name;
        std::function<i64(u32*)> draw;
    };
    const Case cases[] = {
        {"percent", [](u32* st) { return DrawPercent(st); }},
        {"spread", [](u32* st) { return DrawSpread(st, 50, 0); }},
        {"range", [](u32* st) { return DrawRange(st, 3, 9); }},
        {"tiered", [&](u32* st) { return DrawTiered(st, tiers2); }},
        {"weighted", [&](u32* st) { return DrawWeighted(st, weights); }},
    };
    for (const Case& c : cases) {
        for (u32 seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
            u32 a = seed, b = seed;
            const u32 r = BattleRandom(&b);
            const i64 v = c.draw(&a);
            EXPECT_EQ(a, b) << c.name;
            if (std::string(c.name) == "percent") {
                EXPECT_EQ(v, r % 100);
            }
            if (std::string(c.name) == "spread") {
                EXPECT_EQ(v, 50);
            }
            if (std::string(c.name) == "range") {
                EXPECT_EQ(v, 3 + r % 6);
            }
            if (std::string(c.name) == "tiered") {
                const i64 p = r % 100;
                EXPECT_EQ(v, p < 30 ? 1 : p < 60 ? 2 : p < 90 ? 3 : 1) << p;
            }
            if (std::string(c.name) == "weighted") {
                const i64 p = r % 100;
                EXPECT_EQ(v, p >= 50 ? 1 : p / 10 + 1) << p;
            }
        }
    }
    for (u32 seed = 0; seed < 200; ++seed) {
        u32 st = seed;
        const i32 v = DrawSpread(&st, -5, 7);
        EXPECT_GE(v, -12);
        EXPECT_LE(v, 2);
        st = seed;
        EXPECT_EQ(DrawTiered(&st, tiers), 1u);
    }
    EXPECT_EQ(DrawSpread(nullptr, 40, 10), 40);
    EXPECT_EQ(DrawPercent(nullptr), 0u);
}

} // namespace
