#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "GameMainTestSupport.h"
#include "kivo/application/hud/PictureCache.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/application/core/GameFiber.h"
#include "kivo/application/core/GameFrame.h"
#include "kivo/application/core/GameStartup.h"
#include "kivo/application/core/GameStateSwitch.h"
#include "kivo/application/menu/MenuLoadingIcon.h"
#include "nn/diag/Log.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/core/TextureBanks.h"
#include "kivo/application/menu/MenuBlockFlags.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/text/TEXT_MANAGER.h"
#include "kivo/application/worldmap/WorldmapManager.h"
#include "kivo/application/text/TextLanguage.h"
#include "kivo/framework/InputDeviceManager.h"
#include "kivo/framework/ModelContainer.h"
#include "kivo/framework/MovieDecoder.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "kivo/platform/FileSystem.h"
#include "kivo/platform/GraphicsDevice.h"
#include "kivo/platform/MessageDialog.h"
#include "nn/host/HostOptions.h"
#include "ov/akw/KestoAKWManager.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/AkwWriter.h"
#include "writers/FileTableWriter.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemoryPool.h"
#include "kivo/framework/MenuWindow.h"

using namespace Kivo::Application;
using gamemain_test::RecordingAllocator;
using Ov::Memory::MemorySpaces;

namespace {

class GameMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        gamemain_test::EnsureMemoryAreas();
        nn::host::Options().dataDir = gamemain_test::ContentDir();
    }
    void TearDown() override {
        GameMainFinalize();
        nn::host::Options().dataDir = gamemain_test::ContentDir();
        SetContentFailureHandler(nullptr);
    }
    Ov::Threading::Kesto::KestoThreadManager threads;
};

