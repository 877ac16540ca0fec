#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/event/EventProgress.h"
#include "kivo/application/event/EventProgressData.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"
#include "kivo/application/event/StoryPosition.h"
#include "../../framework/AreaPool.h"
#include "kivo/platform/GameFileRead.h"
#include "ks/memory/MemorySys.h"
#include "ov/memory/Memory.h"
#include "writers/EventDataPackWriter.h"
#include "writers/FlagScriptWriter.h"
#include "writers/ProgressTableWriter.h"

using namespace Kivo::Application;
using namespace kivo::tools;

namespace {

// The files the fake game file layer serves, by id and index, and how often each was read.
std::map<std::pair<u16, u16>, Bytes> g_files;
std::map<std::pair<u16, u16>, int> g_reads;

bool FakeReader(const Kivo::Platform::GameFileRequest& r, Kivo::Platform::GameFileAllocate allocate,
                Kivo::Platform::GameFileReceive receive, void* user) {
    ++g_reads[{r.fileId, r.index}];
    const auto f = g_files.find({r.fileId, r.index});
    if (f == g_files.end()) return false;
    void* at = allocate(f->second.size(), user);
    if (at == nullptr) return false;
    std::memcpy(at, f->second.data(), f->second.size());
    receive(at, f->second.size(), user);
    return true;
}

Bytes Flags(const std::string& listing) {
    const FlagScriptAssembly a = assembleFlagScript(listing);
    EXPECT_TRUE(a.ok) << a.reason;
    return a.block;
}

Bytes ChapterPack(const std::vector<EventTextRow>& texts) {
    ProgressTableWriter steps;
    steps.addRecord();
    steps.set("step", 1);
    return taggedEventDataPack({{1, steps.build()},
                                {3, Flags("keyed\nentry 5\n  CompareOne == 1\n")},
                                {2, Flags("indexed\nentry\n  case 1\n    CompareOne == 1\n")},
                                {6, eventTextTable(texts)},
                                {9, {1, 2, 3}}}); // a kind outside 1-7 is ignored
}

Bytes StagePack() {
    return taggedEventDataPack({{stageBlockTag(0, 4), {10, 11}},
                                {stageBlockTag(1, 4), {20, 21, 22}},
                                {stageBlockTag(6, 2), {30, 31, 32, 33}}});
}

EVENT_PROGRESS_DATA Record(u16 stage, u16 block) {
    EVENT_PROGRESS_DATA r{};
    r.stageNumber = stage;
    r.stageBlockId = block;
    return r;
}

class EventDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ks::memory::MemorySys::getInstance();
        for (int area : {int(Ov::Memory::MS_STAGE), int(Ov::Memory::MS_EVENT), int(Ov::Memory::MS_TEXT)})
            areas_.push_back(std::make_unique<framework_test::AreaPool>(area, 1u << 20, "event data test"));
        previous_ = Kivo::Platform::g_gameFileReader;
        Kivo::Platform::SetGameFileReader(FakeReader);
        g_files.clear();
        g_reads.clear();
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        g_eventDataManager.Release();
        g_files[{900, 10}] = ChapterPack({{1, 0, 0, "EVT_ONE", 0},
                                          {2, 7, 3, "EVT_A", 0},
                                          {2, 0, 0, "EVT_B", 0},
                                          {2, 0, 0, "EVT_C", 0},
                                          {1, 0, 0, "EVT_ONE_ALT", 1},
                                          {9, 0, 5, "EVT_CUT", 0}}); // five parts, one row left
        g_files[{900, 12}] = ChapterPack({});
        g_files[{901, 3}] = StagePack();
    }
    void TearDown() override {
        g_eventDataManager.Release();
        g_flagScriptSystem.Reset();
        Kivo::Platform::SetGameFileReader(previous_);
        areas_.clear();
    }
    Kivo::Platform::GameFileReader previous_ = nullptr;
    std::vector<std::unique_ptr<framework_test::AreaPool>> areas_;
};

