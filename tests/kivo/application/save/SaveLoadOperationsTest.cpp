#include "kivo/application/save/SaveLoadOperations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "kivo/application/army/ARMY.h"
#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/menu/MenuSaveLoadSlotList.h"
#include "kivo/application/save/GameImage.h"
#include "kivo/application/save/SaveImages.h"
#include "kivo/framework/SaveDataBase.h"
#include "kivo/framework/SaveLoadManager.h"
#include "ks/memory/MemoryArea.h"
#include "ks/util/LittleEndian.h"
#include "nn/diag/Log.h"
#include "nn/fs/File.h"
#include "ov/io/SaveFile.h"
#include "ov/io/SaveFileStorage.h"
#include "ov/io/SaveIoTestSupport.h"
#include "ov/memory/Memory.h"
#include "writers/SaveImageWriter.h"

#include "SaveLoadRecordsFixture.h"

using namespace Kivo::Application;
using Kivo::Framework::SaveLoadManager;
using ks::util::loadLE16;
using ks::util::loadLE32;
using ks::util::loadLE64;

namespace {

struct Listener : SystemSaveDataEventHandler {
    int calls = 0;
    void OnSystemSaveDataChanged(const SystemSaveData&) override { ++calls; }
};

class SaveLoadOperationsTest : public saveloadtest::SaveLoadRecordsFixture {
protected:
    static void SetUpTestSuite() { ::SetupMemoryAreas(); }
    // A new manager in place of the fixture's: two slot tables (10 MB of thumbnails each) beside
    // the save images leave the save/load area too fragmented for the second table's thumbnails.
    MenuSaveLoadManager& ReplaceMenu() {
        menu.reset();
        menu = std::make_unique<MenuSaveLoadManager>();
        g_menuSaveLoadManager = menu.get();
        return *menu;
    }
};

TEST_F(SaveLoadOperationsTest, ASaveCarriesItsHeaderSlotInformationAndSizes) {
    system->SetSystemFlag(5, true);
    ks::util::storeLE16(system->profile, 321);
    GetProgressRecord().value64 = 0x0123456789ABCDEFull;
    g_army.roster[2].inUse = 1;
    g_army.roster[2].param.unitId = 1;
    g_army.roster[2].param.classId = 14;
    const std::vector<u8> thumb(3000, 0x3C);
    g_gameFlagWork.stateQuad1 = 0x1122334455667788ull;

    struct Case {
        int slot;
        bool full;
        u32 fileSize, flags;
        u8 battle;
    };
    const Case cases[] = {{57, false, 0x90000, 0, 0},
                          {0, false, 0x90000, 2, 0},
                          {101, false, 0x2F0000, 1, 1},
                          {12, true, 0x2F0000, 1, 1}};
    for (const Case& c : cases) {
        system->saveMemoryA = system->saveMemoryB = -1;
        ASSERT_TRUE(c.full ? SaveLoad::saveGameDataFull(c.slot, thumb.data(), int(thumb.size()))
                           : SaveLoad::saveGameData(c.slot, thumb.data(), int(thumb.size())));
        EXPECT_EQ(request->state, SaveLoadManager::StateRunning);
        auto* op = dynamic_cast<SaveLoadManager::SaveOp*>(request->Current());
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->game.fileSize, c.fileSize) << c.slot;
        EXPECT_EQ(op->game.flags, c.flags) << c.slot;
        EXPECT_EQ(op->system.fileSize, 0x40000u);
        // Both images were released once their copies were in the operation.
        EXPECT_EQ(SaveLoad::GameImage().image, nullptr);
        EXPECT_EQ(systemImage->image, nullptr);
        const u8* h = static_cast<const u8*>(op->game.header.data);
        ASSERT_EQ(op->game.header.size, 40u);
        EXPECT_EQ(loadLE32(h), 0x10000003u);
        EXPECT_EQ(loadLE64(h + 4), 0x0123456789ABCDEFull);
        EXPECT_NE(loadLE64(h + 12), 0u);
        EXPECT_EQ(loadLE32(h + 20), 0x81000102u);
        EXPECT_EQ(loadLE16(h + 28), 14);
        EXPECT_EQ(h[34], c.battle) << c.slot;
        EXPECT_EQ(h[35], 2);
        EXPECT_EQ(loadLE32(h + 36), 0xDEADBEEFu);
        const u8* info = static_cast<const u8*>(op->game.slotInfo.data);
        ASSERT_EQ(op->game.slotInfo.size, 530u);
        const std::pair<u32, u32> words[] = {{0, 0x10000003},   {4, 0x01000022},   {8, 0x01000022},
                                             {12, 0x1A1B2C2D},  {32, 0x01000022},  {36, 0x1A1B2C2D},
                                             {510, 0x01000022}, {514, 0x1A1B2C2D}, {526, 0xBEEFDEAD}};
        for (auto [at, word] : words)
            EXPECT_EQ(loadLE32(info + at), word) << "slot information at " << at;
        EXPECT_EQ(info[16], 0x20); // system flag 5
        EXPECT_EQ(loadLE16(info + 40), 321);
        EXPECT_EQ(loadLE64(info + 518), 0x1122334455667788ull);
        ASSERT_TRUE(Finish());
        EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
        EXPECT_EQ(request->Current(), nullptr);
        // Last-slot bookkeeping for slots 1-100 only.
        const bool numbered = c.slot >= 1 && c.slot <= 100;
        EXPECT_EQ(system->saveMemoryA, numbered ? c.slot : -1);
        const SaveSlotEntry& e = *menu->Slot(c.slot);
        EXPECT_EQ(e.state.load(), SaveSlotEntry::HasData);
        EXPECT_EQ(e.thumbnailSize, 3000u);
        EXPECT_EQ(e.summary[SaveSlotEntry::SummaryBroken], c.battle);
        EXPECT_GT(e.timeValue, 1600000000u); // the file's modification time
    }
    g_gameFlagWork.stateQuad1 = 0;
}

