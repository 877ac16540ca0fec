#pragma once
// A temporary content directory written by the writers, a file layer over it with real
// threads, and host files that count their reads and can hold the read thread at a gate.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "kivo/platform/FileSystem.h"
#include "kivo/platform/HostFiles.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "nn/host/HostOptions.h"
#include "ov/memory/Memory.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/FileTableWriter.h"
#include "writers/Lz4Writer.h"
#include "writers/ZipWriter.h"

namespace filelayer_test {

using Kivo::Platform::FileDesc;
using Kivo::Platform::FileSystem;

inline std::vector<u8> Pattern(std::size_t n, u32 seed) {
    std::vector<u8> out(n);
    u32 x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Runs of repeated bytes so deflate and LZ4 have something to pack.
        out[i] = static_cast<u8>((x >> 24) % 7 == 0 ? (x >> 16) : (i / 16));
    }
    return out;
}

// Host files whose reads are counted per path; a gated path holds its reader until opened.
class CountingFiles : public Kivo::Platform::HostFileManager {
public:
    class File : public Kivo::Platform::HostFile {
    public:
        File(CountingFiles* owner, const Ov::String& path, int fd) : HostFile(path, fd), owner(owner) {}
        bool read(void* buffer, u64 size) override {
            owner->NoteRead(path.c_str());
            return HostFile::read(buffer, size);
        }
        CountingFiles* owner;
    };

    std::shared_ptr<Ov::IO::File> open(const Ov::String& path, u32 mode) override {
        if (mode != Ov::IO::FileOpenMode_Read) return nullptr;
        const int fd = ::open(Kivo::Platform::HostPathOf(path.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        return std::make_shared<File>(this, path, fd);
    }

    void NoteRead(const std::string& path) {
        std::unique_lock<std::mutex> guard(lock);
        order.push_back(path.substr(path.rfind('/') + 1));
        ++reads[order.back()];
        if (gated && order.back() == gateName) {
            atGate = true;
            changed.notify_all();
            changed.wait(guard, [this] { return !gated; });
        }
    }
    // Holds the next read of `name` until Open().
    void Close(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        gateName = name;
        gated = true;
        atGate = false;
    }
    void WaitAtGate() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return atGate; });
    }
    void Open() {
        std::lock_guard<std::mutex> guard(lock);
        gated = false;
        changed.notify_all();
    }
    int Reads(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        return reads[name];
    }
    std::vector<std::string> Order() {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, int> reads;
    std::vector<std::string> order;
    std::string gateName;
    bool gated = false;
    bool atGate = false;
};

// Content directory: files written under `dir` and the table listing them.
class FileLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }

    void SetUp() override {
        char pattern[] = "/tmp/kivo-filelayer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        nn::host::Options().dataDir = dir;
        Kivo::Platform::SetDataRoot("rom:/");
        FileSystem::SetFileManager(&files);
    }

    void TearDown() override {
        DestroyLayer();
        FileSystem::SetFileManager(nullptr);
        nn::host::Options().dataDir.clear();
        std::filesystem::remove_all(dir);
    }

    void Write(const std::string& name, const std::vector<u8>& bytes) {
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Writes the file and returns its table element (its size as written unless given).
    kivo::tools::FileTableElement Add(const std::string& name, const std::vector<u8>& bytes, i32 size = -1) {
        Write(name, bytes);
        return {name, size >= 0 ? size : static_cast<i32>(bytes.size())};
    }

    void WriteTable(const std::vector<kivo::tools::FileTableFile>& table, const std::string& prefix = "") {
        Write(prefix + "FileTable.bin", kivo::tools::WriteFileTable(table));
    }

    FileSystem* MakeLayer() {
        void* block = Ov::Memory::Allocate(sizeof(FileSystem), 16, Ov::Memory::MS_FILESYSTEM,
                                           "Kivo/Platform/Common/File/FileSystem", 95);
        EXPECT_NE(block, nullptr);
        fs = ::new (block) FileSystem();
        return fs;
    }

    FileSystem* MountLayer() {
        MakeLayer();
        EXPECT_GE(fs->MountFileTable(nullptr), 0) << fs->LastError();
        return fs;
    }

    void DestroyLayer() {
        if (fs == nullptr) return;
        Kivo::Platform::DestroyFileSystem();
        fs = nullptr;
    }

    // Runs the per-frame update until the request ends.
    static void UpdateUntilFinished(FileSystem* layer, FileDesc* desc) {
        for (int i = 0; i < 5000 && !desc->IsFinished(); ++i) {
            layer->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        layer->Update();
    }

    Ov::Threading::Kesto::KestoThreadManager threads;
    CountingFiles files;
    std::string dir;
    FileSystem* fs = nullptr;
};

} // namespace filelayer_test
