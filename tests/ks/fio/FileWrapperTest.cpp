#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ks/fio/FileDevice.h"
#include "ks/fio/FileIO.h"
#include "ks/fio/FileStream.h"
#include "ks/memory/MemoryPool.h"
#include "nn/fs/FileSystem.h"
#include "nn/fs/FsInternal.h"
#include "nn/fs/FsTestSupport.h"
#include "nn/host/HostOptions.h"

using namespace ks::fio;

namespace {

constexpr nn::account::Uid User = {{7, 9}};

void WriteHostFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Content in "rom:/", a writable save mount "SAVE_DATA:/" and a registered pool.
class FileWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-fio-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        data = base + "/data";
        ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((data + "/dir").c_str(), 0755), 0);
        WriteHostFile(data + "/ten.bin", "0123456789");
        nn::host::Options().dataDir = data;
        nn::host::Options().saveDir = base + "/save";
        std::size_t cacheSize = 0;
        ASSERT_TRUE(nn::fs::QueryMountRomCacheSize(&cacheSize).IsSuccess());
        cache.resize(cacheSize);
        ASSERT_TRUE(nn::fs::MountRom("rom", cache.data(), cache.size()).IsSuccess());
        ASSERT_TRUE(nn::fs::EnsureSaveData(User).IsSuccess());
        ASSERT_TRUE(nn::fs::MountSaveData("SAVE_DATA", User).IsSuccess());

        block.resize(256 * 1024);
        ks::memory::MemoryPoolDesc desc;
        desc.memory = block.data();
        desc.size = block.size();
        desc.name = "fio test pool";
        desc.flags = ks::memory::PoolAttrRegistered;
        pool = ks::memory::createMemoryPool(desc);
        ASSERT_NE(pool, nullptr);
        io = FileIO::create(pool, FileDeviceRom);
        ASSERT_NE(io, nullptr);
    }
    void TearDown() override {
        if (io != nullptr) io->releaseReference();
        if (pool != nullptr) {
            EXPECT_EQ(pool->getAllocationCount(), 0u) << "a wrapper leaked";
            pool->~MemoryPool();
        }
        nn::fs::Unmount("rom");
        nn::fs::Unmount("SAVE_DATA");
        nn::fs::detail::RemoveTree(base);
        nn::host::Options().dataDir.clear();
        nn::host::Options().saveDir.clear();
    }

    // Staged changes are visible through the mount; read them back through it.
    std::string LiveSaveFile(const std::string& name) {
        return fstest::ReadAll(("SAVE_DATA:/" + name).c_str());
    }

    std::string base, data;
    std::vector<char> cache;
    std::vector<u8> block;
    ks::memory::MemoryPool* pool = nullptr;
    FileIO* io = nullptr;
};

TEST(FilePath, ResolutionLimits) {
    struct Case {
        const char* prefix;
        std::string name;
        bool fits;
        std::string expected;
    } cases[] = {
        {"rom:/", std::string(248, 'a'), true, "rom:/" + std::string(248, 'a')}, // 253 characters
        {"rom:/", std::string(249, 'a'), false, ""},
        {"rom:/", std::string(250, 'a'), false, ""},
        {"rom:/", "SAVE_DATA:/x.sav", true, "SAVE_DATA:/x.sav"}, // carries its own mount
        {"rom:/", "s:" + std::string(251, 'b'), true, "s:" + std::string(251, 'b')},
        {"rom:/", "s:" + std::string(252, 'b'), false, ""},
        {nullptr, "plain", true, "plain"},
        {"rom:/", "", true, "rom:/"},
    };
    for (const Case& c : cases) {
        char out[FilePathBufferSize];
        EXPECT_EQ(resolveFilePath(c.prefix, c.name.c_str(), out), c.fits) << c.name.size();
        if (c.fits) {
            EXPECT_EQ(std::string(out), c.expected);
        }
    }
    char out[FilePathBufferSize];
    EXPECT_FALSE(resolveFilePath("rom:/", nullptr, out));
    ASSERT_NE(findFileDevice(0), nullptr);
    EXPECT_STREQ(findFileDevice(0)->mountPrefix, "rom:/");
    EXPECT_EQ(findFileDevice(5), nullptr);
}