TEST_F(SaveLoadOperationsTest, ListingAndLoadingRestoreTheSlotsAndTheGame) {
    const std::vector<u8> thumb(500, 7);
    g_army.roster[4].inUse = 1;
    system->SetSystemFlag(9, true);
    ASSERT_TRUE(SaveLoad::saveGameData(3, thumb.data(), int(thumb.size())));
    ASSERT_TRUE(Finish());
    system->SetSystemFlag(9, false);

    MenuSaveLoadManager& fresh = ReplaceMenu();
    ASSERT_NE(fresh.Slot(3)->thumbnail, nullptr);
    ASSERT_TRUE(SaveLoad::enumGameData());
    ASSERT_TRUE(Finish());
    ASSERT_EQ(request->state, SaveLoadManager::StateIdle);
    ASSERT_TRUE(saveio::waitFor([&] { return fresh.Slot(3)->state.load() == SaveSlotEntry::HasData; }));
    EXPECT_EQ(fresh.Slot(3)->thumbnailSize, 500u);
    EXPECT_GT(fresh.Slot(3)->timeValue, 1600000000u);
    EXPECT_EQ(fresh.Slot(4)->state.load(), SaveSlotEntry::Unseen);
    EXPECT_EQ(fresh.Slot(3)->slotIndex, 3);
    EXPECT_EQ(fresh.CurrentSlotInfo().flags[1], 0x02); // merged from the save's slot information

    g_army.roster[4].inUse = 0;
    ASSERT_TRUE(SaveLoad::loadGameData(3));
    EXPECT_EQ(request->state, SaveLoadManager::StateRunning);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
    EXPECT_EQ(system->saveMemoryB, 3);
    EXPECT_EQ(SaveLoad::GameImage().ImageVersion(), GameImageVersions::Current);
    ApplyLoadedGameImage();
    EXPECT_EQ(g_army.roster[4].inUse, 1);
    g_menuSaveLoadManager = menu.get();
}

