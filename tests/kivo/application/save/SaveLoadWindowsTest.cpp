// The system load, system save and continue windows over a real save IO in a temporary
// directory, stepped through the menu layer's update; the confirm dialog is answered by the
// test where the player would.
#include "kivo/application/menu/MenuSaveLoadWindows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/draw/FrameDraw.h"
#include "kivo/application/menu/MenuConfirmWindow.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadThumbnail.h"
#include "kivo/application/menu/MenuTextEntry.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "kivo/framework/MenuLayer.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ks/util/LittleEndian.h"
#include "nn/fs/File.h"
#include "ov/graphics/CommandContext.h"
#include "ov/io/SaveFileStorage.h"
#include "ov/io/SaveIoTestSupport.h"
#include "writers/MenuDataWriter.h"
#include "writers/TaggedTextWriter.h"

using namespace Kivo::Application;
using Kivo::Framework::SaveLoadManager;

namespace {

// A menu data file whose text entries read "T<id>" but for the ones given (the text manager is
// absent, so labels are shown as they are), with the zero byte past its end loaded files have.
std::vector<u8> MenuTextFile(const std::map<i32, std::string>& texts = {}) {
    kivo::tools::MenuDataWriter w;
    for (i32 table = 0; table < MenuTextIdLimit / 1000; ++table) {
        auto& rows = w.table(MenuTextFirstWord + static_cast<u32>(table), table == 2 ? 24 : 16);
        rows.ensureRows(1000);
        for (i32 row = 0; row < 1000; ++row) {
            const i32 id = table * 1000 + row;
            const auto given = texts.find(id);
            rows.setLabel(static_cast<u32>(row), 0, given != texts.end() ? given->second : "T" + std::to_string(id));
        }
    }
    std::vector<u8> bytes = w.build();
    bytes.push_back(0);
    return bytes;
}

const std::vector<u8>& MenuTexts() {
    static const std::vector<u8> file = MenuTextFile();
    return file;
}

void UseMenuTexts(const std::vector<u8>& file) {
    UseMenuTextFile(file.data(), file.size() - 1);
}

class SaveLoadWindowsTest : public saveio::SaveIoFixture {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }

    void SetUp() override {
        saveio::SaveIoFixture::SetUp();
        makeManager();
        Kivo::Framework::InitMenuSystem();
        UseMenuTexts(MenuTexts());
        request = std::make_unique<SaveLoadManager>();
        request->SetSaveIo(manager.get());
        Kivo::Framework::g_saveLoadManager = request.get();
        menu = std::make_unique<MenuSaveLoadManager>();
        g_menuSaveLoadManager = menu.get();
        systemImage = std::make_unique<Kivo::Framework::SaveDataBase>(SystemSaveData::Version);
        Kivo::Framework::g_systemSaveImage = systemImage.get();
        system = std::make_unique<SystemSaveData>();
        system->Initialize(1, false);
        g_systemSaveData = system.get();
        g_menuSaveLoadSystemManager = &systemWindows;
        std::memset(static_cast<void*>(&g_army), 0, sizeof g_army);
        g_firstStartRequested = 0;
        g_menuSaveLoadErrorManager = &reporting;
    }
    void TearDown() override {
        DestroyContinueWindow(&continueWindows);
        systemWindows.Close();
        DestroyConfirmWindow();
        Kivo::Framework::ShutdownMenuSystem();
        UseMenuTextFile(nullptr, 0);
        request->ClearOperation();
        Kivo::Framework::g_saveLoadManager = nullptr;
        g_menuSaveLoadManager = nullptr;
        g_menuSaveLoadSystemManager = nullptr;
        g_menuSaveLoadErrorManager = nullptr;
        Kivo::Framework::g_systemSaveImage = nullptr;
        g_systemSaveData = nullptr;
        SaveLoad::GameImage().Release();
        saveio::SaveIoFixture::TearDown();
    }

    // One game frame: the request record, the menu windows, then the frame's draw hook.
    void Frame() {
        request->Update();
        Kivo::Framework::UpdateMenuLayer(0, false, false);
        const Kivo::Application::FrameDrawHook& hook = Kivo::Application::g_frameDrawHook;
        if (hook.inUse != 0) {
            Ov::Graphics::CommandContext list;
            hook.function(hook.object, list, nullptr);
        }
    }
    bool FramesUntil(const std::function<bool()>& done) {
        return saveio::waitFor([&] {
            Frame();
            return done();
        });
    }
    bool Finish() {
        return saveio::waitFor([this] {
            request->Update();
            return request->state != SaveLoadManager::StateRunning;
        });
    }
    // The dialog's message once it is open.
    static std::string Shown() {
        MenuConfirmWindow* w = g_confirmWindows.main;
        return w != nullptr && g_confirmWindows.open != 0 && w->param.message != nullptr ? w->param.message : "";
    }
    // The player answers the open dialog with `cursor`.
    static void Answer(i32 cursor) {
        MenuConfirmWindow* w = g_confirmWindows.main;
        ASSERT_NE(w, nullptr);
        w->result = cursor;
        w->state = MenuConfirmWindow::Finished;
    }
    void ListSlots() {
        ASSERT_TRUE(SaveLoad::enumGameData());
        ASSERT_TRUE(Finish());
        ASSERT_TRUE(saveio::waitFor([&] { return !manager->IsQueueBusy(1); }));
    }
    ContinueWindow* Continue() { return continueWindows.window; }

    std::unique_ptr<SaveLoadManager> request;
    std::unique_ptr<MenuSaveLoadManager> menu;
    std::unique_ptr<Kivo::Framework::SaveDataBase> systemImage;
    std::unique_ptr<SystemSaveData> system;
    MenuSaveLoadSystemManager systemWindows;
    MenuSaveLoadContinueManager continueWindows;
    MenuSaveLoadErrorManager reporting;
};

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
    u8 header[40];
    SaveLoad::WriteSaveHeader(header, false);
    ks::util::storeLE32(header + 4 + 16, 0x81000103);
    const std::vector<u8> image(64, 0x11);
    std::vector<u8> work(Ov::IO::SaveFile::WorkBufferSize);
    withStorage([&] {
        Ov::IO::GameSaveData g;
        g.slot = 4;
        g.capacity = 0x90000;
        g.info2 = {header, 40, 0};
        g.body = {const_cast<u8*>(image.data()), u32(image.size()), 0};
        ASSERT_EQ(Ov::IO::SaveFileStorage::saveGame(g, work.data(), u32(work.size())), Ov::IO::SaveIoError::Success);
    });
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