TEST_F(FileWrapper, FileIOResultCodes) {
    const std::string longName(250, 'n');
    bool flag = true;

    EXPECT_TRUE(io->exists("ten.bin", &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(io->getLastResult(), 0u);
    // Missing: a valid "no".
    EXPECT_TRUE(io->exists("missing.bin", &flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(io->getLastResult(), 0u);
    // Unresolvable: not valid.
    EXPECT_FALSE(io->exists(longName.c_str(), &flag));
    EXPECT_EQ(io->getLastResult(), FileResultPathTooLong);

    EXPECT_TRUE(io->directoryExists("dir", &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(io->getLastResult(), 0u);
    EXPECT_TRUE(io->directoryExists("nodir", &flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(io->getLastResult(), 0u);

    struct Case {
        const char* what;
        bool answer;
        u32 result;
    };
    std::vector<Case> cases;
    auto run = [&](const char* what, bool answer) { cases.push_back({what, answer, io->getLastResult()}); };
    u64 size = 0;
    char buffer[4];
    run("remove", io->removeFile("ten.bin"));
    run("rename", io->renameFile("ten.bin", "eleven.bin"));
    run("remove long", io->removeFile(longName.c_str()));
    run("rename long", io->renameFile("ten.bin", longName.c_str()));
    run("size long", io->getFileSize(longName.c_str(), &size));
    run("size missing", io->getFileSize("missing.bin", &size));
    size = 4;
    run("read missing", io->read("missing.bin", buffer, &size, 0, 0));
    run("write to content", io->write("ten.bin", "x", 1, FileIO::WriteOverwrite, 0, 0));
    const u32 expected[] = {FileResultPending,      FileResultPending,     FileResultPathTooLong,
                            FileResultPathTooLong,  FileResultPathTooLong, FileResultFileNotFound,
                            FileResultFileNotFound, FileResultPending};
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
        EXPECT_FALSE(cases[i].answer) << cases[i].what;
    }
    EXPECT_EQ(ReadHostFile(data + "/ten.bin"), "0123456789");
    // Remove and rename never touch the file.
    EXPECT_TRUE(io->getFileSize("ten.bin", &size));
    EXPECT_EQ(size, 10u);
}

TEST_F(FileWrapper, FileIOReadsAtOffsetsAndOrigins) {
    struct Case {
        u64 want;
        u64 offset;
        u8 origin;
        std::string got;
    } cases[] = {
        {10, 0, 0, "0123456789"},
        {4, 3, 0, "3456"},
        {100, 6, 0, "6789"}, // end of file shortens
        {4, 0, 2, ""},
        {4, 20, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.want + 1, '#');
        u64 size = c.want;
        ASSERT_TRUE(io->read("ten.bin", buffer.data(), &size, c.offset, c.origin)) << c.offset;
        EXPECT_EQ(io->getLastResult(), 0u);
        EXPECT_EQ(std::string(buffer.data(), size), c.got) << c.offset << "/" << int(c.origin);
    }
}

TEST_F(FileWrapper, FileIOWriteModes) {
    const char* name = "SAVE_DATA:/log.txt";
    // Overwrite of a missing file creates it.
    ASSERT_TRUE(io->write(name, "hello", 5, FileIO::WriteOverwrite, 99, 2));
    EXPECT_EQ(io->getLastResult(), 0u);
    EXPECT_EQ(LiveSaveFile("log.txt"), "hello");
    ASSERT_TRUE(io->write(name, " world", 6, FileIO::WriteAppend, 0, 0));
    EXPECT_EQ(LiveSaveFile("log.txt"), "hello world");
    ASSERT_TRUE(io->write(name, "W", 1, FileIO::WritePositioned, 6, 0));
    EXPECT_EQ(LiveSaveFile("log.txt"), "hello World");
    // A positioned write keeps inside the file: from the end it has no room.
    EXPECT_FALSE(io->write(name, "!", 1, FileIO::WritePositioned, 0, 2));
    EXPECT_EQ(io->getLastResult(), FileResultWriteFailed);
    EXPECT_EQ(LiveSaveFile("log.txt"), "hello World");
    // Overwrite from the start without append cannot grow an existing file.
    EXPECT_FALSE(io->write(name, "a much longer text", 18, FileIO::WriteOverwrite, 0, 0));
    EXPECT_EQ(io->getLastResult(), FileResultWriteFailed);
    EXPECT_EQ(LiveSaveFile("log.txt"), "hello World");
    ASSERT_TRUE(io->write(name, "HELLO", 5, FileIO::WriteOverwrite, 0, 0));
    EXPECT_EQ(LiveSaveFile("log.txt"), "HELLO World");
    u64 size = 0;
    ASSERT_TRUE(io->getFileSize(name, &size));
    EXPECT_EQ(size, 11u);
}

TEST_F(FileWrapper, FileIODirectoryResults) {
    ASSERT_TRUE(io->createDirectory("SAVE_DATA:/d"));
    EXPECT_EQ(io->getLastResult(), 0u);
    ASSERT_TRUE(io->write("SAVE_DATA:/d/f", "x", 1, FileIO::WriteOverwrite, 0, 0));
    nn::fs::FileHandle open;
    ASSERT_TRUE(nn::fs::OpenFile(&open, "SAVE_DATA:/d/f", nn::fs::OpenMode_Read).IsSuccess());
    struct Case {
        const char* what;
        bool answer;
        u32 result;
    };
    std::vector<Case> cases;
    auto run = [&](const char* what, bool answer) { cases.push_back({what, answer, io->getLastResult()}); };
    run("create existing", io->createDirectory("SAVE_DATA:/d"));
    run("create under missing", io->createDirectory("SAVE_DATA:/x/y"));
    run("create on content", io->createDirectory("newdir"));
    run("delete not empty", io->deleteDirectory("SAVE_DATA:/d"));
    run("delete missing", io->deleteDirectory("SAVE_DATA:/none"));
    run("rename locked", io->renameDirectory("SAVE_DATA:/d", "SAVE_DATA:/e"));
    nn::fs::CloseFile(open);
    ASSERT_TRUE(io->createDirectory("SAVE_DATA:/e"));
    run("rename onto existing", io->renameDirectory("SAVE_DATA:/d", "SAVE_DATA:/e"));
    run("rename missing", io->renameDirectory("SAVE_DATA:/none", "SAVE_DATA:/f"));
    run("rename", io->renameDirectory("SAVE_DATA:/d", "SAVE_DATA:/g"));
    run("delete", io->deleteDirectory("SAVE_DATA:/e"));
    const u32 expected[] = {
        FileResultDirectoryExists,
        FileResultDirectoryNotFound,
        FileResultPending,
        FileResultDirectoryNotDeletable,
        FileResultDirectoryNotFound,
        FileResultDirectoryLocked,
        FileResultDirectoryExists,
        FileResultDirectoryNotFound,
        0,
        0,
    };
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
        EXPECT_EQ(cases[i].answer, expected[i] == 0) << cases[i].what;
    }
    bool flag = false;
    EXPECT_TRUE(io->directoryExists("SAVE_DATA:/g", &flag));
    EXPECT_TRUE(flag);
}

TEST_F(FileWrapper, StreamOpenModes) {
    FileStream* s = io->createStream();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isOpen());
    EXPECT_EQ(s->getLastResult(), FileResultPending);

    EXPECT_FALSE(s->open("missing.bin", FileStream::ModeRead));
    EXPECT_EQ(s->getLastResult(), FileResultFileNotFound);
    EXPECT_FALSE(s->open(std::string(250, 'n').c_str(), FileStream::ModeRead));
    EXPECT_EQ(s->getLastResult(), FileResultPathTooLong);
    // Mode 4 is reported and the open still goes to the platform (which refuses mode 0).
    EXPECT_FALSE(s->open("ten.bin", 4));
    EXPECT_EQ(s->getLastResult(), FileResultBadOpenMode);
    // Write to a missing file creates it empty.
    ASSERT_TRUE(s->open("SAVE_DATA:/created.bin", FileStream::ModeWrite));
    EXPECT_EQ(s->getLastResult(), FileResultPending); // success is told by the answer alone
    EXPECT_FALSE(s->open("ten.bin", FileStream::ModeRead));
    EXPECT_EQ(s->getLastResult(), FileResultAlreadyOpen);
    u64 size = 99;
    ASSERT_TRUE(s->getSize(&size));
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(s->close());
    EXPECT_EQ(s->getLastResult(), 0u);
    EXPECT_EQ(LiveSaveFile("created.bin"), "");
    // Missing parent directory: still "not found".
    EXPECT_FALSE(s->open("SAVE_DATA:/nodir/x.bin", FileStream::ModeWrite));
    EXPECT_EQ(s->getLastResult(), FileResultFileNotFound);

    // Every operation on a closed stream: 3.
    char buffer[4];
    u64 n = 4;
    bool flag;
    struct Case {
        const char* what;
        bool answer;
    } closed[] = {
        {"close", s->close()},          {"read", s->read(buffer, &n)}, {"write", s->write(buffer, &n, false)},
        {"flush", s->flush()},          {"seek", s->seek(0, 0)},       {"tell", s->tell(&n)},
        {"end", s->isEndOfFile(&flag)}, {"size", s->getSize(&n)},
    };
    for (const Case& c : closed)
        EXPECT_FALSE(c.answer) << c.what;
    EXPECT_EQ(s->getLastResult(), FileResultNotOpen);
    s->releaseReference();

    // Another device opens nothing.
    FileStream* other = FileStream::create(pool, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getMountPrefix(), nullptr);
    EXPECT_FALSE(other->open("ten.bin", FileStream::ModeRead));
    EXPECT_EQ(other->getLastResult(), FileResultPending);
    other->releaseReference();
}

TEST_F(FileWrapper, StreamPositions) {
    FileStream* s = io->createStream();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->open("SAVE_DATA:/pos.bin", FileStream::ModeAppend));
    u64 n = 6;
    ASSERT_TRUE(s->write("abcdef", &n, true));
    u64 position = 0;
    ASSERT_TRUE(s->tell(&position));
    EXPECT_EQ(position, 6u);
    ASSERT_TRUE(s->seek(2, FileStream::OriginBegin));
    n = 3;
    ASSERT_TRUE(s->write("XYZ", &n, false));
    ASSERT_TRUE(s->tell(&position));
    EXPECT_EQ(position, 5u);
    bool atEnd = true;
    ASSERT_TRUE(s->isEndOfFile(&atEnd));
    EXPECT_FALSE(atEnd);
    ASSERT_TRUE(s->tell(&position));
    EXPECT_EQ(position, 5u); // isEndOfFile puts the position back
    ASSERT_TRUE(s->seek(0, FileStream::OriginEnd));
    ASSERT_TRUE(s->tell(&position));
    EXPECT_EQ(position, 6u);
    ASSERT_TRUE(s->isEndOfFile(&atEnd));
    EXPECT_TRUE(atEnd);
    EXPECT_FALSE(s->seek(0, 1)); // no "from the current position"
    EXPECT_TRUE(s->flush());
    EXPECT_EQ(s->getLastResult(), FileResultPending);
    ASSERT_TRUE(s->close());
    EXPECT_EQ(LiveSaveFile("pos.bin"), "abXYZf");

    // Reads do not move the position; the end of the file shortens a read without failing.
    ASSERT_TRUE(s->open("ten.bin", FileStream::ModeRead));
    ASSERT_TRUE(s->seek(6, FileStream::OriginBegin));
    char buffer[16] = {};
    n = sizeof(buffer);
    ASSERT_TRUE(s->read(buffer, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, n), "6789");
    ASSERT_TRUE(s->tell(&position));
    EXPECT_EQ(position, 6u);
    ASSERT_TRUE(s->seek(50, FileStream::OriginBegin));
    n = 4;
    ASSERT_TRUE(s->read(buffer, &n));
    EXPECT_EQ(n, 0u);
    // A write through a read stream fails with 27.
    n = 1;
    EXPECT_FALSE(s->write("x", &n, false));
    EXPECT_EQ(s->getLastResult(), FileResultWriteFailed);
    s->releaseReference(); // closes on the way out
}

TEST_F(FileWrapper, StreamReadFailureIsNotAShortRead) {
    ASSERT_TRUE(io->write("SAVE_DATA:/w.bin", "data", 4, FileIO::WriteOverwrite, 0, 0));
    FileStream* s = io->createStream();
    ASSERT_NE(s, nullptr);
    // A write-only platform handle refuses reads: the stream must fail, not report 0 bytes.
    ASSERT_TRUE(s->open("SAVE_DATA:/w.bin", FileStream::ModeWrite));
    char buffer[4] = {};
    u64 n = 4;
    EXPECT_FALSE(s->read(buffer, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->getLastResult(), FileResultPending);
    s->releaseReference();
}

TEST_F(FileWrapper, MemoryAndReferences) {
    const u32 baseline = pool->getAllocationCount();
    FileStream* s = io->createStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getReferenceCount(), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 16, 0u);
    EXPECT_EQ(pool->getAllocationCount(), baseline + 1);
    s->addReference();
    EXPECT_FALSE(s->releaseReference());
    EXPECT_TRUE(s->releaseReference());
    EXPECT_EQ(pool->getAllocationCount(), baseline);

    // With the pool exhausted, operations that need a stream fail with 251.
    std::vector<void*> hog;
    while (void* p = pool->allocate(64, 8))
        hog.push_back(p);
    while (void* p = pool->allocate(8, 8))
        hog.push_back(p);
    EXPECT_EQ(io->createStream(), nullptr);
    EXPECT_EQ(FileIO::create(pool, 0), nullptr);
    u64 size = 4;
    char buffer[4];
    EXPECT_FALSE(io->read("ten.bin", buffer, &size, 0, 0));
    EXPECT_EQ(io->getLastResult(), FileResultOutOfMemory);
    bool flag = true;
    EXPECT_FALSE(io->exists("ten.bin", &flag));
    EXPECT_EQ(io->getLastResult(), FileResultOutOfMemory);
    for (void* p : hog)
        pool->free(p);
    EXPECT_EQ(pool->getAllocationCount(), baseline);
}

TEST_F(FileWrapper, DirectWrappersComeFromThePublishedPool) {
    setFileIOPool(nullptr);
    EXPECT_EQ(createFileIO(0), nullptr);
    EXPECT_EQ(createFileStream(0), nullptr);
    setFileIOPool(pool);
    FileIO* direct = createFileIO(0);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->getAllocator(), pool);
    EXPECT_STREQ(direct->getMountPrefix(), "rom:/");
    bool flag = false;
    EXPECT_TRUE(direct->exists("ten.bin", &flag));
    EXPECT_TRUE(flag);
    direct->releaseReference();

    // Devices without a table entry: nothing to open, no directory to make, no crash.
    FileIO* capture = createFileIO(5);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->getMountPrefix(), nullptr);
    EXPECT_TRUE(capture->directoryExists("ScreenShot", &flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(capture->getLastResult(), FileResultPending);
    EXPECT_FALSE(capture->createDirectory("ScreenShot"));
    capture->releaseReference();
    FileStream* stream = createFileStream(4);
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->open("ScreenShot/shot.bmp", FileStream::ModeWrite));
    stream->releaseReference();
    setFileIOPool(nullptr);
}

} // namespace