// A suspend save made in battle carries the battle part and resumes the battle; one made on the
// world map, and any numbered save, resume on the world map.
TEST_F(SaveLoadOperationsTest, TheResumeModeFollowsTheLoadedSuspendSave) {
    struct Case {
        int slot;
        bool full;
        int mode;
    };
    for (const Case& c : {Case{101, true, 1}, Case{101, false, 2}, Case{5, true, 2}}) {
        ASSERT_TRUE(c.full ? SaveLoad::saveGameDataFull(c.slot, nullptr, 0)
                           : SaveLoad::saveGameData(c.slot, nullptr, 0));
        ASSERT_TRUE(Finish());
        ASSERT_TRUE(SaveLoad::loadGameData(c.slot));
        ASSERT_TRUE(Finish());
        EXPECT_EQ(SaveLoad::GetResumeMode(), c.mode) << c.slot << (c.full ? " full" : "");
        SaveLoad::GameImage().Release();
    }
}

TEST_F(SaveLoadOperationsTest, FailuresKeepTheOperationAndTheResultForTheWindows) {
    // An empty slot: 0 -> 1 -> 2 with result 3; the game image is not touched.
    ASSERT_TRUE(SaveLoad::loadGameData(33));
    EXPECT_EQ(request->state, SaveLoadManager::StateRunning);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateError);
    EXPECT_TRUE(SaveLoadManager::HasError(request.get()));
    EXPECT_EQ(request->resultCode, 3u);
    EXPECT_NE(request->Current(), nullptr);
    EXPECT_EQ(SaveLoad::GameImage().image, nullptr);
    request->Update(); // state 2 stays
    EXPECT_EQ(request->state, SaveLoadManager::StateError);
    request->ClearOperation();
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);

    // No system save yet: result 2.
    bool done = true;
    ASSERT_TRUE(SaveLoad::loadSystemData(&done));
    EXPECT_FALSE(done);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->resultCode, 2u);

    // A delete the storage refuses (the file is open) is reported, not fatal.
    withStorage([] {
        ASSERT_TRUE(nn::fs::CreateFile("SAVE_DATA:/GAME-00000009.SAV", 16).IsSuccess());
        nn::fs::FileHandle handle{};
        ASSERT_TRUE(nn::fs::OpenFile(&handle, "SAVE_DATA:/GAME-00000009.SAV", nn::fs::OpenMode_Write).IsSuccess());
        EXPECT_EQ(Ov::IO::SaveFileStorage::deleteGame(9), Ov::IO::SaveIoError::Other);
        nn::fs::CloseFile(handle);
        EXPECT_EQ(Ov::IO::SaveFileStorage::deleteGame(9), Ov::IO::SaveIoError::Success);
    });
}

TEST_F(SaveLoadOperationsTest, DeletingAndSavingTheSystemData) {
    ASSERT_TRUE(SaveLoad::saveGameData(8, nullptr, 0));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(menu->Slot(8)->state.load(), SaveSlotEntry::HasData);
    ASSERT_TRUE(SaveLoad::deleteSaveData(8));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
    EXPECT_EQ(menu->Slot(8)->state.load(), SaveSlotEntry::Unseen);
    ASSERT_TRUE(SaveLoad::loadGameData(8));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->resultCode, 3u);

    system->options.bytes[SYSTEM_OPTION_DATA::PointerSpeed] = 77;
    ASSERT_TRUE(SaveLoad::saveSystemData(false));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
    bool done = false;
    ASSERT_TRUE(SaveLoad::loadSystemData(&done));
    ASSERT_TRUE(Finish());
    EXPECT_FALSE(done); // the storage reset nothing: no notice is asked for
    ASSERT_NE(systemImage->image, nullptr);
    system->options.bytes[SYSTEM_OPTION_DATA::PointerSpeed] = 10;
    SaveLoad::ApplySystemImage(true);
    EXPECT_EQ(system->options.bytes[SYSTEM_OPTION_DATA::PointerSpeed], 77);
    EXPECT_EQ(systemImage->image, nullptr);

    // The transfer finishes at once and fills nothing: the source slot shows as empty.
    menu->CurrentSlotInfo().leadingValue = 9;
    ASSERT_TRUE(SaveLoad::transferGameData(20, -1));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
    EXPECT_EQ(menu->Slot(20)->state.load(), SaveSlotEntry::Empty);
    EXPECT_EQ(menu->CurrentSlotInfo().leadingValue, 0);
}

