#pragma once
// Fixtures of the save-data tests: a registered pool over its own block, a temporary save
// storage behind nn::fs, and raw file access to the host user's save data.
#include "support/RegisteredPool.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/Types.h"
#include "ks/memory/MemoryPool.h"
#include "nn/account/Account.h"
#include "nn/fs/FileSystem.h"
#include "nn/fs/FsInternal.h"
#include "nn/host/HostOptions.h"
#include "nn/time/Time.h"
#include "ks/util/LittleEndian.h"

namespace savedatatest {

class TestPool : public kivo::test::RegisteredPool {
public:
    explicit TestPool(u64 size = 2u << 20, const char* name = "savedata-test") : RegisteredPool(size, name) {}
};

inline nn::account::Uid HostUser() {
    return nn::account::host::UidFromName(nn::account::host::GetLoginName());
}

// A fresh save root per test; the account hooks back at their defaults.
class SaveStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kivo-savedata-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        nn::host::Options().saveDir = base + "/save";
        nn::time::Initialize();
        nn::account::host::SetPreselectedUserAvailable(true);
        nn::account::host::SetUserSelectorCancelled(false);
    }
    void TearDown() override {
        nn::account::host::SetPreselectedUserAvailable(true);
        nn::account::host::SetUserSelectorCancelled(false);
        for (const char* name : {MountName, RawMount})
            nn::fs::Unmount(name);
        nn::time::Finalize();
        nn::fs::detail::RemoveTree(base);
        nn::host::Options().saveDir.clear();
    }

    static std::string path(const char* mount, const char* file) { return std::string(mount) + ":/" + file; }

    // Writes the file into the user's committed save data, replacing what was there.
    static void writeRaw(const char* file, const std::vector<u8>& bytes) {
        ASSERT_TRUE(nn::fs::EnsureSaveData(HostUser()).IsSuccess());
        ASSERT_TRUE(nn::fs::MountSaveData(RawMount, HostUser()).IsSuccess());
        const std::string p = path(RawMount, file);
        nn::fs::DirectoryEntryType type;
        if (nn::fs::GetEntryType(&type, p.c_str()).IsSuccess()) {
            ASSERT_TRUE(nn::fs::DeleteFile(p.c_str()).IsSuccess());
        }
        ASSERT_TRUE(nn::fs::CreateFile(p.c_str(), static_cast<i64>(bytes.size())).IsSuccess());
        nn::fs::FileHandle h;
        ASSERT_TRUE(nn::fs::OpenFile(&h, p.c_str(), nn::fs::OpenMode_Write).IsSuccess());
        if (!bytes.empty()) {
            ASSERT_TRUE(
                nn::fs::WriteFile(h, 0, bytes.data(), bytes.size(), nn::fs::WriteOption::MakeValue(0)).IsSuccess());
        }
        nn::fs::CloseFile(h);
        ASSERT_TRUE(nn::fs::CommitSaveData(RawMount).IsSuccess());
        nn::fs::Unmount(RawMount);
    }

    // The committed file's bytes; false when it does not exist.
    static bool readRaw(const char* file, std::vector<u8>* out) {
        if (nn::fs::MountSaveData(RawMount, HostUser()).IsFailure()) return false;
        const std::string p = path(RawMount, file);
        nn::fs::FileHandle h;
        bool ok = nn::fs::OpenFile(&h, p.c_str(), nn::fs::OpenMode_Read).IsSuccess();
        if (ok) {
            i64 size = 0;
            nn::fs::GetFileSize(&size, h);
            out->assign(static_cast<std::size_t>(size), 0);
            ok = size == 0 || nn::fs::ReadFile(h, 0, out->data(), out->size()).IsSuccess();
            nn::fs::CloseFile(h);
        }
        nn::fs::Unmount(RawMount);
        return ok;
    }

    static constexpr const char* MountName = "kssv";
    static constexpr const char* RawMount = "raw";
    std::string base;
};

inline std::vector<u8> Pattern(u32 size, u32 seed) {
    std::vector<u8> v(size);
    u32 x = seed * 2654435761u + 1;
    for (u8& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    return v;
}

} // namespace savedatatest