TEST_F(GameMainTest, CreatesTheSingletonsInOrderWithTheirAreasTagsAndLines) {
    RecordingAllocator recorder;
    GameMainInitialize(1280, 720);

    struct Expected {
        MemorySpaces area;
        const char* tag;
        int line;
        u64 alignment;
    };
    const char* sl = "Kivo/Application/Menu/SaveLoad/";
    const std::vector<Expected> expected = {
        {Ov::Memory::MS_STAGE, "Kivo/Application/GameMain", 381, 8},
        {Ov::Memory::MS_BATTLE, "Kivo/Application/GameMain", 382, 8},
        {Ov::Memory::MS_EVENT, "Kivo/Application/GameMain", 383, 8},
        {Ov::Memory::MS_BATTLE, "Kivo/Application/GameMain", 384, 8},
        {Ov::Memory::MS_TEXT, "Kivo/Application/GameMain", 385, 8},
        {Ov::Memory::MS_SAVELOAD, "MenuSaveLoadManager", 53, 8},
        {Ov::Memory::MS_SAVELOAD, "MenuSaveLoadContinueManager", 339, 8},
        {Ov::Memory::MS_SAVELOAD, "MenuSaveLoadErrorManager", 66, 8},
        {Ov::Memory::MS_SAVELOAD, "MenuSaveLoadSuspendManager", 464, 8},
        {Ov::Memory::MS_SAVELOAD, "MenuSaveLoadAutoManager", 240, 8},
        {Ov::Memory::MS_SAVELOAD, "MenuSaveLoadSystemManager", 521, 8},
        {Ov::Memory::MS_SAVELOAD, "Kivo/Framework/System/SaveLoadManager", 414, 8},
        {Ov::Memory::MS_FILESYSTEM, "Kivo/Framework/System/SystemSaveData", 56, 8},
    };
    ASSERT_GE(recorder.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string tag = expected[i].tag;
        if (tag.rfind("Kivo/", 0) != 0) tag = sl + tag;
        EXPECT_EQ(recorder.records[i].area, expected[i].area) << i;
        EXPECT_EQ(recorder.records[i].tag, tag) << i;
        EXPECT_EQ(recorder.records[i].line, expected[i].line) << i;
    }
    // The later objects, in their relative order.
    const std::vector<Expected> later = {
        {Ov::Memory::MS_GRAPHICS, "Kivo/Platform/Common/Graphics/GraphicsDevice", 230, 8},
        {Ov::Memory::MS_FILESYSTEM, "Kivo/Framework/Common/Decoder/MovieDecoder", 136, 16},
        {Ov::Memory::MS_FILESYSTEM, "Kivo/Platform/Common/File/FileSystem", 95, 16},
        {Ov::Memory::MS_NETWORK, "Kivo/Platform/Common/Network/MsgDialog", 87, 16},
        {Ov::Memory::MS_sys, "Kivo/Application/System/Activity", 138, 16},
        {Ov::Memory::MS_SAVELOAD, "Kivo/Application/Menu/SaveLoad/MenuSaveLoadResource", 59, 8},
        {Ov::Memory::MS_MENU, "Kivo/Framework/Menu/MenuResource", 503, 8},
    };
    size_t at = expected.size();
    for (const Expected& e : later) {
        while (at < recorder.records.size() && recorder.records[at].tag != e.tag)
            ++at;
        ASSERT_LT(at, recorder.records.size()) << e.tag << " missing or out of order";
        EXPECT_EQ(recorder.records[at].area, e.area) << e.tag;
        EXPECT_EQ(recorder.records[at].line, e.line) << e.tag;
        EXPECT_EQ(recorder.records[at].alignment, e.alignment) << e.tag;
    }

    // Published, and the mode state in its start form.
    EXPECT_NE(g_unitGraphicTable, nullptr);
    EXPECT_EQ(g_textManager != nullptr, true);
    EXPECT_EQ(g_unitGraphicTable->entries[0].holder.resourceId, -1);
    EXPECT_NE(Kivo::Platform::g_fileSystem, nullptr);
    EXPECT_EQ(Kivo::Platform::g_fileSystem->ready, 1);
    EXPECT_EQ(Kivo::Platform::g_graphicsDevice->width, 1280);
    EXPECT_EQ(g_gameModeState.screenWidth, 1280);
    EXPECT_EQ(g_gameModeState.screenHeight, 720);
    EXPECT_EQ(g_gameModeState.gameMode, GameModeBoot);
    EXPECT_EQ(g_gameModeState.pendingMode, NoMode);
    // The start-up drove its save/load operation to its end, which lifts the block it set.
    EXPECT_EQ(MenuBlockFlags[15], 0u);
    EXPECT_EQ(g_menuSaveLoadErrorManager->resultCode, 6u);
    EXPECT_EQ(g_menuSaveLoadErrorManager->resultKind, 2u);
    EXPECT_EQ(g_menuSaveLoadErrorManager->enabled, 1);
    EXPECT_EQ(g_systemSaveData->saveSlot, 0);
    EXPECT_EQ(g_systemSaveData->saveMemoryA, -1);
    EXPECT_EQ(g_systemSaveData->saveMemoryB, -1);
    EXPECT_EQ(g_systemSaveData->lastSaveWord, 255);
    EXPECT_EQ(g_systemSaveData->options.pointerSpeed(), 50);
    ASSERT_NE(g_backgroundTaskSlots, nullptr);
    EXPECT_EQ(g_backgroundTaskSlots->setUpWord, 2u);
    EXPECT_EQ(g_gameMainPointerTableAddress, g_gameMainPointerTable);
}

TEST_F(GameMainTest, StartUpWithoutSaveStorageStartsNoSaveLoadOperation) {
    RecordingAllocator recorder;
    GameMainInitialize(1920, 1080);
    ASSERT_NE(Kivo::Framework::g_saveLoadManager, nullptr);
    // No save IO here: the enumeration is not installed and nothing reports an error.
    EXPECT_EQ(Kivo::Framework::g_saveLoadManager->state, Kivo::Framework::SaveLoadManager::StateIdle);
    EXPECT_EQ(Kivo::Framework::g_saveLoadManager->Current(), nullptr);
}

