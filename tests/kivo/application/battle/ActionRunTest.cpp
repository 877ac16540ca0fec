#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/ai/AiTurnPrep.h"
#include "kivo/application/battle/ActionCommit.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/ActionRun.h"
#include "kivo/application/battle/BattlePhase.h"
#include "kivo/application/battle/TurnContext.h"
#include "kivo/application/battle/MovePerformances.h"
#include "kivo/application/battle/UnitStatus.h"
#include "kivo/application/battle/job/ActionJobs.h"
#include "kivo/application/battle/job/PerformJobs.h"
#include "kivo/application/battle/job/TurnJobs.h"
#include "kivo/application/battlemenu/EffectStarter.h"
#include "kivo/application/effect/EffectHooks.h"
#include "kivo/application/effect/EffectManager.h"
#include "kivo/application/unit/EquipmentRules.h"
#include "qs/QsEffInstance.h"
#include "qs/QsEffNode.h"
#include "qs/QsTestSupport.h"

using namespace Kivo::Application;
using namespace Kivo::Application::BattleJobs;
using battle_test::CurrentBattle;
using battle_test::g_popups;
using battle_test::RecordPopup;
using kivo::tools::GameDataWriter;

namespace {

// The player's unit (slot 0, side 1) at (1, 1) and an enemy (slot 1, side 2) at (2, 1), both
// holding item 3, a one-cell weapon; the camera is skipped.
class ActionRunTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& c = battle_test::WriteOneCellWeaponData(w);
        c.setI32(25, 0, 5);  // ability level cap
        c.setI32(26, 0, 10); // points per level
        c.setI32(274 + 1, 0, 60);
        Configure(w);
        LoadGameData(w);
        battle->mapSize = 8 | (8 << 8);
        battle->grid.Clear();
        battle->grid.size = battle->mapSize;
        battle->cameraSkip = 1;
        battle->noCamera = 1;
        actor = &Place(0, 1, PackedCell{1, 1});
        target = &Place(1, 2, PackedCell{2, 1});
        popupWindow.procedure = RecordPopup;
        SetHudPopupWindow(&popupWindow);
        g_popups.clear();
    }
    void TearDown() override {
        SetHudPopupWindow(nullptr);
        battle_test::BattleTest::TearDown();
    }
    virtual void Configure(GameDataWriter&) {}

    UNIT& Place(int slot, int side, PackedCell cell) {
        UNIT& u = battle.Field(slot, side);
        u.param.derived[0] = u.param.pool0 = 100;
        u.param.derived[1] = u.param.pool1 = 50;
        u.param.equipment.itemIds[0] = 3;
        u.cell = cell;
        u.SetPerform(PerformIdle, nullptr);
        battle->grid.At(cell.x, cell.y).occupant = &u;
        battle->grid.At(cell.x, cell.y).shown = &u;
        battle->objects.Add(&u);
        return u;
    }
    static ACTION_REF Item(u16 id) {
        ACTION_REF r{};
        r.Set(2, id, 0);
        return r;
    }
    // Frames until the job finishes (at most `limit`); the job is deleted.
    static int Run(BattleStateJob* job, int limit = 400) {
        int frames = 0;
        do {
            job->Update();
            for (UNIT& u : GetCurrentBattle()->units)
                if (u.inUse != 0 && u.perform != nullptr) u.perform->Update(u);
            ++frames;
        } while (!job->IsFinished() && frames < limit);
        delete job;
        return frames;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    UNIT* target = nullptr;
    Kivo::Framework::MenuWindow popupWindow;
};

TEST_F(ActionRunTest, APlayerAttackRunsEndToEndThroughTheControlActionTree) {
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    lane.random = 555;
    lane.command = COMMAND_ID{Item(3), target->cell, target->cell, 0};
    const PackedCell aim = BeginCommand(*battle, actor, lane.pending, lane.action, &lane.turnLog, lane.command, false);
    EXPECT_EQ(aim, target->cell);
    EXPECT_EQ(lane.turnLog.count, 1);
    EXPECT_EQ(lane.turnLog.buffer[1], 4); // kind 2, doubled
    EXPECT_EQ(lane.pending[0] & 0xFFFFFFFFu, 1u);
    ASSERT_EQ(lane.action.stepCount, 1);

    BattleStateCompositeJob* turn = BattleStateJob::Create<BattleStateCompositeJob>();
    turn->Push(BattleStateJob::Create<UserContorlActionJob>(battle.get(), &lane));
    turn->Push(BattleStateJob::Create<TurnEndJob>(battle.get(), &lane));
    const int frames = Run(turn);
    EXPECT_LT(frames, 400);
    // Forecast, performance, hits applied, turn end.
    EXPECT_EQ(lane.action.run.evaluation.resultCount, 1);
    // The hit landed and was applied: the damage entry used up, the actor the last attacker.
    const ActionResult& r = lane.action.run.evaluation.results[0];
    ASSERT_EQ(r.entryCount, 1);
    EXPECT_EQ(r.entries[0].targetOutcome.effectKind, 1);
    EXPECT_EQ(r.entries[0].used, 0);
    EXPECT_EQ(r.hitPending, 0);
    EXPECT_EQ(target->lastAttacker, 0);
    EXPECT_TRUE(actor->IsStateIdle());
    EXPECT_FALSE(HasPendingHits(lane.action.run.evaluation));
    EXPECT_EQ(battle->actionDone, 1);
    EXPECT_EQ(battle->lastActedUnit, actor);
}

