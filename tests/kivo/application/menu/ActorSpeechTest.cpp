// The scene's speech channels over the message window: the side and style by the speaker's
// facing, the page list, lines while a scene is skipped and the deferred close. The event texts
// come from a chapter pack served by a fake game file layer.
#include "kivo/application/event/ActorSpeech.h"

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "../../framework/AreaPool.h"
#include "kivo/application/battle/Battle.h"
#include "kivo/application/battle/BattleManager.h"
#include "kivo/application/battle/UNIT.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventActorTable.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/menu/MessageWindow.h"
#include "kivo/application/menu/MessageWindowRules.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/platform/GameFileRead.h"
#include "kivo/platform/TaggedTextSupport.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "writers/EventDataPackWriter.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"

using namespace Kivo::Application;
using namespace kivo::tools;

namespace {

std::map<std::pair<u16, u16>, Bytes> g_speechFiles;

bool SpeechFileReader(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
                      Kivo::Platform::GameFileReceive receive, void* user) {
    const auto f = g_speechFiles.find({r.fileId, r.index});
    if (f == g_speechFiles.end()) return false;
    void* at = allocate(f->second.size(), user);
    if (at == nullptr) return false;
    std::memcpy(at, f->second.data(), f->second.size());
    receive(at, f->second.size(), user);
    return true;
}

Bytes SpeechFlags(const std::string& listing) {
    const FlagScriptAssembly a = assembleFlagScript(listing);
    EXPECT_TRUE(a.ok) << a.reason;
    return a.block;
}

class ActorSpeechTest : public TaggedTextTest {
protected:
    void SetUp() override {
        TaggedTextTest::SetUp();
        Kivo::Framework::InitMenuSystem();
        savedSound = g_messageWindowSound;
        g_messageWindowSound.voiceSilent = [] { return true; };
        system = std::make_unique<SystemSaveData>();
        g_systemSaveData = system.get();

        ks::memory::MemorySys::getInstance();
        for (int area : {int(Ov::Memory::MS_STAGE), int(Ov::Memory::MS_EVENT), int(Ov::Memory::MS_TEXT)})
            areas.push_back(std::make_unique<framework_test::AreaPool>(area, 1u << 20, "speech test"));
        previousReader = Kivo::Platform::g_gameFileReader;
        Kivo::Platform::SetGameFileReader(SpeechFileReader);
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_eventDataManager.Release();
        ProgressTableWriter steps;
        steps.addRecord();
        steps.set("step", 1);
        g_speechFiles[{900, 10}] = taggedEventDataPack(
            {{1, steps.build()},
             {3, SpeechFlags("keyed\nentry 5\n  CompareOne == 1\n")},
             {2, SpeechFlags("indexed\nentry\n  case 1\n    CompareOne == 1\n")},
             {6, eventTextTable({{3, 0, 0, "Stay behind me.", 0}, {4, 0, 0, "Hee hee!", 0}, {5, 0, 0, "Ready?", 0}})}});
        ChangeChapter(1);
        g_eventFlow = EventFlow{};

        savedBattles = g_battleManager.battles;
        savedCurrent = g_battleManager.current;
        g_battleManager.battles = battle.get();
        g_battleManager.current = 0;
        battle->mapSize = 12 | (12 << 8);
        battle->grid.size = battle->mapSize;
        hero = &battle->units[0];
        hero->inUse = 1;
        hero->param.unitId = 1;
        battle->objects.Add(hero);
        g_eventActorTable.InitSlots();
        g_eventActorTable.RegisterBattleUnits(*battle);
        ActorSpeech::Shutdown();
    }
    void TearDown() override {
        ActorSpeech::Shutdown();
        g_eventActorTable.Shutdown(); // the holders go back before their pool
        g_battleManager.battles = savedBattles;
        g_battleManager.current = savedCurrent;
        g_eventDataManager.Release();
        g_flagScriptSystem.Reset();
        Kivo::Platform::SetGameFileReader(previousReader);
        areas.clear();
        for (MessageWindow* w : g_messageWindowSlots)
            DestroyMessageWindow(w);
        Kivo::Framework::ShutdownMenuSystem();
        g_systemSaveData = nullptr;
        g_messageWindowSound = savedSound;
        TaggedTextTest::TearDown();
    }
    int Hero() const { return hero->listIndex; }

