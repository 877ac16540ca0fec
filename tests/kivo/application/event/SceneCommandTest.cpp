// The scene commands as scripts call them by name: waits, the background blend, fades, the
// speech channels' settings and trailing flags, actor move targets, and the command names.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/ActorSpeech.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/graphics/ScreenFade.h"

using namespace Kivo::Application;
using namespace Kivo::Application::test;

namespace {

class SceneCommandTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_eventActorTable.InitSlots();
        for (int i = 0; i < ActorSpeech::ChannelCount; ++i)
            ActorSpeech::Channel(i).Reset();
        g_sceneBgBlend = SceneBgBlend{};
    }
    void TearDown() override {
        g_eventActorTable.Shutdown();
        ScriptTest::TearDown();
    }
    // Runs the listing's thread until its counter command (0x2001) has run, at most 20 steps;
    // answers the step it ran in (1 = the first), 0 when it never did.
    int StepsUntilCounted(const std::string& body) {
        EXPECT_TRUE(Load("thread t 0\nentry 0 go\ngo:\n" + body + "call_store 0x2001\nend\n"));
        for (int step = 1; step <= 20; ++step) {
            Step();
            if (g_log.count != 0) return step;
        }
        return 0;
    }
};

TEST_F(SceneCommandTest, WaitsCountTheirFramesAndNegativeCountsActAsZero) {
    struct Case {
        int frames;
        int step;
    } cases[] = {{3, 4}, {0, 1}, {-5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        EXPECT_EQ(StepsUntilCounted("push_imm " + std::to_string(c.frames) + "\ncall_store Wait\n"), c.step);
    }
    // In skip mode a long wait ends at its first poll.
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 100\ncall_store Wait\ncall_store 0x2001\nend\n"));
    Group().skip = 1;
    Step();
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(SceneCommandTest, TheBackgroundBlendRampsByItsStepAndClamps) {
    EXPECT_EQ(StepsUntilCounted("push_imm 4\ncall_store RaiseBgBlend\n"), 5);
    g_sceneBgBlend = SceneBgBlend{};
    ScriptUnloadAllGroups();
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 4\ncall_store RaiseBgBlend\nend\n"));
    Step();
    const f32 expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (f32 e : expected) {
        StepSceneBgBlend();
        EXPECT_FLOAT_EQ(g_sceneBgBlend.level, e);
    }
    EXPECT_EQ(g_sceneBgBlend.step, 0.0f);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EXPECT_EQ(StepsUntilCounted("push_imm 0\ncall_store LowerBgBlend\n"), 1); // at once, no wait
    EXPECT_EQ(g_sceneBgBlend.level, 0.0f);
}

TEST_F(SceneCommandTest, FadesToAPercentOfBlackOnlyForOneToAHundred) {
    Kivo::Graphics::ResetScreenFades();
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 50\npush_imm 0\ncall_store FadeScreenToPercent\n"
                     "push_imm 101\npush_imm 0\ncall_store FadeScreenToPercent\nend\n"));
    Step();
    EXPECT_EQ(Kivo::Graphics::g_screenFades.currentColour[4], 127u << 24);
}

TEST_F(SceneCommandTest, SpeechSettingsAndTrailingFlags) {
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 0\ncall_store SetSpeechStyle\npush_imm 3\n"
                     "call_store SetSpeechVariant2\npush_imm 0x1234\npush_imm 0x5678\ncall_store SetSpeechWindowParam\n"
                     // two values: the top one is the page flag
                     "push_imm 21\npush_imm 1\ncall_store RegisterSpeechId\npush_imm 22\ncall_store RegisterSpeechId\n"
                     "push_imm 21\ncall_store RegisterSpeechId\n"
                     // three values: the top one is the flag and nothing is left behind
                     "push_imm 1\npush_imm 3\npush_imm 1\ncall ActorSpeak\ncall_store 0x2000\ncall_store 0x2000\n"
                     // four values: no flag, and the bottom two stay
                     "push_imm 7\npush_imm 5\npush_imm 1\npush_imm 3\ncall ActorSpeak\ncall_store 0x2000\n"
                     "call_store 0x2000\nend\n"));
    Step();
    const ActorSpeechChannel& c = ActorSpeech::Channel(0);
    EXPECT_EQ(c.styleOverride, 0x80);
    EXPECT_EQ(ActorSpeech::Channel(1).variantOverride, 0x83);
    EXPECT_EQ(static_cast<u32>(c.windowParameter), 0x56781234u);
    EXPECT_EQ(c.messageIds[0], 21);
    EXPECT_EQ(c.pageFlags[0], 1);
    EXPECT_EQ(c.messageIds[1], 22);
    EXPECT_EQ(c.pageFlags[1], 0);
    EXPECT_EQ(c.messageIds[2], -1); // 21 is in the list already
    ASSERT_EQ(g_log.captured.size(), 4u);
    EXPECT_EQ(g_log.captured[0].asInt(), 0); // the command's own 0
    EXPECT_EQ(g_log.captured[1].type, 0);    // and nothing else
    EXPECT_EQ(g_log.captured[2].asInt(), 0);
    EXPECT_EQ(g_log.captured[3].asInt(), 5);
}

