// The common pack read at start-up and the map load spread over frames: its states, the work
// on background-task slot 1 and the layers it sets up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kivo/application/background/BgLayers.h"
#include "kivo/application/background/BgManager.h"
#include "kivo/application/core/BackgroundTask.h"
#include "kivo/platform/GameFileRead.h"
#include "ov/threading/KestoThreadManager.h"
#include "writers/MapFileWriter.h"
#include "writers/ZipWriter.h"

using namespace Kivo::Application;
using Bytes = std::vector<u8>;

namespace {

std::map<std::pair<u16, u16>, Bytes> g_files;
std::map<std::string, Bytes> g_namedFiles;
std::vector<Kivo::Platform::GameFileRequest> g_reads;
std::vector<std::string> g_namedReads;
std::atomic<bool> g_readOffMainThread{false};
std::thread::id g_mainThread;

bool Deliver(const Bytes& bytes, Kivo::Platform::GameFileAllocate allocate, Kivo::Platform::GameFileReceive receive,
             void* user) {
    void* dst = allocate(bytes.size(), user);
    if (dst == nullptr) return false;
    std::memcpy(dst, bytes.data(), bytes.size());
    receive(dst, bytes.size(), user);
    return true;
}

bool IdReader(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
              Kivo::Platform::GameFileReceive receive, void* user) {
    g_reads.push_back(r);
    const auto it = g_files.find({r.fileId, r.index});
    return it != g_files.end() && Deliver(it->second, allocate, receive, user);
}

bool NameReader(const char* name, u32, Kivo::Platform::GameFileAllocate allocate,
                Kivo::Platform::GameFileReceive receive, void* user) {
    g_namedReads.push_back(name);
    if (std::this_thread::get_id() != g_mainThread) g_readOffMainThread = true;
    const auto it = g_namedFiles.find(name);
    return it != g_namedFiles.end() && Deliver(it->second, allocate, receive, user);
}

// A 16 x 12 map, flat at height 2.
Bytes MapFile() {
    kivo::tools::MapFileSpec spec;
    spec.width = 16;
    spec.depth = 12;
    spec.cells.resize(16 * 12);
    for (auto& c : spec.cells)
        c.height = 2;
    spec.kinds.resize(1);
    return kivo::tools::zipLocalEntry(kivo::tools::mapFile(spec), kivo::tools::ZipMethod::Deflate);
}

// The common pack: block 206 with a row per map row, row r naming `extra[r]` in file 150.
Bytes CommonPack(const std::vector<i32>& extra) {
    std::vector<Bytes> rows;
    for (i32 e : extra) {
        Bytes row(BgMapParamsRowSize, 0);
        ks::util::storeLE32(row.data(), static_cast<u32>(e));
        rows.push_back(row);
    }
    return kivo::tools::bgBlockContainer({{BgMapParamsTag, kivo::tools::bgTableBlock(BgMapParamsRowSize, rows)}});
}

const BgMapFileRow kRows[] = {
    {1, 0.0f, "flat.map"}, {2, 0.0f, "flat.map"}, {3, 0.0f, "missing.map"}, {4, 0.0f, nullptr}};

class BgLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetBgLoadState();
        g_files.clear();
        g_namedFiles.clear();
        g_reads.clear();
        g_namedReads.clear();
        g_readOffMainThread = false;
        g_mainThread = std::this_thread::get_id();
        Kivo::Platform::SetGameFileReader(IdReader);
        Kivo::Platform::SetNamedGameFileReader(NameReader);
        ASSERT_TRUE(CreateBackgroundTasks());
        g_bgMapFileTable = {kRows, static_cast<u32>(std::size(kRows))};
        g_namedFiles["flat.map"] = MapFile();
        g_files[{100, 999}] = CommonPack({0, 42, 0, 0});
        g_files[{150, 42}] = Bytes{9, 9, 9};
        g_bgMapRenderer = &layers;
        g_bgMapService = &layers;
    }
    void TearDown() override {
        ResetBgLoadState(); // joins slot 1
        g_bgMapRenderer = nullptr;
        g_bgMapService = nullptr;
        g_bgMapFileTable = {};
        DestroyBackgroundTasks();
        Kivo::Platform::SetGameFileReader(nullptr);
        Kivo::Platform::SetNamedGameFileReader(nullptr);
    }
    // Polls until the load ends; answers the states it went through, in order, without repeats.
    std::vector<int> PollToEnd() {
        std::vector<int> seen;
        for (int i = 0; i < 5000; ++i) {
            const int s = BgManager::LoadUpdate();
            if (seen.empty() || seen.back() != s) seen.push_back(s);
            if (s == BgManager::LoadDone || s == BgManager::LoadFailed) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return seen;
    }
    Ov::Threading::Kesto::KestoThreadManager threads;
    BgLayers layers;
};