// After the game main's steps 1-40, game mode 1 finishes the start-up: with no mode pending and
// no scene change the mode stays, and the start-up still ends (file loads may yield from then on)
// and makes the loading icon, in that order.
TEST_F(GameMainTest, TheStartUpEndsWithItsLastStepsAndKeepsTheModeWhenNothingIsPending) {
    GameMainInitialize(1280, 720);
    g_gameModeState.gameMode = 1;
    g_gameModeState.pendingMode = NoMode;
    g_gameStateSwitch.sceneChangeState = 0;
    FiberYieldEnabled = false;
    const int level = nn::diag::GetLogLevel();
    nn::diag::SetLogLevel(1);
    testing::internal::CaptureStderr();
    GameStartupInitialise();
    const std::string out = testing::internal::GetCapturedStderr();
    nn::diag::SetLogLevel(level);

    EXPECT_EQ(g_gameModeState.gameMode, 1);
    EXPECT_TRUE(FiberYieldEnabled.load());
    EXPECT_NE(MenuLoadingIcon::Current(), nullptr);
    std::vector<int> steps;
    for (size_t at = out.find("start-up step "); at != std::string::npos; at = out.find("start-up step ", at + 1))
        steps.push_back(std::atoi(out.c_str() + at + 14));
    EXPECT_EQ(steps, (std::vector<int>{41, 42, 43, 44})) << out;
    FiberYieldEnabled = false;
}

TEST_F(GameMainTest, TeardownFreesEveryBlockAndLeavesThePointersNull) {
    RecordingAllocator recorder;
    GameMainInitialize(1280, 720);
    EXPECT_GT(recorder.liveBlocks, 20u);
    GameMainFinalize();
    EXPECT_EQ(recorder.liveBlocks, 0u);
    EXPECT_EQ(g_unitGraphicTable, nullptr);
    EXPECT_EQ(GetPictureCache(), nullptr);
    EXPECT_EQ(g_rotatingTextureBankA, nullptr);
    EXPECT_EQ(g_rotatingTextureBankB, nullptr);
    EXPECT_EQ(g_battleTextureBank, nullptr);
    EXPECT_EQ(g_textManager, nullptr);
    EXPECT_EQ(g_menuSaveLoadContinueManager, nullptr);
    EXPECT_EQ(g_menuSaveLoadErrorManager, nullptr);
    EXPECT_EQ(g_menuSaveLoadSuspendManager, nullptr);
    EXPECT_EQ(g_menuSaveLoadAutoManager, nullptr);
    EXPECT_EQ(g_menuSaveLoadSystemManager, nullptr);
    EXPECT_EQ(g_menuSaveLoadManager, nullptr);
    EXPECT_EQ(Kivo::Framework::g_saveLoadManager, nullptr);
    EXPECT_EQ(Kivo::Framework::MovieDecoder::GetInstance(), nullptr);
    EXPECT_EQ(Kivo::Framework::InputDeviceManager::GetInstance(), nullptr);
    EXPECT_EQ(Kivo::Framework::g_modelContainer, nullptr);
    EXPECT_EQ(g_worldmapObjectManager, nullptr);
    EXPECT_EQ(Kivo::Platform::g_fileSystem, nullptr);
    EXPECT_EQ(Kivo::Platform::g_graphicsDevice, nullptr);
    EXPECT_EQ(Kivo::Platform::g_messageDialog, nullptr);
    EXPECT_EQ(g_backgroundTaskSlots, nullptr);
    EXPECT_NE(MenuBlockFlags[15] & 1u, 0u);
    // The slot record goes last: it was the last block returned.
    EXPECT_FALSE(IsGameMainInitialized());
}

