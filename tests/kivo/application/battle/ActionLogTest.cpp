#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BattleTestSupport.h"
#include "kivo/application/battle/ActionHeaderRecord.h"
#include "kivo/application/battle/ActionLog.h"
#include "kivo/application/battle/BattleRandom.h"
#include "kivo/application/battle/BattleSupport.h"
#include "writers/ActionHeaderWriter.h"

using namespace Kivo::Application;

namespace {

TEST(ActionLog, TheFortyNinthEntrySetsOverflowAndKeepsTheLog) {
    ActionLog log;
    for (int i = 0; i < 48; ++i)
        log.Append(3, static_cast<i16>(i - 10));
    EXPECT_EQ(log.used, 240);
    EXPECT_EQ(log.count, 48);
    EXPECT_EQ(log.overflow, 0);
    EXPECT_EQ(log.buffer[0], 1);
    EXPECT_EQ(log.buffer[1], 6); // kind 3 x 2, little-endian
    EXPECT_EQ(log.buffer[2], 0);
    EXPECT_EQ(static_cast<i16>(log.buffer[3] | log.buffer[4] << 8), -10);
    const ActionLog before = log;
    log.Append(3, 99);
    EXPECT_EQ(log.overflow, 1);
    EXPECT_EQ(log.used, 240);
    EXPECT_EQ(log.count, 48);
    EXPECT_EQ(std::memcmp(log.buffer, before.buffer, sizeof log.buffer), 0);
}

TEST(ActionLog, AConditionLineIsAdmittedOnlyWhenItFits) {
    ActionLog log;
    PushLogConditionLine(&log, 4, -2, 9);
    ASSERT_EQ(log.used, 7);
    const u8 line[7] = {2, 0x79 | 0x80, 0x01, 0xFE, 0xFF, 9, 4};
    EXPECT_EQ(std::memcmp(log.buffer, line, 7), 0);
    // At 234 used, seven more would pass the buffer's end: refused.
    log.used = 234;
    PushLogConditionLine(&log, 1, 1, 1);
    EXPECT_EQ(log.overflow, 1);
    EXPECT_EQ(log.used, 234);
    log.overflow = 0;
    log.used = 233;
    PushLogConditionLine(&log, 1, 1, 1);
    EXPECT_EQ(log.used, 240);
    EXPECT_EQ(log.overflow, 0);
    PushLogConditionLine(nullptr, 1, 1, 1); // no log: nothing
}

TEST(ActionHeaderRecord, StreamRoundTripRefusalsAndEquality) {
    kivo::tools::ActionHeaderWriter w;
    w.setHeader(3, 1, 7);
    w.setCount(2);
    w.setEntry(0, {1, 1, -120, 4, 5});
    w.setEntry(1, {9, 5, 300, -1, 31});
    w.setValue(0, 100);
    w.setValue(4, -7);
    const kivo::tools::Bytes bytes = w.build();
    ASSERT_EQ(bytes.size(), ActionHeaderRecord::StreamSize);
    ActionHeaderRecord r;
    ASSERT_TRUE(ReadActionHeaderRecord(bytes.data(), bytes.size(), r));
    EXPECT_EQ(r.header[2], 7);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.entries[0].value, -120);
    EXPECT_EQ(r.entries[1].flag, 1); // any non-zero flag reads as 1
    EXPECT_EQ(r.entries[1].x, -1);
    EXPECT_EQ(r.values[4], -7);
    u8 out[ActionHeaderRecord::StreamSize];
    WriteActionHeaderRecord(r, out);
    kivo::tools::Bytes expect = bytes;
    expect[4 + 8 + 1] = 1;
    EXPECT_EQ(kivo::tools::Bytes(out, out + sizeof out), expect);

