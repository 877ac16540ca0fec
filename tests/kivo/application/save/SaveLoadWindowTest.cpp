// The save/load window driven frame by frame over a real save IO in a temporary directory: the
// list events and pad input the list would send are sent by the test, the confirm dialog is
// answered where the player would answer it.
#include "kivo/application/menu/MenuSaveLoadWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SaveLoadWindowsFixture.h"
#include "kivo/application/core/GameMain.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/menu/InputModeStack.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuFilter.h"
#include "kivo/application/save/FieldEventRequest.h"
#include "kivo/framework/MenuCursor.h"
#include "kivo/framework/MenuInputState.h"
#include "kivo/framework/MenuRequestFlags.h"
#include "nn/fs/File.h"
#include "ov/io/SaveFile.h"

using namespace saveloadtest;
using Kivo::Application::MenuSaveLoad::MenuSaveLoadWindow;
namespace Msg = Kivo::Framework::WindowMsgId;

namespace {

class SaveLoadWindowTest : public SaveLoadWindowsTest {
protected:
    void SetUp() override {
        SaveLoadWindowsTest::SetUp();
        Kivo::Graphics::ResetScreenFades();
        std::fill(std::begin(MenuBlockFlags), std::end(MenuBlockFlags), 0u);
    }

    MenuSaveLoadWindow* Window() { return menu->window; }
    // Saves the running game into each slot, then lists the slots as the title does.
    void SaveSlots(std::initializer_list<int> slots) {
        for (int slot : slots) {
            ASSERT_TRUE(SaveLoad::saveGameData(slot, nullptr, 0));
            ASSERT_TRUE(Finish());
            ASSERT_EQ(request->state, SaveLoadManager::StateIdle) << slot;
        }
        menu->ResetSlots();
        ListSlots();
    }
    // Opens the window and steps it to the list, recording each state it passes.
    std::vector<i32> OpenToIdle(int type, bool fromTitle) {
        std::vector<i32> states;
        EXPECT_TRUE(menu->Open(type, fromTitle, 0));
        states.push_back(Window()->state);
        EXPECT_TRUE(FramesUntil([&] {
            if (states.empty() || states.back() != Window()->state) states.push_back(Window()->state);
            return Window()->state == MenuSaveLoadWindow::Idle;
        }));
        return states;
    }
    void Decide(int slot) { Window()->Send(Msg::ListEvent, 3, u64(Window()->list.IndexOfSlot(slot))); }
    // One input message with `trigger` from the pad.
    void Press(u32 trigger) {
        Kivo::Framework::MenuInputState& in = *Kivo::Framework::GetMenuInputState();
        in.source = Kivo::Framework::InputSourcePad;
        in.trigger = trigger;
        Window()->touchDebounce = 0;
        Window()->Send(Msg::Input);
        in.trigger = 0;
    }
    bool Listed(int slot) {
        const auto& e = Window()->list.entries;
        return std::any_of(e.begin(), e.end(), [slot](const auto& r) { return r.slot == slot; });
    }
    bool SlotLoads(int slot) {
        request->ClearOperation();
        EXPECT_TRUE(SaveLoad::loadGameData(slot));
        EXPECT_TRUE(Finish());
        const bool ok = request->state == SaveLoadManager::StateIdle;
        request->ClearOperation();
        SaveLoad::GameImage().Release();
        return ok;
    }
    void WriteJunk(int slot) {
        withStorage([&] {
            const auto path = Ov::IO::SaveFile::gamePath(u32(slot));
            nn::fs::FileHandle f;
            (void)nn::fs::DeleteFile(path.text);
            ASSERT_TRUE(nn::fs::CreateFile(path.text, 64).IsSuccess());
            ASSERT_TRUE(nn::fs::OpenFile(&f, path.text, nn::fs::OpenMode_Write).IsSuccess());
            const std::vector<u8> junk(64, 0x5A);
            ASSERT_TRUE(nn::fs::WriteFile(f, 0, junk.data(), junk.size(), nn::fs::WriteOption{}).IsSuccess());
            nn::fs::CloseFile(f);
        });
    }
};

TEST_F(SaveLoadWindowTest, SavingOverASlotAsksFirstWritesItAndTheWindowClosesWithItsFade) {
    SaveSlots({2});
    // Listed, but gone from the disk: only the window's save brings it back.
    withStorage([&] { ASSERT_TRUE(nn::fs::DeleteFile(Ov::IO::SaveFile::gamePath(2).text).IsSuccess()); });
    ASSERT_FALSE(SlotLoads(2));
    Kivo::Framework::g_globalRequestFlags[5] = 1;
    const std::vector<i32> states = OpenToIdle(MenuSaveLoadManager::OpenSave, false);
    EXPECT_EQ(states, (std::vector<i32>{1, 11, 13, 14, 12, 2}));
    EXPECT_EQ(Kivo::Framework::g_globalRequestFlags[5], 0); // kept aside while shown
    EXPECT_EQ(menu->Poll(), 1);
    // The new-save entry (the first free slot) leads, then the save.
    ASSERT_EQ(Window()->list.entries.size(), 2u);
    EXPECT_EQ(Window()->list.entries[0].kind, MenuSaveLoad::SaveListEntry::NewSave);
    EXPECT_EQ(Window()->list.entries[0].slot, 1);

    Decide(2);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2071"; }));
    Answer(1); // no: back at the list, nothing written
    ASSERT_TRUE(FramesUntil([&] { return Window()->state == MenuSaveLoadWindow::Idle; }));
    EXPECT_FALSE(SlotLoads(2));
    Decide(2);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2071"; }));
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Window()->finished != 0; }));
    EXPECT_EQ(Window()->cancelled, 0);
    EXPECT_EQ(menu->Poll(), 3);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle) << request->resultCode;
    EXPECT_TRUE(SlotLoads(2));
    EXPECT_EQ(MenuSaveLoad::SaveListOrder(*system)[0], 2);

    menu->Close(false);
    EXPECT_EQ(menu->Poll(), 4);
    ASSERT_TRUE(FramesUntil([&] { return menu->Poll() == 0; }));
    EXPECT_EQ(menu->window, nullptr);
    EXPECT_EQ(Kivo::Framework::g_globalRequestFlags[5], 1); // raised again
}

