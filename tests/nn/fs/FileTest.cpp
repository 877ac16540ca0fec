#include <cerrno>
#include <cstring>

#include "nn/fs/FsTestSupport.h"

using namespace nn::fs;
using fstest::Desc;

namespace {

class FsFile : public fstest::TempDirs {
protected:
    void SetUp() override {
        TempDirs::SetUp();
        fstest::WriteHostFile(data + "/hello.txt", "hello, world");
        ASSERT_EQ(::mkdir((data + "/sub").c_str(), 0755), 0);
        fstest::WriteHostFile(data + "/sub/inner.bin", "inner");
        ASSERT_TRUE(EnsureSaveData(fstest::TestUser).IsSuccess());
        ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
        ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/slot.sav", "0123456789").IsSuccess());
    }
};

TEST(FsResult, ErrnoMapsToDescriptions) {
    struct Case {
        int error;
        int description;
    } cases[] = {
        {0, 0},         {ENOENT, 1},  {ENOTDIR, 1}, {EEXIST, 2},   {EBUSY, 7},     {ETXTBSY, 7},
        {ENOTEMPTY, 8}, {ENOSPC, 30}, {EDQUOT, 30}, {EROFS, 1003}, {EINVAL, 1005}, {EIO, 1099},
    };
    for (const Case& c : cases) {
        nn::Result r = ResultFromErrno(c.error);
        EXPECT_EQ(Desc(r), c.description) << std::strerror(c.error);
        if (r.IsFailure()) {
            EXPECT_EQ(r.GetModule(), 2);
        }
    }
    EXPECT_TRUE(IsUsableSpaceNotEnough(MakeResult(45)));
    EXPECT_FALSE(IsUsableSpaceNotEnough(MakeResult(46)));
}

TEST_F(FsFile, OpenModesAndResults) {
    struct Case {
        const char* path;
        int mode;
        int description;
    } cases[] = {
        {"rom:/hello.txt", OpenMode_Read, 0},
        {"rom:/sub/inner.bin", OpenMode_Read, 0},
        {"rom:/hello.txt", OpenMode_Write, ResultDescription_WriteNotPermitted},
        {"rom:/hello.txt", OpenMode_ReadWrite, ResultDescription_WriteNotPermitted},
        {"rom:/missing.txt", OpenMode_Read, ResultDescription_PathNotFound},
        {"rom:/sub", OpenMode_Read, ResultDescription_PathNotFound},
        {"rom:/hello.txt/x", OpenMode_Read, ResultDescription_PathNotFound},
        {"rom:/hello.txt", 0, ResultDescription_InvalidArgument},
        {"rom:/hello.txt", OpenMode_AllowAppend, ResultDescription_InvalidArgument},
        {"rom:/hello.txt", 8 | OpenMode_Read, ResultDescription_InvalidArgument},
        {"nothere:/hello.txt", OpenMode_Read, ResultDescription_MountNameNotFound},
        {"hello.txt", OpenMode_Read, ResultDescription_MountNameNotFound},
        {"SAVE_DATA:/slot.sav", OpenMode_Read, 0},
        {"SAVE_DATA:/slot.sav", OpenMode_Write, 0},
        {"SAVE_DATA:/slot.sav", OpenMode_ReadWrite, 0},
        {"SAVE_DATA:/slot.sav", OpenMode_Write | OpenMode_AllowAppend, 0},
        {"SAVE_DATA:/none.sav", OpenMode_Write, ResultDescription_PathNotFound},
    };
    for (const Case& c : cases) {
        FileHandle h{};
        nn::Result r = OpenFile(&h, c.path, c.mode);
        EXPECT_EQ(Desc(r), c.description) << c.path << " mode " << c.mode;
        if (r.IsSuccess()) {
            EXPECT_NE(h.handle, 0u);
            CloseFile(h);
        }
    }
}

TEST_F(FsFile, ReadsWithAndWithoutCount) {
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "rom:/hello.txt", OpenMode_Read).IsSuccess());
    i64 size = 0;
    ASSERT_TRUE(GetFileSize(&size, h).IsSuccess());
    EXPECT_EQ(size, 12);

    char buffer[32] = {};
    std::size_t count = 99;
    ASSERT_TRUE(ReadFile(&count, h, 7, buffer, sizeof(buffer)).IsSuccess());
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, count), "world");
    // At or past the end: nothing, and no error.
    ASSERT_TRUE(ReadFile(&count, h, 12, buffer, 4).IsSuccess());
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(ReadFile(&count, h, 1000, buffer, 4).IsSuccess());
    EXPECT_EQ(count, 0u);
    // The form without a count wants every byte.
    EXPECT_TRUE(ReadFile(h, 0, buffer, 12).IsSuccess());
    EXPECT_EQ(Desc(ReadFile(h, 8, buffer, 5)), ResultDescription_OutOfRange);
    EXPECT_EQ(Desc(ReadFile(&count, h, -1, buffer, 4)), ResultDescription_OutOfRange);
    // Writing through a read handle is refused.
    EXPECT_EQ(Desc(WriteFile(h, 0, "x", 1, WriteOption::MakeValue(0))), ResultDescription_InvalidOpenMode);
    CloseFile(h);
    // A closed handle is stale, even once its slot is reused.
    EXPECT_EQ(Desc(ReadFile(&count, h, 0, buffer, 4)), ResultDescription_InvalidArgument);
    FileHandle again;
    ASSERT_TRUE(OpenFile(&again, "rom:/sub/inner.bin", OpenMode_Read).IsSuccess());
    EXPECT_NE(again.handle, h.handle);
    EXPECT_EQ(Desc(GetFileSize(&size, h)), ResultDescription_InvalidArgument);
    CloseFile(again);
}