    ActionHeaderRecord unchanged = r;
    EXPECT_FALSE(ReadActionHeaderRecord(bytes.data(), bytes.size() - 1, unchanged));
    kivo::tools::Bytes bad = bytes;
    bad[3] = 5;
    EXPECT_FALSE(ReadActionHeaderRecord(bad.data(), bad.size(), unchanged));
    EXPECT_EQ(unchanged.count, 2);

    ActionHeaderRecord other = r;
    other.entries[0].value = 1;
    EXPECT_TRUE(ActionHeaderRecordsEqual(r, other, nullptr)); // type 1 compares no values
    u8 types[32] = {};
    types[0] = 1 << 1;
    EXPECT_FALSE(ActionHeaderRecordsEqual(r, other, types));
    other = r;
    other.entries[1].type = 8;
    EXPECT_FALSE(ActionHeaderRecordsEqual(r, other, nullptr));
}

TEST(BattleSupport, FormationCellsPlacementIndicesAndColours) {
    // Facing 0 (+x): across is -y (3), back is -x (2).
    EXPECT_EQ(FormationCell(PackedCell{10, 10}, 0, 0), (PackedCell{10, 10}));
    EXPECT_EQ(FormationCell(PackedCell{10, 10}, 0, 3), (PackedCell{10, 7}));
    EXPECT_EQ(FormationCell(PackedCell{10, 10}, 0, 5), (PackedCell{9, 9}));
    EXPECT_EQ(FormationCell(PackedCell{10, 10}, 1, 6), (PackedCell{12, 9}));
    EXPECT_EQ(GetPlacementIndex(1, 3), 6u);
    EXPECT_EQ(GetPlacementIndex(0, 5), 5u);
    EXPECT_EQ(GetPlacementIndex(2, 1), 0u);
    EXPECT_EQ(GetPlacementIndex(1, 6), 0u);
    // Grey 100: r 200 -> 140 - 10, g 100 -> 100 - 30, b 0 -> 60 - 10.
    const u32 c = DesaturateColour(0xFF0064C8u);
    EXPECT_EQ(c & 0xFF, 130u);
    EXPECT_EQ((c >> 8) & 0xFF, 70u);
    EXPECT_EQ((c >> 16) & 0xFF, 50u);
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_EQ(DesaturateColour(0x00000000u), 0u);
}

TEST(BattleSupport, InfluenceSpreadsTowardTheStrongestNeighbour) {
    InfluenceMaps maps;
    maps.grids[0][5 * 32 + 5] = 10.0f;
    maps.grids[0][5 * 32 + 7] = -20.0f;
    DiffuseInfluence(maps, 0.5f, 0.0f);
    EXPECT_EQ(maps.current, 1u);
    const f32* g = maps.grids[1];
    EXPECT_FLOAT_EQ(g[5 * 32 + 4], 5.0f);
    EXPECT_FLOAT_EQ(g[5 * 32 + 6], -10.0f); // -20 is stronger than 10
    EXPECT_FLOAT_EQ(g[5 * 32 + 5], 5.0f);   // toward its strongest neighbour, 0
    EXPECT_FLOAT_EQ(g[0], 0.0f);
    DiffuseInfluence(maps, 1.0f, 1.0f);
    EXPECT_EQ(maps.current, 0u);
    EXPECT_NEAR(maps.grids[0][5 * 32 + 3], 5.0f * std::exp(-1.0f), 1e-5);
}

class BattleSupportUnits : public battle_test::BattleTest {};

