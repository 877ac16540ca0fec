#include "ov/io/KestoSaveIoSwitchManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SaveIoTestSupport.h"
#include "SaveTestSupport.h"
#include "ks/memory/Allocation.h"
#include "nn/fs/FileSystem.h"
#include "nn/oe/ApplicationServices.h"

namespace {

using namespace Ov::IO;
using namespace Ov::IO::Kesto;
using saveio::waitDone;

SaveIoError resultOf(const SaveIoOpPtr& op) {
    return static_cast<const KestoSaveIoOp*>(op.get())->GetResult();
}
u32 statusOf(const SaveIoOpPtr& op) {
    return static_cast<const KestoSaveIoOp*>(op.get())->GetStatus();
}

SaveEntryBuffer view(const std::string& s) {
    return {const_cast<char*>(s.data()), static_cast<u32>(s.size()), 0};
}

class SaveIoOperationsTest : public saveio::SaveIoFixture {
protected:
    void SetUp() override {
        SaveIoFixture::SetUp();
        makeManager(WorkSize);
    }

    SaveIoError save(GameSaveData* game, SystemSaveData* system, u32* status = nullptr) {
        SaveIoOpPtr op = manager->Save(game, system);
        EXPECT_TRUE(waitDone(op.get()));
        if (status != nullptr) *status = statusOf(op);
        return resultOf(op);
    }
    SaveIoError saveGame(u32 slot, const std::string& body) {
        GameSaveData game;
        game.slot = slot;
        game.capacity = 16 * 1024;
        game.body = view(body);
        return save(&game, nullptr);
    }
    // Loads the game file of the slot; the body's text, or the error in brackets.
    std::string loadGame(u32 slot, GameSaveData* out = nullptr) {
        GameSaveData game;
        game.slot = slot;
        SaveIoOpPtr op = manager->LoadGameData(&game);
        EXPECT_TRUE(waitDone(op.get()));
        EXPECT_EQ(statusOf(op), 0u);
        const SaveIoError error = resultOf(op);
        std::string text = error == SaveIoError::Success ? savetest::text(game.body)
                                                         : "[" + std::to_string(static_cast<u32>(error)) + "]";
        if (out != nullptr) {
            *out = game;
        } else {
            savetest::release(game.body);
            savetest::release(game.info2);
            savetest::release(game.info3);
        }
        return text;
    }
    void writeRaw(const char* path, const std::vector<u8>& bytes) {
        withStorage([&] {
            nn::fs::DeleteFile(path);
            ASSERT_TRUE(nn::fs::CreateFile(path, static_cast<i64>(bytes.size())).IsSuccess());
            if (bytes.empty()) return;
            nn::fs::FileHandle h{};
            ASSERT_TRUE(nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Write).IsSuccess());
            ASSERT_TRUE(
                nn::fs::WriteFile(h, 0, bytes.data(), bytes.size(), nn::fs::WriteOption::MakeValue(0)).IsSuccess());
            nn::fs::CloseFile(h);
        });
    }
    std::vector<u8> readRaw(const char* path) {
        std::vector<u8> bytes;
        withStorage([&] {
            nn::fs::FileHandle h{};
            if (nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Read).IsFailure()) return;
            i64 size = 0;
            nn::fs::GetFileSize(&size, h);
            bytes.resize(static_cast<size_t>(size));
            nn::fs::ReadFile(h, 0, bytes.data(), bytes.size());
            nn::fs::CloseFile(h);
        });
        return bytes;
    }

    static constexpr u32 WorkSize = 256 * 1024;
};