TEST_F(SaveLoadWindowTest, ANewSaveAsksNothingAndLeadsTheKeptOrder) {
    SaveSlots({1});
    OpenToIdle(MenuSaveLoadManager::OpenSave, false);
    ASSERT_EQ(Window()->list.entries[0].slot, 2);
    Window()->Send(Msg::ListEvent, 3, 0);
    ASSERT_TRUE(FramesUntil([&] { return Window()->finished != 0; }));
    EXPECT_EQ(Shown(), "");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle) << request->resultCode;
    EXPECT_TRUE(SlotLoads(2));
    EXPECT_EQ(MenuSaveLoad::SaveListOrder(*system)[0], 2);
    EXPECT_EQ(MenuSaveLoad::SaveListOrder(*system)[1], 1);
}

// A save point's field event: the request opens the save window, waits on it, closes it once it
// has saved and keeps waiting in its menu state while the window closes, then ends.
TEST_F(SaveLoadWindowTest, AFieldEventSaveMenuWaitsUntilTheWindowIsGone) {
    SaveSlots({1});
    FieldEventRequest& r = g_fieldEventRequest;
    r.Reset();
    r.kind = FieldEventSaveMenu;
    r.state = FieldEventStart;
    g_fieldEventBytes = FieldEventBytes{};
    EXPECT_EQ(r.Update(), 0);
    ASSERT_EQ(r.state, FieldEventMenu);
    ASSERT_NE(menu->window, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Window()->state == MenuSaveLoadWindow::Idle; }));
    EXPECT_EQ(r.Update(), 0);
    EXPECT_EQ(r.state, FieldEventMenu) << "the window is working";
    Window()->Send(Msg::ListEvent, 3, 0);
    ASSERT_TRUE(FramesUntil([&] { return Window()->finished != 0; }));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r.Update(), 0);
    EXPECT_EQ(r.state, FieldEventMenu);
    EXPECT_EQ(menu->Poll(), 4) << "the request closed the window";
    ASSERT_TRUE(FramesUntil([&] {
        r.Update();
        return r.state != FieldEventMenu;
    }));
    EXPECT_EQ(menu->window, nullptr);
    EXPECT_EQ(r.state, FieldEventEnding);
    ASSERT_TRUE(FramesUntil([&] {
        Kivo::Graphics::g_screenFades.channels[2].state = 1;
        return r.Update() == 1;
    }));
    EXPECT_EQ(g_fieldEventBytes.saveDone, 1);
    EXPECT_TRUE(SlotLoads(2));
    r.Reset();
}

