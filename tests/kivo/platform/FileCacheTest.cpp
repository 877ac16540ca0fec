#include "kivo/platform/FileCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "FileLayerTestSupport.h"

namespace {

using namespace filelayer_test;
using Kivo::Platform::CacheSlot;
using Kivo::Platform::FileCache;
using kivo::tools::FileTableFile;

class FileCacheTest : public FileLayerTest {
protected:
    // File 40: forty small raw files, 64 bytes each, and one of 300 bytes at index 40; index 41
    // a zip entry that decodes to 300 bytes, 42 one that decodes to 64, 43 a file that is missing.
    void SetUp() override {
        FileLayerTest::SetUp();
        FileTableFile f;
        f.fileId = 40;
        kivo::tools::FileTableRange r{0, 5, {}};
        for (int i = 0; i < 40; ++i)
            r.elements.push_back(Add("c/" + std::to_string(i) + ".bin", Pattern(64, i)));
        r.elements.push_back(Add("c/big.bin", Pattern(300, 99)));
        r.elements.push_back(Add("c/bigzip.bin", kivo::tools::scrambledZipLocalEntry(Pattern(300, 41), kivo::tools::ZipMethod::Deflate)));
        r.elements.push_back(Add("c/smallzip.bin", kivo::tools::scrambledZipLocalEntry(Pattern(64, 42), kivo::tools::ZipMethod::Deflate)));
        r.elements.push_back({"c/missing.bin", 64});
        f.ranges.push_back(r);
        WriteTable({f});
        MountLayer();
    }

    int Count(u32 state) {
        std::lock_guard<std::mutex> guard(fs->cache.mutex);
        int n = 0;
        for (FileCache::Slot& s : fs->cache.slots)
            n += s.state.load() == state ? 1 : 0;
        return n;
    }
    u64 Inserts() {
        std::lock_guard<std::mutex> guard(fs->cache.mutex);
        return fs->cache.insertCalls;
    }
    void WaitForCache(u64 inserts, int loaded) {
        for (int i = 0; i < 5000 && (Inserts() < inserts || Count(FileCache::SlotLoaded) != loaded); ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fs->Update();
    }
    int FreeRequests() {
        int n = 0;
        for (FileDesc& d : fs->requests)
            n += d.state.load() == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(FileCacheTest, AFullCacheKeepsYoungCopiesAndReusesTheFirstSlotOnceTheyAreOld) {
    for (u16 i = 0; i < 32; ++i)
        ASSERT_TRUE(fs->Prefetch(40, i));
    WaitForCache(32, 32);
    ASSERT_EQ(Count(FileCache::SlotLoaded), 32);

    // Every copy is young: the next prefetch is dropped and nothing is evicted.
    ASSERT_TRUE(fs->Prefetch(40, 32));
    WaitForCache(33, 32);
    EXPECT_EQ(fs->cache.noFreeSlot, 1u);
    EXPECT_EQ(Count(FileCache::SlotLoaded), 32);

    // A hundred prefetch ticks later every copy is old: all are evicted, the first slot taken.
    {
        std::lock_guard<std::mutex> guard(fs->cache.mutex);
        fs->cache.tick += FileCache::OldAge;
    }
    ASSERT_TRUE(fs->Prefetch(40, 33));
    WaitForCache(34, 1);
    EXPECT_EQ(Count(FileCache::SlotLoaded), 1);
    std::lock_guard<std::mutex> guard(fs->cache.mutex);
    EXPECT_EQ(fs->cache.slots[0].key, (40ull << 16) | 33u);
    EXPECT_EQ(fs->cache.slots[0].state.load(), FileCache::SlotLoaded);
}

TEST_F(FileCacheTest, CacheSlotLoadsIntoTheOldestFreeEntryAndAnswersItsBuffer) {
    std::vector<u8> a(128), b(128);
    CacheSlot::Entry entries[2];
    entries[0] = {nullptr, a.data(), 128, 0, 5, 0};
    entries[1] = {nullptr, b.data(), 128, 0, 0, 0};
    CacheSlot cache;
    cache.entries = entries;
    cache.entryCount = 2;
    cache.clock = 10;

    EXPECT_EQ(cache.Request(40, 7, 0), nullptr);
    EXPECT_EQ(entries[1].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoading)); // age 10 beats 5
    ASSERT_NE(entries[1].desc, nullptr);
    UpdateUntilFinished(fs, entries[1].desc);
    EXPECT_EQ(entries[1].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoaded));
    EXPECT_EQ(entries[1].desc, nullptr);
    EXPECT_EQ(cache.Request(40, 7, 0), b.data());
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 64), Pattern(64, 7));
    EXPECT_EQ(FreeRequests(), FileSystem::RequestCount);