TEST(GameMainHelpersTest, TheSystemHolderIsPublishedAndTheSaveLoadManagerGoesWithItsOperation) {
    RecordingAllocator recorder;
    Kivo::Framework::SaveDataBase* saved = Kivo::Framework::g_systemSaveImage;
    CreateSystemSaveDataHolder();
    ASSERT_NE(Kivo::Framework::g_systemSaveImage, nullptr);
    EXPECT_EQ(Kivo::Framework::g_systemSaveImage->formatVersion, 0x1000022u);
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].area, Ov::Memory::MS_FILESYSTEM);
    EXPECT_EQ(recorder.records[0].tag, "Kivo/Framework/System/SystemSaveData");
    GameMainDelete(Kivo::Framework::g_systemSaveImage);
    Kivo::Framework::g_systemSaveImage = saved;

    struct CountedOp : Kivo::Framework::SaveLoadManager::Operation {
        explicit CountedOp(int& n) : deleted(n) {}
        ~CountedOp() override { ++deleted; }
        bool Start(Ov::IO::SaveIoManager&) override { return false; }
        int& deleted;
    };
    DestroySaveLoadManager(); // none: nothing happens
    Kivo::Framework::g_saveLoadManager = GameMainNew<Kivo::Framework::SaveLoadManager>(
        Ov::Memory::MS_SAVELOAD, 8, "Kivo/Framework/System/SaveLoadManager", 414);
    ASSERT_NE(Kivo::Framework::g_saveLoadManager, nullptr);
    int deleted = 0;
    Kivo::Framework::g_saveLoadManager->Install(new CountedOp(deleted));
    DestroySaveLoadManager();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Kivo::Framework::g_saveLoadManager, nullptr);
    EXPECT_EQ(recorder.liveBlocks, 0u);
}

// The teardown returns the game main's objects in its own order, which is not the reverse of
// their creation: what still runs or holds others first, the plain singletons last.
TEST_F(GameMainTest, TeardownReturnsTheSingletonsInItsOwnOrder) {
    RecordingAllocator recorder;
    GameMainInitialize(1280, 720);
    GameMainFinalize();
    const std::string sl = "Kivo/Application/Menu/SaveLoad/";
    const std::vector<std::string> order = {
        "Kivo/Framework/Common/Decoder/MovieDecoder:136",
        "Kivo/Application/Effect/BattleEffectRequests:0",
        "Kivo/Framework/Worldmap/ModelContainer:0",
        "Kivo/Application/Worldmap/WorldmapObjectManager:0",
        "Kivo/Framework/Input/InputDeviceManager:0",
        "Kivo/Platform/Common/Graphics/GraphicsDevice:230",
        "Kivo/Platform/Common/Network/MsgDialog:87",
        "Kivo/Framework/System/SaveLoadManager:414",
        "Kivo/Platform/Common/File/FileSystem:95",
        sl + "MenuSaveLoadSystemManager:521",
        sl + "MenuSaveLoadContinueManager:339",
        sl + "MenuSaveLoadErrorManager:66",
        sl + "MenuSaveLoadAutoManager:240",
        sl + "MenuSaveLoadSuspendManager:464",
        "Kivo/Application/GameMain:382", // rotating bank A
        "Kivo/Application/GameMain:385", // text manager
        "Kivo/Application/GameMain:384", // battle bank
        "Kivo/Application/GameMain:381", // unit bank
        "Kivo/Application/GameMain:383", // rotating bank B
        "Kivo/Application/System/BackgroundTask:0",
    };
    std::vector<std::string> seen;
    for (const std::string& f : recorder.freed)
        if (std::find(order.begin(), order.end(), f) != order.end()) seen.push_back(f);
    EXPECT_EQ(seen, order);
    ASSERT_FALSE(recorder.freed.empty());
    EXPECT_EQ(recorder.freed.back(), order.back());
}

TEST_F(GameMainTest, SecondStartEndsTheFirstWithoutLeaking) {
    RecordingAllocator recorder;
    GameMainInitialize(1280, 720);
    const u32 once = recorder.liveBlocks;
    GameMainInitialize(1280, 720);
    EXPECT_EQ(recorder.liveBlocks, once);
}

// A failure handler that makes the table appear and asks for another try.
std::string g_failureMessage;
int g_failures = 0;
bool WriteTableAndRetry(const std::string& message) {
    g_failureMessage = message;
    ++g_failures;
    return kivo::tools::WriteFileTableFile(nn::host::Options().dataDir + "/FileTable.bin",
                                           kivo::tools::WriteEmptyFileTable());
}