// A save that cannot start (no save manager to run it) is shown as an error: the kept order
// still names only written slots and the window stays open.
TEST_F(SaveLoadWindowTest, ASaveThatCannotStartIsAnErrorAndChangesNothing) {
    SaveSlots({1});
    OpenToIdle(MenuSaveLoadManager::OpenSave, false);
    ASSERT_EQ(Window()->list.entries[0].slot, 2);
    SaveLoadManager* running = Kivo::Framework::g_saveLoadManager;
    Kivo::Framework::g_saveLoadManager = nullptr;
    Window()->Send(Msg::ListEvent, 3, 0);
    ASSERT_TRUE(FramesUntil([&] { return Window()->state == MenuSaveLoadWindow::ErrorMessage || !Shown().empty(); }));
    EXPECT_EQ(Window()->finished, 0);
    EXPECT_EQ(MenuSaveLoad::SaveListOrder(*system)[0], 1);
    Kivo::Framework::g_saveLoadManager = running;
}

TEST_F(SaveLoadWindowTest, LoadingAsksThenReportsTheLoadedGame) {
    SaveSlots({3, 4});
    const std::vector<i32> states = OpenToIdle(MenuSaveLoadManager::OpenLoad, true);
    EXPECT_EQ(states.back(), MenuSaveLoadWindow::Idle);
    EXPECT_FALSE(Listed(SaveLoad::SuspendSlot));
    Decide(4);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2070"; }));
    // The question waits for the player however long it takes.
    for (int i = 0; i < 90; ++i)
        Frame();
    EXPECT_EQ(GetConfirmWindowState(), MenuConfirmWindow::Choosing);
    EXPECT_EQ(Window()->state, MenuSaveLoadWindow::Answer);
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T1088"; }));
    EXPECT_EQ(g_gameMainResultByte, 1);
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Window()->finished != 0; }));
    EXPECT_EQ(menu->Poll(), 3);
    // Opened from the title: the title applies the loaded game.
    EXPECT_NE(SaveLoad::GameImage().image, nullptr);
    EXPECT_EQ(system->saveMemoryB, 4);
}

// Each failure shows its text, leaves the list open and the game image empty, and frees the
// request record; the files stay as they were.
TEST_F(SaveLoadWindowTest, FailedLoadsShowTheirTextAndLoseNothing) {
    WriteSave(5, 0x81000103); // made by a newer program
    SaveSlots({6, 7});
    WriteJunk(6); // damaged after it was listed: read as no save
    withStorage([&] { ASSERT_TRUE(nn::fs::DeleteFile(Ov::IO::SaveFile::gamePath(7).text).IsSuccess()); });
    struct Case {
        int slot;
        const char* text;
    };
    OpenToIdle(MenuSaveLoadManager::OpenLoad, true);
    for (const Case c : {Case{5, "T1087"}, Case{6, "T1086"}, Case{7, "T1086"}}) {
        Decide(c.slot);
        ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2070"; })) << c.slot;
        Answer(0);
        // The game loop's reporter would show a failure it may see a second time.
        bool reported = false;
        ASSERT_TRUE(FramesUntil([&] {
            reported = reported || (request->state == SaveLoadManager::StateError && SaveLoadErrorReporting());
            return Window()->state == MenuSaveLoadWindow::ErrorMessage && !Shown().empty();
        })) << c.slot
            << " state " << Window()->state << " shown " << Shown();
        EXPECT_EQ(Shown(), c.text) << c.slot;
        EXPECT_EQ(SaveLoad::GameImage().image, nullptr) << c.slot;
        Answer(0);
        ASSERT_TRUE(FramesUntil([&] { return Window()->state == MenuSaveLoadWindow::Idle; })) << c.slot;
        EXPECT_EQ(request->Current(), nullptr);
        EXPECT_EQ(Window()->finished, 0);
        EXPECT_FALSE(reported) << c.slot;
        EXPECT_TRUE(SaveLoadErrorReporting()) << c.slot;
    }
    EXPECT_TRUE(SlotLoads(5)); // the file is untouched
    EXPECT_EQ(menu->Slot(5)->FormatVersion(), 0x81000103u);
}

