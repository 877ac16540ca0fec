#include "ov/io/SaveFileStorage.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SaveTestSupport.h"
#include "nn/fs/FileSystem.h"
#include "nn/host/HostOptions.h"

namespace {

using namespace Ov::IO;

constexpr nn::account::Uid kUser = {{0x5AFE5AFE5AFE5AFEull, 0x7}};

// A save storage in a temporary directory, mounted as "SAVE_DATA" the way the save IO's mount
// cycle does it, with the 4 MiB work buffer and an area-18-like pool.
class SaveStorage : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        nn::host::Options().saveDir = root;
        ASSERT_TRUE(nn::fs::EnsureSaveData(kUser).IsSuccess());
        ASSERT_TRUE(nn::fs::MountSaveData(SaveFile::MountName, kUser).IsSuccess());
    }
    void TearDown() override {
        nn::fs::Unmount(SaveFile::MountName);
        nn::host::Options().saveDir.clear();
        std::filesystem::remove_all(root);
    }

    static i64 fileSize(const char* path) {
        nn::fs::FileHandle h{};
        if (nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Read).IsFailure()) return -1;
        i64 size = -1;
        nn::fs::GetFileSize(&size, h);
        nn::fs::CloseFile(h);
        return size;
    }
    static bool exists(const char* path) {
        nn::fs::DirectoryEntryType type{};
        return nn::fs::GetEntryType(&type, path).IsSuccess();
    }
    static std::vector<u8> readFile(const char* path) {
        std::vector<u8> bytes(static_cast<size_t>(fileSize(path)));
        nn::fs::FileHandle h{};
        EXPECT_TRUE(nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Read).IsSuccess());
        EXPECT_TRUE(nn::fs::ReadFile(h, 0, bytes.data(), bytes.size()).IsSuccess());
        nn::fs::CloseFile(h);
        return bytes;
    }
    static void writeRaw(const char* path, const std::vector<u8>& bytes) {
        nn::fs::DeleteFile(path);
        ASSERT_TRUE(nn::fs::CreateFile(path, static_cast<i64>(bytes.size())).IsSuccess());
        nn::fs::FileHandle h{};
        ASSERT_TRUE(nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Write).IsSuccess());
        ASSERT_TRUE(nn::fs::WriteFile(h, 0, bytes.data(), bytes.size(), nn::fs::WriteOption::MakeValue(0)).IsSuccess());
        nn::fs::CloseFile(h);
    }

    GameSaveData game(u32 slot, std::string& body, u32 capacity = 64 * 1024) {
        GameSaveData g;
        g.slot = slot;
        g.capacity = capacity;
        g.body = {body.data(), static_cast<u32>(body.size()), 0};
        return g;
    }

    std::string root;
    std::vector<u8> work = std::vector<u8>(SaveFile::WorkBufferSize);
    savetest::LoadPool pool;
};

TEST_F(SaveStorage, GameSaveWithOnlyABodyRoundTrips) {
    std::string body = "chapter 3, 12 units, 4500 gold";
    ASSERT_EQ(SaveFileStorage::saveGame(game(12, body), work.data(), SaveFile::WorkBufferSize), SaveIoError::Success);
    const char* path = "SAVE_DATA:/GAME-00000012.SAV";
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(fileSize(path), 64 * 1024); // created with the requester's capacity
    const std::vector<u8> bytes = readFile(path);
    EXPECT_EQ(std::memcmp(bytes.data(), SaveFile::Magic, 16), 0);
    EXPECT_EQ(ks::util::loadLE32(bytes.data() + 16), 1u);
    EXPECT_EQ(ks::util::loadLE32(bytes.data() + 60), 0x10000001u);

    GameSaveData loaded;
    loaded.slot = 12;
    ASSERT_EQ(SaveFileStorage::loadGame(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Success);
    EXPECT_EQ(savetest::text(loaded.body), body);
    EXPECT_EQ(loaded.body.owned, 1);
    EXPECT_EQ(loaded.info2.data, nullptr);
    savetest::release(loaded.body);
}

TEST_F(SaveStorage, ExistingFilesAreRewrittenAtTheirCapacity) {
    const char* path = "SAVE_DATA:/GAME-00000003.SAV";
    std::string first(500, 'a');
    ASSERT_EQ(SaveFileStorage::saveGame(game(3, first, 1024), work.data(), SaveFile::WorkBufferSize),
              SaveIoError::Success);
    struct Case {
        const char* what;
        std::vector<u8> before; // empty: the file the previous case left
        u32 capacity;
        u32 bodySize;
    };
    const Case cases[] = {
        {"same size, overwritten", {}, 1024, 5},
        {"truncated to 100 bytes", std::vector<u8>(100, 0x5A), 1024, 300},
        {"a smaller save takes a larger one", {}, 8192, 6000},
        {"a larger file takes a smaller one", {}, 2048, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) writeRaw(path, c.before);
        std::string body(c.bodySize, 'q');
        std::string info = "slot info";
        GameSaveData g = game(3, body, c.capacity);
        g.info2 = {info.data(), static_cast<u32>(info.size()), 0};
        ASSERT_EQ(SaveFileStorage::saveGame(g, work.data(), SaveFile::WorkBufferSize), SaveIoError::Success);
        EXPECT_EQ(fileSize(path), i64(c.capacity));
        EXPECT_FALSE(exists("SAVE_DATA:/NEW-GAME-00000003.SAV"));
        GameSaveData loaded;
        loaded.slot = 3;
        ASSERT_EQ(SaveFileStorage::loadGame(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
                  SaveIoError::Success);
        EXPECT_EQ(savetest::text(loaded.body), body);
        EXPECT_EQ(savetest::text(loaded.info2), info);
        savetest::release(loaded.body);
        savetest::release(loaded.info2);
    }

    // An image above the capacity fails as "other" and leaves the file as it was.
    const std::vector<u8> kept = readFile(path);
    std::string tooBig(4000, 'z');
    EXPECT_EQ(SaveFileStorage::saveGame(game(3, tooBig, 1024), work.data(), SaveFile::WorkBufferSize),
              SaveIoError::Other);
    EXPECT_EQ(readFile(path), kept);
    EXPECT_FALSE(exists("SAVE_DATA:/NEW-GAME-00000003.SAV"));
}

// The system file cut short by a crash is replaced by the next save at its full size.
TEST_F(SaveStorage, TruncatedSystemFileIsReplacedByTheNextSave) {
    const char* path = "SAVE_DATA:/SYSTEM-00000000.SAV";
    writeRaw(path, std::vector<u8>(100, 0x11));
    SystemLoadData broken;
    EXPECT_EQ(SaveFileStorage::loadSystem(broken, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Broken);
    const std::string settings = "sound 7";
    SystemSaveData system;
    system.capacity = 4096;
    system.version = 3;
    system.data = settings.data();
    system.size = static_cast<u32>(settings.size());
    ASSERT_EQ(SaveFileStorage::saveSystem(system, work.data(), SaveFile::WorkBufferSize), SaveIoError::Success);
    EXPECT_EQ(fileSize(path), 4096);
    SystemLoadData loaded;
    ASSERT_EQ(SaveFileStorage::loadSystem(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Success);
    EXPECT_EQ(savetest::text(loaded.body), settings);
    savetest::release(loaded.body);
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST_F(SaveStorage, SystemFile) {
    const std::string settings = "sound 7, text speed 2";
    SystemSaveData system;
    system.capacity = 4096;
    system.version = 3;
    system.data = settings.data();
    system.size = static_cast<u32>(settings.size());
    ASSERT_EQ(SaveFileStorage::saveSystem(system, work.data(), SaveFile::WorkBufferSize), SaveIoError::Success);
    EXPECT_TRUE(exists("SAVE_DATA:/SYSTEM-00000000.SAV"));

    u8 resetFlag = 1;
    SystemLoadData loaded;
    loaded.reserved = 0x1234;
    loaded.resetFlag = &resetFlag;
    ASSERT_EQ(SaveFileStorage::loadSystem(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Success);
    EXPECT_EQ(resetFlag, 0);
    EXPECT_EQ(loaded.reserved, 0x1234u);
    EXPECT_EQ(savetest::text(loaded.body), settings);
    savetest::release(loaded.body);
}

TEST_F(SaveStorage, MissingFilesAreNotFound) {
    GameSaveData g;
    g.slot = 44;
    EXPECT_EQ(SaveFileStorage::loadGame(g, work.data(), SaveFile::WorkBufferSize, pool.get()), SaveIoError::NotFound);
    u8 resetFlag = 1;
    SystemLoadData s;
    s.resetFlag = &resetFlag;
    EXPECT_EQ(SaveFileStorage::loadSystem(s, work.data(), SaveFile::WorkBufferSize, pool.get()), SaveIoError::NotFound);
    EXPECT_EQ(resetFlag, 0); // cleared before reading
    SaveEntryBuffer storage[3];
    LoadGameInfoResult info;
    EXPECT_EQ(SaveFileStorage::loadGameInfo(44, storage, info, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::NotFound);
    EXPECT_EQ(info.info2, nullptr);

    // Creating in a directory that does not exist.
    const u8 image[4] = {};
    EXPECT_EQ(SaveFileStorage::write("SAVE_DATA:/no/such/dir.SAV", image, 4, 16), SaveIoError::NotFound);
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST_F(SaveStorage, BrokenFiles) {
    std::string body = "state";
    ASSERT_EQ(SaveFileStorage::saveGame(game(1, body, 256), work.data(), SaveFile::WorkBufferSize),
              SaveIoError::Success);
    const std::vector<u8> good = readFile("SAVE_DATA:/GAME-00000001.SAV");

    struct Damage {
        const char* what;
        u32 offset;
    };
    const Damage damages[] = {{"magic", 0}, {"digest", 60 + 20}, {"data", 60 + 84 + 2}};
    for (const Damage& d : damages) {
        std::vector<u8> bad = good;
        bad[d.offset] ^= 0x10;
        writeRaw("SAVE_DATA:/GAME-00000001.SAV", bad);
        GameSaveData loaded;
        loaded.slot = 1;
        EXPECT_EQ(SaveFileStorage::loadGame(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
                  SaveIoError::Broken)
            << d.what;
        savetest::release(loaded.body);
        SaveEntryBuffer storage[3];
        LoadGameInfoResult info;
        if (d.offset == 0) {
            EXPECT_EQ(
                SaveFileStorage::loadGameInfo(1, storage, info, work.data(), SaveFile::WorkBufferSize, pool.get()),
                SaveIoError::Broken);
        }
    }
    // An empty file has no magic.
    writeRaw("SAVE_DATA:/GAME-00000001.SAV", {});
    GameSaveData empty;
    empty.slot = 1;
    EXPECT_EQ(SaveFileStorage::loadGame(empty, work.data(), SaveFile::WorkBufferSize, pool.get()), SaveIoError::Broken);
    EXPECT_EQ(pool.allocations(), 0u);
}

// A file whose reading fails (here one that reports 4096 bytes and yields a few: a kernel
// attribute file in the place of the save) is a broken save, not the end of the program; the
// buffer holds none of what was read.
TEST_F(SaveStorage, AFileThatCannotBeReadIsBroken) {
    const char* source = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code error;
    if (std::filesystem::file_size(source, error) != 4096 || error)
        GTEST_SKIP() << "no kernel attribute file that reports more than it holds";
    std::string body = "state";
    ASSERT_EQ(SaveFileStorage::saveGame(game(2, body, 256), work.data(), SaveFile::WorkBufferSize),
              SaveIoError::Success);
    int replaced = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().filename() != "GAME-00000002.SAV") continue;
        std::filesystem::remove(entry.path());
        std::filesystem::create_symlink(source, entry.path());
        ++replaced;
    }
    ASSERT_GT(replaced, 0);
    u32 length = 77;
    EXPECT_EQ(SaveFileStorage::read("SAVE_DATA:/GAME-00000002.SAV", work.data(), SaveFile::WorkBufferSize, length),
              SaveIoError::Broken);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(work[0], 0xCD);
    GameSaveData loaded;
    loaded.slot = 2;
    EXPECT_EQ(SaveFileStorage::loadGame(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Broken);
    SaveEntryBuffer storage[3];
    LoadGameInfoResult info;
    EXPECT_EQ(SaveFileStorage::loadGameInfo(2, storage, info, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Broken);
    EXPECT_EQ(pool.allocations(), 0u);
}

TEST_F(SaveStorage, FileLargerThanTheWorkBufferIsBroken) {
    const char* path = "SAVE_DATA:/GAME-00000009.SAV";
    ASSERT_TRUE(nn::fs::CreateFile(path, SaveFile::WorkBufferSize + 1).IsSuccess());
    GameSaveData loaded;
    loaded.slot = 9;
    EXPECT_EQ(SaveFileStorage::loadGame(loaded, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Broken);

    // Exactly the buffer's size is read (and then fails on its zero magic).
    ASSERT_TRUE(nn::fs::DeleteFile(path).IsSuccess());
    ASSERT_TRUE(nn::fs::CreateFile(path, SaveFile::WorkBufferSize).IsSuccess());
    u32 length = 0;
    EXPECT_EQ(SaveFileStorage::read(path, work.data(), SaveFile::WorkBufferSize, length), SaveIoError::Success);
    EXPECT_EQ(length, SaveFile::WorkBufferSize);
}

TEST_F(SaveStorage, ReadFillsTheRestOfTheBufferWith0xCD) {
    const std::vector<u8> bytes = {1, 2, 3};
    writeRaw("SAVE_DATA:/GAME-00000002.SAV", bytes);
    std::vector<u8> buffer(16, 0);
    u32 length = 0;
    ASSERT_EQ(SaveFileStorage::read("SAVE_DATA:/GAME-00000002.SAV", buffer.data(), 16, length), SaveIoError::Success);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(buffer,
              (std::vector<u8>{1, 2, 3, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD}));
}

TEST_F(SaveStorage, SaveLargerThanTheWorkBufferWritesNothing) {
    std::string body(SaveFile::WorkBufferSize, 'x');
    EXPECT_EQ(
        SaveFileStorage::saveGame(game(7, body, SaveFile::WorkBufferSize * 2), work.data(), SaveFile::WorkBufferSize),
        SaveIoError::Other);
    EXPECT_FALSE(exists("SAVE_DATA:/GAME-00000007.SAV"));

    SystemSaveData system;
    system.capacity = SaveFile::WorkBufferSize * 2;
    system.data = body.data();
    system.size = SaveFile::WorkBufferSize - 100;
    EXPECT_EQ(SaveFileStorage::saveSystem(system, work.data(), SaveFile::WorkBufferSize), SaveIoError::Other);
    EXPECT_FALSE(exists("SAVE_DATA:/SYSTEM-00000000.SAV"));
}

TEST_F(SaveStorage, DeleteGame) {
    EXPECT_EQ(SaveFileStorage::deleteGame(33), SaveIoError::Success); // nothing there
    std::string body = "x";
    ASSERT_EQ(SaveFileStorage::saveGame(game(33, body), work.data(), SaveFile::WorkBufferSize), SaveIoError::Success);
    ASSERT_TRUE(exists("SAVE_DATA:/GAME-00000033.SAV"));
    EXPECT_EQ(SaveFileStorage::deleteGame(33), SaveIoError::Success);
    EXPECT_FALSE(exists("SAVE_DATA:/GAME-00000033.SAV"));
}

TEST_F(SaveStorage, GameInfoEntries) {
    std::string body = "state", i2 = "summary", i3 = "jpeg bytes", i4 = "four";
    GameSaveData g = game(20, body);
    g.info2 = {i2.data(), static_cast<u32>(i2.size()), 0};
    g.info3 = {i3.data(), static_cast<u32>(i3.size()), 0};
    g.info4 = {i4.data(), static_cast<u32>(i4.size()), 0};
    ASSERT_EQ(SaveFileStorage::saveGame(g, work.data(), SaveFile::WorkBufferSize), SaveIoError::Success);
    SaveEntryBuffer storage[3];
    LoadGameInfoResult info;
    ASSERT_EQ(SaveFileStorage::loadGameInfo(20, storage, info, work.data(), SaveFile::WorkBufferSize, pool.get()),
              SaveIoError::Success);
    ASSERT_NE(info.info4, nullptr);
    EXPECT_EQ(savetest::text(*info.info2), i2);
    EXPECT_EQ(savetest::text(*info.info3), i3);
    EXPECT_EQ(savetest::text(*info.info4), i4);
    releaseGameInfo(storage);
    EXPECT_EQ(pool.allocations(), 0u);
}

} // namespace