// Replacing an operation whose request a worker is running waits for the worker before the
// operation's buffers go.
TEST_F(SaveLoadOperationsTest, ReplacingARunningSaveWaitsForTheWorker) {
    const std::vector<u8> thumb(80000, 0x11);
    // The storage is held by a thread of its own, which also gives it back.
    std::atomic<bool> held{false}, go{false}, released{false};
    std::thread holder([&] {
        manager->storageMutex.lock();
        held = true;
        while (!go.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        released = true;
        manager->storageMutex.unlock();
    });
    ASSERT_TRUE(saveio::waitFor([&] { return held.load(); }));
    ASSERT_TRUE(SaveLoad::saveGameDataFull(6, thumb.data(), int(thumb.size())));
    // The worker took the save and waits for the storage.
    const bool taken = saveio::waitFor([&] { return manager->GetQueueCount(0) == 0; });
    go = true;
    if (!taken) holder.join();
    ASSERT_TRUE(taken);
    ASSERT_TRUE(SaveLoad::loadGameData(6));
    EXPECT_TRUE(released.load());
    holder.join();
    // The save ran to its end before it was freed: the load finds it.
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle);
    EXPECT_EQ(menu->Slot(6)->thumbnailSize, 80000u);

    // A request still queued is taken out and never runs.
    manager->storageMutex.lock();
    ASSERT_TRUE(SaveLoad::enumGameData());
    ASSERT_TRUE(saveio::waitFor([&] { return manager->GetQueueCount(0) == 0; }));
    auto* queued = new SaveLoadManager::DeleteOp();
    queued->slot = 6;
    ASSERT_TRUE(queued->Start(*manager));
    EXPECT_EQ(manager->GetQueueCount(0), 1u);
    delete queued;
    EXPECT_EQ(manager->GetQueueCount(0), 0u);
    manager->storageMutex.unlock();
    ASSERT_TRUE(Finish());
    ASSERT_TRUE(SaveLoad::loadGameData(6));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(request->state, SaveLoadManager::StateIdle); // not deleted
}

TEST_F(SaveLoadOperationsTest, SlotRecordsTakeOnlyWellFormedRecords) {
    SaveSlotInfo stored;
    stored.Reset();
    stored.flags[0] = 0x81;
    stored.leadingValue = 40;
    stored.flagStoreValue = 0x55;
    std::vector<u8> good(530);
    stored.Write(good.data());
    struct Case {
        const char* name;
        u32 at, word;
        bool merged;
    };
    const Case cases[] = {{"well formed", 0, 0x10000003, true},
                          {"no end word", 526, 0, false},
                          {"newer record", 0, 0x10000004, false},
                          {"newer version", 4, 0x01000023, false},
                          {"older record", 0, 0x10000002, true}};
    for (const Case& c : cases) {
        MenuSaveLoadManager& m = ReplaceMenu();
        m.CurrentSlotInfo().flags[0] = 0x02;
        m.CurrentSlotInfo().leadingValue = 50;
        std::vector<u8> bytes = good;
        ks::util::storeLE32(bytes.data() + c.at, c.word);
        EXPECT_EQ(m.ReadSlotInfo(bytes.data(), u32(bytes.size())), c.merged) << c.name;
        EXPECT_EQ(m.CurrentSlotInfo().flags[0], c.merged ? 0x83 : 0x02) << c.name;
        EXPECT_EQ(m.CurrentSlotInfo().leadingValue, 50) << c.name; // the larger one
        EXPECT_EQ(m.CurrentSlotInfo().flagStoreValue, c.merged ? 0x55u : 0u) << c.name;
    }
    MenuSaveLoadManager& m = ReplaceMenu();
    EXPECT_FALSE(m.ReadSlotInfo(good.data(), 529));

    // Headers and thumbnails.
    u8 header[40] = {};
    SaveLoad::WriteSaveHeader(header, true);
    const std::vector<u8> big(102401, 1);
    m.StoreSlotData(4, header, 40, big.data(), u32(big.size()));
    EXPECT_EQ(m.Slot(4)->state.load(), SaveSlotEntry::HasData);
    EXPECT_EQ(m.Slot(4)->thumbnailSize, 0u);
    EXPECT_EQ(m.Slot(4)->FormatVersion(), 0x81000102u);
    m.StoreSlotData(4, header, 40, big.data(), 102400);
    EXPECT_EQ(m.Slot(4)->thumbnailSize, 102400u);
    EXPECT_EQ(m.Slot(5)->thumbnail - m.Slot(4)->thumbnail, 102400);
    header[36] = 0; // no end word: damaged
    m.StoreSlotData(4, header, 40, nullptr, 0);
    EXPECT_EQ(m.Slot(4)->FormatVersion(), 0u);
    EXPECT_EQ(m.Slot(4)->summary[SaveSlotEntry::SummaryBroken], 1);
    m.StoreSlotData(4, nullptr, 0, nullptr, 0);
    EXPECT_EQ(m.Slot(4)->state.load(), SaveSlotEntry::Empty);
    m.StoreSlotData(102, header, 40, nullptr, 0); // no such slot
}