TEST_F(SaveLoadWindowTest, DeletingNeedsBothYesAnswers) {
    SaveSlots({8});
    OpenToIdle(MenuSaveLoadManager::OpenSave, false);
    struct Case {
        i32 first, second; // -1: not asked
        bool deleted;
    };
    for (const Case c : {Case{1, -1, false}, Case{0, 1, false}, Case{0, 0, true}}) {
        Window()->MoveCursorToSlot(8);
        Press(1u << 14);
        ASSERT_EQ(Window()->state, MenuSaveLoadWindow::Delete);
        ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2088"; }));
        Answer(c.first);
        if (c.second >= 0) {
            ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2089"; }));
            Answer(c.second);
        }
        ASSERT_TRUE(FramesUntil([&] { return Window()->state == MenuSaveLoadWindow::Idle; }));
        EXPECT_EQ(!Listed(8), c.deleted) << c.first << c.second;
        EXPECT_EQ(!SlotLoads(8), c.deleted) << c.first << c.second;
    }
    // The new-save entry cannot be deleted.
    Window()->MoveCursorToSlot(1);
    ASSERT_EQ(Window()->list.entries[size_t(Window()->cursorIndex)].kind, MenuSaveLoad::SaveListEntry::NewSave);
    Press(1u << 14);
    EXPECT_EQ(Window()->state, MenuSaveLoadWindow::Idle);
}

TEST_F(SaveLoadWindowTest, CancelActsOnlyAtTheList) {
    SaveSlots({9});
    Kivo::Application::InputModeStack::Clear();
    OpenToIdle(MenuSaveLoadManager::OpenLoad, true);
    // The open window holds the input mode; its input switch is on.
    EXPECT_EQ(Kivo::Application::InputModeStack::Count(), 1);
    EXPECT_EQ(Kivo::Application::InputModeStack::Top(), Window()->priority);
    EXPECT_NE(Window()->flags & Kivo::Framework::MenuWindowFlags::AcceptsInput, 0u);
    Decide(9);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2070"; }));
    Window()->RequestClose();
    Window()->OnSystemButtonDecide();
    Window()->Send(Msg::ListEvent, 4, 0);
    EXPECT_EQ(Window()->finished, 0);
    EXPECT_EQ(menu->Poll(), 1);
    Answer(1);
    ASSERT_TRUE(FramesUntil([&] { return Window()->state == MenuSaveLoadWindow::Idle; }));
    Press(Kivo::Framework::MenuButton::Cancel);
    EXPECT_EQ(Window()->finished, 1);
    EXPECT_EQ(Window()->cancelled, 1);
    EXPECT_EQ(Window()->flags & Kivo::Framework::MenuWindowFlags::AcceptsInput, 0u);
    EXPECT_EQ(menu->Poll(), 2);
    // Destroying at once puts the block word back; once gone, the window gives the input mode
    // back.
    menu->Close(true);
    EXPECT_EQ(menu->window, nullptr);
    EXPECT_EQ(MenuBlockFlags[15], 0u);
    EXPECT_TRUE(FramesUntil([] { return Kivo::Application::InputModeStack::Count() == 0; }));
}

TEST_F(SaveLoadWindowTest, TransferIsNotOfferedAndABlackCloseLeavesTheScreenBlack) {
    EXPECT_FALSE(menu->Open(MenuSaveLoadManager::OpenTransfer, true, 0));
    EXPECT_EQ(menu->window, nullptr);
    EXPECT_EQ(menu->Poll(), 0);
    OpenToIdle(MenuSaveLoadManager::OpenSaveBlack, false);
    ASSERT_TRUE(Window()->blackAfterClose);
    Press(Kivo::Framework::MenuButton::Cancel);
    menu->Close(false);
    ASSERT_TRUE(FramesUntil([&] { return menu->Poll() == 0; }));
    EXPECT_EQ(Kivo::Graphics::GetScreenFadeTarget(0), 0xFF000000u);
}

