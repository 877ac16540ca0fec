#include "kivo/application/save/FieldEventRequest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kivo/application/battle/BattleMenuRoot.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/event/EventRingHold.h"
#include "kivo/application/menu/EntryMessage.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/graphics/ScreenFade.h"

namespace Kivo::Application {
namespace {

// A message given is shown and over at once: no confirm window stays (one that a window pool left
// by an earlier test lets open is taken away before the next step, as a read message would be).
class FieldEventRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        DropConfirmWindow();
        saveLoad = g_menuSaveLoadManager;
        g_menuSaveLoadManager = nullptr;
        Kivo::Graphics::ResetScreenFades();
        g_fieldEventRequest.Reset();
        g_fieldEventBytes = FieldEventBytes{};
        g_gameModeState = GameModeState{};
        g_gameModeState.gameMode = 2;
        MenuBlockFlags[15] = 0x2;
    }
    void TearDown() override {
        DropConfirmWindow();
        g_fieldEventRequest.Reset();
        g_gameModeState = GameModeState{};
        MenuBlockFlags[15] = 0;
        Kivo::Graphics::ResetScreenFades();
        g_menuSaveLoadManager = saveLoad;
    }
    static void SettleFade() { Kivo::Graphics::g_screenFades.channels[2].state = 1; }
    static void DropConfirmWindow() {
        if (g_confirmWindows.main != nullptr) {
            DestroyConfirmWindow();
        }
    }
    // The states the request goes through over `frames` updates, the fade settled before each.
    static std::string Run(int frames) {
        std::string seen;
        for (int i = 0; i < frames; ++i) {
            SettleFade();
            DropConfirmWindow();
            const int done = g_fieldEventRequest.Update();
            seen += static_cast<char>('0' + g_fieldEventRequest.state);
            if (done == 1) {
                seen += '!';
                break;
            }
        }
        return seen;
    }
    MenuSaveLoadManager* saveLoad = nullptr;
};

TEST_F(FieldEventRequestTest, EachKindTakesItsStatesToTheEnd) {
    struct Case {
        u8 kind;
        i16 before;
        const char* states;
    } cases[] = {
        {13, -1, "355!"},     // a notice without a message fades back and ends
        {13, 5, "2355!"},     // its message first
        {16, 5, "2355!"},     // a question: its message, then the end
        {16, -1, "44444444"}, // without its message it waits for good
        {6, 5, "24355!"},     // the message, then the save menu (none here)
        {6, -1, "355!"},
        {2, -1, "1355!"},
        {3, -1, "1355!"},
        {7, -1, "1355!"},
        {8, -1, "1355!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " message " << c.before);
        g_fieldEventRequest.Reset();
        g_fieldEventBytes.requestPending[0] = g_fieldEventBytes.requestPending[1] = 0x3;
        g_fieldEventRequest.kind = c.kind;
        g_fieldEventRequest.messages.pending[0] = c.before;
        g_fieldEventRequest.state = FieldEventStart;
        EXPECT_EQ(Run(8), c.states);
        if (c.states[std::string(c.states).size() - 1] == '!') {
            EXPECT_EQ(g_fieldEventBytes.requestPending[0], 0x2) << "only bit 0 goes";
            EXPECT_EQ(g_fieldEventBytes.requestPending[1], 0x2);
            EXPECT_EQ(g_fieldEventRequest.Update(), 1) << "the request stays done until it is reset";
        }
        EXPECT_EQ(g_fieldEventBytes.saveDone, c.kind == 6 ? 1 : 0);
        g_fieldEventBytes.saveDone = 0;
    }
}

TEST_F(FieldEventRequestTest, NothingMovesWhileTheFadeRuns) {
    g_fieldEventRequest.kind = 13;
    g_fieldEventRequest.state = FieldEventStart;
    Kivo::Graphics::g_screenFades.channels[2].state = 0;
    EXPECT_EQ(g_fieldEventRequest.Update(), 0);
    EXPECT_EQ(g_fieldEventRequest.state, FieldEventStart);
    SettleFade();
    g_fieldEventRequest.Update();
    ASSERT_EQ(g_fieldEventRequest.state, FieldEventEnding);
    // The closing fade it asked for runs on channel 2 towards clear.
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(2), 0u);
    Kivo::Graphics::g_screenFades.channels[2].state = 0;
    EXPECT_EQ(g_fieldEventRequest.Update(), 0);
    EXPECT_EQ(g_fieldEventRequest.state, FieldEventEnding);
}

