// The scene commands as scripts call them by name: waits, the background blend, fades, the
// speech channels' settings and trailing flags, actor move targets, the command names, and the
// scene clear and stage change.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"

#include "ScriptTestSupport.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/battle/AmbienceLevel.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/MAP_OBJECT.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/battle/SceneAction.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/ActorSpeech.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/application/event/EventSound.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/EventSoundSlots.h"
#include "kivo/application/event/StoryPosition.h"
#include "kivo/application/event/StoryProgress.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/SceneCommands.h"
#include "kivo/application/event/SceneTransition.h"
#include "kivo/application/unit/CharacterStory.h"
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
    EXPECT_STREQ(ScriptCommandName(258), "UnitAction");
    EXPECT_STREQ(ScriptCommandName(328), "unknown");
    // Every entry of the table has a handler of its own and a name.
    for (u32 i = 0; i < ScriptCommandCount; ++i) {
        const ScriptCommandEntry& e = ScriptCommandTable[i];
        EXPECT_TRUE(e.start != nullptr || e.poll != nullptr || e.execute != nullptr) << "command " << i;
        EXPECT_STRNE(ScriptCommandName(i), "unknown") << "command " << i;
    }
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

TEST_F(SceneCommandTest, VoiceWaitsTakeTheirFramesByTheVoiceOptionsOnlyWithFiveValues) {
    auto save = std::make_unique<SystemSaveData>();
    g_systemSaveData = save.get();
    struct Case {
        const char* name;
        u8 voiceWait, voiceOn;
        std::string body;
        int step;
    } cases[] = {
        // Pushed cue, volume, then C, B, A (A on top).
        {"A with the voice-wait option off", 0, 1,
         "push_imm 4\npush_imm 100\npush_imm 6\npush_imm 4\npush_imm 2\ncall_store PlayVoiceWait\n", 3},
        {"B with the option and the voice on", 1, 1,
         "push_imm 4\npush_imm 100\npush_imm 6\npush_imm 4\npush_imm 2\ncall_store PlayVoiceWait\n", 5},
        {"C with the option and the voice off", 1, 0,
         "push_imm 4\npush_imm 100\npush_imm 6\npush_imm 4\npush_imm 2\ncall_store PlayVoiceWait\n", 7},
        {"no wait with two values", 1, 1, "push_imm 4\npush_imm 100\ncall_store PlayVoiceWait\n", 1},
        {"four values are not the wait form", 1, 1,
         "push_imm 4\npush_imm 4\npush_imm 100\npush_imm 9\ncall_store PlayVoiceWait\n", 1},
        {"the option wait alone", 0, 0, "push_imm 6\npush_imm 4\npush_imm 0\ncall_store WaitForVoiceOptions\n", 1},
        {"the option wait on", 1, 0, "push_imm 3\npush_imm 4\npush_imm 0\ncall_store WaitForVoiceOptions\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        save->options.bytes[SYSTEM_OPTION_DATA::VoiceOption] = c.voiceWait;
        save->options.bytes[SYSTEM_OPTION_DATA::VoiceSetting] = c.voiceOn;
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        EXPECT_EQ(StepsUntilCounted(c.body), c.step);
    }
    g_systemSaveData = nullptr;
}

TEST_F(SceneCommandTest, MusicAndVoiceFromTheStepsListsPlayOnlyWhatTheListsHold) {
    // Lists {count, cues...}: music (4), voice off (5), voice on (6).
    alignas(2) const u8 music[] = {2, 0, 11, 0, 12, 0};
    alignas(2) const u8 voiceOff[] = {1, 0, 21, 0};
    alignas(2) const u8 voiceOn[] = {2, 0, 31, 0, 32, 0};
    const u8* saved[StepResourceListTypes];
    std::memcpy(saved, g_eventDataManager.stepResourceLists, sizeof saved);
    g_eventDataManager.stepResourceLists[3] = music;
    g_eventDataManager.stepResourceLists[4] = voiceOff;
    g_eventDataManager.stepResourceLists[5] = voiceOn;
    EXPECT_EQ(EventSound::StepListCue(4, 1), 12);
    EXPECT_EQ(EventSound::StepListCue(4, 2), -1) << "past the list";
    EXPECT_EQ(EventSound::StepListCue(4, -1), -1);
    EXPECT_EQ(EventSound::StepListCue(2, 0), -1) << "no such list";

    g_eventSoundTable.music = EventMusicRequest{};
    std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
    // While skipping the plain form only records the cue; the always form starts it.
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 1\npush_imm 80\ncall_store PlayMusicFromList\n"
                     "push_imm 0\npush_imm 80\ncall_store PlayMusicFromListAlways\nend\n"));
    Group().skip = 1;
    Step();
    EXPECT_EQ(StoryField::Byte(StoryField::MusicCue), 11);
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, 11) << "only the always form started";
    // An index past the list plays nothing and leaves the cue.
    ScriptUnloadAllGroups();
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 5\npush_imm 80\ncall_store PlayMusicFromList\nend\n"));
    Step();
    EXPECT_EQ(g_eventSoundTable.music.currentMusic, 11);

    // The flagged forms keep the paused flag of their stream.
    ScriptUnloadAllGroups();
    ASSERT_TRUE(
        Load("thread t 0\nentry 0 go\ngo:\npush_imm 0\npush_imm 80\ncall_store PlayMusicFromListFlagged\nend\n"));
    Step();
    EXPECT_EQ(g_eventSoundTable.music.flags[1], 1);
    // The voice's stop fades over its frames, which the music wait counts; skipping stops it at once.
    for (const u8 skip : {0, 1}) {
        ScriptUnloadAllGroups();
        ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 30\ncall_store StopVoice\nend\n"));
        Group().skip = skip;
        Step();
        EXPECT_EQ(g_eventSoundTable.music.fadeFrames, skip != 0 ? 0 : 30);
    }
    g_eventSoundTable.music = EventMusicRequest{};
    std::memcpy(g_eventDataManager.stepResourceLists, saved, sizeof saved);
}