TEST_F(ActionRunTest, StepsFailTheirTestsAndFollowUpsComeFromBehind) {
    // A target out of reach: the step is skipped and nothing runs.
    ActionContext* context = new ActionContext;
    ActionExecEnv env{battle.get(), nullptr, nullptr, nullptr, 0};
    PrepareActionRun(*context, *battle, actor, ActionStepInput{Item(3), PackedCell{7, 7}, 0}, true);
    EXPECT_FALSE(RunNextActionStep(context->run, env, context->followUps, true));

    // An ally with ability 787 standing behind the target follows the attack up once.
    UNIT& ally = Place(2, 1, PackedCell{3, 1});
    ally.param.abilities.slots[0].id = 787;
    ally.param.abilities.slots[0].a = 1;
    target->SetDirection(2); // facing the actor: (3, 1) is behind it
    PrepareActionRun(*context, *battle, actor, ActionStepInput{Item(3), target->cell, 0}, true);
    ASSERT_TRUE(RunNextActionStep(context->run, env, context->followUps, true));
    EXPECT_EQ(actor->perform->kind, static_cast<i32>(PerformAction));
    ASSERT_TRUE(RunNextActionStep(context->run, env, context->followUps, false));
    ASSERT_EQ(context->stepCount, 2);
    const ActionStep& f = context->steps[1];
    EXPECT_EQ(f.kind, 2);
    EXPECT_EQ(f.performer, &ally);
    EXPECT_EQ(f.percent, 60);
    EXPECT_EQ(f.counters, 1);
    EXPECT_FALSE(RunNextActionStep(context->run, env, context->followUps, false)); // one per run

    // A doubled attack: only its second step queues the follow-up, which comes third.
    actor->param.traits[0] = 3;
    PrepareActionRun(*context, *battle, actor, ActionStepInput{Item(3), target->cell, 0}, true);
    ASSERT_EQ(context->stepCount, 2);
    EXPECT_EQ(context->steps[0].followUps, 0);
    int runs = 0;
    while (RunNextActionStep(context->run, env, context->followUps, runs == 0))
        ++runs;
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(context->stepCount, 3);
    EXPECT_EQ(context->steps[2].performer, &ally);
    EXPECT_EQ(context->steps[2].kind, 2);
    delete context;
}

TEST_F(ActionRunTest, APairedAttackIsFollowedUpAfterItsSecondWeapon) {
    UNIT& ally = Place(2, 1, PackedCell{3, 1});
    ally.param.abilities.slots[0].id = 787;
    ally.param.abilities.slots[0].a = 1;
    target->SetDirection(2);
    actor->param.equipment.itemIds[1] = 3;
    ACTION_REF paired = Item(3);
    paired.spare = 1;
    auto context = std::make_unique<ActionContext>();
    ActionExecEnv env{battle.get(), nullptr, nullptr, nullptr, 0};
    PrepareActionRun(*context, *battle, actor, ActionStepInput{paired, target->cell, 0}, true);
    ASSERT_EQ(context->stepCount, 2);
    EXPECT_EQ(context->steps[0].followUps, 0);
    EXPECT_EQ(context->steps[1].pairedStep, 1);
    EXPECT_EQ(context->steps[1].followUps, 1);
    int runs = 0;
    while (RunNextActionStep(context->run, env, context->followUps, runs == 0))
        ++runs;
    EXPECT_EQ(runs, 3);
    ASSERT_EQ(context->stepCount, 3);
    EXPECT_EQ(context->steps[0].performer, actor);
    EXPECT_EQ(context->steps[1].performer, actor);
    EXPECT_EQ(context->steps[2].performer, &ally);
    EXPECT_EQ(context->steps[2].kind, 2);
}