TEST_F(FieldEventRequestTest, MenuKindsHandTheFrameToTheMenuModeAndEndOnlyInTheFieldMode) {
    for (u8 kind : {2, 3, 7, 8}) {
        SCOPED_TRACE(int(kind));
        g_fieldEventRequest.Reset();
        g_gameModeState.gameMode = 2;
        g_gameModeState.modeFlags = 0;
        MenuBlockFlags[15] = 0x2;
        g_fieldEventRequest.kind = kind;
        g_fieldEventRequest.state = FieldEventStart;
        SettleFade();
        g_fieldEventRequest.Update();
        ASSERT_EQ(g_fieldEventRequest.state, FieldEventMenu);
        EXPECT_EQ(MenuBlockFlags[15] & 0x2u, 0u) << "the field's input is off";
        EXPECT_EQ(g_gameModeState.modeFlags & 0x4u, 0x4u);
        EXPECT_EQ(g_gameModeState.pendingMode, 3);
        g_gameModeState.gameMode = 3; // the menu mode runs
        g_fieldEventRequest.Update();
        ASSERT_EQ(g_fieldEventRequest.state, FieldEventEnding);
        EXPECT_EQ(g_gameModeState.pendingMode, 2) << "back to the field";
        for (int i = 0; i < 5; ++i) {
            SettleFade();
            EXPECT_EQ(g_fieldEventRequest.Update(), 0);
        }
        EXPECT_EQ(g_fieldEventRequest.state, FieldEventEnding) << "not done while the game mode is not 2";
        g_gameModeState.gameMode = 2;
        SettleFade();
        g_fieldEventRequest.Update();
        EXPECT_EQ(g_fieldEventRequest.state, FieldEventDone);
        EXPECT_EQ(MenuBlockFlags[15] & 0x2u, 0x2u) << "the field's input is back";
        EXPECT_EQ(g_gameModeState.modeFlags & 0x4u, 0u);
    }
}

// A unit joining or leaving is presented alone, in the presentation list mode, out of event
// mode; the organize screen lists the army.
TEST_F(FieldEventRequestTest, UnitKindsPresentTheirUnitAloneAndTheOrganizeKindListsTheArmy) {
    struct Case {
        u8 kind;
        bool presented;
        i32 listMode;
    };
    for (const Case c : {Case{2, true, 5}, Case{3, true, 5}, Case{7, false, 0}}) {
        SCOPED_TRACE(int(c.kind));
        g_fieldEventRequest.Reset();
        g_fieldEventRequest.unit.unitId = 7;
        UNIT_PARAM other{};
        g_unitMarkerList.Clear();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(g_unitMarkerList.Add({&other, nullptr, i}, true));
        g_battleMenuGlobals.listMode = 9;
        g_eventRingHoldA = 1;
        g_fieldEventRequest.kind = c.kind;
        g_fieldEventRequest.state = FieldEventStart;
        SettleFade();
        g_fieldEventRequest.Update();
        ASSERT_EQ(g_fieldEventRequest.state, FieldEventMenu);
        EXPECT_EQ(g_battleMenuGlobals.listMode, c.listMode);
        if (c.presented) {
            EXPECT_EQ(g_unitMarkerList.count, 1);
            EXPECT_EQ(g_unitMarkerList.entries[0].param, &g_fieldEventRequest.unit);
            for (int i = 1; i < UnitMarkerList::Capacity; ++i) {
                EXPECT_EQ(g_unitMarkerList.entries[i].param, nullptr) << i;
                EXPECT_EQ(g_unitMarkerList.entries[i].value, -1) << i;
            }
            EXPECT_EQ(g_eventRingHoldA, 0) << "out of event mode";
        } else {
            EXPECT_EQ(g_unitMarkerList.count, 3) << "the marker list is not the organize screen's";
        }
    }
    g_unitMarkerList.Clear();
    g_battleMenuGlobals.listMode = 0;
    g_eventRingHoldA = 0;
}

TEST_F(FieldEventRequestTest, TheResetClearsTheRequestAndBothMessages) {
    g_fieldEventRequest.kind = 6;
    g_fieldEventRequest.state = FieldEventMenu;
    g_fieldEventRequest.saveArgument = 4;
    g_fieldEventRequest.busy = true;
    g_fieldEventRequest.messages.pending[0] = 3;
    g_fieldEventRequest.messages.pending[1] = -2;
    g_fieldEventRequest.Reset();
    EXPECT_EQ(g_fieldEventRequest.state, FieldEventIdle);
    EXPECT_EQ(g_fieldEventRequest.kind, 0);
    EXPECT_EQ(g_fieldEventRequest.saveArgument, 0);
    EXPECT_FALSE(g_fieldEventRequest.busy);
    EXPECT_EQ(g_fieldEventRequest.messages.pending[0], -1);
    EXPECT_EQ(g_fieldEventRequest.messages.pending[1], -1);
    EXPECT_EQ(g_fieldEventRequest.Update(), 0) << "an idle request does nothing";
    EXPECT_EQ(g_fieldEventRequest.state, FieldEventIdle);
}

TEST(FieldEventPendingUnits, RemovingAnEntryClosesTheGapAndAStrangerChangesNothing) {
    FieldEventRequest r;
    for (int i = 0; i < 4; ++i) {
        r.pending[i] = FieldPendingUnit{10 + i, static_cast<u32>(i)};
    }
    r.pendingCount = 4;
    FieldPendingUnit stranger{10, 0};
    r.RemovePendingUnit(&stranger);
    r.RemovePendingUnit(&r.pending[4]); // past the count
    EXPECT_EQ(r.pendingCount, 4);
    r.RemovePendingUnit(&r.pending[1]);
    EXPECT_EQ(r.pendingCount, 3);
    std::vector<i32> left;
    for (int i = 0; i < 4; ++i) {
        left.push_back(r.pending[i].unit);
    }
    EXPECT_EQ(left, (std::vector<i32>{10, 12, 13, -1}));
    EXPECT_EQ(r.pending[3].value, 0u);
}

} // namespace
} // namespace Kivo::Application