TEST_F(FsFile, WritePastEndNeedsAppend) {
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/slot.sav", OpenMode_ReadWrite).IsSuccess());
    const WriteOption flush = WriteOption::MakeValue(WriteOptionFlag_Flush);
    // Inside the file: fine, up to the last byte.
    EXPECT_TRUE(WriteFile(h, 6, "ABCD", 4, flush).IsSuccess());
    // Ending one byte past the end: refused, and the file keeps its size and bytes.
    EXPECT_EQ(Desc(WriteFile(h, 7, "WXYZ", 4, flush)), ResultDescription_OutOfRange);
    EXPECT_EQ(Desc(WriteFile(h, -1, "W", 1, flush)), ResultDescription_OutOfRange);
    i64 size = 0;
    ASSERT_TRUE(GetFileSize(&size, h).IsSuccess());
    EXPECT_EQ(size, 10);
    CloseFile(h);
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/slot.sav"), "012345ABCD");

    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/slot.sav", OpenMode_Write | OpenMode_AllowAppend).IsSuccess());
    EXPECT_TRUE(WriteFile(h, 10, "++", 2, flush).IsSuccess());
    ASSERT_TRUE(GetFileSize(&size, h).IsSuccess());
    EXPECT_EQ(size, 12);
    char buffer[4];
    std::size_t count = 0;
    EXPECT_EQ(Desc(ReadFile(&count, h, 0, buffer, 4)), ResultDescription_InvalidOpenMode);
    // Set size both ways.
    EXPECT_TRUE(SetFileSize(h, 3).IsSuccess());
    EXPECT_TRUE(FlushFile(h).IsSuccess());
    CloseFile(h);
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/slot.sav"), "012");
    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/slot.sav", OpenMode_Write).IsSuccess());
    EXPECT_TRUE(SetFileSize(h, 5).IsSuccess());
    EXPECT_EQ(Desc(SetFileSize(h, -1)), ResultDescription_OutOfRange);
    CloseFile(h);
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/slot.sav"), std::string("012\0\0", 5));
}