TEST(SaveLoadVoiceAfterLoad, PicksThePreferredThenUnheardGroupsAndStartsOverWhenAllWereHeard) {
    using MenuSaveLoad::VoiceGroupEntry;
    SystemSaveData s;
    s.Initialize(1, false);
    // {unused, prefer, default, group, available flag, heard flag}
    const VoiceGroupEntry table[] = {{0, 0, 0, 10, 20, 40}, {0, 1, 0, 11, 21, 41}, {0, 0, 1, 12, 22, 42}};
    static std::vector<int> played;
    played.clear();
    auto play = [](int group) { played.push_back(group); };
    // Nothing available: the default entry.
    EXPECT_EQ(MenuSaveLoad::PlayVoiceAfterLoad(table, s, 0, play), 2);
    EXPECT_TRUE(s.SystemFlag(42));
    s.SetSystemFlag(42, false);
    for (int f : {20, 21, 22})
        s.SetSystemFlag(f, true);
    // None heard yet: the preferred entry.
    EXPECT_EQ(MenuSaveLoad::PlayVoiceAfterLoad(table, s, 0, play), 1);
    EXPECT_TRUE(s.SystemFlag(41));
    // Then a random one of the two left: state 0 gives (2531011 >> 16) & 0x7FFF = 38, 38 % 2 = 0.
    EXPECT_EQ(MenuSaveLoad::PlayVoiceAfterLoad(table, s, 0, play), 0);
    EXPECT_EQ(MenuSaveLoad::PlayVoiceAfterLoad(table, s, 0, play), 2);
    // All heard: the round starts over with the default entry.
    EXPECT_EQ(MenuSaveLoad::PlayVoiceAfterLoad(table, s, 0, play), 2);
    EXPECT_FALSE(s.SystemFlag(40));
    EXPECT_FALSE(s.SystemFlag(41));
    EXPECT_TRUE(s.SystemFlag(42));
    EXPECT_EQ(played, (std::vector<int>{12, 11, 10, 12, 12}));
    // Without a default entry (or with it at index 0) nothing is played once all were heard.
    const VoiceGroupEntry heard[] = {{0, 0, 1, 13, 20, 40}};
    s.SetSystemFlag(40, true);
    EXPECT_EQ(MenuSaveLoad::PlayVoiceAfterLoad(heard, s, 0, play), -1);
    EXPECT_FALSE(s.SystemFlag(40));
}

TEST_F(SaveLoadWindowTest, TheSuspendSaveWritesSlot101AndReturnsToTheTitleAfterABattle) {
    MenuSaveLoadSuspendManager suspend;
    struct Case {
        bool map;
        i32 answer;
        bool saved;
    };
    for (const Case c : {Case{true, -1, false}, Case{true, 0, true}, Case{false, 0, true}}) {
        withStorage([&] { (void)nn::fs::DeleteFile(Ov::IO::SaveFile::gamePath(SaveLoad::SuspendSlot).text); });
        g_gameStateChangeRequest[0] = g_gameStateChangeRequest[1] = 0;
        MenuBlockFlags[15] = 0x1;
        MenuFilter::Push(0, 50, 0); // the system menu's dimming
        OpenSuspendSaveWindow(&suspend, c.map);
        ASSERT_NE(suspend.window, nullptr);
        EXPECT_EQ(MenuBlockFlags[15], 0x9u);
        ASSERT_TRUE(FramesUntil([&] { return Shown() == (c.map ? "T2029" : "T2026"); }));
        Answer(c.answer);
        ASSERT_TRUE(FramesUntil([&] { return suspend.window->state == SuspendSaveWindow::Done; })) << c.map;
        EXPECT_EQ(suspend.window->cancelled, c.saved ? 0 : 1);
        EXPECT_EQ(MenuFilter::Get() == nullptr, c.saved); // popped with the system button
        while (MenuFilter::Get() != nullptr)
            MenuFilter::Pop(0);
        ASSERT_TRUE(Finish());
        EXPECT_EQ(SlotLoads(SaveLoad::SuspendSlot), c.saved);
        EXPECT_EQ(g_gameStateChangeRequest[0], c.map ? 0 : 9);
        EXPECT_EQ(g_gameStateChangeRequest[1], c.map ? 0 : 4);
        DestroySuspendSaveWindow(&suspend);
        Frame(); // the layer lets the window go
        EXPECT_EQ(MenuBlockFlags[15], c.map ? 0x1u : 0x11u);
        Kivo::Graphics::ResetScreenFades();
    }
}