// The scene-flow commands' bytes and blocks; the discards take their values and end at once, and
// the world map's music named by the scene becomes the cue when the story hands over to the map.
TEST_F(SceneCommandTest, SceneFlowCommandsSetTheirBytesAndTheDiscardsDoNotWait) {
    g_sceneFlowBytes = SceneFlowBytes{};
    EXPECT_EQ(StepsUntilCounted("push_imm 1\npush_imm 2\ncall_store Discard2\n"), 1);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EXPECT_EQ(StepsUntilCounted("push_imm 263\ncall_store SetWorldMapMusic\ncall_store FastForward\n"
                                "call_store RaiseBattleResultFlag\npush_imm 5\ncall_store SetUnitsInFront\n"
                                "call_store BlockAllMenus\n"),
              1);
    EXPECT_EQ(g_sceneFlowBytes.worldMapMusic, 7) << "the id's low byte";
    EXPECT_EQ(g_sceneFlowBytes.fastForward, 1);
    EXPECT_EQ(g_sceneFlowBytes.battleResult, 1);
    EXPECT_EQ(g_sceneFlowBytes.unitsInFront, 1);
    for (int w = 0; w < 15; ++w)
        EXPECT_NE(MenuBlockFlags[w] & 0x20u, 0u) << w;
    EXPECT_EQ(MenuBlockFlags[15] & 0x20u, 0u) << "words 0-14 only";
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    StepsUntilCounted("call_store UnblockAllMenus\n");
    for (int w = 0; w < 15; ++w)
        EXPECT_EQ(MenuBlockFlags[w] & 0x20u, 0u) << w;

    StoryField::SetByte(StoryField::MusicCue, 3);
    g_eventProgress.ReturnToWorldMap();
    EXPECT_EQ(StoryField::Byte(StoryField::MusicCue), 7);
    g_sceneFlowBytes = SceneFlowBytes{};
}

// The entry pair needs both values and a key above 0; the event byte goes to all three battle
// records; the entry bit is the number of the entry file last read.
TEST_F(SceneCommandTest, BattleEventCommandsWriteTheRecordsTheBattleKeeps) {
    std::unique_ptr<Battle[]> records(new Battle[BattleManager::BattleCount]);
    Battle* const savedBattles = g_battleManager.battles;
    g_battleManager.battles = records.get();
    const auto run = [](u32 command, std::initializer_list<i32> values) {
        ScriptValueStack s;
        for (i32 v : values)
            s.slots[s.count++] = ScriptValue{ScriptValueInt, static_cast<u32>(v)};
        ScriptCommandTable[command].execute(nullptr, nullptr, nullptr, s);
        return s.count;
    };
    struct Case {
        std::initializer_list<i32> values; // value, key
        i32 key, value;
    };
    const Case cases[] = {{{9, 4}, 4, 9}, {{8, 0}, 4, 9}, {{8, -2}, 4, 9}};
    for (const Case& c : cases) {
        run(318, c.values);
        EXPECT_EQ(records[0].eventEntryKey, c.key);
        EXPECT_EQ(records[0].eventEntryValue, c.value);
    }
    EXPECT_EQ(run(318, {6}), 0u) << "one value is taken and nothing stored";
    EXPECT_EQ(records[0].eventEntryKey, 4);
    EXPECT_EQ(records[1].eventEntryKey, 0) << "the first record only";

    run(327, {0x1FF});
    for (int i = 0; i < BattleManager::BattleCount; ++i)
        EXPECT_EQ(records[i].eventByte, 0xFF) << i;

    std::memset(g_battleManager.eventBits, 0, sizeof g_battleManager.eventBits);
    const i32 savedEntry = g_entryManager.currentEntry;
    g_entryManager.currentEntry = -1;
    run(324, {});
    for (u8 b : g_battleManager.eventBits)
        EXPECT_EQ(b, 0) << "no entry read yet";
    g_entryManager.currentEntry = 11;
    run(324, {});
    EXPECT_EQ(g_battleManager.eventBits[1], 0x08);
    g_entryManager.currentEntry = savedEntry;
    std::memset(g_battleManager.eventBits, 0, sizeof g_battleManager.eventBits);
    g_battleManager.battles = savedBattles;
}

// The map-object layer's effect by its type and the map's kind. A pair that names no effect lets
// the old one go and leaves the layer without one; without a map (id 0) or a map table the kind is 0.
TEST_F(SceneCommandTest, TheMapLayerTakesItsEffectByTypeAndMapKind) {
    struct Case {
        int type, kind;
        u32 effect;
    };
    const Case cases[] = {{0, 0, 19}, {0, 2, 19}, {1, 0, 20}, {2, 1, 20}, {2, 2, 21},
                          {2, 0, 0},  {2, 3, 0},  {3, 1, 0},  {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapLayerEffectId(c.type, c.kind), c.effect) << c.type << " " << c.kind;
    }

    const MapObjectLayer saved = g_storyMapObjectLayer;
    const u16 savedMap = StoryField::Word(StoryField::MapId);
    g_storyMapObjectLayer.effect = 0x2001;
    g_storyMapObjectLayer.flags = 0x3;
    StoryField::SetWord(StoryField::MapId, 0);
    ScriptValueStack s;
    s.slots[s.count++] = ScriptValue{ScriptValueInt, 2u};
    ScriptCommandTable[264].execute(nullptr, nullptr, nullptr, s);
    EXPECT_EQ(s.count, 0u);
    EXPECT_EQ(g_storyMapObjectLayer.type, 2);
    EXPECT_EQ(g_storyMapObjectLayer.kind, 0);
    EXPECT_EQ(g_storyMapObjectLayer.effect, 0u) << "the old effect is gone and none took its place";
    EXPECT_EQ(g_storyMapObjectLayer.flags, 0x2) << "only bit 0 is cleared";
    EXPECT_STREQ(ScriptCommandName(264), "SetMapLayerEffect");
    StoryField::SetWord(StoryField::MapId, savedMap);
    g_storyMapObjectLayer = saved;
}

