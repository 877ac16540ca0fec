#include "GameMainTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "nn/host/HostOptions.h"
#include "writers/FileTableWriter.h"

namespace gamemain_test {

namespace {

RecordingAllocator* g_recorder = nullptr;

void* RecordAllocate(u64 size, u64 alignment, Ov::Memory::MemorySpaces area, const char* tag, int line) {
    g_recorder->records.push_back({area, tag != nullptr ? tag : "", line, alignment});
    ++g_recorder->liveBlocks;
    const u64 a = alignment < 16 ? 16 : alignment;
    void* block = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (block != nullptr) g_recorder->live[block] = (tag != nullptr ? tag : "") + (":" + std::to_string(line));
    return block;
}

void RecordFree(void* block) {
    if (block == nullptr) return;
    --g_recorder->liveBlocks;
    auto it = g_recorder->live.find(block);
    if (it != g_recorder->live.end()) {
        g_recorder->freed.push_back(it->second);
        g_recorder->live.erase(it);
    }
    std::free(block);
}

const Kivo::Application::GameMainAllocator g_recording{RecordAllocate, RecordFree};

std::string g_contentDir;

// The game main mounts the file table from the content directory, so every test process gets
// one; the memory areas come up once per process.
class GameMainEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_contentDir = (std::filesystem::temp_directory_path() / ("kivo-gamemain-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(g_contentDir);
        ASSERT_TRUE(kivo::tools::WriteFileTableFile(g_contentDir + "/FileTable.bin", kivo::tools::WriteEmptyFileTable()));
        nn::host::Options().dataDir = g_contentDir;
        // A death test's process ends by exit and never reaches TearDown.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_contentDir, ec);
        });
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(g_contentDir, ec);
    }
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new GameMainEnvironment);

int g_tempCounter = 0;

} // namespace

RecordingAllocator::RecordingAllocator() {
    g_recorder = this;
    Kivo::Application::SetGameMainAllocator(&g_recording);
}

RecordingAllocator::~RecordingAllocator() {
    Kivo::Application::SetGameMainAllocator(nullptr);
    g_recorder = nullptr;
}

TempDir::TempDir() {
    dir = (std::filesystem::temp_directory_path() /
           ("kivo-gamemain-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++g_tempCounter)))
              .string();
    std::filesystem::create_directories(dir);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void EnsureMemoryAreas() {
    // After every environment's set-up, so a process whose own environment set them up keeps them.
    // Asked of the memory system, not the area table: touching the table first would build it
    // ahead of the pool registry and reverse their order of destruction at exit.
    if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
}

const std::string& ContentDir() {
    return g_contentDir;
}

} // namespace gamemain_test
