// Map switches over a switch table and variable tables written by the writers and read the way
// the game reads the common event data.
#include <gtest/gtest.h>

#include <cstring>

#include "BattleTestSupport.h"
#include "kivo/application/battle/MapSwitches.h"
#include "kivo/application/battle/SceneEntry.h"
#include "kivo/application/data/GameFlagWork.h"
#include "kivo/application/data/GameVariable.h"
#include "kivo/application/data/VariableTables.h"
#include "kivo/platform/BgResourceProxy.h"
#include "writers/EventDataPackWriter.h"
#include "writers/MapFileWriter.h"
#include "writers/SwitchTableWriter.h"

namespace {

using namespace Kivo::Application;

constexpr u32 Gate = 20, Mirror = 21, Lamp = 22;

class MapSwitchesTest : public battle_test::BattleTest {
protected:
    void SetUp() override {
        battle_test::BattleTest::SetUp();
        savedScene = g_sceneState;
        g_sceneState = SceneState{};
        g_switchSnapshot = SwitchSnapshot{};
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        kivo::tools::VariableTableWriter vars;
        vars.setVariable(Gate, kivo::tools::bitVariable(5, 0));
        vars.setVariable(Mirror, kivo::tools::bitVariable(5, 1));
        vars.setVariable(Lamp, kivo::tools::byteVariable(9));
        kivo::tools::SwitchTableWriter switches;
        // Row 0: the gate of map 3, kept locally as bit 10 in the local scene modes; row 1: a
        // lamp whose byte mirrors into the gate's mirror row.
        switches.addRow();
        for (auto [f, v] : {std::pair<const char*, i64>{"map", 3},
                            {"flag", Gate},
                            {"mirrorFlag", Mirror},
                            {"localMap", 3},
                            {"localBit", 10},
                            {"enabled", 1}})
            ASSERT_TRUE(switches.set(f, v)) << f;
        switches.addRow();
        for (auto [f, v] : {std::pair<const char*, i64>{"map", 4}, {"flag", Lamp}, {"mirrorFlag", Mirror}})
            ASSERT_TRUE(switches.set(f, v)) << f;
        EXPECT_FALSE(switches.set("enabled", 256));
        EXPECT_FALSE(switches.set("colour", 1));
        std::vector<kivo::tools::Bytes> blocks;
        vars.placeIn(blocks);
        blocks.resize(SwitchTableBlock + 1);
        blocks[SwitchTableBlock] = switches.build();
        kivo_test::ServedCommonEventData served(kivo::tools::eventDataPack(blocks));
        g_eventDataManager.LoadCommonData();
    }
    void TearDown() override {
        g_sceneState = savedScene;
        g_switchSnapshot = SwitchSnapshot{};
        kivo_test::ReleaseVariableTables();
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        battle_test::BattleTest::TearDown();
    }
    static int Var(u32 row) { return GetVariable(GameFlagWorkStore(), static_cast<int>(row)); }
    SceneState savedScene;
};

TEST_F(MapSwitchesTest, ASwitchWritesItsFlagOrItsLocalBitAndAlwaysItsMirror) {
    ASSERT_EQ(SwitchTable().Count(), 2);
    const SwitchRow gate = GetSwitchRow(0), lamp = GetSwitchRow(1);
    EXPECT_FALSE(GetSwitchRow(2).row.data()) << "past the table";
    WriteSwitchFlag(gate, 5);
    EXPECT_EQ(Var(Gate), 1) << "a bit flag is set for any value";
    EXPECT_EQ(Var(Mirror), 1);
    EXPECT_EQ(ReadSwitchFlag(gate), 1);
    WriteSwitchFlag(lamp, 300);
    EXPECT_EQ(Var(Lamp), 300 & 0xFF);

    struct Case {
        u8 mode;
        u16 map;
        bool local;
    };
    const Case cases[] = {{7, 3, true}, {9, 3, true}, {7, 4, false}, {8, 3, false}};
    for (const Case& c : cases) {
        std::memset(static_cast<void*>(&g_gameFlagWork), 0, sizeof g_gameFlagWork);
        std::memset(g_sceneState.localSwitchBits, 0, sizeof g_sceneState.localSwitchBits);
        g_sceneState.sceneMode = c.mode;
        g_sceneState.currentMap = c.map;
        WriteSwitchFlag(gate, 1);
        EXPECT_EQ(g_sceneState.localSwitchBits[1], c.local ? 0x04 : 0) << int(c.mode) << " " << c.map;
        EXPECT_EQ(Var(Gate), c.local ? 0 : 1) << int(c.mode) << " " << c.map;
        EXPECT_EQ(Var(Mirror), 1) << "the mirror is written either way";
        EXPECT_EQ(ReadSwitchFlag(gate), 1);
        WriteSwitchFlag(gate, 0);
        EXPECT_EQ(ReadSwitchFlag(gate), 0);
        EXPECT_EQ(g_sceneState.localSwitchBits[1], 0);
    }
}

TEST_F(MapSwitchesTest, SavedSwitchesComeBackOnceAndAMissingRowReadsZero) {
    WriteSwitchFlag(GetSwitchRow(0), 1);
    WriteSwitchFlag(GetSwitchRow(1), 7);
    g_switchSnapshot.rows[0] = 1;
    g_switchSnapshot.rows[1] = 0;
    g_switchSnapshot.rows[2] = 9; // no such row
    g_switchSnapshot.count = 3;
    SaveSwitchFlags();
    EXPECT_EQ(g_switchSnapshot.saved, 1);
    EXPECT_EQ(g_switchSnapshot.values[0], 7);
    EXPECT_EQ(g_switchSnapshot.values[1], 1);
    EXPECT_EQ(g_switchSnapshot.values[2], 0);
    WriteSwitchFlag(GetSwitchRow(0), 0);
    WriteSwitchFlag(GetSwitchRow(1), 2);
    RestoreSwitchFlags();
    EXPECT_EQ(Var(Gate), 1);
    EXPECT_EQ(Var(Lamp), 7);
    EXPECT_EQ(g_switchSnapshot.saved, 0);
    WriteSwitchFlag(GetSwitchRow(1), 2);
    RestoreSwitchFlags();
    EXPECT_EQ(Var(Lamp), 2) << "a second restore writes nothing";
}

} // namespace