TEST_F(SaveLoadOperationsTest, ApplyingTheSystemImage) {
    Listener listener;
    system->handlers.Add(&listener);
    std::string error;
    struct Case {
        const char* text;
        int calls;
        u8 pointerSpeed;
    };
    // Pointer speed is option byte 26 (default 50).
    const Case cases[] = {
        {"image 0x01000022\nblock 1\nsettings\noption 26 80\n", 1, 80},
        {"image 0x01000023\nblock 1\nsettings\noption 26 80\n", 1, 50}, // newer: defaults, still told
        {"image 0x01000022\nblock 2\nzeros 8\n", 0, 50},                // no block 1: defaults, not told
    };
    for (const Case& c : cases) {
        listener.calls = 0;
        system->options.bytes[SYSTEM_OPTION_DATA::PointerSpeed] = 3;
        const std::vector<u8> bytes = kivo::tools::WriteSaveImage(c.text, "system", &error);
        ASSERT_FALSE(bytes.empty()) << error;
        void* copy = Ov::Memory::Allocate(bytes.size(), 16, Ov::Memory::MS_SAVELOAD, "test", 0);
        std::memcpy(copy, bytes.data(), bytes.size());
        systemImage->Adopt(copy, bytes.size());
        SaveLoad::ApplySystemImage(true);
        EXPECT_EQ(listener.calls, c.calls) << c.text;
        EXPECT_EQ(system->options.bytes[SYSTEM_OPTION_DATA::PointerSpeed], c.pointerSpeed) << c.text;
    }
    system->handlers.Remove(&listener);
}

// Save files written straight in the save-file format: a header without its end word shows
// the slot as damaged, a slot information without its end word is not merged, and a thumbnail
// too large for the slot's memory is not kept.
TEST_F(SaveLoadOperationsTest, ListedFilesWithDamagedRecords) {
    u8 header[40];
    SaveLoad::WriteSaveHeader(header, false);
    u8 damagedHeader[40];
    std::memcpy(damagedHeader, header, 40);
    damagedHeader[37] = 0;
    SaveSlotInfo info;
    info.Reset();
    info.flags[3] = 0x40;
    info.leadingValue = 77;
    std::vector<u8> stored(SaveSlotInfo::StoredSize), noEnd(SaveSlotInfo::StoredSize);
    info.Write(stored.data());
    noEnd = stored;
    noEnd[529] = 0;
    noEnd[16 + 4] = 0x08; // a flag only the unmerged record carries
    const std::vector<u8> image(200, 0x11), bigThumb(102401, 0x22);
    struct File {
        u32 slot;
        const u8* header;
        const std::vector<u8>* info;
        const std::vector<u8>* thumb;
    };
    const File files[] = {
        {10, damagedHeader, &stored, nullptr}, {11, header, &noEnd, nullptr}, {12, header, &stored, &bigThumb}};
    std::vector<u8> work(Ov::IO::SaveFile::WorkBufferSize);
    withStorage([&] {
        for (const File& f : files) {
            Ov::IO::GameSaveData g;
            g.slot = f.slot;
            g.capacity = 0x90000;
            g.info2 = {const_cast<u8*>(f.header), 40, 0};
            if (f.thumb != nullptr) g.info3 = {const_cast<u8*>(f.thumb->data()), u32(f.thumb->size()), 0};
            g.info4 = {const_cast<u8*>(f.info->data()), u32(f.info->size()), 0};
            g.body = {const_cast<u8*>(image.data()), u32(image.size()), 0};
            ASSERT_EQ(Ov::IO::SaveFileStorage::saveGame(g, work.data(), u32(work.size())),
                      Ov::IO::SaveIoError::Success);
        }
    });
    ASSERT_TRUE(SaveLoad::enumGameData());
    ASSERT_TRUE(Finish());
    ASSERT_TRUE(saveio::waitFor([&] {
        for (int s : {10, 11, 12})
            if (menu->Slot(s)->state.load() != SaveSlotEntry::HasData) return false;
        return true;
    }));
    EXPECT_EQ(menu->Slot(10)->summary[SaveSlotEntry::SummaryBroken], 1);
    EXPECT_EQ(menu->Slot(10)->FormatVersion(), 0u);
    EXPECT_EQ(menu->Slot(11)->summary[SaveSlotEntry::SummaryBroken], 0);
    EXPECT_EQ(menu->Slot(12)->thumbnailSize, 0u);
    // Slot 10's record was merged (its header is damaged, not its information); 11's was not.
    EXPECT_EQ(menu->CurrentSlotInfo().flags[3], 0x40);
    EXPECT_EQ(menu->CurrentSlotInfo().flags[4], 0);
    EXPECT_EQ(menu->CurrentSlotInfo().leadingValue, 77);
}