TEST_F(FsFile, CreateDeleteRenameAndEntryTypes) {
    EXPECT_EQ(Desc(CreateFile("SAVE_DATA:/slot.sav", 4)), ResultDescription_PathAlreadyExists);
    EXPECT_EQ(Desc(CreateFile("SAVE_DATA:/nodir/a.sav", 4)), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(CreateFile("SAVE_DATA:/neg.sav", -1)), ResultDescription_OutOfRange);
    ASSERT_TRUE(CreateFile("SAVE_DATA:/big.sav", 4096).IsSuccess());
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/big.sav"), std::string(4096, '\0'));

    DirectoryEntryType type;
    ASSERT_TRUE(GetEntryType(&type, "SAVE_DATA:/big.sav").IsSuccess());
    EXPECT_EQ(type, DirectoryEntryType_File);
    ASSERT_TRUE(GetEntryType(&type, "SAVE_DATA:/").IsSuccess());
    EXPECT_EQ(type, DirectoryEntryType_Directory);
    ASSERT_TRUE(GetEntryType(&type, "rom:/sub").IsSuccess());
    EXPECT_EQ(type, DirectoryEntryType_Directory);
    EXPECT_EQ(Desc(GetEntryType(&type, "SAVE_DATA:/gone.sav")), ResultDescription_PathNotFound);

    EXPECT_EQ(Desc(RenameFile("SAVE_DATA:/big.sav", "SAVE_DATA:/slot.sav")), ResultDescription_PathAlreadyExists);
    EXPECT_EQ(Desc(RenameFile("SAVE_DATA:/gone.sav", "SAVE_DATA:/x.sav")), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(RenameFile("SAVE_DATA:/big.sav", "rom:/x.sav")), ResultDescription_InvalidArgument);
    ASSERT_TRUE(RenameFile("SAVE_DATA:/big.sav", "SAVE_DATA:/moved.sav").IsSuccess());
    EXPECT_EQ(Desc(GetEntryType(&type, "SAVE_DATA:/big.sav")), ResultDescription_PathNotFound);

    // An open file is locked against deletion, renaming and a second writer.
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/moved.sav", OpenMode_Read).IsSuccess());
    EXPECT_EQ(Desc(DeleteFile("SAVE_DATA:/moved.sav")), ResultDescription_TargetLocked);
    EXPECT_EQ(Desc(RenameFile("SAVE_DATA:/moved.sav", "SAVE_DATA:/m2.sav")), ResultDescription_TargetLocked);
    FileHandle writer;
    EXPECT_EQ(Desc(OpenFile(&writer, "SAVE_DATA:/moved.sav", OpenMode_Write)), ResultDescription_TargetLocked);
    FileHandle reader;
    ASSERT_TRUE(OpenFile(&reader, "SAVE_DATA:/moved.sav", OpenMode_Read).IsSuccess());
    CloseFile(reader);
    CloseFile(h);
    EXPECT_TRUE(DeleteFile("SAVE_DATA:/moved.sav").IsSuccess());
    EXPECT_EQ(Desc(DeleteFile("SAVE_DATA:/moved.sav")), ResultDescription_PathNotFound);
}

