#include "kivo/graphics/OrderTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ov/graphics/CommandContext.h"
#include "ov/memory/Memory.h"
#include "support/CommandRecords.h"

namespace {

using namespace Kivo::Graphics;

std::vector<std::string> g_log;

// The depth hook makes a position's x its depth value, so cases can pick depth values.
u32 DepthFromX(const OrderTablePosition& p) {
    return static_cast<u32>(p.x);
}

void LogEntry(Ov::Graphics::CommandContext& context, void* data) {
    const int id = *static_cast<int*>(data);
    g_log.push_back("entry" + std::to_string(id));
    context.SetColor(static_cast<u32>(id));
}

class OrderTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        CreateOrderTables();
        ClearDrawStages();
        context.SetAllocator(Ov::Graphics::CreateCommandContextBuffer(Ov::Memory::MS_GRAPHICS, 256 * 1024));
        ResetOrderTables(context);
        g_orderTableDepthHook = DepthFromX;
    }
    void TearDown() override {
        g_orderTableDepthHook = nullptr;
        ClearDrawStages();
        DestroyOrderTables();
    }
    void Add(u32 stage, int id, u32 depthValue, u32 layer, f32 depth, i32 bias = 0) {
        const OrderTablePosition pos{static_cast<f32>(depthValue), 0.0f, 0.0f};
        ASSERT_TRUE(GetOrderTable(stage)->AddEntry(LogEntry, &id, sizeof id, &pos, bias, layer, depth));
    }

    Ov::Graphics::CommandContext context;
};

TEST_F(OrderTableTest, TablesExistForTheEightStagesWithTheirCapacities) {
    const std::pair<u32, u32> tables[] = {{1, 100}, {3, 64}, {4, 100}, {5, 1024},
                                          {6, 512}, {7, 10}, {9, 100}, {17, 100}};
    u32 found = 0;
    for (u32 stage = 0; stage < DrawStageCount; ++stage)
        if (GetOrderTable(stage) != nullptr) ++found;
    EXPECT_EQ(found, 8u);
    for (const auto& [stage, capacity] : tables) {
        ASSERT_NE(GetOrderTable(stage), nullptr) << stage;
        EXPECT_EQ(GetOrderTable(stage)->GetCapacity(), capacity) << stage;
    }
    EXPECT_EQ(GetOrderTable(22), nullptr);
}