    // Entries younger than three ticks start nothing; neither does a file larger than a buffer.
    entries[0].lastUse = 9;
    entries[1].lastUse = 9;
    EXPECT_EQ(cache.Request(40, 8, 0), nullptr);
    EXPECT_EQ(FreeRequests(), FileSystem::RequestCount);
    cache.clock = 100;
    EXPECT_EQ(cache.Request(40, 40, 0), nullptr);
    EXPECT_EQ(entries[0].flags, 0u);
    EXPECT_EQ(FreeRequests(), FileSystem::RequestCount);
}

TEST_F(FileCacheTest, ACancelledCacheSlotLoadLeavesItsEntryFree) {
    std::vector<u8> a(128), b(128), held(64);
    CacheSlot::Entry entries[2];
    entries[0] = {nullptr, a.data(), 128, 0, 0, 0};
    entries[1] = {nullptr, b.data(), 128, 0, 0, 0};
    CacheSlot cache;
    cache.entries = entries;
    cache.entryCount = 2;
    cache.clock = 10;
    cache.channel = 1;
    fs->channelLimit[1] = 1;
    // With the read thread held, the second load on channel 1 pushes the first out.
    files.Close("0.bin");
    FileDesc* busy = fs->Read(40, 0, 32);
    busy->StartRead(held.data(), 64);
    files.WaitAtGate();
    EXPECT_EQ(cache.Request(40, 1, 0), nullptr);
    EXPECT_EQ(cache.Request(40, 2, 0), nullptr);
    fs->Update();
    EXPECT_EQ(entries[0].flags, 0u);
    EXPECT_EQ(entries[0].desc, nullptr);
    EXPECT_EQ(entries[1].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoading));
    files.Open();
    UpdateUntilFinished(fs, busy);
    busy->Release();
    for (int i = 0; i < 5000 && entries[1].desc != nullptr; ++i) {
        fs->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(entries[1].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoaded));
}

// One slot over the real file layer: Init's block, then requests answered frame by frame.
class CacheSlotTest : public FileCacheTest {
protected:
    void TearDown() override {
        slot.Release();
        FileCacheTest::TearDown();
    }
    // Frames of the owner: clock step and the file layer's completions, until `done`.
    template <class Done>
    void RunUntil(Done done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            fs->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void* Loaded(u16 index, int format = 0) {
        void* answer = nullptr;
        RunUntil([&] { return (answer = slot.Request(40, index, format)) != nullptr; });
        return answer;
    }
    CacheSlot slot;
};

TEST_F(CacheSlotTest, InitLaysOutOneBlockAndTheEntriesFillInTableOrderThenTheOldestGoes) {
    ASSERT_TRUE(slot.Init(Ov::Memory::MS_BG, 4, 100, 0));
    EXPECT_EQ(slot.entrySize, 128u);
    EXPECT_EQ(slot.clock, CacheSlot::StartClock);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(slot.entries[i].buffer, static_cast<u8*>(slot.block) + 128 * i);
        EXPECT_EQ(slot.entries[i].lastUse, 0u);
    }
    EXPECT_EQ(static_cast<void*>(slot.entries), static_cast<u8*>(slot.block) + 4 * 128); // the table after the buffers
    EXPECT_FALSE(slot.Init(Ov::Memory::MS_BG, 2, 64, 0)) << "a held block is never leaked";