// A sized marker needs its five values; a float place holding something else reads 0.0. A
// discarded value that is no number ends the program.
TEST_F(SceneCommandTest, ASizedMarkerTakesFiveValuesAndDiscardsTakeOnlyNumbers) {
    for (BgMarker& m : g_bgLoadState.markers)
        m = BgMarker{};
    const auto put = [](ScriptValueStack& s, u8 type, u32 bits) { s.slots[s.count++] = ScriptValue{type, bits}; };
    ScriptValueStack s;
    put(s, 3, 0);              // x: no number
    put(s, ScriptValueInt, 5); // y
    put(s, ScriptValueInt, 1); // turned
    put(s, ScriptValueInt, 0); // lift
    put(s, ScriptValueInt, 2); // size
    ScriptCommandTable[278].execute(nullptr, nullptr, nullptr, s);
    const BgMarker& m = g_bgLoadState.markers[0];
    EXPECT_EQ(m.used, 1);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.z, 5.0f);
    EXPECT_EQ(m.height, 2);
    EXPECT_EQ(m.flag, 1);
    EXPECT_EXIT(
        {
            ScriptValueStack four;
            for (int i = 0; i < 4; ++i)
                put(four, ScriptValueInt, 1);
            ScriptCommandTable[278].execute(nullptr, nullptr, nullptr, four);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            ScriptValueStack two;
            put(two, 3, 0);
            put(two, ScriptValueInt, 1);
            ScriptCommandTable[272].start(nullptr, nullptr, nullptr, two);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    for (BgMarker& b : g_bgLoadState.markers)
        b = BgMarker{};
}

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

namespace {

// The dead performances pop their value only at the exact entry count. The unit's performance is
// locked, so the request is kept as its pending defeat where the test can read it.
TEST_F(ActorCommandTest, DeadPerformancesTakeTheirValueOnlyAtTheExactCount) {
    struct Case {
        const char* pushes;
        const char* command;
        u32 mode;
        u32 flag;
        u16 value;
        u16 variantFlags = 0;
    } cases[] = {
        {"push_imm 7\npush_imm 33\n", "StartActorDeadPerform2", 2, 1, 33},
        // Three entries: only the top is taken, as the actor id.
        {"push_imm 99\npush_imm 5\npush_imm 7\n", "StartActorDeadPerform2", 2, 1, 0},
        {"push_imm 7\npush_imm 12\n", "StartActorDeadPerform1", 1, 0, 12},
        // Bit 6 of the unit's byte 82 keeps the dead flag off.
        {"push_imm 7\npush_imm 33\n", "StartActorDeadPerform2", 2, 0, 33, 0x40},
        // The int forms: one value is the actor id, with value 0.
        {"push_imm 7\n", "StartActorDeadPerform2Int", 2, 1, 0},
        {"push_imm 7\npush_imm 12\n", "StartActorDeadPerform1Int", 1, 0, 12},
    };
    UNIT& u = battle->units[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " after " + c.pushes);
        u.motionFlags = 1;
        u.param.variantFlags = c.variantFlags;
        u.pendingDefeat = DefeatRequest{};
        // The counter command runs once the wait is over: the flag holds it one frame, until
        // the actors' update sees the unit without a running performance.
        ASSERT_TRUE(Load(std::string("thread t 0\nentry 0 go\ngo:\n") + c.pushes + "call_store " + c.command +
                         "\ncall_store 0x2001\nend\n"));
        Step();
        EXPECT_EQ(u.pendingDefeat.defeatKind, c.mode);
        EXPECT_EQ(u.pendingDefeat.a, c.flag);
        EXPECT_EQ(u.pendingDefeat.value, c.value);
        EXPECT_NE(g_eventActorTable.FindByHandle(0)->flags & EventActorFlags::DeadRunning, 0);
        EXPECT_EQ(g_log.count, 0);
        g_eventActorTable.UpdateAll();
        Step();
        EXPECT_EQ(g_log.count, 1);
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
    }
}

// The int forms turn float values into ints where they lie first: the id 7.5 is actor 7.
TEST_F(ActorCommandTest, TheIntFormsOfTheDeadPerformancesTakeFloatValuesAsInts) {
    UNIT& u = battle->units[0];
    u.motionFlags = 1;
    u.pendingDefeat = DefeatRequest{};
    ASSERT_TRUE(Load("float id 7.5\nfloat v 12.75\nthread t 0\nentry 0 go\ngo:\npush_float_const id\n"
                     "push_float_const v\ncall_store StartActorDeadPerform1Int\nend\n"));
    Step();
    EXPECT_EQ(u.pendingDefeat.defeatKind, 1u);
    EXPECT_EQ(u.pendingDefeat.value, 12);
}

TEST_F(ActorCommandTest, AVanishWaitsForThePerformanceAndEndsOnePollAfterIt) {
    UNIT& u = battle->units[0];
    const ScriptCommandEntry& vanish = ScriptCommandTable[224];
    u8 work[16] = {};
    g_scriptValueStack.PushInt(7);
    vanish.start(nullptr, nullptr, work, g_scriptValueStack);
    EventActorSlot& s = *g_eventActorTable.FindByHandle(0);
    ASSERT_NE(s.flags & EventActorFlags::Vanishing, 0);
    ASSERT_NE(u.perform, nullptr);
    EXPECT_EQ(u.perform->kind, PerformFade);
    EXPECT_TRUE(vanish.poll(nullptr, nullptr, work));
    // The fade performance ends by taking the unit off and going idle.
    u.inUse = 0;
    u.SetPerform(PerformIdle, nullptr);
    g_eventActorTable.UpdateAll();
    EXPECT_EQ(s.flags & EventActorFlags::Vanishing, 0);
    EXPECT_TRUE(vanish.poll(nullptr, nullptr, work)) << "one poll after the vanish";
    EXPECT_FALSE(vanish.poll(nullptr, nullptr, work));

    // An actor that is not there: the second poll ends the wait.
    u8 none[16] = {};
    g_scriptValueStack.PushInt(55);
    vanish.start(nullptr, nullptr, none, g_scriptValueStack);
    EXPECT_TRUE(vanish.poll(nullptr, nullptr, none));
    EXPECT_FALSE(vanish.poll(nullptr, nullptr, none));
}

TEST_F(ActorCommandTest, WhileSkippingAVanishIsImmediateAndTheOneShotsFinish) {
    UNIT& u = battle->units[0];
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 7\npush_imm 1\ncall_store PlayActorItemMotion\n"
                     "push_imm 7\ncall_store VanishActor\ncall_store 0x2001\nend\n"));
    ScriptSetSkipBit(0, true, 0);
    Step();
    const EventActorSlot& s = *g_eventActorTable.FindByHandle(0);
    EXPECT_EQ(u.inUse, 0) << "off the map at once";
    EXPECT_EQ(s.flags & (EventActorFlags::Vanishing | EventActorFlags::OneShot | EventActorFlags::EffectMotion), 0);
    // The wait ends on its second poll.
    EXPECT_EQ(g_log.count, 0);
    Step();
    EXPECT_EQ(g_log.count, 1);
}

