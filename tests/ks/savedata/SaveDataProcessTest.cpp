#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ks/savedata/SaveDataProcess.h"
#include "ks/savedata/platform/SaveDataImplPlatform.h"
#include "ks/savedata/SaveDataTestSupport.h"

namespace ks::savedata {
namespace {

using savedatatest::Pattern;
using savedatatest::TestPool;

const SaveDataFileDesc kFile{"slot.dat", {'F', 'M', 'T', '1'}};

class SaveDataProcessTest : public savedatatest::SaveStorageTest {
protected:
    SaveDataProcessTest() : impl(SaveDataStorageParam{MountName, {0, 0}}) {}

    // Prepares and steps the process to its end; answers the result (the prepare failure's too).
    static u32 run(SaveDataProcessBase* p, u32* steps = nullptr) {
        u32 n = 0;
        if (p->prepare()) {
            while (!p->isDone() && n < 100) {
                p->step();
                ++n;
            }
        }
        if (steps != nullptr) *steps = n;
        EXPECT_FALSE(p->isMounted());
        EXPECT_FALSE(nn::fs::IsMounted(MountName));
        return p->getResult();
    }

    u32 save(const SaveDataFileDesc& file, const std::vector<u8>& data) {
        SaveDataProcessBase* p = impl.createSaveProcess(data.data(), data.size(), file, pool.get());
        EXPECT_NE(p, nullptr);
        const u32 r = run(p);
        p->releaseReference();
        return r;
    }

    // The load's result and, on success, the payload.
    u32 load(const SaveDataFileDesc& file, std::vector<u8>* payload = nullptr, bool* hasBody = nullptr) {
        SaveDataProcessBase* p = impl.createLoadProcess(file, pool.get());
        EXPECT_NE(p, nullptr);
        const u32 r = run(p);
        if (hasBody != nullptr) *hasBody = p->getBody() != nullptr;
        if (payload != nullptr && p->getBody() != nullptr && r == 0)
            payload->assign(p->getBody()->getPayload(), p->getBody()->getPayload() + p->getBody()->getPayloadSize());
        p->releaseReference();
        return r;
    }

    u32 removeFile(const SaveDataFileDesc& file) {
        SaveDataProcessBase* p = impl.createRemoveProcess(file, pool.get());
        const u32 r = run(p);
        p->releaseReference();
        return r;
    }

