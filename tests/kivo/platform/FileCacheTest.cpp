#include "kivo/platform/FileCache.h"

#include <gtest/gtest.h>

#include "FileLayerTestSupport.h"

namespace {

using namespace filelayer_test;
using Kivo::Platform::CacheSlot;
using Kivo::Platform::FileCache;
using kivo::tools::FileTableFile;

class FileCacheTest : public FileLayerTest {
protected:
    // File 40: forty small raw files, 64 bytes each, and one of 300 bytes at index 40.
    void SetUp() override {
        FileLayerTest::SetUp();
        FileTableFile f;
        f.fileId = 40;
        kivo::tools::FileTableRange r{0, 5, {}};
        for (int i = 0; i < 40; ++i)
            r.elements.push_back(Add("c/" + std::to_string(i) + ".bin", Pattern(64, i)));
        r.elements.push_back(Add("c/big.bin", Pattern(300, 99)));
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

} // namespace