TEST_F(SaveIoOperationsTest, GameAndSystemSavesLoadBack) {
    const std::string body = "the serialised state", summary = "slot summary", picture = "thumbnail", extra = "four";
    GameSaveData game;
    game.slot = 12;
    game.capacity = 8 * 1024;
    game.info2 = view(summary);
    game.info3 = view(picture);
    game.info4 = view(extra);
    game.body = view(body);
    const std::string settings = "system settings";
    SystemSaveData system;
    system.capacity = 4 * 1024;
    system.version = 0x01020304;
    system.data = settings.data();
    system.size = static_cast<u32>(settings.size());
    u32 status = 99;
    ASSERT_EQ(save(&game, &system, &status), SaveIoError::Success);
    EXPECT_EQ(status, 0u); // the game file is written last

    // Both files were created with the requester's capacity and committed.
    EXPECT_EQ(readRaw("SAVE_DATA:/GAME-00000012.SAV").size(), 8u * 1024);
    EXPECT_EQ(readRaw("SAVE_DATA:/SYSTEM-00000000.SAV").size(), 4u * 1024);

    GameSaveData loaded;
    EXPECT_EQ(loadGame(12, &loaded), body);
    EXPECT_EQ(savetest::text(loaded.info2), summary);
    EXPECT_EQ(savetest::text(loaded.info3), picture);
    EXPECT_EQ(loaded.info4.data, nullptr); // not read by game loads
    EXPECT_TRUE(loaded.body.owned && loaded.info2.owned && loaded.info3.owned);
    savetest::release(loaded.body);
    savetest::release(loaded.info2);
    savetest::release(loaded.info3);

    u8 resetFlag = 1;
    SystemLoadData systemLoad;
    systemLoad.resetFlag = &resetFlag;
    SaveIoOpPtr op = manager->LoadSystemData(&systemLoad);
    ASSERT_TRUE(waitDone(op.get()));
    EXPECT_EQ(resultOf(op), SaveIoError::Success);
    EXPECT_EQ(statusOf(op), 1u);
    EXPECT_EQ(resetFlag, 0);
    EXPECT_EQ(savetest::text(systemLoad.body), settings);
    savetest::release(systemLoad.body);

    // A later save of another capacity (16 KiB) leaves the file at its own.
    ASSERT_EQ(saveGame(12, "short"), SaveIoError::Success);
    EXPECT_EQ(loadGame(12), "short");
    EXPECT_EQ(readRaw("SAVE_DATA:/GAME-00000012.SAV").size(), 16u * 1024);
    EXPECT_EQ(nn::oe::host::GetExitRequestSectionCount(), 0);
}

TEST_F(SaveIoOperationsTest, LoadResultsForMissingAndBrokenFiles) {
    ASSERT_EQ(saveGame(1, "good"), SaveIoError::Success);
    std::vector<u8> good = readRaw("SAVE_DATA:/GAME-00000001.SAV");
    ASSERT_GT(good.size(), 84u + 60u);

    std::vector<u8> badMagic = good;
    badMagic[3] ^= 0xFF;
    std::vector<u8> badDigest = good;
    badDigest[60 + 20] ^= 0x01; // first digest byte of the only entry
    std::vector<u8> badData = good;
    badData[60 + 84] ^= 0x10; // scrambled data no longer matches its digest
    std::vector<u8> tooLarge(WorkSize + 4, 0);
    std::memcpy(tooLarge.data(), good.data(), good.size());
    std::vector<u8> cut(good.begin(), good.begin() + 60 + 84);

    struct Case {
        const char* what;
        u32 slot;
        std::vector<u8> bytes;
        const char* expected;
    } cases[] = {
        {"wrong magic", 2, badMagic, "[3]"},   {"digest changed", 3, badDigest, "[3]"},
        {"data changed", 4, badData, "[3]"},   {"larger than the work buffer", 5, tooLarge, "[3]"},
        {"entry cut short", 6, cut, "[3]"},    {"empty file", 7, {}, "[3]"},
    };
    for (const Case& c : cases)
        writeRaw(SaveFile::gamePath(c.slot).text, c.bytes);
    for (const Case& c : cases)
        EXPECT_EQ(loadGame(c.slot), c.expected) << c.what;
    EXPECT_EQ(loadGame(1), "good");
    EXPECT_EQ(loadGame(50), "[2]");

    SystemLoadData systemLoad;
    SaveIoOpPtr op = manager->LoadSystemData(&systemLoad);
    ASSERT_TRUE(waitDone(op.get()));
    EXPECT_EQ(resultOf(op), SaveIoError::NotFound);
}