// An item motion leaves the item's icon as the unit's held-item pair; the motion's end takes
// the effect animation's frame away, so the icon shows no more.
TEST_F(ActorCommandTest, AnItemMotionHoldsItsIconUntilTheMotionEnds) {
    UNIT& u = battle->units[0];
    EventActorSlot& s = *g_eventActorTable.FindByHandle(0);
    g_eventActorTable.PlayItemMotion(0, 1, false);
    EXPECT_EQ(u.heldItemKind, 1);
    EXPECT_EQ(u.heldItemValue, GetItemIconId(1));
    ASSERT_NE(s.flags & EventActorFlags::EffectMotion, 0);
    static const u8 frame[16] = {};
    u.overlay.data = frame; // the effect animation shows a frame
    g_eventActorTable.UpdateAll();
    EXPECT_NE(u.overlay.data, nullptr) << "the motion still runs";
    u.display.flags |= UnitSpriteAnim::FlagEnded;
    g_eventActorTable.UpdateAll();
    EXPECT_EQ(s.flags & (EventActorFlags::OneShot | EventActorFlags::EffectMotion), 0);
    EXPECT_EQ(u.overlay.data, nullptr);

    // No item: no pair is written.
    u.heldItemKind = NoHeldItem;
    g_eventActorTable.PlayItemMotion(0, 0, true);
    EXPECT_EQ(u.heldItemKind, NoHeldItem);
}

// The weapon's motion row: byte 0 for a swing, 6 for the other swing, 3 for a spell (which
// moves the unit with the spell motion and plays its effect from the spell set).
TEST(EquipMotionTest, EachWeaponKindReadsItsOwnByteOfTheMotionRow) {
    const u8 row[8] = {10, 0, 0, 30, 0, 0, 60, 0};
    const DataRow weapon(row, row + sizeof row);
    const struct {
        int kind, unitMotion, effectMotion, effectSet;
    } cases[] = {{0, 10, 10, 10}, {1, 60, 60, 10}, {2, 28, 30, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const EquipMotion m = EquipMotionOf(weapon, c.kind);
        EXPECT_EQ(m.unitMotion, c.unitMotion);
        EXPECT_EQ(m.effectMotion, c.effectMotion);
        EXPECT_EQ(m.effectSet, c.effectSet);
    }
}

TEST_F(ActorCommandTest, EquipmentMotionsPickTheirItemAndNothingForNone) {
    struct Case {
        int item;
        bool plays;
    } cases[] = {{-1, false}, {0, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EventActorSlot& s = *g_eventActorTable.FindByHandle(0);
        s.flags &= static_cast<u16>(~EventActorFlags::OneShot);
        // The unit holds no equipment: item -1 finds nothing to show.
        g_eventActorTable.PlayEquipMotion(0, c.item, 0, false);
        EXPECT_EQ((s.flags & EventActorFlags::OneShot) != 0, c.plays);
    }
    // Finished at once: the one-shot flag does not stay.
    g_eventActorTable.PlayEquipMotion(0, 1, 2, true);
    EXPECT_EQ(g_eventActorTable.FindByHandle(0)->flags & EventActorFlags::OneShot, 0);
}

} // namespace

namespace {

// Result commands leave their value for the script: the script bits by byte and bit, with bits
// past the table reading 0, and army membership.
TEST_F(ActorCommandTest, ResultCommandsReadScriptBitsAndTheArmy) {
    u8* bytes = reinterpret_cast<u8*>(&g_gameFlagWork);
    const u8 saved = bytes[1185];
    bytes[1185] = 0x08;
    struct Case {
        const char* body;
        i32 result;
    } cases[] = {
        {"push_imm 11\ncall TestScriptBit\n", 1},  {"push_imm 10\ncall TestScriptBit\n", 0},
        {"push_imm 200\ncall TestScriptBit\n", 0}, {"push_imm 977\ncall IsUnitInArmy\n", 0},
        {"call TestInputStateFlag\n", 1},
    };
    Kivo::Framework::g_menuInputState.inputFlags = 0x3; // a button held, and a bit it does not read
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(Load(std::string("thread t 0\nentry 0 go\ngo:\n") + c.body + "call_store 0x2000\nend\n"));
        Step();
        ASSERT_EQ(g_log.captured.size(), 1u);
        EXPECT_EQ(g_log.captured[0].asInt(), c.result);
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
    }
    bytes[1185] = saved;
    Kivo::Framework::g_menuInputState.inputFlags = 0x2;
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\ncall TestInputStateFlag\ncall_store 0x2000\nend\n"));
    Step();
    ASSERT_EQ(g_log.captured.size(), 1u);
    EXPECT_EQ(g_log.captured[0].asInt(), 0) << "only bit 0 is read";
    Kivo::Framework::g_menuInputState.inputFlags = 0;
}

// While the group skips, turns and fades are made at once whatever delay the script gives; a
// facing set directly leaves the stance alone.
TEST_F(ActorCommandTest, SkippingMakesTurnsAndFadesAtOnce) {
    UNIT& u = battle->units[0];
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 2\npush_imm 20\ncall_store TurnAllToFacing\n"
                     "push_imm 7\ncall_store HalfFadeActor\ncall_store 0x2001\nend\n"));
    ScriptSetSkipBit(0, true, 0);
    Step();
    EXPECT_EQ(u.facing, 2);
    EXPECT_EQ(u.display.alpha, 128);
    EXPECT_EQ(g_eventActorTable.FindByHandle(0)->flags & EventActorFlags::AlphaFade, 0);
    EXPECT_EQ(g_log.count, 1);
}