TEST_F(ActionRunTest, CommitTakesCostsTraitsBalanceAndAbilityPoints) {
    auto e = std::make_unique<ActionEvaluation>();
    InitActionEvaluation(*e, nullptr, actor, 0, Vec4{}, 0, 1);
    e->action = Item(3);
    e->cost = 5u | (3u << 16);
    actor->param.traits[1] = 19;
    actor->param.traitValues[1] = 2;
    actor->param.traits[3] = 19;
    e->traitList[e->traitCount++] = 19;
    e->elementShift[0] = 100;
    e->elementShift[5] = -60;
    battle->elementBalance[0] = 40;
    battle->elementBalance[5] = -50;
    actor->param.abilities.slots[1].id = 7;
    w.table(27).setU16(7, 98, 20); // the ability's point value
    LoadGameData(w);
    e->resultCount = 1;
    InitActionResult(e->results[0]);
    e->results[0].actorIndex = 0;
    e->results[0].targetIndex = 1;
    e->results[0].hitUseMask[0] = 1u << 1;

    CommitActionUse(*e, *battle, true);
    EXPECT_EQ(actor->param.pool0, 95);
    EXPECT_EQ(actor->param.pool1, 47);
    EXPECT_EQ(actor->param.traits[1] + actor->param.traits[3] + actor->param.traitValues[1], 0);
    EXPECT_EQ(battle->elementBalance[0], 100);
    EXPECT_EQ(battle->elementBalance[5], -100);
    // 20 points on slot 1 at 10 a level: a level, its pop-up and the unit marked.
    EXPECT_EQ(actor->param.abilities.slots[1].a, 1);
    ASSERT_FALSE(g_popups.empty());
    EXPECT_EQ(g_popups.back().kind, 29u);
    EXPECT_EQ(g_popups.back().value, 1u);
    EXPECT_EQ(e->pointGainers, 1u);
}

TEST_F(ActionRunTest, UsingAnEquippedItemSpendsOneChargeUpToItsCharges) {
    w.table(13).setU8(3, 70, 2); // item 3 has two charges
    LoadGameData(w);
    auto e = std::make_unique<ActionEvaluation>();
    InitActionEvaluation(*e, nullptr, actor, 0, Vec4{}, 0, 1);
    e->action.Set(5, 3, 0); // the item of equipment slot 0
    for (int use = 1; use <= 3; ++use) {
        CommitActionUse(*e, *battle, false);
        EXPECT_EQ(actor->param.equipment.first[0], std::min(use, 2)) << use;
    }
    EXPECT_EQ(GetRemainingCharges(actor->param.equipment, 0), 0);
    actor->param.equipment.first[0] = 0;
    EXPECT_EQ(GetRemainingCharges(actor->param.equipment, 0), 2);
    EXPECT_EQ(GetRemainingCharges(actor->param.equipment, 9), 0);
}

TEST_F(ActionRunTest, AVfxJobWithoutAnEffectAppliesItsResultsAndEnds) {
    u16 none = 0;
    EXPECT_EQ(CreateVfxJob(&none, actor, battle.get(), nullptr, nullptr), nullptr);
    ActionLog log;
    u16 id = 4;
    u32 random = 99;
    VfxJob* job = CreateVfxJob(&id, actor, battle.get(), &random, &log);
    ASSERT_NE(job, nullptr);
    EXPECT_LT(Run(job, 20), 20);
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.buffer[1], 6); // kind 3
}

// Action 4 names list effect 5 (effect number 1, variant 0): a one-shot of `frames` frames in the
// common file.
struct QsFiles : qs_test::QsTest {
    using qs_test::QsTest::LoadText;
};

class VfxEffectTest : public ActionRunTest {
protected:
    void SetUp() override {
        ActionRunTest::SetUp();
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
        g_qsLibrary = {};
        QsEffInitTables();
        auto& actions = w.table(18, 180);
        actions.setU16(4, 174, 5);
        actions.setU8(4, 176, 0);
        LoadGameData(w);
        numbers.assign(36, 0);
        numbers[8] = 12;         // the numbers start after the header
        numbers[12 + 4 * 5] = 1; // effect 5 is number 1
        savedNumbers = Effect::g_effectManager.effectNumbers;
        savedSize = Effect::g_effectManager.effectNumbersSize;
        Effect::g_effectManager.effectNumbers = numbers.data();
        Effect::g_effectManager.effectNumbersSize = numbers.size();
    }
    void TearDown() override {
        Effect::g_effectManager.effectNumbers = savedNumbers;
        Effect::g_effectManager.effectNumbersSize = savedSize;
        QsEffFreeAll();
        QsEffShutdownTables();
        g_qsLibrary = {};
        ActionRunTest::TearDown();
    }
    // Frames until the job finishes (at most `limit`), with the effects stepped as the program does.
    static int RunWithEffects(BattleStateJob* job, int limit) {
        int frames = 0;
        do {
            job->Update();
            QsEffUpdateGroup(2, 0x1F);
            ++frames;
        } while (!job->IsFinished() && frames < limit);
        delete job;
        return frames;
    }

    std::vector<u8> numbers;
    u8* savedNumbers = nullptr;
    u64 savedSize = 0;
};