// A start-up that ends before it saves must leave the save directory as it found it.
TEST_F(SaveIoOperationsTest, ReadingWithoutAStorageCreatesNothing) {
    EXPECT_EQ(loadGame(1), "[2]");
    SystemLoadData systemLoad;
    SaveIoOpPtr op = manager->LoadSystemData(&systemLoad);
    ASSERT_TRUE(waitDone(op.get()));
    EXPECT_EQ(resultOf(op), SaveIoError::NotFound);
    EnumGameDataRequest request;
    request.maxSlots = 8;
    op = manager->EnumGameData(&request);
    ASSERT_TRUE(waitDone(op.get()));
    EXPECT_EQ(resultOf(op), SaveIoError::Success);
    EXPECT_TRUE(request.entries.empty());
    EXPECT_TRUE(manager->ListGameSlots().empty());
    // The callback runs on the save thread.
    std::atomic<int> calls{0};
    std::atomic<SaveIoError> info{SaveIoError::Success};
    manager->LoadGameInfo(3, [&](SaveIoError e, const LoadGameInfoResult&) {
        info.store(e);
        calls.fetch_add(1);
    });
    manager->FlushGameInfoLoads();
    ASSERT_TRUE(saveio::waitFor([&] { return calls.load() > 0; }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(info.load(), SaveIoError::NotFound);
    EXPECT_TRUE(std::filesystem::is_empty(root));

    // The first write creates it.
    ASSERT_EQ(saveGame(2, "first"), SaveIoError::Success);
    EXPECT_FALSE(std::filesystem::is_empty(root));
    EXPECT_EQ(loadGame(2), "first");
}

TEST_F(SaveIoOperationsTest, AFailedSystemSaveLeavesTheGameFileAlone) {
    ASSERT_EQ(saveGame(9, "before"), SaveIoError::Success);
    std::string hugeSettings(WorkSize, 's'); // cannot fit the work buffer with its headers
    SystemSaveData system;
    system.capacity = 2 * WorkSize;
    system.data = hugeSettings.data();
    system.size = static_cast<u32>(hugeSettings.size());
    const std::string body = "after";
    GameSaveData game;
    game.slot = 9;
    game.capacity = 16 * 1024;
    game.body = view(body);
    u32 status = 99;
    EXPECT_EQ(save(&game, &system, &status), SaveIoError::Other);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(loadGame(9), "before");
    EXPECT_TRUE(readRaw("SAVE_DATA:/SYSTEM-00000000.SAV").empty());

    // A game image that does not fit is refused the same way, before anything is written.
    std::string hugeBody(WorkSize, 'b');
    EXPECT_EQ(saveGame(9, hugeBody), SaveIoError::Other);
    EXPECT_EQ(loadGame(9), "before");
    // A file created smaller than a later image cannot take it.
    EXPECT_EQ(saveGame(9, std::string(20 * 1024, 'c')), SaveIoError::Other);
    EXPECT_EQ(loadGame(9), "before");
}

TEST_F(SaveIoOperationsTest, DeleteRemovesTheFileAndAMissingOneIsFine) {
    ASSERT_EQ(saveGame(30, "doomed"), SaveIoError::Success);
    for (u32 slot : {30u, 30u, 31u}) {
        SaveIoOpPtr op = manager->DeleteGameData(slot);
        ASSERT_TRUE(waitDone(op.get()));
        EXPECT_EQ(resultOf(op), SaveIoError::Success) << slot;
    }
    EXPECT_EQ(loadGame(30), "[2]");
    EXPECT_TRUE(readRaw("SAVE_DATA:/GAME-00000030.SAV").empty());
    EXPECT_EQ(nn::oe::host::GetExitRequestSectionCount(), 0);
}

TEST_F(SaveIoOperationsTest, EnumerationAndListingFollowTheNamingRules) {
    const std::vector<u8> some(16, 1);
    for (const char* name : {"SAVE_DATA:/GAME-7.SAV", "SAVE_DATA:/GAME-0007.SAV", "SAVE_DATA:/GAME-7x.SAV",
                             "SAVE_DATA:/GAME-102.SAV", "SAVE_DATA:/GAME-00000005.SAV", "SAVE_DATA:/GAME-.SAV",
                             "SAVE_DATA:/SYSTEM-00000000.SAV", "SAVE_DATA:/OTHER-1.SAV"})
        writeRaw(name, some);
    writeRaw("SAVE_DATA:/GAME-3.SAV", {});
    withStorage([] { ASSERT_TRUE(nn::fs::CreateDirectory("SAVE_DATA:/GAME-4").IsSuccess()); });

    EnumGameDataRequest request;
    request.entries.push_back({99, 0}); // entries already there stay
    request.maxSlots = 102;
    SaveIoOpPtr op = manager->EnumGameData(&request);
    ASSERT_TRUE(waitDone(op.get()));
    EXPECT_EQ(resultOf(op), SaveIoError::Success);
    std::vector<u32> slots;
    for (const EnumGameDataEntry& e : request.entries) {
        slots.push_back(e.slot);
        // The time value is the file's modification time.
        if (e.slot == 99)
            EXPECT_EQ(e.value, 0u);
        else
            EXPECT_GT(e.value, 1600000000u);
    }
    // Directory order is by name here: 00000005, 0007, 102, 3, 4, 7, 7x.
    EXPECT_EQ(slots, (std::vector<u32>{99, 5, 7, 7}));

    // The listing has no size test and no limit.
    EXPECT_EQ(manager->ListGameSlots(), (std::vector<u32>{5, 7, 102, 3, 4, 7}));

    EnumGameDataRequest small;
    small.maxSlots = 6;
    op = manager->EnumGameData(&small);
    ASSERT_TRUE(waitDone(op.get()));
    ASSERT_EQ(small.entries.size(), 1u);
    EXPECT_EQ(small.entries[0].slot, 5u);
}

TEST_F(SaveIoOperationsTest, GameInfoLoadsRunAsOneBatchAndFreeTheirBuffers) {
    const std::string body = "body", two = "info two", three = "info three", four = "info four";
    GameSaveData game;
    game.slot = 1;
    game.capacity = 4096;
    game.info2 = view(two);
    game.info4 = view(four);
    game.body = view(body);
    ASSERT_EQ(save(&game, nullptr), SaveIoError::Success);
    writeRaw(SaveFile::gamePath(3).text, std::vector<u8>(200, 0x55));
    const u32 baseline = pool.allocations();

    struct Seen {
        u32 slot;
        SaveIoError error;
        std::string two, three, four;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    auto record = [&](u32 slot) {
        return [&, slot](SaveIoError error, const LoadGameInfoResult& r) {
            auto text = [](const SaveEntryBuffer* b) { return b != nullptr ? savetest::text(*b) : "-"; };
            std::lock_guard lock(mutex);
            seen.push_back({slot, error, text(r.info2), text(r.info3), text(r.info4)});
        };
    };
    for (u32 slot : {1u, 2u, 3u})
        manager->LoadGameInfo(slot, record(slot));
    EXPECT_EQ(manager->pendingInfoLoads.size(), 3u);
    EXPECT_EQ(manager->GetQueueCount(1), 0u); // nothing runs before the flush
    manager->FlushGameInfoLoads();
    EXPECT_TRUE(manager->pendingInfoLoads.empty());
    ASSERT_TRUE(saveio::waitFor([&] { return !manager->IsQueueBusy(1); }));

    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].slot, 1u);
    EXPECT_EQ(seen[0].error, SaveIoError::Success);
    EXPECT_EQ(seen[0].two, two);
    EXPECT_EQ(seen[0].three, "-");
    EXPECT_EQ(seen[0].four, four);
    EXPECT_EQ(seen[1].slot, 2u);
    EXPECT_EQ(seen[1].error, SaveIoError::NotFound);
    EXPECT_EQ(seen[1].two, "-");
    EXPECT_EQ(seen[2].slot, 3u);
    EXPECT_EQ(seen[2].error, SaveIoError::Broken);
    EXPECT_EQ(pool.allocations(), baseline); // buffers, loads and the batch are gone
}

TEST_F(SaveIoOperationsTest, AnEmptyFlushAndAnEmptyCallback) {
    manager->FlushGameInfoLoads();
    ASSERT_TRUE(saveio::waitFor([&] { return !manager->IsQueueBusy(1); }));
    EXPECT_THROW(manager->LoadGameInfo(1, LoadGameInfoCallback()), std::bad_function_call);
    EXPECT_TRUE(manager->pendingInfoLoads.empty());
}

TEST_F(SaveIoOperationsTest, PendingInfoLoadsDieWithTheManager) {
    const u32 before = pool.allocations();
    int calls = 0;
    manager->LoadGameInfo(1, [&](SaveIoError, const LoadGameInfoResult&) { ++calls; });
    EXPECT_GT(pool.allocations(), before);
    manager.reset();
    EXPECT_EQ(calls, 0);
}

} // namespace