TEST_F(ActorCommandTest, DisablingTheSkipDuringAReplayChangesNothing) {
    const u8 replay = g_eventFlow.replay;
    g_eventFlow.pauseFlags[0] = 0;
    g_eventFlow.replay = 1;
    EXPECT_EQ(StepsUntilCounted("call_store DisableEventSkip\n"), 1);
    EXPECT_EQ(g_eventFlow.pauseFlags[0], 0);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    g_eventFlow.replay = 0;
    EXPECT_EQ(StepsUntilCounted("call_store DisableEventSkip\n"), 1);
    EXPECT_EQ(g_eventFlow.pauseFlags[0], 0x02);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    EXPECT_EQ(StepsUntilCounted("call_store EnableEventSkip\n"), 1);
    EXPECT_EQ(g_eventFlow.pauseFlags[0], 0);
    g_eventFlow.replay = replay;
}

} // namespace

namespace {

// The battle's side of a kind-3 link: the unit's think takes its value, and the clear before the
// unit attacks removes the record, so a think made after it takes none.
TEST_F(ActorCommandTest, AKindThreeLinkGivesItsValueUntilTheUnitAttacks) {
    std::memset(g_gameFlagWork.unitTriggerTable, 0, sizeof g_gameFlagWork.unitTriggerTable);
    const UNIT_PARAM& param = battle->units[0].param;
    EXPECT_EQ(UnitLinkActionValue(param), 0);
    EXPECT_EQ(StepsUntilCounted("push_imm 7\npush_imm 12\ncall_store LinkActorUnitValue\n"), 1);
    EXPECT_EQ(UnitLinkActionValue(param), 12);
    ClearUnitLinkBeforeAttack(param);
    EXPECT_EQ(UnitLinkActionValue(param), 0);
    EXPECT_EQ(g_gameFlagWork.unitTriggerTable[0], 0) << "the record is free again";
}

} // namespace

namespace {

// A motion wait runs while the actor's one-shot plays; a missing actor ends it at its first poll.
// The scene projectile flies from unit 7 to unit 8 three cells away and the wait holds the
// script until the flight is over; while skipping nothing flies and the first poll ends it; an
// event object can neither throw nor be thrown at.
TEST_F(ActorCommandTest, AShotWaitsForItsFlightAndWhileSkippingEndsOnItsFirstPoll) {
    UNIT& other = battle->units[1];
    other.inUse = 1;
    other.param.unitId = 8;
    battle->objects.Add(&other);
    ASSERT_EQ(g_eventActorTable.RegisterBattleUnits(*battle), 1);
    const int target = g_eventActorTable.HandleOf(8);
    g_eventActorTable.PlaceAtCell(target, 8.0f, 9.0f);
    EventActorTable& t = g_eventActorTable;

    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 7\npush_imm 8\ncall_store ShootProjectile\n"
                     "call_store 0x2001\nend\n"));
    Step();
    EXPECT_EQ(t.projectileShown, 1);
    ASSERT_GT(t.sceneProjectile.frameBudget, 1);
    EXPECT_EQ(t.sceneProjectile.icon[0], 20);
    EXPECT_EQ(t.sceneProjectile.icon[1], 2);
    int frames = 1;
    while (g_log.count == 0 && frames < 400) {
        Step();
        ++frames;
    }
    ASSERT_EQ(g_log.count, 1);
    EXPECT_GE(frames, t.sceneProjectile.frameBudget);
    EXPECT_TRUE(t.sceneProjectile.state == ProjectileState::Bouncing ||
                t.sceneProjectile.state == ProjectileState::Finished);
    EXPECT_EQ(t.projectileShown, 0);
    EXPECT_NEAR(t.sceneProjectile.target.x, other.world.x, 0.6f) << "it comes down on the target's cell";
    EXPECT_NEAR(t.sceneProjectile.target.z, other.world.z, 0.6f);

    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    t.sceneProjectile = ProjectileFlight{};
    ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\npush_imm 7\npush_imm 8\ncall_store ShootProjectileStop\n"
                     "call_store 0x2001\nend\n"));
    ScriptSetSkipBit(0, true, 0);
    Step();
    EXPECT_EQ(g_log.count, 1) << "the first poll ends the wait";
    EXPECT_EQ(t.projectileShown, 0);
    EXPECT_EQ(t.sceneProjectile.frameBudget, 0) << "nothing was launched";
    ScriptSetSkipBit(0, false, 0);

    EventActorSlot& thrower = *t.FindByHandle(0);
    thrower.kind = EventActorObject;
    EXPECT_FALSE(t.StartProjectile(0, target, false, false));
    thrower.kind = EventActorBattleUnit;
    t.FindByHandle(target)->kind = EventActorObject;
    EXPECT_FALSE(t.StartProjectile(0, target, false, false));
    t.FindByHandle(target)->kind = EventActorBattleUnit;
    EXPECT_FALSE(t.StartProjectile(0, 99, false, false)) << "no actor holds the target's handle";
    EXPECT_TRUE(t.StartProjectile(0, target, false, false));
}

// A unit's battle action from the scene: the flag is taken only with exactly five values, the
// wait sits out the action and then 64 frames (none with fast-forward), and action 690 brings
// the battle's other units into the scene once it is over.
TEST_F(ActorCommandTest, AUnitActionWaitsForItsActionThenItsSettlingFrames) {
    UNIT& other = battle->units[1];
    other.inUse = 1;
    other.param.unitId = 8;
    other.cell = PackedCell{6, 9};
    battle->objects.Add(&other);
    EventActorTable& t = g_eventActorTable;
    struct Case {
        const char* values;
        int action;
        u8 fastForward;
        bool starts;
    } cases[] = {
        {"push_imm 7\npush_imm 4\npush_imm 6\npush_imm 9\n", 4, 0, true},
        {"push_imm 7\npush_imm 4\npush_imm 6\npush_imm 9\npush_imm 1\n", 4, 0, true},
        {"push_imm 7\npush_imm 4\npush_imm 6\npush_imm 9\npush_imm 1\n", 4, 1, true},
        {"push_imm 7\npush_imm 690\npush_imm 6\npush_imm 9\n", 690, 1, true},
    };
    int frames[4] = {};
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        ScriptUnloadAllGroups();
        g_log = CommandLog{};
        g_sceneFlowBytes.fastForward = c.fastForward;
        ASSERT_TRUE(Load(std::string("thread t 0\nentry 0 go\ngo:\n") + c.values +
                         "call_store UnitActionKeepInt\ncall_store 0x2001\nend\n"));
        Step();
        EXPECT_EQ(t.sceneActionState != 0, c.starts) << "the actor id is where the flag rule leaves it";
        EXPECT_EQ(battle->units[0].actionFlags & 1, 1) << "the keep form makes its hits sure";
        EXPECT_LT(t.HandleOf(8), 0) << "unit 8 is not in the scene yet";
        frames[i] = 1;
        while (g_log.count == 0 && frames[i] < 400) {
            StepSceneBattleAction();
            UpdateAllObjects(battle->objects, 0);
            t.UpdateAll();
            Step();
            ++frames[i];
        }
        ASSERT_EQ(g_log.count, 1);
        EXPECT_EQ(t.sceneActionState, 0);
        EXPECT_FALSE(SceneBattleActionRunning());
        if (c.action == 690) {
            EXPECT_GE(t.HandleOf(8), 0) << "the battle's units joined the scene";
        }
    }
    g_sceneFlowBytes.fastForward = 0;
    EXPECT_EQ(frames[1] - frames[2], 63) << "fast-forward skips the settling frames";
    EXPECT_EQ(frames[0], frames[1]);
}