TEST_F(GameMainTest, FileTableZeroIsRetriedUntilItMounts) {
    gamemain_test::TempDir dir;
    nn::host::Options().dataDir = dir.path();
    g_failures = 0;
    SetContentFailureHandler(WriteTableAndRetry);
    RecordingAllocator recorder;
    GameMainInitialize(1280, 720);
    EXPECT_EQ(g_failures, 1);
    EXPECT_NE(g_failureMessage.find("no file table 'FileTable.bin' in content directory '" + dir.path() + "'"),
              std::string::npos)
        << g_failureMessage;
    ASSERT_NE(Kivo::Platform::g_fileSystem, nullptr);
    EXPECT_EQ(Kivo::Platform::g_fileSystem->ready, 1);
}

using GameMainDeathTest = GameMainTest;

TEST_F(GameMainDeathTest, MissingOrDamagedContentEndsTheProgramNamingWhatIsMissing) {
    // Forked in place, so the child sees the same temporary directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    gamemain_test::TempDir dir;
    const std::string missingDir = dir.path() + "/absent";
    struct Case {
        std::string dataDir;
        std::string table; // bytes written to FileTable.bin; empty: none
        std::string message;
    };
    std::vector<u8> good = kivo::tools::WriteEmptyFileTable();
    std::vector<u8> lying = good;
    lying[4] = 200; // 200 entries claimed in a table that has none
    const std::vector<Case> cases = {
        {missingDir, "", "content directory '" + missingDir + "' not found"},
        {dir.path(), "", "no file table 'FileTable.bin' in content directory '" + dir.path() + "'"},
        {dir.path(), std::string(10, '\0'), "file table '" + dir.path() + "/FileTable.bin' is damaged: shorter"},
        {dir.path(), std::string(lying.begin(), lying.end()),
         "file table '" + dir.path() + "/FileTable.bin' is damaged: 0 hash records and 200 entries"},
    };
    for (const Case& c : cases) {
        std::remove((dir.path() + "/FileTable.bin").c_str());
        if (!c.table.empty()) std::ofstream(dir.path() + "/FileTable.bin", std::ios::binary) << c.table;
        nn::host::Options().dataDir = c.dataDir;
        EXPECT_EXIT(
            {
                RecordingAllocator recorder;
                GameMainInitialize(1280, 720);
            },
            ::testing::ExitedWithCode(MissingContentExitStatus), ::testing::HasSubstr(c.message))
            << c.message;
    }
}

TEST(FileTableHeaderTest, AcceptsWrittenTablesAndRefusesSectionsPastTheEnd) {
    std::vector<kivo::tools::FileTableFile> files(2);
    files[0].fileId = 100;
    files[0].ranges.push_back({0, 5, {{"bg/common.bin", 1234}, {"bg/map.bin", 99}}});
    files[0].names.push_back({kivo::tools::FileTablePathHash("bg/common.bin"), 0});
    files[1].fileId = 4000;
    files[1].ranges.push_back({7, 0, {{"text/en.txt", 42}}});
    const std::vector<u8> table = kivo::tools::WriteFileTable(files);
    Kivo::Platform::FileTableHeader h;
    std::string why;
    ASSERT_TRUE(Kivo::Platform::ParseFileTableHeader(table.data(), table.size(), &h, &why)) << why;
    EXPECT_EQ(h.hashCount, 1);
    EXPECT_EQ(h.entryCount, 2);
    EXPECT_LE(h.dataOffset, h.stringOffset);
    EXPECT_EQ(h.stringOffset % 8, 0u);

    struct Damage {
        u64 offset;
        u8 value;
        const char* why;
    };
    const std::vector<Damage> damages = {
        {0x08, 0xFF, "element records"},                              // data offset low byte
        {0x0F, 0x7F, "string pool"},                                  // string offset high byte
        {0x44 + 8 + 16 + 3, 0x10, "range records past the end"},     // entry 0 range offset
        {0x44 + 8 + 12, 5, "hash records past the hash list"},       // entry 0 name count
    };
    for (const Damage& d : damages) {
        std::vector<u8> bad = table;
        bad[d.offset] = d.value;
        EXPECT_FALSE(Kivo::Platform::ParseFileTableHeader(bad.data(), bad.size(), &h, &why)) << d.why;
        EXPECT_NE(why.find(d.why), std::string::npos) << why;
    }
    EXPECT_FALSE(Kivo::Platform::ParseFileTableHeader(table.data(), 0x43, &h, &why));
    EXPECT_FALSE(Kivo::Platform::ParseFileTableHeader(nullptr, 100, &h, &why));
}

} // namespace

