#include <gtest/gtest.h>

#include <cstring>

#include "kivo/application/ai/AiConditions.h"
#include "kivo/application/ai/AiTestSupport.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/ENTRY_MANAGER.h"

namespace {

using namespace Kivo::Application;
using ai_test::Battles;

struct Case {
    i16 side;
    i16 code;
    i16 p;
    i16 q;
    int expected;
};

// A side-2 unit in a battle with two hurt side-1 units; tallies of sides 1 and 2 set by hand.
class Conditions : public ::testing::Test {
protected:
    Conditions() : unit(Battles::Field(battles.Scratch(), 4, 2, 3, 3)) {
        unit.turnsTaken = 6;
        unit.param.classId = 12;
        unit.param.unitId = 321;
        unit.param.flags = 0x40; // the second id block: 1321
        unit.param.pool0 = 30;
        unit.param.derived[0] = 120; // 25 %
        unit.param.pool1 = 0;
        unit.param.derived[1] = 0;
        unit.param.variantFlags = 0x80;
        Battles::Field(battles.Scratch(), 0, 1, 1, 1).param.derived[0] = 10;
        Battles::Field(battles.Scratch(), 1, 1, 2, 2);
        Battles::Field(battles.Scratch(), 9, 2, 2, 1);
        AiSideTally& own = g_aiThinkContext.sides[2];
        own.present = 3;
        own.sumHp = 50;
        own.sumMaxHp = 200;
        own.perClass[12] = 1;
        own.perKind[9] = 2;
        own.forceByte = 2;
        AiSideTally& foe = g_aiThinkContext.sides[1];
        foe.present = 2;
        foe.marked = 1;
        g_entryManager.sortieCounts[2] = 4;
        g_entryManager.sortieCounts[1] = 0;
        stage[20] = 5;
        g_entryManager.currentStage = stage;
        SetReserveEntries(1);
        battles.Scratch().sixBytes[3] = 1;
    }
    ~Conditions() override {
        g_entryManager.currentStage = nullptr;
        SetReserveEntries(0);
        g_entryManager.sortieCounts[1] = g_entryManager.sortieCounts[2] = 0;
    }
    // The entry file's first `n` records are reserve entries (their available byte set).
    static void SetReserveEntries(i32 n) {
        std::memset(g_entryManager.records, 0, sizeof g_entryManager.records);
        for (i32 i = 0; i < n; ++i)
            g_entryManager.records[i * EntryRecordSize + 26] = 1;
        g_entryManager.count = n;
    }
    int Test(const Case& c, u32* random = nullptr) {
        const AiBehaviourCondition cond{c.side, c.code, c.p, c.q};
        return TestBehaviourCondition(AiConditionTester{&unit, random}, cond, memory);
    }

    Battles battles;
    UNIT& unit;
    u8 stage[32] = {};
    u8 memory[16] = {0, 0x24};
};

TEST_F(Conditions, CodeTable) {
    const Case cases[] = {
        {0, 1, 6, 0, 1},
        {0, 1, 5, 0, 0},
        {0, 2, 5, 0, 1},
        {0, 3, 3, 0, 1},
        {0, 3, 4, 0, 0},
        {0, 3, 0, 0, 0},
        {0, 4, 4, 0, 1},
        {0, 4, 0, 0, 1},
        {0, 5, 7, 0, 1},
        {0, 6, 6, 0, 0},
        {0, 7, 6, 0, 1},
        {0, 8, 7, 0, 0},
        {0, 100, 12, 0, 1},
        {0, 101, 12, 0, 0},
        {1, 104, 12, 0, 1},
        {2, 104, 12, 0, 0},
        {1, 104, 256, 0, 0},
        {1, 104, -1, 0, 0},
        {1, 204, 9, 0, 1},
        {1, 204, 10, 0, 0},
        {0, 300, 0, 0, 1},
        {0, 301, 0, 0, 0},
        {2, 304, 0, 0, 1},
        {0, 305, 0, 0, 1},
        {0, 400, 1321, 0, 1},
        {0, 401, 321, 0, 1},
        {0, 500, 25, 0, 1},
        {0, 500, 24, 0, 0},
        {0, 501, 25, 0, 1},
        {0, 600, 100, 0, 0},
        {0, 601, 0, 0, 0},
        {0, 700, 0, 0, 0},
        {0, 701, 0, 0, 1},
        {0, 1200, 0, 0, 1},
        {0, 1800, 0, 0, 1},
        {0, 1801, 0, 0, 0},
        {0, 900, 75, 0, 1},
        {0, 900, 74, 0, 0},
        {0, 901, 75, 0, 1},
        {2, 900, -5, 0, 1},
        {2, 901, 0, 0, 0},
        {0, 902, 3, 0, 1},
        {0, 903, 4, 0, 0},
        {0, 904, 25, 0, 1},
        {0, 905, 26, 0, 0},
        {2, 904, -1, 0, 1},
        {2, 905, 0, 0, 0},
        {0, 1000, 2, 0, 1},
        {0, 1000, 3, 0, 0},
        {0, 1001, 3, 0, 1},
        {0, 1000, 8, 0, 0},
        {0, 1001, -1, 0, 0},
        {0, 1500, 3, 0, 1},
        {0, 1501, 3, 0, 0},
        {0, 1500, 9, 0, 0},
        {0, 1600, 3, 0, 1},
        {0, 1600, 4, 0, 0},
        {0, 1601, 3, 0, 1},
        {0, 1700, 0, 0, 1},
        {0, 1701, 0, 0, 0},
        {0, 1201, 0, 0, 1},
        // Side values other than 0-2 leave no tally.
        {3, 104, 12, 0, 0},
        {-1, 902, 99, 0, 0},
        {3, 900, 100, 0, 0},
        // Rectangles: x 1..2, y 1..2 holds the two side-1 units and the side-2 unit at (2, 1).
        {0, 1300, 101, 202, 1},
        {0, 1301, 101, 202, 1},
        {0, 1302, 101, 202, 0},
        {0, 1400, 101, 202, 1},
        {0, 1401, 101, 202, 0},
        {0, 1400, 303, 303, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Test(c), c.expected) << "code " << c.code << " p " << c.p << " q " << c.q << " side " << c.side;
}

TEST_F(Conditions, RandomCodesStepTheThinkState) {
    u32 state = 77;
    u32 mirror = 77;
    for (i16 code : {800, 801, 802, 803}) {
        const int roll = static_cast<int>(BattleRandom(&mirror) % 100);
        const int expected = code == 800 || code == 802 ? roll <= 40 : roll >= 40;
        EXPECT_EQ(Test({0, code, 40, 0, 0}, &state), expected) << code;
        EXPECT_EQ(state, mirror) << "one step per evaluation";
    }
    Test({0, 701, 0, 0, 0}, &state);
    EXPECT_EQ(state, mirror) << "other codes roll nothing";
}

TEST_F(Conditions, EntryTestNeedsReservesRoomAndNoStatus34) {
    EXPECT_EQ(Test({0, 1201, 0, 0, 0}), 1);
    g_aiThinkContext.sides[2].forceByte = 4; // 4 + 1 is not below 5
    EXPECT_EQ(Test({0, 1201, 0, 0, 0}), 0);
    g_aiThinkContext.sides[2].forceByte = 2;
    SetReserveEntries(0);
    EXPECT_EQ(Test({0, 1201, 0, 0, 0}), 0);
    SetReserveEntries(1);
    ai_test::SetStatusBit(unit, 34);
    EXPECT_EQ(Test({0, 1201, 0, 0, 0}), 0);
}

} // namespace