TEST_F(BgLoadTest, CommonDataIsReadFromFile100Index999) {
    ASSERT_TRUE(BgManager::LoadBgCommonData());
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].fileId, 100);
    EXPECT_EQ(g_reads[0].index, 999);
    EXPECT_EQ(g_reads[0].flags, 32u);
    ASSERT_NE(g_bgLoadState.commonData, nullptr);
    EXPECT_EQ(g_bgLoadState.commonData->size, (g_files[{100, 999}].size()));

    // A missing pack is reported and taken as empty: maps still load with their defaults.
    ResetBgLoadState();
    g_files.clear();
    EXPECT_FALSE(BgManager::LoadBgCommonData());
    EXPECT_EQ(g_bgLoadState.commonData, nullptr);
    EXPECT_EQ(BgManager::LoadMap(1, 0, false), 0);
}

TEST_F(BgLoadTest, SpreadLoadReadsAndDecodesOnSlotOneThenSetsUpTheMap) {
    ASSERT_TRUE(BgManager::LoadBgCommonData());
    g_reads.clear();
    BgManager::RequestLoad(1, 0);
    g_bgLoadState.pendingLoads = 1;
    EXPECT_FALSE(BgManager::IsBgLoadDone()) << "the first poll only starts the read";
    const std::vector<int> states = PollToEnd();
    EXPECT_EQ(states, (std::vector<int>{3, 4, 6}));
    EXPECT_TRUE(g_readOffMainThread);
    EXPECT_TRUE(g_reads.empty()) << "a row naming no extra texture never reads file 150";
    // Ended: further polls do no work.
    const size_t reads = g_namedReads.size();
    EXPECT_EQ(BgManager::LoadUpdate(), 6);
    EXPECT_TRUE(BgManager::IsBgLoadDone());
    EXPECT_EQ(g_bgLoadState.pendingLoads, 0);
    EXPECT_EQ(g_namedReads.size(), reads);

    EXPECT_EQ(BgManager::SetUpMap(true), 0);
    EXPECT_EQ(layers.slots[0].width, 16);
    EXPECT_EQ(layers.slots[0].depth, 12);
    EXPECT_EQ(BgManager::SetUpMap(true), 1);
    EXPECT_EQ(BgManager::SetUpMap(true), -1) << "a third layer without a release";
    // Both slots filled: a further load is refused before anything is read.
    BgManager::RequestLoad(1, 0);
    EXPECT_EQ(PollToEnd(), (std::vector<int>{7}));
    EXPECT_EQ(g_namedReads.size(), reads);
    EXPECT_EQ(BgManager::LoadMap(1, 0, false), -1);

    BgManager::ReleaseAll(0);
    EXPECT_EQ(layers.layerCount, 0);
    EXPECT_FALSE(layers.slots[0].loaded);
    EXPECT_EQ(BgManager::LoadMap(1, 0, false), 0);
}

TEST_F(BgLoadTest, AnExtraTextureAddsItsReadAndFailuresEndInStateSeven) {
    ASSERT_TRUE(BgManager::LoadBgCommonData());
    g_reads.clear();
    BgManager::RequestLoad(2, 0); // row 1 names entry 42 of file 150
    EXPECT_EQ(PollToEnd(), (std::vector<int>{3, 4, 5, 6}));
    ASSERT_EQ(g_reads.size(), 1u);
    EXPECT_EQ(g_reads[0].fileId, 150);
    EXPECT_EQ(g_reads[0].index, 42);

    for (int map : {3, 4, 99}) { // a missing file, a row without a name, an unknown id's row 0
        SCOPED_TRACE(map);
        BgManager::ReleaseAll(0);
        BgManager::RequestLoad(map, 0);
        g_bgLoadState.pendingLoads = 1;
        const std::vector<int> states = PollToEnd();
        if (map == 99) {
            EXPECT_EQ(states.back(), 6) << "an unknown id falls back to row 0";
            continue;
        }
        EXPECT_EQ(states.back(), 7);
        EXPECT_EQ(BgManager::LoadUpdate(), 7);
        // The failed load reads as done; its caller learns of the failure from LoadUpdate.
        EXPECT_TRUE(BgManager::IsBgLoadDone());
        EXPECT_EQ(g_bgLoadState.pendingLoads, 0);
    }
}

} // namespace
