#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BattleTestSupport.h"
#include "writers/SpriteAnimWriter.h"
#include "kivo/application/battle/ActionContext.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/ActionPerform.h"
#include "kivo/application/battle/PERFORM.h"
#include "kivo/application/battle/UnitStatus.h"

using namespace Kivo::Application;
using battle_test::CurrentBattle;
using kivo::tools::GameDataWriter;

namespace {

// The actor at (1, 1) facing +x and five targets listed after it. The actor's sprite has a
// strike set whose hit cue (marker 0) comes at tick `CueTick`, the reaction cue (marker 1)
// right after it.
class ActionPerformTest : public battle_test::BattleTest {
protected:
    static constexpr u8 StrikeSet = 4;
    static constexpr u8 StrikeKind = 2; // the motion kind whose row names the strike set
    static constexpr u16 CueTick = 5;
    static constexpr u16 StrikeTicks = 30;

    void SetUp() override {
        battle_test::BattleTest::SetUp();
        auto& items = w.table(13, 152);
        items.ensureRows(8);
        items.setU8(3, 102, StrikeKind); // item 3's use motion
        // The strike kind's row: the strike set at level ground and its higher and lower forms.
        auto& motions = w.table(94, 9);
        motions.ensureRows(StrikeKind + 1);
        for (u32 aim = 0; aim < 3; ++aim)
            motions.setU8(StrikeKind, aim, static_cast<u8>(StrikeSet + aim));
        w.table(18, 180).ensureRows(10);
        LoadGameData(w);
        battle->cameraSkip = 1;
        battle->mapSize = 8 | (8 << 8);
        battle->grid.size = battle->mapSize;
        actor = &battle.Field(0, 1);
        actor->cell = PackedCell{1, 1};
        battle->objects.Add(actor);
        for (int i = 1; i <= 5; ++i) {
            UNIT& t = battle.Field(i, 2);
            t.cell = PackedCell{static_cast<u16>(2 + i), 1};
            battle->objects.Add(&t);
        }
        kivo::tools::SpriteAnimWriter sprites;
        std::vector<kivo::tools::SpriteAnimCommand> strike(2);
        strike[0].time = CueTick;
        strike[0].type = 9;
        strike[0].argument = 0;
        strike[1].time = CueTick + 1;
        strike[1].type = 9;
        strike[1].argument = 1;
        for (u32 m = 0; m < 4; ++m) {
            sprites.setMotion(0, m, {60, false, {}});
            sprites.setMotion(StrikeSet, m, {StrikeTicks, false, strike});
        }
        spriteData = sprites.build();
        actor->display.SetData(spriteData.data(), spriteData.size());
        actor->SetPerform(PerformIdle, nullptr);
        evaluation = std::make_unique<ActionEvaluation>();
    }

    // `n` results, each against one target, shown when their hit comes.
    void Results(int n, i32 facing) {
        InitActionEvaluation(*evaluation, nullptr, actor, facing, Vec4{}, 0, 1);
        evaluation->action.Set(2, 3, 0);
        evaluation->resultCount = n;
        for (int i = 0; i < n; ++i) {
            ActionResult& r = evaluation->results[i];
            InitActionResult(r);
            r.actorIndex = 0;
            r.targetIndex = static_cast<i16>(i + 1);
            r.hitPending = 1;
            r.targetX = static_cast<i16>(battle->units[i + 1].cell.x);
            r.targetY = 1;
        }
    }

    void Begin(u8 startNow, u8 denied = 0) {
        ActionPerformParams p;
        p.action = evaluation->action;
        p.showHeader = 1;
        p.startNow = startNow;
        p.denied = denied;
        p.log = &log;
        p.context = evaluation.get();
        actor->SetPerform(PerformAction, &p);
    }

    // One frame: the sprite, then the performance. Whether it still plays the action.
    bool Frame() {
        actor->display.Step(1);
        if (actor->perform != nullptr) actor->perform->Update(*actor);
        return actor->perform != nullptr && actor->perform->kind == PerformAction;
    }