    TestPool pool;
    platform::SaveDataImplPlatform impl;
};

TEST(SaveDataResultMapTest, PlatformResultsMapToProcessResults) {
    struct Case {
        nn::Result platform;
        u32 expected;
    } cases[] = {
        {nn::ResultSuccess(), 0},
        {nn::fs::ResultPathNotFound(), 4},
        {nn::fs::ResultPathAlreadyExists(), 5},
        {nn::fs::ResultTargetLocked(), 13},
        {nn::fs::MakeResult(30), 9},
        {nn::fs::MakeResult(45), 9},
        {nn::fs::MakeResult(46), 1},
        {nn::fs::MakeResult(60), 1},
        {nn::fs::ResultDataCorrupted(), 1},
        // A failure of another module is still a failure.
        {nn::account::ResultCancelledByUser(), 1},
        {nn::Result(5, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform.GetInnerValueForDebug());
        EXPECT_EQ(mapPlatformResult(c.platform), c.expected);
    }
}

TEST_F(SaveDataProcessTest, SaveThenLoadRoundTrip) {
    const std::vector<u8> data = Pattern(3000, 1);
    u32 steps = 0;
    SaveDataProcessBase* p = impl.createSaveProcess(data.data(), data.size(), kFile, pool.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getReferenceCount(), 1);
    EXPECT_EQ(run(p, &steps), 0u);
    EXPECT_EQ(steps, 3u);
    p->releaseReference();

    // The committed file is the whole image.
    std::vector<u8> raw;
    ASSERT_TRUE(readRaw(kFile.fileName, &raw));
    ASSERT_EQ(raw.size(), 48u + data.size());
    EXPECT_EQ(std::memcmp(raw.data(), "KSSVFMT1", 8), 0);
    EXPECT_EQ(ks::util::loadLE32(&raw[8]), data.size());
    EXPECT_EQ(ks::util::loadLE32(&raw[12]), computeCrc16(data.data(), data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), raw.begin() + 48));

    std::vector<u8> back;
    EXPECT_EQ(load(kFile, &back), 0u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataProcessTest, SaveShrinksALargerFileAndGrowsASmallerOne) {
    writeRaw(kFile.fileName, std::vector<u8>(5000, 0xEE));
    const std::vector<u8> small = Pattern(100, 2);
    ASSERT_EQ(save(kFile, small), 0u);
    std::vector<u8> raw;
    ASSERT_TRUE(readRaw(kFile.fileName, &raw));
    EXPECT_EQ(raw.size(), 148u);
    std::vector<u8> back;
    EXPECT_EQ(load(kFile, &back), 0u);
    EXPECT_EQ(back, small);

    const std::vector<u8> large = Pattern(9000, 3);
    ASSERT_EQ(save(kFile, large), 0u);
    ASSERT_TRUE(readRaw(kFile.fileName, &raw));
    EXPECT_EQ(raw.size(), 9048u);
    EXPECT_EQ(load(kFile, &back), 0u);
    EXPECT_EQ(back, large);
}

TEST_F(SaveDataProcessTest, LoadResultsForMissingDamagedAndForeignFiles) {
    const std::vector<u8> data = Pattern(64, 4);
    ASSERT_EQ(save(kFile, data), 0u);
    std::vector<u8> good;
    ASSERT_TRUE(readRaw(kFile.fileName, &good));

    auto with = [&](auto change) {
        std::vector<u8> v = good;
        change(v);
        return v;
    };
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 expected;
    } cases[] = {
        {"intact", good, 0},
        {"payload changed", with([](std::vector<u8>& v) { v[60] ^= 1; }), 3},
        {"payload changed, CRC field 0", with([](std::vector<u8>& v) { v[60] ^= 1, ks::util::storeLE32(&v[12], 0); }),
         0},
        {"another magic", with([](std::vector<u8>& v) { v[3] = 'W'; }), 3},
        {"another format", with([](std::vector<u8>& v) { v[7] = '9'; }), 2},
        {"size beyond the file",
         with([](std::vector<u8>& v) { ks::util::storeLE32(&v[8], 0x7FFFFFFF), ks::util::storeLE32(&v[12], 0); }), 3},
        {"truncated header", std::vector<u8>(good.begin(), good.begin() + 20), 3},
        {"empty file", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(kFile.fileName, c.bytes);
        bool hasBody = false;
        EXPECT_EQ(load(kFile, nullptr, &hasBody), c.expected);
        // A body that fails its checks stays with the process.
        EXPECT_TRUE(hasBody);
    }

    bool hasBody = true;
    EXPECT_EQ(load(SaveDataFileDesc{"absent.dat", {'F', 'M', 'T', '1'}}, nullptr, &hasBody), 4u);
    EXPECT_FALSE(hasBody);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataProcessTest, ProcessesOnStorageThatWasNeverCreated) {
    bool hasBody = true;
    EXPECT_EQ(load(kFile, nullptr, &hasBody), 4u);
    EXPECT_FALSE(hasBody);
    EXPECT_EQ(removeFile(kFile), 0u);
    SaveDataProcessBase* exist = impl.createExistProcess(kFile, pool.get());
    EXPECT_EQ(run(exist), 4u);
    exist->releaseReference();
    // A save creates the user's save data; afterwards it exists.
    ASSERT_EQ(save(kFile, Pattern(10, 5)), 0u);
    exist = impl.createExistProcess(kFile, pool.get());
    u32 steps = 0;
    EXPECT_EQ(run(exist, &steps), 0u);
    EXPECT_EQ(steps, 3u);
    EXPECT_EQ(exist->getState(), 5u);
    exist->releaseReference();
}

TEST_F(SaveDataProcessTest, RemoveDeletesAndToleratesMissingFiles) {
    ASSERT_EQ(save(kFile, Pattern(10, 6)), 0u);
    EXPECT_EQ(removeFile(kFile), 0u);
    std::vector<u8> raw;
    EXPECT_FALSE(readRaw(kFile.fileName, &raw));
    EXPECT_EQ(load(kFile), 4u);
    EXPECT_EQ(removeFile(kFile), 0u);
}

TEST_F(SaveDataProcessTest, CopyWritesThePayloadUnderTheTargetFormat) {
    const std::vector<u8> data = Pattern(777, 7);
    ASSERT_EQ(save(kFile, data), 0u);
    const SaveDataFileDesc target{"copy.dat", {'F', 'M', 'T', '2'}};
    SaveDataProcessBase* p = impl.createCopyProcess(kFile, target, pool.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(run(p), 0u);
    p->releaseReference();
    std::vector<u8> back;
    EXPECT_EQ(load(target, &back), 0u);
    EXPECT_EQ(back, data);
    // Under the source's format the copy is another kind of file.
    EXPECT_EQ(load(SaveDataFileDesc{"copy.dat", {'F', 'M', 'T', '1'}}), 2u);

    // A source that cannot be loaded ends the copy with the load's result.
    p = impl.createCopyProcess(SaveDataFileDesc{"none.dat", {'F', 'M', 'T', '1'}}, target, pool.get());
    EXPECT_EQ(run(p), 4u);
    p->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataProcessTest, ListGivesTheRootEntries) {
    ASSERT_EQ(save(kFile, Pattern(20, 8)), 0u);
    ASSERT_EQ(save(SaveDataFileDesc{"b.dat", {'F', 'M', 'T', '1'}}, Pattern(5, 9)), 0u);
    ASSERT_TRUE(nn::fs::MountSaveData(RawMount, savedatatest::HostUser()).IsSuccess());
    ASSERT_TRUE(nn::fs::CreateDirectory("raw:/folder").IsSuccess());
    ASSERT_TRUE(nn::fs::CommitSaveData(RawMount).IsSuccess());
    nn::fs::Unmount(RawMount);

    SaveDataProcessBase* p = impl.createListProcess(pool.get());
    ASSERT_EQ(run(p), 0u);
    SaveDateFsEntryList* list = p->getEntryList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 3u);
    struct Expect {
        const char* name;
        u8 isDirectory;
        u64 size;
    } expected[] = {{"b.dat", 0, 53}, {"folder", 1, 0}, {"slot.dat", 0, 68}};
    for (u64 i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SaveDateFsEntry* e = list->getEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, expected[i].name);
        EXPECT_EQ(e->isDirectory, expected[i].isDirectory);
        EXPECT_EQ(e->size, expected[i].size);
    }
    EXPECT_EQ(list->getEntry(3), nullptr);
    // The list outlives the process for whoever holds it.
    list->addReference();
    p->releaseReference();
    EXPECT_STREQ(list->getEntry(0)->name, "b.dat");
    list->releaseReference();
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataProcessTest, CancelledUserSelectorEndsEveryProcessWithNothingMounted) {
    ASSERT_EQ(save(kFile, Pattern(16, 10)), 0u);
    nn::account::host::SetPreselectedUserAvailable(false);
    nn::account::host::SetUserSelectorCancelled(true);
    const std::vector<u8> data = Pattern(16, 11);
    const SaveDataFileDesc other{"other.dat", {'F', 'M', 'T', '1'}};
    SaveDataProcessBase* processes[] = {
        impl.createSaveProcess(data.data(), data.size(), kFile, pool.get()),
        impl.createLoadProcess(kFile, pool.get()),
        impl.createCopyProcess(kFile, other, pool.get()),
        impl.createRemoveProcess(kFile, pool.get()),
        impl.createExistProcess(kFile, pool.get()),
        impl.createListProcess(pool.get()),
    };
    for (SaveDataProcessBase* p : processes) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(run(p), 1u);
        EXPECT_EQ(p->getEntryList(), nullptr);
        p->releaseReference();
    }
    // Nothing was touched.
    nn::account::host::SetPreselectedUserAvailable(true);
    nn::account::host::SetUserSelectorCancelled(false);
    std::vector<u8> raw;
    ASSERT_TRUE(readRaw(kFile.fileName, &raw));
    EXPECT_TRUE(std::equal(raw.begin() + 48, raw.end(), Pattern(16, 10).begin()));
    EXPECT_FALSE(readRaw(other.fileName, &raw));
}

TEST_F(SaveDataProcessTest, SelectorPicksTheUserWhenNoneIsPreselected) {
    nn::account::host::SetPreselectedUserAvailable(false);
    const std::vector<u8> data = Pattern(32, 12);
    ASSERT_EQ(save(kFile, data), 0u);
    std::vector<u8> back;
    EXPECT_EQ(load(kFile, &back), 0u);
    EXPECT_EQ(back, data);
}

TEST_F(SaveDataProcessTest, FailuresOfFileWorkStillUnmount) {
    // A directory where the file should be: the save cannot open it, the load cannot read it.
    ASSERT_TRUE(nn::fs::EnsureSaveData(savedatatest::HostUser()).IsSuccess());
    ASSERT_TRUE(nn::fs::MountSaveData(RawMount, savedatatest::HostUser()).IsSuccess());
    ASSERT_TRUE(nn::fs::CreateDirectory("raw:/slot.dat").IsSuccess());
    ASSERT_TRUE(nn::fs::CommitSaveData(RawMount).IsSuccess());
    nn::fs::Unmount(RawMount);
    EXPECT_NE(save(kFile, Pattern(8, 13)), 0u);
    EXPECT_NE(load(kFile), 0u);
    // A file name too long for a path fails without touching storage.
    const std::string longName(1200, 'n');
    EXPECT_EQ(load(SaveDataFileDesc{longName.c_str(), {'F', 'M', 'T', '1'}}), 1u);
    EXPECT_EQ(pool->getAllocationCount(), 0u);
}

TEST_F(SaveDataProcessTest, OutOfMemoryGivesResultOne) {
    TestPool tiny(8u << 10, "savedata-tiny");
    const std::vector<u8> big(64u << 10, 1);
    SaveDataProcessBase* p = impl.createSaveProcess(big.data(), big.size(), kFile, tiny.get());
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->prepare());
    EXPECT_EQ(p->getResult(), 1u);
    p->releaseReference();

    ASSERT_EQ(save(kFile, big), 0u);
    p = impl.createLoadProcess(kFile, tiny.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(run(p), 1u);
    EXPECT_EQ(p->getBody(), nullptr);
    p->releaseReference();
    EXPECT_EQ(tiny->getAllocationCount(), 0u);
}

} // namespace
} // namespace ks::savedata