TEST_F(FsFile, RomIsReadOnly) {
    ASSERT_TRUE(::mkdir((data + "/emptydir").c_str(), 0755) == 0);
    FileHandle h;
    struct Case {
        const char* what;
        nn::Result result;
    } cases[] = {
        {"create", CreateFile("rom:/new.txt", 1)},
        {"delete", DeleteFile("rom:/hello.txt")},
        {"rename", RenameFile("rom:/hello.txt", "rom:/other.txt")},
        {"open for write", OpenFile(&h, "rom:/hello.txt", OpenMode_Write | OpenMode_AllowAppend)},
        {"create directory", CreateDirectory("rom:/newdir")},
        {"delete directory", DeleteDirectory("rom:/emptydir")},
        {"delete tree", DeleteDirectoryRecursively("rom:/sub")},
        {"rename directory", RenameDirectory("rom:/sub", "rom:/sub2")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Desc(c.result), ResultDescription_WriteNotPermitted) << c.what;
    EXPECT_EQ(fstest::ReadHostFile(data + "/hello.txt"), "hello, world");
    EXPECT_TRUE(fstest::HostExists(data + "/sub/inner.bin"));
    EXPECT_TRUE(fstest::HostExists(data + "/emptydir"));
    EXPECT_FALSE(fstest::HostExists(data + "/new.txt"));
    EXPECT_EQ(Desc(CommitSaveData("rom")), ResultDescription_MountNameNotFound);
}

TEST_F(FsFile, PathsCannotLeaveTheMount) {
    // A file the escapes would reach if they were followed.
    fstest::WriteHostFile(base + "/secret.txt", "secret");
    ASSERT_EQ(::mkdir((data + "/a").c_str(), 0755), 0);
    const char* escapes[] = {
        "rom:/../secret.txt",
        "rom://etc/passwd",
        "rom:/a/../../b",
        "rom:/a/../../secret.txt",
        "rom:/..",
        "rom:..",
        "rom:/a/..",
        "rom:/sub\\..\\..\\secret.txt",
        "rom:/a\\b",
        "rom:secret.txt",
        "rom:/a/./../..",
        "rom:///secret.txt",
        "SAVE_DATA:/../../../secret.txt",
        "SAVE_DATA://tmp/x",
    };
    for (const char* path : escapes) {
        FileHandle h;
        EXPECT_EQ(Desc(OpenFile(&h, path, OpenMode_Read)), ResultDescription_PathNotFound) << path;
        DirectoryEntryType type;
        EXPECT_EQ(Desc(GetEntryType(&type, path)), ResultDescription_PathNotFound) << path;
        DirectoryHandle d;
        EXPECT_EQ(Desc(OpenDirectory(&d, path, OpenDirectoryMode_All)), ResultDescription_PathNotFound) << path;
    }
    EXPECT_EQ(Desc(CreateFile("SAVE_DATA:/../escaped.sav", 1)), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(CreateDirectory("SAVE_DATA:/../../escaped")), ResultDescription_PathNotFound);
    EXPECT_FALSE(fstest::HostExists(UserDir() + "/escaped.sav"));
    EXPECT_FALSE(fstest::HostExists(save + "/escaped"));

    // Paths that stay inside are normalised, not refused.
    EXPECT_EQ(fstest::ReadAll("rom:/./sub//inner.bin"), "inner");

    // A NUL inside the path (seen only by callers that carry lengths) never truncates it.
    std::string mount, relative;
    std::string withNul("rom:/sub\0/../../secret.txt", 26);
    EXPECT_EQ(Desc(detail::ParsePath(withNul, &mount, &relative)), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(OpenFile(nullptr, "rom:/hello.txt", OpenMode_Read)), ResultDescription_InvalidArgument);
    FileHandle h;
    EXPECT_EQ(Desc(OpenFile(&h, nullptr, OpenMode_Read)), ResultDescription_InvalidArgument);
}

TEST_F(FsFile, DirectoryListing) {
    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/dir").IsSuccess());
    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/dir/zdir").IsSuccess());
    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/dir/adir").IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/dir/b.sav", "12345").IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/dir/c.sav", "").IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/dir/a.sav", "xy").IsSuccess());

    struct Case {
        int mode;
        std::vector<std::string> listing; // name:type:size, in name order
    } cases[] = {
        {OpenDirectoryMode_Directory, {"adir:0:0", "zdir:0:0"}},
        {OpenDirectoryMode_File, {"a.sav:1:2", "b.sav:1:5", "c.sav:1:0"}},
        {OpenDirectoryMode_All, {"a.sav:1:2", "adir:0:0", "b.sav:1:5", "c.sav:1:0", "zdir:0:0"}},
    };
    for (const Case& c : cases) {
        DirectoryHandle d;
        ASSERT_TRUE(OpenDirectory(&d, "SAVE_DATA:/dir", c.mode).IsSuccess());
        i64 count = -1;
        ASSERT_TRUE(GetDirectoryEntryCount(&count, d).IsSuccess());
        EXPECT_EQ(count, static_cast<i64>(c.listing.size()));
        // Read two at a time until the directory gives no more.
        std::vector<std::string> seen;
        DirectoryEntry entries[2];
        for (;;) {
            i64 n = -1;
            ASSERT_TRUE(ReadDirectory(&n, entries, d, 2).IsSuccess());
            ASSERT_LE(n, 2);
            if (n == 0) break;
            for (i64 i = 0; i < n; ++i) {
                seen.push_back(std::string(entries[i].name) + ":" + std::to_string(entries[i].directoryEntryType) +
                               ":" + std::to_string(entries[i].fileSize));
            }
        }
        EXPECT_EQ(seen, c.listing) << "mode " << c.mode;
        CloseDirectory(d);
        i64 n;
        EXPECT_EQ(Desc(ReadDirectory(&n, entries, d, 2)), ResultDescription_InvalidArgument);
    }

    DirectoryHandle d;
    EXPECT_EQ(Desc(OpenDirectory(&d, "SAVE_DATA:/dir/a.sav", OpenDirectoryMode_All)), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(OpenDirectory(&d, "SAVE_DATA:/nodir", OpenDirectoryMode_All)), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(OpenDirectory(&d, "SAVE_DATA:/dir", 0)), ResultDescription_InvalidArgument);
    EXPECT_EQ(Desc(OpenDirectory(&d, "SAVE_DATA:/dir", 4)), ResultDescription_InvalidArgument);
    // The mount root lists too.
    ASSERT_TRUE(OpenDirectory(&d, "SAVE_DATA:/", OpenDirectoryMode_All).IsSuccess());
    i64 count = 0;
    ASSERT_TRUE(GetDirectoryEntryCount(&count, d).IsSuccess());
    EXPECT_EQ(count, 2); // dir and slot.sav
    CloseDirectory(d);
}