// The layer's variant runs a 60-frame transition that the wait sits out. The background level
// follows the variant for every type but 2, whose level belongs to the map's kind.
TEST_F(SceneCommandTest, TheMapLayerVariantRunsItsTransitionAndTheWaitSitsItOut) {
    const MapObjectLayer saved = g_storyMapObjectLayer;
    const AmbienceLevelRecord savedLevel = g_ambienceLevel;
    struct Case {
        u8 type;
        int variant;
        i32 levelTarget;
    } cases[] = {{0, 3, 3}, {1, 2, 2}, {2, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        g_storyMapObjectLayer = MapObjectLayer{};
        g_storyMapObjectLayer.type = c.type;
        g_ambienceLevel = AmbienceLevelRecord{};
        ScriptValueStack s;
        s.PushInt(c.variant);
        s.PushInt(77); // not read
        ScriptCommandTable[265].execute(nullptr, nullptr, nullptr, s);
        EXPECT_EQ(s.count, 0u);
        EXPECT_EQ(g_storyMapObjectLayer.variant, c.variant);
        EXPECT_EQ(g_ambienceLevel.target, c.levelTarget);
        const ScriptCommandEntry& wait = ScriptCommandTable[267];
        int frames = 0;
        while (wait.poll(nullptr, nullptr, nullptr) && frames < 100) {
            StepMapObjectLayer(g_storyMapObjectLayer);
            ++frames;
        }
        EXPECT_EQ(frames, 60);
    }
    EXPECT_STREQ(ScriptCommandName(265), "SetMapLayerVariant");
    EXPECT_STREQ(ScriptCommandName(267), "WaitMapLayer");
    g_storyMapObjectLayer = saved;
    g_ambienceLevel = savedLevel;
}

// The story's map-object layer is the battle's map ambience: a fade-out of the layer is the
// ambience's, and a reset of the story's side keeps the ambience's own interval.
TEST_F(SceneCommandTest, TheMapObjectLayerAndTheAmbienceAreOneRecord) {
    const MapAmbience saved = g_mapAmbience;
    EXPECT_EQ(&g_storyMapObjectLayer, &g_mapAmbience);
    g_mapAmbience = MapAmbience{};
    g_mapAmbience.interval = 1200;
    g_mapAmbience.flags = 0x2;
    MapObjectLayer::FadeOut();
    EXPECT_EQ(g_mapAmbience.state, 5u);
    EXPECT_EQ(g_mapAmbience.flags, 0x3u);
    g_mapAmbience.variant = 2;
    g_mapAmbience.transition = 9;
    ResetMapObjectLayer();
    EXPECT_EQ(g_mapAmbience.state, 0u);
    EXPECT_EQ(g_mapAmbience.flags, 0x2u);
    EXPECT_EQ(g_mapAmbience.variant, 0);
    EXPECT_EQ(g_mapAmbience.transition, 0);
    EXPECT_EQ(g_mapAmbience.interval, 1200);
    g_mapAmbience = saved;
}

TEST_F(ActorCommandTest, MotionWaitsEndAtOnceForMissingActors) {
    EXPECT_EQ(StepsUntilCounted("push_imm 55\ncall_store WaitActorMotion\n"), 1);
    ScriptUnloadAllGroups();
    g_log = CommandLog{};
    g_eventActorTable.FindByHandle(0)->flags |= EventActorFlags::OneShot;
    EXPECT_EQ(StepsUntilCounted("push_imm 7\ncall_store WaitActorMotion\n"), 0) << "the one-shot holds it";
    g_eventActorTable.FindByHandle(0)->flags &= static_cast<u16>(~EventActorFlags::OneShot);
}

} // namespace

// The scene clear of the old map (at once and staged, which enemy units stay) and the stage
// change's states against a background load that takes its time.
namespace {

class SceneTransitionTest : public SceneCommandTest {
protected:
    void SetUp() override {
        SceneCommandTest::SetUp();
        saved = g_battleManager.battles;
        g_battleManager.battles = battle;
        g_battleManager.current = 0;
        g_sceneClear = SceneClear{};
        g_stageChangeState = 0;
        Fill();
    }
    void TearDown() override {
        g_battleManager.battles = saved;
        g_sceneClear = SceneClear{};
        g_stageChangeState = 0;
        g_bgLoadState.loadState = BgManager::LoadIdle;
        SceneCommandTest::TearDown();
    }
    // Units 0 (player), 1 and 2 (enemies, 2 marked to stay), a special map object and an
    // ordinary one, two drop items.
    void Fill() {
        for (int i = 0; i < 3; ++i) {
            UNIT& u = battle->units[i];
            u.inUse = 1;
            u.param.side = i == 0 ? 1 : 2;
            u.battle = battle;
            u.slot = static_cast<u8>(i);
        }
        battle->units[2].displayFlags = SceneKeepBit;
        battle->mapObjects[4].inUse = 1;
        battle->mapObjects[4].kind = 1;
        battle->mapObjects[5].inUse = 1;
        battle->dropItems[0].inUse = 1;
        battle->dropItems[7].inUse = 1;
    }
    // A new record for the next case. The records live to the program's end: a cleared unit's
    // defeat performance stays registered with the battle code after the test.
    void Fresh() {
        battle = Kept();
        g_battleManager.battles = battle;
        Fill();
    }
    // Held by a list that is never freed, so the leak check sees them as still in use.
    static Battle* Kept() {
        static auto* kept = new std::vector<Battle*>;
        kept->push_back(new Battle);
        return kept->back();
    }
    Battle* battle = Kept();
    Battle* saved = nullptr;
};

TEST_F(SceneTransitionTest, AClearAtOnceTakesTheEnemiesSpecialObjectsAndDropsAndModeTwoKeepsTheMarked) {
    struct Case {
        bool clearAll;
        bool markedStays;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clearAll);
        Fresh();
        g_eventActorTable.StartSceneFade(c.clearAll, true);
        EXPECT_EQ(g_sceneClear.mode, 0);
        EXPECT_NE(battle->units[0].inUse, 0) << "the player's unit stays";
        EXPECT_EQ(battle->units[1].inUse, 0);
        EXPECT_EQ(battle->units[2].inUse != 0, c.markedStays);
        EXPECT_EQ(battle->mapObjects[4].inUse, 0);
        EXPECT_NE(battle->mapObjects[5].inUse, 0) << "an ordinary object stays";
        EXPECT_EQ(CountLiveDropItems(), 0);
        EXPECT_TRUE(g_eventActorTable.IsSceneFadeDone());
    }
}

