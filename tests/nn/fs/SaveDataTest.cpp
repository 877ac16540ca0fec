#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>

#include "nn/fs/FsTestSupport.h"

using namespace nn::fs;
using fstest::Desc;

namespace {

class FsSave : public fstest::TempDirs {
protected:
    std::vector<std::string> UserDirEntries() const {
        std::vector<std::string> names;
        DIR* dir = ::opendir(UserDir().c_str());
        if (dir == nullptr) return names;
        while (struct dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    int GenerationCount() const {
        auto names = UserDirEntries();
        return static_cast<int>(
            std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("gen-", 0) == 0; }));
    }
    void MakeSave(const std::string& contents) {
        ASSERT_TRUE(EnsureSaveData(fstest::TestUser).IsSuccess());
        ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
        ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/GAME-00000001.SAV", contents).IsSuccess());
        ASSERT_TRUE(CommitSaveData("SAVE_DATA").IsSuccess());
        Unmount("SAVE_DATA");
    }
};

TEST_F(FsSave, EnsureAndMountPreconditions) {
    EXPECT_EQ(Desc(MountSaveData("SAVE_DATA", fstest::TestUser)), ResultDescription_TargetNotFound);
    EXPECT_EQ(Desc(EnsureSaveData(nn::account::InvalidUid)), ResultDescription_InvalidArgument);
    ASSERT_TRUE(EnsureSaveData(fstest::TestUser).IsSuccess());
    ASSERT_TRUE(EnsureSaveData(fstest::TestUser).IsSuccess()); // idempotent
    EXPECT_EQ(GenerationCount(), 1);
    EXPECT_EQ(Desc(MountSaveData("bad/name", fstest::TestUser)), ResultDescription_InvalidArgument);
    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    EXPECT_EQ(Desc(MountSaveData("SAVE_DATA", fstest::TestUser)), ResultDescription_MountNameAlreadyExists);
    EXPECT_EQ(Desc(MountSaveData("rom", fstest::TestUser)), ResultDescription_MountNameAlreadyExists);
    EXPECT_EQ(Desc(CommitSaveData("nothere")), ResultDescription_MountNameNotFound);
    // A fresh store lists empty.
    DirectoryHandle d;
    ASSERT_TRUE(OpenDirectory(&d, "SAVE_DATA:/", OpenDirectoryMode_All).IsSuccess());
    i64 count = -1;
    ASSERT_TRUE(GetDirectoryEntryCount(&count, d).IsSuccess());
    EXPECT_EQ(count, 0);
    CloseDirectory(d);
}

TEST_F(FsSave, ChangesStayStagedUntilCommit) {
    MakeSave("old contents");
    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/GAME-00000001.SAV", "new contents").IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/SYSTEM-00000000.SAV", "system").IsSuccess());
    ASSERT_TRUE(CreateDirectory("SAVE_DATA:/extra").IsSuccess());
    // The writer sees its own changes.
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/GAME-00000001.SAV"), "new contents");

    // A second reader and the live directory on disk still see the committed save.
    ASSERT_TRUE(MountSaveData("second", fstest::TestUser).IsSuccess());
    EXPECT_EQ(fstest::ReadAll("second:/GAME-00000001.SAV"), "old contents");
    EXPECT_EQ(fstest::ReadAll("second:/SYSTEM-00000000.SAV"), "<missing>");
    EXPECT_EQ(fstest::ReadHostFile(LiveDir() + "/GAME-00000001.SAV"), "old contents");
    EXPECT_FALSE(fstest::HostExists(LiveDir() + "/extra"));

    ASSERT_TRUE(CommitSaveData("SAVE_DATA").IsSuccess());
    EXPECT_EQ(fstest::ReadHostFile(LiveDir() + "/GAME-00000001.SAV"), "new contents");
    EXPECT_EQ(fstest::ReadHostFile(LiveDir() + "/SYSTEM-00000000.SAV"), "system");
    EXPECT_TRUE(fstest::HostExists(LiveDir() + "/extra"));
    // The second mount keeps the view it mounted; a new mount sees the commit.
    EXPECT_EQ(fstest::ReadAll("second:/GAME-00000001.SAV"), "old contents");
    ASSERT_TRUE(MountSaveData("third", fstest::TestUser).IsSuccess());
    EXPECT_EQ(fstest::ReadAll("third:/GAME-00000001.SAV"), "new contents");
    Unmount("third");
    Unmount("second");
    Unmount("SAVE_DATA");
    EXPECT_EQ(GenerationCount(), 1);
}

TEST_F(FsSave, UnmountWithoutCommitDropsChanges) {
    MakeSave("kept");
    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/GAME-00000001.SAV", OpenMode_Write).IsSuccess());
    ASSERT_TRUE(WriteFile(h, 0, "LOST", 4, WriteOption::MakeValue(WriteOptionFlag_Flush)).IsSuccess());
    CloseFile(h);
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/GAME-00000002.SAV", "also lost").IsSuccess());
    ASSERT_TRUE(DeleteFile("SAVE_DATA:/GAME-00000001.SAV").IsSuccess());
    Unmount("SAVE_DATA");

    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/GAME-00000001.SAV"), "kept");
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/GAME-00000002.SAV"), "<missing>");
    Unmount("SAVE_DATA");
    // Nothing but the live generation, the pointer and the lock is left.
    auto names = UserDirEntries();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "current");
    EXPECT_EQ(names[1].rfind("gen-", 0), 0u);
    EXPECT_EQ(names[2], "lock");
}