TEST_F(VfxEffectTest, ALoadedEffectIsStartedAtTheUnitAndTheJobEndsWithIt) {
    struct Case {
        const char* file; // the common file, or none
        bool plays;
    };
    const Case cases[] = {
        {"def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 1 start=0 end=20\n", true},
        {nullptr, false}, // nothing to play it from: the effect cannot start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? "with the common file" : "without it");
        g_qsLibrary.commonFile = c.file != nullptr ? QsFiles::LoadText(c.file) : nullptr;
        u16 id = 4;
        u32 random = 99;
        VfxJob* job = CreateVfxJob(&id, actor, battle.get(), &random, nullptr);
        ASSERT_NE(job, nullptr);
        job->Update();
        const QsEffHandle handle = job->handle;
        const QsEffInstance* playing = handle != 0 ? QsEffFindInstance(handle) : nullptr;
        EXPECT_EQ(playing != nullptr, c.plays);
        if (playing != nullptr) {
            const Vec4 at = actor->GetDisplayPosition();
            EXPECT_FLOAT_EQ(playing->position.x, at.x);
            EXPECT_FLOAT_EQ(playing->position.z, at.z);
        }
        const int frames = RunWithEffects(job, 200);
        EXPECT_LT(frames, 200) << "the job waited for an effect that never ends";
        if (c.plays) {
            EXPECT_GE(frames, 10) << "the job ended before its effect";
        }
        QsEffFreeAll();
    }
}

// A spell's shown effect lies in its run's words: the action is not over, and the panels stay
// away, until the effect has played out and the battle frame has let the word go.
TEST_F(VfxEffectTest, AnActionIsNotFinishedWhileItsShownEffectPlays) {
    ActionContext& context = battle->lanes[1].action;
    EXPECT_TRUE(IsActionFinished(context));
    for (u32 word : {ActionRunWord::Effect, ActionRunWord::SecondEffect}) {
        SCOPED_TRACE(word);
        g_qsLibrary.commonFile = QsFiles::LoadText("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 1 start=0 end=20\n");
        u16 id = 4;
        u32 random = 99;
        VfxJob* job = CreateVfxJob(&id, actor, battle.get(), &random, nullptr);
        ASSERT_NE(job, nullptr);
        job->Update();
        ASSERT_NE(QsEffFindInstance(job->handle), nullptr);
        context.run.words[word] = job->handle;
        int frames = 0;
        while (!IsActionFinished(context) && frames < 200) {
            QsEffUpdateGroup(2, 0x1F);
            ReleaseLaneEffect(battle->lanes[1]);
            ++frames;
        }
        delete job;
        EXPECT_GE(frames, 10) << "finished under its effect";
        EXPECT_LT(frames, 200) << "never let the ended effect go";
        EXPECT_EQ(context.run.words[word], 0u);
        QsEffFreeAll();
    }
}

// A spell's cast effect is placed by its origin (the caster) and aim point (the first target),
// which its anchors add to its position: the position stays at the world's zero, so a node on
// the origin stands on the caster and one on the aim point on the target, not twice as far.
TEST_F(VfxEffectTest, ACastEffectsNodesStandOnTheCasterAndTheTarget) {
    g_qsLibrary.commonFile = QsFiles::LoadText("def 1 start.1=1\nsequence 1 1 cues=2 mode=1 nodes=1,2\n"
                                               "cue 1 1 1 1 start=0 end=40\n"
                                               "node 1 0\nu8 anchorA.kind 15\nvec scale constant=1\n"
                                               "node 2 0\nu8 anchorA.kind 16\nvec scale constant=1\n");
    actor->world = Vec4{1.5f, 0.0f, 1.5f, 1.0f};
    target->world = Vec4{2.5f, 0.0f, 1.5f, 1.0f};
    ActionEvaluation evaluation;
    InitActionEvaluation(evaluation, nullptr, actor, 0, Vec4{}, 0, 1);
    evaluation.action.Set(3, 4, 0); // action 4, whose cast effect is effect 5
    evaluation.resultCount = 1;
    ActionResult& r = evaluation.results[0];
    InitActionResult(r);
    r.actorIndex = 0;
    r.targetIndex = 1;
    r.targetX = static_cast<i16>(target->cell.x);
    r.targetY = static_cast<i16>(target->cell.y);
    u32 words[4] = {};
    ActionLog log;
    ActionPerformParams p;
    p.action = evaluation.action;
    p.startNow = 1;
    p.noLine = 1;
    p.log = &log;
    p.context = &evaluation;
    p.runWords = words;
    actor->SetPerform(PerformAction, &p);
    for (int f = 0; f < 120 && words[ActionRunWord::Effect] == 0 && actor->perform != nullptr; ++f) {
        actor->perform->Update(*actor);
        QsEffUpdateGroup(2, 0x1F);
    }
    const QsEffHandle handle = words[ActionRunWord::Effect];
    ASSERT_NE(handle, 0u) << "the cast effect never started";
    QsEffInstance* i = QsEffFindInstance(handle);
    ASSERT_NE(i, nullptr);
    for (int f = 0; f < 3; ++f)
        QsEffUpdateGroup(2, 0x1F);
    const Vec4 caster = actor->GetDisplayPosition(), aim = target->GetDisplayPosition();
    EXPECT_FLOAT_EQ(i->position.x, 0.0f);
    EXPECT_FLOAT_EQ(i->position.z, 0.0f);
    std::vector<QsVec4> nodes;
    for (const QsEffNode* n = i->nodeList.first; n != nullptr; n = n->next)
        nodes.push_back(n->position);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_FLOAT_EQ(nodes[0].x, caster.x);
    EXPECT_FLOAT_EQ(nodes[0].z, caster.z);
    EXPECT_FLOAT_EQ(nodes[1].x, aim.x);
    EXPECT_FLOAT_EQ(nodes[1].z, aim.z);
    actor->SetPerform(PerformIdle, nullptr);
    QsEffFreeAll();
}