namespace {

// A 16 x 12 map whose cells are of kind 1 (no alternate) but for three of kind 0, whose
// alternate is kind 1: the corners (0, 0) and (15, 11) and the cell (2, 3).
class TileStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivo::tools::MapFileSpec spec;
        spec.width = 16;
        spec.depth = 12;
        spec.cells.resize(16 * 12);
        for (auto& c : spec.cells) {
            c.kind = 1;
        }
        for (int cell : {0, 15 + 16 * 11, 2 + 16 * 3}) {
            spec.cells[static_cast<size_t>(cell)].kind = 0;
        }
        spec.kinds.resize(2);
        spec.kinds[0].alternate = 1;
        block = kivo::tools::mapBlock(spec);
        ASSERT_EQ(map.Build(block.data(), block.size(), false, false), 0);
        saved = Kivo::Platform::CurrentMap;
        Kivo::Platform::CurrentMap = &map;
    }
    void TearDown() override { Kivo::Platform::CurrentMap = saved; }
    bool Alternate(int x, int y) const { return map.switchedCells[static_cast<size_t>(y * 32 + x)]; }
    int AlternateCount() const { return static_cast<int>(map.switchedCells.count()); }

    std::vector<u8> block;
    Kivo::Platform::BgResourceProxy map;
    Kivo::Platform::BgResourceProxy* saved = nullptr;
};

TEST_F(TileStatesTest, ACellIndexOutsideTheMapActsOnTheNearestCellAndOnlySwitchableCellsMove) {
    struct Case {
        const char* what;
        int x, y, state;
        int cellX, cellY; // the cell that moves (-1: none)
        bool hasTile;
    };
    const Case cases[] = {
        {"past the far corner", 40, 40, 1, 15, 11, true},    {"before the near corner", -5, -9, 1, 0, 0, true},
        {"an inner switchable cell", 2, 3, 1, 2, 3, true},   {"a cell without an alternate", 3, 3, 1, -1, -1, false},
        {"a state that is no shape", 2, 3, 2, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map.switchedCells.reset();
        SetCellTileState(c.x, c.y, c.state);
        EXPECT_EQ(AlternateCount(), c.cellX >= 0 ? 1 : 0);
        if (c.cellX >= 0) {
            EXPECT_TRUE(Alternate(c.cellX, c.cellY));
        }
        EXPECT_EQ(CellHasSwitchTile(c.x, c.y), c.hasTile);
    }

    // Back to the normal shape once; a second restore finds nothing to do.
    map.switchedCells.reset();
    SetCellTileState(2, 3, 1);
    SetCellTileState(2, 3, 0);
    EXPECT_FALSE(Alternate(2, 3));
    EXPECT_EQ(map.cellKinds[3 * 32 + 2], 0) << "the file kind is back";
    SetCellTileState(2, 3, 0);
    EXPECT_EQ(AlternateCount(), 0);

    // No map: nothing moves and no cell switches.
    Kivo::Platform::CurrentMap = nullptr;
    SetCellTileState(2, 3, 1);
    EXPECT_FALSE(CellHasSwitchTile(2, 3));
    EXPECT_EQ(AlternateCount(), 0);
}

TEST_F(TileStatesTest, AppliedBitsSwitchOnlyTheCellsWhoseShapeDiffers) {
    // Row-major bits of the map's width: (2, 3) is bit 50, (15, 11) bit 191.
    std::vector<u8> bits((16 * 12 + 7) / 8, 0);
    bits[50 / 8] |= 1u << (50 % 8);
    bits[191 / 8] |= 1u << (191 % 8);
    bits[17 / 8] |= 1u << (17 % 8); // (1, 1) has no alternate: it stays as it is
    SetCellTileState(0, 0, 1);      // shown but not asked for: back to normal
    ApplyTileStates(bits.data());
    EXPECT_TRUE(Alternate(2, 3));
    EXPECT_TRUE(Alternate(15, 11));
    EXPECT_FALSE(Alternate(0, 0));
    EXPECT_FALSE(Alternate(1, 1));
    EXPECT_EQ(AlternateCount(), 2);

    // The same bits again change nothing.
    const std::bitset<Kivo::Platform::BgResourceProxy::CellCount> before = map.switchedCells;
    ApplyTileStates(bits.data());
    EXPECT_EQ(map.switchedCells, before);
}

} // namespace
