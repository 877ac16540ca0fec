// The save/load window's slot list as data, over slot records set by the test as the listing
// would leave them.
#include "kivo/application/menu/MenuSaveLoadSlotList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kivo/application/core/SystemSaveData.h"
#include "kivo/application/menu/MenuSaveLoad.h"
#include "kivo/application/save/SaveLoadOperations.h"
#include "ks/memory/MemoryArea.h"
#include "ks/memory/MemorySys.h"
#include "ks/util/LittleEndian.h"

using namespace Kivo::Application;
using namespace Kivo::Application::MenuSaveLoad;

namespace {

class SaveSlotListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ks::memory::MemorySys::getInstance().areAreasEnabled()) SetupMemoryAreas();
    }
    void SetUp() override { system.Initialize(0, false); }

    // A slot as a listed save leaves it: play time, save time, level, the battle-blocks byte.
    void Put(int slot, u64 time, u8 battle = 0) {
        SaveSlotEntry& e = *manager.Slot(slot);
        e.Clear();
        ks::util::storeLE64(e.summary, 1000 + time);
        ks::util::storeLE64(e.summary + 8, time);
        e.summary[27] = 12;
        e.summary[30] = battle;
        e.state.store(SaveSlotEntry::HasData);
    }
    void SetOrder(std::vector<u8> slots, u16 count) {
        std::memset(system.saveLoadData + 1, 0, 512);
        std::memcpy(system.saveLoadData + 1, slots.data(), slots.size());
        system.saveSlot = count;
    }
    struct Row {
        i32 kind, slot;
        bool operator==(const Row& o) const { return kind == o.kind && slot == o.slot; }
    };
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        for (const SaveListEntry& e : list.entries)
            rows.push_back({e.kind, e.slot});
        return rows;
    }

    MenuSaveLoadManager manager;
    SystemSaveData system;
    SaveSlotList list;
};

constexpr i32 New = SaveListEntry::NewSave, Auto = SaveListEntry::AutoSave, Save = SaveListEntry::Existing;

TEST_F(SaveSlotListTest, EachModeListsItsSlots) {
    Put(0, 50);
    Put(2, 30);
    Put(5, 40);
    Put(7, 90, 1); // carries the battle blocks
    Put(101, 99);  // the suspend save
    manager.Slot(9)->Clear();
    manager.Slot(9)->summary[30] = 1; // a damaged header: shown, as an empty slot
    manager.Slot(9)->state.store(SaveSlotEntry::HasData);
    system.saveMemoryA = 5;
    system.saveMemoryB = 2;
    struct Case {
        SaveListMode mode;
        std::vector<Row> rows;
        i32 initialSlot, firstSave;
    };
    const Case cases[] = {
        {SaveListMode::Save, {{New, 1}, {Save, 5}, {Save, 2}, {Save, 9}}, 1, 1},
        {SaveListMode::Load, {{Auto, 0}, {Save, 5}, {Save, 2}, {Save, 9}}, 2, 1},
        {SaveListMode::Transfer, {{Auto, 0}, {Save, 5}, {Save, 2}, {Save, 9}}, 0, 1},
    };
    for (const Case& c : cases) {
        list.Build(c.mode, manager, system);
        EXPECT_EQ(Rows(), c.rows) << int(c.mode);
        EXPECT_EQ(list.initialSlot, c.initialSlot) << int(c.mode);
        EXPECT_EQ(list.firstSaveIndex, c.firstSave) << int(c.mode);
    }
    // By slot number instead of newest first.
    SetSaveListSortMode(system, 1);
    list.Build(SaveListMode::Load, manager, system);
    EXPECT_EQ(Rows(), (std::vector<Row>{{Auto, 0}, {Save, 2}, {Save, 5}, {Save, 9}}));
}

TEST_F(SaveSlotListTest, TheKeptOrderComesFirstOnceAndItsLengthIsBounded) {
    for (int slot : {2, 3, 6, 9})
        Put(slot, u64(slot));
    SetSaveListSortMode(system, 1);
    // Twice 6, a slot past 101 and one that is not listed: 6 and 3 first, the rest by number.
    SetOrder({6, 6, 200, 44, 3}, 5);
    list.Build(SaveListMode::Load, manager, system);
    EXPECT_EQ(Rows(), (std::vector<Row>{{Save, 6}, {Save, 3}, {Save, 2}, {Save, 9}}));
    list.RecordOrder(system);
    EXPECT_EQ(system.saveSlot, 4);
    EXPECT_EQ(std::vector<u8>(system.saveLoadData + 1, system.saveLoadData + 5), (std::vector<u8>{6, 3, 2, 9}));

    // A length past the list from a damaged file reads no further than its 256 bytes.
    std::vector<u8> order(301, 0);
    order[0] = 3;
    order[300] = 9;
    SetOrder(order, 1000);
    list.Build(SaveListMode::Load, manager, system);
    EXPECT_EQ(Rows(), (std::vector<Row>{{Save, 3}, {Save, 2}, {Save, 6}, {Save, 9}}));
}