    GameDataWriter w;
    CurrentBattle battle;
    UNIT* actor = nullptr;
    kivo::tools::Bytes spriteData;
    std::unique_ptr<ActionEvaluation> evaluation;
    ActionLog log;
};

TEST_F(ActionPerformTest, AnOppositeFacingTakesTwoStepsAQuarterTurnOne) {
    struct Case {
        u8 from, to;
        std::vector<u8> steps; // the facings the unit takes, in order
        int gap;               // frames between the first two
    };
    const Case cases[] = {{0, 2, {1, 2}, 6}, {3, 1, {0, 1}, 6}, {0, 1, {1}, 0}, {2, 2, {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
        Results(1, c.to);
        actor->SetDirection(c.from);
        Begin(0);
        std::vector<u8> facings;
        std::vector<int> frames;
        ActionPerformState s;
        for (int f = 1; f < 60 && GetActionPerformState(*actor, s) && s.phase < ActionPhase::Acting; ++f) {
            const u8 before = actor->facing & 3;
            Frame();
            if ((actor->facing & 3) != before) {
                facings.push_back(actor->facing & 3);
                frames.push_back(f);
            }
        }
        EXPECT_EQ(facings, c.steps);
        if (frames.size() == 2) {
            EXPECT_EQ(frames[1] - frames[0], c.gap);
        }
        ASSERT_TRUE(GetActionPerformState(*actor, s));
        EXPECT_EQ(s.phase, ActionPhase::Acting);
        EXPECT_EQ(actor->facing & 3, c.to);
        actor->SetPerform(PerformIdle, nullptr);
    }
}

TEST_F(ActionPerformTest, ADeniedActionLogsItsRefusalAndWaitsSixtyFrames) {
    Results(1, 0);
    Begin(1, 1);
    ActionPerformState s;
    ASSERT_TRUE(GetActionPerformState(*actor, s));
    EXPECT_EQ(s.phase, ActionPhase::Denied);
    ASSERT_EQ(log.used, 7);
    EXPECT_EQ(log.buffer[0], 2);
    EXPECT_EQ(log.buffer[1] | log.buffer[2] << 8, DeniedLogLine);
    EXPECT_EQ(log.buffer[6], actor->slot);
    int frames = 1;
    while (Frame())
        ++frames;
    EXPECT_EQ(frames, 60);
    // Nothing was shown: the result is still pending.
    EXPECT_EQ(evaluation->results[0].hitPending, 1);
}

TEST_F(ActionPerformTest, TheMotionKindsRowGivesTheStrikeAndItsPushForm) {
    // The push form of the strike kind is set 0, the plain one the strike set.
    auto& motions = w.table(94, 9);
    for (u32 aim = 0; aim < 3; ++aim)
        motions.setU8(StrikeKind, 6 + aim, 0);
    LoadGameData(w);
    for (const i32 display : {0, 7, 9, 10}) {
        SCOPED_TRACE(display);
        Results(1, 0);
        ActionResult& r = evaluation->results[0];
        r.entryCount = 1;
        r.entries[0].targetOutcome.display = display;
        actor->display.set = 99;
        Begin(1);
        EXPECT_EQ(actor->display.set, display == 7 || display == 9 ? 0 : StrikeSet);
        actor->SetPerform(PerformIdle, nullptr);
    }
}

TEST_F(ActionPerformTest, FiveResultsLandSixteenFramesApartFromTheCue) {
    Results(5, 0);
    Begin(1);
    std::vector<int> landed;
    int cue = 0;
    bool playing = true;
    for (int frame = 1; playing && frame < 400; ++frame) {
        playing = Frame();
        if ((actor->display.signals & 1) != 0 && cue == 0) cue = frame;
        for (int i = 0; i < 5; ++i)
            if (evaluation->results[i].hitPending == 0 && static_cast<int>(landed.size()) == i) landed.push_back(frame);
    }
    ASSERT_GT(cue, 0);
    EXPECT_EQ(landed, (std::vector<int>{cue, cue + 16, cue + 32, cue + 48, cue + 64}));
    EXPECT_TRUE(actor->IsStateIdle());
}

TEST_F(ActionPerformTest, AMotionWithoutCuesLandsItsHitsWhenItEnds) {
    kivo::tools::SpriteAnimWriter plain;
    for (u32 m = 0; m < 4; ++m)
        plain.setMotion(StrikeSet, m, {StrikeTicks, false, {}});
    spriteData = plain.build();
    actor->display.SetData(spriteData.data(), spriteData.size());
    Results(1, 0);
    Begin(1);
    int frame = 0;
    while (evaluation->results[0].hitPending != 0 && frame < 200) {
        Frame();
        ++frame;
    }
    EXPECT_GE(frame, StrikeTicks - 1);
    EXPECT_LE(frame, StrikeTicks + 1);
}

// Action 4 (kind 3) has battle line 40; its class speaks. Without variants the line is spoken
// once per battle at most, and only when the draw's low three bits are 0.
TEST_F(ActionPerformTest, ABattleLineWithoutVariantsIsSpokenOncePerBattle) {
    auto& actions = w.table(18, 180);
    actions.setU16(4, 20, 40);
    actions.setU16(5, 20, 50);
    actions.setU8(5, 28, 1);
    auto& classes = w.table(16, 200);
    classes.ensureRows(4);
    classes.setU8(1, 85, 1);
    classes.setU8(1, 195, 1);
    LoadGameData(w);
    actor->param.classId = 1;
    ACTION_REF line{};
    line.Set(3, 4, 0);
    ACTION_REF variants{};
    variants.Set(3, 5, 0);

    // The draws whose bits 16-18 are 0 come one in eight; count the lines over many draws.
    u32 random = 12345;
    int spoken = 0;
    for (int i = 0; i < 200; ++i)
        spoken += PickActionBattleLine(*battle, *actor, line, &random) == 40 ? 1 : 0;
    EXPECT_EQ(spoken, 1);
    // A row with variants has no such limit: line + (draw & 15).
    int varied = 0;
    for (int i = 0; i < 20; ++i) {
        const u16 v = PickActionBattleLine(*battle, *actor, variants, &random);
        EXPECT_GE(v, 50);
        EXPECT_LE(v, 65);
        varied += v != 0 ? 1 : 0;
    }
    EXPECT_EQ(varied, 20);
    // A new battle speaks it again; a class that does not speak never does.
    battle->Reset(0);
    actor = &battle.Field(0, 1);
    actor->param.classId = 1;
    spoken = 0;
    for (int i = 0; i < 200; ++i)
        spoken += PickActionBattleLine(*battle, *actor, line, &random) == 40 ? 1 : 0;
    EXPECT_EQ(spoken, 1);
    actor->param.classId = 2;
    EXPECT_EQ(PickActionBattleLine(*battle, *actor, variants, &random), 0);
}

// The line's text is data: its first two "%s" take the action and the speaker, any other mark
// stays as written, and a long text is cut to 384 bytes on a character's first byte.
TEST(ActionLineTextTest, TheNamesFillTheFirstTwoMarksAndTheTextIsCutWhole) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"%s! Take this, says %s.", "Gust! Take this, says Arlen."},
        {"%s %s %s %d %n", "Gust Arlen %s %d %n"},
        {"No names here.", "No names here."},
        {"100%", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FillActionLineText(c.text, "Gust", "Arlen"), c.want);
    }
    std::string longText(383, 'a');
    longText += "\xC3\xA9tait"; // a two-byte character across the limit
    const std::string cut = FillActionLineText(longText.c_str(), "", "");
    EXPECT_EQ(cut.size(), 383u);
    EXPECT_EQ(cut, std::string(383, 'a'));
    EXPECT_EQ(FillActionLineText(std::string(500, 'b').c_str(), "", "").size(), 384u);
}

TEST_F(ActionPerformTest, ALockedUnitGoesIdleOnceItsLockGoes) {
    Results(1, 0);
    Begin(1);
    actor->motionFlags |= 1; // the reaction lock
    for (int frame = 0; frame < 120; ++frame)
        Frame();
    EXPECT_EQ(evaluation->results[0].hitPending, 0);
    EXPECT_EQ(actor->perform->kind, static_cast<i32>(PerformAction));
    actor->motionFlags = 0;
    Frame();
    EXPECT_TRUE(actor->IsStateIdle());
}

} // namespace