TEST_F(OrderTableTest, SortKeyPutsTheLayerInTheTopNibble) {
    struct Case {
        u32 depthValue;
        i32 bias;
        u32 layer;
        u32 key;
    } cases[] = {
        {400, 0, 0, 0x80000190u},         {400, 0, 1, 0x70000190u},
        {400, 100, 0, 0x8000012Cu},       {50, 100, 0, 0x80000000u}, // the bias past the depth clamps to 0
        {0x1FFFFFFFu, 0, 8, 0x0FFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeOrderTableKey(c.depthValue, c.bias, c.layer), c.key) << c.depthValue << " " << c.layer;
}

TEST_F(OrderTableTest, DefaultDepthCutsAtTheNearLimitAndScalesToForty) {
    g_orderTableDepthHook = nullptr;
    EXPECT_EQ(DefaultOrderTableDepth({0, 0, -11.0f}), 400u);
    EXPECT_EQ(DefaultOrderTableDepth({0, 0, -2000.0f}), static_cast<u32>(999.0f * 40.04004f));
    EXPECT_EQ(DefaultOrderTableDepth({0, 0, -0.5f}), 0u) << "nearer than the limit";
    EXPECT_EQ(DefaultOrderTableDepth({0, 0, 5.0f}), 0u) << "behind the camera";
    // The view moves the point: a translation of -10 along z puts the origin ten units ahead.
    g_orderTableView[14] = -10.0f;
    EXPECT_EQ(DefaultOrderTableDepth({0, 0, 0}), static_cast<u32>(9.0f * 40.04004f));
    g_orderTableView[14] = 0.0f;
    // Through an entry: a position behind the near limit sorts last in its layer.
    OrderTable& t = *GetOrderTable(3);
    int id = 1;
    const OrderTablePosition near{0, 0, -0.5f}, far{0, 0, -50.0f};
    t.AddEntry(LogEntry, &id, sizeof id, &near, 0, 0, 0.0f);
    id = 2;
    t.AddEntry(LogEntry, &id, sizeof id, &far, 0, 0, 0.0f);
    t.Draw(context);
    EXPECT_EQ(g_log, (std::vector<std::string>{"entry2", "entry1"}));
}

std::vector<std::pair<uintptr_t, u32>> g_wideSeen;

struct WideEntry {
    const void* pointer;
    u32 value;
};

void RecordWide(Ov::Graphics::CommandContext&, void* data) {
    const WideEntry& e = *static_cast<const WideEntry*>(data);
    g_wideSeen.push_back({reinterpret_cast<uintptr_t>(data), e.value});
}

TEST_F(OrderTableTest, EntryDataStartsOnItsStructsBoundaryAfterShortEntries) {
    g_wideSeen.clear();
    OrderTable& t = *GetOrderTable(3);
    const OrderTablePosition pos{1.0f, 0.0f, 0.0f};
    for (u32 k = 0; k < 3; ++k) {
        const u8 shortData[3] = {1, 2, 3};
        ASSERT_TRUE(t.AddEntry(nullptr, shortData, sizeof shortData, &pos, 0, 0, 0.0f));
        const WideEntry wide{&t, 10 + k};
        ASSERT_TRUE(t.AddEntry(RecordWide, &wide, sizeof wide, &pos, 0, 0, 0.0f));
    }
    t.Draw(context);
    ASSERT_EQ(g_wideSeen.size(), 3u);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(g_wideSeen[k].first % alignof(WideEntry), 0u) << k;
        EXPECT_EQ(g_wideSeen[k].second, 10 + k);
    }
}

// Greater keys first (lower layers, then farther depth values), then smaller depth, then the
// order of adding.
TEST_F(OrderTableTest, EntriesDrawSortedByLayerDepthAndInsertion) {
    struct Entry {
        int id;
        u32 depthValue;
        u32 layer;
        f32 depth;
    } entries[] = {
        {1, 100, 1, 0.0f},  {2, 900, 0, 0.0f},  {3, 100, 0, 0.0f}, {4, 100, 0, 0.0f},
        {5, 100, 0, -1.0f}, {6, 5000, 1, 0.0f}, {7, 0, 0, 0.0f},   {8, 100, 8, 0.0f},
    };
    for (const Entry& e : entries)
        Add(5, e.id, e.depthValue, e.layer, e.depth);
    GetOrderTable(5)->Draw(context);
    const std::vector<std::string> expected = {"entry2", "entry5", "entry3", "entry4",
                                               "entry7", "entry6", "entry1", "entry8"};
    EXPECT_EQ(g_log, expected);
    // Recorded in that order into the frame's list: one colour per entry, carrying its id.
    const auto records = kivo::test::ReadCommandRecords(context.GetFirst());
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].opcode, 0x19);
    EXPECT_FLOAT_EQ(records[0].At<f32>(0), 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(records[7].At<f32>(0), 8.0f / 255.0f);
}

TEST_F(OrderTableTest, AStageWithoutATableOrWithNoEntriesRecordsNothing) {
    EXPECT_EQ(GetOrderTable(0), nullptr);
    GetOrderTable(5)->Draw(context);
    EXPECT_EQ(context.GetFirst(), nullptr);
    RunDrawPass(context, 1); // no callbacks installed, every table empty
    EXPECT_EQ(context.GetFirst(), nullptr);
    // After a frame with entries, the reset empties the table again.
    Add(5, 1, 10, 0, 0.0f);
    ResetOrderTables(context);
    EXPECT_EQ(GetOrderTable(5)->GetCount(), 0u);
    GetOrderTable(5)->Draw(context);
    EXPECT_TRUE(g_log.empty());
}