TEST_F(BattleSupportUnits, SoleEnemyCountsAndTreasureTiers) {
    battle_test::CurrentBattle battle;
    kivo::tools::GameDataWriter w;
    auto& c = w.table(54, 4);
    c.ensureRows(200);
    c.setI32(161, 0, 80);
    c.setI32(162, 0, 40);
    auto& t = w.table(70, 24);
    t.ensureRows(3);
    for (u32 col = 0; col < 12; ++col)
        t.setU16(2, 2 * col, static_cast<u16>(100 + col));
    LoadGameData(w);
    for (int i = 0; i < 3; ++i) {
        UNIT& u = battle->units[i];
        u.Reset(battle.get());
        u.inUse = 1;
        u.param.side = static_cast<u8>(i == 0 ? 1 : 2);
    }
    EXPECT_EQ(FindSoleEnemy(battle->units, false), -1); // two enemies
    battle->units[2].param.withdrawn = 2;
    EXPECT_EQ(FindSoleEnemy(battle->units, false), 1);
    EXPECT_EQ(FindSoleEnemy(battle->units, true), -1);
    battle->units[1].param.flags = 0x80;
    EXPECT_EQ(FindSoleEnemy(battle->units, true), 1);
    u8 counts[256];
    CountUnitsBySide(counts, *battle);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], 1); // the withdrawn one is not active

    UNIT& u = battle->units[0];
    const DataRow row = g_battleDataManager.Table(70).RowOrFirst(2);
    u8 used = 1;
    u.param.stat10 = 90; // tier 2
    EXPECT_EQ(PickTreasureValue(&used, row, u, nullptr), 108);
    EXPECT_EQ(used, 0);
    u.param.stat10 = 50; // tier 1
    u32 seed = 3;
    u32 copy = 3;
    const u32 bits = BattleRandom(&copy) & 3;
    EXPECT_EQ(PickTreasureValue(&used, row, u, &seed), 104 + bits);
    u.param.status.bytes[21 >> 3] |= 1u << (21 & 7); // one tier lower: and percentage 0 anyway
    EXPECT_EQ(PickTreasureValue(&used, row, u, nullptr), 100);
    EXPECT_EQ(PickTreasureValue(&used, DataRow{}, u, nullptr), 0);
}

TEST_F(BattleSupportUnits, OpposedUnitsAmongTheActiveSlotsAndTwelveValueRows) {
    battle_test::CurrentBattle battle;
    kivo::tools::GameDataWriter w;
    auto& t = w.table(81, 48);
    t.ensureRows(2);
    for (u32 n = 1; n <= 12; ++n)
        t.setU32(1, 4 * (n - 1), 1000 + n);
    LoadGameData(w);
    // Slot 0 of side 1; slots 1, 3 and 5 of side 2, slot 3 withdrawn; slot 4 of side 1.
    const u8 sides[6] = {1, 2, 0, 2, 1, 2};
    for (int i = 0; i < 6; ++i) {
        if (sides[i] == 0) continue;
        UNIT& u = battle->units[i];
        u.Reset(battle.get());
        u.inUse = 1;
        u.param.side = sides[i];
    }
    battle->units[3].param.withdrawn = 2;
    u16 slots[30] = {};
    ASSERT_EQ(ListRelatedUnits(*battle, battle->units[0], slots), 2u);
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[1], 5);
    EXPECT_EQ(MarkRelatedSlots(*battle, battle->units[5]), 0x11u);

    const DataTable table = g_battleDataManager.Table(81);
    struct Case {
        i64 row;
        u32 n;
        u32 value;
    };
    const Case cases[] = {{1, 1, 1001}, {1, 12, 1012}, {1, 0, 0}, {1, 13, 0}, {2, 1, 0}, {-1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSectionValue(table, c.row, c.n), c.value) << "row " << c.row << " value " << c.n;
}

} // namespace