TEST_F(SceneTransitionTest, AStagedClearTakesOneThingAtATimeOverItsFramesAndASkipEndsItAtOnce) {
    g_eventActorTable.StartSceneFade(true, false);
    EXPECT_EQ(g_sceneClear.mode, 1);
    EXPECT_EQ(g_sceneClear.delay, SceneClearFrames / 5) << "two enemies, a special object, two drops";
    EXPECT_FALSE(g_eventActorTable.IsSceneFadeDone());
    int frames = 0;
    while (g_sceneClear.mode != 0 && frames < 400) {
        StepSceneClear();
        ++frames;
        if (frames == g_sceneClear.delay) {
            EXPECT_EQ(battle->units[1].inUse, 1) << "the first enemy only starts its fade-out";
        }
    }
    EXPECT_GE(frames, SceneClearFrames);
    EXPECT_LE(frames, SceneClearFrames + g_sceneClear.delay + 24);
    EXPECT_EQ(battle->mapObjects[4].fadeOut, 1);
    EXPECT_EQ(battle->mapObjects[5].fadeOut, 0);
    EXPECT_EQ(battle->dropItems[0].vanishing, 1);
    EXPECT_EQ(battle->dropItems[7].vanishing, 1);
    EXPECT_TRUE(g_eventActorTable.IsSceneFadeDone());
    EXPECT_EQ(g_eventActorTable.fadePending, 0);

    // Skipping the scene finishes a running clear at once.
    Fresh();
    g_eventActorTable.StartSceneFade(false, false);
    g_eventActorTable.FinishAll(g_eventActorTable.slots[0]);
    EXPECT_EQ(g_sceneClear.mode, 0);
    EXPECT_EQ(battle->units[1].inUse, 0);
    EXPECT_NE(battle->units[2].inUse, 0) << "the skip keeps the staged clear's mode";
}

TEST_F(SceneTransitionTest, TheFadeCommandsWaitForTheClearAndWhileSkippingEndAtOnce) {
    for (const u8 skip : {1, 0}) {
        SCOPED_TRACE(skip);
        Fresh();
        ScriptUnloadAllGroups();
        ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\ncall_store StartSceneFade1\ncall_store 0x2001\nend\n"));
        Group().skip = skip;
        g_log.count = 0;
        int steps = 0;
        while (g_log.count == 0 && steps < 400) {
            Step();
            StepSceneClear();
            ++steps;
        }
        if (skip != 0) {
            EXPECT_EQ(steps, 1);
            EXPECT_EQ(battle->units[2].inUse, 0) << "StartSceneFade1 clears the marked too";
        } else {
            EXPECT_GT(steps, SceneClearFrames);
            EXPECT_EQ(battle->mapObjects[4].fadeOut, 1);
        }
    }
}

TEST_F(SceneTransitionTest, TheStageChangeGoesFromTheClearToTheMapRequestAndWaitsForTheLoad) {
    g_eventFlow.pendingStepId = -1;
    BeginStageChange();
    EXPECT_EQ(g_stageChangeState, 1);
    EXPECT_EQ(g_sceneClear.mode, 1);
    // The clear runs out first.
    int frames = 0;
    while (!PollStageChange() && frames < 400) {
        if (g_stageChangeState == 1) {
            StepSceneClear();
        }
        ++frames;
        if (g_stageChangeState == 3) break;
    }
    ASSERT_EQ(g_stageChangeState, 3);
    EXPECT_EQ(g_bgLoadState.loadState, BgManager::LoadStart) << "the load is requested, not yet polled";
    // The map's file is being read: the change waits until the load is done.
    g_bgLoadState.readDone.store(0);
    g_bgLoadState.loadState = BgManager::LoadReading;
    EXPECT_FALSE(PollStageChange());
    EXPECT_FALSE(PollStageChange());
    g_bgLoadState.loadState = BgManager::LoadDone;
    EXPECT_TRUE(PollStageChange()) << "the poll after the load finds it done";
    EXPECT_EQ(g_stageChangeState, 0);
    EXPECT_FALSE(PollStageChange()) << "idle";
}

} // namespace