// An entry without a draw function appends its own list: the depth range prepared for it.
TEST_F(OrderTableTest, ADepthRangeEntryAppendsItsOwnList) {
    OrderTable& t = *GetOrderTable(3);
    const OrderTablePosition pos{200, 0, 0};
    t.AddDepthRange(&pos, 20, 0, 0.0f);
    EXPECT_EQ(t.GetCount(), 0u) << "the range waits for its entry";
    ASSERT_TRUE(t.AddEntry(nullptr, nullptr, 0, &pos, 20, 0, 0.0f));
    t.AddDepthRangeKey(0x90000000u, 1234.75f, 0.0f);
    ASSERT_TRUE(t.AddEntry(nullptr, nullptr, 0, &pos, 0, 0, 0.0f));
    t.Draw(context);
    const auto records = kivo::test::ReadCommandRecords(context.GetFirst());
    ASSERT_EQ(records.size(), 2u);
    // The second entry's key (depth 200, no bias) is greater, so its range comes first.
    const std::vector<f32> expected[] = {{0.0f, 65535.0f, -20000.0f, 31234.0f}, {0.0f, 65535.0f, -20000.0f, 30020.0f}};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(records[i].opcode, 0x29);
        const auto sub = kivo::test::ReadCommandRecords(records[i].Pointer(0));
        ASSERT_EQ(sub.size(), 1u);
        EXPECT_EQ(sub[0].opcode, 0x20);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(sub[0].At<f32>(4 * k), expected[i][k]) << i << " " << k;
    }
}

TEST_F(OrderTableTest, EntriesPastTheCapacityAreDroppedAndCounted) {
    OrderTable& t = *GetOrderTable(7);
    for (int i = 0; i < 12; ++i) {
        const OrderTablePosition pos{static_cast<f32>(i), 0, 0};
        EXPECT_EQ(t.AddEntry(LogEntry, &i, sizeof i, &pos, 0, 0, 0.0f), i < 10) << i;
    }
    EXPECT_EQ(t.GetCount(), 10u);
    EXPECT_EQ(t.GetDroppedCount(), 2u);
    t.Draw(context);
    EXPECT_EQ(g_log.size(), 10u);
    EXPECT_EQ(g_log.front(), "entry9");
}

std::vector<uintptr_t> g_copies;

void KeepCopyAddress(Ov::Graphics::CommandContext&, void* data) {
    g_copies.push_back(reinterpret_cast<uintptr_t>(data));
}

// Draw functions read their copies as their own structs (pointers and all), wherever the
// list's buffer stands after odd-sized entries and raw bytes.
TEST_F(OrderTableTest, EveryEntrysCopyStartsOnTheWidestAlignment) {
    g_copies.clear();
    OrderTable& t = *GetOrderTable(5);
    const char bytes[13] = "odd lengths!";
    for (u32 length : {1u, 3u, 13u, 5u}) {
        context.AllocateRaw(length);
        const OrderTablePosition pos{static_cast<f32>(length), 0, 0};
        ASSERT_TRUE(t.AddEntry(KeepCopyAddress, bytes, length, &pos, 0, 0, 0.0f));
    }
    t.Draw(context);
    ASSERT_EQ(g_copies.size(), 4u);
    for (uintptr_t address : g_copies)
        EXPECT_EQ(address % alignof(std::max_align_t), 0u) << std::hex << address;
}

std::vector<std::string> g_passLog;
#define PASS_LOGGER(name)                                                                                              \
    [](Ov::Graphics::CommandContext&) { g_passLog.push_back(name + std::to_string(g_currentDrawStage)); }

