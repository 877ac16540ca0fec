#pragma once
// A temporary content and save directory for file-system tests, with "rom" mounted.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nn/fs/FileSystem.h"
#include "nn/fs/FsInternal.h"
#include "nn/host/HostOptions.h"

namespace fstest {

constexpr nn::account::Uid TestUser = {{0x0123456789abcdefull, 0x42}};

inline void WriteHostFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool HostExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class TempDirs : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-fs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        data = base + "/data";
        save = base + "/save";
        ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
        nn::host::Options().dataDir = data;
        nn::host::Options().saveDir = save;
        std::size_t size = 0;
        ASSERT_TRUE(nn::fs::QueryMountRomCacheSize(&size).IsSuccess());
        cache.resize(size);
        ASSERT_TRUE(nn::fs::MountRom("rom", cache.data(), cache.size()).IsSuccess());
    }
    void TearDown() override {
        for (const char* name : {"rom", "SAVE_DATA", "second", "third"})
            nn::fs::Unmount(name);
        nn::fs::detail::RemoveTree(base);
        nn::host::Options().dataDir.clear();
        nn::host::Options().saveDir.clear();
    }

    // The user's directory inside the save root.
    std::string UserDir() const { return save + "/0123456789abcdef0000000000000042"; }
    std::string LiveDir() const {
        char target[64] = {};
        ssize_t n = ::readlink((UserDir() + "/current").c_str(), target, sizeof(target) - 1);
        return n > 0 ? UserDir() + "/" + target : std::string();
    }

    std::string base, data, save;
    std::vector<char> cache;
};

// Whole-file read through nn::fs; "<missing>" when it cannot be opened.
inline std::string ReadAll(const char* path) {
    nn::fs::FileHandle h;
    if (nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Read).IsFailure()) return "<missing>";
    i64 size = 0;
    nn::fs::GetFileSize(&size, h);
    std::string out(static_cast<std::size_t>(size), '\0');
    nn::Result r = nn::fs::ReadFile(h, 0, out.data(), out.size());
    nn::fs::CloseFile(h);
    return r.IsSuccess() ? out : "<unreadable>";
}

// Creates (or replaces) a file through nn::fs with the contents.
inline nn::Result WriteAll(const char* path, const std::string& contents) {
    nn::fs::DirectoryEntryType type;
    if (nn::fs::GetEntryType(&type, path).IsSuccess()) {
        nn::Result r = nn::fs::DeleteFile(path);
        if (r.IsFailure()) return r;
    }
    nn::Result r = nn::fs::CreateFile(path, static_cast<i64>(contents.size()));
    if (r.IsFailure()) return r;
    nn::fs::FileHandle h;
    r = nn::fs::OpenFile(&h, path, nn::fs::OpenMode_Write);
    if (r.IsFailure()) return r;
    r = nn::fs::WriteFile(h, 0, contents.data(), contents.size(),
                          nn::fs::WriteOption::MakeValue(nn::fs::WriteOptionFlag_Flush));
    nn::fs::CloseFile(h);
    return r;
}

inline int Desc(nn::Result r) {
    return r.IsSuccess() ? 0 : r.GetDescription();
}

} // namespace fstest