// A strike's effect is a battle effect aimed at the struck unit: the unit is its one target, so
// that the effect's flash reaches it, and it is never marked for the effect's own hits.
TEST_F(VfxEffectTest, AFiredEffectHasTheStruckUnitAsItsOneTarget) {
    struct Case {
        bool withTarget;
        u32 targets;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.withTarget ? "a unit struck" : "no target");
        g_qsLibrary.commonFile = QsFiles::LoadText("def 1 start.1=1\nsequence 1 1 cues=2\ncue 1 1 1 1 start=0 end=20\n");
        EffectStarter s;
        ASSERT_EQ(s.Start(EffectReference{5, 0}), 1);
        s.Poll(actor);
        ASSERT_EQ(s.state, EffectStarter::Ready);
        s.Fire(nullptr, 0, actor, c.withTarget ? target : nullptr, Item(3));
        const QsEffInstance* i = QsEffFindInstance(static_cast<QsEffHandle>(s.handle));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->updateClass, 1u);
        ASSERT_EQ(i->targetCount, c.targets);
        if (c.targets != 0) {
            Effect::EffectTargetRecord r;
            std::memcpy(&r, i->targets, sizeof r);
            EXPECT_EQ(r.unitSlot, target->slot);
            EXPECT_EQ(r.Cell().x, target->cell.x);
            EXPECT_EQ(r.Cell().y, target->cell.y);
            EXPECT_EQ(r.markFlags, 0);
        }
        QsEffFreeAll();
    }
}

TEST_F(ActionRunTest, AUnitThatCannotMoveLosesControlForSixtyFramesThenItsTurnEnds) {
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    // Able to move: only the pick-ups, no loss of control.
    EXPECT_EQ(Run(BattleStateJob::Create<ActionEndJob>(battle.get(), &lane)), 1);
    EXPECT_EQ(lane.turnDone, 0);
    EXPECT_EQ(battle->actionDone, 1);

    battle_test::GiveStatus(*actor, 0);
    lane.pending[0] = 7;
    const int frames = Run(BattleStateJob::Create<ActionEndJob>(battle.get(), &lane));
    EXPECT_GE(frames, 60);
    EXPECT_LE(frames, 62);
    EXPECT_EQ(lane.turnDone, 1);
    EXPECT_EQ(lane.pending[0], 0u);
}

TEST_F(ActionRunTest, TheTurnStartCountsStatusesDownAndAFallingUnitTakesItsTime) {
    // Status 40 counts its own turns in byte counter 0; status 0 (down) in byte counter 1.
    auto& st = w.table(20, 125);
    st.ensureRows(89);
    st.setU8(40, 0, 1);
    st.setU8(40, 1, 0);
    st.setU8(0, 0, 1);
    st.setU8(0, 1, 1);
    LoadGameData(w);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    SetUnitStatus(actor->param.status, 40, 2, actor);
    EXPECT_LE(Run(BattleStateJob::Create<PreAttackTurnJob>(battle.get(), &lane)), 3);
    EXPECT_EQ(GetStatusCounter(actor->param.status, 40), 1);
    EXPECT_EQ(actor->turnsTaken, 1);

    // A down count running out: the unit is looked at, falls and is given 60 frames.
    SetUnitStatus(actor->param.status, 0, 1, actor);
    u8 survives = 1;
    BattleStateJob* check = BattleStateJob::Create<UnitATStatusDeadCheckJob>(actor, &survives);
    Run(check);
    EXPECT_EQ(survives, 0);
    EXPECT_TRUE(actor->HasStatus(0)); // the check works on a copy
    EXPECT_GE(Run(BattleStateJob::Create<PreAttackTurnJob>(battle.get(), &lane)), 60);
}

TEST_F(ActionRunTest, TheTurnHandOverGivesAnInterruptionFirstAndTakesControlFromAStoppedUnit) {
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    // A player unit: a stale interruption request is dropped.
    battle->controlFlags = 0x80;
    battle->computerControlled = 0;
    Run(BattleStateJob::Create<AttackTurnJob>(battle.get(), &lane));
    EXPECT_EQ(battle->controlFlags & 0x80, 0);
    EXPECT_EQ(lane.turnDone, 0);
    // A unit that cannot move loses control and its turn ends.
    battle_test::GiveStatus(*actor, 4);
    const int frames = Run(BattleStateJob::Create<AttackTurnJob>(battle.get(), &lane));
    EXPECT_GE(frames, 60);
    EXPECT_EQ(lane.turnDone, 1);
}

struct InterruptLog {
    u8 hint = 0;
    bool blocked = false;
    bool pressed = false;
    bool shown = false;
    int hints = 0, opens = 0, closes = 0;
};
InterruptLog g_interruptLog;

TEST_F(ActionRunTest, TheInterruptInputAsksForAnInterruptionOnlyDuringAComputerTurn) {
    g_interruptLog = {};
    InterruptServices s;
    s.hintState = [] { return g_interruptLog.hint; };
    s.showHint = [] { ++g_interruptLog.hints; };
    s.inputBlocked = [] { return g_interruptLog.blocked; };
    s.interruptPressed = [] { return g_interruptLog.pressed; };
    s.openWindow = [] {
        ++g_interruptLog.opens;
        g_interruptLog.shown = true;
    };
    s.windowShown = [] { return g_interruptLog.shown; };
    s.closeWindow = [] {
        ++g_interruptLog.closes;
        g_interruptLog.shown = false;
    };
    SetInterruptServices(s);
    battle->actingUnit = actor;
    battle->controlFlags = 0;

    battle->computerControlled = 0; // the player's turn: nothing
    g_interruptLog.pressed = true;
    EXPECT_FALSE(RunInterruptCheck(*battle));
    EXPECT_EQ(g_interruptLog.hints, 0);

    battle->computerControlled = 1;
    g_interruptLog.pressed = false;
    EXPECT_FALSE(RunInterruptCheck(*battle));
    EXPECT_EQ(g_interruptLog.hints, 1) << "the hint shows while a computer unit acts";
    g_interruptLog.hint = 1;
    g_interruptLog.pressed = true;
    g_interruptLog.blocked = true;
    EXPECT_FALSE(RunInterruptCheck(*battle));
    EXPECT_EQ(g_interruptLog.hints, 1) << "already up";
    g_interruptLog.blocked = false;
    EXPECT_TRUE(RunInterruptCheck(*battle));
    EXPECT_EQ(battle->controlFlags & 0x80, 0x80);
    EXPECT_EQ(g_interruptLog.opens, 1);
    EXPECT_FALSE(RunInterruptCheck(*battle)) << "asked for once";
    EXPECT_EQ(g_interruptLog.opens, 1);

    // The player's next turn takes the request back and closes the window.
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    battle->computerControlled = 0;
    Run(BattleStateJob::Create<AttackTurnJob>(battle.get(), &lane));
    EXPECT_EQ(battle->controlFlags & 0x80, 0);
    EXPECT_EQ(g_interruptLog.closes, 1);
    SetInterruptServices({});
}

// The intervention runs the free mode and the command root; when the command root closes
// (nothing to command on a computer unit's turn) the turn goes back to the computer: the
// request is cleared and the window leaves, so the attack turn goes on.
int g_commandRootCalls = 0;
i32 g_commandRootAnswer = 0;
TEST_F(ActionRunTest, AnInterventionWhoseCommandRootClosesHandsTheTurnBack) {
    g_interruptLog = {};
    InterruptServices s;
    s.windowShown = [] { return g_interruptLog.shown; };
    s.closeWindow = [] {
        ++g_interruptLog.closes;
        g_interruptLog.shown = false;
    };
    SetInterruptServices(s);
    InterventionHandlers h;
    h.afterAction = [](Battle&, TurnContext&) { return i32{5}; };
    h.commandRoot = [](Battle&, TurnContext&) {
        ++g_commandRootCalls;
        return g_commandRootAnswer;
    };
    SetInterventionHandlers(h);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(target, battle.get());
    struct Case {
        i32 answer;
        bool handsBack;
    };
    for (const Case c : {Case{29, false}, Case{5, false}, Case{4 | (1 << 16), true}, Case{18, true}}) {
        SCOPED_TRACE(c.answer);
        g_interruptLog.shown = true;
        g_interruptLog.closes = 0;
        g_commandRootCalls = 0;
        g_commandRootAnswer = c.answer;
        battle->controlFlags = 0x80;
        const int frames = Run(BattleStateJob::Create<InterventionJob>(battle.get(), &lane), 30);
        EXPECT_GT(g_commandRootCalls, 0);
        EXPECT_EQ(frames < 30, c.handsBack);
        EXPECT_EQ((battle->controlFlags & 0x80) == 0, c.handsBack);
        EXPECT_EQ(g_interruptLog.closes, c.handsBack ? 1 : 0);
        if (c.handsBack) {
            EXPECT_EQ(battle->controlJobRunning, 0);
        }
    }
    SetInterventionHandlers({});
    SetInterruptServices({});
}

// Doors of the stage: mode 1 the triggered unopened ones of this stage in scene modes 7 and 9,
// mode 0 the untriggered ones a player unit stands on; at most three.
std::vector<EventDoor> g_doors;
u8 g_doorSceneMode = 0;
TEST_F(ActionRunTest, DoorsOpenByTheirTriggerOrAPlayerUnitOnTheirCell) {
    EventDoorServices doors;
    doors.count = [] { return static_cast<u32>(g_doors.size()); };
    doors.door = [](u32 i, EventDoor& out) {
        if (i >= g_doors.size()) return false;
        out = g_doors[i];
        return true;
    };
    doors.sceneMode = [] { return g_doorSceneMode; };
    SetEventDoorServices(doors);
    actor->unitKind = 1;
    target->unitKind = 2;
    auto door = [](i32 number, PackedCell cell, u8 hasTrigger, u8 set, u8 opened, u8 stage) {
        EventDoor d;
        d.objectNumber = number;
        d.cell = cell;
        d.hasTrigger = hasTrigger;
        d.triggerSet = set;
        d.opened = opened;
        d.currentStage = stage;
        return d;
    };
    g_doors = {door(1, {1, 1}, 1, 0, 0, 1), door(2, {2, 1}, 1, 0, 0, 1), door(3, {5, 5}, 1, 1, 0, 1),
               door(4, {5, 5}, 1, 1, 1, 1), door(5, {5, 5}, 1, 1, 0, 0), door(6, {1, 1}, 0, 0, 0, 1)};
    i32 out[3] = {-1, -1, -1};
    EXPECT_EQ(CollectDoorsToOpen(*battle, 0, out), 1u) << "only the player unit's cell, and a trigger to wait on";
    EXPECT_EQ(out[0], 1);
    g_doorSceneMode = 0;
    EXPECT_EQ(CollectDoorsToOpen(*battle, 1, out), 0u) << "outside scene modes 7 and 9";
    g_doorSceneMode = 9;
    EXPECT_EQ(CollectDoorsToOpen(*battle, 1, out), 1u);
    EXPECT_EQ(out[0], 3) << "triggered, not opened, this stage";
    g_doors.assign(5, door(7, {1, 1}, 1, 0, 0, 1));
    EXPECT_EQ(CollectDoorsToOpen(*battle, 0, out), 3u) << "at most three";
    // With no background loaded a door's animation reads as finished: the job ends at once.
    EXPECT_EQ(Run(BattleStateJob::Create<BgDoorOpenJob>(battle.get(), u8{0})), 1);
    SetEventDoorServices({});
    EXPECT_FALSE(StageHasEventDoors());
    EXPECT_EQ(CollectDoorsToOpen(*battle, 0, out), 0u);
}

TEST_F(ActionRunTest, BattleOptionsAreAskedForOnceUntilApplied) {
    battle->cameraSkip = 1;
    const BattleOptionRecord saved = g_battleManager.battleOptions;
    g_battleManager.battleOptions.speedToggle = 1;
    g_battleManager.speedRequested = 0;
    BattleStateJob* first = g_battleManager.CreateApplyOptionJob(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_battleManager.CreateApplyOptionJob(1), nullptr) << "already asked for";
    // Another bit is asked for on its own.
    BattleStateJob* other = g_battleManager.CreateApplyOptionJob(4);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(g_battleManager.CreateApplyOptionJob(4), nullptr);
    EXPECT_EQ(g_battleManager.optionJobMask, 5u);
    delete other;
    EXPECT_EQ(g_battleManager.optionJobMask, 1u) << "a job dropped unapplied gives its bit back";
    g_eventScriptBusy = 1;
    for (int i = 0; i < 5; ++i)
        first->Update();
    EXPECT_FALSE(first->IsFinished()) << "an event runs first";
    EXPECT_EQ(g_battleManager.speedRequested, 0);
    g_eventScriptBusy = 0;
    EXPECT_LE(Run(first), 3);
    EXPECT_EQ(g_battleManager.speedRequested, 1);
    EXPECT_EQ(g_battleManager.optionJobMask, 0u);
    BattleStateJob* again = g_battleManager.CreateApplyOptionJob(1);
    EXPECT_NE(again, nullptr) << "applied: it may be asked for again";
    Run(again);
    g_battleManager.battleOptions = saved;
    g_battleManager.speedRequested = 0;
}

TEST_F(ActionRunTest, TheAutoListHoldsFourteenDistinctEntries) {
    AutoActionList list;
    for (u16 id = 1; id <= 20; ++id)
        list.Add(3, static_cast<u16>(id % 16 + 1), 50);
    EXPECT_EQ(list.count, 14u);
    EXPECT_FALSE(list.Add(3, 2, 50));

    // A status that forbids auto actions leaves the list empty.
    actor->param.abilities.slots[0].id = 5;
    BuildAutoActionList(list, *actor);
    EXPECT_EQ(list.count, 1u);
    battle_test::GiveStatus(*actor, 2);
    BuildAutoActionList(list, *actor);
    EXPECT_EQ(list.count, 0u);
}

} // namespace