namespace {

TEST_F(BattleSupportUnits, ObjectiveGaugeModesAndClamp) {
    battle_test::CurrentBattle battle;
    kivo::tools::GameDataWriter w;
    auto& s = w.table(20, 125);
    s.ensureRows(89);
    s.setU8(3, 10, 1);
    s.setU8(4, 11, 1);
    LoadGameData(w);
    UNIT& u = battle->units[0];
    u.Reset(battle.get());
    u.inUse = 1;
    u.param.side = 1;
    u.param.derived[0] = 100;
    u.param.pool0 = 30;
    u8 rule[256] = {};
    ObjectiveGauge g;
    UpdateObjectiveGauge(g, 1, 50, &u, nullptr); // no rule record: nothing
    EXPECT_EQ(g.value, 0);
    rule[27] = 5;
    UpdateObjectiveGauge(g, 1, 50, &u, rule);
    EXPECT_EQ(g.value, 30); // at most the hit points
    UpdateObjectiveGauge(g, 2, 500, &u, rule);
    EXPECT_EQ(g.value, -40);
    UpdateObjectiveGauge(g, 18, 3, &u, rule);
    EXPECT_EQ(g.value, -50);
    UpdateObjectiveGauge(g, 18, 4, &u, rule);
    EXPECT_EQ(g.value, -40);
    u.param.side = 2; // other sides count the other way
    UpdateObjectiveGauge(g, 23, 0, &u, rule);
    EXPECT_EQ(g.value, -50);
    u.param.pool0 = 30000;
    for (int i = 0; i < 3; ++i)
        UpdateObjectiveGauge(g, 1, 30000, &u, rule);
    EXPECT_EQ(g.value, -9999);
    u.param.side = 3;
    UpdateObjectiveGauge(g, 23, 0, &u, rule);
    EXPECT_EQ(g.value, -9999);

    ObjectiveGauge first;
    rule[27] = 4;
    u.param.side = 2;
    UpdateObjectiveGauge(first, 2, 5, &u, rule); // not a relevant effect
    EXPECT_EQ(first.decided, 0);
    UpdateObjectiveGauge(first, 64, 5, &u, rule);
    EXPECT_EQ(first.decided, 1);
    EXPECT_EQ(first.winnerSide, 2);
    u.param.side = 1;
    UpdateObjectiveGauge(first, 1, 5, &u, rule);
    EXPECT_EQ(first.winnerSide, 2); // the first one decides
}

// Outcome lines are nine bytes: after a move entry and a message line 25 fit in the 240 bytes,
// a 26th only raises the overflow flag; the lines of every kind can be walked by their lengths.
TEST(ActionLog, OutcomeLinesFitToTheBoundAndWalkByTheirLengths) {
    ActionLog log;
    log.Append(3, 7);
    PushLogMessageLine(&log, 123, 0, 2);
    PushLogReactionLine(&log, LogReaction::Guard, 1, 2, 300);
    for (int i = 0; i < 24; ++i)
        PushLogLine(&log, 1, 0, 4, static_cast<i16>(-i), 0, 0);
    EXPECT_EQ(log.used, 5 + 7 + 9 * 25);
    EXPECT_EQ(log.overflow, 0);
    PushLogLine(&log, 2, 0, 4, 5, 0, 0); // 237 + 9 > 240
    EXPECT_EQ(log.overflow, 1);
    EXPECT_EQ(log.used, 237);
    EXPECT_EQ(log.count, 27);

    std::vector<u8> tags;
    for (i32 at = 0; at < log.used;) {
        const u32 length = LogLineLength(log.buffer + at);
        ASSERT_NE(length, 0u) << at;
        tags.push_back(log.buffer[at]);
        at += static_cast<i32>(length);
    }
    ASSERT_EQ(tags.size(), 27u);
    EXPECT_EQ(tags[0], 1);
    EXPECT_EQ(tags[1], 2);
    EXPECT_EQ(tags[2], LogLineTag::Reaction);
    EXPECT_EQ(tags[26], LogLineTag::Outcome);
    EXPECT_EQ(log.buffer[12 + 1], LogReaction::Guard);
    EXPECT_EQ(log.buffer[12 + 7] | log.buffer[12 + 8] << 8, 300);
    const u8 none = 0;
    EXPECT_EQ(LogLineLength(&none), 0u);
}

// Only a tag-1 last step is taken back: after a message line, or in an empty log, nothing
// changes; a line of unknown length stops the walk.
TEST(ActionLog, TheLastMoveStepIsCutOnlyWhenItIsTheLastLine) {
    ActionLog log;
    EXPECT_FALSE(RemoveLastMoveStep(log));
    log.Append(1, 40); // a move
    log.Append(1, 41);
    ASSERT_TRUE(RemoveLastMoveStep(log));
    EXPECT_EQ(log.used, 5);
    EXPECT_EQ(log.count, 1);
    EXPECT_EQ(log.buffer[5], 0) << "the cut step's tag";
    PushLogMessageLine(&log, 123, 0, 2);
    EXPECT_FALSE(RemoveLastMoveStep(log)) << "a tag-2 line is last";
    EXPECT_EQ(log.used, 12);
    ActionLog broken;
    broken.Append(1, 40);
    broken.Append(1, 41);
    broken.buffer[0] = 9; // no line starts with this tag
    EXPECT_FALSE(RemoveLastMoveStep(broken));
    EXPECT_EQ(broken.used, 10);
}

// The outline grid keeps cell (x, y) at y x 32 + x + 1, so the last cell of the map is its last
// entry; a side counts when its neighbour is off the map or marked otherwise, and the filtered
// mask lets a listed neighbour of the same height pass.
TEST(BattleSupport, TheOutlineGridAndTheNeighbourMasks) {
    battle_test::CurrentBattle battle;
    battle->mapSize = 32 | 32 << 8;
    battle->grid.At(31, 31).height = 6;
    battle->grid.At(5, 5).height = 2;
    battle->grid.At(6, 5).height = 2;
    OutlineGrid grid;
    for (i16& e : grid.entries)
        e = -1;
    const PackedCell cells[3] = {{31, 31}, {5, 5}, {40, 2}}; // the last is off the grid
    MarkOutlineGrid(grid, *battle, cells, 3);
    EXPECT_EQ(grid.entries[OutlineGridEntries - 1], 6);
    EXPECT_EQ(grid.entries[5 * 32 + 5 + 1], 2);
    EXPECT_EQ(grid.entries[0], -1);

    EXPECT_EQ(OutlineNeighbourMask(grid, *battle, PackedCell{31, 31}), 1u | 2u | 4u | 8u);
    EXPECT_EQ(OutlineNeighbourMask(grid, *battle, PackedCell{5, 5}), 1u | 2u | 4u | 8u);
    CellBitMap listed;
    SetCellBit(listed, PackedCell{6, 5}, true); // same height: passes
    SetCellBit(listed, PackedCell{4, 5}, true); // height 0: still a side
    EXPECT_EQ(FilteredNeighbourMask(grid, *battle, PackedCell{5, 5}, listed), 1u | 4u | 8u);
    battle->mapSize = 6 | 32 << 8; // (5, 5) is on the map's right edge now
    EXPECT_EQ(FilteredNeighbourMask(grid, *battle, PackedCell{5, 5}, listed), 1u | 2u | 4u | 8u);
}

TEST(BattleSupport, CellsOfAValueMapByThreshold) {
    std::vector<i32> map(MapCellCount, 0);
    map[3] = 5;
    map[33] = 9;
    map[1023] = 4;
    PackedCell out[MapCellCount];
    ASSERT_EQ(ListCellsAtLeast(map.data(), out, 5), 2u);
    EXPECT_EQ(out[0], (PackedCell{3, 0}));
    EXPECT_EQ(out[1], (PackedCell{1, 1}));
    const CellBitMap in = MarkCellsInRange(map.data(), 4, 5);
    EXPECT_TRUE(TestCellBit(in, PackedCell{3, 0}));
    EXPECT_TRUE(TestCellBit(in, PackedCell{31, 31}));
    EXPECT_FALSE(TestCellBit(in, PackedCell{1, 1}));
    EXPECT_FALSE(TestCellBit(in, PackedCell{0, 0}));
}

} // namespace