TEST_F(FsFile, DirectoryOperations) {
    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/d").IsSuccess());
    EXPECT_EQ(Desc(CreateDirectory("SAVE_DATA:/d")), ResultDescription_PathAlreadyExists);
    EXPECT_EQ(Desc(CreateDirectory("SAVE_DATA:/slot.sav")), ResultDescription_PathAlreadyExists);
    EXPECT_EQ(Desc(CreateDirectory("SAVE_DATA:/x/y")), ResultDescription_PathNotFound);
    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/d/e").IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/d/e/f.sav", "f").IsSuccess());

    EXPECT_EQ(Desc(DeleteDirectory("SAVE_DATA:/d")), ResultDescription_DirectoryNotEmpty);
    EXPECT_EQ(Desc(DeleteDirectory("SAVE_DATA:/slot.sav")), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(DeleteFile("SAVE_DATA:/d")), ResultDescription_PathNotFound);
    EXPECT_EQ(Desc(DeleteDirectory("SAVE_DATA:/")), ResultDescription_InvalidArgument);

    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/other").IsSuccess());
    EXPECT_EQ(Desc(RenameDirectory("SAVE_DATA:/d", "SAVE_DATA:/other")), ResultDescription_PathAlreadyExists);
    EXPECT_EQ(Desc(RenameDirectory("SAVE_DATA:/d", "SAVE_DATA:/d/e/inside")), ResultDescription_InvalidArgument);
    EXPECT_EQ(Desc(RenameDirectory("SAVE_DATA:/slot.sav", "SAVE_DATA:/z")), ResultDescription_PathNotFound);
    ASSERT_TRUE(RenameDirectory("SAVE_DATA:/d", "SAVE_DATA:/renamed").IsSuccess());
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/renamed/e/f.sav"), "f");

    // A file open inside the tree locks it.
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/renamed/e/f.sav", OpenMode_Read).IsSuccess());
    EXPECT_EQ(Desc(DeleteDirectoryRecursively("SAVE_DATA:/renamed")), ResultDescription_TargetLocked);
    EXPECT_EQ(Desc(RenameDirectory("SAVE_DATA:/renamed", "SAVE_DATA:/r2")), ResultDescription_TargetLocked);
    CloseFile(h);
    EXPECT_TRUE(DeleteDirectoryRecursively("SAVE_DATA:/renamed").IsSuccess());
    DirectoryEntryType type;
    EXPECT_EQ(Desc(GetEntryType(&type, "SAVE_DATA:/renamed")), ResultDescription_PathNotFound);
    EXPECT_TRUE(DeleteDirectory("SAVE_DATA:/other").IsSuccess());
}

TEST_F(FsFile, MountTable) {
    std::vector<char> cache(16 * 1024);
    EXPECT_EQ(Desc(MountRom("rom", cache.data(), cache.size())), ResultDescription_MountNameAlreadyExists);
    EXPECT_EQ(Desc(MountRom("second", nullptr, 0)), ResultDescription_InvalidArgument);
    EXPECT_EQ(Desc(MountRom("bad:name", cache.data(), cache.size())), ResultDescription_InvalidArgument);
    nn::host::Options().dataDir = base + "/nowhere";
    EXPECT_EQ(Desc(MountRom("second", cache.data(), cache.size())), ResultDescription_PathNotFound);
    EXPECT_FALSE(IsMounted("second"));

    // Unmounting invalidates open handles.
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "rom:/hello.txt", OpenMode_Read).IsSuccess());
    Unmount("rom");
    EXPECT_FALSE(IsMounted("rom"));
    i64 size;
    EXPECT_EQ(Desc(GetFileSize(&size, h)), ResultDescription_InvalidArgument);
    EXPECT_EQ(Desc(OpenFile(&h, "rom:/hello.txt", OpenMode_Read)), ResultDescription_MountNameNotFound);
    CloseFile(h); // harmless on a stale handle

    SetAllocator(nullptr, nullptr);
    EXPECT_EQ(GetAllocateFunction(), nullptr);
}

} // namespace