namespace {

// The effect-slot commands over fakes of the effect release and the battle's animation player:
// slots are given their handles directly, so nothing reaches the effect library but what a test
// asks of it.
struct EffectCalls {
    std::vector<u32> released;
    std::vector<std::pair<u32, u32>> plays; // handle, target count
};
EffectCalls g_effects;

class EffectCommandTest : public SceneCommandTest {
protected:
    void SetUp() override {
        SceneCommandTest::SetUp();
        g_effects = EffectCalls{};
        EventSlotServices s;
        s.releaseEffect = [](u32 handle) { g_effects.released.push_back(handle); };
        s.objectCell = [](i32, i16 cell[2]) {
            cell[0] = cell[1] = 1;
            return true;
        };
        s.playAnimation = [](u32 handle, const f32*, const EffectTargetRecord*, u32 count, f32) {
            g_effects.plays.push_back({handle, count});
        };
        SetEventSlotServices(s);
        ResetEventEffectSlots();
    }
    void TearDown() override {
        SetEventSlotServices({});
        ResetEventEffectSlots();
        SceneCommandTest::TearDown();
    }
    // Runs `body` once as a thread of its own, skipping or not.
    void Run(const std::string& body, bool skipping = false) {
        ScriptUnloadAllGroups();
        ASSERT_TRUE(Load("thread t 0\nentry 0 go\ngo:\n" + body + "end\n"));
        Group().skip = skipping ? 1 : 0;
        Step();
    }
};

TEST_F(EffectCommandTest, ASlotSetToStayQuietIgnoresItsCommandsOnlyWhileSkipping) {
    // 239 pops the flag, then the slot; a slot outside the table is left alone.
    Run("push_imm 4\npush_imm 1\ncall_store SetEffectSkipSuppress\n"
        "push_imm 9\npush_imm 1\ncall_store SetEffectSkipSuppress\n");
    ASSERT_EQ(g_eventEffectSlots[4].locked, 1);
    g_eventEffectSlots[4].handle = 0x44;
    g_eventEffectSlots[4].targetCount = 1;
    const char* quiet[] = {
        "push_imm 4\npush_imm 0\ncall_store CreateEffect\n",
        "push_imm 4\ncall_store PlayEffect\n",
        "push_imm 4\npush_imm 1\ncall_store PlayEffectFromActor\n",
        "push_imm 4\ncall_store PlayEffectFromSelfMulti\n",
        "push_imm 4\npush_imm 3\npush_imm 2\ncall_store PlayEffectAtCell\n",
        "push_imm 4\npush_imm 3\npush_imm 2\ncall_store MoveEffectToCell\n",
        "push_imm 4\npush_imm 5\ncall_store SetEffectParameter\n",
    };
    for (const char* body : quiet) {
        SCOPED_TRACE(body);
        Run(body, true);
        EXPECT_EQ(g_eventEffectSlots[4].handle, 0x44u);
        EXPECT_EQ(g_eventEffectSlots[4].targetCount, 1) << "no play cleared the targets";
    }
    EXPECT_TRUE(g_effects.plays.empty());
    EXPECT_TRUE(g_effects.released.empty());

    // Not skipping, the same slot plays; a slot without the flag plays while skipping and its
    // effect is let go at once.
    Run("push_imm 4\npush_imm 3\npush_imm 2\ncall_store PlayEffectAtCell\n");
    ASSERT_EQ(g_effects.plays.size(), 1u);
    EXPECT_EQ(g_effects.plays[0].first, 0x44u);
    g_eventEffectSlots[5].handle = 0x55;
    Run("push_imm 5\npush_imm 3\npush_imm 2\ncall_store PlayEffectAtCell\n", true);
    ASSERT_EQ(g_effects.plays.size(), 2u);
    EXPECT_EQ(g_effects.released, std::vector<u32>{0x55u});
    EXPECT_EQ(g_eventEffectSlots[5].handle, 0u);
}

TEST_F(EffectCommandTest, TargetsFillUpToEightAndAPlayFromAnActorUsesThemUp) {
    std::string body;
    for (int i = 0; i < 9; ++i)
        body += "push_imm 2\npush_imm " + std::to_string(i) + "\ncall_store AddEffectTarget\n";
    Run(body);
    EXPECT_EQ(g_eventEffectSlots[2].targetCount, 8) << "the ninth is dropped";
    g_eventEffectSlots[2].handle = 0x22;
    Run("push_imm 2\npush_imm 1\ncall_store PlayEffectFromActor\n");
    Run("push_imm 2\npush_imm 1\ncall_store PlayEffectFromActor\n");
    ASSERT_EQ(g_effects.plays.size(), 2u);
    EXPECT_EQ(g_effects.plays[0].second, 8u);
    EXPECT_EQ(g_effects.plays[1].second, 0u) << "the first play used the targets up";
    EXPECT_EQ(g_eventEffectSlots[2].handle, 0x22u) << "kept when not skipping";
}

TEST_F(EffectCommandTest, ACreateKeepsAHeldEffectAndAReleaseEmptiesTheSlot) {
    g_eventEffectSlots[3] = {0x33, {7}, 1, 1};
    Run("push_imm 3\npush_imm 0\ncall_store CreateEffect\npush_imm 3\npush_imm 5\npush_imm 0\n"
        "call_store CreateEffect789Variant\n");
    EXPECT_EQ(g_eventEffectSlots[3].handle, 0x33u);
    g_eventEffectSlots[6].handle = 0x66;
    Run("push_imm 3\ncall_store ReleaseEffect\n");
    EXPECT_EQ(g_effects.released, std::vector<u32>{0x33u});
    EXPECT_EQ(g_eventEffectSlots[3].handle, 0u);
    EXPECT_EQ(g_eventEffectSlots[3].locked, 0);
    EXPECT_EQ(g_eventEffectSlots[3].targetCount, 0);
    Run("call_store ReleaseAllEffects\n");
    EXPECT_EQ(g_effects.released, (std::vector<u32>{0x33u, 0x66u})) << "an empty slot releases nothing";
}

// A scene's effects do not outlive it: the scene state's reset (a step's transition, the skip's
// start) lets every held effect go and empties the slots, quiet flags and targets too.
TEST_F(EffectCommandTest, TheSceneStateResetLetsEverySlotsEffectGo) {
    g_eventEffectSlots[2] = {0x22, {4, 5}, 2, 1};
    g_eventEffectSlots[8] = {0x88, {}, 0, 0};
    ResetEventSceneState(false);
    EXPECT_EQ(g_effects.released, (std::vector<u32>{0x22u, 0x88u}));
    for (const EventEffectSlot& e : g_eventEffectSlots) {
        EXPECT_EQ(e.handle, 0u);
        EXPECT_EQ(e.targetCount, 0);
        EXPECT_EQ(e.locked, 0);
    }
}

TEST_F(EffectCommandTest, TheWaitsOnAnEmptySlotEndAtOnce) {
    for (const char* wait : {"WaitEffectSettled", "WaitEffectDone"}) {
        SCOPED_TRACE(wait);
        EXPECT_EQ(StepsUntilCounted(std::string("push_imm 1\ncall_store ") + wait + "\n"), 1);
        ScriptUnloadAllGroups();
        g_log.count = 0;
    }
}

} // namespace