TEST_F(SceneCommandTest, MoveTargetsAndSkipCellsHaveTheirLimits) {
    EventActorSlot& s = g_eventActorTable.slots[0];
    s.handle = 5;
    s.actorId = 9;
    s.kind = EventActorUnit;
    std::string body;
    for (int i = 0; i < 9; ++i)
        body += "push_imm 9\npush_imm " + std::to_string(i) + "\npush_imm 2\ncall_store AddActorMoveTarget\n";
    for (int i = 0; i < 3; ++i)
        body += "push_imm 9\npush_imm " + std::to_string(i) + "\npush_imm 4\ncall_store AddActorSkipCell\n";
    EXPECT_EQ(StepsUntilCounted(body), 1);
    EXPECT_EQ(s.walkTargetCount, 8);
    EXPECT_EQ(s.walkTargets[7].x, 7);
    EXPECT_EQ(s.skipCellCount, 2);
    EXPECT_EQ(s.skipCells[1].x, 1);
    EXPECT_EQ(s.skipCells[1].y, 4);
}

TEST_F(SceneCommandTest, ActorMovesWaitForTheWalkOfActorsThatExist) {
    // No actor 3: the wait does not wait.
    EXPECT_EQ(StepsUntilCounted("push_imm 3\ncall_store WaitActorWalk\n"), 1);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EventActorSlot& s = g_eventActorTable.slots[0];
    s.handle = 5;
    s.actorId = 3;
    s.kind = EventActorUnit;
    s.walkState = WalkPathRunning;
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 3\ncall_store WaitActorWalk\ncall_store 0x2001\nend\n"));
    Step();
    Step();
    EXPECT_EQ(g_log.count, 0);
    s.walkState = WalkIdle;
    Step();
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(SceneCommandTest, AMoveToAPointWithoutItsCoordinatesEndsTheProgram) {
    EXPECT_EXIT(
        {
            if (Load("thread t 0\nentry 0 go\ngo:\npush_imm 2\npush_imm 10\ncall_store MoveActorToPoint\nend\n"))
                Step();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(SceneCommandTest, TheBattlesEndIsTakenOnceByEitherCommand) {
    struct Case {
        const char* command;
        int retreat;
    } cases[] = {{"EndBattle", 1}, {"EndBattleNoResult", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        g_eventProgress = EventProgress{};
        // Without a result running the poll is done at once; the second call changes nothing.
        const std::string call = std::string("call_store ") + c.command + "\n";
        EXPECT_EQ(StepsUntilCounted("push_imm " + std::to_string(c.retreat) + "\n" + call + "push_imm " +
                                    std::to_string(1 - c.retreat) + "\n" + call),
                  1);
        EXPECT_EQ(g_eventProgress.battleEnded, 1);
        EXPECT_EQ(g_eventProgress.battleRetreat, c.retreat);
    }
    g_eventProgress = EventProgress{};
}

TEST_F(SceneCommandTest, CommandsCarryTheirNamesAndUnknownNamesAreRefused) {
    EXPECT_STREQ(ScriptCommandName(27), "ActorSpeak");
    EXPECT_STREQ(ScriptCommandName(268), "AskQuestion");
    EXPECT_STREQ(ScriptCommandName(212), "not built");
    const kivo::tools::ScriptAssembly a =
        kivo::tools::assembleScript("thread t 0\nentry 0 go\ngo:\ncall_store NoSuchCommand\nend\n");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find("unknown command 'NoSuchCommand'"), std::string::npos) << a.error;
}

TEST(ActorSpeechText, ControlCodesAreFoundPastEscapesAndArguments) {
    const std::string code = "\xEF\xA3\xBF";   // U+F8FF, a control code follows
    const std::string escape = "\xEF\xA3\xBD"; // U+F8FD, one byte follows
    struct Case {
        std::string text;
        bool found;
    } cases[] = {
        {"Ready?" + code + "\x8C", true},
        {"Ready?", false},
        {escape + "\x8C" + "no", false}, // the escaped byte is no code
        {code + "\x81" + "ab" + code + "\x8C", true},
        {"\xC3\xA9t\xC3\xA9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ActorSpeech::TextHasCode(c.text.c_str(), 140), c.found);
    }
    EXPECT_FALSE(ActorSpeech::TextHasCode(nullptr, 140));
}

TEST(ActorSpeechText, TheTimingOverrideGivesItsOwnValue) {
    g_messageAdvanceOverride = {};
    EXPECT_EQ(ActorSpeech::AutoAdvanceFrames(15), 15);
    g_messageAdvanceOverride.flag = 1;
    g_messageAdvanceOverride.value = 40;
    EXPECT_EQ(ActorSpeech::AutoAdvanceFrames(15), 40);
    g_messageAdvanceOverride = {};
}

} // namespace

namespace {

// The actor commands over a battle with one unit (id 7) bound as the first actor, at (5, 9)
// facing +x.
class ActorCommandTest : public SceneCommandTest {
protected:
    void SetUp() override {
        SceneCommandTest::SetUp();
        saved = g_battleManager.battles;
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        battle->mapSize = 12 | (12 << 8);
        battle->grid.size = battle->mapSize;
        UNIT& u = battle->units[0];
        u.inUse = 1;
        u.param.unitId = 7;
        battle->objects.Add(&u);
        ASSERT_EQ(g_eventActorTable.RegisterBattleUnits(*battle), 1);
        g_eventActorTable.PlaceAtCell(0, 5.0f, 9.0f);
        u.SetDirection(0);
    }
    void TearDown() override {
        g_battleManager.battles = saved;
        SceneCommandTest::TearDown();
    }
    // As StepsUntilCounted, with the actors' frame update after each step.
    int FramesUntilCounted(const std::string& body) {
        EXPECT_TRUE(Load("thread t 0\nentry 0 go\ngo:\n" + body + "call_store 0x2001\nend\n"));
        for (int step = 1; step <= 20; ++step) {
            Step();
            if (g_log.count != 0) return step;
            g_eventActorTable.UpdateAll();
        }
        return 0;
    }
    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    Battle* saved = nullptr;
};

TEST_F(ActorCommandTest, CellQueriesWriteTheirVariablesAndUnknownActorsWriteZero) {
    ASSERT_TRUE(Load("vardata 16\nvar x 1 i32 int 0\nvar y 1 i32 int 4\nvar sx 1 i32 int 8\nvar sy 1 i32 int 12\n"
                     "thread t 0\nentry 0 go\ngo:\n"
                     "push_imm 7\npush_var_addr x\npush_var_addr y\ncall_store GetActorCell\n"
                     "push_imm 99\npush_var_addr sx\npush_var_addr sy\ncall_store GetActorSavedCell\n"
                     "load_var x\ncall_store 0x2000\nload_var y\ncall_store 0x2000\n"
                     "load_var sx\ncall_store 0x2000\nload_var sy\ncall_store 0x2000\nend\n"));
    Step();
    ASSERT_EQ(g_log.captured.size(), 4u);
    EXPECT_EQ(g_log.captured[0].asInt(), 5);
    EXPECT_EQ(g_log.captured[1].asInt(), 9);
    EXPECT_EQ(g_log.captured[2].asInt(), 0);
    EXPECT_EQ(g_log.captured[3].asInt(), 0);
}

TEST_F(ActorCommandTest, AHalfTurnWaitsItsSecondQuarterAndAQuarterTurnGoesOnAtOnce) {
    EXPECT_EQ(FramesUntilCounted("push_imm 7\ncall_store TurnActorAround\n"), 10);
    EXPECT_EQ(battle->units[0].facing, 2);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    // Towards (5, 12) from facing +x: a quarter turn, made at once.
    EXPECT_EQ(FramesUntilCounted("push_imm 7\npush_imm 5\npush_imm 12\ncall_store TurnActorToCell\n"), 1);
    EXPECT_EQ(battle->units[0].facing, 1);
}

} // namespace

namespace {

TEST_F(ActorCommandTest, LinksTakeTheFirstFreeRecordAndTheUnitsInPopOrder) {
    UNIT& second = battle->units[1];
    second.inUse = 1;
    second.param.unitId = 5;
    battle->objects.Add(&second);
    ASSERT_EQ(g_eventActorTable.RegisterBattleUnits(*battle), 1);
    std::memset(g_gameFlagWork.unitTriggerTable, 0, sizeof g_gameFlagWork.unitTriggerTable);
    g_gameFlagWork.unitTriggerTable[0] = 99; // record 0 is taken
    EXPECT_EQ(StepsUntilCounted("push_imm 5\npush_imm 7\ncall_store LinkActorUnits\n"), 1);
    const u16* r = g_gameFlagWork.unitTriggerTable + 4;
    EXPECT_EQ((std::vector<u16>{r[0], r[1], r[2], r[3]}), (std::vector<u16>{7, 5, 1, 1}));
    // All ten in use: the request is dropped.
    for (u32 i = 0; i < UnitTriggerWords; i += 4)
        g_gameFlagWork.unitTriggerTable[i] = 1;
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EXPECT_EQ(StepsUntilCounted("push_imm 7\npush_imm 12\ncall_store LinkActorUnitValue\n"), 1);
    EXPECT_EQ(g_gameFlagWork.unitTriggerTable[2], 0);
    std::memset(g_gameFlagWork.unitTriggerTable, 0, sizeof g_gameFlagWork.unitTriggerTable);
}

TEST_F(SceneCommandTest, TheIntFormsOfSpeechCommandsTruncateTheirValuesAndKeepListedIds) {
    // 2.9 reads as 2; with exactly two values the top one is the page flag.
    ASSERT_TRUE(Load("float f 2.9\nthread t 0\nentry 0 go\ngo:\npush_imm 4\npush_float_const f\n"
                     "call_store RegisterSpeechIdInt\nend\n"));
    Step();
    EXPECT_EQ(ActorSpeech::Channel(0).messageIds[0], 4);
    EXPECT_EQ(ActorSpeech::Channel(0).pageFlags[0], 1);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EXPECT_EQ(StepsUntilCounted("push_imm 4\npush_imm 0\ncall_store RegisterSpeechIdInt\n"), 1);
    EXPECT_EQ(ActorSpeech::Channel(0).pageFlags[0], 1) << "a listed id keeps its flag";
    EXPECT_EQ(ActorSpeech::Channel(0).messageIds[1], -1);
}

} // namespace

namespace {

TEST_F(SceneCommandTest, MusicWhileSkippingIsOnlyRecordedAndTheAlwaysFormStartsIt) {
    g_eventSoundTable.music = EventMusicRequest{};
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 7\npush_imm 80\ncall_store PlayMusic\nend\n"));
    Group().skip = 1;
    Step();
    EXPECT_EQ(StoryField::Byte(StoryField::MusicCue), 7);
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, -1) << "nothing started while skipping";
    ScriptUnloadAllGroups();
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 9\npush_imm 100\ncall_store PlayMusicAlways\nend\n"));
    Group().skip = 1;
    Step();
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, 9);
    EXPECT_EQ(g_eventSoundTable.music.requestedMusic, 9);
    // After a stop the wait follows the fade counter.
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EXPECT_EQ(StepsUntilCounted("push_imm 30\ncall_store StopMusic\n"), 1);
    EXPECT_EQ(g_eventSoundTable.music.fadeFrames, 30);
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, -1);
    g_eventSoundTable.music = EventMusicRequest{};
}

} // namespace

namespace {

TEST_F(SceneCommandTest, MarkersTakeTheFirstFreeEntryAndANinthIsDropped) {
    for (BgMarker& m : g_bgLoadState.markers)
        m = BgMarker{};
    for (int i = 0; i < 9; ++i) {
        ScriptUnloadAllGroups();
        ASSERT_TRUE(Load("float x 3.0\nfloat y 5.0\nfloat lift 0.5\nthread t 0\nentry 0 go\ngo:\n"
                         "push_float_const x\npush_float_const y\npush_imm 1\npush_float_const lift\n"
                         "call_store PlaceMapMarker\nend\n"));
        Step();
    }
    int used = 0;
    for (const BgMarker& m : g_bgLoadState.markers)
        used += m.used != 0 ? 1 : 0;
    EXPECT_EQ(used, 8) << "the ninth found no free entry";
    const BgMarker& first = g_bgLoadState.markers[0];
    EXPECT_EQ(first.x, 3.0f);
    EXPECT_EQ(first.z, 5.0f);
    EXPECT_EQ(first.size, 0.5f);
    EXPECT_EQ(first.height, 4);
    EXPECT_EQ(first.flag, 1);
    ScriptUnloadAllGroups();
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\ncall_store ClearMapMarkers\nend\n"));
    Step();
    for (const BgMarker& m : g_bgLoadState.markers)
        EXPECT_EQ(m.used, 0);
}

} // namespace