TEST_F(FsSave, CommitReplacesTheGenerationAtOnce) {
    MakeSave("first");
    std::string before = LiveDir();
    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/GAME-00000001.SAV", "second").IsSuccess());
    ASSERT_TRUE(DeleteFile("SAVE_DATA:/GAME-00000001.SAV").IsSuccess());
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/GAME-00000003.SAV", "third").IsSuccess());
    ASSERT_TRUE(CommitSaveData("SAVE_DATA").IsSuccess());
    std::string after = LiveDir();
    EXPECT_NE(before, after);
    EXPECT_FALSE(fstest::HostExists(before));
    EXPECT_FALSE(fstest::HostExists(after + "/GAME-00000001.SAV"));
    EXPECT_EQ(fstest::ReadHostFile(after + "/GAME-00000003.SAV"), "third");

    // Later changes through the same mount do not reach the new generation either, and a
    // second commit through the same mount works.
    FileHandle h;
    ASSERT_TRUE(OpenFile(&h, "SAVE_DATA:/GAME-00000003.SAV", OpenMode_Write).IsSuccess());
    ASSERT_TRUE(WriteFile(h, 0, "THIRD", 5, WriteOption::MakeValue(0)).IsSuccess());
    EXPECT_EQ(fstest::ReadHostFile(after + "/GAME-00000003.SAV"), "third");
    // Commit with the file still open: the generation takes its bytes now; later writes
    // through the handle stay staged.
    ASSERT_TRUE(Commit("SAVE_DATA").IsSuccess());
    ASSERT_TRUE(WriteFile(h, 0, "xxxxx", 5, WriteOption::MakeValue(0)).IsSuccess());
    CloseFile(h);
    EXPECT_EQ(fstest::ReadHostFile(LiveDir() + "/GAME-00000003.SAV"), "THIRD");
    Unmount("SAVE_DATA");
    EXPECT_EQ(GenerationCount(), 1);
    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/GAME-00000003.SAV"), "THIRD");
}

TEST_F(FsSave, LeftoversOfACrashAreDiscardedAtMount) {
    MakeSave("committed");
    std::string live = LiveDir();
    // What a crash may leave: a generation written but never pointed at, a staging tree,
    // a temporary and a pointer that never replaced "current".
    std::string orphan = UserDir() + "/gen-00000000000000ff";
    ASSERT_EQ(::mkdir(orphan.c_str(), 0755), 0);
    fstest::WriteHostFile(orphan + "/GAME-00000001.SAV", "torn");
    ASSERT_EQ(::mkdir((UserDir() + "/stage-99999-1").c_str(), 0755), 0);
    fstest::WriteHostFile(UserDir() + "/stage-99999-1/GAME-00000001.SAV", "staged");
    fstest::WriteHostFile(UserDir() + "/tmp-99999-2", "partial");
    ASSERT_EQ(::symlink("gen-00000000000000ff", (UserDir() + "/current.new").c_str()), 0);

    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    EXPECT_EQ(fstest::ReadAll("SAVE_DATA:/GAME-00000001.SAV"), "committed");
    EXPECT_EQ(LiveDir(), live);
    EXPECT_FALSE(fstest::HostExists(orphan));
    EXPECT_FALSE(fstest::HostExists(UserDir() + "/stage-99999-1"));
    EXPECT_FALSE(fstest::HostExists(UserDir() + "/tmp-99999-2"));
    EXPECT_FALSE(fstest::HostExists(UserDir() + "/current.new"));
    // The next commit still moves forward from the live generation.
    ASSERT_TRUE(fstest::WriteAll("SAVE_DATA:/GAME-00000001.SAV", "next").IsSuccess());
    ASSERT_TRUE(CommitSaveData("SAVE_DATA").IsSuccess());
    Unmount("SAVE_DATA");
    EXPECT_EQ(fstest::ReadHostFile(LiveDir() + "/GAME-00000001.SAV"), "next");
}

TEST_F(FsSave, DamagedPointerAndForeignLock) {
    MakeSave("x");
    // Another process holding the store: refused rather than racing it.
    int fd = ::open((UserDir() + "/lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Desc(MountSaveData("SAVE_DATA", fstest::TestUser)), ResultDescription_TargetLocked);
    ::close(fd);
    ASSERT_TRUE(MountSaveData("SAVE_DATA", fstest::TestUser).IsSuccess());
    Unmount("SAVE_DATA");

    // A pointer that names something other than a generation is not followed.
    std::string pointer = UserDir() + "/current";
    ASSERT_EQ(::unlink(pointer.c_str()), 0);
    ASSERT_EQ(::symlink("../../elsewhere", pointer.c_str()), 0);
    EXPECT_EQ(Desc(MountSaveData("SAVE_DATA", fstest::TestUser)), ResultDescription_DataCorrupted);
    EXPECT_EQ(Desc(EnsureSaveData(fstest::TestUser)), ResultDescription_DataCorrupted);
    EXPECT_FALSE(IsMounted("SAVE_DATA"));
}

TEST_F(FsSave, DefaultRootFollowsXdgThenHome) {
    nn::host::Options().saveDir.clear();
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    struct Case {
        const char* xdg; // null: unset
        std::string expected;
    } cases[] = {
        {"XDG", base + "/xdg/kivo/save/0123456789abcdef0000000000000042"},
        {nullptr, base + "/home/.local/share/kivo/save/0123456789abcdef0000000000000042"},
        {"relative/ignored", base + "/home/.local/share/kivo/save/0123456789abcdef0000000000000042"},
    };
    ::setenv("HOME", (base + "/home").c_str(), 1);
    for (const Case& c : cases) {
        if (c.xdg == nullptr) {
            ::unsetenv("XDG_DATA_HOME");
        } else if (std::string(c.xdg) == "XDG") {
            ::setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
        } else {
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        }
        EXPECT_TRUE(EnsureSaveData(fstest::TestUser).IsSuccess());
        EXPECT_TRUE(fstest::HostExists(c.expected + "/current")) << c.expected;
    }
    if (oldXdg)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace
