#include "ov/io/FileManager.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SaveIoTestSupport.h"
#include "ks/fio/FileIOManager.h"
#include "ks/memory/MemoryArea.h"
#include "nn/fs/FileSystem.h"
#include "nn/host/HostOptions.h"
#include "ov/io/IOException.h"
#include "ov/io/KestoSaveIoSwitchManager.h"

namespace {

using namespace Ov::IO;
using Ov::IO::Kesto::KestoFile;
using Ov::IO::Kesto::KestoFileManager;

// Content files in a temporary directory mounted as "rom", the engine's file-IO worker
// running, and the memory areas set up as in the program.
class FileManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetupMemoryAreas();
        saveio::ensureSystemUser();
    }

    void SetUp() override {
        char pattern[] = "/tmp/kivo-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        write("ten.bin", "0123456789");
        write("forty.bin", std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"));
        write("empty.bin", "");
        ASSERT_EQ(::mkdir((base + "/folder").c_str(), 0755), 0);
        nn::host::Options().dataDir = base;
        std::size_t cacheSize = 0;
        ASSERT_TRUE(nn::fs::QueryMountRomCacheSize(&cacheSize).IsSuccess());
        cache.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", cache.data(), cache.size()).IsSuccess());

        void* memory = ioPool.get()->allocate(sizeof(ks::fio::FileIOManager), 16);
        ASSERT_NE(memory, nullptr);
        io = ::new (memory) ks::fio::FileIOManager();
        ASSERT_TRUE(io->initialize(32, ioPool.get()));
        files = std::make_unique<KestoFileManager>();
    }
    void TearDown() override {
        files.reset();
        if (io != nullptr) {
            io->stop();
            io->finalize();
            io->~FileIOManager();
            ioPool.get()->free(io);
        }
        nn::fs::Unmount("rom");
        nn::host::Options().dataDir.clear();
        std::filesystem::remove_all(base);
    }

    void write(const std::string& name, const std::string& contents) {
        std::ofstream out(base + "/" + name, std::ios::binary | std::ios::trunc);
        out << contents;
    }

    std::string base;
    std::vector<char> cache;
    saveio::SharedPool ioPool{4u << 20};
    ks::fio::FileIOManager* io = nullptr;
    std::unique_ptr<KestoFileManager> files;
};

TEST_F(FileManagerTest, PublishesItselfAndOwnsTheSaveIo) {
    EXPECT_EQ(FileManager::GetInstance(), files.get());
    auto* saveIo = dynamic_cast<Ov::IO::Kesto::KestoSaveIoSwitchManager*>(files->GetSaveIoManager());
    ASSERT_NE(saveIo, nullptr);
    EXPECT_EQ(saveIo->GetPool(), ks::memory::GetAreaPool(18));
    EXPECT_EQ(saveIo->GetWorkSize(), 4u * 1024 * 1024);
    EXPECT_EQ(saveIo->reserveSize, 512u * 1024);
    ASSERT_NE(saveIo->GetWorker(1), nullptr);
    files.reset();
    EXPECT_EQ(FileManager::GetInstance(), nullptr);
}

TEST_F(FileManagerTest, OpenAcceptsOnlyReadAndWriteModes) {
    for (u32 mode : {0u, 3u, 0xFFFFFFFFu}) {
        try {
            files->open("ten.bin", mode);
            ADD_FAILURE() << "mode " << mode << " was accepted";
        } catch (const Ov::IOException& e) {
            EXPECT_STREQ(e.what(), "invalid open mode");
        }
    }
    // Opening never touches the file system.
    std::shared_ptr<File> missing = files->open("missing.bin", 1);
    ASSERT_NE(missing, nullptr);
    char buffer[4];
    EXPECT_FALSE(missing->read(buffer, sizeof(buffer)));
    EXPECT_EQ(missing->getSize(), 0u);
    EXPECT_EQ(static_cast<KestoFile&>(*files->open("ten.bin", 2)).getMode(), 2u);
}

