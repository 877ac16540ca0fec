#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"
#include "kivo/platform/GameFileRead.h"
#include "writers/EntryFileWriter.h"

using namespace Kivo::Application;
using kivo::tools::Bytes;
using kivo::tools::EntryFileWriter;

namespace {

Bytes Record(u8 seed) {
    Bytes r(EntryFileWriter::kRecordSize);
    for (u32 i = 0; i < r.size(); ++i)
        r[i] = static_cast<u8>(seed + i);
    return r;
}

// The graphic packs asked of the file layer, in order.
std::vector<u16> g_packsAsked;

bool RecordPacks(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate,
                 Kivo::Platform::GameFileReceive, void*) {
    if (request.fileId == UnitGraphicPackFileId) g_packsAsked.push_back(request.index);
    return false;
}

class EntryManagerTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        BattleTest::SetUp();
        manager = std::make_unique<ENTRY_MANAGER>();
        g_packsAsked.clear();
        Kivo::Platform::SetGameFileReader(RecordPacks);
    }
    void TearDown() override {
        Kivo::Platform::SetGameFileReader(nullptr);
        manager.reset();
        BattleTest::TearDown();
    }
    const char* Read(const Bytes& b) { return manager->ReadEntryBytes(b.data(), b.size()); }

    std::unique_ptr<ENTRY_MANAGER> manager;
};

TEST_F(EntryManagerTest, RecordsAreCopiedAsTheyAreAndEachGraphicIsRequestedSecondWordFirst) {
    EntryFileWriter w;
    w.addEntry(Record(1), {10, 100});
    w.addEntry(Record(50), {11, 101});
    w.addEntry(Record(99), {12, 102});
    Read(w.build());

    ASSERT_EQ(manager->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const Bytes expected = Record(static_cast<u8>(i == 0 ? 1 : i == 1 ? 50 : 99));
        EXPECT_EQ(Bytes(manager->Record(i), manager->Record(i) + EntryRecordSize), expected) << i;
    }
    EXPECT_EQ(manager->Record(3), nullptr);
    EXPECT_EQ(manager->Record(-1), nullptr);
    EXPECT_EQ(g_packsAsked, (std::vector<u16>{100, 101, 102}));
}

