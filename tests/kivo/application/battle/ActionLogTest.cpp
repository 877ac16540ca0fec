#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