// The outline strips of one cell: each side's strip is a sixteenth of a cell wide in the first
// colour when its mask bit is set, else half that in the second; all four sides always come, as
// two triangles each, at the cell's height plus the offset.
TEST(BattleSupport, OutlineStripsWidenAndColourTheSidesOfTheMask) {
    constexpr u32 First = 0xFF0000FFu, Second = 0xFF00FF00u;
    constexpr f32 Full = 1.0f / 16.0f;
    OutlineVertex v[OutlineStripVertices];
    BuildOutlineStrips(v, PackedCell{2, 3}, 1 | 8, First, Second, 0.25f);
    struct Side {
        u32 first; // the side's first vertex
        u32 colour;
        f32 minX, maxX, minZ, maxZ;
    } sides[] = {
        {0, First, 2.0f, 2.0f + Full, 3.0f, 4.0f},       // left, in the mask
        {6, Second, 3.0f - Full / 2, 3.0f, 3.0f, 4.0f},  // right
        {12, Second, 2.0f, 3.0f, 3.0f, 3.0f + Full / 2}, // up
        {18, First, 2.0f, 3.0f, 4.0f - Full, 4.0f},      // down, in the mask
    };
    for (const Side& s : sides) {
        SCOPED_TRACE(s.first);
        f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
        for (u32 i = s.first; i < s.first + 6; ++i) {
            EXPECT_EQ(v[i].colour, s.colour);
            EXPECT_FLOAT_EQ(v[i].y, 0.25f) << "the test map is flat";
            lo[0] = std::min(lo[0], v[i].x), hi[0] = std::max(hi[0], v[i].x);
            lo[1] = std::min(lo[1], v[i].z), hi[1] = std::max(hi[1], v[i].z);
        }
        EXPECT_FLOAT_EQ(lo[0], s.minX);
        EXPECT_FLOAT_EQ(hi[0], s.maxX);
        EXPECT_FLOAT_EQ(lo[1], s.minZ);
        EXPECT_FLOAT_EQ(hi[1], s.maxZ);
    }
}

