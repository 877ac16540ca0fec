// The system load, system save and continue windows over a real save IO in a temporary
// directory, stepped through the menu layer's update; the confirm dialog is answered by the
// test where the player would.
#include "kivo/application/menu/MenuSaveLoadWindows.h"

#include <gtest/gtest.h>

#include "SaveLoadWindowsFixture.h"
#include "kivo/application/battle/UnitCues.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/framework/CreateProcWindow.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "ks/util/LittleEndian.h"
#include "nn/fs/File.h"
#include "ov/io/SaveFileStorage.h"
#include "writers/TaggedTextWriter.h"

using namespace saveloadtest;

namespace {

TEST_F(SaveLoadWindowsTest, WithoutASystemSaveOneIsCreatedAndTheFirstStartIsAsked) {
    systemWindows.OpenLoad();
    ASSERT_NE(systemWindows.loadWindow, nullptr);
    EXPECT_FALSE(SaveLoadErrorReporting());
    ASSERT_TRUE(FramesUntil([&] { return systemWindows.loadWindow->finished != 0; }));
    EXPECT_EQ(systemWindows.loadWindow->state, 6);
    EXPECT_EQ(g_firstStartRequested, 1);
    ASSERT_NE(systemWindows.saveWindow, nullptr);
    systemWindows.Update(); // the title now polls the save window
    EXPECT_EQ(systemWindows.loadWindow, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return systemWindows.Current()->finished != 0; }));
    EXPECT_EQ(systemWindows.saveWindow->state, 5);
    EXPECT_EQ(Shown(), ""); // no dialog on the way
    systemWindows.Close();
    EXPECT_TRUE(SaveLoadErrorReporting());
    // The next start finds it.
    bool done = false;
    ASSERT_TRUE(SaveLoad::loadSystemData(&done));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
}

TEST_F(SaveLoadWindowsTest, AReadableSystemSaveLoadsWithoutADialog) {
    ASSERT_TRUE(SaveLoad::saveSystemData(false));
    ASSERT_TRUE(Finish());
    request->ClearOperation();
    systemWindows.OpenLoad();
    auto* load = static_cast<SystemLoadWindow*>(systemWindows.loadWindow);
    ASSERT_NE(load, nullptr);
    bool dialog = false;
    ASSERT_TRUE(FramesUntil([&] {
        dialog = dialog || !Shown().empty();
        return load->finished != 0;
    }));
    EXPECT_FALSE(dialog);
    EXPECT_EQ(load->state, 6);
    EXPECT_FALSE(load->noticeRequested); // the host's storage reset nothing
    EXPECT_EQ(g_firstStartRequested, 0);
}

TEST_F(SaveLoadWindowsTest, AnUnreadableSystemSaveShowsTheErrorAndOffersCreateOrRetry) {
    withStorage([&] {
        nn::fs::FileHandle f;
        const auto path = Ov::IO::SaveFile::systemPath();
        ASSERT_TRUE(nn::fs::CreateFile(path.text, 64).IsSuccess());
        ASSERT_TRUE(nn::fs::OpenFile(&f, path.text, nn::fs::OpenMode_Write).IsSuccess());
        const std::vector<u8> junk(64, 0x5A);
        ASSERT_TRUE(nn::fs::WriteFile(f, 0, junk.data(), junk.size(), nn::fs::WriteOption{}).IsSuccess());
        nn::fs::CloseFile(f);
    });
    systemWindows.OpenLoad();
    SystemWindow* load = systemWindows.loadWindow;
    ASSERT_TRUE(FramesUntil([&] { return load->state == 4 && !Shown().empty(); }));
    EXPECT_EQ(Shown(), "T1086"); // a damaged file
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2080"; }));
    Answer(1); // retry: the same file, the same error
    ASSERT_TRUE(FramesUntil([&] { return load->state == 4 && Shown() == "T1086"; }));
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Shown() == "T2080"; }));
    Answer(0); // create
    ASSERT_TRUE(FramesUntil([&] { return load->finished != 0; }));
    EXPECT_NE(systemWindows.saveWindow, nullptr);
    EXPECT_EQ(g_firstStartRequested, 0);
}