TEST_F(FileManagerTest, ReadsMoveThePositionByTheRequestedSize) {
    std::shared_ptr<File> file = files->open("forty.bin", 1);
    auto& kesto = static_cast<KestoFile&>(*file);
    EXPECT_EQ(file->getSize(), 40u);

    std::vector<char> buffer(100, '#');
    ASSERT_TRUE(file->read(buffer.data(), buffer.size()));
    EXPECT_EQ(std::string(buffer.data(), 40), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    EXPECT_EQ(kesto.getPosition(), 100u);

    file->seek(10);
    char five[5];
    ASSERT_TRUE(file->read(five, sizeof(five)));
    EXPECT_EQ(std::string(five, 5), "klmno");
    EXPECT_EQ(kesto.getPosition(), 15u);

    // A zero-byte read asks nothing of the loader (which would read the whole file).
    char one = '#';
    EXPECT_TRUE(file->read(&one, 0));
    EXPECT_EQ(one, '#');
    EXPECT_EQ(kesto.getPosition(), 15u);

    file->close();
    EXPECT_FALSE(kesto.isOpen());
    EXPECT_EQ(file->getSize(), 0u);
    EXPECT_FALSE(file->read(five, sizeof(five)));
    EXPECT_EQ(kesto.getPosition(), 15u);
}

TEST_F(FileManagerTest, WholeFileReadsSizeTheBufferAndReportFailures) {
    struct Case {
        const char* name;
        bool terminate;
        size_t asked;
        bool ok;
        std::string contents;
    } cases[] = {
        {"ten.bin", true, 11, true, "0123456789"},
        {"ten.bin", false, 10, true, "0123456789"},
        {"empty.bin", true, 1, true, ""},
        {"empty.bin", false, 0, true, ""},
        {"missing.bin", true, 1, false, ""},
        {"missing.bin", false, 0, false, ""},
        {"folder", false, 0, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<size_t> asks;
        std::vector<u8> storage;
        const bool ok = files->ReadAllWithAllocator(
            c.name,
            [&](size_t n) -> void* {
                asks.push_back(n);
                storage.assign(n + 1, 0xEE);
                return storage.data();
            },
            c.terminate);
        EXPECT_EQ(ok, c.ok) << c.name;
        ASSERT_EQ(asks, std::vector<size_t>{c.asked}) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(storage.begin(), storage.begin() + c.contents.size()), c.contents);
        }
        if (c.terminate) {
            EXPECT_EQ(storage[c.asked - 1], 0) << c.name;
        }

        std::vector<unsigned char> out;
        EXPECT_EQ(files->ReadAll(c.name, out, c.terminate), c.ok) << c.name;
        EXPECT_EQ(out.size(), c.asked) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.begin() + c.contents.size()), c.contents);
        }
    }
    EXPECT_THROW(files->ReadAllWithAllocator("ten.bin", std::function<void*(size_t)>(), false),
                 std::bad_function_call);
}

TEST(FileManagerReadAll, AManagerThatAnswersNoFileFailsTheRead) {
    struct NoFiles : Ov::IO::FileManager {
        bool exists(const Ov::String&) override { return false; }
        bool directoryExists(const Ov::String&) override { return false; }
        void createDirectory(const Ov::String&) override {}
        std::shared_ptr<Ov::IO::File> open(const Ov::String&, u32) override { return nullptr; }
    } files;
    bool asked = false;
    EXPECT_FALSE(files.ReadAllWithAllocator(
        "ten.bin",
        [&](size_t) -> void* {
            asked = true;
            return nullptr;
        },
        true));
    EXPECT_FALSE(asked);
    std::vector<unsigned char> out;
    EXPECT_FALSE(files.ReadAll("ten.bin", out, false));
}

TEST_F(FileManagerTest, AWriteSaysWhetherItReachedTheFile) {
    // The content mount is read-only: the write fails and the file keeps its bytes.
    std::shared_ptr<File> file = files->open("ten.bin", 2);
    auto& kesto = static_cast<KestoFile&>(*file);
    file->write("xyz", 3);
    EXPECT_FALSE(kesto.lastWriteSucceeded);
    std::vector<unsigned char> out;
    ASSERT_TRUE(files->ReadAll("ten.bin", out, false));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
    file->close();
    file->write("xyz", 3);
    EXPECT_FALSE(kesto.lastWriteSucceeded) << "a closed file writes nothing";
}

TEST_F(FileManagerTest, ExistenceAndDirectories) {
    struct Case {
        const char* path;
        bool file, directory;
    } cases[] = {
        {"ten.bin", true, false},
        {"missing.bin", false, false},
        {"folder", false, true},
        {"missing-folder", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files->exists(c.path), c.file) << c.path;
        EXPECT_EQ(files->directoryExists(c.path), c.directory) << c.path;
    }
    // The content mount is read-only.
    try {
        files->createDirectory("new-folder");
        ADD_FAILURE() << "created a directory in the content";
    } catch (const Ov::IOException& e) {
        EXPECT_STREQ(e.what(), "failed to create directory new-folder");
    }
}

} // namespace