// The battle menu's holder of the suspend save: an empty holder is done without a save; a held
// window blocks the battle's menus until the poll that finds it done closes it and reports
// whether it saved.
TEST_F(SaveLoadWindowTest, TheSuspendSaveHolderReportsTheWindowsResultOnceDone) {
    MenuSaveLoadSuspendManager holder;
    MenuSaveLoadSuspendManager* const saved = g_menuSaveLoadSuspendManager;
    g_menuSaveLoadSuspendManager = &holder;
    EXPECT_TRUE(IsSuspendSaveDone(&holder));
    EXPECT_EQ(GetSuspendSaveResult(&holder), 0);
    EXPECT_EQ(PollSuspendSaveWindow(), 0);
    struct Case {
        i32 answer;
        int result;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.answer);
        MenuBlockFlags[0] = MenuBlockFlags[2] = 0;
        OpenSuspendSaveWindowInto(&holder, true);
        ASSERT_NE(holder.window, nullptr);
        EXPECT_EQ(MenuBlockFlags[0], 0x4u);
        EXPECT_EQ(MenuBlockFlags[2], 0x4u);
        EXPECT_EQ(PollSuspendSaveWindow(), 2);
        ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2029"; }));
        Answer(c.answer);
        ASSERT_TRUE(FramesUntil([&] { return IsSuspendSaveDone(&holder); }));
        EXPECT_EQ(GetSuspendSaveResult(&holder), c.result);
        EXPECT_EQ(PollSuspendSaveWindow(), c.result);
        EXPECT_EQ(holder.window, nullptr);
        EXPECT_EQ(MenuBlockFlags[0] | MenuBlockFlags[2], 0u);
        ASSERT_TRUE(Finish());
        while (MenuFilter::Get() != nullptr)
            MenuFilter::Pop(0);
        Frame();
        Kivo::Graphics::ResetScreenFades();
    }
    g_menuSaveLoadSuspendManager = saved;
}

} // namespace

namespace {

// A suspend save that cannot start (no save manager to run it) tells the player and stays in the
// battle: nothing is written and no return to the title is asked for.
TEST_F(SaveLoadWindowTest, ASuspendSaveThatCannotStartStaysInTheBattle) {
    MenuSaveLoadSuspendManager suspend;
    g_gameStateChangeRequest[0] = g_gameStateChangeRequest[1] = 0;
    OpenSuspendSaveWindow(&suspend, false);
    ASSERT_NE(suspend.window, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2026"; }));
    Answer(0);
    SaveLoadManager* running = Kivo::Framework::g_saveLoadManager;
    Kivo::Framework::g_saveLoadManager = nullptr;
    const bool told = FramesUntil([&] { return suspend.window->state == 10; });
    Kivo::Framework::g_saveLoadManager = running;
    ASSERT_TRUE(told);
    EXPECT_FALSE(Shown().empty()) << "the failure is shown";
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return suspend.window->state == SuspendSaveWindow::Done; }));
    EXPECT_EQ(suspend.window->cancelled, 1);
    EXPECT_EQ(g_gameStateChangeRequest[0], 0);
    EXPECT_FALSE(SlotLoads(SaveLoad::SuspendSlot));
    DestroySuspendSaveWindow(&suspend);
    Frame();
    Kivo::Graphics::ResetScreenFades();
}

// The list moves the shared cursor over its rows; each question and the window's end give the
// cursor the rectangle it had when the window was made.
TEST_F(SaveLoadWindowTest, TheSharedCursorGetsItsRectangleBackForTheQuestionAndAtTheEnd) {
    Kivo::Framework::MenuCursor* cursor = Kivo::Framework::CreateMenuCursor(nullptr);
    ASSERT_NE(cursor, nullptr);
    auto place = [cursor](f32 x, f32 y, f32 w, f32 h) {
        cursor->x = x;
        cursor->y = y;
        cursor->width = w;
        cursor->height = h;
    };
    auto isAt = [cursor](f32 x, f32 y, f32 w, f32 h) {
        return cursor->x == x && cursor->y == y && cursor->width == w && cursor->height == h;
    };
    place(10, 20, 30, 40);
    SaveSlots({3});
    OpenToIdle(MenuSaveLoadManager::OpenLoad, true);
    place(500, 600, 70, 80);
    Decide(3);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2070"; }));
    EXPECT_TRUE(isAt(10, 20, 30, 40));
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T1088"; }));
    place(500, 600, 70, 80);
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Window()->finished != 0; }));
    EXPECT_TRUE(isAt(10, 20, 30, 40));
    menu->Close(false);
    ASSERT_TRUE(FramesUntil([&] { return menu->Poll() == 0; }));
    Kivo::Framework::DestroyMenuCursor();
}

} // namespace