TEST_F(EventDataTest, ChangeChapterLoadsOnceAndBindsFlagScriptPairZero) {
    EXPECT_TRUE(ChangeChapter(0)); // 0 while 0 is current: chapter 1
    EXPECT_EQ(GetCurrentChapter(), 1);
    EXPECT_EQ((g_reads[{900, 10}]), 1);
    EXPECT_TRUE(g_eventDataManager.IsChapterLoaded());
    EXPECT_EQ(FlagScriptRunEntry(g_flagScriptSystem.Keyed(0), 5), 1u);
    EXPECT_EQ(FlagScriptRunIndexed(g_flagScriptSystem.Indexed(0), 0, -1), 1);
    EXPECT_FALSE(ChangeChapter(1));
    EXPECT_EQ((g_reads[{900, 10}]), 1);

    // A synchronous load of the current chapter reads nothing.
    g_eventDataManager.LoadChapter(1, false);
    EXPECT_EQ((g_reads[{900, 10}]), 1);
    // An asynchronous one reloads it; without a file request nothing is recorded, so the
    // synchronous load that follows reads the chapter again.
    testing::internal::CaptureStderr();
    g_eventDataManager.LoadChapter(1, true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("900/10: no file request"), std::string::npos);
    EXPECT_FALSE(g_eventDataManager.IsChapterLoaded());
    EXPECT_EQ(g_eventDataManager.currentChapter, 0);
    g_eventDataManager.LoadChapter(1, false);
    EXPECT_EQ((g_reads[{900, 10}]), 2);
    EXPECT_TRUE(g_eventDataManager.IsChapterLoaded());
    EXPECT_TRUE(ChangeChapter(3));
    EXPECT_TRUE(g_eventDataManager.IsChapterLoaded());
    EXPECT_EQ(g_chapter8Draw, 0);

    // Pair 0 and the chapter table are bound only while the chapter's data is held.
    EXPECT_TRUE(g_flagScriptSystem.Keyed(0).Bound());
    EXPECT_EQ(g_eventProgress.chapter.Count(), 1);
    g_eventDataManager.UnloadChapter();
    EXPECT_FALSE(g_flagScriptSystem.Keyed(0).Bound());
    EXPECT_FALSE(g_flagScriptSystem.Indexed(0).Bound());
    EXPECT_EQ(g_eventProgress.chapter.data, nullptr);
}

TEST_F(EventDataTest, TextsComeFromTheMainOrTheAlternativeIndexAndPartsAreJoined) {
    ChangeChapter(1);
    EventDataManager& m = g_eventDataManager;
    EXPECT_STREQ(m.GetText(1, false, nullptr, nullptr), "EVT_ONE");
    EXPECT_STREQ(m.GetText(1, true, nullptr, nullptr), "EVT_ONE_ALT");
    EXPECT_STREQ(GetEventText(2), "EVT_A\xEF\xA3\xBF\x86" "EVT_B\xEF\xA3\xBF\x86" "EVT_C");
    EXPECT_EQ(m.GetTextValue(2, true), 7); // no alternative row: the main index
    EXPECT_EQ(m.GetTextValue(4, false), 0);
    EXPECT_EQ(m.GetText(4, false, nullptr, nullptr), nullptr);
    i16 labels0[5] = {-1, -1, -1, -1, -1}, labels1[5] = {-1, -1, -1, -1, -1};
    EXPECT_STREQ(m.GetText(9, false, labels0, labels1), "EVT_CUT"); // parts past the table are not read
    EXPECT_EQ(labels0[0], 0);
    EXPECT_EQ(labels0[1], -1);

    // The ring keeps eight joined texts; the ninth takes the first one's slot.
    const u8 start = m.textCache->ringPosition;
    const char* first = m.GetText(2, false, nullptr, nullptr);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(m.GetText(2, false, nullptr, nullptr), nullptr);
    EXPECT_STREQ(first, "EVT_A\xEF\xA3\xBF\x86" "EVT_B\xEF\xA3\xBF\x86" "EVT_C");
    EXPECT_EQ(m.textCache->ringPosition, start);
    EXPECT_NE(m.GetText(2, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(m.textCache->ringPosition, (start + 1) % EventTextRingSize);
}

TEST_F(EventDataTest, StageBlocksAreFoundByKindAndIdAndALoadedStageIsKept) {
    EventDataManager& m = g_eventDataManager;
    i32 size = -1;
    EXPECT_EQ(m.GetStageBlock(0, 4, &size), nullptr);
    EXPECT_EQ(size, 0);

    const EVENT_PROGRESS_DATA r = Record(3, 2);
    EXPECT_TRUE(m.LoadStage(&r, 1, false));
    EXPECT_TRUE(m.IsStageLoaded());
    struct Case {
        int kind, id;
        i32 size;
        u8 first;
    };
    // A block runs to the next one's start, so it keeps the padding behind it.
    for (const Case& c : {Case{0, 4, 16, 10}, Case{1, 4, 16, 20}, Case{6, 2, 4, 30}, Case{6, 4, 0, 0}}) {
        const auto* b = static_cast<const u8*>(m.GetStageBlock(c.kind, c.id, &size));
        EXPECT_EQ(size, c.size) << c.kind;
        if (c.size) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b[0], c.first);
        }
    }
    EXPECT_EQ(m.stageMainBlock.size, 4u);
    const void* data = m.stageData;
    EXPECT_FALSE(m.LoadStage(&r, 1, false));
    EXPECT_EQ(m.stageData, data);
    EXPECT_EQ((g_reads[{901, 3}]), 1);
}