// An empty game file is a save that lost its bytes: the listing (which leaves such files out)
// shows its slot as damaged data and names it at -v. A save beside it is listed as before; the
// suspend slot's empty file and a slot without a file stay unseen.
TEST_F(SaveLoadOperationsTest, AnEmptyGameFileIsListedAsDamagedData) {
    const std::vector<u8> thumb(64, 7);
    ASSERT_TRUE(SaveLoad::saveGameData(3, thumb.data(), int(thumb.size())));
    ASSERT_TRUE(Finish());
    withStorage([] {
        for (u32 slot : {1u, 101u})
            ASSERT_TRUE(nn::fs::CreateFile(Ov::IO::SaveFile::gamePath(slot).text, 0).IsSuccess());
    });
    MenuSaveLoadManager& fresh = ReplaceMenu();
    const int level = nn::diag::GetLogLevel();
    nn::diag::SetLogLevel(1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(SaveLoad::enumGameData());
    const bool listed = Finish() && saveio::waitFor([&] { return fresh.Slot(3)->state.load() == SaveSlotEntry::HasData; });
    const std::string log = testing::internal::GetCapturedStderr();
    nn::diag::SetLogLevel(level);
    ASSERT_TRUE(listed);
    EXPECT_EQ(fresh.Slot(1)->state.load(), SaveSlotEntry::Empty);
    EXPECT_TRUE(MenuSaveLoad::IsClearedOrEmpty(*fresh.Slot(1)));
    EXPECT_EQ(fresh.Slot(2)->state.load(), SaveSlotEntry::Unseen);
    EXPECT_EQ(fresh.Slot(101)->state.load(), SaveSlotEntry::Unseen);
    EXPECT_NE(log.find("save: SAVE_DATA:/GAME-00000001.SAV is damaged: the file is empty"), std::string::npos) << log;
    EXPECT_EQ(log.find("GAME-00000003.SAV"), std::string::npos) << log;
    EXPECT_EQ(log.find("GAME-00000101.SAV"), std::string::npos) << log;
    withStorage([] {
        i64 size = -1;
        nn::fs::FileHandle h{};
        ASSERT_TRUE(nn::fs::OpenFile(&h, Ov::IO::SaveFile::gamePath(1).text, nn::fs::OpenMode_Read).IsSuccess());
        EXPECT_TRUE(nn::fs::GetFileSize(&size, h).IsSuccess());
        nn::fs::CloseFile(h);
        EXPECT_EQ(size, 0) << "the listing writes nothing";
    });
    g_menuSaveLoadManager = menu.get();
}

// The listing's per-slot step runs on a save-IO worker while the game keeps reading the current
// slot information (a save builds its record from it): the worker only hands records over, the
// main thread merges them. A race here shows under the thread sanitizer.
TEST_F(SaveLoadOperationsTest, ListedSlotInformationIsMergedOnTheMainThread) {
    u8 header[40];
    SaveLoad::WriteSaveHeader(header, false);
    const std::vector<u8> image(64, 0x11);
    constexpr u32 Files = 40;
    std::vector<u8> work(Ov::IO::SaveFile::WorkBufferSize);
    withStorage([&] {
        for (u32 slot = 1; slot <= Files; ++slot) {
            SaveSlotInfo info;
            info.Reset();
            info.flags[slot % 16] = u8(1u << (slot % 8));
            info.leadingValue = u16(slot * 3);
            std::vector<u8> stored(SaveSlotInfo::StoredSize);
            info.Write(stored.data());
            Ov::IO::GameSaveData g;
            g.slot = slot;
            g.capacity = 0x90000;
            g.info2 = {header, 40, 0};
            g.info4 = {stored.data(), u32(stored.size()), 0};
            g.body = {const_cast<u8*>(image.data()), u32(image.size()), 0};
            ASSERT_EQ(Ov::IO::SaveFileStorage::saveGame(g, work.data(), u32(work.size())),
                      Ov::IO::SaveIoError::Success);
        }
    });
    u8 expected[16] = {};
    for (u32 slot = 1; slot <= Files; ++slot)
        expected[slot % 16] = u8(expected[slot % 16] | (1u << (slot % 8)));

    ASSERT_TRUE(SaveLoad::enumGameData());
    ASSERT_TRUE(Finish());
    // What the main thread does meanwhile: reads the record, as a save or a system-image apply would.
    u16 lastLeading = 0;
    const bool listed = saveio::waitFor([&] {
        const SaveSlotInfo& current = menu->CurrentSlotInfo();
        EXPECT_GE(current.leadingValue, lastLeading); // it only grows
        lastLeading = current.leadingValue;
        for (u32 slot = 1; slot <= Files; ++slot)
            if (menu->Slot(int(slot))->state.load(std::memory_order_acquire) != SaveSlotEntry::HasData) return false;
        return true;
    });
    ASSERT_TRUE(listed);
    // A slot's record is handed over before its state says listed: nothing is missing now.
    const SaveSlotInfo& merged = menu->CurrentSlotInfo();
    EXPECT_EQ(std::memcmp(merged.flags, expected, sizeof expected), 0);
    EXPECT_EQ(merged.leadingValue, Files * 3);
    SaveLoad::ApplySystemImage(false);
    EXPECT_EQ(loadLE16(system->profile), Files * 3);
}

TEST(SaveSummaryHelpersTest, CustomItemsMarkTheirBaseItems) {
    u8 items[96] = {}, custom[11] = {};
    for (u32 i : {0u, 4u, 5u, 84u})
        custom[i / 8] = u8(custom[i / 8] | 1u << (i % 8));
    MarkCustomItemBases(items, custom);
    auto bit = [&](u32 n) { return (items[n / 8] >> (n % 8) & 1) != 0; };
    EXPECT_TRUE(bit(627)); // items 0 and 4 share their base
    EXPECT_TRUE(bit(628));
    EXPECT_TRUE(bit(643)); // the last custom item
    int set = 0;
    for (u32 n = 0; n < sizeof items * 8; ++n)
        set += bit(n) ? 1 : 0;
    EXPECT_EQ(set, 3);
}

TEST(SaveDateTimeTest, PackedFieldsSitAtTheirBits) {
    const u64 v = PackDateTime({2026, 12, 15, 16, 30, 59});
    EXPECT_EQ(v & 0x3F, 59u);
    EXPECT_EQ(v >> 6 & 0x3F, 30u);
    EXPECT_EQ(v >> 12 & 0x1F, 16u);
    EXPECT_EQ(v >> 17 & 0x1F, 15u);
    EXPECT_EQ(v >> 22 & 0xF, 12u);
    EXPECT_EQ(v >> 26, 2026u);
}

} // namespace