TEST_F(GameMainTest, WordFilterChecksTheBlockOfTheGameTextLanguage) {
    kivo::tools::AkwBlockSpec english;
    english.words.push_back({"GRUMBLE"});
    kivo::tools::AkwBlockSpec french;
    french.words.push_back({"ZUT"});
    kivo::tools::Bytes en = kivo::tools::akwBlock(english);
    kivo::tools::Bytes fr = kivo::tools::akwBlock(french);
    Ov::AKW::Kesto::KestoAKWManager filter;
    filter.RegisterBlock(reinterpret_cast<char*>(en.data()), en.size(), 1);
    filter.RegisterBlock(reinterpret_cast<char*>(fr.data()), fr.size(), 2);
    filter.Build();

    GameMainInitialize(1280, 720);
    SetLanguage(1);
    EXPECT_TRUE(filter.ContainsForbiddenWordUtf8("grumble"));
    EXPECT_FALSE(filter.ContainsForbiddenWordUtf8("zut"));
    SetLanguage(2);
    EXPECT_FALSE(filter.ContainsForbiddenWordUtf8("grumble"));
    EXPECT_TRUE(filter.ContainsForbiddenWordUtf8("zut"));
}


// Language 9 lies past the text languages: the system text falls back to index 1, while the
// font package takes 20 + 9 unclamped. The steps run again in one process, over the menus of
// the first start-up, and the teardown gives back every menu window and menu-area block.
TEST_F(GameMainTest, ASecondStartUpInLanguageNineReadsText4000Index1AndFonts600Index29AndLeavesNothing) {
    ks::memory::MemoryPool* menuArea = ks::memory::GetAreaPool(Ov::Memory::MS_MENU);
    ASSERT_NE(menuArea, nullptr);
    // A process's first start-up keeps a few blocks for good (96 bytes here); measured after one,
    // so that only what a start-up leaves each time counts.
    GameMainInitialize(1280, 720);
    GameMainFinalize();
    const u64 menuFreeBefore = menuArea->getTotalFreeSize();
    const u64 windowsBefore = Kivo::Framework::MenuWindow::LiveCount();

    GameMainInitialize(1280, 720);
    ASSERT_NE(g_textManager, nullptr);
    const u64 windowsOnce = Kivo::Framework::MenuWindow::LiveCount();
    EXPECT_GT(windowsOnce, windowsBefore);

    // The text manager as a fresh game main has it, in language 9.
    SetLanguage(9);
    g_textManager->ReleaseAll();
    g_textManager->flag = 0;
    const int level = nn::diag::GetLogLevel();
    nn::diag::SetLogLevel(1);
    testing::internal::CaptureStderr();
    RunStartupSteps();
    const std::string out = testing::internal::GetCapturedStderr();
    nn::diag::SetLogLevel(level);
    // The empty content has neither file: the log names what was asked for.
    EXPECT_NE(out.find("system text 4000/1;"), std::string::npos) << out;
    EXPECT_NE(out.find("game file 600/29)"), std::string::npos) << out;
    // The first start-up's trees went before the second made its own.
    EXPECT_EQ(Kivo::Framework::MenuWindow::LiveCount(), windowsOnce);

    GameMainFinalize();
    EXPECT_EQ(Kivo::Framework::MenuWindow::LiveCount(), windowsBefore);
    EXPECT_EQ(menuArea->getTotalFreeSize(), menuFreeBefore);
    SetLanguage(0);
}