TEST_F(EventDataTest, DamagedPacksAreRefusedNamingTheFileAndAFailedLoadCanBeRetried) {
    Bytes good = StagePack();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    Bytes pastEnd = good;
    pastEnd[8 + 4 * 3] = 0xFF, pastEnd[8 + 4 * 3 + 1] = 0x7F; // the end offset past the file
    Bytes tableTooLong = good;
    tableTooLong[4] = 200;
    Bytes backwards = good;
    std::swap(backwards[8], backwards[12]);
    Bytes negative = good;
    negative[4] = negative[5] = negative[6] = negative[7] = 0xFF;
    Bytes none = good;
    none[4] = 0;
    const Case cases[] = {
        // A count of 0 or below was taken as a loaded pack.
        {"count -1", negative, "event: event data 901/3 refused: its block count reads -1"},
        {"count 0", none, "event: event data 901/3 refused: its block count reads 0"},
        {"short", {0, 0, 0}, "event: event data 901/3 refused: shorter than its header"},
        {"past end", pastEnd, "event: event data 901/3 refused: block 2: offset"},
        {"table", tableTooLong, "event: event data 901/3 refused: the table of 200 blocks runs past the end"},
        {"backwards", backwards, "event: event data 901/3 refused: block 1: offset"},
    };
    EventDataManager& m = g_eventDataManager;
    const EVENT_PROGRESS_DATA r = Record(3, 2);
    for (const Case& c : cases) {
        g_files[{901, 3}] = c.bytes;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(m.LoadStage(&r, 1, false));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.rfind(c.message, 0), 0u) << c.name << ": " << log;
        EXPECT_FALSE(m.IsStageLoaded()) << c.name;
        EXPECT_EQ(m.stageData, nullptr) << c.name;
    }
    // The same stage again, now sound: the failed load recorded nothing.
    g_files[{901, 3}] = good;
    EXPECT_TRUE(m.LoadStage(&r, 1, false));
    EXPECT_TRUE(m.IsStageLoaded());

    // A damaged chapter leaves the loaded one in place.
    ChangeChapter(1);
    Bytes badText = taggedEventDataPack({{6, [] {
                                              Bytes t = eventTextTable({{1, 0, 0, "X", 0}});
                                              t[16 + 8] = 0xF0; // the label offset leaves the table
                                              return t;
                                          }()}});
    g_files[{900, 11}] = badText;
    testing::internal::CaptureStderr();
    m.LoadChapter(2, false);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("900/11 refused: block 0: text table (kind 6) row 0: its label lies outside the table"),
              std::string::npos)
        << log;
    EXPECT_EQ(m.currentChapter, 1);
    EXPECT_STREQ(m.GetText(1, false, nullptr, nullptr), "EVT_ONE");
}

TEST_F(EventDataTest, CommonDataFillsTwentySlotsAndChecksTheRelativePointersOfBlocksOneAndSix) {
    std::vector<Bytes> blocks(22);
    blocks[3] = {1, 2, 3, 4};
    blocks[21] = {9};
    // Block 1: one row of 24 bytes whose fields at 8 and 16 point inside the block.
    Bytes table(16 + 24, 0);
    table[4] = 1, table[8] = 16, table[12] = 24;
    table[16 + 8] = 2, table[16 + 16] = 3;
    blocks[1] = table;
    g_files[{900, 20}] = eventDataPack(blocks);
    testing::internal::CaptureStderr();
    g_eventDataManager.LoadCommonData();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("holds 22 blocks; those past 20 are ignored"),
              std::string::npos);
    EXPECT_EQ(g_eventDataManager.CommonBlock(3).data[3], 4);
    EXPECT_EQ(g_eventDataManager.CommonBlock(20).data, nullptr);

    // Rows of stride 0 are one row, however many the table counts: checked once, at once.
    Bytes same = table;
    same[4] = 0xFF, same[5] = 0xFF, same[6] = 0xFF, same[7] = 0x7F, same[12] = 0;
    blocks[1] = same;
    g_files[{900, 20}] = eventDataPack(blocks);
    g_eventDataManager.LoadCommonData();
    EXPECT_EQ(g_eventDataManager.CommonBlock(3).data[3], 4);
    same[16 + 16] = 0xF0;
    blocks[1] = same;
    g_files[{900, 20}] = eventDataPack(blocks);
    testing::internal::CaptureStderr();
    g_eventDataManager.LoadCommonData();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("900/20 refused: block 1 row 0: a pointer leaves the block"),
              std::string::npos);

    table[16 + 16] = 0xF0;
    blocks[1] = table;
    g_files[{900, 20}] = eventDataPack(blocks);
    testing::internal::CaptureStderr();
    g_eventDataManager.LoadCommonData();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("900/20 refused: block 1 row 0: a pointer leaves the block"),
              std::string::npos);
    EXPECT_EQ(g_eventDataManager.CommonBlock(3).data, nullptr);
}

} // namespace
