// The condition opcodes the world map's scripts use, over hand-made keyed blocks of one entry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/event/EventSystem.h"
#include "kivo/application/event/FlagScript.h"

using namespace Kivo::Application;

namespace {

class ConditionOpcodeTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork); }
    void TearDown() override { g_eventDataManager.commonBlocks[MainVariableBlock] = savedTable; }

    // Runs entry 1 of a keyed block holding `code` and answers its value.
    u32 Run(std::vector<u8> code) {
        block = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
        block.insert(block.end(), code.begin(), code.end());
        EXPECT_TRUE(BindKeyedContext(context, block.data(), static_cast<u32>(block.size())));
        return FlagScriptRunEntry(context, 1);
    }
    // A main variable table of two rows; row 1 the low nibble of store byte 512 + 1.
    void UseNibbleVariable() {
        savedTable = g_eventDataManager.commonBlocks[MainVariableBlock];
        const u32 nibble = 2 | 1 << 5;
        std::memcpy(table + 20, &nibble, 4);
        g_eventDataManager.commonBlocks[MainVariableBlock] = {table, sizeof table};
    }

    std::vector<u8> block;
    FlagScriptContext context;
    u8 table[24] = {0, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0};
    EventBlock savedTable = g_eventDataManager.commonBlocks[MainVariableBlock];
};

TEST_F(ConditionOpcodeTest, VariableAndBitComparisonsStopTheBlockWithTheirResult) {
    UseNibbleVariable();
    g_gameFlagWork.flags[512 + 1] = 0x04;
    // 48: variable 1 <= 4, then a bit set that must not run.
    EXPECT_EQ(Run({48, 0, 1, 0, 3, 4, 2, 0, 3, 0, 1, 0xFF, 0xFF}), 1u);
    EXPECT_EQ(g_gameFlagWork.flags[TriggerBitsAt], 0);
    EXPECT_EQ(Run({48, 0, 1, 0, 2, 4}), 0u); // 4 < 4 is false
    EXPECT_EQ(Run({48, 0, 9, 0, 0, 0}), 1u); // a row past the table reads 0

    // 2 sets bit 9 (byte 1185, bit 1); 49 reads it back.
    EXPECT_EQ(Run({2, 0, 9, 0, 1, 0xFF, 0xFF}), 0u); // actions leave the result at 0
    EXPECT_EQ(g_gameFlagWork.flags[TriggerBitsAt + 1], 0x02);
    EXPECT_EQ(Run({49, 0, 9, 0, 0, 1}), 1u);
    EXPECT_EQ(Run({2, 0, 9, 0, 0, 0xFF, 0xFF}), 0u);
    EXPECT_EQ(g_gameFlagWork.flags[TriggerBitsAt + 1], 0);
}

TEST_F(ConditionOpcodeTest, OutOfRangeComparisonsAndBitsAreFalseAndWriteNothing) {
    const std::vector<u8> before(g_gameFlagWork.flags.bytes, g_gameFlagWork.flags.bytes + FlagStoreSize);
    EXPECT_EQ(Run({2, 0, 200, 0, 1, 0xFF, 0xFF}), 0u);
    EXPECT_EQ(std::vector<u8>(g_gameFlagWork.flags.bytes, g_gameFlagWork.flags.bytes + FlagStoreSize), before);
    EXPECT_EQ(Run({49, 0, 200, 0, 0, 0}), 1u); // reads 0, which equals 0
    EXPECT_EQ(Run({49, 0, 200, 0, 0, 1}), 0u);
    for (u8 kind : {6, 7, 255})
        EXPECT_EQ(Run({49, 0, 9, 0, kind, 0}), 0u) << int(kind);
}

TEST_F(ConditionOpcodeTest, CombinationsCheckTheirCountAndKeepTheResultWhenFalse) {
    // 103 with a count of 3 ends the block before its sub-conditions: nothing behind it runs.
    EXPECT_EQ(Run({103, 0, 3, 86, 0, 0, 1, 2, 0, 9, 0, 1, 0xFF, 0xFF}), 0u);
    EXPECT_EQ(g_gameFlagWork.flags[TriggerBitsAt + 1], 0);
    // 103 over two false sub-conditions: the block goes on and its result stays 0.
    EXPECT_EQ(Run({103, 0, 2, 86, 0, 0, 0, 86, 0, 0, 0, 2, 0, 9, 0, 1, 0xFF, 0xFF}), 0u);
    EXPECT_EQ(g_gameFlagWork.flags[TriggerBitsAt + 1], 0x02);
    EXPECT_EQ(Run({103, 0, 2, 86, 0, 0, 0, 86, 0, 0, 1, 0xFF, 0xFF}), 1u);
}

} // namespace