    MessageWindowSound savedSound;
    std::unique_ptr<SystemSaveData> system;
    std::vector<std::unique_ptr<framework_test::AreaPool>> areas;
    Kivo::Platform::GameFileReader previousReader = nullptr;
    std::unique_ptr<Battle> battle = std::make_unique<Battle>();
    Battle* savedBattles = nullptr;
    int savedCurrent = 0;
    UNIT* hero = nullptr;
};

TEST_F(ActorSpeechTest, TheSpeakersFacingPicksTheSideAndWhichStyleComesFirst) {
    struct Case {
        u8 facing;
        u8 side;
        u8 style;
    } cases[] = {{0, 0, 9}, {1, 1, 9}, {2, 1, 10}, {3, 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        hero->SetDirection(c.facing);
        ActorSpeech::Show(0, Hero(), 3, false, false);
        const ActorSpeechChannel& ch = ActorSpeech::Channel(0);
        ASSERT_NE(ch.window, nullptr);
        EXPECT_EQ(ch.side, c.side);
        EXPECT_EQ(ch.style, c.style);
        EXPECT_EQ(ch.window->positionKind, c.style);
        EXPECT_EQ(ch.window->tailMode, 0); // a speaker in the scene gets the tail
        EXPECT_EQ(ch.state, 1);
        ActorSpeech::Shutdown();
    }
    // Nobody speaking: side 0, the first style and no tail; an id without text opens nothing.
    ActorSpeech::Show(1, -1, 4, false, false);
    EXPECT_EQ(ActorSpeech::Channel(1).side, 0);
    EXPECT_EQ(ActorSpeech::Channel(1).style, 9);
    ASSERT_NE(ActorSpeech::Channel(1).window, nullptr);
    EXPECT_EQ(ActorSpeech::Channel(1).window->tailMode, 2);
    ActorSpeech::Show(0, Hero(), 77, false, false);
    EXPECT_EQ(ActorSpeech::Channel(0).window, nullptr);
}

TEST_F(ActorSpeechTest, AnIdOfTheListShowsItsPageWithoutANewHead) {
    ActorSpeech::AddMessage(0, 3, false);
    ActorSpeech::AddMessage(0, 4, false);
    ActorSpeech::Show(0, Hero(), 3, false, false);
    const ActorSpeechChannel& c = ActorSpeech::Channel(0);
    EXPECT_EQ(c.shownPage, 0);
    MessageWindow* window = c.window;
    ActorSpeech::Show(0, Hero(), 4, false, false);
    EXPECT_EQ(c.shownPage, 1);
    EXPECT_EQ(c.messageIds[0], 3);
    EXPECT_EQ(c.messageIds[1], 4);
    EXPECT_EQ(c.text, "Hee hee!");
    EXPECT_EQ(c.window, window);                   // the same window goes on
    ActorSpeech::Show(0, Hero(), 5, false, false); // not in the list: a new one
    EXPECT_EQ(c.shownPage, 0);
    EXPECT_EQ(c.messageIds[0], 5);
    EXPECT_EQ(c.messageIds[1], -1);
}

TEST_F(ActorSpeechTest, SkippedLinesOpenNoWindowAndAWaitingWindowClosesEightFramesLater) {
    ActorSpeech::AddMessage(0, 4, false);
    ActorSpeech::Channel(0).styleOverride = 0x81;
    ActorSpeech::Show(0, Hero(), 3, true, false);
    const ActorSpeechChannel& c = ActorSpeech::Channel(0);
    EXPECT_EQ(c.window, nullptr);
    EXPECT_EQ(c.messageIds[0], -1); // the channel is reset
    EXPECT_EQ(c.styleOverride, 0);

    ActorSpeech::Show(0, Hero(), 3, false, false);
    ASSERT_NE(c.window, nullptr);
    c.window->state = MessageState::EndWait; // read, waiting for the press
    ActorSpeech::Close(0, true, false);
    EXPECT_EQ(c.closeDelay, 8);
    for (int i = 0; i < 7; ++i) {
        c.window->state = MessageState::EndWait;
        ActorSpeech::UpdateAll();
    }
    EXPECT_EQ(c.closeDelay, 1);
    EXPECT_EQ(c.messageIds[0], 3); // still up
    ActorSpeech::UpdateAll();
    EXPECT_EQ(c.closeDelay, 0);
    EXPECT_EQ(c.messageIds[0], -1); // closed on the eighth frame
}

// The window keeps what the channel hands it as it shows a line: the parameter (then cleared),
// the options whose bit 7 is set (option B then cleared), the side, the type word, whether
// character 51 speaks and the automatic advance; the channel reads the page counts back, turns
// the waiting switch on at display state 3 and takes the answer at state 7.
TEST_F(ActorSpeechTest, TheWindowKeepsWhatTheChannelHandsIt) {
    ActorSpeechChannel& c = ActorSpeech::Channel(0);
    hero->param.unitId = 51;
    hero->SetDirection(1);
    c.windowParameter = 7;
    c.optionA = 0x85;
    c.optionB = 0x03; // without bit 7: 0
    ActorSpeech::Show(0, Hero(), 3, false, false);
    ASSERT_NE(c.window, nullptr);
    MessageWindow& w = *c.window;
    EXPECT_EQ(w.parameter, 7);
    EXPECT_EQ(w.optionA, 5);
    EXPECT_EQ(w.optionB, 0);
    EXPECT_EQ(w.sideFlag, 1);
    EXPECT_EQ(w.typeWord, 0x27100002u);
    EXPECT_EQ(w.character51, 1);
    EXPECT_EQ(w.speakingHandle, Hero());
    EXPECT_EQ(w.autoAdvance, 15);
    EXPECT_EQ(c.windowParameter, 0);
    EXPECT_EQ(c.optionA, 0x85);
    EXPECT_EQ(c.optionB, 0);
    EXPECT_EQ(c.countPages, 0);

    g_messageAdvanceOverride = {1, 40};
    w.pageCountFlag = 1;
    c.optionB = 0x82;
    ActorSpeech::Show(0, Hero(), 4, false, false);
    EXPECT_EQ(w.autoAdvance, 40) << "the override's value";
    EXPECT_EQ(w.optionB, 2);
    EXPECT_EQ(c.countPages, 1);
    g_messageAdvanceOverride = MessageAdvanceOverride{};
    w.pageCounter = 2;
    w.state = 3;
    ActorSpeech::UpdateAll();
    ActorSpeech::UpdateAll();
    EXPECT_EQ(c.pageTotal, 4);
    EXPECT_EQ(w.waiting, 1);
    w.state = 7;
    w.choiceResult = 2;
    ActorSpeech::UpdateAll();
    EXPECT_EQ(c.state, 5);
    EXPECT_EQ(g_globalChoiceResult, 2);
    hero->param.unitId = 1;
}

} // namespace