class BattleSupportDraw : public battle_test::BattleTest {};

// The outline's draw state and the map panel's quad, as the command list records them.
TEST_F(BattleSupportDraw, TheOutlineStateAndThePanelQuadsCorners) {
    battle_test::DrawList d;
    BeginOutlineDraw(d.list);
    DrawPanelQuad(d.list, 1 | 4);
    std::vector<std::vector<i32>> flags;
    std::vector<i32> formats;
    const OutlineVertex* quad = nullptr;
    i32 drawn[2] = {};
    for (const battle_test::Command& c : d.Commands()) {
        if (c.opcode == 0x2D) {
            i32 f[2];
            std::memcpy(f, c.payload, sizeof f);
            flags.push_back({f[0], f[1]});
        } else if (c.opcode == 0x2A) {
            i32 f;
            std::memcpy(&f, c.payload, 4);
            formats.push_back(f);
        } else if (c.opcode == 0x09) {
            u64 address;
            std::memcpy(&address, c.payload, 8);
            quad = reinterpret_cast<const OutlineVertex*>(static_cast<uintptr_t>(address));
        } else if (c.opcode == 0x24) {
            std::memcpy(drawn, c.payload, sizeof drawn);
        }
    }
    EXPECT_EQ(flags, (std::vector<std::vector<i32>>{{0x80, 1}, {0x08, 0}})) << "blending on, texturing off";
    EXPECT_EQ(formats, (std::vector<i32>{0x24, 0x24}));
    ASSERT_NE(quad, nullptr);
    const u32 want[4] = {0xFF000000u, 0xFF404040u, 0xFF000000u, 0xFF404040u};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(quad[k].colour, want[k]) << k;
        EXPECT_FLOAT_EQ(std::fabs(quad[k].x), 0.5f);
        EXPECT_FLOAT_EQ(std::fabs(quad[k].z), 0.5f);
    }
    EXPECT_EQ(drawn[1], 4);
}