    for (u16 i = 0; i < 4; ++i) {
        EXPECT_EQ(Loaded(i), slot.entries[i].buffer);
        slot.clock += 1;
    }
    // Files 1-3 stay in use; file 0, asked for longest ago, gives its entry to a fifth once it is
    // three frames old.
    slot.clock += 3;
    for (u16 i = 1; i < 4; ++i) ASSERT_NE(slot.Request(40, i, 0), nullptr);
    EXPECT_EQ(Loaded(4), slot.entries[0].buffer);
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(slot.entries[0].buffer), static_cast<u8*>(slot.entries[0].buffer) + 64), Pattern(64, 4));
    EXPECT_EQ(slot.entries[0].fileCode, (40u << 16) | 4u);

    // Every entry asked for in the last two frames: two new codes in one frame start nothing.
    for (u16 i = 1; i < 5; ++i) ASSERT_NE(slot.Request(40, i, 0), nullptr);
    slot.clock += 2;
    for (u16 i = 1; i < 5; ++i) ASSERT_NE(slot.Request(40, i, 0), nullptr);
    EXPECT_EQ(slot.Request(40, 9, 0), nullptr);
    EXPECT_EQ(slot.Request(40, 10, 0), nullptr);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(slot.entries[i].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoaded));
}

TEST_F(CacheSlotTest, ALoadingCodeAnswersNoneAndStaysYoungAndAFailedReadEmptiesItsEntry) {
    ASSERT_TRUE(slot.Init(Ov::Memory::MS_BG, 2, 128, 1));
    files.Close("smallzip.bin");
    EXPECT_EQ(slot.Request(40, 42), nullptr); // the slot's own format: decoded
    files.WaitAtGate();
    slot.clock += 50;
    EXPECT_EQ(slot.Request(40, 42), nullptr);
    EXPECT_EQ(slot.entries[0].lastUse, slot.clock);
    EXPECT_EQ(slot.entries[0].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoading));
    files.Open();
    void* answer = Loaded(42, 1);
    ASSERT_EQ(answer, slot.entries[0].buffer);
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(answer), static_cast<u8*>(answer) + 64), Pattern(64, 42));

    // The missing file's read fails: the entry empties, and the next request reads again.
    slot.clock += 10;
    EXPECT_EQ(slot.Request(40, 43, 0), nullptr);
    RunUntil([&] { return slot.entries[1].desc == nullptr; });
    EXPECT_EQ(slot.entries[1].flags, 0u);
    slot.clock += 20;
    EXPECT_NE(slot.Request(40, 42), nullptr); // keeps the loaded entry young
    EXPECT_EQ(slot.Request(40, 43, 0), nullptr);
    EXPECT_EQ(slot.entries[1].flags, u32(CacheSlot::EntryValid | CacheSlot::EntryLoading));
    RunUntil([&] { return slot.entries[1].desc == nullptr; });
    EXPECT_EQ(FreeRequests(), FileSystem::RequestCount);
}

TEST_F(CacheSlotTest, AFileThatDecodesPastAnEntryFailsWithoutWritingPastItsBuffer) {
    ASSERT_TRUE(slot.Init(Ov::Memory::MS_BG, 2, 128, 1));
    // A guard pattern over both buffers: the second entry's bytes must survive.
    std::memset(slot.block, 0xA5, 256);
    EXPECT_EQ(slot.Request(40, 41), nullptr);
    RunUntil([&] { return slot.entries[0].desc == nullptr; });
    EXPECT_EQ(slot.entries[0].flags, 0u);
    const u8* bytes = static_cast<const u8*>(slot.block);
    EXPECT_EQ(std::count(bytes, bytes + 256, 0xA5), 256);
    EXPECT_EQ(FreeRequests(), FileSystem::RequestCount);
}

TEST_F(CacheSlotTest, ReleaseWithAReadInFlightReturnsOnceThatReadIsDone) {
    ASSERT_TRUE(slot.Init(Ov::Memory::MS_BG, 2, 128, 0));
    files.Close("5.bin");
    EXPECT_EQ(slot.Request(40, 5, 0), nullptr);
    files.WaitAtGate();
    EXPECT_FALSE(slot.FreeBlock()) << "an early free waits for the read";
    // The read is let go a little later; the release runs its completion itself.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        files.Open();
    });
    const auto start = std::chrono::steady_clock::now();
    slot.Release();
    const auto waited = std::chrono::steady_clock::now() - start;
    opener.join();
    EXPECT_EQ(slot.block, nullptr);
    EXPECT_EQ(slot.entries, nullptr);
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_EQ(FreeRequests(), FileSystem::RequestCount);
    // Made again with what Init stored.
    ASSERT_TRUE(slot.Recreate());
    EXPECT_EQ(slot.entryCount, 2u);
    EXPECT_EQ(slot.entrySize, 128u);
    EXPECT_EQ(slot.clock, CacheSlot::StartClock);
}

} // namespace