TEST_F(EntryManagerTest, TheCountIsHeldToTheBufferTheGraphicsRowsAndTheFile) {
    struct Case {
        const char* what;
        int records;     // rows written
        int graphics;    // graphics rows written
        int storedCount; // stored entry count (-1: as written)
        int storedGraphics;
        i32 expected;
    };
    const Case cases[] = {
        {"as written", 5, 5, -1, -1, 5},
        {"empty sub-table", 0, 0, -1, -1, 0},
        {"more than the buffer holds", 70, 70, -1, -1, 64},
        {"exactly the buffer", 64, 64, -1, -1, 64},
        {"fewer graphics rows than records", 6, 4, -1, -1, 4},
        {"stored count past the file's end", 3, 3, 1000, -1, 3},
        {"negative stored count", 3, 3, -5, -1, 0},
        {"graphics count larger than its rows", 4, 2, -1, 9, 2},
        {"graphics count zero", 4, 4, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntryFileWriter w;
        for (int i = 0; i < c.records; ++i) {
            if (i < c.graphics)
                w.addEntry(Record(static_cast<u8>(i)), {static_cast<u32>(i), static_cast<u32>(1000 + i)});
            else
                w.addRecordOnly(Record(static_cast<u8>(i)));
        }
        if (c.storedCount != -1) w.setEntryCount(c.storedCount);
        if (c.storedGraphics != -1) w.setGraphicCount(c.storedGraphics);
        g_packsAsked.clear();
        Read(w.build());
        EXPECT_EQ(manager->Count(), c.expected);
        EXPECT_EQ(g_packsAsked.size(), static_cast<u64>(c.expected));
        if (c.expected > 0) {
            const i32 last = c.expected - 1;
            EXPECT_EQ(manager->Record(last)[0], static_cast<u8>(last));
            EXPECT_EQ(g_packsAsked.back(), 1000 + last);
        }
    }
}

TEST_F(EntryManagerTest, DamagedFilesReadAsEmpty) {
    EntryFileWriter w;
    w.addEntry(Record(3), {1, 2});
    const Bytes good = w.build();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes badOffsets = good;
    kivo::tools::putU32(badOffsets, 8, 0x7FFFFFF0);
    Bytes badGraphics = good;
    kivo::tools::putU32(badGraphics, 12, static_cast<u32>(good.size() - 4));
    Bytes negativeRow0 = good;
    kivo::tools::putU32(negativeRow0, 16 + 8, 0xFFFFFF00);
    const Case cases[] = {
        {"shorter than the header", Bytes(good.begin(), good.begin() + 12)},
        {"entry table outside the file", badOffsets},
        {"graphics header cut off", badGraphics},
        {"negative row-0 offset", negativeRow0},
        {"cut inside the first record", Bytes(good.begin(), good.begin() + 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(good), nullptr);
        ASSERT_EQ(manager->Count(), 1);
        g_packsAsked.clear();
        EXPECT_NE(Read(c.bytes), nullptr);
        EXPECT_EQ(manager->Count(), 0);
        EXPECT_TRUE(g_packsAsked.empty());
    }
    manager->ReadEntryBytes(nullptr, 0);
    EXPECT_EQ(manager->Count(), 0);
}

TEST_F(EntryManagerTest, ASecondFileReplacesTheRecordsAndGraphicsOfTheFirst) {
    EntryFileWriter a;
    for (int i = 0; i < 4; ++i)
        a.addEntry(Record(static_cast<u8>(10 * i)), {0, static_cast<u32>(i)});
    EntryFileWriter b;
    b.addEntry(Record(200), {7, 77});
    Read(a.build());
    ASSERT_EQ(manager->Count(), 4);
    g_packsAsked.clear();
    Read(b.build());
    ASSERT_EQ(manager->Count(), 1);
    EXPECT_EQ(manager->Record(0)[0], 200);
    EXPECT_EQ(g_packsAsked, std::vector<u16>{77});
}

// A game file layer over a map of (file, index) -> bytes, recording what it was asked.
struct FakeFiles {
    std::map<std::pair<u16, u16>, Bytes> files;
    u16 lastFile = 0;
    u16 lastIndex = 0;
    u32 lastFlags = 0;
    u64 allocatedSize = 0;
};
FakeFiles* g_files = nullptr;

bool ReadFake(const Kivo::Platform::GameFileRequest& request, Kivo::Platform::GameFileAllocate allocate,
              Kivo::Platform::GameFileReceive receive, void* user) {
    g_files->lastFile = request.fileId;
    g_files->lastIndex = request.index;
    g_files->lastFlags = request.flags;
    auto it = g_files->files.find({request.fileId, request.index});
    if (it == g_files->files.end()) return false;
    void* dst = allocate(it->second.size(), user);
    if (!dst) return false;
    g_files->allocatedSize = it->second.size();
    std::memcpy(dst, it->second.data(), it->second.size());
    receive(dst, it->second.size(), user);
    return true;
}

TEST_F(EntryManagerTest, ReadImplLoadsEntryFileOfTheIndexThroughTheGameFileLayer) {
    FakeFiles files;
    g_files = &files;
    EntryFileWriter w;
    w.addEntry(Record(5), {3, 33});
    w.addEntry(Record(6), {4, 44});
    files.files[{EntryFileId, 12}] = w.build();
    Kivo::Platform::SetGameFileReader(ReadFake);

    manager->readImpl(12);
    // The entry file, then each row's graphic pack: the last asked is the last row's.
    EXPECT_EQ(files.lastFile, UnitGraphicPackFileId);
    EXPECT_EQ(files.lastIndex, 44);
    EXPECT_EQ(files.lastFlags, 32u);
    const u64 expectedSize = files.files[{EntryFileId, 12}].size();
    EXPECT_EQ(files.allocatedSize, expectedSize);
    ASSERT_EQ(manager->Count(), 2);
    EXPECT_EQ(manager->Record(1)[0], 6);

    // A missing file leaves no records.
    manager->readImpl(13);
    EXPECT_EQ(manager->Count(), 0);
    g_files = nullptr;
}

// An entry file that cannot be read or fails its checks is named with what is wrong; a sound
// one is read without a word.
TEST_F(EntryManagerTest, ReadImplNamesAMissingOrDamagedEntryFile) {
    FakeFiles files;
    g_files = &files;
    EntryFileWriter w;
    w.addEntry(Record(5), {3, 33});
    w.addEntry(Record(6), {4, 44});
    const Bytes good = w.build();
    files.files[{EntryFileId, 0}] = good;
    files.files[{EntryFileId, 1}] = Bytes(good.begin(), good.end() - 100);
    files.files[{EntryFileId, 2}] = Bytes(good.begin(), good.begin() + 10);
    Kivo::Platform::SetGameFileReader(ReadFake);
    struct Case {
        u16 index;
        const char* line; // nullptr: nothing is printed
        i32 units;
    };
    const Case cases[] = {
        {0, nullptr, 2},
        {1, "kivo: battle entry file 1001/1 is damaged (its unit records run past the end of the file); 0 of its units are used\n", 0},
        {2, "kivo: battle entry file 1001/2 is damaged (it is shorter than its header); 0 of its units are used\n", 0},
        {3, "kivo: battle entry file 1001/3 could not be read; the battle has no entry units\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        testing::internal::CaptureStderr();
        manager->readImpl(c.index);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line != nullptr ? c.line : "");
        EXPECT_EQ(manager->Count(), c.units);
    }
    g_files = nullptr;
}

TEST_F(EntryManagerTest, TheStaticManagerLendsItsArmyToTheItemNames) {
    EXPECT_EQ(GetEntryArmy(), &g_entryManager.army);
    EXPECT_NE(GetEntryArmy(), &manager->army);
}

} // namespace