TEST_F(OrderTableTest, TheDrawPassVisitsStagesInOrderForMatchingMasks) {
    g_passLog.clear();
    const auto draw = [](Ov::Graphics::CommandContext&, void* user) {
        g_passLog.push_back(std::string(static_cast<const char*>(user)) + std::to_string(g_currentDrawStage));
    };
    static char user3[] = "draw", user8[] = "draw";
    SetDrawStage(g_drawStages[3], draw, user3, PASS_LOGGER("pre"), PASS_LOGGER("post"), 1);
    g_drawStages[3].preDraw2 = PASS_LOGGER("pre2-");
    SetDrawStage(g_drawStages[8], draw, user8, nullptr, nullptr, 7);
    SetDrawStage(g_drawStages[11], draw, user3, nullptr, nullptr, 2); // not in pass 1
    g_drawStages[12].enabled = 0;
    SetDrawStage(g_drawStages[12], draw, user3, nullptr, nullptr, 1); // disabled
    Add(3, 42, 10, 0, 0.0f);
    const auto logTable = [](Ov::Graphics::CommandContext&, void*) {
        g_passLog.push_back("table" + std::to_string(g_currentDrawStage));
    };
    const OrderTablePosition pos{};
    GetOrderTable(3)->AddEntry(logTable, nullptr, 0, &pos, 0, 0, 0.0f);

    RunDrawPass(context, 1);
    const std::vector<std::string> expected = {"pre3", "pre2-3", "draw3", "table3", "post3", "draw8"};
    EXPECT_EQ(g_passLog, expected);
    EXPECT_EQ(g_log, (std::vector<std::string>{"entry42"}));
    EXPECT_EQ(g_currentDrawStage, -1);
}

TEST_F(OrderTableTest, ALayerEntryIsRegisteredWithItsPhasesAndEntriesOutsideTheTableAreIgnored) {
    ClearDrawStages();
    g_passLog.clear();
    const auto draw = [](Ov::Graphics::CommandContext&, void*) {
        g_passLog.push_back("draw" + std::to_string(g_currentDrawStage));
    };
    static char argument[] = "arg";
    SetDrawLayerEntry(12, draw, argument, PASS_LOGGER("before"), PASS_LOGGER("after"), 2);
    SetDrawLayerEntry(-1, draw, nullptr, nullptr, nullptr, 1);
    SetDrawLayerEntry(DrawStageCount, draw, nullptr, nullptr, nullptr, 1);
    const DrawStage& s = g_drawStages[12];
    EXPECT_EQ(s.installed, 1);
    EXPECT_EQ(s.user, argument);
    EXPECT_EQ(s.passMask, 2u);
    int installed = 0;
    for (const DrawStage& other : g_drawStages)
        installed += other.installed;
    EXPECT_EQ(installed, 1);
    RunDrawPass(context, 1);
    EXPECT_TRUE(g_passLog.empty()) << "phase 1 leaves a phase-2 layer out";
    RunDrawPass(context, 3);
    EXPECT_EQ(g_passLog, (std::vector<std::string>{"before12", "draw12", "after12"}));
}

TEST_F(OrderTableTest, StartUpStagesSelectTheirRenderStates) {
    ClearDrawStages();
    for (const DrawStage& s : g_drawStages) {
        EXPECT_EQ(s.passMask, 1u);
        EXPECT_EQ(s.installed, 0);
    }
    SetupDrawStages();
    EXPECT_EQ(g_drawStages[8].passMask, 7u);
    EXPECT_EQ(g_drawStages[10].passMask, 3u);
    RunDrawPass(context, 1);
    std::vector<i32> states;
    for (const auto& r : kivo::test::ReadCommandRecords(context.GetFirst())) {
        ASSERT_EQ(r.opcode, 0x1F);
        states.push_back(r.I32(0));
    }
    // Stages 0-4, 6-9, 11, 12, 16, 17, 20 in order; stage 8 selects 1 while its flag is not 1.
    const std::vector<i32> expected = {2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1};
    EXPECT_EQ(states, expected);
}

} // namespace