TEST_F(SaveLoadWindowsTest, ErrorTexts) {
    EXPECT_EQ(GetSaveLoadErrorText(0, 5, 1, false), nullptr);
    EXPECT_EQ(GetSaveLoadErrorText(1, 5, 1, true), nullptr);
    EXPECT_STREQ(GetSaveLoadErrorText(3, 5, 1, false), "T1086");
    struct Case {
        i32 code, variant;
        bool retry;
        const char* text;
    };
    for (const Case& c : {Case{6, 0, false, "T1100"}, Case{3, 1, true, "T1097"}, Case{4, 0, true, "T1098"}})
        EXPECT_STREQ(GetSaveLoadErrorText(c.code, 7, c.variant, c.retry), c.text) << c.code;
    // The detail goes where the text's argument code stands.
    const std::vector<u8> withArgument =
        MenuTextFile({{1099, kivo::tools::EncodeTaggedText("Error {arg 1 0 0 0 0}.")}});
    UseMenuTexts(withArgument);
    EXPECT_STREQ(GetSaveLoadErrorText(6, 18446744073709551615ull, 1, false), "Error 18446744073709551615.");
    UseMenuTexts(MenuTexts());
}

TEST_F(SaveLoadWindowsTest, ContinueTakesTheNewestSaveAndTheEarlierSlotOnATie) {
    struct Slot {
        int slot;
        u64 time;
        u32 state;
    };
    const Slot slots[] = {{3, 100, SaveSlotEntry::HasData},
                          {7, 200, SaveSlotEntry::HasData},
                          {9, 200, SaveSlotEntry::HasData},
                          {12, 900, SaveSlotEntry::Listed}, // header not read
                          {14, 0, SaveSlotEntry::HasData}}; // damaged header: a cleared summary
    for (const Slot& s : slots) {
        SaveSlotEntry& e = *menu->Slot(s.slot);
        ks::util::storeLE64(e.summary + 8, s.time);
        e.summary[27] = 1; // a level
        e.state.store(s.state);
    }
    menu->Slot(14)->Clear();
    for (int s : {7, 9})
        menu->Slot(s)->Clear();
    EXPECT_EQ(NewestSavedSlot(), 3); // the damaged slot is never chosen
    for (int s : {7, 9}) {
        ks::util::storeLE64(menu->Slot(s)->summary + 8, 200);
        menu->Slot(s)->summary[27] = 1;
    }
    EXPECT_EQ(NewestSavedSlot(), 7);
    menu->ResetSlots();
    EXPECT_EQ(NewestSavedSlot(), -1);

    // No save at all: done, and no dialog.
    OpenContinueWindow(&continueWindows, true, false);
    ASSERT_NE(Continue(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return Continue()->state == ContinueWindow::Done; }));
    EXPECT_EQ(Continue()->loaded, 0);
    EXPECT_EQ(g_confirmWindows.main, nullptr);
}

TEST_F(SaveLoadWindowsTest, ASuspendSaveIsLoadedOnceAndThenDeleted) {
    system->SetSystemFlag(0, true); // the suspend notice was shown before
    ASSERT_TRUE(SaveLoad::saveGameData(SaveLoad::SuspendSlot, nullptr, 0));
    ASSERT_TRUE(Finish());
    ListSlots();
    OpenContinueWindow(&continueWindows, true, true);
    ASSERT_TRUE(FramesUntil([&] { return Continue()->state == ContinueWindow::Done; }));
    EXPECT_EQ(Continue()->loaded, 1);
    EXPECT_EQ(Continue()->slot, SaveLoad::SuspendSlot);
    EXPECT_NE(SaveLoad::GameImage().image, nullptr); // the loaded game, for the title to apply
    EXPECT_TRUE(SaveLoadErrorReporting());
    // Gone from the storage.
    ASSERT_TRUE(SaveLoad::loadGameData(SaveLoad::SuspendSlot));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->resultCode, 3u);
}