TEST_F(SaveSlotListTest, ADeletedSaveBringsBackTheNewSaveEntry) {
    for (int slot = 1; slot <= 100; ++slot)
        Put(slot, u64(slot));
    list.Build(SaveListMode::Save, manager, system);
    ASSERT_EQ(list.entries.size(), 100u);      // no free slot: no new-save entry
    EXPECT_EQ(list.entries.front().slot, 100); // newest first
    const int index = list.IndexOfSlot(40);
    manager.ClearSlot(40);
    list.RemoveEntry(index, manager);
    ASSERT_EQ(list.entries.size(), 100u);
    EXPECT_EQ(Rows().front(), (Row{New, 40}));
    EXPECT_EQ(list.firstSaveIndex, 1);
    for (const SaveListEntry& e : list.entries)
        EXPECT_TRUE(e.rowDirty != 0 && e.rowDrawn == 0);

    // Loading: deleting the auto-save makes the first save the first entry.
    Put(0, 500);
    list.Build(SaveListMode::Load, manager, system);
    list.RemoveEntry(0, manager);
    EXPECT_EQ(list.firstSaveIndex, 0);
    EXPECT_EQ(list.entries.front().kind, Save);
}

u64 g_fakeClock = 0;
u64 FakeClock() {
    const u64 now = g_fakeClock;
    g_fakeClock += 4000; // every look at the clock costs 4 ms
    return now;
}

TEST_F(SaveSlotListTest, RowsAreFilledTenAtATimeWithinTheFrameBudget) {
    for (int slot = 1; slot <= 35; ++slot)
        Put(slot, u64(slot));
    list.Build(SaveListMode::Load, manager, system);
    std::vector<i32> counts;
    auto setRows = [&](i32 n) { counts.push_back(n); };
    EXPECT_FALSE(list.FillRows(setRows, FakeClock));
    EXPECT_EQ(counts, (std::vector<i32>{10, 20, 30})); // the third step ran past 10 ms
    EXPECT_TRUE(list.FillRows(setRows, FakeClock));
    EXPECT_EQ(list.rowsFilled, 35);
    EXPECT_TRUE(list.FillRows(setRows)); // on the real clock
}

TEST(SaveSlotRowTextTest, DatesPlayTimesAndChapters) {
    const u64 t = PackDateTime({2024, 11, 30, 14, 5, 59});
    struct DateCase {
        int language;
        const char* text;
    };
    for (const DateCase& c : {DateCase{0, "2024/11/30"}, DateCase{1, "11/30/2024"}, DateCase{2, "30/11/2024"},
                              DateCase{3, "30.11.2024"}, DateCase{6, "2024/11/30"}}) {
        char out[32];
        FormatSaveDate(c.language, t, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.language;
    }
    char clock[16];
    FormatSaveClock(t, clock, sizeof clock);
    EXPECT_STREQ(clock, "14:05");

    constexpr u64 Day = 5184000;
    struct TimeCase {
        u64 frames;
        u64 years, days, hours, minutes;
        bool showYears, showDays;
    };
    const TimeCase times[] = {{400 * Day, 1, 35, 0, 0, true, true},
                              {364 * Day + 3 * 216000 + 7 * 3600, 0, 364, 3, 7, false, true},
                              {0, 0, 0, 0, 0, false, false},
                              {~0ull, 999, 364, 23, 59, true, true}}; // capped
    for (const TimeCase& c : times) {
        const PlayTime p = SplitPlayTime(c.frames);
        EXPECT_EQ(p.years, c.years) << c.frames;
        EXPECT_EQ(p.days, c.days) << c.frames;
        EXPECT_EQ(p.hours, c.hours) << c.frames;
        EXPECT_EQ(p.minutes, c.minutes) << c.frames;
        EXPECT_EQ(p.showYears, c.showYears) << c.frames;
        EXPECT_EQ(p.showDays, c.showDays) << c.frames;
    }
    EXPECT_EQ(ChapterTextId(0), 8000);
    EXPECT_EQ(ChapterTextId(8), 8211);
    EXPECT_EQ(ChapterTextId(10), -1);
}

} // namespace