namespace {

// Action 5 puts status 40 on whoever stands on its cell; the actor knows it as an auto action
// that always fires.
class AutoActionTest : public ActionRunTest {
protected:
    void Configure(GameDataWriter& g) override {
        auto& a = g.table(18, 180);
        a.setU8(5, 42, 18);
        a.setU16(5, 44, 40);
        a.setU8(5, 46, 26);
        a.setU8(5, 47, 2);
        a.setU8(5, 48, 100);
        a.setU8(5, 50, 4);
        a.setU16(5, 52, 3);
        a.setU8(5, 18, 26);
        g.table(27).setU8(5, 6, 100);   // chance 100
        auto& classes = g.table(53, 8); // class 0 may use action group 0
        classes.ensureRows(2);
        classes.setU8(0, 0, 1);
    }
};

// The computer side prepares a unit's turn on its scratch battle as the turn's first jobs leave
// the unit: the effect left pending on it is played (status 40) and its statuses count down,
// once; a second preparation counts down again but plays nothing more.
TEST_F(AutoActionTest, ATurnsPreparationLeavesTheUnitAsTheTurnsFirstJobsDo) {
    auto& st = w.table(20, 125);
    st.ensureRows(89);
    st.setU8(40, 0, 1); // counts its own turns in byte counter 0
    st.setU8(40, 1, 0);
    st.setU8(40, 3, 3); // from 3
    LoadGameData(w);
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    actor->pendingEffect = 5;
    Run(BattleStateJob::Create<PreAttackTurnJob>(battle.get(), &lane));
    ASSERT_TRUE(actor->HasStatus(40));
    const int shown = GetStatusCounter(actor->param.status, 40);
    EXPECT_EQ(actor->pendingEffect, 0);
    EXPECT_EQ(actor->turnsTaken, 1);
    lane.ClearJobs();
    lane.Reset();

    ClearUnitStatus(actor->param.status, 40, actor);
    ASSERT_FALSE(actor->HasStatus(40));
    actor->turnsTaken = 0;
    actor->pendingEffect = 5;
    u32 random = 5;
    PrepareUnitTurn(*battle, *actor, &random);
    EXPECT_TRUE(actor->HasStatus(40));
    EXPECT_EQ(GetStatusCounter(actor->param.status, 40), shown);
    EXPECT_EQ(actor->pendingEffect, 0);
    EXPECT_EQ(actor->turnsTaken, 1);
    EXPECT_EQ(target->HasStatus(40), false);

    PrepareUnitTurn(*battle, *actor, &random);
    EXPECT_EQ(actor->turnsTaken, 2);
    ASSERT_GT(shown, 1);
    EXPECT_EQ(GetStatusCounter(actor->param.status, 40), shown - 1);
}

TEST_F(AutoActionTest, TheAutoTriggerFiresTheUnitsActionAndEndsWhenNoneIsLeft) {
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    actor->param.abilities.slots[0].id = 5;
    AutoActionList list;
    BuildAutoActionList(list, *actor);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.entries[0].chance, 100);
    ACTION_REF action{};
    action.Set(3, 5, 0);
    ASSERT_TRUE(IsAutoActionUsable(*battle, *actor, action));

    const int frames = Run(BattleStateJob::Create<AutoTriggerActionJob>(battle.get(), &lane, 0));
    EXPECT_LT(frames, 400);
    EXPECT_GE(frames, 45); // the 45-frame pause before the action
    EXPECT_EQ(lane.command.action.id, 5);
    EXPECT_EQ(lane.command.target, actor->cell);
    EXPECT_EQ(lane.turnLog.count, 2); // the action's entry and its outcome's line
    EXPECT_EQ(lane.turnLog.buffer[5], LogLineTag::Outcome);
    EXPECT_TRUE(actor->HasStatus(40));
    EXPECT_EQ(battle->executing, 1);

    // The reaction trigger takes only the stored reaction: none, so it ends at once.
    EXPECT_EQ(Run(BattleStateJob::Create<AutoTriggerActionJob>(battle.get(), &lane, 1)), 1);
}

} // namespace

namespace {

TEST_F(ActionRunTest, AnActionThatReachesNobodyGivesTheNoEffectNoticeOnce) {
    TurnContext& lane = battle->lanes[0];
    lane.Begin(actor, battle.get());
    ACTION_REF nothing{};
    nothing.Set(3, 7, 0); // an action row without effects, reaching any cell
    lane.command = COMMAND_ID{nothing, PackedCell{5, 5}, PackedCell{5, 5}, 0};
    BeginCommand(*battle, actor, lane.pending, lane.action, &lane.turnLog, lane.command, false);
    const ActionExecEnv env{battle.get(), lane.Random(), &lane.turnLog, nullptr, 0};
    EXPECT_LT(Run(BattleStateJob::Create<ActionProcJob>(env, &lane.action, actor, nullptr)), 400);
    EXPECT_EQ(lane.action.run.evaluation.resultCount, 0);
    ASSERT_EQ(lane.turnLog.count, 2); // the command, then the notice
    EXPECT_EQ(lane.turnLog.buffer[5], 2);
    EXPECT_EQ(lane.turnLog.buffer[6], 123);
    EXPECT_EQ(lane.turnLog.used, 12);
    EXPECT_EQ(lane.action.followUps.count, 0);
}

} // namespace