// The auto-save writes slot 0 with what the capture made (here no picture: there is no render
// device) once it is ready, and is done once the capture has let go; without the game only the
// system save is written.
TEST_F(SaveLoadWindowsTest, TheAutoSaveWritesSlotZeroOrOnlyTheSystemSave) {
    MenuSaveLoadAutoManager autoWindows;
    for (const bool withGame : {false, true}) {
        OpenAutoSaveWindow(&autoWindows, withGame);
        ASSERT_NE(autoWindows.window, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return autoWindows.window->state == AutoSaveWindow::Done; })) << withGame;
        ASSERT_TRUE(Finish());
        EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
        EXPECT_TRUE(menu->thumbnail->IsIdle());
        EXPECT_EQ(Shown(), "");
        DestroyAutoSaveWindow(&autoWindows);
        EXPECT_EQ(autoWindows.window, nullptr);
        ASSERT_TRUE(SaveLoad::loadGameData(0));
        ASSERT_TRUE(Finish());
        EXPECT_EQ(request->resultCode, withGame ? 0u : 3u) << withGame;
        request->ClearOperation();
        SaveLoad::GameImage().Release();
    }
}

TEST_F(SaveLoadWindowsTest, ASaveOfANewerVersionIsRefusedWithItsNotice) {
    WriteSave(4, 0x81000103);
    ListSlots();
    ASSERT_EQ(menu->Slot(4)->FormatVersion(), 0x81000103u);
    OpenContinueWindow(&continueWindows, true, false);
    ASSERT_TRUE(FramesUntil([&] { return Continue()->state == 6 && !Shown().empty(); }));
    EXPECT_EQ(Shown(), "T1087");
    EXPECT_EQ(Continue()->loaded, 0);
    EXPECT_EQ(SaveLoad::GameImage().image, nullptr); // not kept
    Answer(0);
    ASSERT_TRUE(FramesUntil([&] { return Continue()->state == ContinueWindow::Done; }));
}

TEST_F(SaveLoadWindowsTest, TheReporterShowsAFailureAsksAndFreesTheRequest) {
    MenuSaveLoadErrorManager errors;
    MenuSaveLoadErrorWindow::phase = MenuSaveLoadErrorWindow::Idle;
    MenuSaveLoadErrorWindow::closed = true;
    ASSERT_TRUE(SaveLoad::loadGameData(33)); // an empty slot: result 3
    ASSERT_TRUE(Finish());
    ASSERT_EQ(request->state, SaveLoadManager::StateError);
    // What the game loop's check hands over.
    errors.resultCode = request->resultCode;
    errors.resultDetail = 77;
    errors.resultKind = 0;
    errors.pending = errors.shown = 1;
    auto frame = [&] {
        MenuSaveLoadErrorWindow::Run(&errors);
        Kivo::Framework::UpdateMenuLayer(2, true, false);
    };
    auto dialog = [] {
        const MenuConfirmWindow* w = g_confirmWindows.saveLoad;
        return w != nullptr && w->param.message != nullptr ? std::string(w->param.message) : std::string();
    };
    frame();
    EXPECT_FALSE(MenuSaveLoadErrorWindow::IsClosed());
    EXPECT_EQ(errors.pending, 0u);
    EXPECT_EQ(dialog(), "T1098"); // the retry form's text for a game load
    g_confirmWindows.saveLoad->result = 0;
    g_confirmWindows.saveLoad->state = MenuConfirmWindow::Finished;
    ASSERT_TRUE(saveio::waitFor([&] {
        frame();
        return dialog() == "T2081";
    }));
    EXPECT_STREQ(g_confirmWindows.saveLoad->param.labels[1], "T6002");
    g_confirmWindows.saveLoad->result = 1;
    g_confirmWindows.saveLoad->state = MenuConfirmWindow::Finished;
    ASSERT_TRUE(saveio::waitFor([&] {
        frame();
        return MenuSaveLoadErrorWindow::IsClosed();
    }));
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
    EXPECT_EQ(request->Current(), nullptr);
    EXPECT_EQ(errors.shown, 0u); // the next failure is reported again
    EXPECT_EQ(g_confirmWindows.saveLoad, nullptr);
}

} // namespace
